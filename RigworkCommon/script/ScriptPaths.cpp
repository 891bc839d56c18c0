#include "script/ScriptPaths.h"

#include "core/Log.h"
#include "script/LuaPreprocessor.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <unordered_map>

namespace fs = std::filesystem;

namespace ScriptPaths {

namespace {
std::shared_mutex s_keyMutex;
std::unordered_map<std::string, std::string> s_mapKeys;
Uuid s_uidDefaultContent;

std::mutex s_cacheMutex;
std::unordered_map<std::string, std::shared_ptr<const std::string>> s_mapCache;

// A file that builds this much text out of character codes is obfuscated code; refuse it.
constexpr size_t kMaxStringCharCalls = 100;

std::string toForwardSlashes(std::string s) {
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

std::string normalise(const std::string& sPath) {
  std::error_code error;
  fs::path path = fs::absolute(fs::path(sPath), error);
  if (error) return sPath;
  std::string sRes = path.lexically_normal().generic_string();
  while (sRes.size() > 1 && sRes.back() == '/') sRes.pop_back();
  return sRes;
}

bool startsWithPlaceholder(const std::string& sPath) {
  const size_t uSlash = sPath.find('/');
  if (uSlash == std::string::npos) return false;
  const std::string sFirst = sPath.substr(0, uSlash);
  return sFirst == "$CONTENT_DATA" || sFirst == "$MOD_DATA";
}
} // namespace

bool addKey(const std::string& sKey, const std::string& sDirectory) {
  std::unique_lock lock(s_keyMutex);
  return s_mapKeys.emplace(sKey, normalise(toForwardSlashes(sDirectory))).second;
}

void clearKeys() {
  std::unique_lock lock(s_keyMutex);
  s_mapKeys.clear();
}

void setDefaultContentUuid(const Uuid& uid) {
  std::unique_lock lock(s_keyMutex);
  s_uidDefaultContent = uid;
}

Uuid getDefaultContentUuid() {
  std::shared_lock lock(s_keyMutex);
  return s_uidDefaultContent;
}

std::string expandContentPath(const std::string& sPath, const Uuid& uidContent) {
  if (uidContent.isNil() || !startsWithPlaceholder(sPath)) return sPath;
  return "$CONTENT_" + uidContent.toString() + sPath.substr(sPath.find('/'));
}

std::string getFullPath(const std::string& sPath) {
  const std::string s = toForwardSlashes(sPath);
  if (s.empty() || s[0] != '$') return normalise(s);
  const size_t uSlash = s.find('/');
  const std::string sKey = s.substr(0, uSlash);
  std::string sDirectory;
  {
    std::shared_lock lock(s_keyMutex);
    auto itr = s_mapKeys.find(sKey);
    if (itr == s_mapKeys.end()) return s;
    sDirectory = itr->second;
  }
  return normalise(sDirectory + (uSlash == std::string::npos ? std::string() : s.substr(uSlash)));
}

bool getKeyAndDirectory(const std::string& sFullPath, std::string& sOutKey, std::string& sOutDirectory) {
  std::shared_lock lock(s_keyMutex);
  size_t uBest = 0;
  bool bFound = false;
  for (const auto& [sKey, sDirectory] : s_mapKeys) {
    // A root matches whole folders only: "Data2" does not lie under "Data".
    const bool bInside = sFullPath.size() > sDirectory.size() && sFullPath.compare(0, sDirectory.size(), sDirectory) == 0 &&
                         sFullPath[sDirectory.size()] == '/';
    if (bInside && sDirectory.size() >= uBest) {
      uBest = sDirectory.size();
      sOutKey = sKey;
      sOutDirectory = sDirectory;
      bFound = true;
    }
  }
  return bFound;
}

bool resolveContentPath(std::string& sPath, const Uuid& uidContent) {
  std::string s = toForwardSlashes(sPath);
  if (s.empty() || s[0] != '$') return false;
  s = expandContentPath(s, uidContent);
  const std::string sOwnKey = s.substr(0, s.find('/'));
  std::string sKey, sDirectory;
  if (!getKeyAndDirectory(getFullPath(s), sKey, sDirectory) || sKey != sOwnKey) return false;
  sPath = s;
  return true;
}

Uuid getContentUuidOfPath(const std::string& sPath) {
  static const std::string sPrefix = "$CONTENT_";
  if (sPath.compare(0, sPrefix.size(), sPrefix) == 0 && sPath.compare(sPrefix.size(), 4, "DATA") != 0) {
    Uuid uid;
    if (Uuid::tryParse(sPath.substr(sPrefix.size(), 36), uid)) return uid;
    return UidNil;
  }
  return getDefaultContentUuid();
}

bool getFileModificationTime(const std::string& sDollarPath, int64_t& iOutTime) {
  std::error_code error;
  const auto time = fs::last_write_time(fs::path(getFullPath(sDollarPath)), error);
  if (error) return false;
  iOutTime = static_cast<int64_t>(time.time_since_epoch().count());
  return true;
}

std::shared_ptr<const std::string> readFile(const std::string& sDollarPath, uint32_t uFlags,
                                            const std::set<std::string>& setDefines) {
  if (uFlags & ReadFlags::UseCache) {
    std::lock_guard lock(s_cacheMutex);
    auto itr = s_mapCache.find(sDollarPath);
    if (itr != s_mapCache.end()) return itr->second;
  }
  std::ifstream file(fs::path(getFullPath(sDollarPath)), std::ios::binary);
  if (!file) return nullptr;
  std::ostringstream text;
  text << file.rdbuf();
  std::string sText = text.str();

  size_t uCount = 0;
  for (size_t uPos = sText.find("..string.char"); uPos != std::string::npos; uPos = sText.find("..string.char", uPos + 1)) {
    if (++uCount > kMaxStringCharCalls) {
      RW_LOG_ERROR("File failed call point: ", sDollarPath);
      return nullptr;
    }
  }
  if (uFlags & ReadFlags::Preprocess) sText = preprocessLuaScript(sText, setDefines);
  auto pText = std::make_shared<const std::string>(std::move(sText));
  if (uFlags & ReadFlags::StoreInCache) {
    std::lock_guard lock(s_cacheMutex);
    s_mapCache[sDollarPath] = pText;
  }
  return pText;
}

void clearFileCache() {
  std::lock_guard lock(s_cacheMutex);
  s_mapCache.clear();
}

const std::set<std::string>& getScriptDefines() {
  static const std::set<std::string> s_setDefines = {"QUESTS"};
  return s_setDefines;
}

} // namespace ScriptPaths
