// A challenge pack's checks before play and its levels' icons: the pack file is read as it is on
// disk, every finding is shown to the player in an error pop-up, and the first finding that
// matters refuses the pack.
#include "ugc/UgcContentKinds.h"

#include "Resources/ResourceManager.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/PopUpManager.h"
#include "ugc/JsonFile.h"

#include <json/json.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

constexpr const char* kMissingLargeIcon = "challenge_missing_icon_large.png";
constexpr const char* kMissingSmallIcon = "challenge_missing_icon_small.png";

void showError(const std::string& sMessage, bool bForceLarge) {
  if (g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", sMessage, bForceLarge, [] {});
  else
    RW_LOG_ERROR(sMessage);
}

// The text of an entry's member, checked to be one; false (reported) when it is missing or no text.
bool textField(const Json::Value& entry, const std::string& sKey,
               const UgcChallengePack::EntryReporter& report, std::string& sText, bool& bPassed) {
  bPassed = true;
  if (!entry.isObject() || !entry.isMember(sKey)) {
    bPassed = !report("\"" + sKey + "\" value is missing", true);
    return false;
  }
  if (!entry[sKey].isString()) {
    bPassed = !report("\"" + sKey + "\" is not a string value", true);
    return false;
  }
  sText = entry[sKey].asString();
  return true;
}

// The level's data: its three file lists and its switches. False when a finding fails the pack.
bool checkLevelData(const Json::Value& data, const std::string& sHead, const std::string& sDirectoryKey) {
  for (const char* szKey : {"levelCreations", "startCreations", "tiles"}) {
    const std::string sKey = szKey;
    if (!data.isMember(sKey)) {
      showError(sHead + "\"data\":\\n\"" + sKey + "\" array is missing\"", false);
      return false;
    }
    const Json::Value& list = data[sKey];
    if (list.isNull()) continue;
    if (!list.isArray()) {
      showError(sHead + "\"data\":\\n\"" + sKey + "\" is not an array\"", false);
      return false;
    }
    for (Json::ArrayIndex k = 0; k < list.size(); ++k) {
      if (!list[k].isString()) {
        showError(sHead + "\"data\":\\n\"" + sKey + "\":\\n\"Entry no " + std::to_string(k + 1) +
                      " is not a string",
                  false);
        return false;
      }
      const std::string sPath = DirectoryManager::replaceContentKey(list[k].asString(), sDirectoryKey);
      if (!DirectoryManager::pathExists(sPath)) {
        showError(sHead + "\"data\":\\n\"" + sKey + "\":\\nUnable to find file:\\n\"" + list[k].asString(),
                  false);
        return false;
      }
    }
  }
  if (!data.isMember("settings") || data["settings"].isNull()) return true;
  const Json::Value& settings = data["settings"];
  if (!settings.isObject()) {
    showError(sHead + "\"data\":\\n\"settings\" is not an object", false);
    return false;
  }
  // A switch of another kind is told of, but does not keep the pack from play.
  for (const std::string& sName : settings.getMemberNames())
    if (!settings[sName].isBool())
      showError(sHead + "\"data\":\\n\"settings\":\\n" + sName + " is not a boolean value", false);
  return true;
}

} // namespace

void UgcChallengePack::load() {
  m_sPackFile = m_sDirectoryKey + "/" + kPackFile;
  loadIcons();
}

bool UgcChallengePack::validate() {
  const std::string sPrefix = std::string("Challenge Pack") + ": " + m_sName;
  const std::string& sFile = m_sPackFile;
  if (!DirectoryManager::pathExists(sFile)) {
    showError(sPrefix + "\nFile does not exist:\n" + sFile, false);
    return false;
  }
  std::ifstream stream(DirectoryManager::resolvePath(sFile), std::ios::binary);
  std::stringstream text;
  text << stream.rdbuf();
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
  Json::Value root;
  std::string sErrors;
  const std::string sText = text.str();
  if (!pReader->parse(sText.data(), sText.data() + sText.size(), &root, &sErrors)) {
    showError(sPrefix + "\nFailed to parse:\n" + sFile + "\n" + sErrors, false);
    return false;
  }
  if (!root.isObject() || !root.isMember("levelList")) {
    showError(sPrefix + "\nFile: " + sFile + "\\n\"levelList\" array missing", false);
    return false;
  }
  const Json::Value& list = root["levelList"];
  if (!list.isNull() && !list.isArray()) {
    showError(sPrefix + "\nFile: " + sFile + "\\n\"levelList\" is not an array", false);
    return false;
  }
  for (Json::ArrayIndex n = 0; list.isArray() && n < list.size(); ++n) {
    const Json::Value& entry = list[n];
    const std::string sEntry = "\\n\"levelList\" entry no " + std::to_string(n + 1) + "\n";
    const std::string sHead = sPrefix + "\nFile: " + sFile + sEntry;
    if (!entry.isNull() && !entry.isObject()) {
      showError(sHead + "Entry is not an object", false);
      return false;
    }
    if (!entry.isObject() || !entry.isMember("data")) {
      showError(sHead + "\"data\" section is missing", false);
      return false;
    }
    const Json::Value& data = entry["data"];
    if (!data.isNull() && !data.isObject()) {
      showError(sHead + "\"data\" is not an object", false);
      return false;
    }
    if (data.isObject() && !checkLevelData(data, sHead, m_sDirectoryKey)) return false;
    const EntryReporter report = [&](const std::string& sMessage, bool bFatal) {
      showError(sHead + sMessage, true);
      return bFatal;
    };
    if (!checkFileField(entry, "largeIcon", m_sDirectoryKey, report) ||
        !checkFileField(entry, "smallIcon", m_sDirectoryKey, report) ||
        !checkStringField(entry, "name", report, {}) || !checkUuidField(entry, "uuid", report))
      return false;
  }
  return true;
}

