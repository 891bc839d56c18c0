/*
 * Turns each language's TrueType fonts into pre-rendered glyph sheets on disk and turns those
 * sheets back into MyGUI manual fonts. updateFontFiles comes first: its tasks compare checksums
 * and gather the confirmed languages in m_setValidLanguages. loadFonts then reads that set,
 * renders the missing or outdated rows through buildCache, stores the checksums and empties the
 * set. createFontResources swaps the live fonts for one language and height, reading the stored
 * row through createFromData and building that row on the spot if it cannot be read. The fonts
 * folder and the replacement hook are shared by all loaders, while the lists of created fonts and
 * textures belong to one loader.
 */
#include "gui/FontLoader.h"

#include "core/Assert.h"
#include "core/Console.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "core/task/LightTaskVector.h"

#include <MyGUI.h>
#include <MyGUI_ResourceManualFont.h>
#include <MyGUI_ResourceTrueTypeFont.h>
#include <json/json.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

// Columns are name, cache scale, runtime scale, merge switch and smallest merge height. Glyphs are
// rendered at the cache scale and enlarged by the runtime scale when drawn, so the 2160 row
// reaches 2.25 * 1.3333334 = 3 times the base size: a size 10 font is rendered at 22.5 and shown
// at about 30. A new row also needs kResolutionCount raised.
const FontResolution FontLoader::kResolutions[kResolutionCount] = {
    {"720", 1.0f, 1.0f, true, 20},
    {"1080", 1.5f, 1.0f, true, 22},
    {"1440", 2.0f, 1.0f, true, 22},
    {"2160", 2.25f, 1.3333334f, true, 22},
};

namespace {

// Empty until setFontsFolder is called; getFontsFolder falls back to g_sFontCachePath meanwhile.
std::string s_sFontsFolder;

const std::string kLanguageRoot = "$GAME_DATA/Gui/Language";

// A root that cannot be opened leaves the iterator at its end, so the result is an empty list and
// the callers do no work.
std::vector<std::string> listLanguageFolders(const std::string& sRoot) {
  std::vector<std::string> vecNames;
  std::error_code error;
  const fs::path root = fs::u8path(DirectoryManager::resolvePath(sRoot));
  for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    if (it->is_directory(error)) vecNames.push_back(it->path().filename().string());
  return vecNames;
}

struct UpdateJobInput {
  std::string sLanguage;
};
using UpdateJob = LightTask<UpdateJobInput, FontLoader::UpdateResult>;
// Runs on a task thread, so it calls only the static updateLanguageCache and leaves the loader's
// members alone; the result reaches the loader through the callback given to add.
void runUpdateJob(UpdateJob& job) { job.m_output = FontLoader::updateLanguageCache(job.m_input.sLanguage); }
using UpdateJobs = LightTaskVector<UpdateJobInput, FontLoader::UpdateResult, &runUpdateJob>;

// One rendered row on its way to its file: compressing a row takes as long as rendering one, so
// the next row renders meanwhile.
struct StoreJobInput {
  std::string sLanguage;
  std::string sRow;
  std::string sCachePath;
  // Shared ownership keeps the rendered sheets alive after buildCache has returned; const, because
  // the rendering side must not change them while they are being compressed.
  std::shared_ptr<const FontCacheData> pData;
};
using StoreJob = LightTask<StoreJobInput, bool>;
// Used both as the task body and as a plain call at the end of buildCache, so it must depend on
// nothing but its job.
void runStoreJob(StoreJob& job) {
  const StoreJobInput& input = job.m_input;
  job.m_output = storeFontCache(input.sCachePath, *input.pData);
  RW_LOG(UTILS::LogFlag::Default, "Completed optimal cache for: ", input.sLanguage, " - ", input.sRow);
}
using StoreJobs = LightTaskVector<StoreJobInput, bool, &runStoreJob>;

} // namespace

// ---- the loader -----------------------------------------------------------------------------

FontLoader::FontLoader() = default;

// Releases nothing itself: releaseTextures has to be called earlier, while the MyGUI render
// manager still exists, and the assertion reports an owner that did not.
FontLoader::~FontLoader() {
  if (!m_vecLoadedMyGuiTextures.empty()) RW_ASSERT_TEXT("m_vecLoadedMyGuiTextures.empty()");
}

void FontLoader::setFontsFolder(const std::string& sFolder) { s_sFontsFolder = sFolder; }

