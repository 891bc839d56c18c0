#include "ugc/ContentPaths.h"

#include "core/io/DirectoryManager.h"

std::string makeContentDataPath(const std::string& sPath, const std::string& sPackageKey) {
  // A file of the game's data or of another package keeps the key that reaches it: the package
  // needs that one installed, wherever it lies.
  if (sPackageKey.empty() || sPath.empty() || DirectoryManager::findKeyForPath(sPath) != sPackageKey)
    return sPath;
  return DirectoryManager::toContentDataPath(sPath);
}
