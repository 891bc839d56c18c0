#pragma once
// The game's and the tools' additions to the GUI set-up: the GUI folders of the data roots, the
// user's rendered fonts and the system's font folder as resource locations, and
// "$GAME_DATA/Gui/GuiConfig.xml" (the layers and skins), the challenge and survival data's own
// lists and "$GAME_DATA/Gui/EditorConfig.xml" (the editor widgets' layers and skins) as the
// configuration files; once the GUI exists, the sub-skins of our own (the blurred panel
// background, "BlurrySubSkin"), before the configuration files name them; after them, the editor
// widget types.
#include "gui/GuiSystemManager.h"

class CommonGuiAdditions : public GuiAdditionsInterface {
public:
  CommonGuiAdditions() = default;
  ~CommonGuiAdditions() override = default;

  void onGuiInitialised() override;
  // The editor widget types (windows, menus, buttons, check boxes, scroll bars, texture boxes).
  void onConfigFilesLoaded() override;
  // The editor tool tip goes with the GUI.
  void onGuiShutdown() override;
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override;
  void getConfigFiles(std::vector<std::string>& vecOut) override;
};
