#include "ugc/UgcBase.h"

#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "ugc/JsonFile.h"

#include <json/json.h>

namespace {

uint32_t readUnsigned(const Json::Value& root, const char* szName) {
  const Json::Value& value = root[szName];
  if (value.isUInt()) return value.asUInt();
  return 0;
}

} // namespace

bool UgcBase::load(const std::string& sFolder, bool bBuiltIn, uint64_t uFileId) {
  const std::string sPath = sFolder + "/" + kDescriptionFile;
  Json::Value root;
  std::string sError;
  switch (ugc::readJsonFile(sPath, root, sError)) {
  case ugc::JsonReadResult::Missing:
    RW_LOG_ERROR("Content description not found: '", sPath, "'");
    return false;
  case ugc::JsonReadResult::Malformed:
    RW_LOG_ERROR("Content description '", sPath, "' is malformed and was skipped: ", sError);
    return false;
  case ugc::JsonReadResult::Ok:
    break;
  }
  if (!root.isObject()) {
    RW_LOG_ERROR("Content description '", sPath, "' is not an object and was skipped");
    return false;
  }

  m_sFolderPath = sFolder;
  m_bBuiltIn = bBuiltIn;
  m_sName = root["name"].isString() ? root["name"].asString() : std::string();
  m_uKind = readUnsigned(root, "type");
  if (m_uKind > kMaxKind) {
    RW_LOG_WARNING("Content '", sPath, "' has the unknown type ", m_uKind, "; read as 0");
    m_uKind = 0;
  }
  m_uDescriptionVersion = readUnsigned(root, "description_version");
  m_uVersion = readUnsigned(root, "version");
  m_idPair.m_uFileId = uFileId;

  Uuid localId;
  const Json::Value& idValue = root["localId"];
  // Only a version-4 uuid is a valid local id.
  const bool bValid = idValue.isString() && Uuid::tryParse(idValue.asString(), localId) && !localId.isNil() &&
                      idValue.asString().size() == 36 && idValue.asString()[14] == '4';
  if (!bValid) {
    localId = Uuid::generateRandom();
    root["localId"] = localId.toString();
    if (!ugc::writeJsonFile(sPath, root))
      RW_LOG_WARNING("Could not write the new local id back to '", sPath, "'");
  }
  m_idPair.m_localId = localId;
  return true;
}

void UgcBase::registerDirectoryKey() {
  m_sDirectoryKey = "$CONTENT_" + m_idPair.m_localId.toString();
  DirectoryManager::addKey(m_sDirectoryKey, m_sFolderPath);
}

bool UgcBase::locateCharacterSets() {
  m_sCharacterSetsPath = m_sDirectoryKey + kCharacterSetsSuffix;
  if (!m_sDirectoryKey.empty() && DirectoryManager::pathExists(m_sCharacterSetsPath)) return true;
  m_sCharacterSetsPath.clear();
  return false;
}