namespace {
// The function-local static is constructed on first use, so a hook can be set during static
// initialisation without depending on the order of the source files.
std::function<void()>& fontsReplacedHook() {
  static std::function<void()> s_fnHook;
  return s_fnHook;
}
} // namespace

// One hook serves the whole program: a later call replaces the earlier one, and an empty function
// removes it.
void FontLoader::setFontsReplacedHook(std::function<void()> fnHook) {
  fontsReplacedHook() = std::move(fnHook);
}
bool FontLoader::hasFontsReplacedHook() { return bool(fontsReplacedHook()); }

const std::string& FontLoader::getFontsFolder() {
  return s_sFontsFolder.empty() ? g_sFontCachePath : s_sFontsFolder;
}

// For English at 1080 this gives "<fonts folder>/English/English_1080.lco".
std::string FontLoader::getCachePath(const std::string& sLanguage, const std::string& sResolution) {
  return getFontsFolder() + "/" + sLanguage + "/" + sLanguage + "_" + sResolution + ".lco";
}

// The hex text has no leading zeros, so 0x00ab12cd becomes "ab12cd"; writing and checking both go
// through here and therefore agree. A hash of zero gives "0", which keeps the empty string free to
// mean failure.
std::string FontLoader::calculateChecksum(const std::string& sLanguage) {
  uint32_t uCrc = 0;
  if (!hashDirectory(DirectoryManager::resolvePath(kLanguageRoot + "/" + sLanguage), uCrc)) {
    RW_LOG_ERROR("Failed to generate checksum for language '", sLanguage, "'");
    return {};
  }
  std::ostringstream stream;
  stream << std::hex << uCrc;
  return stream.str();
}

// Looks only at the checksum, not at the row files; loadFonts tests each of those for existence. A
// missing or empty stored checksum, or a language folder that cannot be hashed, counts as not
// valid, so the doubtful cases end in a rebuild.
bool FontLoader::isCacheValid(const std::string& sLanguage) {
  const std::string sPath = getFontsFolder() + "/" + sLanguage + "/checksum";
  std::error_code error;
  if (!fs::exists(fs::u8path(sPath), error)) return false;
  const std::string sStored = readFileToString(sPath);
  if (sStored.empty()) return false;
  const std::string sCurrent = calculateChecksum(sLanguage);
  return !sCurrent.empty() && sCurrent == sStored;
}

// Returns nothing on failure: a caller notices it when buildCache cannot open LimitedFontData.xml.
void FontLoader::writeLimitedFontData(const std::string& sLanguage) {
  try {
    LimitedFontGenerator generator;
    generator.generateForLanguage(sLanguage);
  } catch (const fs::filesystem_error& error) {
    RW_LOG_ERROR("The limited font data of '", sLanguage, "' cannot be written: ", error.what());
  }
}

FontLoader::UpdateResult FontLoader::updateLanguageCache(const std::string& sLanguage) {
  if (isCacheValid(sLanguage)) {
    RW_LOG(UTILS::LogFlag::Default, "Found valid font cache for '", sLanguage,
           "' skipping update of font resource files...");
    return {sLanguage, true};
  }
  RW_LOG(UTILS::LogFlag::Default, "No valid cache for '", sLanguage,
         "' updating manual font resource files...");
  writeLimitedFontData(sLanguage);
  // False means that the stored checksum did not match, not that the update failed. It keeps the
  // language out of m_setValidLanguages, which makes loadFonts render its four rows again and
  // store a new checksum.
  return {sLanguage, false};
}

// Changes m_setValidLanguages without a lock, so it must run from processFinished on the loader's
// thread and not inside the task.
void FontLoader::onCacheTaskFinished(const UpdateResult& result) {
  RW_LOG(UTILS::LogFlag::Default, "Finished '", result.sLanguage, "' cache task");
  if (result.bValid) m_setValidLanguages.insert(result.sLanguage);
}

