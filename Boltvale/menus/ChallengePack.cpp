#include "Boltvale/menus/ChallengePack.h"

#include "Boltvale/game/FrontEndContent.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "ugc/JsonFile.h"
#include "ugc/ProgressionManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcManager.h"

#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace fs = std::filesystem;

namespace ChallengePack {
namespace {
constexpr const char* kContentData = "$CONTENT_DATA";

std::shared_ptr<UgcBase> findOfKind(const Uuid& id, uint32_t uKind) {
  if (g_rigworkUgcManager == nullptr || id.isNil()) return nullptr;
  for (const auto& pContent : g_rigworkUgcManager->getActiveContents())
    if (pContent != nullptr && pContent->m_uKind == uKind && pContent->getLocalId() == id) return pContent;
  return nullptr;
}

bool startsWith(const std::string& s, const char* szPrefix) { return s.rfind(szPrefix, 0) == 0; }

std::string replaceContentData(const std::string& sPath, const std::string& sFolder) {
  return sFolder + sPath.substr(std::char_traits<char>::length(kContentData));
}

std::string compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value) + "\n";
}

} // namespace

std::shared_ptr<UgcBase> findChallengePack(const Uuid& id) {
  return findOfKind(id, UgcContentType::ChallengePack);
}
std::shared_ptr<UgcBase> findChallengeLevel(const Uuid& id) {
  return findOfKind(id, UgcContentType::ChallengeLevel);
}

bool isBuiltIn(const UgcBase& pack) {
  for (const std::string* pFolder : {&g_sChallengesPath, &g_sSecretChallengesPath})
    if (!pFolder->empty() && startsWith(pack.m_sFolderPath, (*pFolder + "/").c_str())) return true;
  return pack.m_bBuiltIn;
}

bool readLevelList(const UgcBase& pack, Json::Value& list) {
  list = Json::Value(Json::arrayValue);
  const std::string sPath = pack.m_sFolderPath + "/" + kPackFile;
  Json::Value root;
  std::string sError;
  if (ugc::readJsonFile(sPath, root, sError) != ugc::JsonReadResult::Ok || !root.isObject()) {
    RW_LOG_ERROR("Failed to read the challenge pack '", sPath, "'", sError.empty() ? "" : ": ", sError);
    return false;
  }
  if (!root.isMember("levelList")) return true;
  if (!root["levelList"].isArray()) {
    RW_LOG_ERROR("The challenge pack '", sPath, "' has no level list");
    return false;
  }
  list = root["levelList"];
  return true;
}

bool writeLevelList(const UgcBase& pack, const Json::Value& list) {
  const std::string sPath = pack.m_sFolderPath + "/" + kPackFile;
  Json::Value root;
  std::string sError;
  if (ugc::readJsonFile(sPath, root, sError) != ugc::JsonReadResult::Ok || !root.isObject())
    root = Json::Value(Json::objectValue);
  root["levelList"] = list;
  if (!ugc::writeJsonFile(sPath, root)) {
    RW_LOG_ERROR("Failed to write the challenge pack '", sPath, "'");
    return false;
  }
  return true;
}

bool readLevelFile(const UgcBase& level, Json::Value& root) {
  const std::string sPath = level.m_sFolderPath + "/" + kLevelFile;
  std::string sError;
  if (ugc::readJsonFile(sPath, root, sError) != ugc::JsonReadResult::Ok || !root.isObject()) {
    RW_LOG_ERROR("Failed to read the challenge level '", sPath, "'", sError.empty() ? "" : ": ", sError);
    root = Json::Value(Json::objectValue);
    return false;
  }
  return true;
}

Uuid entryUuid(const Json::Value& entry) {
  const Json::Value& uuid = entry.isObject() ? entry["uuid"] : Json::Value::nullSingleton();
  return Uuid::parse(uuid.isString() ? uuid.asString() : std::string());
}

namespace {
// The part after "$CONTENT_DATA" names a file inside the level's folder only as "/" and a path of
// plain names: no "..", "." or empty step (which would climb out of it, or out of the level's
// folder in the pack) and no backslash.
bool staysInContentFolder(const std::string& sPath) {
  const std::string sRest = sPath.substr(std::char_traits<char>::length(kContentData));
  if (sRest.size() < 2 || sRest[0] != '/' || sRest.find('\\') != std::string::npos) return false;
  size_t uStart = 1;
  while (uStart <= sRest.size()) {
    const size_t uEnd = std::min(sRest.find('/', uStart), sRest.size());
    const std::string_view step(sRest.data() + uStart, uEnd - uStart);
    if (step.empty() || step == "." || step == "..") return false;
    uStart = uEnd + 1;
  }
  return true;
}
} // namespace

