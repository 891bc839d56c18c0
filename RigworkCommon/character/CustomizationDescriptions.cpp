#include "character/CustomizationDescriptions.h"

#include "core/Log.h"
#include "core/io/DirectoryManager.h"

#include "core/Util.h"
#include <algorithm>
#include <fstream>

#include <json/json.h>
#include <sstream>

namespace {

std::string substituteLanguage(std::string sPath, const std::string& sLanguage) {
  static constexpr std::string_view kToken = "#{LANGUAGE}";
  const std::string sName = sLanguage.empty() ? std::string("English") : sLanguage;
  for (size_t uAt = sPath.find(kToken); uAt != std::string::npos;
       uAt = sPath.find(kToken, uAt + sName.size()))
    sPath.replace(uAt, kToken.size(), sName);
  return sPath;
}

} // namespace

bool CustomizationDescriptions::load(const std::string& sDataPath, const std::string& sLanguage) {
  if (std::find(m_vecPaths.begin(), m_vecPaths.end(), sDataPath) == m_vecPaths.end())
    m_vecPaths.push_back(sDataPath);
  return read(sDataPath, sLanguage);
}

void CustomizationDescriptions::reloadTexts(const std::string& sLanguage) {
  m_mapTexts.clear();
  for (const std::string& sPath : m_vecPaths)
    read(sPath, sLanguage);
}

bool CustomizationDescriptions::read(const std::string& sDataPath, const std::string& sLanguage) {
  const std::string sPath = DirectoryManager::resolvePath(substituteLanguage(sDataPath, sLanguage));
  std::ifstream file(sPath, std::ios::binary);
  if (!file) {
    RW_LOG_WARNING("Customization descriptions not found: '", sPath, "'");
    return false;
  }
  std::stringstream text;
  text << file.rdbuf();
  const std::string sText = text.str();
  Json::Value root;
  std::string sError;
  if (!parseJsonBytes(sText, root, sError) || !root.isObject()) {
    RW_LOG_ERROR("Customization descriptions '", sPath, "' are malformed and were not loaded: ", sError);
    return false;
  }
  for (const std::string& sName : root.getMemberNames())
    if (root[sName].isString()) m_mapTexts[sName] = root[sName].asString();
  return true;
}

std::string CustomizationDescriptions::getText(const std::string& sName) const {
  const auto it = m_mapTexts.find(sName);
  return it == m_mapTexts.end() ? std::string() : it->second;
}
