#pragma once
// The data-path services the script loader stands on: data roots by key ("$GAME_DATA",
// "$CONTENT_<uuid>"), content placeholders, normalisation and the cached text reads of script
// files. Thread-safe.
#include "core/Uuid.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace ScriptPaths {

// Registers a data root; the first registration of a key wins.
bool addKey(const std::string& sKey, const std::string& sDirectory);
void clearKeys();
// The content the game's own files belong to (scripts under $GAME_DATA and the like).
void setDefaultContentUuid(const Uuid& uid);
Uuid getDefaultContentUuid();

// "$CONTENT_DATA/..." or "$MOD_DATA/..." with "$CONTENT_<uuid>" for a non-nil content.
std::string expandContentPath(const std::string& sPath, const Uuid& uidContent);
// A data path resolved against its root, absolute, with "." and ".." removed; the input when the
// key is not registered.
std::string getFullPath(const std::string& sPath);
// The root that holds an absolute path (a whole-folder prefix), with its key and directory.
bool getKeyAndDirectory(const std::string& sFullPath, std::string& sOutKey, std::string& sOutDirectory);
// Expands the content placeholders in place and checks that the path stays inside the root it
// names; false (path unchanged) otherwise.
bool resolveContentPath(std::string& sPath, const Uuid& uidContent);
// The uuid of a "$CONTENT_<uuid>" path, else the default content.
Uuid getContentUuidOfPath(const std::string& sPath);

bool getFileModificationTime(const std::string& sDollarPath, int64_t& iOutTime);

namespace ReadFlags {
enum : uint32_t { UseCache = 1, StoreInCache = 2, Preprocess = 8 };
}
// Reads a text file; null when it is missing or refused.
std::shared_ptr<const std::string> readFile(const std::string& sDollarPath, uint32_t uFlags,
                                            const std::set<std::string>& setDefines);
void clearFileCache();

// The process-wide names the script preprocessor treats as defined ("QUESTS").
const std::set<std::string>& getScriptDefines();

} // namespace ScriptPaths
