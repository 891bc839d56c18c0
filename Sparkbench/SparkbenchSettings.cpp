#include "Sparkbench/SparkbenchSettings.h"

#include "MyGuiCommon/EditorHelpers.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"

#include <json/reader.h>
#include <json/writer.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// The float's shortest decimal form, so that a value read from five decimals and cut again keeps
// its digits (0.7f is 0.699999988 as a double and would lose its last digit on every save).
double shortestDecimal(float f) {
  char arrText[32];
  const auto result = std::to_chars(arrText, arrText + sizeof(arrText), f);
  double d = double(f);
  std::from_chars(arrText, result.ptr, d);
  return d;
}

float componentOf(const Json::Value& v) { return v.isNumeric() ? float(v.asDouble()) : 0.0f; }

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

void writeColorArray(Json::Value& object, const char* szKey, const std::array<float, 4>& color) {
  Json::Value array(Json::arrayValue);
  for (float f : color)
    array.append(roundToDecimals(shortestDecimal(f), 5));
  object[szKey] = array;
}

std::array<float, 4> readColor(const Json::Value& object, const char* szKey,
                               const std::array<float, 4>& fallback) {
  if (!object.isObject() || !object.isMember(szKey)) return fallback;
  const Json::Value& v = object[szKey];
  std::array<float, 4> color = {0.0f, 0.0f, 0.0f, 0.0f};
  if (v.isNull() || v.isArray()) {
    for (Json::ArrayIndex i = 0; i < 4 && v.isArray() && i < v.size(); ++i)
      color[i] = componentOf(v[i]);
    return color;
  }
  if (v.isObject()) {
    const char* arrNames[4] = {"r", "g", "b", "a"};
    for (size_t i = 0; i < 4; ++i)
      color[i] = componentOf(v[arrNames[i]]);
    return color;
  }
  RW_LOG_WARNING("Key '", szKey, "' must be a colour; its default is used");
  return fallback;
}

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
  if (!Json::Reader().parse(sText, root, false)) return;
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
  m_arrBackgroundColor = readColor(settings, "background_color", {1.0f, 1.0f, 1.0f, 1.0f});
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
  writeColorArray(settings, "background_color", m_arrBackgroundColor);
  Json::Value root(Json::objectValue);
  root["settings"] = settings;
  root["layout"] = m_layout;
  return root;
}

void SparkbenchSettings::write() const {
  const std::string sPath = m_sPath.empty() ? g_sSparkbenchSettingsFile : m_sPath;
  const std::string sText = Json::FastWriter().write(toJson());
  // Written beside and moved over the old file, so that a failed write never leaves half a file.
  const std::string sResolved = DirectoryManager::resolvePath(sPath);
  const std::string sTemporary = sResolved + ".tmp";
  {
    std::ofstream out(sTemporary, std::ios::binary | std::ios::trunc);
    if (out) out.write(sText.data(), std::streamsize(sText.size()));
    if (!out || !out.flush()) {
      RW_LOG_ERROR("Failed to save file at path '", sPath, "'");
      return;
    }
  }
  if (std::rename(sTemporary.c_str(), sResolved.c_str()) != 0) {
    std::remove(sTemporary.c_str());
    RW_LOG_ERROR("Failed to save file at path '", sPath, "'");
  }
}
