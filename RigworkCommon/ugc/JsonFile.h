#pragma once
// Reading and replacing the small JSON files of this folder. A write goes to a sibling temporary
// file that is renamed over the target, so a crash mid-write never leaves a half-written file.
#include <string>

namespace Json {
class Value;
}

namespace ugc {

enum class JsonReadResult { Ok, Missing, Malformed };

// sError receives the reader's formatted messages for a malformed file.
JsonReadResult readJsonFile(const std::string& sPath, Json::Value& root, std::string& sError);
bool writeJsonFile(const std::string& sPath, const Json::Value& root);

} // namespace ugc
