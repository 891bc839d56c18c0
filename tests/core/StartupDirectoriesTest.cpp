/*
 * Runs the start-up steps against a throwaway install tree and user directory and checks the
 * folders, global paths and directory keys they leave. The fixture sets process-wide start-up
 * locations, which setupDirectories and makeLogFilePaths then read, so a test that changes its
 * copy must set it again before the next call. Tests that call setupDirectories first create a
 * DirectoryManager to hold the keys. The last two tests need no fixture: one covers how the
 * locations are derived from environment and command line, the other the operating system's log
 * line.
 */
#include "core/io/StartupDirectories.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileUtil.h"
#include "core/io/PathGlobals.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <set>

namespace startup_directories_test {

namespace fs = std::filesystem;

namespace {

// Gathers files and folders at every depth by full path. Comparing two such sets shows entries
// added or removed, but not changed content.
std::set<std::string> listTree(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    out.insert(entry.path().string());
  return out;
}

// An install tree and a user directory in a temporary folder; nothing under the real home.
class StartupDirectoriesTest : public ::testing::Test {
protected:
  // Only data/Data exists beforehand. The user directory and the other data folders are absent, so
  // finding them later proves that the start-up steps made them.
  void SetUp() override {
    fs::create_directories(m_dir / "install/data/Data");
    m_locations.sInstallDir = (m_dir / "install").string();
    m_locations.sUserDir = (m_dir / "user/Boltvale").string();
    setStartupLocations(m_locations);
  }
  // The locations outlive the fixture, so they are derived from the environment again and later
  // tests do not point into a deleted folder.
  void TearDown() override { setStartupLocations(StartupLocations::fromEnvironment()); }