void FontLoader::updateFontFiles(const std::string& sLanguage) {
  RW_LOG(UTILS::LogFlag::Default, "Updating manual font resource files...");
  {
    // A failure to open this document is only logged; the language tasks start all the same.
    MyGUI::xml::Document english;
    if (!english.open(DirectoryManager::resolvePath(kLanguageRoot + "/English/Fonts.xml")))
      RW_LOG(UTILS::LogFlag::Default, "Failed to open '", kLanguageRoot,
             "/English/Fonts.xml'\nLast error: ", english.getLastError());
  }
  // The folder name is used in paths: only plain names are languages.
  UpdateJobs jobs;
  for (const std::string& sName : listLanguageFolders(kLanguageRoot)) {
    if (!sLanguage.empty() && sName != sLanguage) continue;
    if (!isValidFileName(sName)) continue;
    std::error_code error;
    // The folder must exist before the language's data, rows and checksum are written, since
    // opening a file for writing does not create its parent folders.
    fs::create_directories(fs::u8path(getFontsFolder() + "/" + sName), error);
    // The callback holds a bare this pointer, which stays valid because the jobs are waited for
    // before this method returns.
    jobs.add(UpdateJobInput{sName}, [this](UpdateResult& result) { onCacheTaskFinished(result); });
  }
  // Waiting first and then running the callbacks makes m_setValidLanguages complete on return,
  // which loadFonts relies on.
  jobs.waitAll();
  jobs.processFinished();
}

// "12 " gives 12, while "12px", "1.5,2" and an empty text give 0. A caller cannot tell a bad text
// from a real zero; buildCache asserts a size of at least 1 to catch it.
float FontLoader::parseNumber(const std::string& sText) {
  std::istringstream stream(sText);
  float fValue = 0.0f;
  if (!(stream >> fValue)) return 0.0f;
  for (char c; stream.get(c);)
    if (c != ' ' && c != '\t') return 0.0f;
  return fValue;
}

// Walks the fonts from tallest to smallest and keeps one open group. A font either joins that
// group or closes it and opens the next, so a group is always rendered at the size of its tallest
// font and the smaller members are scaled down. An empty font list gives no groups.
std::vector<FontPermutation> FontLoader::buildPermutations(const std::string& sSource,
                                                           std::vector<FontInfo> vecFonts,
                                                           bool bDownScaleMerge, int32_t iDownScaleMinSize) {
  // Descending height is what lets the first font of a group set its size. The stable sort keeps
  // fonts of equal height in their given order, so the same input gives the same groups.
  std::stable_sort(vecFonts.begin(), vecFonts.end(),
                   [](const FontInfo& a, const FontInfo& b) { return a.iDefaultHeight > b.iDefaultHeight; });
  std::vector<FontPermutation> vecOut;
  FontPermutation current;
  current.sSource = sSource;
  auto startFrom = [&](const FontInfo& font) {
    current = FontPermutation{};
    current.sSource = sSource;
    current.fSize = font.fSize;
    current.iDefaultHeight = font.iDefaultHeight;
    current.bAllCodes = font.setCodes.empty();
    current.setCodes = font.setCodes;
    current.vecFonts.push_back({font.sName, font.iDefaultHeight, font.fLetterSpacing});
  };
  // The group keeps the size and height of its first font; the new member brings only its name,
  // own height and letter spacing, plus any codes the group still lacks. With bAllCodes set, the
  // code set stays empty.
  auto merge = [&](const FontInfo& font) {
    current.vecFonts.push_back({font.sName, font.iDefaultHeight, font.fLetterSpacing});
    if (!current.bAllCodes) current.setCodes.insert(font.setCodes.begin(), font.setCodes.end());
  };
  for (const FontInfo& font : vecFonts) {
    // Height 0 stands for "no group open yet".
    if (current.iDefaultHeight == 0) {
      startFrom(font);
    } else if (font.iDefaultHeight == current.iDefaultHeight) {
      // Fonts of equal height share a group whatever the merge switch says. One that wants every
      // code widens the whole group, and the explicit set is dropped because an empty set with
      // bAllCodes stands for everything.
      if (font.setCodes.empty()) {
        current.bAllCodes = true;
        current.setCodes.clear();
      }
      merge(font);
    } else {
      // Counts the codes this smaller font would add to the open group.
      size_t uMissing = 0;
      for (uint16_t uCode : font.setCodes)
        if (current.setCodes.count(uCode) == 0) ++uMissing;
      // With a minimum of 20, a font of height 22 may join a group of height 30, but one of height
      // 20 or 18 starts its own. Up to four missing codes are accepted and added to the group; a
      // fifth forces a new one. A font that wants every code joins only a group that already has
      // them all; its empty set counts zero missing, hence the separate test.
      if (bDownScaleMerge && font.iDefaultHeight > iDownScaleMinSize &&
          (current.bAllCodes || (!font.setCodes.empty() && uMissing < 5))) {
        merge(font);
      } else {
        vecOut.push_back(current);
        startFrom(font);
      }
    }
  }
  // The loop stores a group only when the next one opens, so the last is still pending here.
  if (current.iDefaultHeight != 0 || !current.vecFonts.empty()) vecOut.push_back(current);
  return vecOut;
}

