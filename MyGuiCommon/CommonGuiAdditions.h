#pragma once
// The game's and the tools' additions to the GUI set-up: the GUI folders of the data roots and the
// system's font folder as resource locations, and "$GAME_DATA/Gui/GuiConfig.xml" (the layers and
// skins) as the configuration file; once the GUI exists, the sub-skins of our own (the blurred
// panel background, "BlurrySubSkin"), before the configuration files name them.
#include "gui/GuiSystemManager.h"

class CommonGuiAdditions : public GuiAdditionsInterface {
public:
  CommonGuiAdditions() = default;
  ~CommonGuiAdditions() override = default;

  void onGuiInitialised() override;
  void onConfigFilesLoaded() override {}
  void getResourceLocations(std::vector<ResourceLocation>& vecOut) override;
  void getConfigFiles(std::vector<std::string>& vecOut) override;
};
