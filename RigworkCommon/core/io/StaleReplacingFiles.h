#pragma once
// The files a replacing write leaves beside its target when its process is killed between making
// its own file and renaming it (".part<pid>-<tid>"): nothing else ever removes them, so the next
// write of that target does.
#include <cstddef>
#include <string>

namespace FileUtil {

// Removes the replacing files of sPath (a file-system path) whose process no longer runs; those of
// a running process (another writer of the same file, or this one) are left alone. Returns how
// many it removed; each is logged.
size_t removeStaleReplacingFiles(const std::string& sPath);

} // namespace FileUtil
