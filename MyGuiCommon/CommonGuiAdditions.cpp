#include "MyGuiCommon/CommonGuiAdditions.h"

#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/BlurrySubSkin.h"
#include "MyGuiCommon/DynamicDataView.h"
#include "MyGuiCommon/EditorCheckBox.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorToolTip.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/EffectSkin.h"
#include "MyGuiCommon/EffectWidget.h"
#include "MyGuiCommon/HyperTextBox.h"
#include "MyGuiCommon/HyperTextLine.h"
#include "MyGuiCommon/LayoutPanels.h"
#include "MyGuiCommon/TextureSubSkin.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"

#include <MyGUI.h>
#include <MyGUI_OverlappedLayer.h>

#include <utility>

void CommonGuiAdditions::onGuiInitialised() {
  registerBlurrySubSkin();
  registerEffectWidget();
  registerLayoutPanels();
  registerHyperTextBox();
  registerHyperTextLine();
  registerTextureSubSkin();
  registerAdvanceEditBox();
  registerEffectSkin();
}

namespace {
// Drop-down lists and right-click menus over every window, and layout tool tips over those, both
// below the toolkit's own tool tips. Made here, since a layer file would replace every layer.
void addEditorLayers() {
  MyGUI::LayerManager& layers = MyGUI::LayerManager::getInstance();
  const std::pair<const char*, bool> arrLayers[] = {{"ContextMenu", true}, {"ToolTipWidget", false}};
  for (const auto& [szName, bPick] : arrLayers) {
    if (layers.isExist(szName)) continue;
    size_t uIndex = layers.getLayerCount();
    for (size_t i = 0; i < layers.getLayerCount(); ++i)
      if (layers.getLayer(i)->getName() == "ToolTip") uIndex = i;
    if (auto* pLayer =
            dynamic_cast<MyGUI::OverlappedLayer*>(layers.createLayerAt(szName, "OverlappedLayer", uIndex)))
      pLayer->setPick(bPick);
  }
}
} // namespace

void CommonGuiAdditions::onConfigFilesLoaded() {
  addEditorLayers();
  registerEditorWidgets();
  registerEditorCheckBox();
  registerDynamicDataView();
  EditorMenu::registerFactories();
  EditorWindow::registerFactory();
}

void CommonGuiAdditions::onGuiShutdown() { EditorToolTip::destroy(); }

namespace {
// Beside the game's own: a process that set up only the game's data root (a tool test over a
// folder of its own) has no such folders.
constexpr const char* kOtherDataRoots[] = {"$CHALLENGE_DATA", "$SURVIVAL_DATA"};
bool hasRoot(const char* szKey) {
  std::string sDirectory;
  return DirectoryManager::getDirectoryForKey(szKey, sDirectory);
}
} // namespace

void CommonGuiAdditions::getResourceLocations(std::vector<ResourceLocation>& vecOut) {
  // The game's GUI folder with all its own (editor, icons, fonts, handbook, skins, layouts), then
  // the GUI pictures, then the challenge and survival data's GUI folders: a name found in more
  // than one is the first folder's.
  vecOut.push_back({"$GAME_DATA/Gui", true});
  vecOut.push_back({"$GAME_DATA/Textures/Gui", true});
  for (const char* szRoot : kOtherDataRoots)
    if (hasRoot(szRoot)) vecOut.push_back({std::string(szRoot) + "/Gui", true});
  // The fonts rendered for this user (the cache's "Fonts"), once the directories are set up.
  if (!g_sFontCachePath.empty()) vecOut.push_back({g_sFontCachePath, true});
  // The TrueType sources the fonts are rendered from (fonts-dejavu-core).
  vecOut.push_back({"/usr/share/fonts/truetype/dejavu", false});
}

void CommonGuiAdditions::getConfigFiles(std::vector<std::string>& vecOut) {
  vecOut.push_back("$GAME_DATA/Gui/GuiConfig.xml");
  // The challenge and survival data's own layers, skins and resources.
  if (hasRoot(kOtherDataRoots[0])) vecOut.push_back("$CHALLENGE_DATA/Gui/GuiConfigChallenge.xml");
  if (hasRoot(kOtherDataRoots[1])) vecOut.push_back("$SURVIVAL_DATA/Gui/GuiConfigSurvival.xml");
  // The editor widgets' layers and skins.
  vecOut.push_back("$GAME_DATA/Gui/EditorConfig.xml");
  // The typed edit boxes' skin.
  vecOut.push_back("$GAME_DATA/Gui/EditorEditBox.xml");
  // The property rows' label, button and scroll view skins.
  vecOut.push_back("$GAME_DATA/Gui/EditorPropertyRows.xml");
}