std::string FontLoader::checkFontSource(const std::string& sSource) {
  const std::string sPath = MyGUI::DataManager::getInstancePtr() != nullptr
                                ? MyGUI::DataManager::getInstance().getDataPath(sSource)
                                : std::string();
  if (sPath.empty()) return "not found";
  std::error_code error;
  // The size is tested before the toolkit opens the file. The limit is 64 << 20 = 67108864 bytes;
  // a file of exactly that size passes, and the shift back by 20 prints it as 64.
  const uintmax_t uSize = fs::file_size(fs::u8path(sPath), error);
  if (error) return "its size cannot be read";
  // The toolkit reads a font whole into memory.
  if (uSize > kMaxFontFileBytes) return "larger than " + std::to_string(kMaxFontFileBytes >> 20) + " MiB";
  // A trial font of one glyph: the toolkit throws on a file the font library cannot open.
  MyGUI::IObject* pObject =
      MyGUI::FactoryManager::getInstance().createObject("Resource", "ResourceTrueTypeFont");
  // Passing false makes castType return null on a wrong type instead of throwing.
  auto* pFont = pObject != nullptr ? pObject->castType<MyGUI::ResourceTrueTypeFont>(false) : nullptr;
  std::string sWhy;
  if (pFont == nullptr) {
    sWhy = "no TrueType font can be made";
  } else {
    try {
      pFont->setSource(sSource);
      pFont->setSize(12.0f);
      // Code 65 is the letter A; one glyph is enough to show that the font opens and has a height,
      // and costs little to render.
      pFont->addCodePointRange(65, 65);
      pFont->initialise();
      if (pFont->getTextureFont() == nullptr || pFont->getDefaultHeight() <= 0) sWhy = "it draws no glyphs";
    } catch (const MyGUI::Exception& exception) {
      sWhy = exception.getDescription();
    }
  }
  // Placed after the try block so that the trial font is destroyed whether or not initialise
  // threw.
  if (pObject != nullptr) MyGUI::FactoryManager::getInstance().destroyObject(pObject);
  return sWhy;
}

// The answer is remembered per source, refusals included, so each file is tested and logged once
// however many fonts and rows name it.
std::string FontLoader::usableFontSource(const std::string& sSource) {
  if (const auto it = m_mapFontSources.find(sSource); it != m_mapFontSources.end()) return it->second;
  std::string sUsable = sSource;
  if (const std::string sWhy = checkFontSource(sSource); !sWhy.empty()) {
    const bool bStandIn =
        sSource != kStandInFontSource && usableFontSource(kStandInFontSource) == kStandInFontSource;
    sUsable = bStandIn ? kStandInFontSource : std::string();
    RW_LOG_ERROR("The font file '", sSource, "' cannot be read as a font and is refused (", sWhy, "); ",
                 bStandIn ? "'" + sUsable + "' stands in for it" : std::string("its fonts are left out"));
  }
  m_mapFontSources[sSource] = sUsable;
  return sUsable;
}

