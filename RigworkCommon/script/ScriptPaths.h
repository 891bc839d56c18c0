#pragma once
// What the script loader asks of the data paths: the core DirectoryManager and FileCache, plus
// the content the game's own files belong to and the names the preprocessor treats as defined.
#include "core/Uuid.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace ScriptPaths {

// The content the game's own files belong to (scripts under $GAME_DATA and the like); set by
// the content manager at start-up.
void setDefaultContentUuid(const Uuid& uid);
Uuid getDefaultContentUuid();
// The content id of the built-in game data: the default content of the game and of the tools.
Uuid getGameDataContentUuid();
// The uuid of a "$CONTENT_<uuid>" path, else the default content.
Uuid getContentUuidOfPath(const std::string& sPath);

// The names of the content packages scripts run for, so that a report about a script names the
// mod a player knows; kept by the content manager as it registers and drops contents.
void setContentName(const Uuid& uid, const std::string& sName);
void forgetContentName(const Uuid& uid);
// "'<name>'" of a known content, "the game" for the game's own scripts, else "content <uuid>".
std::string describeContent(const Uuid& uid);

// True when the file a data path names, with every symbolic link on the way followed, still lies
// inside the directory of the path's key. The textual checks cannot see a link inside a content
// package that points out of it; every file a script opens goes through here as well.
bool staysInsideRoot(const std::string& sDataPath);

bool getFileModificationTime(const std::string& sDollarPath, int64_t& iOutTime);

// Reads a script text through the file cache (FileReadFlags); null or empty when missing or refused.
std::shared_ptr<const std::string> readFile(const std::string& sDollarPath, uint32_t uFlags);

// The process-wide names the script preprocessor treats as defined ("QUESTS").
const std::set<std::string>& getScriptDefines();

} // namespace ScriptPaths
