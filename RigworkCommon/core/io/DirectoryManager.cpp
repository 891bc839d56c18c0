/*
 * Keeps a table from path keys such as "$GAME_DATA" to directories and converts paths between key
 * form and file-system form. The functions reach the table through the one registered instance, so
 * it must exist before keys are added; without it, lookups find nothing. In one direction
 * resolvePath swaps the leading key for its directory and getFullPath normalises the result; in
 * the other, findKeyForPath looks for the registered directory that contains a path. validatePath
 * uses both directions to check that a path stays under its own key.
 */
#include "core/io/DirectoryManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/FileUtil.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <regex>
#include <shared_mutex>
#include <unordered_map>

namespace fs = std::filesystem;

DirectoryManager* DirectoryManager::ms_pInstance = nullptr;

namespace {
// Lets the key map be probed with a view of the path, without copying the key out first.
struct KeyHash {
  using is_transparent = void;
  // Equal text hashes the same as a string or a view, so a view finds the entry stored under a
  // string.
  size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};
} // namespace

struct DirectoryManager::Impl {
  // Shared for lookups, exclusive for changes. It is not recursive, so code holding it must not
  // call another function here that locks it.
  std::shared_mutex lock;
  std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>>
      mapDirectories; // key -> absolute directory
};

namespace {

constexpr std::string_view kContentPlaceholder = "$CONTENT_DATA";
constexpr std::string_view kModPlaceholder = "$MOD_DATA";
// Also matches the "$CONTENT_DATA" placeholder, so a match alone does not prove that an id
// follows.
constexpr std::string_view kContentPrefix = "$CONTENT_";

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::string_view firstSegment(std::string_view path) {
  const size_t uSlash = path.find('/');
  return uSlash == std::string_view::npos ? path : path.substr(0, uSlash);
}

// Whether full lies in directory: equal, or continuing with "/" right after it.
bool liesUnder(const std::string& sFull, const std::string& sDirectory) {
  // An empty directory would otherwise be a prefix of every path.
  if (sDirectory.empty() || sDirectory.size() > sFull.size()) return false;
  if (sFull.compare(0, sDirectory.size(), sDirectory) != 0) return false;
  // The match must end at a segment border: "/g/mod" holds "/g/mod/a" but not "/g/mods/a".
  return sFull.size() == sDirectory.size() || sDirectory.back() == '/' || sFull[sDirectory.size()] == '/';
}

} // namespace

DirectoryManager::DirectoryManager() : m_pImpl(std::make_unique<Impl>()) {
  RW_ASSERT(ms_pInstance == nullptr);
  ms_pInstance = this;
}

DirectoryManager::~DirectoryManager() {
  RW_ASSERT(ms_pInstance == this);
  if (ms_pInstance == this) ms_pInstance = nullptr;
}

// Registers a key once: emplace keeps an existing entry and the call returns false, so changing a
// directory needs removeKey first.
bool DirectoryManager::addKey(const std::string& sKey, const std::string& sDirectory) {
  static const std::regex s_keyPattern(R"(\$\w+_DATA|CONTENT_[a-fA-F0-9-]{36})");
  if (!std::regex_search(sKey, s_keyPattern)) {
    RW_ASSERT_TEXT("0");
    return false;
  }
  if (!ms_pInstance) return false;
  // resolvePath substitutes only once, so a directory that itself began with a key would never be
  // resolved.
  if (sDirectory.empty() || sDirectory[0] == '$') {
    RW_LOG_ERROR("Key directory must be a file-system path: '", sDirectory, "'");
    return false;
  }
  // Normalised before the lock is taken: it resolves nothing, so it needs no lookup.
  std::string sFull = FileUtil::normalisePath(sDirectory);
  std::unique_lock<std::shared_mutex> lock(ms_pInstance->m_pImpl->lock);
  return ms_pInstance->m_pImpl->mapDirectories.emplace(sKey, std::move(sFull)).second;
}

void DirectoryManager::removeKey(const std::string& sKey) {
  if (!ms_pInstance) return;
  std::unique_lock<std::shared_mutex> lock(ms_pInstance->m_pImpl->lock);
  ms_pInstance->m_pImpl->mapDirectories.erase(sKey);
}

// Returns copies made under the lock, in no particular order. Two keys for one directory give it
// twice.
std::vector<std::string> DirectoryManager::getKeyDirectories() {
  std::vector<std::string> vecDirectories;
  if (!ms_pInstance) return vecDirectories;
  std::shared_lock<std::shared_mutex> lock(ms_pInstance->m_pImpl->lock);
  for (const auto& [sKey, sDirectory] : ms_pInstance->m_pImpl->mapDirectories)
    vecDirectories.push_back(sDirectory);
  return vecDirectories;
}

