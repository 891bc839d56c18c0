/*
 * Offers stateless helpers for path text, file status, folder walks and hashing. The text helpers
 * leave data keys alone, while the functions that take a data path resolve it through
 * DirectoryManager just before touching the disk. Both folder walks gather results in the caller's
 * variables, which recursive calls share. They differ on failure: findNewestDatabase skips or
 * stops quietly, whereas CollectFilePaths lets filesystem errors reach its caller.
 */
#include "core/io/FileUtil.h"

#include "core/Log.h"
#include "core/io/DirectoryManager.h"

#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace fs = std::filesystem;

namespace {

constexpr int kMaxCollectDepth = 10;
constexpr size_t kMaxCollectedFiles = 250000;

bool endsWithDbIgnoringCase(const std::string& sName) {
  if (sName.size() < 3) return false;
  const char* szTail = sName.c_str() + sName.size() - 3;
  return szTail[0] == '.' && (szTail[1] == 'd' || szTail[1] == 'D') && (szTail[2] == 'b' || szTail[2] == 'B');
}

void logTooManyFiles() {
  RW_LOG_ERROR_ONCE("CollectFilePaths has found more the max ( ", kMaxCollectedFiles, ") amount of files");
}

} // namespace

namespace FileUtil {

std::string toForwardSlashes(std::string_view path) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::string normalisePath(std::string_view path) {
  std::string s = toForwardSlashes(path);
  if (s.empty()) return s;
  std::error_code error;
  const fs::path absolute = fs::absolute(fs::path(s), error);
  if (error) return s;
  std::string sOut = absolute.lexically_normal().generic_string();
  // Normalising keeps a final separator: "/a/b/../" becomes "/a/" and then "/a" here. Stopping at
  // one character preserves the root "/".
  while (sOut.size() > 1 && sOut.back() == '/')
    sOut.pop_back();
  return sOut;
}

bool pathExists(const std::string& sPath) {
  std::error_code error;
  const fs::file_status status = fs::status(DirectoryManager::resolvePath(sPath), error);
  // Tested before the error code, which may also be set for a missing file; the other order could
  // log an ordinary miss as a failure.
  if (status.type() == fs::file_type::not_found) return false;
  if (error) {
    RW_LOG_ERROR("failed to check if path exists: '", sPath, "' errorcode: ", error.message());
    return false;
  }
  return fs::exists(status);
}

std::string getFileNameWithoutExtension(std::string_view path) {
  // Replacing separators keeps the length, so positions found in this copy are valid in the
  // original path too.
  const std::string w = toForwardSlashes(path);
  const size_t uSlash = w.rfind('/');
  size_t uDot = w.rfind('.');
  if (uSlash == std::string::npos) {
    if (uDot == std::string::npos) uDot = path.size();
    return std::string(path.substr(0, std::min(path.size(), uDot)));
  }
  // A dot inside a folder name is no extension: in "a.b/name" the slash is at 3 and the dot at 1,
  // so the whole "name" is kept.
  if (uDot == std::string::npos || uSlash + 1 >= uDot) uDot = path.size();
  return std::string(path.substr(uSlash + 1, uDot - uSlash - 1));
}

void findNewestDatabase(const std::string& sFolder, std::string& sNewestPath, int64_t& iNewestTime,
                        bool bRecursive) {
  std::error_code error;
  fs::directory_iterator it(DirectoryManager::resolvePath(sFolder), error);
  if (error) return;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return;
    const std::string sName = it->path().filename().string();
    if (!endsWithDbIgnoringCase(sName)) continue;
    // Built on the folder as given, so the reported path keeps the caller's data key; only the
    // system calls see the resolved form.
    const std::string sFull = sFolder + "/" + sName;
    std::error_code entryError;
    if (!it->is_directory(entryError)) {
      const fs::file_time_type time = fs::last_write_time(DirectoryManager::resolvePath(sFull), entryError);
      if (entryError) continue;
      // The file clock's epoch depends on the library, so the time is converted to the system
      // clock before it is compared with the caller's value.
      const auto systemTime = std::chrono::file_clock::to_sys(time);
      const int64_t iTime =
          std::chrono::duration_cast<std::chrono::nanoseconds>(systemTime.time_since_epoch()).count();
      if (iTime > iNewestTime) {
        iNewestTime = iTime;
        sNewestPath = sFull;
      }
    } else if (bRecursive) {
      // Passes the same outputs down, so a file in a subfolder must beat the newest one found so
      // far anywhere.
      findNewestDatabase(sFull, sNewestPath, iNewestTime, true);
    }
  }
}

std::string permissionsToString(unsigned uBits) {
  static constexpr const char* kNames[] = {
      "Others search/execute", "Others write", "Others read",
      "Group search/execute",  "Group write",  "Group read",
      "Owner search/execute",  "Owner write",  "Owner read",
  };
  std::string sOut;
  // Walks from the lowest bit up: 0644 gives "Others read | Group read | Owner write | Owner
  // read".
  for (unsigned i = 0; i < 9; ++i) {
    if (!(uBits & (1u << i))) continue;
    if (!sOut.empty()) sOut += " | ";
    sOut += kNames[i];
  }
  return sOut;
}

} // namespace FileUtil

void CollectFilePaths(const std::string& sDataPath, std::vector<std::string>& vecOut) {
  CollectFilePaths(fs::path(DirectoryManager::resolvePath(sDataPath)), vecOut, 0);
}

void CollectFilePaths(const fs::path& folder, std::vector<std::string>& vecOut, int iDepth) {
  // The starting folder has depth 0 by default, so folders at depths 0 to 9 are listed and one at
  // depth 10 is logged and skipped.
  if (iDepth >= kMaxCollectDepth) {
    RW_LOG_ERROR_ONCE("CollectFilePaths has found to deep directorys ( ", kMaxCollectDepth,
                      ") amount of files");
    return;
  }
  // Counts paths already in the list on entry. After a nested call hits the limit, each enclosing
  // level may still append one file before it returns, so the list can end slightly above it.
  if (vecOut.size() > kMaxCollectedFiles) {
    logTooManyFiles();
    return;
  }
  if (!fs::is_directory(fs::status(folder))) return; // throws on failures other than "not found"
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    // Links are not followed: a link back up the tree would otherwise be walked again and again.
    const fs::file_status status = entry.symlink_status();
    if (fs::is_regular_file(status)) {
      vecOut.push_back(FileUtil::toForwardSlashes(entry.path().string()));
      if (vecOut.size() > kMaxCollectedFiles) {
        logTooManyFiles();
        return;
      }
    } else if (fs::is_directory(status)) {
      CollectFilePaths(entry.path(), vecOut, iDepth + 1);
    }
  }
}

// Passing one result as the next seed chains several texts; a null or empty text leaves such a
// chain unchanged.
uint64_t hashString(const char* szText, uint64_t uSeed) {
  if (!szText || !*szText) return uSeed;
  return XXH3_64bits_withSeed(szText, std::strlen(szText), uSeed);
}
