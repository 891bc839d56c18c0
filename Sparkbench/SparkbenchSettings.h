#pragma once
// The particle editor's per-user settings file "sparkbench_settings.json" in the user directory:
// the workspace and file last worked on, the preview's background colour and the editor windows'
// layout (kept as the file had it until the interface writes its own). Read once at set-up,
// written after every open and save and at exit. Main thread.
#include "core/math/MathTypes.h"

#include <json/value.h>

#include <string>

class SparkbenchSettings {
public:
  // Fills the fields from the file. A missing or empty file, or one without "settings", changes
  // nothing; a file that does not parse is logged with its path and refused (the fields stay, and
  // write leaves the file as it is); a member of the wrong type is logged and left at its value.
  void read();
  // Writes the fields as one compact line; a file that cannot be opened logs
  // "Failed to save file at path '...'" and changes nothing.
  void write() const;

  // The file's whole text without a leading UTF-8 byte-order mark; empty when it cannot be read.
  static std::string readSettingsText(const std::string& sPath);
  // The document the file holds for the fields.
  Json::Value toJson() const;
  // The fields from a parsed document, as read does.
  void fromJson(const Json::Value& root);

  // Where the file is (the user directory's "sparkbench_settings.json").
  std::string m_sPath;
  std::string m_sLastOpenFile;
  std::string m_sLastOpenWorkspace;
  Color m_backgroundColor{0.0f, 0.0f, 0.0f, 0.0f};
  Json::Value m_layout;
  Json::Value m_defaultLayout; // never stored
  bool m_bRefused = false;     // the file did not parse: it is never written over
};
