#include "Sparkbench/SparkbenchSettings.h"

#include "Sparkbench/ParticleValueForms.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "core/io/ReplaceFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// A member that must be text; anything else is logged and leaves the field as it was.
void readText(const Json::Value& settings, const char* szKey, std::string& sField, const std::string& sPath) {
  const Json::Value& v = settings[szKey];
  if (v.isNull()) {
    sField.clear();
  } else if (v.isString()) {
    sField = v.asString();
  } else {
    RW_LOG_WARNING("Settings file '", sPath, "': key '", szKey, "' must be text; it is ignored");
  }
}

} // namespace

std::string SparkbenchSettings::readSettingsText(const std::string& sPath) {
  std::ifstream in(DirectoryManager::resolvePath(sPath), std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  if (s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) s.erase(0, 3);
  return s;
}

void SparkbenchSettings::read() {
  if (m_sPath.empty()) m_sPath = g_sSparkbenchSettingsFile;
  const std::string sText = readSettingsText(m_sPath);
  if (sText.empty()) return;
  Json::Value root;
  std::string sErrors;
  // Parsed without the reader's exceptions (a nesting past its depth): a file that does not parse is
  // refused, and kept as it is for its owner to mend rather than written over.
  if (!parseJsonText(sText, root, sErrors)) {
    RW_LOG_ERROR("Settings file '", m_sPath,
                 "' cannot be read; the defaults are used and it is not written: ", sErrors);
    m_bRefused = true;
    return;
  }
  fromJson(root);
}

void SparkbenchSettings::fromJson(const Json::Value& root) {
  if (!root.isObject()) return;
  const Json::Value& settings = root["settings"];
  if (settings.isNull()) return;
  if (!settings.isObject()) {
    RW_LOG_WARNING("Settings file '", m_sPath, "': key 'settings' must be an object; it is ignored");
    return;
  }
  readText(settings, "last_open_workspace", m_sLastOpenWorkspace, m_sPath);
  readText(settings, "last_open_file", m_sLastOpenFile, m_sPath);
  {
    const ParticleForms::ReadingFile reading(m_sPath);
    m_backgroundColor = ParticleForms::readColor(settings, "background_color", Color(1.0f, 1.0f, 1.0f, 1.0f));
  }
  const Json::Value& layout = root["layout"];
  if (layout.isNull() || layout.isObject()) {
    m_layout = layout;
  } else {
    RW_LOG_WARNING("Settings file '", m_sPath, "': key 'layout' must be an object; it is ignored");
    m_layout = Json::Value();
  }
}

Json::Value SparkbenchSettings::toJson() const {
  Json::Value settings(Json::objectValue);
  settings["last_open_workspace"] = m_sLastOpenWorkspace;
  settings["last_open_file"] = m_sLastOpenFile;
  ParticleForms::writeColorArray(settings, "background_color", m_backgroundColor);
  Json::Value root(Json::objectValue);
  root["settings"] = settings;
  root["layout"] = m_layout;
  return root;
}

void SparkbenchSettings::write() const {
  const std::string sPath = m_sPath.empty() ? g_sSparkbenchSettingsFile : m_sPath;
  if (m_bRefused) return;
  const std::string sText = ParticleForms::compactJsonText(toJson()) + "\n";
  // Written whole or not at all, so that a failed write never leaves half a file.
  if (!FileUtil::replaceFile(DirectoryManager::resolvePath(sPath), sText))
    RW_LOG_ERROR("Failed to save file at path '", sPath, "'");
}