// Leaves sDirectory untouched when the key is unknown or there is no instance.
bool DirectoryManager::getDirectoryForKey(const std::string& sKey, std::string& sDirectory) {
  if (!ms_pInstance) return false;
  std::shared_lock<std::shared_mutex> lock(ms_pInstance->m_pImpl->lock);
  const auto it = ms_pInstance->m_pImpl->mapDirectories.find(sKey);
  if (it == ms_pInstance->m_pImpl->mapDirectories.end()) return false;
  sDirectory = it->second;
  return true;
}

// True only for a registered key followed by a separator: the bare key "$GAME_DATA" gives false,
// because findKeyForPath needs the slash.
bool DirectoryManager::isMacroPath(const std::string& sPath) {
  return !sPath.empty() && sPath[0] == '$' && !findKeyForPath(sPath).empty();
}

// Returns an empty string when no key fits. A path in key form is judged by its first segment
// alone; any other path is compared with the registered directories.
std::string DirectoryManager::findKeyForPath(const std::string& sPath) {
  if (sPath.empty() || !ms_pInstance) return {};
  if (sPath[0] == '$') {
    const std::string s = FileUtil::toForwardSlashes(sPath);
    const size_t uSlash = s.find('/');
    if (uSlash == std::string::npos) return {};
    std::string sKey = s.substr(0, uSlash);
    std::string sDirectory;
    return getDirectoryForKey(sKey, sDirectory) ? sKey : std::string();
  }
  // Must come before the lock, since getFullPath goes through resolvePath, which takes the same
  // mutex.
  const std::string sFull = getFullPath(sPath);
  std::shared_lock<std::shared_mutex> lock(ms_pInstance->m_pImpl->lock);
  const std::string* pBestKey = nullptr;
  size_t uBestLength = 0;
  for (const auto& [sKey, sDirectory] : ms_pInstance->m_pImpl->mapDirectories) {
    // The longest directory wins: with "/g" and "/g/mods" registered, "/g/mods/a" belongs to the
    // second. On equal length the first one met stays, and map order is unspecified.
    if (liesUnder(sFull, sDirectory) && (!pBestKey || sDirectory.size() > uBestLength)) {
      pBestKey = &sKey;
      uBestLength = sDirectory.size();
    }
  }
  // The key is copied out while the lock is still held; pBestKey points into the map and could
  // dangle afterwards.
  return pBestKey ? *pBestKey : std::string();
}

// The two lookups lock separately, so a key removed in between makes the second fail and the call
// return false. Both outputs are written only on success.
bool DirectoryManager::getKeyAndDirectory(const std::string& sPath, std::string& sKey,
                                          std::string& sDirectory) {
  const std::string sFound = findKeyForPath(sPath);
  if (sFound.empty() || !getDirectoryForKey(sFound, sDirectory)) return false;
  sKey = sFound;
  return true;
}

bool DirectoryManager::getContentKeyForPath(const std::string& sPath, std::string& sKey) {
  std::string sFound = findKeyForPath(sPath);
  if (!startsWith(sFound, kContentPrefix)) return false;
  sKey = std::move(sFound);
  return true;
}

// Replaces a leading key with its directory and returns paths without a leading '$' unchanged. An
// unknown key is logged and stays in the result, so callers can still see the '$'.
std::string DirectoryManager::resolvePath(const std::string& sPath) {
  if (sPath.empty() || sPath[0] != '$') return sPath;
  // Without a separator this is npos, and the whole path is taken as the key, so a bare key
  // resolves to its directory.
  const size_t uSlash = sPath.find_first_of("/\\");
  const std::string_view key = std::string_view(sPath).substr(0, uSlash);
  std::string sOut;
  // Stays npos when the key is not found, which lets the error be logged after the lock is
  // released.
  size_t uRootLength = std::string::npos;
  if (ms_pInstance) {
    std::shared_lock<std::shared_mutex> lock(ms_pInstance->m_pImpl->lock);
    const auto it = ms_pInstance->m_pImpl->mapDirectories.find(key);
    if (it != ms_pInstance->m_pImpl->mapDirectories.end()) {
      sOut.reserve(it->second.size() + sPath.size() - key.size());
      sOut = it->second;
      uRootLength = sOut.size();
    }
  }
  if (uRootLength == std::string::npos) {
    RW_LOG_ERROR("Unable to replace key for path: '", sPath, "'");
    return FileUtil::toForwardSlashes(sPath);
  }
  // The appended rest keeps its leading separator: with "$GAME_DATA" at "/g", "$GAME_DATA\a\b"
  // becomes "/g\a\b", then "/g/a/b" after the replace below.
  sOut.append(sPath, key.size(), std::string::npos);
  std::replace(sOut.begin() + static_cast<std::ptrdiff_t>(uRootLength), sOut.end(), '\\', '/');
  return sOut;
}

