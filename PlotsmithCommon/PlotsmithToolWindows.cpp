// The shell's windows whose controllers live in other files of the editor: the asset library, the
// ground tools' windows and panels, the tile settings window and the new-tile, share and open-tile
// pop-ups. The core registers the hooks once; the shell runs the maker at every GUI build, on the
// windows of its two layouts, and the refresh hook at every interface refresh.
#include "PlotsmithCommon/PlotsmithToolWindows.h"

#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/AssetLibraryWindow.h"
#include "PlotsmithCommon/GroundWindows.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/TerrainBrushPanel.h"
#include "PlotsmithCommon/TileSettingsWindow.h"
#include "PlotsmithCommon/TileWindows.h"

#include <memory>
#include <string>
#include <vector>

namespace plotsmith {

namespace {

void makeToolWindows(PlotsmithInterface& shell, Plotsmith& core) {
  const EditorCallbacks context = shell.makeContext();
  const std::vector<MyGUI::Widget*>& vecMain = shell.getMainRoots();
  const std::vector<MyGUI::Widget*>& vecPopups = shell.getPopupRoots();
  if (EditorWindow* pWindow = shell.findWindow("NewWindow", vecPopups))
    shell.m_pTileCreateWindow = shellOwned(new TileCreateWindow(pWindow, core));
  if (EditorWindow* pWindow = shell.findWindow("ShareWindow", vecPopups))
    shell.m_pTileShareWindow = shellOwned(new TileShareWindow(pWindow, core));
  if (EditorWindow* pWindow = shell.findWindow("AssetLibraryWindow", vecMain)) {
    shell.m_pAssetLibraryWindow = shellOwned(new AssetLibraryWindow(pWindow, core));
    shell.m_pAssetLibraryWindow->reload();
  }
  if (EditorWindow* pWindow = shell.findWindow("GroundMaterialWindow", vecMain))
    shell.m_pGroundMaterialWindow = shellOwned(new GroundMaterialWindow(pWindow, core));
  if (EditorWindow* pWindow = shell.findWindow("BrushWindow", vecMain))
    shell.m_pBrushWindow = shellOwned(new BrushWindow(pWindow, context, core));
  if (EditorWindow* pWindow = shell.findWindow("TileSettingsWindow", vecMain))
    shell.m_pTileSettingsWindow = shellOwned(new TileSettingsWindow(pWindow, context, core));
  if (EditorWindow* pWindow = shell.findWindow("OpenTileWindow", vecPopups)) {
    shell.m_pOpenTileWindow = shellOwned(new OpenTileWindow(pWindow, core));
    PlotsmithInterface* pShell = &shell;
    shell.m_pOpenTileWindow->m_onClosed = [pShell] { pShell->hideBackdrop(); };
  }
}

// The windows of one tool show, those of the others hide: the brush window and the tool's own
// panel with the ground tools (0 height, 1 material, 2 colour, 3 clutter), the asset library with
// the entity tool (4). The properties window follows the tool in the shell's refresh.
void showToolWindows(PlotsmithInterface& shell, int iMode) {
  if (shell.m_pBrushWindow) shell.m_pBrushWindow->setVisible(iMode < 4);
  if (shell.m_pTerrainBrushWindow != nullptr) shell.m_pTerrainBrushWindow->setVisible(iMode == 0);
  if (shell.m_pGroundMaterialWindow) shell.m_pGroundMaterialWindow->setVisible(iMode == 1);
  if (shell.m_pClutterLibraryWindow != nullptr) shell.m_pClutterLibraryWindow->setVisible(iMode == 3);
  if (shell.m_pAssetLibraryWindow && shell.m_pAssetLibraryWindow->getWindow() != nullptr)
    shell.m_pAssetLibraryWindow->getWindow()->setVisible(iMode == 4);
}

void refreshToolWindows(PlotsmithInterface& shell, Plotsmith& core,
                        const std::vector<std::string>& vecClutter) {
  const int iMode = core.getToolState().uToolMode;
  if (shell.m_pBrushWindow && iMode < 4) shell.m_pBrushWindow->update();
  if (shell.m_pTerrainBrushPanel && iMode == 0) updateTerrainBrushPanel(*shell.m_pTerrainBrushPanel, core);
  if (shell.m_pGroundMaterialWindow) shell.m_pGroundMaterialWindow->update();
  if (shell.m_pClutterPanel) updateGrassList(*shell.m_pClutterPanel, core, vecClutter);
  if (shell.m_pTileSettingsWindow && shell.m_pTileSettingsWindow->isVisible())
    shell.m_pTileSettingsWindow->update();
  if (shell.m_pOpenTileWindow) shell.m_pOpenTileWindow->updateMenu();
  if (shell.m_pTileShareWindow) shell.m_pTileShareWindow->update();
}

} // namespace

void registerToolWindows(PlotsmithInterface& shell, Plotsmith& core) {
  Plotsmith* pCore = &core;
  // The clutter kinds' names are read once per GUI build, when the grass list is made.
  auto pClutterNames = std::make_shared<std::vector<std::string>>();
  shell.m_vecWindowMakers.push_back([pCore, pClutterNames](PlotsmithInterface& ui) {
    makeToolWindows(ui, *pCore);
    *pClutterNames = clutterKindNames();
  });
  PlotsmithInterface* pShell = &shell;
  shell.m_vecRefreshHooks.push_back(
      [pShell, pCore, pClutterNames](uint32_t) { refreshToolWindows(*pShell, *pCore, *pClutterNames); });
  shell.m_vecToolModeHooks.push_back([pShell](int iMode) { showToolWindows(*pShell, iMode); });
  shell.m_showNewTileWindow = [pShell] {
    if (pShell->m_pTileCreateWindow) pShell->m_pTileCreateWindow->open();
  };
  shell.m_showOpenTileWindow = [pShell] {
    if (pShell->m_pOpenTileWindow) pShell->m_pOpenTileWindow->open();
  };
  shell.m_showShareWindow = [pShell] {
    if (pShell->m_pTileShareWindow) pShell->m_pTileShareWindow->open();
  };
}

} // namespace plotsmith
