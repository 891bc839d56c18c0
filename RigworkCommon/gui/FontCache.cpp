/*
 * Turns font permutations into glyph sheets, packs them into a compressed cache file and reads
 * such files back. Writing runs from renderFontCache through storeFontCache, encodeFile and
 * encodeStream; reading runs from readFontCache through decodeFile to decodeStream. The stream has
 * no field tags, so encodeStream and decodeStream must name the same fields in the same order and
 * widths, and a change to one needs the same change in the other. Fonts refer to sheets by index,
 * which ties the order of the sheets to that of the permutations.
 */
#include "gui/FontCache.h"

#include "core/Assert.h"
#include "core/Console.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "core/io/ReplaceFile.h"

#include <MyGUI.h>
#include <MyGUI_ResourceTrueTypeFont.h>
#include <lz4.h>
#include <lz4hc.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Appends the bytes last to first. On a little-endian host the 16-bit value 0x0102 lies in memory
// as 02 01 and is written as 01 02.
void putBigEndian(std::vector<uint8_t>& out, const void* pValue, size_t uSize) {
  const auto* p = static_cast<const uint8_t*>(pValue);
  for (size_t u = uSize; u-- > 0;)
    out.push_back(p[u]);
}

// The width written is that of the argument's type, so changing a field's type changes the file
// format.
template <typename T> void putBig(std::vector<uint8_t>& out, T value) {
  putBigEndian(out, &value, sizeof(T));
}

// Appends bytes in memory order; used for the coverage and for the packed glyph records, which are
// stored as they lie in memory.
void putRaw(std::vector<uint8_t>& out, const void* pData, size_t uSize) {
  const auto* p = static_cast<const uint8_t*>(pData);
  out.insert(out.end(), p, p + uSize);
}

// A bounds-checked cursor over bytes it does not own; the stream has to outlive it. A read that
// does not fit returns false, moves nothing and leaves the output untouched.
class Reader {
public:
  Reader(const uint8_t* pData, size_t uSize) : m_pData(pData), m_uSize(uSize) {}
  template <typename T> bool big(T& value) {
    // m_uAt never passes m_uSize, so the subtraction cannot wrap; testing m_uAt + sizeof(T)
    // against the size instead could overflow.
    if (m_uSize - m_uAt < sizeof(T)) return false;
    uint8_t arrBytes[sizeof(T)];
    for (size_t u = 0; u < sizeof(T); ++u)
      arrBytes[sizeof(T) - 1 - u] = m_pData[m_uAt + u];
    std::memcpy(&value, arrBytes, sizeof(T));
    m_uAt += sizeof(T);
    return true;
  }
  bool raw(void* pOut, size_t uSize) {
    if (m_uSize - m_uAt < uSize) return false;
    std::memcpy(pOut, m_pData + m_uAt, uSize);
    m_uAt += uSize;
    return true;
  }
  size_t left() const { return m_uSize - m_uAt; }

private:
  const uint8_t* m_pData;
  size_t m_uSize;
  size_t m_uAt = 0;
};

} // namespace