bool FontLoader::buildCache(const std::string& sLanguage, const FontResolution& row,
                            const std::string& sCachePath, std::unordered_map<uint32_t, int32_t>& mapHeights,
                            bool& bSettingsRead, void* pSettings, void* pStores) {
  // The header names neither type, so callers must pass a Json::Value as pSettings and either a
  // StoreJobs or null as pStores.
  Json::Value& settings = *static_cast<Json::Value*>(pSettings);
  const std::string sLimited = getFontsFolder() + "/" + sLanguage + "/LimitedFontData.xml";
  MyGUI::xml::Document document;
  if (!document.open(sLimited) || document.getRoot() == nullptr) {
    RW_LOG_ERROR("Failed to open ", sLimited);
    return false;
  }
  RW_LOG(UTILS::LogFlag::Default, "Generating optimal cache for: ", sLanguage, " - ", row.szName);
  // The flag is set before the attempt, so a language without settings is looked up once and not
  // again for its other rows.
  if (!bSettingsRead) {
    bSettingsRead = true;
    // The settings are optional: a language without them keeps the table's values.
    const std::string sSettings = kLanguageRoot + "/" + sLanguage + "/CacheSettings.json";
    if (!readFileToString(sSettings).empty()) loadJsonFile(sSettings, settings);
  }
  float fCacheScale = row.fCacheScale, fRuntimeScale = row.fRuntimeScale;
  bool bMerge = row.bDownScaleMerge;
  int32_t iMinSize = row.iDownScaleMinSize;
  // The type tests come before the lookups because jsoncpp reports an error when a value that is
  // not an object is indexed by name. An entry under "1080" overrides only the fields it holds
  // with the right type; an absent field reads as null and leaves the table's value.
  if (settings.isObject() && settings.isMember(row.szName) && settings[row.szName].isObject()) {
    const Json::Value& entry = settings[row.szName];
    if (entry["cacheScale"].isNumeric()) fCacheScale = entry["cacheScale"].asFloat();
    if (entry["runtimeScale"].isNumeric()) fRuntimeScale = entry["runtimeScale"].asFloat();
    if (entry["downScaleMerge"].isBool()) bMerge = entry["downScaleMerge"].asBool();
    if (entry["downScaleMinSize"].isNumeric()) iMinSize = jsonAsIntClamped(entry["downScaleMinSize"]);
  }

  // Ordered by source, so the groups, and with them the sheet numbers, come out in the same order
  // on each run.
  std::map<std::string, std::vector<FontInfo>> mapSources;
  MyGUI::xml::ElementEnumerator wrappers = document.getRoot()->getElementEnumerator();
  while (wrappers.next()) {
    MyGUI::xml::ElementEnumerator inner = wrappers->getElementEnumerator();
    // Each child of the root wraps one font element; only the first element inside is read, and an
    // empty wrapper is skipped.
    if (!inner.next()) continue;
    MyGUI::xml::ElementPtr pFont = inner.current();
    FontInfo info;
    info.sName = pFont->findAttribute("name");
    if (info.sName.empty()) RW_ASSERT_TEXT("!info.sName.empty()");
    std::string sSource;
    MyGUI::xml::ElementEnumerator children = pFont->getElementEnumerator();
    while (children.next()) {
      MyGUI::xml::ElementPtr pChild = children.current();
      if (pChild->getName() == "Property") {
        const std::string sKey = pChild->findAttribute("key"), sValue = pChild->findAttribute("value");
        if (sKey == "Source") {
          sSource = sValue;
          if (sSource.empty()) RW_ASSERT_TEXT("!sCurrentSource.empty()");
        } else if (sKey == "Size") {
          if (sValue.empty()) RW_ASSERT_TEXT("!sSize.empty()");
          // A size of 16 becomes 24 in the 1080 row with its scale of 1.5. Letter spacing below
          // takes the same factor, so both are in pixels of the rendered sheet.
          info.fSize = parseNumber(sValue) * fCacheScale;
          if (!(info.fSize >= 1.0f)) RW_ASSERT_TEXT("info.fSize >= 1.0f");
        } else if (sKey == "LetterSpacing") {
          if (sValue.empty()) RW_ASSERT_TEXT("!sLetterSpacing.empty()");
          info.fLetterSpacing = parseNumber(sValue) * fCacheScale;
          if (!(info.fLetterSpacing >= 0.0f)) RW_ASSERT_TEXT("info.fLetterSpacing >= 0.0f");
        }
      } else if (pChild->getName() == "Codes") {
        MyGUI::xml::ElementEnumerator codes = pChild->getElementEnumerator();
        while (codes.next("Code")) {
          std::istringstream range(codes->findAttribute("range"));
          int64_t iFirst = 0, iLast = 0;
          range >> iFirst >> iLast;
          // Code points are 16 bits; a range outside them is cut to them.
          iFirst = std::clamp<int64_t>(iFirst, 0, 0xFFFF);
          iLast = std::clamp<int64_t>(iLast, 0, 0xFFFF);
          // The counter is wider than a code point on purpose: a 16-bit one would wrap from 65535
          // to 0 and the loop would not end.
          for (int64_t i = iFirst; i <= iLast; ++i)
            info.setCodes.insert(uint16_t(i));
        }
      }
    }
    if (sSource.empty()) RW_ASSERT_TEXT("!sCurrentSource.empty()");
    sSource = usableFontSource(sSource);
    if (sSource.empty()) continue;
    RW_LOG(UTILS::LogFlag::Default, "Preloading font ", info.sName, " Size: ", info.fSize, " Characters: ",
           info.setCodes.empty() ? std::string("<All>") : std::to_string(info.setCodes.size()));
    // The name's hash seeds the hash of the scaled size, so one number identifies the pair.
    // Another cache scale gives another key, and the map can safely be shared by all rows of a
    // language.
    const uint32_t uNameSeed = info.sName.empty() ? 0u : XXH32(info.sName.data(), info.sName.size(), 0);
    const uint32_t uKey = XXH32(&info.fSize, sizeof(info.fSize), uNameSeed);
    if (const auto it = mapHeights.find(uKey); it != mapHeights.end()) {
      info.iDefaultHeight = it->second;
    } else {
      // The default height is known only after the toolkit has initialised the font, so a font
      // with one glyph is made just to read it. No exception is caught here: usableFontSource has
      // already opened this source.
      MyGUI::IObject* pObject =
          MyGUI::FactoryManager::getInstance().createObject("Resource", "ResourceTrueTypeFont");
      if (auto* pTrueType =
              pObject != nullptr ? pObject->castType<MyGUI::ResourceTrueTypeFont>(false) : nullptr) {
        pTrueType->setSource(sSource);
        pTrueType->setSize(info.fSize);
        pTrueType->addCodePointRange(65, 65);
        pTrueType->initialise();
        info.iDefaultHeight = pTrueType->getDefaultHeight();
      }
      if (pObject != nullptr) MyGUI::FactoryManager::getInstance().destroyObject(pObject);
      mapHeights[uKey] = info.iDefaultHeight;
    }
    mapSources[sSource].push_back(std::move(info));
  }
  std::vector<FontPermutation> vecPermutations;
  for (auto& [sSource, vecFonts] : mapSources) {
    std::vector<FontPermutation> vecOfSource =
        buildPermutations(sSource, std::move(vecFonts), bMerge, iMinSize);
    vecPermutations.insert(vecPermutations.end(), vecOfSource.begin(), vecOfSource.end());
  }
  // Rendering happens on the calling thread; only the finished, constant data is handed on.
  auto pData = std::make_shared<const FontCacheData>(renderFontCache(vecPermutations, fRuntimeScale));
  StoreJobInput input{sLanguage, row.szName, sCachePath, std::move(pData)};
  // True here means handed over, not written: the caller has to wait for the store jobs before
  // relying on the file.
  if (pStores != nullptr) {
    static_cast<StoreJobs*>(pStores)->add(std::move(input));
    return true;
  }
  // Without a job list the row is written before returning, because createFontResources reads the
  // file straight afterwards.
  StoreJob job;
  job.m_input = std::move(input);
  runStoreJob(job);
  return job.m_output;
}