std::string DirectoryManager::getFullPath(const std::string& sPath) {
  return FileUtil::normalisePath(resolvePath(sPath));
}

// Turns a location back into key form: with "$GAME_DATA" at "/g", "/g/a.png" becomes
// "$GAME_DATA/a.png". Returns an empty string if no key fits.
std::string DirectoryManager::replacePathWithKey(const std::string& sPath, bool bLogFailure) {
  if (sPath.empty()) return {};
  const std::string sFull = getFullPath(sPath);
  std::string sKey, sDirectory;
  if (!getKeyAndDirectory(sFull, sKey, sDirectory)) {
    if (bLogFailure) RW_LOG_WARNING("Unable to find suitable key for path: ", sPath);
    return {};
  }
  return sKey + sFull.substr(sDirectory.size());
}

// Paths under a content key get the "$CONTENT_DATA" placeholder in its place. Other file-system
// paths get their own key, and paths already in key form or without a key come back unchanged.
std::string DirectoryManager::toContentDataPath(const std::string& sPath) {
  const std::string sKey = findKeyForPath(sPath);
  std::string sDirectory;
  if (sKey.empty() || !getDirectoryForKey(sKey, sDirectory)) return sPath;
  const bool bDataPath = sPath[0] == '$';
  const std::string sFull = bDataPath ? sPath : getFullPath(sPath);
  if (sKey.find(kContentPrefix) != std::string::npos) {
    // What is cut off depends on the form: the key's length for a key path, the directory's length
    // for a full path.
    const size_t uCut = bDataPath ? sKey.size() : sDirectory.size();
    return std::string(kContentPlaceholder) + sFull.substr(uCut);
  }
  if (bDataPath) return sPath;
  return sKey + sFull.substr(sDirectory.size());
}

// Swaps a placeholder first segment for sKey and leaves other paths alone. Only '/' ends the
// segment, so validatePath converts backslashes before calling this.
std::string DirectoryManager::replaceContentKey(const std::string& sPath, const std::string& sKey) {
  const size_t uSlash = sPath.find('/');
  if (uSlash == std::string::npos) return sPath;
  const std::string_view first = std::string_view(sPath).substr(0, uSlash);
  if (first != kContentPlaceholder && first != kModPlaceholder) return sPath;
  return sKey + sPath.substr(uSlash);
}

std::string DirectoryManager::expandContentPath(const std::string& sPath, const Uuid& contentUuid) {
  if (contentUuid.isNil()) return sPath;
  // Only a coarse test: "$CONTENT_DATABASE/a" passes it, but replaceContentKey compares the whole
  // segment and returns it unchanged.
  if (startsWith(sPath, kContentPlaceholder) || startsWith(sPath, kModPlaceholder))
    return replaceContentKey(sPath, std::string(kContentPrefix) + contentUuid.toString());
  return sPath;
}

std::string DirectoryManager::upgradeTilePath(const std::string& sPath) {
  if (!startsWith(sPath, "$TILE_")) return sPath;
  // 6 is the length of "$TILE_", so "$TILE_ab/c" becomes "$CONTENT_ab/c".
  return std::string(kContentPrefix) + sPath.substr(6);
}

bool DirectoryManager::isUnresolvedContentPath(const std::string& sPath) {
  const size_t uSlash = sPath.find('/');
  if (uSlash == std::string::npos) return false;
  const std::string_view first = std::string_view(sPath).substr(0, uSlash);
  return first == kContentPlaceholder || first == kModPlaceholder;
}

Uuid DirectoryManager::getContentUuidFromPath(const std::string& sPath, bool bLogUnresolved) {
  struct Prefix {
    std::string_view prefix;
    const char* szUnresolved;
  };
  static constexpr Prefix kPrefixes[] = {
      {"$CONTENT_", "Trying to get uuid from unresolved $CONTENT_DATA"},
      {"$MOD_", "Trying to get uuid from unresolved $MOD_DATA"},
  };
  for (const Prefix& p : kPrefixes) {
    if (!startsWith(sPath, p.prefix)) continue;
    const std::string_view rest = std::string_view(sPath).substr(p.prefix.size());
    // Tested before parsing, because the placeholders share their prefixes with real ids.
    if (startsWith(rest, "DATA")) {
      if (bLogUnresolved) RW_LOG_ERROR(p.szUnresolved);
      return UidNil;
    }
    // 36 characters is the length of a hyphenated UUID; substr takes less if the path is shorter.
    return Uuid::fromString(rest.substr(0, 36));
  }
  return UidNil;
}