namespace FontCache {

// Writes the scale and the two counts, then the sheets, then the fonts. On false vecStream holds a
// partial stream that must not be used.
bool encodeStream(const FontCacheData& data, std::vector<uint8_t>& vecStream) {
  vecStream.clear();
  // Each count is stored in a single byte, so 256 would be written as 0.
  if (data.vecSheets.size() > kMaxCount || data.vecFonts.size() > kMaxCount) return false;
  putBig(vecStream, data.fRuntimeScale);
  vecStream.push_back(uint8_t(data.vecFonts.size()));
  vecStream.push_back(uint8_t(data.vecSheets.size()));
  for (const FontCacheSheet& sheet : data.vecSheets) {
    // The coverage length is not stored; the reader derives it as width times height, and a
    // mismatch would shift everything that follows.
    if (sheet.vecCoverage.size() != size_t(sheet.uWidth) * sheet.uHeight) return false;
    putBig(vecStream, uint32_t(sheet.vecGlyphs.size()));
    putBig(vecStream, sheet.uHeight);
    putBig(vecStream, sheet.uWidth);
    putRaw(vecStream, sheet.vecCoverage.data(), sheet.vecCoverage.size());
    putRaw(vecStream, sheet.vecGlyphs.data(), sheet.vecGlyphs.size() * sizeof(CachedGlyph));
  }
  for (const FontCacheFont& font : data.vecFonts) {
    // The extra 1 keeps room for a terminating zero: a name of 1023 bytes passes, one of 1024 does
    // not.
    if (font.sName.size() + 1 > kNameSize || font.uSheetIndex >= data.vecSheets.size()) return false;
    putBig(vecStream, font.fLetterSpacing);
    putBig(vecStream, font.fScale);
    putBig(vecStream, font.uDefaultHeight);
    vecStream.push_back(font.uSheetIndex);
    // The whole zero-padded field is reversed, padding included: "abc" is stored as 1021 zeros
    // followed by "cba". With it a font record takes 4 + 4 + 2 + 1 + 1024 = 1035 bytes, which is
    // kFontHeaderSize.
    uint8_t arrName[kNameSize] = {};
    std::memcpy(arrName, font.sName.data(), font.sName.size());
    putBigEndian(vecStream, arrName, kNameSize);
  }
  return true;
}

bool encodeFile(const FontCacheData& data, std::vector<uint8_t>& vecFile) {
  std::vector<uint8_t> vecStream;
  if (!encodeStream(data, vecStream)) return false;
  const uint32_t uSize = uint32_t(vecStream.size());
  // The worst-case compressed size, so the compressor cannot run out of room; the buffer is cut to
  // the real size afterwards.
  const int iBound = LZ4_compressBound(int(uSize));
  vecFile.assign(4 + size_t(iBound), 0);
  std::memcpy(vecFile.data(), &uSize, 4); // little-endian on this host
  // The compressor's working state is large, so it is kept on the heap and passed in.
  std::vector<char> vecState(static_cast<size_t>(LZ4_sizeofStateHC()));
  const int iCompressed =
      LZ4_compress_HC_extStateHC(vecState.data(), reinterpret_cast<const char*>(vecStream.data()),
                                 reinterpret_cast<char*>(vecFile.data() + 4), int(uSize), iBound, 9);
  if (iCompressed <= 0 && uSize != 0) return false;
  vecFile.resize(4 + size_t(iCompressed));
  return true;
}

// Clears data first, then fills it as it goes, so after a failure data may hold the part read so
// far.
bool decodeStream(const uint8_t* pStream, size_t uSize, FontCacheData& data, std::string& sError) {
  data = FontCacheData{};
  Reader reader(pStream, uSize);
  uint8_t uFontCount = 0, uSheetCount = 0;
  if (!reader.big(data.fRuntimeScale) || !reader.raw(&uFontCount, 1) || !reader.raw(&uSheetCount, 1)) {
    sError = "the header is cut short";
    return false;
  }
  data.vecSheets.resize(uSheetCount);
  for (FontCacheSheet& sheet : data.vecSheets) {
    uint32_t uGlyphCount = 0;
    if (!reader.big(uGlyphCount) || !reader.big(sheet.uHeight) || !reader.big(sheet.uWidth)) {
      sError = "a sheet header is cut short";
      return false;
    }
    if (sheet.uWidth == 0) RW_ASSERT_TEXT("spriteSheet.Width > 0");
    if (sheet.uHeight == 0) RW_ASSERT_TEXT("spriteSheet.Height > 0");
    if (uGlyphCount == 0) RW_ASSERT_TEXT("spriteSheet.GlyphCount > 0");
    const size_t uPixels = size_t(sheet.uWidth) * sheet.uHeight;
    // Checked before the resizes, so a false count cannot ask for more memory than the stream
    // accounts for. Dividing avoids an overflowing product: with 1000 bytes left and a 16 x 16
    // sheet, 744 remain, and 744 / 24 allows 31 glyphs but not 32.
    if (reader.left() < uPixels || (reader.left() - uPixels) / sizeof(CachedGlyph) < uGlyphCount) {
      sError = "a sheet is larger than the file";
      return false;
    }
    sheet.vecCoverage.resize(uPixels);
    reader.raw(sheet.vecCoverage.data(), uPixels);
    sheet.vecGlyphs.resize(uGlyphCount);
    reader.raw(sheet.vecGlyphs.data(), size_t(uGlyphCount) * sizeof(CachedGlyph));
  }
  data.vecFonts.resize(uFontCount);
  for (FontCacheFont& font : data.vecFonts) {
    uint8_t arrName[kNameSize];
    // The name's length is tested here as well, which is why the result of the raw() call below is
    // not looked at.
    if (!reader.big(font.fLetterSpacing) || !reader.big(font.fScale) || !reader.big(font.uDefaultHeight) ||
        !reader.raw(&font.uSheetIndex, 1) || reader.left() < kNameSize) {
      sError = "a font header is cut short";
      return false;
    }
    uint8_t arrReversed[kNameSize];
    reader.raw(arrReversed, kNameSize);
    // Undoes the reversal of the whole field made by encodeStream.
    for (size_t u = 0; u < kNameSize; ++u)
      arrName[u] = arrReversed[kNameSize - 1 - u];
    // strnlen stops at the end of the field, so a name without a terminating zero does not run
    // past the array.
    font.sName.assign(reinterpret_cast<const char*>(arrName),
                      strnlen(reinterpret_cast<const char*>(arrName), kNameSize));
    // Possible at this point because the sheets come before the fonts in the stream. Users of the
    // data can index vecSheets without a further check.
    if (font.uSheetIndex >= data.vecSheets.size()) {
      sError = "font '" + font.sName + "' names sheet " + std::to_string(font.uSheetIndex) + " of " +
               std::to_string(data.vecSheets.size());
      return false;
    }
  }
  return true;
}

bool decodeFile(const std::vector<uint8_t>& vecFile, const std::string& sLanguage, const std::string& sPath,
                FontCacheData& data) {
  uint32_t uSize = 0;
  if (vecFile.size() < 4) {
    RW_LOG_ERROR("Failed to read the uncompressed ", sLanguage, " cache '", sPath,
                 "': the file is cut short");
    return false;
  }
  std::memcpy(&uSize, vecFile.data(), 4);
  // The claimed size is tested before it is used for the allocation and before it is converted to
  // int for the decompressor.
  if (uSize > kMaxStreamSize) {
    RW_LOG_ERROR("Failed to read the uncompressed ", sLanguage, " cache '", sPath, "': it claims ", uSize,
                 " bytes");
    return false;
  }
  std::vector<uint8_t> vecStream(uSize);
  const int iUsed =
      LZ4_decompress_safe(reinterpret_cast<const char*>(vecFile.data() + 4),
                          reinterpret_cast<char*>(vecStream.data()), int(vecFile.size() - 4), int(uSize));
  // A negative result means a malformed block; a smaller one means that the block ended before the
  // size stored in front of it.
  if (iUsed < 0 || uint32_t(iUsed) != uSize) {
    RW_ASSERT_TEXT("debugSize == bytesUsed");
    RW_LOG_ERROR("Failed to read the uncompressed ", sLanguage, " cache '", sPath, "'");
    return false;
  }
  std::string sError;
  if (!decodeStream(vecStream.data(), vecStream.size(), data, sError)) {
    RW_LOG_ERROR("Failed to read the uncompressed ", sLanguage, " cache '", sPath, "': ", sError);
    return false;
  }
  return true;
}

} // namespace FontCache

