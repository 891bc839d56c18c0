#pragma once
// The caches a start builds in the user folder (font sheets, shaders, textures, meshes) follow from
// the install folder's data and the program alone, and the game checks each entry against its
// sources before it uses it. A player builds them once; every test starts from an empty user
// folder and would build them again. Tests that are not about those caches start from the entries
// that earlier runs of the same test program left in a folder beside it (named by the program's
// size and time, so that a rebuilt program starts afresh).
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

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
