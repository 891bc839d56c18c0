#pragma once
// Where a whole-program test's run reads and writes: the repository's data as the install folder
// (the folder above RIGWORK_TEST_DATA, which CTest sets) and a user and a log folder below the
// test's own temporary folder, so that no run sees another's settings, saves or logs.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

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

// The caches a start builds in the user folder (font sheets, shaders, textures, meshes) follow from
// the install folder's data and the program alone, and the game checks each entry against its
// sources before it uses it. A player builds them once; every test starts from an empty user
// folder and would build them again. Tests that are not about those caches start from the entries
// that earlier runs of the same test program left in a folder beside it (named by the program's
// size and time, so that a rebuilt program starts afresh).
namespace start_cache {

namespace detail {

inline std::filesystem::path sharedFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const uintmax_t uSize = std::filesystem::file_size(program, error);
  if (error) return {};
  const auto time = std::filesystem::last_write_time(program, error);
  if (error) return {};
  return program.parent_path() / (program.filename().string() + "-start-cache-" + std::to_string(uSize) +
                                  "-" + std::to_string(time.time_since_epoch().count()));
}

inline std::filesystem::path userCache(const std::filesystem::path& temporary) {
  return temporary / "user" / "Cache";
}

constexpr const char* kPartSuffix = ".part-";

// Copies each file of from that to lacks; a file is written beside its place and renamed into it,
// so that a run reading the folder meanwhile sees whole files only (and skips the partial ones).
inline void copyMissingFiles(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (from.empty() || to.empty() || !fs::is_directory(from, error)) return;
  const std::string sPart = kPartSuffix + std::to_string(getpid());
  for (fs::recursive_directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
    std::error_code fileError;
    if (!it->is_regular_file(fileError) ||
        it->path().filename().string().find(kPartSuffix) != std::string::npos)
      continue;
    const fs::path target = to / it->path().lexically_relative(from);
    if (fs::exists(target, fileError)) continue;
    fs::create_directories(target.parent_path(), fileError);
    const fs::path part = target.string() + sPart;
    if (!fs::copy_file(it->path(), part, fs::copy_options::overwrite_existing, fileError) || fileError)
      fs::remove(part, fileError);
    else if (fs::rename(part, target, fileError); fileError)
      fs::remove(part, fileError);
  }
}

} // namespace detail

// Before a run: the user folder's caches start with what earlier runs built.
inline void seed(const std::filesystem::path& temporary) {
  detail::copyMissingFiles(detail::sharedFolder(), detail::userCache(temporary));
}

// After a run that ended well: what it built and the shared folder lacks goes there.
inline void publish(const std::filesystem::path& temporary) {
  detail::copyMissingFiles(detail::userCache(temporary), detail::sharedFolder());
}

} // namespace start_cache
