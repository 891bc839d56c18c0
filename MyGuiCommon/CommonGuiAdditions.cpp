#include "MyGuiCommon/CommonGuiAdditions.h"

#include "MyGuiCommon/BlurrySubSkin.h"
#include "MyGuiCommon/EffectWidget.h"
#include "MyGuiCommon/TextureSubSkin.h"

void CommonGuiAdditions::onGuiInitialised() {
  registerBlurrySubSkin();
  registerEffectWidget();
  registerTextureSubSkin();
}

void CommonGuiAdditions::getResourceLocations(std::vector<ResourceLocation>& vecOut) {
  vecOut.push_back({"$GAME_DATA/Gui", true});
  vecOut.push_back({"$GAME_DATA/Textures/Gui", true});
  // The TrueType sources the fonts are rendered from (fonts-dejavu-core).
  vecOut.push_back({"/usr/share/fonts/truetype/dejavu", false});
}

void CommonGuiAdditions::getConfigFiles(std::vector<std::string>& vecOut) {
  vecOut.push_back("$GAME_DATA/Gui/GuiConfig.xml");
}
