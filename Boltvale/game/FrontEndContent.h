#pragma once
// What the front-end menus read of installed content: its name, author and description members,
// whether it is the player's own, and the name check of a new world. Main thread only.
#include "network/GameInfo.h"

#include <string>
#include <system_error>

class UgcBase;
namespace Json {
class Value;
}

// The description's "name" (the content's name), empty without one.
std::string getJsonName(const UgcBase& content);
// The author the workshop item names; empty for local content.
std::string getContentAuthor(const UgcBase& content);
// A member of the content's description file; the fallback when it is missing or not of its type.
bool getDescriptionBool(const UgcBase& content, const std::string& sKey, bool bFallback);
std::string getDescriptionString(const UgcBase& content, const std::string& sKey);
// The content's folder lies in the player's user folder.
bool isUserContent(const UgcBase& content);
// Removes a file or a whole folder tree at a data path (a path macro is resolved first), without
// following links inside it; the error, if any, is returned rather than thrown.
std::error_code removePathRecursive(const std::string& sDataPath);
// A name the player typed for a world: one that a file name can hold (not empty, no blank at either
// end, none of the characters a file name cannot hold).
bool isValidWorldName(const std::string& sName);