namespace {

// The coverage of the toolkit's font texture: its alpha channel, one byte per pixel.
bool readCoverage(MyGUI::ITexture* pTexture, std::vector<uint8_t>& vecCoverage) {
  if (pTexture == nullptr) return false;
  const size_t uPixels = size_t(pTexture->getWidth()) * size_t(pTexture->getHeight());
  const MyGUI::PixelFormat format = pTexture->getFormat();
  // Bytes per pixel and the position of alpha within them: pixel 10 has its alpha at byte 10 * 4 +
  // 3 = 43 in R8G8B8A8 and at byte 10 * 2 + 1 = 21 in L8A8.
  size_t uStride = 0, uAlpha = 0;
  if (format == MyGUI::PixelFormat::R8G8B8A8) {
    uStride = 4;
    uAlpha = 3;
  } else if (format == MyGUI::PixelFormat::L8A8) {
    uStride = 2;
    uAlpha = 1;
  } else {
    RW_LOG_ERROR("The font texture '", pTexture->getName(), "' is of a format the cache cannot read");
    return false;
  }
  const auto* pTexels = static_cast<const uint8_t*>(pTexture->lock(MyGUI::TextureUsage::Read));
  // No unlock on this path, since the lock gave nothing to release.
  if (pTexels == nullptr) return false;
  vecCoverage.resize(uPixels);
  for (size_t u = 0; u < uPixels; ++u)
    vecCoverage[u] = pTexels[u * uStride + uAlpha];
  pTexture->unlock();
  return true;
}

// Lower-case digits without prefix or padding: 65 becomes "41".
std::string toHex(uint32_t uValue) {
  std::ostringstream stream;
  stream << std::hex << uValue;
  return stream.str();
}

} // namespace

