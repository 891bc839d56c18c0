// The frame-rate cap the whole-program tests play at, as it reaches the game's settings.
#include "Boltvale/program/ProgramFolders.h"
#include "Boltvale/options/DisplayOptionsMenu.h"
#include "Boltvale/shell/FramePacer.h"
#include "core/GameSettings.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace program_folders_test {

namespace {

// The settings the game reads from the file below the user folder.
float readCap(const std::filesystem::path& file, bool& bFound) {
  GameSettings settings(file.string());
  settings.load();
  float fCap = 0.0f;
  bFound = settings.getFloat("FrameRateCap", fCap);
  return fCap;
}

TEST(TestSettings, TheCapIsOneThePlayerCanChooseAndTheGameReadsIt) {
  const float fCap = test_settings::frameRateCap();
  EXPECT_TRUE(std::any_of(g_vecFrameRateLimits.begin(), g_vecFrameRateLimits.end(),
                          [fCap](const FrameRateLimit& limit) { return limit.fValue == fCap; }))
      << fCap;
  TempDir dir;
  test_settings::capFrameRate(dir.path());
  GameSettings settings(test_settings::settingsFile(dir.path()).string());
  settings.load();
  EXPECT_DOUBLE_EQ(FramePacer::getFrameInterval(&settings), 1.0 / double(fCap));
}

// A settings file a test wrote first keeps what it holds, a cap too; one that is not a settings
// object is the test's own and stays as it was.
TEST(TestSettings, TheCapJoinsTheSettingsATestWroteAndKeepsACapItNamed) {
  struct Case {
    const char* szName;
    const char* szBefore; // nullptr: no file
    float fCap;
    const char* szKept; // a member of the file before that is still there
  };
  const float fCap = test_settings::frameRateCap();
  for (const Case& c :
       {Case{"no file", nullptr, fCap, nullptr},
        Case{"other settings", "{ \"MasterVolume\": 0.25, \"Language\": \"German\" }", fCap, "MasterVolume"},
        Case{"a cap of its own", "{ \"FrameRateCap\": 144, \"FOV\": 4 }", 144.0f, "FOV"}}) {
    SCOPED_TRACE(c.szName);
    TempDir dir;
    const std::filesystem::path file = test_settings::settingsFile(dir.path());
    if (c.szBefore != nullptr) {
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file) << c.szBefore;
    }
    test_settings::capFrameRate(dir.path());
    bool bFound = false;
    EXPECT_EQ(readCap(file, bFound), c.fCap);
    EXPECT_TRUE(bFound);
    if (c.szKept != nullptr) {
      Json::Value before, after;
      std::string sErrors;
      std::ifstream written(file);
      std::istringstream wrote(c.szBefore);
      ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), written, &after, &sErrors)) << sErrors;
      ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), wrote, &before, &sErrors)) << sErrors;
      EXPECT_EQ(after[c.szKept].toStyledString(), before[c.szKept].toStyledString()) << readAll(file);
      EXPECT_EQ(after.size(), before.size() + (before.isMember("FrameRateCap") ? 0u : 1u)) << readAll(file);
    }
  }
  TempDir dir;
  const std::filesystem::path file = test_settings::settingsFile(dir.path());
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "{ \"FrameRateCap\": ";
  test_settings::capFrameRate(dir.path());
  EXPECT_EQ(readAll(file), "{ \"FrameRateCap\": ");
}

} // namespace

} // namespace program_folders_test