bool UgcChallengePack::checkStringField(const Json::Value& entry, const std::string& sKey,
                                        const EntryReporter& report,
                                        const std::vector<std::string>& vecValid) {
  std::string sText;
  bool bPassed = true;
  if (!textField(entry, sKey, report, sText, bPassed)) return bPassed;
  if (vecValid.empty() || std::find(vecValid.begin(), vecValid.end(), sText) != vecValid.end()) return true;
  std::string sMessage = "Invalid value for \"" + sKey + "\"\nValid values: ";
  for (size_t u = 0; u < vecValid.size(); ++u)
    sMessage += (u > 0 ? " | " : "") + ("\"" + vecValid[u] + "\"");
  return !report(sMessage, true);
}

bool UgcChallengePack::checkUuidField(const Json::Value& entry, const std::string& sKey,
                                      const EntryReporter& report) {
  std::string sText;
  bool bPassed = true;
  if (!textField(entry, sKey, report, sText, bPassed)) return bPassed;
  static const std::regex kUuid("[a-f0-9]{8}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{12}");
  if (std::regex_match(sText, kUuid)) return true;
  return !report("\"" + sKey + "\" is not a valid uuid", true);
}

bool UgcChallengePack::checkFileField(const Json::Value& entry, const std::string& sKey,
                                      const std::string& sDirectoryKey, const EntryReporter& report) {
  std::string sText;
  bool bPassed = true;
  if (!textField(entry, sKey, report, sText, bPassed)) return bPassed;
  if (sText.empty()) return !report("\"" + sKey + "\" is an empty string", false);
  std::string sPath = DirectoryManager::replaceContentKey(sText, sDirectoryKey);
  if (g_rigworkResourceManager != nullptr) sPath = g_rigworkResourceManager->getUpgradedPath(sPath);
  if (DirectoryManager::pathExists(sPath)) return true;
  return !report("\"" + sKey + "\"\nUnable to find file:\n" + sText, true);
}

void UgcChallengePack::loadIcons() {
  Json::Value pack;
  std::string sError;
  if (m_sPackFile.empty() ||
      ugc::readJsonFile(DirectoryManager::resolvePath(m_sPackFile), pack, sError) != ugc::JsonReadResult::Ok)
    return;
  if (!pack.isObject() || !pack["levelList"].isArray()) return;
  for (const Json::Value& entry : pack["levelList"]) {
    if (!entry.isObject()) continue;
    // An entry whose uuid is no uuid has no icons to show (validation refuses it).
    Uuid level;
    if (!entry["uuid"].isString() || !Uuid::tryParse(entry["uuid"].asString(), level)) continue;
    const std::pair<const char*, std::map<Uuid, std::string>*> icons[] = {{"smallIcon", &m_mapSmallIcon},
                                                                          {"largeIcon", &m_mapLargeIcon}};
    for (const auto& [szKey, pMap] : icons) {
      if (!entry.isMember(szKey) || !entry[szKey].isString()) continue;
      const std::string sIcon = DirectoryManager::replaceContentKey(entry[szKey].asString(), m_sDirectoryKey);
      (*pMap)[level] = sIcon;
      GuiHelpersCommon::refreshGuiTexture(sIcon);
    }
  }
}

std::string UgcChallengePack::getLargeIcon(const Uuid& level) const {
  const auto it = m_mapLargeIcon.find(level);
  return it != m_mapLargeIcon.end() ? it->second : std::string(kMissingLargeIcon);
}

std::string UgcChallengePack::getSmallIcon(const Uuid& level) const {
  const auto it = m_mapSmallIcon.find(level);
  return it != m_mapSmallIcon.end() ? it->second : std::string(kMissingSmallIcon);
}
