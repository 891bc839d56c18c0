#pragma once
// Paths published once at start-up on the main thread (makeLogFilePaths, setupDirectories) and
// only read afterwards, without a lock. Paths of steps that did not run stay empty.
#include <string>

// Log files: "<log folder>/<base name>-%Y%m%d-%H%M%S.log" and its "mygui" twin.
extern std::string g_sLogFilePath;
extern std::string g_sGuiLogFilePath;

// The install tree and its folders.
extern std::string g_sGameInstallPath;
extern std::string g_sChallengesPath;
extern std::string g_sSecretChallengesPath;
extern std::string g_sChallengeBlueprintsPath;
extern std::string g_sFontCachePath;

// The user directory and its layout.
extern std::string g_sTempPath;
extern std::string g_sUserPath;
extern std::string g_sSavePath;
extern std::string g_sProgressPath;
extern std::string g_sWorldsPath;
extern std::string g_sTilesPath;
extern std::string g_sBlueprintsPath;
extern std::string g_sModsPath;
extern std::string g_sUserChallengesPath;
extern std::string g_sCrashReportsPath;

// Icon folder suffixes ("/Gui/PrefabIcons/"); prepend a data root or another directory.
extern std::string g_sPrefabIconsFolder;
extern std::string g_sBlueprintIconsFolder;
extern std::string g_sAssetIconsFolder;
extern std::string g_sNodeIconsFolder;
extern std::string g_sHarvestableIconsFolder;
extern std::string g_sVoxelMeshIconsFolder;

// User files (nothing is created for them at start-up).
extern std::string g_sKeybindsFile;
extern std::string g_sSettingsFile;
extern std::string g_sSparkbenchSettingsFile;
extern std::string g_sPlotsmithSettingsFile;
extern std::string g_sUgcCacheFile;
extern std::string g_sMenuBlueprintsFile;
extern std::string g_sCharacterPath;
extern std::string g_sUnlockPath;