namespace {
// One flag per thread, so textures made on other threads during a rendering are not affected.
thread_local bool t_bRenderingSheets = false;

// Holds the flag for a scope and clears it on every way out, exceptions included. It does not
// nest: an inner instance clears the flag for the outer one too.
struct RenderingSheets {
  RenderingSheets() { t_bRenderingSheets = true; }
  ~RenderingSheets() { t_bRenderingSheets = false; }
  RenderingSheets(const RenderingSheets&) = delete;
  RenderingSheets& operator=(const RenderingSheets&) = delete;
};
} // namespace

bool FontCache::isRenderingSheets() { return t_bRenderingSheets; }

// Works in two passes: the first renders one sheet per permutation, the second lists the fonts
// with the index of their sheet. A permutation that cannot be rendered still adds an empty sheet,
// because skipping it would shift the indices of all later ones.
FontCacheData renderFontCache(const std::vector<FontPermutation>& vecPermutations, float fRuntimeScale) {
  const RenderingSheets rendering;
  FontCacheData data;
  data.fRuntimeScale = fRuntimeScale;
  size_t uGlyphBytes = 0, uTextureBytes = 0;
  for (size_t i = 0; i < vecPermutations.size() && i < FontCache::kMaxCount; ++i) {
    const FontPermutation& permutation = vecPermutations[i];
    MyGUI::IObject* pObject =
        MyGUI::FactoryManager::getInstance().createObject("Resource", "ResourceTrueTypeFont");
    auto* pFont = pObject != nullptr ? pObject->castType<MyGUI::ResourceTrueTypeFont>(false) : nullptr;
    FontCacheSheet sheet;
    if (pFont != nullptr) {
      pFont->setSource(permutation.sSource);
      pFont->setSize(permutation.fSize);
      pFont->setAntialias(true);
      if (permutation.bAllCodes) {
        // Covers the 16-bit codes, the same span that setCodes can express.
        pFont->addCodePointRange(0, 0xFFFF);
      } else {
        for (uint16_t uCode : permutation.setCodes)
          pFont->addCodePointRange(uCode, uCode);
      }
      bool bOpened = true;
      try {
        pFont->initialise();
      } catch (const MyGUI::Exception& exception) {
        // The loader checks every source before; a file changed since then leaves an empty sheet.
        RW_LOG_ERROR("The font file '", permutation.sSource,
                     "' cannot be read as a font: ", exception.getDescription());
        bOpened = false;
      }
      // After a failed initialise the font is not asked for a texture, and the sheet stays 0 x 0
      // without glyphs.
      MyGUI::ITexture* pTexture = bOpened ? pFont->getTextureFont() : nullptr;
      sheet.uWidth = pTexture != nullptr ? uint16_t(pTexture->getWidth()) : 0;
      sheet.uHeight = pTexture != nullptr ? uint16_t(pTexture->getHeight()) : 0;
      if (!readCoverage(pTexture, sheet.vecCoverage))
        sheet.vecCoverage.assign(size_t(sheet.uWidth) * sheet.uHeight, 255);
      auto addGlyph = [&](MyGUI::Char code) {
        CachedGlyph glyph;
        glyph.uCode = code;
        const MyGUI::GlyphInfo* pInfo = pFont->getGlyphInfo(code);
        // A code without glyph info still gets a record, with its code and zero metrics.
        if (pInfo == nullptr) {
          UTILS::logWarning(__FILE__, __LINE__, "No glyph info found for character " + toHex(code));
        } else {
          // The toolkit gives texture coordinates from 0 to 1 and the cache stores pixels: 0.25 on
          // a sheet 512 wide becomes 128.
          glyph.uX = uint16_t(float(sheet.uWidth) * pInfo->uvRect.left);
          glyph.uY = uint16_t(float(sheet.uHeight) * pInfo->uvRect.top);
          glyph.uWidth = uint16_t(pInfo->width);
          glyph.uHeight = uint16_t(pInfo->height);
          glyph.fBearingX = pInfo->bearingX;
          glyph.fBearingY = pInfo->bearingY;
          // A zero advance would draw the next character on top of this one, so the glyph's width
          // stands in for it.
          glyph.fAdvance = pInfo->advance != 0.0f ? pInfo->advance : float(glyph.uWidth);
        }
        sheet.vecGlyphs.push_back(glyph);
      };
      if (bOpened)
        for (const auto& [first, last] : pFont->getCodePointRanges())
          for (MyGUI::Char code = first; code <= last && code >= first; ++code) {
            addGlyph(code);
            // Leaves before ++code, so a range that ends at the largest value of the type cannot
            // wrap to 0.
            if (code == last) break;
          }
      // The toolkit's own marks (selection, cursor, substitute) travel with the sheet so that edit
      // boxes drawn from a cached font still show their cursor.
      for (MyGUI::Char code :
           {MyGUI::Char(MyGUI::FontCodeType::Selected), MyGUI::Char(MyGUI::FontCodeType::SelectedBack),
            MyGUI::Char(MyGUI::FontCodeType::Cursor), MyGUI::Char(MyGUI::FontCodeType::NotDefined)})
        if (bOpened) addGlyph(code);
      // Only now, as the texture and the glyph infos read above belong to the font object.
      MyGUI::FactoryManager::getInstance().destroyObject(pObject);
    } else if (pObject != nullptr) {
      // An object of another type than expected was still created by the factory and has to go
      // back to it.
      MyGUI::FactoryManager::getInstance().destroyObject(pObject);
    }
    RW_LOG(UTILS::LogFlag::Default, "Saving Texture for font ", permutation.sSource,
           " Permutations: ", permutation.vecFonts.size(), " DefaultHeight: ", permutation.iDefaultHeight,
           " Width: ", sheet.uWidth, " Height: ", sheet.uHeight,
           " DataSize: ", size_t(sheet.uWidth) * sheet.uHeight, " Glyphs: ", sheet.vecGlyphs.size());
    uGlyphBytes += sheet.vecGlyphs.size() * sizeof(CachedGlyph);
    uTextureBytes += sheet.vecCoverage.size();
    data.vecSheets.push_back(std::move(sheet));
  }
  for (size_t i = 0; i < data.vecSheets.size(); ++i) {
    // Sheet i was made from permutation i, so one index serves both lists, also when the first
    // pass stopped at kMaxCount.
    const FontPermutation& permutation = vecPermutations[i];
    for (const PermutationFont& entry : permutation.vecFonts) {
      if (data.vecFonts.size() == FontCache::kMaxCount) break;
      // Leaves out just this font; passed on, the long name would make encodeStream refuse the
      // whole cache.
      if (entry.sName.size() + 1 > FontCache::kNameSize) {
        RW_ASSERT_TEXT("strlen(szName) < sizeof(FontHeader::szName)");
        continue;
      }
      FontCacheFont font;
      font.sName = entry.sName;
      // Fits a byte, since the first pass makes at most 255 sheets.
      font.uSheetIndex = uint8_t(i);
      font.uDefaultHeight = uint16_t(entry.iDefaultHeight);
      // The size of this font relative to the one the sheet was rendered for: height 24 on a sheet
      // made for 32 gives 0.75. A sheet height of 0 would divide by zero and gives 1 instead.
      font.fScale = permutation.iDefaultHeight != 0
                        ? float(entry.iDefaultHeight) / float(permutation.iDefaultHeight)
                        : 1.0f;
      font.fLetterSpacing = entry.fLetterSpacing;
      RW_LOG(UTILS::LogFlag::Default, "------------------------ ");
      RW_LOG(UTILS::LogFlag::Default, font.sName);
      RW_LOG(UTILS::LogFlag::Default, "DefaultHeight ", font.uDefaultHeight);
      RW_LOG(UTILS::LogFlag::Default, "Scale ", font.fScale);
      RW_LOG(UTILS::LogFlag::Default, "LetterSpacing ", font.fLetterSpacing);
      data.vecFonts.push_back(std::move(font));
    }
  }
  RW_LOG(UTILS::LogFlag::Default, "Total Spritesheets: ", data.vecSheets.size());
  RW_LOG(UTILS::LogFlag::Default, "Total Fonts: ", data.vecFonts.size());
  RW_LOG(UTILS::LogFlag::Default, "Total glyph size: ", uGlyphBytes);
  RW_LOG(UTILS::LogFlag::Default, "Total texture size: ", uTextureBytes);
  RW_LOG(UTILS::LogFlag::Default, "Total size: ", uGlyphBytes + uTextureBytes);
  return data;
}