// Resolves the path, then asks which key owns the resulting location. That key must equal the
// path's own first segment, so a path that lands in another key's directory is refused, even a
// nested one.
bool DirectoryManager::validatePath(const std::string& sPath, const std::string& sContentKey) {
  if (sPath.empty() || sPath[0] != '$') return false;
  // The file system would stop at a NUL, the check would not: never let the two disagree.
  if (sPath.find('\0') != std::string::npos) return false;
  std::string s = FileUtil::toForwardSlashes(sPath);
  if (!sContentKey.empty()) s = replaceContentKey(s, sContentKey);
  const std::string sOwnKey(firstSegment(s));
  const std::string sFull = getFullPath(s);
  // A remaining '$' means resolvePath did not know the key.
  if (sFull.empty() || sFull[0] == '$') return false;
  const std::string sFound = findKeyForPath(sFull);
  return !sFound.empty() && (sOwnKey.empty() || sFound == sOwnKey);
}

// Rewrites sPath only after validation succeeds; on failure the caller's path is unchanged.
bool DirectoryManager::resolveContentPath(std::string& sPath, const Uuid& contentUuid) {
  std::string sKey;
  if (!contentUuid.isNil()) {
    // Content items register "$CONTENT_<local id>" for their folder; an item that is not
    // registered has no root to check against.
    const std::string sCandidate = std::string(kContentPrefix) + contentUuid.toString();
    std::string sDirectory;
    if (getDirectoryForKey(sCandidate, sDirectory)) sKey = sCandidate;
  }
  // With an empty sKey a placeholder is not replaced, so it passes only if registered as a key
  // itself.
  if (!validatePath(sPath, sKey)) return false;
  if (!contentUuid.isNil() && !sKey.empty()) sPath = replaceContentKey(sPath, sKey);
  return true;
}

bool DirectoryManager::pathExists(const std::string& sPath) {
  std::error_code error;
  // The error_code overload does not throw; a status of type none counts as not existing.
  return fs::exists(fs::status(resolvePath(sPath), error));
}

std::error_code DirectoryManager::createDirectories(const std::string& sPath) {
  const std::string sResolved = resolvePath(sPath);
  std::error_code error;
  fs::create_directories(sResolved, error);
  if (error) return error;
  // Confirms that the result really is a directory, so a file with that name is reported as
  // not_a_directory.
  if (!fs::is_directory(sResolved, error))
    return error ? error : std::make_error_code(std::errc::not_a_directory);
  return {};
}

unsigned DirectoryManager::getPermissions(const std::string& sPath) {
  std::error_code error;
  const fs::file_status status = fs::status(resolvePath(sPath), error);
  // Checked before error, which may also be set for a missing file; a missing file thus returns 0
  // without a log entry.
  if (status.type() == fs::file_type::not_found) return 0;
  if (error) {
    RW_LOG_ERROR("failed to get permissions: '", sPath, "' errorcode: ", error.message());
    return 0;
  }
  // Keeps the nine read, write and execute bits and drops the special ones: 04755 becomes 0755.
  return static_cast<unsigned>(status.permissions() & fs::perms::mask) & 0777u;
}

// Looks for a missing file at the same relative path under the other roots, in array order. The
// first candidate that exists and is accepted wins; an empty accept takes any. If none fits, sPath
// is returned.
std::string DirectoryManager::findInOtherDataRoots(const std::string& sPath, const AcceptFunction& accept) {
  if (FileUtil::pathExists(sPath)) return sPath;
  const size_t uSlash = sPath.find('/');
  if (uSlash == std::string::npos) return sPath;
  const std::string_view key = std::string_view(sPath).substr(0, uSlash);
  const std::string sRest = sPath.substr(uSlash);
  static constexpr std::string_view kRoots[] = {"$GAME_DATA", "$SURVIVAL_DATA", "$CHALLENGE_DATA",
                                                "$FUTURE_DATA", "$TEST_DATA"};
  for (std::string_view root : kRoots) {
    if (root == key) continue;
    std::string sDirectory;
    // Skipping here also avoids the error resolvePath would log for an unknown key.
    if (!getDirectoryForKey(std::string(root), sDirectory)) continue; // unknown roots cannot hold it
    const std::string sCandidate = std::string(root) + sRest;
    if (pathExists(sCandidate) && (!accept || accept(sPath, sCandidate))) return sCandidate;
  }
  return sPath;
}

// Passes on the caller's file and line, so the entry points there instead of at this function.
void logErrorWithLocation(const char* szFile, int iLine, std::string_view message) {
  UTILS::logError(szFile, iLine, message);
}