// Goes through the folders of the cache, not those of the game data, so a language is seen only
// once updateFontFiles has created its folder. An empty name means every language.
void FontLoader::loadFonts(const std::string& sLanguage) {
  std::error_code error;
  std::vector<std::string> vecLanguages;
  for (fs::directory_iterator it(fs::u8path(getFontsFolder()), error), end; !error && it != end;
       it.increment(error))
    if (it->is_directory(error)) vecLanguages.push_back(it->path().filename().string());
  for (const std::string& sName : vecLanguages) {
    if (!sLanguage.empty() && sName != sLanguage) continue;
    RW_LOG(UTILS::LogFlag::Default, "Entering ", getFontsFolder(), "/", sName);
    // Heights and settings are shared by the rows of one language and start afresh for the next,
    // since another language may use the same font names with other sources.
    std::unordered_map<uint32_t, int32_t> mapHeights;
    Json::Value settings;
    bool bSettingsRead = false;
    StoreJobs stores;
    // Largest row first: its file takes the longest to compress, and the smallest's is left last.
    for (auto it = std::rbegin(kResolutions); it != std::rend(kResolutions); ++it) {
      const FontResolution& row = *it;
      const std::string sCachePath = getCachePath(sName, row.szName);
      // A row is skipped only if its language was confirmed and its file exists. A confirmed
      // language that lost one file gets just that row back; an unconfirmed one gets all rows.
      if (m_setValidLanguages.count(sName) != 0 && fs::exists(fs::u8path(sCachePath), error)) continue;
      buildCache(sName, row, sCachePath, mapHeights, bSettingsRead, &settings, &stores);
    }
    // Every file is written before the checksum says the language's cache is whole.
    stores.waitAll();
    stores.processFinished();
    // A confirmed language already has a matching checksum on disk and keeps it.
    if (m_setValidLanguages.count(sName) == 0) {
      const std::string sChecksum = calculateChecksum(sName);
      const std::string sPath = getFontsFolder() + "/" + sName + "/checksum";
      if (sChecksum.empty()) {
        RW_LOG_ERROR("Failed to create checksum for '", sName, "'");
      } else {
        // Written without a line break, since isCacheValid compares the whole text.
        std::ofstream file(sPath, std::ios::binary | std::ios::trunc);
        file << sChecksum;
        if (!file) RW_LOG_ERROR("Failed to write checksum file '", sPath, "'");
      }
    }
  }
  // The confirmations serve one pass: calling loadFonts again without updateFontFiles would treat
  // each language as unconfirmed and render it anew.
  m_setValidLanguages.clear();
}

