/*
 * Turns a few base locations into the whole directory layout. The locations come from
 * setStartupLocations or, failing that, from the environment at the first read, and both
 * makeLogFilePaths and setupDirectories take them from getStartupLocations. setupDirectories then
 * works from the roots outwards: it registers data keys, creates folders and publishes each path
 * in a global, later paths being built from earlier ones. A folder that cannot be created ends the
 * step with a result code, leaving what was already made and published in place.
 */
#include "core/io/StartupDirectories.h"

#include "core/BugSplatUtil.h"
#include "core/Console.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileUtil.h"
#include "core/io/PathGlobals.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>

namespace {

// Empty means that nobody has chosen yet, which a default StartupLocations could not tell apart
// from a real choice.
std::optional<StartupLocations> s_locations;

// Only the permission_denied condition (EACCES) gets its own code; other errors, a read-only file
// system among them, become FileSystemError.
int resultFor(const std::error_code& error) {
  return error == std::errc::permission_denied ? StartupResult::PermissionDenied
                                               : StartupResult::FileSystemError;
}

// An unset variable and an empty one both give the empty text, so callers need a single test.
std::string environment(const char* szName) {
  const char* szValue = std::getenv(szName);
  return szValue ? std::string(szValue) : std::string();
}

// Later code appends "/name" to these paths. "/srv/game//" becomes "/srv/game", while "/" keeps
// its one character, since an empty text would mean that no location is known.
std::string withoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/')
    s.pop_back();
  return s;
}

void logPermissions(const std::string& sPath) {
  RW_LOG(UTILS::LogFlag::System, "Permissions for ", sPath, " - ",
         FileUtil::permissionsToString(DirectoryManager::getPermissions(sPath)));
}

std::string osReleaseName() {
  std::ifstream file("/etc/os-release");
  std::string sLine;
  while (std::getline(file, sLine)) {
    if (sLine.rfind("PRETTY_NAME=", 0) != 0) continue;
    // 12 is the length of "PRETTY_NAME=". A value that starts with a quote loses its first and
    // last characters, so "Some Linux" in quotes is returned bare.
    std::string sValue = sLine.substr(12);
    if (sValue.size() >= 2 && (sValue.front() == '"' || sValue.front() == '\''))
      sValue = sValue.substr(1, sValue.size() - 2);
    return sValue;
  }
  return {};
}

} // namespace

StartupLocations StartupLocations::fromEnvironment() {
  StartupLocations locations;
  const std::string sXdg = environment("XDG_DATA_HOME");
  const std::string sHome = environment("HOME");
  // A relative XDG_DATA_HOME is ignored and HOME is used instead.
  if (!sXdg.empty() && sXdg[0] == '/')
    locations.sUserDir = withoutTrailingSlash(sXdg) + "/Boltvale";
  else if (!sHome.empty())
    locations.sUserDir = withoutTrailingSlash(sHome) + "/.local/share/Boltvale";
  if (std::string s = environment("RIGWORK_INSTALL_DIR"); !s.empty())
    locations.sInstallDir = withoutTrailingSlash(s);
  // Read after the defaults so that it wins over them. The path is taken as it is, with no
  // "/Boltvale" added.
  if (std::string s = environment("RIGWORK_USER_DIR"); !s.empty())
    locations.sUserDir = withoutTrailingSlash(s);
  if (std::string s = environment("RIGWORK_LOG_DIR"); !s.empty()) locations.sLogDir = withoutTrailingSlash(s);
  return locations;
}

void StartupLocations::applyCommandLine(const std::vector<std::string>& vecArgs) {
  // Stops one short of the end, because an option in last place has no value to take.
  for (size_t i = 0; i + 1 < vecArgs.size(); ++i) {
    std::string* pTarget = vecArgs[i] == "-install_dir" ? &sInstallDir
                           : vecArgs[i] == "-user_dir"  ? &sUserDir
                           : vecArgs[i] == "-log_dir"   ? &sLogDir
                                                        : nullptr;
    // Stepping over the value keeps it from being read as an option: "-user_dir", "-log_dir", "/x"
    // sets the user directory to "-log_dir" and nothing else. An empty value leaves the earlier
    // location standing, and a repeated option overrides the one before.
    if (pTarget && !vecArgs[i + 1].empty()) *pTarget = withoutTrailingSlash(vecArgs[++i]);
  }
}

