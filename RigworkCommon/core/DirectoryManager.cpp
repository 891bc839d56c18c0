/*
 * Maps path keys to directories and turns data paths into wide file-system paths. addKey stores a
 * cleaned directory under an exclusive lock, and resolvePath looks the leading key up under a
 * shared one. One instance at a time publishes itself for the program.
 */
#include "core/DirectoryManager.h"

#include "core/Assert.h"
#include "core/Log.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <regex>

DirectoryManager* DirectoryManager::ms_pInstance = nullptr;

namespace {

std::string toForwardSlashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::wstring widen(const std::string& s) { return UTILS::utf8ToWide(s); }

} // namespace

DirectoryManager::DirectoryManager() {
  RW_ASSERT(ms_pInstance == nullptr);
  ms_pInstance = this;
}

DirectoryManager::~DirectoryManager() {
  RW_ASSERT(ms_pInstance == this);
  ms_pInstance = nullptr;
}

bool DirectoryManager::addKey(const std::string& sKey, const std::string& sDirectory) {
  static const std::regex s_keyPattern("\\$\\w+_DATA|CONTENT_[a-fA-F0-9-]{36}");
  if (!std::regex_search(sKey, s_keyPattern)) {
    RW_ASSERT_TEXT("0");
    return false;
  }
  std::unique_lock lock(m_mutex);
  // The first registration wins; a repeat does not change the directory.
  if (m_mapKeys.count(sKey)) return false;
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(std::filesystem::u8path(sDirectory), error);
  // Stored without a trailing slash, because the rest that resolvePath appends starts with one:
  // "/opt/Data" + "/a.png".
  std::string sFull = error ? sDirectory : full.lexically_normal().generic_string();
  while (sFull.size() > 1 && sFull.back() == '/') sFull.pop_back();
  m_mapKeys.emplace(sKey, toForwardSlashes(sFull));
  return true;
}

std::wstring DirectoryManager::resolvePath(const std::string& sPath) const {
  if (sPath.empty() || sPath[0] != '$') return widen(sPath);
  const std::string s = toForwardSlashes(sPath);
  // Without a slash the whole path is the key.
  const std::string sKey = s.substr(0, s.find('/'));
  {
    std::shared_lock lock(m_mutex);
    auto it = m_mapKeys.find(sKey);
    if (it != m_mapKeys.end()) return widen(it->second + s.substr(sKey.size()));
  }
  // An unknown key is not fatal: the path comes back with the key still in it.
  RW_LOG_ERROR("Unable to replace key for path: '", sPath, "'");
  return widen(s);
}

Uuid DirectoryManager::getContentUuidFromPath(const std::string& sPath, bool bLogUnresolved) {
  auto parseAfter = [&](size_t uPrefix, const char* szUnresolved) {
    // "DATA" in place of a uuid means the key was not yet made specific to one content, so the
    // result is nil.
    if (sPath.compare(uPrefix, 4, "DATA") == 0) {
      if (bLogUnresolved) RW_LOG_ERROR(szUnresolved);
      return Uuid();
    }
    return Uuid::fromString(std::string_view(sPath).substr(uPrefix, 36));
  };
  if (sPath.rfind("$CONTENT_", 0) == 0) return parseAfter(9, "Trying to get uuid from unresolved $CONTENT_DATA");
  if (sPath.rfind("$MOD_", 0) == 0) return parseAfter(5, "Trying to get uuid from unresolved $MOD_DATA");
  return Uuid();
}
