#include "ugc/JsonFile.h"

#include "core/Util.h"
#include <filesystem>
#include <fstream>

#include <json/json.h>
#include <sstream>
#include <system_error>

namespace ugc {

JsonReadResult readJsonFile(const std::string& sPath, Json::Value& root, std::string& sError) {
  std::ifstream file(sPath, std::ios::binary);
  if (!file) return JsonReadResult::Missing;
  std::stringstream text;
  text << file.rdbuf();
  const std::string sText = text.str();
  if (!parseJsonBytes(sText, root, sError)) return JsonReadResult::Malformed;
  return JsonReadResult::Ok;
}

bool writeJsonFile(const std::string& sPath, const Json::Value& root) {
  const std::string sTemporary = sPath + ".tmp";
  {
    std::ofstream file(sTemporary, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file << root.toStyledString();
    file.flush();
    if (!file) return false;
  }
  std::error_code error;
  std::filesystem::rename(sTemporary, sPath, error);
  if (error) {
    std::filesystem::remove(sTemporary, error);
    return false;
  }
  return true;
}

} // namespace ugc
