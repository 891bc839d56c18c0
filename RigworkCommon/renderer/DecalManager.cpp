#include "renderer/DecalManager.h"

#include "core/Log.h"
#include "core/io/DirectoryManager.h"

#include "core/Util.h"
#include <fstream>

#include <json/json.h>
#include <sstream>

void DecalManager::loadDecalSets(const std::string& sDataPath) {
  const std::string sPath = DirectoryManager::resolvePath(sDataPath);
  std::ifstream file(sPath, std::ios::binary);
  if (!file) {
    RW_LOG(UTILS::LogFlag::Render, "No decal sets at '", sPath, "'");
    return;
  }
  std::stringstream text;
  text << file.rdbuf();
  const std::string sText = text.str();
  Json::Value root;
  std::string sError;
  if (!parseJsonBytes(sText, root, sError) || !root.isObject() || !root["decalSets"].isArray()) {
    RW_LOG_ERROR("Decal sets '", sPath, "' are malformed and were not loaded", sError.empty() ? "" : ": ",
                 sError);
    return;
  }
  std::vector<DecalSet> vecSets;
  for (const Json::Value& set : root["decalSets"]) {
    if (!set.isObject() || !set["name"].isString() || !set["decals"].isArray()) {
      RW_LOG_ERROR("Decal sets '", sPath, "': an entry without a name or decals was skipped");
      continue;
    }
    DecalSet decalSet;
    decalSet.sName = set["name"].asString();
    for (const Json::Value& decal : set["decals"]) {
      if (!decal.isObject() || !decal["name"].isString() || !decal["texture"].isString()) {
        RW_LOG_ERROR("Decal set '", decalSet.sName, "': a decal without a name or texture was skipped");
        continue;
      }
      decalSet.vecDecals.push_back({decal["name"].asString(), decal["texture"].asString()});
    }
    vecSets.push_back(std::move(decalSet));
  }
  m_vecDecalSets = std::move(vecSets);
  RW_LOG(UTILS::LogFlag::Render, "Loaded ", m_vecDecalSets.size(), " decal sets");
}

const DecalManager::DecalSet* DecalManager::findDecalSet(const std::string& sName) const {
  for (const DecalSet& set : m_vecDecalSets)
    if (set.sName == sName) return &set;
  return nullptr;
}
