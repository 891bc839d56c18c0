#include "shape/ShapeDataFiles.h"

#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileCache.h"

#include <json/value.h>

#include <filesystem>
#include <system_error>

#include <exception>

namespace shapefiles {

// Shape sets use a cached copy when the play state's cache holds one, and mark the file so that
// the next game load reads it from disk again.
std::string readText(const std::string& sPath) {
  bool bFound = false;
  return readText(sPath, bFound);
}

std::string readText(const std::string& sPath, bool& bFound) {
  const FileCache::Text text = FileCache::readFile(sPath, FileReadFlags::UseCache | FileReadFlags::Mark);
  if (text && !text->empty()) {
    bFound = true;
    return *text;
  }
  // No text: an empty file, or none that can be read (missing, a folder, unreadable).
  std::error_code error;
  bFound = std::filesystem::is_regular_file(DirectoryManager::resolvePath(sPath), error);
  return std::string();
}

bool parseJson(const std::string& sText, Json::Value& out, std::string& sErrors) {
  // The parser throws on documents nested too deeply; content files must not end the program.
  try {
    return parseJsonText(sText, out, sErrors);
  } catch (const std::exception& e) {
    sErrors = e.what();
    out = Json::Value();
    return false;
  }
}

bool loadJson(const std::string& sPath, Json::Value& out) {
  const std::string sText = readText(sPath);
  if (sText.empty()) {
    RW_LOG_ERROR("Failed to parse '", sPath, "'. File not found!");
    return false;
  }
  std::string sErrors;
  if (!parseJson(sText, out, sErrors)) {
    RW_LOG_ERROR("Failed to parse '", sPath, "':\n", sErrors);
    return false;
  }
  return true;
}

uint32_t getPathRootFlag(const std::string& sPath) {
  const std::string sKey = sPath.substr(0, sPath.find('/'));
  if (sKey == "$GAME_DATA") return 1;
  if (sKey == "$CHALLENGE_DATA") return 2;
  if (sKey == "$SURVIVAL_DATA") return 4;
  if (sKey.rfind("$CONTENT_", 0) == 0 || sKey.rfind("$MOD_", 0) == 0) return 8;
  return 0;
}

Uuid getContentUuidFromPath(const std::string& sPath) {
  return DirectoryManager::getContentUuidFromPath(sPath);
}

void resolveContentPathsInJson(Json::Value& value, const Uuid& contentUuid) {
  ::resolveContentPathsInJson(value, contentUuid);
}

} // namespace shapefiles
