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
  const std::string sPath = getFilePath();
  Json::Value root;
  std::string sError;
  const ugc::JsonReadResult eResult = ugc::readJsonFile(sPath, root, sError);
  if (eResult == ugc::JsonReadResult::Missing) return true;
  if (eResult == ugc::JsonReadResult::Malformed || !root.isObject()) {
    RW_LOG_ERROR("Progress file '", sPath, "' is malformed and was not loaded", sError.empty() ? "" : ": ",
                 sError);
    return false;
  }
  for (const std::string& sName : root.getMemberNames()) {
    const Json::Value& value = root[sName];
    if (value.isInt64())
      m_mapValues[sName] = value.asInt64();
    else
      RW_LOG_WARNING("Progress value '", sName, "' in '", sPath, "' is not a whole number and was skipped");
  }
  return true;
}

int64_t ProgressionManager::getValue(const std::string& sName) const {
  const auto it = m_mapValues.find(sName);
  return it == m_mapValues.end() ? 0 : it->second;
}