// Textures are looked up by name because one may already be gone. The list is emptied even without
// a render manager, which satisfies the destructor's assertion. Fonts that draw from these
// textures must be removed first.
void FontLoader::releaseTextures() {
  if (MyGUI::RenderManager* pRender = MyGUI::RenderManager::getInstancePtr()) {
    for (const std::string& sName : m_vecLoadedMyGuiTextures)
      if (MyGUI::ITexture* pTexture = pRender->getTexture(sName)) pRender->destroyTexture(pTexture);
  }
  m_vecLoadedMyGuiTextures.clear();
}

bool FontLoader::createFromData(const std::string& sLanguage, const std::string& sResolution,
                                const FontCacheData& data) {
  MyGUI::RenderManager& render = MyGUI::RenderManager::getInstance();
  std::vector<MyGUI::ITexture*> vecTextures;
  std::vector<std::string> vecTextureNames;
  for (size_t i = 0; i < data.vecSheets.size(); ++i) {
    const FontCacheSheet& sheet = data.vecSheets[i];
    // The first sheet of English at 1080 is "English_1080_0_TrueTypeFont". Names repeat when the
    // same cache is loaded again, so the old textures must be released beforehand.
    const std::string sTextureName =
        sLanguage + "_" + sResolution + "_" + std::to_string(i) + "_TrueTypeFont";
    if (render.getTexture(sTextureName) != nullptr)
      RW_ASSERT_TEXT("MyGUI::RenderManager::getInstance().getTexture( sTextureResourceName ) == nullptr");
    MyGUI::ITexture* pTexture = render.createTexture(sTextureName);
    // One channel of coverage: the GUI draws it as the alpha of white.
    pTexture->createManual(std::max<int>(sheet.uWidth, 1), std::max<int>(sheet.uHeight, 1),
                           MyGUI::TextureUsage::Static | MyGUI::TextureUsage::Write, MyGUI::PixelFormat::L8);
    // L8 takes one byte per texel, so the coverage is copied as one block with rows of uWidth
    // bytes. A sheet without coverage still gets its texture, at least 1 by 1.
    if (void* pTexels = pTexture->lock(MyGUI::TextureUsage::Write)) {
      if (!sheet.vecCoverage.empty())
        std::memcpy(pTexels, sheet.vecCoverage.data(), sheet.vecCoverage.size());
      pTexture->unlock();
    } else {
      RW_LOG_ERROR("MyGUI failed to create internal SRV");
    }
    // The local lists stay in step with the sheet numbers for the lookups below; the member list
    // remembers the names for releaseTextures.
    vecTextures.push_back(pTexture);
    vecTextureNames.push_back(sTextureName);
    m_vecLoadedMyGuiTextures.push_back(sTextureName);
  }
  for (const FontCacheFont& header : data.vecFonts) {
    MyGUI::IObject* pObject =
        MyGUI::FactoryManager::getInstance().createObject("Resource", "ResourceManualFont");
    auto* pFont = pObject != nullptr ? pObject->castType<MyGUI::ResourceManualFont>(false) : nullptr;
    if (pFont == nullptr) continue;
    // uSheetIndex has to be below the number of sheets, as it selects the texture, its name and
    // the glyph list.
    MyGUI::ITexture* pTexture = vecTextures[header.uSheetIndex];
    const std::string& sTextureName = vecTextureNames[header.uSheetIndex];
    const float fW = float(std::max(pTexture->getWidth(), 1)), fH = float(std::max(pTexture->getHeight(), 1));
    UTILS::logText("Added font '" + header.sName + "' using texture: '" + sTextureName + "'", 9,
                   UTILS::LogFlag::Default);
    pFont->setResourceName(header.sName);
    pFont->setSource(sTextureName);
    pFont->setTexture(pTexture);
    // The fraction is cut off: a height of 20 at a runtime scale of 1.3333334 gives 26.67 and is
    // set to 26.
    pFont->setDefaultHeight(int(float(header.uDefaultHeight) * data.fRuntimeScale));
    // Combines the enlargement for the screen with the font's own scale within its sheet:
    // 1.3333334 * 0.75 is about 1, so a glyph 24 wide stays 24 wide.
    const float k = data.fRuntimeScale * header.fScale;
    for (const CachedGlyph& glyph : data.vecSheets[header.uSheetIndex].vecGlyphs) {
      // Sizes, bearings and advance are scaled by k, and letter spacing is rounded to whole
      // pixels. The texture rectangle is not scaled: it is a fraction of the sheet, so a glyph at
      // x 64 and 16 wide on a 256 wide sheet spans 0.25 to 0.3125.
      MyGUI::GlyphInfo info(glyph.uCode, float(glyph.uWidth) * k, float(glyph.uHeight) * k,
                            glyph.fAdvance * k + std::round(header.fLetterSpacing * k), glyph.fBearingX * k,
                            glyph.fBearingY * k,
                            MyGUI::FloatRect(float(glyph.uX) / fW, float(glyph.uY) / fH,
                                             float(glyph.uX + glyph.uWidth) / fW,
                                             float(glyph.uY + glyph.uHeight) / fH));
      pFont->addGlyphInfo(glyph.uCode, info);
    }
    // The resource manager holds the font from here; the stored name is how createFontResources
    // finds it again to remove and destroy it.
    MyGUI::ResourceManager::getInstance().addResource(pFont);
    m_vecFontResourceNames.push_back(header.sName);
  }
  return true;
}