std::string rebaseLevelPath(const std::string& sPath, const UgcBase& pack, const UgcBase& level) {
  if (!startsWith(sPath, kContentData)) return sPath;
  if (!staysInContentFolder(sPath)) {
    RW_LOG_ERROR("The challenge level '", level.m_sFolderPath, "' names the file '", sPath,
                 "', which lies outside its folder; it is left out of the pack");
    return {};
  }
  const std::string sNew = std::string(kContentData) + "/" + level.getLocalId().toString() +
                           sPath.substr(std::char_traits<char>::length(kContentData));
  const std::string sSource = replaceContentData(sPath, level.m_sFolderPath);
  const std::string sTarget = replaceContentData(sNew, pack.m_sFolderPath);
  std::error_code error;
  fs::copy_file(sSource, sTarget, fs::copy_options::overwrite_existing, error);
  return sNew;
}

Json::Value makePackLevelEntry(const UgcBase& pack, const UgcBase& level) {
  Json::Value levelFile;
  readLevelFile(level, levelFile);
  Json::Value entry;
  entry["uuid"] = level.getLocalId().toString();
  entry["name"] = getDescriptionString(level, "name");
  entry["description"] = getDescriptionString(level, "description");
  entry["smallIcon"] = rebaseLevelPath("$CONTENT_DATA/icon_small.png", pack, level);
  entry["largeIcon"] = rebaseLevelPath("$CONTENT_DATA/icon_large.png", pack, level);
  const Json::Value& data = levelFile["data"];
  for (const char* szName : {"levelCreations", "startCreations", "tiles"}) {
    const Json::Value& from = data.isObject() ? data[szName] : Json::Value::nullSingleton();
    Json::Value& to = entry["data"][szName];
    if (!from.isArray() || from.empty()) {
      to = Json::Value::nullSingleton();
      continue;
    }
    for (const Json::Value& path : from) {
      const std::string sPath = path.isString() ? path.asString() : std::string();
      const std::string sRebased = rebaseLevelPath(sPath, pack, level);
      if (sRebased.empty() && !sPath.empty()) continue; // refused
      to.append(sRebased);
    }
  }
  entry["data"]["settings"] = data.isObject() ? data["settings"] : Json::Value(Json::objectValue);
  return entry;
}

bool isLevelBeaten(const UgcBase& level) {
  if (g_rigworkProgressionManager == nullptr ||
      !g_rigworkProgressionManager->isLevelCompleted(level.getLocalId(), level.getLocalId()))
    return false;
  Json::Value levelFile;
  if (!readLevelFile(level, levelFile)) return false;
  return ProgressionManager::computeLevelChecksum(level, levelFile) ==
         g_rigworkProgressionManager->getChecksum(level.getLocalId(), level.getLocalId());
}

bool appendLevelToPack(const UgcBase& pack, const UgcBase& level, const std::function<void()>& closePopups) {
  if (!isLevelBeaten(level)) {
    if (closePopups) closePopups();
    return false;
  }
  std::error_code error;
  fs::create_directories(pack.m_sFolderPath + "/" + level.getLocalId().toString(), error);
  Json::Value list;
  readLevelList(pack, list);
  list.append(makePackLevelEntry(pack, level));
  writeLevelList(pack, list);
  if (previewOf(pack) == kMissingIcon)
    fs::copy_file(level.m_sFolderPath + "/preview.jpg", pack.m_sFolderPath + "/preview.jpg", error);
  if (closePopups) closePopups();
  return true;
}

bool replaceLevelInPack(const UgcBase& pack, const UgcBase& level, uint32_t uIndex,
                        const std::function<void()>& closePopups) {
  if (!isLevelBeaten(level)) {
    if (closePopups) closePopups();
    return false;
  }
  Json::Value list;
  readLevelList(pack, list);
  if (uIndex >= list.size()) {
    if (closePopups) closePopups();
    return false;
  }
  const uint32_t uBefore = ProgressionManager::computeLevelChecksum(pack, list[uIndex]);
  list[uIndex] = makePackLevelEntry(pack, level);
  writeLevelList(pack, list);
  if (ProgressionManager::computeLevelChecksum(pack, list[uIndex]) != uBefore &&
      g_rigworkProgressionManager != nullptr)
    g_rigworkProgressionManager->resetLevel(pack.getLocalId(), level.getLocalId());
  if (closePopups) closePopups();
  return true;
}

