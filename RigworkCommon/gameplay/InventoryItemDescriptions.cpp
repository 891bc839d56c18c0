/*
 * Merges item texts from JSON files into one map keyed by uuid and answers lookups from it.
 * loadLanguage stores the language and game mode, and reload then passes the files to loadFile in
 * an order where the last one read wins, with the installed contents at the end. The mutex is not
 * recursive: public methods take it once, and the private helpers count on it being held. Lookups
 * return copies, so no caller holds a reference into the map after the lock is gone.
 */
#include "gameplay/InventoryItemDescriptions.h"

#include "core/Assert.h"
#include "core/GameMode.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <json/value.h>

#include <filesystem>

InventoryItemDescriptions* g_rigworkInventoryItemDescriptions = nullptr;

namespace {

constexpr const char* kLanguageTag = "#{LANGUAGE}";

// The error_code overload makes a path that cannot be examined count as absent instead of
// throwing.
bool fileExists(const std::string& sPath) {
  std::error_code error;
  return std::filesystem::is_regular_file(DirectoryManager::resolvePath(sPath), error);
}

} // namespace

InventoryItemDescriptions::InventoryItemDescriptions() {
  RW_ASSERT(g_rigworkInventoryItemDescriptions == nullptr);
  g_rigworkInventoryItemDescriptions = this;
}

InventoryItemDescriptions::~InventoryItemDescriptions() {
  // Clears the global only when it still points at this instance.
  if (g_rigworkInventoryItemDescriptions == this) g_rigworkInventoryItemDescriptions = nullptr;
}

void InventoryItemDescriptions::loadLanguage(const std::string& sLanguage, uint32_t uGameMode) {
  {
    // The lock ends with this block because reload takes the same mutex again and would otherwise
    // deadlock. Between the two, a reader can see the new language with the old texts.
    std::lock_guard<std::mutex> lock(m_mutex);
    // The name becomes a folder of the paths read: one that could climb out of them is refused.
    if (sLanguage.empty() || sLanguage.find("..") != std::string::npos ||
        sLanguage.find_first_of("/\\") != std::string::npos) {
      RW_LOG_ERROR("Inventory item descriptions: language '", sLanguage, "' is no language folder");
      m_sLanguage = "English";
    } else {
      m_sLanguage = sLanguage;
    }
    m_uGameMode = uGameMode;
  }
  reload();
}

// The search resumes behind the inserted name, so a name that held the tag itself would not be
// expanded without end. With "German", "Language/#{LANGUAGE}/a.json" becomes
// "Language/German/a.json". Reads m_sLanguage without locking.
std::string InventoryItemDescriptions::withLanguage(const std::string& sPath) const {
  std::string sOut = sPath;
  for (size_t u = sOut.find(kLanguageTag); u != std::string::npos;
       u = sOut.find(kLanguageTag, u + m_sLanguage.size()))
    sOut.replace(u, std::char_traits<char>::length(kLanguageTag), m_sLanguage);
  return sOut;
}

void InventoryItemDescriptions::loadFile(const std::string& sPattern, const std::string& sExtraKeyword) {
  const std::string sPath = withLanguage(sPattern);
  // A language or a data root without its own texts is no fault: the other files tell.
  if (!fileExists(sPath)) return;
  Json::Value root;
  if (!loadJsonFile(sPath, root)) return;
  if (!root.isObject()) {
    RW_LOG_ERROR("Failed to load '", sPath, "' root was not an object.");
    return;
  }
  for (const std::string& sKey : root.getMemberNames()) {
    Uuid uuid;
    // The nil uuid parses but is refused as well.
    if (!Uuid::tryParse(sKey, uuid) || uuid.isNil()) {
      RW_LOG_WARNING("Invalid UUID: '", sKey, "' in file '", sPath, "'");
      continue;
    }
    // Through a const reference, looking up a missing member yields a null value and adds nothing,
    // so the type tests below also cover absent members.
    const Json::Value& entry = root[sKey];
    if (!entry.isObject()) {
      RW_LOG_WARNING("Item '", sKey, "' in file '", sPath, "' is not an object");
      continue;
    }
    // Starts empty, not from the entry held before: a translated entry without a title leaves the
    // title empty and does not keep the English one.
    Texts texts;
    if (entry["title"].isString()) texts.sTitle = entry["title"].asString();
    if (entry["description"].isString()) texts.sDescription = entry["description"].asString();
    if (entry["type"].isString()) texts.sKind = entry["type"].asString();
    if (!sExtraKeyword.empty()) texts.vecKeywords.push_back(sExtraKeyword);
    if (entry["keywords"].isArray())
      for (const Json::Value& word : entry["keywords"])
        if (word.isString()) texts.vecKeywords.push_back(word.asString());
    m_mapTexts[uuid] = std::move(texts);
  }
}

