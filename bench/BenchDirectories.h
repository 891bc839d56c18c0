#pragma once
// The directory keys of a bench program. The engine keeps one directory manager a process: every
// bench world of one program shares this one (two would each take the instance, and the first to
// go would leave the other's lookups to a freed manager).
#include "core/io/DirectoryManager.h"

#include <string>

class BenchDirectories {
public:
  // Points a key at a directory, replacing what an earlier world of the program gave it.
  static bool set(const std::string& sKey, const std::string& sDirectory) {
    instance();
    DirectoryManager::removeKey(sKey);
    return DirectoryManager::addKey(sKey, sDirectory);
  }

private:
  static DirectoryManager& instance() {
    static DirectoryManager s_directories;
    return s_directories;
  }
};