  TempDir m_dir;
  StartupLocations m_locations;
};

} // namespace

TEST_F(StartupDirectoriesTest, LaysOutTheUserDirectoryAndRegistersTheRoots) {
  DirectoryManager manager;
  LogCapture log;
  ASSERT_EQ(setupDirectories(), StartupResult::Success);

  const std::string sInstall = m_locations.sInstallDir;
  const std::string sUser = m_locations.sUserDir;
  // No platform user id is set in this test, which selects the DefaultUser profile.
  const std::string sProfile = sUser + "/User/DefaultUser";
  struct Global {
    const std::string& sValue;
    std::string sExpected;
  };
  const Global globals[] = {
      {g_sGameInstallPath, sInstall},
      {g_sChallengesPath, sInstall + "/data/Challenges"},
      {g_sSecretChallengesPath, sInstall + "/data/SecretChallenges"},
      {g_sChallengeBlueprintsPath, sInstall + "/data/ChallengeData/Blueprints"},
      {g_sFontCachePath, sUser + "/Cache/Fonts"},
      {g_sTempPath, sUser + "/Temp"},
      {g_sCrashReportsPath, sUser + "/Crashes"},
      {g_sUserPath, sProfile},
      {g_sSavePath, sProfile + "/Save"},
      {g_sProgressPath, sProfile + "/Progress"},
      {g_sWorldsPath, sProfile + "/Worlds"},
      {g_sTilesPath, sProfile + "/Tiles"},
      {g_sBlueprintsPath, sProfile + "/Blueprints"},
      {g_sModsPath, sProfile + "/Mods"},
      {g_sUserChallengesPath, sProfile + "/Challenges"},
      {g_sKeybindsFile, sProfile + "/keybinds.json"},
      {g_sSettingsFile, sProfile + "/settings.json"},
      {g_sSparkbenchSettingsFile, sProfile + "/sparkbench_settings.json"},
      {g_sPlotsmithSettingsFile, sProfile + "/plotsmith_settings.json"},
      {g_sUgcCacheFile, sProfile + "/ugccache.json"},
      {g_sMenuBlueprintsFile, sProfile + "/menublueprints.json"},
      {g_sCharacterPath, sProfile + "/character"},
      {g_sUnlockPath, sProfile + "/unlock"},
      {g_sPrefabIconsFolder, "/Gui/PrefabIcons/"},
      {g_sVoxelMeshIconsFolder, "/Gui/VoxelMeshIcons/"},
  };
  for (const Global& global : globals)
    EXPECT_EQ(global.sValue, global.sExpected);

  for (const std::string& sFolder :
       {g_sSavePath + "/Survival", g_sSavePath + "/Custom", g_sModsPath, g_sUserChallengesPath, g_sTempPath,
        sUser + "/Cache/Shaders/Release", sUser + "/Cache/Impostor", g_sFontCachePath})
    EXPECT_TRUE(fs::is_directory(sFolder)) << sFolder;
  for (const char* szRoot : {"Data", "Survival", "ChallengeData"}) {
    for (const char* szIcons :
         {"PrefabIcons", "BlueprintIcons", "AssetIcons", "NodeIcons", "HarvestableIcons"})
      EXPECT_TRUE(fs::is_directory(m_dir / "install/data" / szRoot / "Gui" / szIcons)) << szRoot << szIcons;
    // The path for these icons is set like the others, but the folder is not created. The same
    // goes for the settings file below: its path is known while the file is absent.
    EXPECT_FALSE(fs::exists(m_dir / "install/data" / szRoot / "Gui/VoxelMeshIcons"));
  }
  EXPECT_FALSE(fs::exists(g_sSettingsFile));

  // Resolved paths come back in normalised form, so the expected ones go through the same
  // function. For example, "$GAME_DATA/x" must give this folder followed by "/Data/x".
  const std::string sData = FileUtil::normalisePath(sInstall + "/data");
  struct Key {
    const char* szKey;
    std::string sDirectory;
  };
  for (const Key& key :
       {Key{"$GAME_DATA", sData + "/Data"}, Key{"$SURVIVAL_DATA", sData + "/Survival"},
        Key{"$CHALLENGE_DATA", sData + "/ChallengeData"}, Key{"$SPARKBENCH_DATA", sData + "/SparkbenchData"},
        Key{"$CACHE_DATA", FileUtil::normalisePath(sUser + "/Cache")},
        Key{"$TEMP_DATA", FileUtil::normalisePath(sUser + "/Temp")}})
    EXPECT_EQ(DirectoryManager::resolvePath(std::string(key.szKey) + "/x"), key.sDirectory + "/x")
        << key.szKey;

  EXPECT_TRUE(log.contains("Permissions for " + sUser + " - "));
  EXPECT_TRUE(log.contains("Owner write"));
}

TEST_F(StartupDirectoriesTest, ASecondStartFindsEverythingInPlace) {
  std::set<std::string> first;
  std::string sFirstSettings;
  {
    // The inner scope ends the first manager before the second is made, so the second start has to
    // register its keys anew.
    DirectoryManager manager;
    ASSERT_EQ(setupDirectories(), StartupResult::Success);
    first = listTree(m_dir.path());
    sFirstSettings = g_sSettingsFile;
  }
  DirectoryManager manager;
  ASSERT_EQ(setupDirectories(), StartupResult::Success);
  // The same set of paths means that the second start neither added nor removed anything.
  EXPECT_EQ(listTree(m_dir.path()), first);
  EXPECT_EQ(g_sSettingsFile, sFirstSettings);
  EXPECT_TRUE(DirectoryManager::validatePath("$GAME_DATA/Gui/PrefabIcons/a.png", ""));
}

TEST_F(StartupDirectoriesTest, PlatformUserGetsItsOwnFolder) {
  // With an id set, the profile folder is "User_" followed by the id in decimal, in place of
  // DefaultUser.
  m_locations.uPlatformUserId = 76561198000000001ull;
  setStartupLocations(m_locations);
  DirectoryManager manager;
  ASSERT_EQ(setupDirectories(), StartupResult::Success);
  EXPECT_EQ(g_sUserPath, m_locations.sUserDir + "/User/User_76561198000000001");
  EXPECT_TRUE(fs::is_directory(g_sSavePath));
}

TEST_F(StartupDirectoriesTest, FailuresEndTheStepsWithTheirCode) {
  DirectoryManager manager;
  // A file where the user's save folder belongs: an ordinary file-system error.
  fs::create_directories(m_locations.sUserDir + "/User/DefaultUser");
  // A regular file holds the name Save, so a directory cannot be created there.
  std::ofstream(m_locations.sUserDir + "/User/DefaultUser/Save") << "x";
  // The global may still hold a path from an earlier test. Emptied first, it shows whether the
  // step that sets it was reached.
  g_sProgressPath.clear();
  EXPECT_EQ(setupDirectories(), StartupResult::FileSystemError);
  EXPECT_EQ(g_sProgressPath, ""); // later steps did not run

  // An empty user directory is reported with a code of its own, apart from file-system errors.
  m_locations.sUserDir.clear();
  setStartupLocations(m_locations);
  EXPECT_EQ(setupDirectories(), StartupResult::AppDataMissing);
}

TEST_F(StartupDirectoriesTest, LogFileNamesCarryTheTimeStamp) {
  ASSERT_EQ(makeLogFilePaths("game"), StartupResult::Success);
  const std::string sLogs = m_locations.sInstallDir + "/Logs";
  EXPECT_TRUE(fs::is_directory(sLogs));
  EXPECT_TRUE(std::regex_match(g_sLogFilePath, std::regex(sLogs + "/game-[0-9]{8}-[0-9]{6}\\.log")))
      << g_sLogFilePath;
  EXPECT_TRUE(std::regex_match(g_sGuiLogFilePath, std::regex(sLogs + "/mygui-[0-9]{8}-[0-9]{6}\\.log")))
      << g_sGuiLogFilePath;
  // Cuts off the folder and "/game" (5 characters) or "/mygui" (6), leaving "-", the digits and
  // ".log". Both names must carry the same stamp, so the two logs of one run can be matched.
  EXPECT_EQ(g_sLogFilePath.substr(sLogs.size() + 5), g_sGuiLogFilePath.substr(sLogs.size() + 6));

  // A log folder given explicitly replaces the default of "/Logs" under the install folder. It
  // does not exist yet, nor does its parent.
  m_locations.sLogDir = (m_dir / "elsewhere/logs").string();
  setStartupLocations(m_locations);
  ASSERT_EQ(makeLogFilePaths("game"), StartupResult::Success);
  EXPECT_EQ(g_sLogFilePath.rfind(m_locations.sLogDir + "/game-", 0), 0u);
}

TEST_F(StartupDirectoriesTest, AnUnwritableLogFolderEndsStartUpBeforeAnyLogExists) {
  std::ofstream(m_dir / "install/Logs") << "not a folder";
  g_sLogFilePath.clear();
  EXPECT_EQ(makeLogFilePaths("game"), StartupResult::FileSystemError);
  EXPECT_EQ(g_sLogFilePath, "");

  // With the file still in place the next call would fail as before, and not for lack of
  // permission.
  fs::remove(m_dir / "install/Logs");
  // A privileged user may write regardless of permission bits, so the check for PermissionDenied
  // only means something without those privileges.
  runUnprivileged(
      [&] {
        // Read and execute keep the folder open to lookups, while creating an entry in it needs
        // the write bit. The rights are given back at the end, and the checks between are EXPECT,
        // so a failed one does not skip that.
        fs::permissions(m_dir / "install", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(makeLogFilePaths("game"), StartupResult::PermissionDenied);
        EXPECT_EQ(g_sLogFilePath, "");
        EXPECT_FALSE(fs::exists(m_dir / "install/Logs"));
        fs::permissions(m_dir / "install", fs::perms::owner_all);
      },
      {m_dir.path()});
}

TEST(StartupLocations, EnvironmentAndCommandLineOverrideTheDefaults) {
  struct Variable {
    const char* szName;
    const char* szValue;
  };
  const Variable variables[] = {{"XDG_DATA_HOME", "/xdg/"},
                                {"HOME", "/home/someone"},
                                {"RIGWORK_INSTALL_DIR", nullptr},
                                {"RIGWORK_USER_DIR", nullptr},
                                {"RIGWORK_LOG_DIR", nullptr}};
  // The old values are copied because setenv may invalidate what getenv returned. An empty
  // optional marks a variable that was not set, which differs from one set to an empty string.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const Variable& v : variables) {
    const char* szOld = std::getenv(v.szName);
    saved.emplace_back(v.szName, szOld ? std::optional<std::string>(szOld) : std::nullopt);
    if (v.szValue)
      setenv(v.szName, v.szValue, 1);
    else
      unsetenv(v.szName);
  }

  StartupLocations locations = StartupLocations::fromEnvironment();
  // The trailing slash of "/xdg/" is dropped before the game's folder is appended. Without
  // overrides the install folder is "..", and the log folder follows from it.
  EXPECT_EQ(locations.sUserDir, "/xdg/Boltvale");
  EXPECT_EQ(locations.sInstallDir, "..");
  EXPECT_EQ(locations.getLogDir(), "../Logs");

  setenv("XDG_DATA_HOME", "relative", 1); // not absolute: ignored, as the convention says
  EXPECT_EQ(StartupLocations::fromEnvironment().sUserDir, "/home/someone/.local/share/Boltvale");

  // Each of these overrides its default. The user directory is taken as it stands, with no game
  // folder appended, and "/opt/game/" loses its trailing slash.
  setenv("RIGWORK_INSTALL_DIR", "/opt/game/", 1);
  setenv("RIGWORK_USER_DIR", "/tmp/user", 1);
  setenv("RIGWORK_LOG_DIR", "/tmp/logs", 1);
  locations = StartupLocations::fromEnvironment();
  EXPECT_EQ(locations.sInstallDir, "/opt/game");
  EXPECT_EQ(locations.sUserDir, "/tmp/user");
  EXPECT_EQ(locations.getLogDir(), "/tmp/logs");

  // Applied on top of the values from the environment, so the command line wins. Each of the three
  // options takes the argument after it, and the flags between them are passed over.
  locations.applyCommandLine(
      {"-window", "-install_dir", "/a", "-user_dir", "/b/", "-dev", "-log_dir", "/c", "-open"});
  EXPECT_EQ(locations.sInstallDir, "/a");
  EXPECT_EQ(locations.sUserDir, "/b");
  EXPECT_EQ(locations.sLogDir, "/c");

  // Puts the environment back for later tests. The checks above are EXPECT, so a failed one still
  // gets here.
  for (const auto& [sName, value] : saved) {
    if (value)
      setenv(sName.c_str(), value->c_str(), 1);
    else
      unsetenv(sName.c_str());
  }
}

TEST(OperatingSystemLine, NamesTheKernelAsASystemLine) {
  LogCapture log;
  logOperatingSystemVersion();
  // Ends the test when there is no line, since the next statement takes the first one.
  ASSERT_EQ(log.size(), 1u);
  const LogCapture::Line line = log.lines()[0];
  EXPECT_EQ(line.sText.rfind("Operating system: ", 0), 0u);
  EXPECT_NE(line.sText.find("Linux"), std::string::npos);
  EXPECT_EQ(line.uFlags, UTILS::LogFlag::System);
}

} // namespace startup_directories_test
