/*
 * Clears dead writers' files from a target's folder: writerOf reads the process id out of each
 * name, processRuns asks the system whether that process still exists, and a regular file whose
 * process is gone is removed.
 */
#include "core/io/StaleReplacingFiles.h"

#include "core/Log.h"

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace FileUtil {

namespace {

// The process id of a replacing file's name "<target>.part<pid>-<tid>", or 0 when it is not one.
pid_t writerOf(std::string_view name, std::string_view target) {
  if (name.size() <= target.size() || name.substr(0, target.size()) != target) return 0;
  name.remove_prefix(target.size());
  if (name.substr(0, 5) != ".part") return 0;
  name.remove_prefix(5);
  const size_t uDash = name.find('-');
  // Both numbers must be present: for the target "a.json", "a.json.part12-7" gives 12, while
  // "a.json.part-7" and "a.json.part12-" give 0.
  if (uDash == 0 || uDash == std::string_view::npos || uDash + 1 == name.size()) return 0;
  int64_t iPid = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (i == uDash) continue;
    if (c < '0' || c > '9') return 0;
    // Tested at each digit, so the 64-bit sum cannot overflow and the result fits a pid_t.
    if (i < uDash && (iPid = iPid * 10 + (c - '0')) > 0x7fffffff) return 0;
  }
  return pid_t(iPid);
}

// Signal 0 delivers nothing; it only tests whether the process exists.
bool processRuns(pid_t iPid) {
  // EPERM: it runs under another user.
  return ::kill(iPid, 0) == 0 || errno != ESRCH;
}

} // namespace

size_t removeStaleReplacingFiles(const std::string& sPath) {
  namespace fs = std::filesystem;
  const fs::path target(sPath);
  const std::string sTarget = target.filename().string();
  if (sTarget.empty()) return 0;
  std::error_code error;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  size_t uRemoved = 0;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string sName = it->path().filename().string();
    const pid_t iPid = writerOf(sName, sTarget);
    if (iPid <= 0 || processRuns(iPid)) continue;
    std::error_code removeError;
    // Uses its own error code: a file that cannot be removed is skipped, whereas a failure in
    // error would end the loop.
    if (!it->is_regular_file(removeError) || !fs::remove(it->path(), removeError)) continue;
    RW_LOG(UTILS::LogFlag::Default, "Removed '", it->path().string(),
           "', left by a write that did not finish");
    ++uRemoved;
  }
  return uRemoved;
}

} // namespace FileUtil
