/*
 * Small stateless helpers over installed content, paths and names. The content getters read the
 * UgcBase they are given, while isUserContent also depends on the global user path being set
 * first.
 */
#include "Boltvale/game/FrontEndContent.h"

#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "ugc/UgcBase.h"

#include <json/json.h>

#include <filesystem>

std::string getJsonName(const UgcBase& content) { return content.m_sName; }

std::string getContentAuthor(const UgcBase& content) { return getDescriptionString(content, "author"); }

bool getDescriptionBool(const UgcBase& content, const std::string& sKey, bool bFallback) {
  // A value of another type is not converted: the number 1 or the string "true" gives the
  // fallback.
  const Json::Value value = content.getDescriptionValue(sKey);
  return value.isBool() ? value.asBool() : bFallback;
}

std::string getDescriptionString(const UgcBase& content, const std::string& sKey) {
  return content.getDescriptionString(sKey);
}

bool isUserContent(const UgcBase& content) {
  // An empty user path would be found in every folder path, so it is ruled out first.
  return !g_sUserPath.empty() && content.m_sFolderPath.find(g_sUserPath) != std::string::npos;
}

std::error_code removePathRecursive(const std::string& sDataPath) {
  std::error_code error;
  std::filesystem::remove_all(DirectoryManager::resolvePath(sDataPath), error);
  return error;
}

bool isValidWorldName(const std::string& sName) { return !sName.empty() && isValidFileName(sName); }
