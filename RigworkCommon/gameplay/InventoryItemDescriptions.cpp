#include "gameplay/InventoryItemDescriptions.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"

#include <json/value.h>

#include <filesystem>

InventoryItemDescriptions* g_rigworkInventoryItemDescriptions = nullptr;

InventoryItemDescriptions::InventoryItemDescriptions() {
  RW_ASSERT(g_rigworkInventoryItemDescriptions == nullptr);
  g_rigworkInventoryItemDescriptions = this;
}

InventoryItemDescriptions::~InventoryItemDescriptions() {
  if (g_rigworkInventoryItemDescriptions == this) g_rigworkInventoryItemDescriptions = nullptr;
}

void InventoryItemDescriptions::loadLanguage(const std::string& sLanguage) {
  std::unordered_map<Uuid, Texts> mapTexts;
  const std::string sPath = "$GAME_DATA/Gui/Language/" + sLanguage + "/InventoryItemDescriptions.json";
  std::error_code error;
  Json::Value root;
  if (sLanguage.find("..") == std::string::npos && sLanguage.find('/') == std::string::npos &&
      std::filesystem::exists(DirectoryManager::resolvePath(sPath), error) && loadJsonFile(sPath, root)) {
    if (!root.isObject()) {
      RW_LOG_ERROR("Inventory item descriptions '", sPath, "' must be an object");
    } else {
      for (const std::string& sKey : root.getMemberNames()) {
        Uuid uuid;
        const Json::Value& entry = root[sKey];
        if (!Uuid::tryParse(sKey, uuid) || !entry.isObject()) continue;
        Texts texts;
        if (entry["title"].isString()) texts.sTitle = entry["title"].asString();
        if (entry["description"].isString()) texts.sDescription = entry["description"].asString();
        if (entry["type"].isString()) texts.sKind = entry["type"].asString();
        if (entry["keywords"].isArray())
          for (const Json::Value& word : entry["keywords"])
            if (word.isString()) texts.vecKeywords.push_back(word.asString());
        mapTexts[uuid] = std::move(texts);
      }
    }
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_sLanguage = sLanguage;
  m_mapTexts = std::move(mapTexts);
}

std::string InventoryItemDescriptions::getTitle(const Uuid& uuid) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto itr = m_mapTexts.find(uuid);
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