void InventoryItemDescriptions::loadContents(const std::vector<std::shared_ptr<UgcBase>>& vecContents) {
  for (const std::shared_ptr<UgcBase>& pContent : vecContents) {
    // Null contents and those without a language folder are passed over.
    if (!pContent || pContent->m_sLanguageFolder.empty()) continue;
    const std::string sEnglish = pContent->m_sLanguageFolder + "/English/inventoryDescriptions.json";
    loadFile(sEnglish, pContent->m_sName);
    const std::string sLocal =
        withLanguage(pContent->m_sLanguageFolder + "/#{LANGUAGE}/inventoryDescriptions.json");
    // The tag is already replaced in sLocal, so with English as the language both paths are equal
    // and the second read is skipped.
    if (sLocal != sEnglish) loadFile(sLocal, pContent->m_sName);
  }
}

void InventoryItemDescriptions::loadContentTexts(const std::vector<std::shared_ptr<UgcBase>>& vecContents) {
  std::lock_guard<std::mutex> lock(m_mutex);
  loadContents(vecContents);
}

void InventoryItemDescriptions::reload() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // English first, so that the current language replaces it item by item.
  std::vector<std::string> vecFiles = {"$GAME_DATA/Gui/Language/English/InventoryItemDescriptions.json",
                                       "$GAME_DATA/Gui/Language/#{LANGUAGE}/InventoryItemDescriptions.json",
                                       "$SURVIVAL_DATA/Gui/Language/English/inventoryDescriptions.json",
                                       "$SURVIVAL_DATA/Gui/Language/#{LANGUAGE}/inventoryDescriptions.json"};
  if (m_uGameMode == EGameMode::Challenge || m_uGameMode == EGameMode::ChallengeBuilder) {
    vecFiles.push_back("$CHALLENGE_DATA/Gui/Language/English/inventoryDescriptions.json");
    vecFiles.push_back("$CHALLENGE_DATA/Gui/Language/#{LANGUAGE}/inventoryDescriptions.json");
  }
  // English files sit at even indexes and their translations right behind them at odd ones, so
  // files must be added in such pairs. In English, index 1 resolves to the path at index 0 and is
  // skipped.
  for (size_t u = 0; u < vecFiles.size(); ++u) {
    // With English the current language, its file is read once.
    if (u % 2 == 1 && withLanguage(vecFiles[u]) == vecFiles[u - 1]) continue;
    loadFile(vecFiles[u], std::string());
  }
  if (g_rigworkUgcManager != nullptr) loadContents(g_rigworkUgcManager->getInstalledContents());
}

std::string InventoryItemDescriptions::getTitle(const Uuid& uuid) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto itr = m_mapTexts.find(uuid);
  // The placeholder stands only for a uuid that is not held; an entry without a title returns an
  // empty string.
  return itr == m_mapTexts.end() ? std::string(kMissingItemText) : itr->second.sTitle;
}

std::string InventoryItemDescriptions::getDescription(const Uuid& uuid) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto itr = m_mapTexts.find(uuid);
  return itr == m_mapTexts.end() ? std::string() : itr->second.sDescription;
}

std::string InventoryItemDescriptions::getKind(const Uuid& uuid) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto itr = m_mapTexts.find(uuid);
  return itr == m_mapTexts.end() ? std::string() : itr->second.sKind;
}

std::vector<std::string> InventoryItemDescriptions::getKeywords(const Uuid& uuid) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto itr = m_mapTexts.find(uuid);
  return itr == m_mapTexts.end() ? std::vector<std::string>() : itr->second.vecKeywords;
}

std::string InventoryItemDescriptions::getLanguage() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_sLanguage;
}
