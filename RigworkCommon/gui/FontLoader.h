#pragma once
// The fonts of the GUI: for each language and font resolution (720, 1080, 1440, 2160 lines) the
// glyphs its texts use are rendered once from the TrueType fonts into sheets stored in a cache file
// (FontCache.h); at run time the fonts are rebuilt from that file as manual fonts over one-channel
// textures, so a normal start renders nothing. A cache is current while the checksum of the
// language folder is unchanged and the file exists. Main thread only, but for the per-language
// limited font data tasks of updateFontFiles.
//
// A cache file that cannot be read is refused (logged with its name), built again from the fonts
// and read once more. A TrueType file that cannot be read is refused (logged with its name) and the
// system font is drawn for the fonts that name it.
#include "gui/FontCache.h"
#include "gui/LimitedFontGenerator.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace MyGUI {
class ITexture;
}

struct FontResolution {
  const char* szName;
  float fCacheScale;
  float fRuntimeScale;
  bool bDownScaleMerge;
  int32_t iDownScaleMinSize;
};

// One font while a cache is built.
struct FontInfo {
  float fSize = 0.0f;
  int32_t iDefaultHeight = 0;
  float fLetterSpacing = 0.0f;
  std::string sName;
  std::set<uint16_t> setCodes; // empty: every code point
};

class FontLoader {
public:
  static constexpr size_t kResolutionCount = 4;
  static const FontResolution kResolutions[kResolutionCount];

  FontLoader();
  ~FontLoader();
  FontLoader(const FontLoader&) = delete;
  FontLoader& operator=(const FontLoader&) = delete;

  // The language cache folders exist and every language (or the one named) is confirmed by its
  // checksum or has its limited font data written again, in parallel tasks.
  void updateFontFiles(const std::string& sLanguage);
  // Builds every cache file that is not current; writes the checksum of an unconfirmed language.
  void loadFonts(const std::string& sLanguage);
  // Replaces the loader's fonts and textures by those of the cache of that language and height.
  void createFontResources(const std::string& sLanguage, int32_t iResolution);
  void releaseTextures();
  const std::vector<std::string>& getFontNames() const { return m_vecFontResourceNames; }
  const std::vector<std::string>& getTextureNames() const { return m_vecLoadedMyGuiTextures; }

  // Called once the loader's fonts are gone, before new ones are made (a language or resolution
  // change): the world's 3D texts were laid out with the old glyph sheets and must be made again.
  // Filled by the program with the renderer's text rebuild.
  static void setFontsReplacedHook(std::function<void()> fnHook);
  static bool hasFontsReplacedHook();

  // Where the language caches go (the fonts folder below the cache directory); set at start-up.
  static void setFontsFolder(const std::string& sFolder);
  static const std::string& getFontsFolder();
  // The folder checksum of "$GAME_DATA/Gui/Language/<language>" as lower-case hex; empty on failure.
  static std::string calculateChecksum(const std::string& sLanguage);
  static bool isCacheValid(const std::string& sLanguage);
  static std::string getCachePath(const std::string& sLanguage, const std::string& sResolution);

  // Fonts of one source grouped into sheets (rules of the permutation grouping).
  static std::vector<FontPermutation> buildPermutations(const std::string& sSource,
                                                        std::vector<FontInfo> vecFonts, bool bDownScaleMerge,
                                                        int32_t iDownScaleMinSize);
  // Why a TrueType file cannot be used for fonts (not found, too large, or the font library cannot
  // open it); empty when it can.
  static std::string checkFontSource(const std::string& sSource);
  static constexpr uintmax_t kMaxFontFileBytes = uintmax_t(64) << 20;
  // The file a font named with this source is drawn from: itself, or when it is refused (logged once
  // a loader) the system font that stands in; empty when that cannot be read either.
  std::string usableFontSource(const std::string& sSource);
  static constexpr const char* kStandInFontSource = "DejaVuSans.ttf";

  // Strict number reading: the number, or 0 when anything but blanks and tabs follows it.
  static float parseNumber(const std::string& sText);

  // The body of one update task and its continuation.
  struct UpdateResult {
    std::string sLanguage;
    bool bValid = false;
  };
  static UpdateResult updateLanguageCache(const std::string& sLanguage);
  // Runs one limited font generator for the language; a font data folder that cannot be read is
  // logged and leaves the language without the file.
  static void writeLimitedFontData(const std::string& sLanguage);
  void onCacheTaskFinished(const UpdateResult& result);

private:
  // Renders one row's sheets here and hands the file to a worker to compress and write (pStores,
  // the loader's store jobs, waited for before the language's checksum is written; true once
  // handed over). Without pStores the file is written here and the result says whether it was.
  bool buildCache(const std::string& sLanguage, const FontResolution& row, const std::string& sCachePath,
                  std::unordered_map<uint32_t, int32_t>& mapHeights, bool& bSettingsRead, void* pSettings,
                  void* pStores);
  bool createFromData(const std::string& sLanguage, const std::string& sResolution,
                      const FontCacheData& data);

  std::set<std::string> m_setValidLanguages;
  std::map<std::string, std::string> m_mapFontSources; // checked sources and what is drawn for them
  std::vector<std::string> m_vecFontResourceNames;
  std::vector<std::string> m_vecLoadedMyGuiTextures;
};
