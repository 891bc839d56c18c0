#pragma once
// The one place that knows which directory each data path key ("$GAME_DATA", "$CONTENT_<uuid>",
// ...) stands for. Data paths are "<key>/<path below the root>", UTF-8 with "/" separators.
// Resolves them to file-system paths and back, checks that a path stays inside its root, and
// swaps the content placeholders ("$CONTENT_DATA", "$MOD_DATA") for the key of one content item.
//
// All operations are static and use the one instance; lookups take a shared lock and may run on
// any thread, addKey takes it exclusively. Without an instance every key is unknown.
#include "core/Uuid.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

class DirectoryManager {
public:
  DirectoryManager();
  ~DirectoryManager();
  DirectoryManager(const DirectoryManager&) = delete;
  DirectoryManager& operator=(const DirectoryManager&) = delete;

  // Registers a key for a file-system directory (stored absolute and normalised). False, with the
  // assertion "0", when the key does not look like a data key; false when it is already
  // registered (the first directory stays) or when the directory is itself a data path.
  static bool addKey(const std::string& sKey, const std::string& sDirectory);
  // Forgets a key; nothing happens for one that is not registered.
  static void removeKey(const std::string& sKey);

  // The key a path lies under, or the empty text. A "$" path names its key before the first "/";
  // a file-system path is matched against the registered directories (longest wins), which must
  // be followed by "/" or the end, so "Data2" is not inside "Data".
  static std::string findKeyForPath(const std::string& sPath);
  static bool getKeyAndDirectory(const std::string& sPath, std::string& sKey, std::string& sDirectory);
  static bool getContentKeyForPath(const std::string& sPath, std::string& sKey);
  static bool getDirectoryForKey(const std::string& sKey, std::string& sDirectory);
  // Every registered directory (absolute, normalised), in no particular order.
  static std::vector<std::string> getKeyDirectories();
  // Whether the path begins with a registered "$" key (a data path that resolves).
  static bool isMacroPath(const std::string& sPath);

  // Data path to file-system path; anything not beginning with "$" is returned unchanged. An
  // unregistered key is logged and the text is returned with it, so the caller's open fails.
  static std::string resolvePath(const std::string& sPath);
  // resolvePath, then absolute and lexically normalised ("." and ".." removed, no length limit,
  // no symbolic link followed), "\" counted as "/", no trailing "/".
  static std::string getFullPath(const std::string& sPath);
  // File-system (or data) path to data path; the empty text when no root holds it.
  static std::string replacePathWithKey(const std::string& sPath, bool bLogFailure);
  static std::string toContentDataPath(const std::string& sPath);

  static std::string replaceContentKey(const std::string& sPath, const std::string& sKey);
  static std::string expandContentPath(const std::string& sPath, const Uuid& contentUuid);
  static std::string upgradeTilePath(const std::string& sPath);
  static bool isUnresolvedContentPath(const std::string& sPath);
  static Uuid getContentUuidFromPath(const std::string& sPath, bool bLogUnresolved = false);

  // True when the data path, resolved and normalised, still lies under the key it names. Paths
  // from data, scripts and the network go through here before they are opened.
  static bool validatePath(const std::string& sPath, const std::string& sContentKey);
  // Validation for a file of one content item: its placeholders are checked against (and, on
  // success, replaced by) the item's key when that item is registered.
  static bool resolveContentPath(std::string& sPath, const Uuid& contentUuid);

  static bool pathExists(const std::string& sPath);
  static std::error_code createDirectories(const std::string& sPath);
  // Permission bits (0777 mask); 0 and an error line when the status cannot be read.
  static unsigned getPermissions(const std::string& sPath);

  // The path itself when it exists, else the same file under another of the game's data roots
  // that the filter accepts, else the path unchanged.
  using AcceptFunction = std::function<bool(const std::string& sPath, const std::string& sCandidate)>;
  static std::string findInOtherDataRoots(const std::string& sPath, const AcceptFunction& accept);

  // The one instance, null outside its life; the static operations use it.
  static DirectoryManager* ms_pInstance;

private:
  struct Impl;
  std::unique_ptr<Impl> m_pImpl;
};

// "<file name>:<line> <message>" as an error line.
void logErrorWithLocation(const char* szFile, int iLine, std::string_view message);
