#pragma once
// Data paths: texts that begin with a path macro such as "$GAME_DATA" or "$CONTENT_" and a uuid.
// The directory manager knows the directory of each macro (a key) and resolves data paths to
// file-system paths. Lookups may run on any thread; keys are only added.
#include "core/Uuid.h"

#include <shared_mutex>
#include <string>
#include <unordered_map>

class DirectoryManager {
public:
  DirectoryManager();
  ~DirectoryManager();
  DirectoryManager(const DirectoryManager&) = delete;
  DirectoryManager& operator=(const DirectoryManager&) = delete;

  // Registers a key ("$GAME_DATA", "$CONTENT_<uuid>"); false when it is malformed or known.
  bool addKey(const std::string& sKey, const std::string& sDirectory);
  // A data path to its file-system path; other paths are returned unchanged.
  std::wstring resolvePath(const std::string& sPath) const;

  // The uuid of a "$CONTENT_<uuid>" (or "$MOD_<uuid>") path; nil for every other path.
  static Uuid getContentUuidFromPath(const std::string& sPath, bool bLogUnresolved = false);

  static DirectoryManager* ms_pInstance;

private:
  mutable std::shared_mutex m_mutex;
  std::unordered_map<std::string, std::string> m_mapKeys;
};
