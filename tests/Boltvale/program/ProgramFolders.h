#pragma once
// Where a whole-program test's run reads and writes: the repository's data as the install folder
// (the folder above RIGWORK_TEST_DATA, which CTest sets) and a user and a log folder below the
// test's own temporary folder, so that no run sees another's settings, saves or logs.
#include "support/StartCache.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// The frame rate a test plays at. The game draws as many frames as its cap lets it, while its
// ticks run in real time (40 a second); on the software rasteriser each frame costs CPU, and a
// test's steps that wait for game time (a load, a drive, a fall) gain nothing from frames above
// the tick rate. So a test plays at a cap a player can choose in the options, stored in the user
// folder's settings as the options store it. Tests about the pacing itself (the cap, the menu's
// rate) play at the game's default.
enum class TestFrameRate { Capped, GameDefault };

namespace test_settings {

inline std::filesystem::path settingsFile(const std::filesystem::path& temporary) {
  return temporary / "user" / "User" / "DefaultUser" / "settings.json";
}

// The cap the tests play at: one of the rates the options offer.
float frameRateCap();

// Writes the cap into the settings of the user folder below temporary. A settings file there keeps
// all it holds, and a cap it names already is kept.
void capFrameRate(const std::filesystem::path& temporary);

} // namespace test_settings

// Sets the program's folder variables; answers the install folder, empty (and nothing set) without
// RIGWORK_TEST_DATA. The user folder's settings get the tests' frame-rate cap unless asked not to.
inline std::string useTestFolders(const std::filesystem::path& temporary,
                                  TestFrameRate eFrameRate = TestFrameRate::Capped) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  if (szData == nullptr) return std::string();
  const std::string sInstall = std::filesystem::path(szData).parent_path().string();
  setenv("RIGWORK_USER_DIR", (temporary / "user").c_str(), 1);
  setenv("RIGWORK_LOG_DIR", (temporary / "logs").c_str(), 1);
  setenv("RIGWORK_INSTALL_DIR", sInstall.c_str(), 1);
  if (eFrameRate == TestFrameRate::Capped) test_settings::capFrameRate(temporary);
  return sInstall;
}
