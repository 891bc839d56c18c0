#pragma once
// A custom game: a content package that replaces the game's rules. Its "config.json" names the
// script that runs the game and the one that runs each player, and which of the game's built-in
// content sets it builds on; installing it writes those rules into the running game's settings
// (g_rigworkCustomGameSettings), which the game instance, the player manager and the data
// managers then follow in game mode 15.
//
// Threads: loaded, validated and installed on the main thread, between games.
#include "ugc/UgcBase.h"

#include <string>

namespace Json {
class Value;
}

class UgcCustomGameMod : public UgcBase {
public:
  static constexpr const char* kConfigFile = "/config.json";

  UgcCustomGameMod();

  // Reads "baseGameContent" from the configuration (an unreadable one changes nothing) and finds
  // the package's data files and folders. Needs the directory key.
  void load() override;
  // False (logged, and shown as a message) when the package has no configuration file.
  bool validate() override;
  // Writes the running game's rules, only once both script files passed their check; false,
  // with nothing written, for an unreadable configuration or (developer mode) a missing script.
  bool install() override;
  std::string getPreviewPath() const override { return m_sPreviewPath; }
  const std::string& getIconSetName() const override { return m_sIconSetName; }
  // "Gui/IconMap.xml" as the resource of the icon set's name, once.
  void loadIconSet() override;
  std::string getAssetIconsPath() const override { return m_sDirectoryKey + "/Gui/AssetIcons/"; }

  // 0 none, 1 creative, 3 survival.
  uint32_t getBaseGameContent() const { return m_eBaseGameContent; }

  // The configuration with its "$CONTENT_DATA"/"$MOD_DATA" paths turned into the package's own;
  // false when it cannot be read or parsed (logged).
  bool readConfig(Json::Value& config) const;

  std::string m_sIconSetName;
  std::string m_sPreviewPath;
  uint32_t m_eBaseGameContent = 0;
};