void setStartupLocations(const StartupLocations& locations) { s_locations = locations; }

const StartupLocations& getStartupLocations() {
  // The environment is read once; changes to it after this call have no effect.
  if (!s_locations) s_locations = StartupLocations::fromEnvironment();
  return *s_locations;
}

int makeLogFilePaths(const std::string& sBaseName) {
  const std::string sLogDir = getStartupLocations().getLogDir();
  if (std::error_code error = DirectoryManager::createDirectories(sLogDir)) return resultFor(error);
  char szStamp[64] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(szStamp, sizeof(szStamp), "-%Y%m%d-%H%M%S", &local);
  // Both names share one stamp, so the two logs of a run can be paired. They are set only once the
  // folder exists.
  g_sLogFilePath = sLogDir + "/" + sBaseName + szStamp + ".log";
  g_sGuiLogFilePath = sLogDir + "/" + "mygui" + szStamp + ".log";
  return StartupResult::Success;
}

void logOperatingSystemVersion() {
  std::string sName = osReleaseName();
  utsname system{};
  if (uname(&system) == 0) {
    const std::string sKernel = std::string(system.sysname) + " " + system.release;
    // Without a release name the kernel stands alone; with both, the line reads like "Some Linux
    // (Linux 6.1.0)".
    sName = sName.empty() ? sKernel : sName + " (" + sKernel + ")";
  }
  RW_LOG(UTILS::LogFlag::System, "Operating system: ", sName);
}

