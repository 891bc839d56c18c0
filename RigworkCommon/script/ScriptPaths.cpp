/*
 * Answers the script loader's questions about data paths: which content a path belongs to, how a
 * report names it, whether its file stays under its root, and what its text is. The default
 * content and the name map are shared between threads under one mutex, taken exclusively by the
 * setters and shared by the lookups.
 */
#include "script/ScriptPaths.h"

#include "core/io/DirectoryManager.h"
#include "core/io/FileCache.h"
#include "script/LuaPreprocessor.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace fs = std::filesystem;

namespace ScriptPaths {

namespace {
std::shared_mutex s_mutex;
Uuid s_uidDefaultContent;
std::map<std::string, std::string> s_mapContentNames; // uuid text -> name
} // namespace

Uuid getGameDataContentUuid() { return Uuid::fromString("9d0cbd35-4d1a-4c9e-8b6e-2a55f0c1d7e3"); }

void setDefaultContentUuid(const Uuid& uid) {
  std::unique_lock lock(s_mutex);
  s_uidDefaultContent = uid;
}

Uuid getDefaultContentUuid() {
  std::shared_lock lock(s_mutex);
  return s_uidDefaultContent;
}

// The search is pinned to position 0, so "$CONTENT_" further inside a path does not count.
Uuid getContentUuidOfPath(const std::string& sPath) {
  if (sPath.rfind("$CONTENT_", 0) == 0) return DirectoryManager::getContentUuidFromPath(sPath);
  return getDefaultContentUuid();
}

void setContentName(const Uuid& uid, const std::string& sName) {
  std::unique_lock lock(s_mutex);
  s_mapContentNames[uid.toString()] = sName;
}

void forgetContentName(const Uuid& uid) {
  std::unique_lock lock(s_mutex);
  s_mapContentNames.erase(uid.toString());
}

std::string describeContent(const Uuid& uid) {
  const std::string sId = uid.toString();
  {
    std::shared_lock lock(s_mutex);
    auto it = s_mapContentNames.find(sId);
    // The result is built while the lock is held, since a writer could erase the entry. An empty
    // name counts as unknown, and a registered name wins over "the game".
    if (it != s_mapContentNames.end() && !it->second.empty()) return "'" + it->second + "'";
  }
  if (uid == getGameDataContentUuid()) return "the game";
  return "content " + sId;
}

bool staysInsideRoot(const std::string& sDataPath) {
  std::string sRoot;
  if (!DirectoryManager::getDirectoryForKey(DirectoryManager::findKeyForPath(sDataPath), sRoot)) return false;
  std::error_code error;
  const fs::path realRoot = fs::canonical(sRoot, error);
  if (error) return false;
  // Links are followed as far as the path exists; a missing tail is taken as written.
  const fs::path realFile = fs::weakly_canonical(DirectoryManager::getFullPath(sDataPath), error);
  if (error) return false;
  // Compares whole path components: with the root /data/mod, the file /data/mod2/a.lua fails at
  // "mod2", where a plain text prefix would match.
  auto itFile = realFile.begin();
  for (auto itRoot = realRoot.begin(); itRoot != realRoot.end(); ++itRoot, ++itFile)
    if (itFile == realFile.end() || *itFile != *itRoot) return false;
  return true;
}

// On failure iOutTime keeps its old value. The time is in ticks of the file clock, so it serves
// for comparison with other results of this function.
bool getFileModificationTime(const std::string& sDollarPath, int64_t& iOutTime) {
  std::error_code error;
  const auto time = fs::last_write_time(fs::path(DirectoryManager::getFullPath(sDollarPath)), error);
  if (error) return false;
  iOutTime = static_cast<int64_t>(time.time_since_epoch().count());
  return true;
}

std::shared_ptr<const std::string> readFile(const std::string& sDollarPath, uint32_t uFlags) {
  static std::once_flag s_once;
  // Installed before the first read goes out; threads arriving meanwhile wait in call_once.
  std::call_once(s_once, [] { FileCache::setPreprocessor(&preprocessLuaScript); });
  return FileCache::readFile(sDollarPath, uFlags, getScriptDefines());
}

const std::set<std::string>& getScriptDefines() {
  static const std::set<std::string> s_setDefines = {"QUESTS"};
  return s_setDefines;
}

} // namespace ScriptPaths
