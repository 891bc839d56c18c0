#include "ugc/ProgressionManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "ugc/JsonFile.h"

#include <json/json.h>

ProgressionManager* g_rigworkProgressionManager = nullptr;

ProgressionManager::ProgressionManager(std::string sProgressFolder) : m_sFolder(std::move(sProgressFolder)) {
  RW_ASSERT(g_rigworkProgressionManager == nullptr);
  g_rigworkProgressionManager = this;
}

ProgressionManager::~ProgressionManager() {
  RW_ASSERT(g_rigworkProgressionManager == this);
  g_rigworkProgressionManager = nullptr;
}

bool ProgressionManager::load() {
  m_mapValues.clear();
  m_mapLevels.clear();
  m_bRefused = false;
  const std::string sPath = getFilePath();
  Json::Value root;
  std::string sError;
  const ugc::JsonReadResult eResult = ugc::readJsonFile(sPath, root, sError);
  if (eResult == ugc::JsonReadResult::Missing) return true;
  if (eResult == ugc::JsonReadResult::Malformed || !root.isObject()) {
    RW_LOG_ERROR("Progress file '", sPath, "' is malformed and was not loaded", sError.empty() ? "" : ": ",
                 sError);
    m_bRefused = true;
    return false;
  }
  for (const std::string& sName : root.getMemberNames()) {
    const Json::Value& value = root[sName];
    if (sName == "challenges") {
      readChallenges(value, sPath);
      continue;
    }
    if (value.isInt64())
      m_mapValues[sName] = value.asInt64();
    else
      RW_LOG_WARNING("Progress value '", sName, "' in '", sPath, "' is not a whole number and was skipped");
  }
  return true;
}

void ProgressionManager::readChallenges(const Json::Value& challenges, const std::string& sPath) {
  if (!challenges.isObject()) {
    RW_LOG_WARNING("Challenge progress in '", sPath, "' is not an object and was skipped");
    return;
  }
  for (const std::string& sPack : challenges.getMemberNames()) {
    const Json::Value& levels = challenges[sPack];
    Uuid pack;
    if (!Uuid::tryParse(sPack, pack) || !levels.isObject()) continue;
    for (const std::string& sLevel : levels.getMemberNames()) {
      const Json::Value& record = levels[sLevel];
      Uuid level;
      if (!Uuid::tryParse(sLevel, level) || !record.isObject() || !record["time"].isNumeric()) continue;
      LevelRecord entry;
      entry.dTime = record["time"].asDouble();
      entry.uChecksum = record["checksum"].isUInt() ? record["checksum"].asUInt() : 0u;
      m_mapLevels[{pack, level}] = entry;
    }
  }
}

const ProgressionManager::LevelRecord* ProgressionManager::findLevelRecord(const Uuid& pack,
                                                                           const Uuid& level) const {
  const auto it = m_mapLevels.find({pack, level});
  return it == m_mapLevels.end() ? nullptr : &it->second;
}

void ProgressionManager::setLevelRecord(const Uuid& pack, const Uuid& level, const LevelRecord& record) {
  m_mapLevels[{pack, level}] = record;
  save();
}

void ProgressionManager::clearLevelProgress(const Uuid& pack, const Uuid& level) {
  if (m_mapLevels.erase({pack, level}) > 0) save();
}

size_t ProgressionManager::countCompletedLevels(const Uuid& pack) const {
  size_t uCount = 0;
  for (const auto& [key, record] : m_mapLevels)
    if (key.first == pack) ++uCount;
  return uCount;
}

bool ProgressionManager::save() {
  if (m_bRefused) {
    RW_LOG_ERROR("Progress file '", getFilePath(), "' was malformed at start-up and is kept as it is");
    return false;
  }
  Json::Value root(Json::objectValue);
  for (const auto& [sName, iValue] : m_mapValues)
    root[sName] = Json::Int64(iValue);
  Json::Value& challenges = root["challenges"] = Json::Value(Json::objectValue);
  for (const auto& [key, record] : m_mapLevels) {
    Json::Value& entry = challenges[key.first.toString()][key.second.toString()];
    entry["time"] = record.dTime;
    entry["checksum"] = record.uChecksum;
  }
  if (!ugc::writeJsonFile(getFilePath(), root)) {
    RW_LOG_ERROR("Failed to write the progress file '", getFilePath(), "'");
    return false;
  }
  return true;
}

int64_t ProgressionManager::getValue(const std::string& sName) const {
  const auto it = m_mapValues.find(sName);
  return it == m_mapValues.end() ? 0 : it->second;
}