int setupDirectories() {
  const StartupLocations& locations = getStartupLocations();
  // The user directory stands for both application-data folders of the layout.
  if (locations.sUserDir.empty()) return StartupResult::AppDataMissing;
  const std::string sUser = locations.sUserDir;
  if (std::error_code error = DirectoryManager::createDirectories(sUser)) return resultFor(error);
  logPermissions(sUser);

  g_sGameInstallPath = locations.sInstallDir;
  logPermissions(g_sGameInstallPath);

  const std::string sDataRoot = g_sGameInstallPath + "/data";
  // Registered before any folder is created, since the icon loop further down names its folders
  // through three of these keys.
  DirectoryManager::addKey("$GAME_DATA", sDataRoot + "/Data");
  DirectoryManager::addKey("$SURVIVAL_DATA", sDataRoot + "/Survival");
  DirectoryManager::addKey("$CHALLENGE_DATA", sDataRoot + "/ChallengeData");
  DirectoryManager::addKey("$SPARKBENCH_DATA", sDataRoot + "/SparkbenchData");

  g_sChallengesPath = sDataRoot + "/Challenges";
  g_sSecretChallengesPath = sDataRoot + "/SecretChallenges";
  g_sChallengeBlueprintsPath = sDataRoot + "/ChallengeData/Blueprints";

  // Stops at the first folder that cannot be created; the later paths stay empty.
  std::error_code failure;
  // The first failure sticks: after it, create does nothing more and keeps returning false, and
  // failure still holds the error that resultFor turns into the code.
  const auto create = [&failure](const std::string& sPath) {
    if (!failure) failure = DirectoryManager::createDirectories(sPath);
    return !failure;
  };

  // Built caches are per user: an install tree need not be writable.
  const std::string sCache = sUser + "/Cache";
  DirectoryManager::addKey("$CACHE_DATA", sCache);
  // The empty suffix creates the cache folder itself.
  for (const char* szSub : {"", "/Shaders", "/Shaders/Release", "/Textures", "/Mesh", "/Impostor"})
    if (!create(sCache + szSub)) return resultFor(failure);
  // Published before the folder is created, as are the paths below, so after a failure a path that
  // is set does not prove that its folder exists.
  g_sFontCachePath = sCache + "/Fonts";
  if (!create(g_sFontCachePath)) return resultFor(failure);

  g_sTempPath = sUser + "/Temp";
  if (!create(g_sTempPath)) return resultFor(failure);
  DirectoryManager::addKey("$TEMP_DATA", g_sTempPath);

  g_sCrashReportsPath = sUser + "/Crashes";
  if (!create(g_sCrashReportsPath)) return resultFor(failure);
  BugSplatUtil::setReportFolder(g_sCrashReportsPath);

  // Id 42 gives "<user dir>/User/User_42" and id 0 gives "<user dir>/User/DefaultUser". Saves,
  // settings and the other personal files hang below this path, so the id must be in the locations
  // before this step runs.
  g_sUserPath = sUser + "/User" +
                (locations.uPlatformUserId ? "/User_" + std::to_string(locations.uPlatformUserId)
                                           : std::string("/DefaultUser"));
  if (!create(g_sUserPath)) return resultFor(failure);

  g_sSavePath = g_sUserPath + "/Save";
  for (const std::string& sPath : {g_sSavePath, g_sSavePath + "/Survival", g_sSavePath + "/Custom"})
    if (!create(sPath)) return resultFor(failure);

  struct Folder {
    std::string* pGlobal;
    const char* szName;
  };
  // Each row ties a global to its folder below the user's path. Rows run in order, so those after
  // a failing one keep their globals empty.
  const Folder folders[] = {
      {&g_sProgressPath, "/Progress"}, {&g_sWorldsPath, "/Worlds"},
      {&g_sTilesPath, "/Tiles"},       {&g_sBlueprintsPath, "/Blueprints"},
      {&g_sModsPath, "/Mods"},         {&g_sUserChallengesPath, "/Challenges"},
  };
  for (const Folder& folder : folders) {
    *folder.pGlobal = g_sUserPath + folder.szName;
    if (!create(*folder.pGlobal)) return resultFor(failure);
  }

  // The slashes at both ends let a root go in front and a file name behind without a separator.
  g_sPrefabIconsFolder = "/Gui/PrefabIcons/";
  g_sBlueprintIconsFolder = "/Gui/BlueprintIcons/";
  g_sAssetIconsFolder = "/Gui/AssetIcons/";
  g_sNodeIconsFolder = "/Gui/NodeIcons/";
  g_sHarvestableIconsFolder = "/Gui/HarvestableIcons/";
  g_sVoxelMeshIconsFolder = "/Gui/VoxelMeshIcons/";
  // Three roots times five folders make fifteen, all under the install tree's data folder rather
  // than the user directory.
  for (const char* szRoot : {"$GAME_DATA", "$SURVIVAL_DATA", "$CHALLENGE_DATA"}) {
    for (const std::string* pFolder : {&g_sPrefabIconsFolder, &g_sBlueprintIconsFolder, &g_sAssetIconsFolder,
                                       &g_sNodeIconsFolder, &g_sHarvestableIconsFolder})
      if (!create(szRoot + *pFolder)) return resultFor(failure);
  }

  // Plain names built from the user's path, assigned last, so they are filled only when every
  // folder above could be created.
  g_sKeybindsFile = g_sUserPath + "/keybinds.json";
  g_sSettingsFile = g_sUserPath + "/settings.json";
  g_sSparkbenchSettingsFile = g_sUserPath + "/sparkbench_settings.json";
  g_sPlotsmithSettingsFile = g_sUserPath + "/plotsmith_settings.json";
  g_sUgcCacheFile = g_sUserPath + "/ugccache.json";
  g_sMenuBlueprintsFile = g_sUserPath + "/menublueprints.json";
  g_sCharacterPath = g_sUserPath + "/character";
  g_sUnlockPath = g_sUserPath + "/unlock";
  return StartupResult::Success;
}
