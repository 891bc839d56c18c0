/*
 * Reads a package's config.json, finds the data files the package brings, and puts its rules into
 * g_rigworkCustomGameSettings. Both load and install go through readConfig, which parses the file
 * and turns content paths into paths below the package's own key. The base content choice is kept
 * in the object by load and copied from there by install, so load has to run first; the script
 * names are read afresh at install. Script paths are checked for their form, and in developer mode
 * for existence, before the first setting is written.
 */
#include "ugc/UgcCustomGameMod.h"

#include "core/GameMode.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "gui/PopUpManager.h"
#include "script/LuaVM.h"
#include "ugc/ContentDataFiles.h"
#include "ugc/ContentIconSet.h"
#include "ugc/JsonFile.h"

#include <json/json.h>

namespace {

// The package's own key for every "$CONTENT_DATA" or "$MOD_DATA" path of the configuration.
void rewriteContentPaths(Json::Value& value, const std::string& sKey) {
  // Only string values change, at whatever depth they sit; member names, numbers and booleans stay
  // as they are.
  if (value.isString()) {
    value = DirectoryManager::replaceContentKey(value.asString(), sKey);
  } else if (value.isArray() || value.isObject()) {
    for (Json::Value& member : value)
      rewriteContentPaths(member, sKey);
  }
}

void postError(const std::string& sText, bool bLarge) {
  RW_LOG_ERROR(sText);
  if (g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", sText, bLarge, nullptr);
}

// A member of an object as text; empty when the object or the member is missing or not text.
std::string textOf(const Json::Value& object, const char* szName) {
  // JsonCpp allows lookup by name only on an object or null, so another type has to be turned away
  // first. The const lookup yields a null value for a missing member and does not add one.
  if (!object.isObject()) return {};
  const Json::Value& value = object[szName];
  return value.isString() ? value.asString() : std::string();
}

// A script path names a data root's key ("$CONTENT_..." of the package, a game data key) and never
// steps out of it: a relative or absolute path, or a ".." step, is refused.
bool staysBelowItsKey(const std::string& sPath) {
  // An empty path stands for a script the configuration does not name, and passes.
  if (sPath.empty()) return true;
  if (sPath[0] != '$' || sPath.find('\0') != std::string::npos) return false;
  // Compares whole steps between separators, either slash. "$CONTENT_1/Scripts/../a.lua" splits
  // into "$CONTENT_1", "Scripts" and "..", and the third step refuses it; "$CONTENT_1/a..b.lua"
  // passes because no step is exactly "..".
  size_t uStart = 0;
  while (uStart <= sPath.size()) {
    const size_t uEnd = sPath.find_first_of("/\\", uStart);
    const size_t uStop = uEnd == std::string::npos ? sPath.size() : uEnd;
    if (sPath.compare(uStart, uStop - uStart, "..") == 0) return false;
    if (uEnd == std::string::npos) break;
    uStart = uEnd + 1;
  }
  return true;
}

// Outside developer mode every script path below its key passes unchecked; a wrong one surfaces when
// the script system loads it.
bool scriptFilePasses(const std::string& sPath) {
  if (!staysBelowItsKey(sPath)) {
    postError("Custom game script path refused: '" + sPath + "'", true);
    return false;
  }
  if (!g_bDevMode) return true;
  if (DirectoryManager::pathExists(sPath)) return true;
  postError("File not found: '" + sPath + "'", true);
  return false;
}

} // namespace

UgcCustomGameMod::UgcCustomGameMod() { m_uKind = UgcContentType::CustomGameMod; }

bool UgcCustomGameMod::readConfig(Json::Value& config) const {
  const std::string sPath = DirectoryManager::resolvePath(m_sDirectoryKey + kConfigFile);
  std::string sError;
  switch (ugc::readJsonFile(sPath, config, sError)) {
  case ugc::JsonReadResult::Missing:
    RW_LOG_ERROR("Custom game configuration not found: '", sPath, "'");
    return false;
  case ugc::JsonReadResult::Malformed:
    RW_LOG_ERROR("Custom game configuration '", sPath, "' is malformed: ", sError);
    return false;
  case ugc::JsonReadResult::Ok:
    break;
  }
  rewriteContentPaths(config, m_sDirectoryKey);
  return true;
}

void UgcCustomGameMod::load() {
  Json::Value config;
  if (!readConfig(config)) return;
  // A missing value or a word other than these three leaves m_eBaseGameContent as it was, which is
  // 0 on a new object.
  if (config.isObject() && config["baseGameContent"].isString()) {
    const std::string sBase = config["baseGameContent"].asString();
    if (sBase == "None")
      m_eBaseGameContent = 0;
    else if (sBase == "Creative")
      m_eBaseGameContent = 1;
    else if (sBase == "Survival")
      m_eBaseGameContent = 3;
  }
  m_sPreviewPath = m_sDirectoryKey + "/preview.jpg";
  locateAssetSets();
  locateHarvestableSets();
  locateKinematicSets();
  locateCharacterSets();
  locateToolSets();
  locateProjectiles();
  locateMeleeAttacks();
  locateShapeSets();
  locateRotationSets();
  locateParticles();
  locateEffectSets();
  locateLanguageFolder();
  locateTilesFolder();
  locateWorldsFolder();
  locateBlueprintsFolder();
  m_sPrefabsFolder = m_sDirectoryKey + "/Prefabs";
  locateScriptableObjectSets();
  locateNodes();
  locateLogs();
  // The local id in the name keeps the icon sets of two packages apart.
  m_sIconSetName = "ItemIconsSet_" + getLocalId().toString();
}

void UgcCustomGameMod::loadIconSet() { loadOwnIconSet(m_sIconSetName, m_sDirectoryKey); }

// The configuration is only looked for here, not parsed; the result is then that of the check of
// the package's data files.
bool UgcCustomGameMod::validate() {
  if (DirectoryManager::pathExists(m_sDirectoryKey + kConfigFile)) {
    std::string sFailedFile, sErrorDetail;
    return loadContentDataFiles(m_sFolderPath, getLocalId(), sFailedFile, sErrorDetail);
  }
  postError("Failed to find config.json", true);
  return false;
}

bool UgcCustomGameMod::install() {
  Json::Value config;
  if (!readConfig(config) || !config.isObject()) {
    postError("Custom Game config error", false);
    return false;
  }
  // A missing script object or member becomes an empty text through textOf. Only the file paths
  // are checked; the class names are taken over as written.
  const Json::Value& gameScript = config["gameScript"];
  const Json::Value& playerScript = config["playerScript"];
  const std::string sGameFile = textOf(gameScript, "file");
  if (!scriptFilePasses(sGameFile)) return false;
  const std::string sGameClass = textOf(gameScript, "class");
  const std::string sPlayerFile = textOf(playerScript, "file");
  if (!scriptFilePasses(sPlayerFile)) return false;
  const std::string sPlayerClass = textOf(playerScript, "class");

  // Nothing below can fail, so a refused package leaves the settings of the previous game whole.
  g_rigworkCustomGameSettings.m_eBaseGameContent = m_eBaseGameContent;
  g_rigworkCustomGameSettings.m_sGameScriptFile = sGameFile;
  g_rigworkCustomGameSettings.m_sGameScriptClass = sGameClass;
  g_rigworkCustomGameSettings.m_sPlayerScriptFile = sPlayerFile;
  g_rigworkCustomGameSettings.m_sPlayerScriptClass = sPlayerClass;
  g_rigworkCustomGameSettings.m_uidCustomGame = getLocalId();
  return true;
}