bool removeLevelFromPack(const UgcBase& pack, const Uuid& level) {
  if (g_rigworkProgressionManager != nullptr)
    g_rigworkProgressionManager->resetLevel(pack.getLocalId(), level);
  Json::Value list;
  if (!readLevelList(pack, list)) return false;
  Json::Value kept(Json::arrayValue);
  for (const Json::Value& entry : list) {
    Uuid id;
    const Json::Value& uuid = entry.isObject() ? entry["uuid"] : Json::Value::nullSingleton();
    if (!uuid.isString() || !Uuid::tryParse(uuid.asString(), id) || id.isNil() || id == level) continue;
    kept.append(entry);
  }
  removePathRecursive(pack.m_sFolderPath + "/" + level.toString());
  return writeLevelList(pack, kept);
}

std::string largeIconOf(const UgcBase& pack, const Json::Value& entry) {
  const Json::Value& icon = entry.isObject() ? entry["largeIcon"] : Json::Value::nullSingleton();
  if (!icon.isString()) return kMissingIcon;
  const std::string sPath = startsWith(icon.asString(), kContentData)
                                ? replaceContentData(icon.asString(), pack.m_sFolderPath)
                                : DirectoryManager::resolvePath(icon.asString());
  std::error_code error;
  return fs::is_regular_file(sPath, error) ? sPath : std::string(kMissingIcon);
}

std::string previewOf(const UgcBase& pack) {
  std::error_code error;
  for (const fs::directory_entry& file : fs::directory_iterator(pack.m_sFolderPath, error))
    if (file.is_regular_file(error) && file.path().stem() == "preview") return file.path().string();
  return kMissingIcon;
}

std::string makePlayData(const Json::Value& levelList, int32_t iStartLevelIndex) {
  Json::Value root(Json::objectValue);
  root["levelList"] = levelList;
  root["startLevelIndex"] = iStartLevelIndex;
  return compact(root);
}

Json::Value makeSingleLevelEntry(const UgcBase& level) {
  Json::Value root;
  readLevelFile(level, root);
  root["uuid"] = level.getLocalId().toString();
  // The challenge HUD names the level in play by its entry's name.
  root["name"] = getDescriptionString(level, "name");
  root["description"] = getDescriptionString(level, "description");
  return root;
}

std::string makeBuildData(const UgcBase& level) { return compact(makeSingleLevelEntry(level)); }

namespace {
// A new content made by the registry's creator, named and registered; null when it could not be
// made or named.
std::shared_ptr<UgcBase> registerNew(const std::shared_ptr<UgcBase>& pNew, const std::string& sName) {
  if (pNew == nullptr || g_rigworkUgcManager == nullptr) return nullptr;
  if (!sName.empty() && !pNew->setDescriptionString("name", sName)) return nullptr;
  return g_rigworkUgcManager->addContent(*pNew);
}
} // namespace

std::shared_ptr<UgcBase> createPack(const std::string& sName) {
  if (g_rigworkUgcManager == nullptr) return nullptr;
  return registerNew(UgcManager::createChallengePack(g_sUserChallengesPath), sName);
}

std::shared_ptr<UgcBase> createLevel() {
  if (g_rigworkUgcManager == nullptr) return nullptr;
  return registerNew(UgcManager::createChallengeLevel(g_sUserChallengesPath), "");
}

bool setDescriptionValue(UgcBase& content, const std::string& sKey, const Json::Value& value) {
  const std::string sPath = content.m_sFolderPath + "/" + UgcBase::kDescriptionFile;
  Json::Value root;
  std::string sError;
  if (ugc::readJsonFile(sPath, root, sError) != ugc::JsonReadResult::Ok || !root.isObject()) {
    RW_LOG_ERROR("Failed to read the content description '", sPath, "'");
    return false;
  }
  root[sKey] = value;
  if (!ugc::writeJsonFile(sPath, root)) {
    RW_LOG_ERROR("Failed to write the content description '", sPath, "'");
    return false;
  }
  if (sKey == "name" && value.isString()) content.m_sName = value.asString();
  return true;
}

} // namespace ChallengePack
