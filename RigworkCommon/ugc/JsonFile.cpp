/*
 * Reads and writes whole JSON files, telling a file that cannot be opened apart from one that does
 * not parse.
 */
#include "ugc/JsonFile.h"

#include "core/Util.h"
#include "core/io/ReplaceFile.h"

#include <fstream>

#include <json/json.h>
#include <sstream>

namespace ugc {

JsonReadResult readJsonFile(const std::string& sPath, Json::Value& root, std::string& sError) {
  std::ifstream file(sPath, std::ios::binary);
  // Any failure to open counts as Missing, and sError is left as it was.
  if (!file) return JsonReadResult::Missing;
  std::stringstream text;
  text << file.rdbuf();
  const std::string sText = text.str();
  if (!parseJsonBytes(sText, root, sError)) return JsonReadResult::Malformed;
  return JsonReadResult::Ok;
}

bool writeJsonFile(const std::string& sPath, const Json::Value& root) {
  return bool(FileUtil::replaceFile(sPath, root.toStyledString()));
}

} // namespace ugc
