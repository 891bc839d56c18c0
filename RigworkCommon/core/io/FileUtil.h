#pragma once
// Small file services: path text helpers, file collection below a folder, the newest save
// database, the seeded text hash and bare file names. Any thread.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace FileUtil {

std::string toForwardSlashes(std::string_view path);
// Absolute (against the working directory) and lexically normalised: "\" counts as "/", "." and
// ".." segments are removed (".." never climbs above "/"), no symbolic link is followed, no
// length limit, no trailing "/". Data keys are not resolved here. Empty stays empty.
std::string normalisePath(std::string_view path);

// Whether a (data) path exists; a status failure other than "not found" is logged and gives false.
bool pathExists(const std::string& sPath);

// The part after the last "/" (or "\") and before the last "." that follows it by more than one
// character: "dir/name.ext" gives "name", "dir/.hidden" gives ".hidden", "a/b.c.d" gives "b.c".
std::string getFileNameWithoutExtension(std::string_view path);

// Looks at the "*.db" entries of a folder (case-insensitive, like the save folders were always
// matched); a file written later than iNewestTime replaces both outputs (ties keep the first).
// Times are nanoseconds since the Unix epoch; start with 0 and an empty path. Folders named
// "*.db" are searched too when bRecursive is set.
void findNewestDatabase(const std::string& sFolder, std::string& sNewestPath, int64_t& iNewestTime,
                        bool bRecursive);

// Names of the set permission bits from "Others search/execute" (1) up to "Owner read" (256),
// joined by " | ".
std::string permissionsToString(unsigned uBits);

} // namespace FileUtil

// Appends every regular file below folder ("/" separators), at most 10 levels deep and stopping
// once the list holds more than 250000 paths (each limit logged once). Symbolic links are not
// followed. Status and iteration failures other than "not found" throw filesystem errors.
void CollectFilePaths(const std::filesystem::path& folder, std::vector<std::string>& vecOut, int iDepth = 0);
// The same below a data path ("$GAME_DATA/..."), resolved through the directory manager.
void CollectFilePaths(const std::string& sDataPath, std::vector<std::string>& vecOut);

// XXH3 64-bit of the text with the seed; the seed itself for an empty text.
uint64_t hashString(const char* szText, uint64_t uSeed);
