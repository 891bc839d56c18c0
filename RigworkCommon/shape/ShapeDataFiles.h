#pragma once
// File access of the shape database readers: data paths resolved through the directory manager,
// whole-file reads and the content-path rewriting of mod files.
#include "core/Uuid.h"

#include <cstdint>
#include <string>

namespace Json {
class Value;
}

namespace shapefiles {

// The whole file of a data path; empty when it is missing or cannot be read.
std::string readText(const std::string& sPath);
// The same, telling a missing or unreadable file (bFound false) from an empty one.
std::string readText(const std::string& sPath, bool& bFound);
// Reads and parses a JSON file; false after logging "Failed to parse '...'" (with the reason).
bool loadJson(const std::string& sPath, Json::Value& out);
// Parses a text; false with the parser's formatted messages in sErrors.
bool parseJson(const std::string& sText, Json::Value& out, std::string& sErrors);
// Data-root flag of a path: 1 $GAME_DATA, 2 $CHALLENGE_DATA, 4 $SURVIVAL_DATA, 8 content, 0 other.
uint32_t getPathRootFlag(const std::string& sPath);
// The content uuid of a "$CONTENT_<uuid>" path; nil for every other path.
Uuid getContentUuidFromPath(const std::string& sPath);
// Rewrites every "$CONTENT_DATA" or "$MOD_DATA" string of a document to the content's own key.
void resolveContentPathsInJson(Json::Value& value, const Uuid& contentUuid);

} // namespace shapefiles
