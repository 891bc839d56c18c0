#pragma once
// The font cache file (".lco"): for one language and one font resolution, the glyph sheets (one
// byte of coverage per pixel) and the fonts drawn from them, as one LZ4 HC block behind its 4-byte
// decompressed size. The headers are stored big-endian (each record's bytes reversed on this
// little-endian host, the font header's name included), the glyph records little-endian.
//
// Reading never trusts the file: the stored size is bounded, every header must fit the stream and
// every font must name a sheet of the file, else the file is refused with an error line.
// Threads: rendering goes through the GUI toolkit and so runs on the main thread; storing, encoding
// and decoding are pure.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// One font drawn from a sheet.
struct PermutationFont {
  std::string sName;
  int32_t iDefaultHeight = 0;
  float fLetterSpacing = 0.0f;
};

// One sheet to render: fonts of one TrueType source drawn from one rendering.
struct FontPermutation {
  std::string sSource;
  float fSize = 0.0f;
  int32_t iDefaultHeight = 0;
  std::vector<PermutationFont> vecFonts;
  bool bAllCodes = false;
  std::set<uint16_t> setCodes;
};

#pragma pack(push, 1)
struct CachedGlyph {
  uint32_t uCode = 0;
  uint16_t uX = 0;
  uint16_t uY = 0;
  uint16_t uWidth = 0;
  uint16_t uHeight = 0;
  float fBearingX = 0.0f;
  float fBearingY = 0.0f;
  float fAdvance = 0.0f;
};
#pragma pack(pop)
static_assert(sizeof(CachedGlyph) == 24, "glyph records are 24 bytes");

struct FontCacheSheet {
  uint16_t uWidth = 0;
  uint16_t uHeight = 0;
  std::vector<uint8_t> vecCoverage; // uWidth x uHeight, rows from the top
  std::vector<CachedGlyph> vecGlyphs;
};

struct FontCacheFont {
  std::string sName; // at most 1023 bytes
  uint8_t uSheetIndex = 0;
  uint16_t uDefaultHeight = 0;
  float fScale = 1.0f;
  float fLetterSpacing = 0.0f;
};

struct FontCacheData {
  float fRuntimeScale = 1.0f;
  std::vector<FontCacheSheet> vecSheets;
  std::vector<FontCacheFont> vecFonts;
};

namespace FontCache {
// True on a thread while it renders sheets for a cache file: the toolkit's textures it makes then
// keep their texels on the CPU and never become GPU textures (the cache needs the coverage bytes
// only, and a software rasteriser's uploads of sheets of 32 MiB cost more than their rendering).
bool isRenderingSheets();
constexpr size_t kFontHeaderSize = 1035;
constexpr size_t kNameSize = 1024;
constexpr size_t kMaxCount = 255;
// The largest decompressed stream a cache may claim (a sheet of 8192 x 8192 and its glyphs fit).
constexpr uint32_t kMaxStreamSize = 96u * 1024u * 1024u;

// The decompressed stream of the data (false when a count, a name or a size exceeds the format).
bool encodeStream(const FontCacheData& data, std::vector<uint8_t>& vecStream);
// The file's bytes: the stream's size, then the stream compressed with LZ4 HC at level 9.
bool encodeFile(const FontCacheData& data, std::vector<uint8_t>& vecFile);
// Parses a decompressed stream; sError names what was wrong.
bool decodeStream(const uint8_t* pStream, size_t uSize, FontCacheData& data, std::string& sError);
// Parses a whole file's bytes; on failure logs "Failed to read the uncompressed <language> cache"
// (or why) and returns false.
bool decodeFile(const std::vector<uint8_t>& vecFile, const std::string& sLanguage, const std::string& sPath,
                FontCacheData& data);
} // namespace FontCache

// Renders every permutation with the toolkit's TrueType fonts (on the toolkit's thread).
FontCacheData renderFontCache(const std::vector<FontPermutation>& vecPermutations, float fRuntimeScale);
// Compresses and writes rendered sheets; false (logged) when the file cannot be written. It touches
// no toolkit state, so a worker may store one file while the toolkit renders the next.
bool storeFontCache(const std::string& sPath, const FontCacheData& data);
// Both, one after the other.
bool writeFontCache(const std::string& sPath, const std::vector<FontPermutation>& vecPermutations,
                    float fRuntimeScale);
// Reads and checks a cache file; false after an error line naming the file.
bool readFontCache(const std::string& sPath, const std::string& sLanguage, FontCacheData& data);