// Encodes completely in memory before it touches the disk, so a failed encoding leaves an existing
// cache as it was.
bool storeFontCache(const std::string& sPath, const FontCacheData& data) {
  std::vector<uint8_t> vecFile;
  RW_LOG(UTILS::LogFlag::Default, "Compressing: ", sPath);
  if (!FontCache::encodeFile(data, vecFile)) {
    RW_LOG_ERROR("Failed to encode the font cache '", sPath, "'");
    return false;
  }
  // Replaced whole: a write cut short keeps the old cache, which still reads.
  const FileUtil::ReplaceResult written =
      FileUtil::replaceFile(DirectoryManager::resolvePath(sPath),
                            std::string_view(reinterpret_cast<const char*>(vecFile.data()), vecFile.size()));
  if (written.eStep == FileUtil::ReplaceStep::Open) RW_ASSERT_TEXT("pFontFile");
  if (!written)
    RW_LOG_ERROR("Failed to write the font cache '", sPath, "'",
                 written.sReason.empty() ? std::string() : ": " + written.sReason);
  return bool(written);
}

bool writeFontCache(const std::string& sPath, const std::vector<FontPermutation>& vecPermutations,
                    float fRuntimeScale) {
  return storeFontCache(sPath, renderFontCache(vecPermutations, fRuntimeScale));
}

// When the file cannot be opened data keeps its old content; a failure during decoding may leave
// it cleared or partly filled, so it is usable only after true.
bool readFontCache(const std::string& sPath, const std::string& sLanguage, FontCacheData& data) {
  std::ifstream file(DirectoryManager::resolvePath(sPath), std::ios::binary);
  if (!file) {
    RW_LOG_ERROR("Failed to read the ", sLanguage, " cache");
    return false;
  }
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> vecFile((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return FontCache::decodeFile(vecFile, sLanguage, sPath, data);
}