// Drops the old fonts before reading the new cache, so a failure after that point leaves the
// loader without fonts. An unknown height or a missing resource manager returns earlier and
// changes nothing.
void FontLoader::createFontResources(const std::string& sLanguage, int32_t iResolution) {
  const std::string sResolution = std::to_string(iResolution);
  const FontResolution* pRow = nullptr;
  for (const FontResolution& row : kResolutions)
    if (sResolution == row.szName) pRow = &row;
  if (pRow == nullptr) {
    RW_LOG_ERROR("Resolution did not match any know font resolutions! resolution name was '", sResolution,
                 "'");
    return;
  }
  if (MyGUI::ResourceManager::getInstancePtr() == nullptr) return;
  for (const std::string& sName : m_vecFontResourceNames) {
    MyGUI::IResource* pResource = MyGUI::ResourceManager::getInstance().findByName(sName);
    // The type test spares a resource of another kind that has taken the same name.
    if (pResource != nullptr && pResource->isType<MyGUI::ResourceManualFont>()) {
      MyGUI::ResourceManager::getInstance().removeResource(pResource);
      MyGUI::FactoryManager::getInstance().destroyObject(pResource);
    }
  }
  // Must follow the removal of the fonts, which still point at these textures.
  releaseTextures();
  m_vecFontResourceNames.clear();
  // Runs on the first load too, when there was nothing to replace, so the hook must cope with
  // that.
  if (fontsReplacedHook()) fontsReplacedHook()();

  const std::string sPath = getCachePath(sLanguage, sResolution);
  FontCacheData data;
  if (!readFontCache(sPath, sLanguage, data)) {
    // A cache that cannot be read is made again from the fonts, once.
    std::error_code error;
    if (fs::exists(fs::u8path(sPath), error))
      RW_LOG_WARNING("The font cache '", sPath, "' is refused and built again");
    // Only the requested row is built here, so these shared values start empty and end with it.
    std::unordered_map<uint32_t, int32_t> mapHeights;
    Json::Value settings;
    bool bSettingsRead = false;
    fs::create_directories(fs::u8path(getFontsFolder() + "/" + sLanguage), error);
    // Existing limited data is used as it is; it is generated only when absent, for example when
    // updateFontFiles has not run for this language.
    if (!fs::exists(fs::u8path(getFontsFolder() + "/" + sLanguage + "/LimitedFontData.xml"), error))
      writeLimitedFontData(sLanguage);
    // The null job list makes buildCache write the file before it returns, so the second read
    // finds it. A second failure ends the attempt instead of looping.
    if (!buildCache(sLanguage, *pRow, sPath, mapHeights, bSettingsRead, &settings, nullptr) ||
        !readFontCache(sPath, sLanguage, data))
      return;
  }
  createFromData(sLanguage, sResolution, data);
}
