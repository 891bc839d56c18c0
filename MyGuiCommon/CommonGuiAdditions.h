#pragma once
// The game's and the tools' additions to the GUI set-up: the GUI folders of the data roots and the
// system's font folder as resource locations, and "$GAME_DATA/Gui/GuiConfig.xml" (the layers and
// skins) as the configuration file. No widget or sub-skin factories of our own are registered yet.
#include "gui/GuiSystemManager.h"

class CommonGuiAdditions : public GuiAdditionsInterface {
public:
  CommonGuiAdditions() = default;
  ~CommonGuiAdditions() override = default;

  void onGuiInitialised() override {}
  void onConfigFilesLoaded() override {}
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override;
  void getConfigFiles(std::vector<std::string>& vecOut) override;
};
