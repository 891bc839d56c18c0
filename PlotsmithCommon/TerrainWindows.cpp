/*
 * Builds five windows with their row controllers, switches them by the core's tool mode on each
 * update, and takes them down in an order that keeps the rows off dead widgets. create() makes the
 * windows and registers the object as a MyGUI unlinker. A teardown starts either from destroy() or
 * from MyGUI reporting a lost window to _unlinkWidget(), and both paths end in forget(). The five
 * window pointers are set and cleared together, so m_pBrushWindow alone tells whether the windows
 * exist.
 */
#include "PlotsmithCommon/TerrainWindows.h"

#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/GroundWindows.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/TerrainBrushPanel.h"
#include "PlotsmithCommon/TileSettingsWindow.h"

#include <MyGUI.h>

namespace plotsmith {

namespace {

constexpr int kPanelWidth = 300;
// The tools' windows stand on the left below the view settings; the tile settings window on the
// right below the program's statistics box.
constexpr int kTop = 200;
constexpr int kRightTop = 260;

// An editor window with a scroll view of rows over its client area.
EditorWindow* makeWindow(const MyGUI::IntCoord& coord, const std::string& sName, const std::string& sCaption,
                         const std::string& sView, int iViewTop = 0) {
  auto* pWindow = MyGUI::Gui::getInstance().createWidget<EditorWindow>("EditorWindow", coord,
                                                                       MyGUI::Align::Default, "Main", sName);
  pWindow->setCaption(sCaption);
  MyGUI::Widget* pClient = pWindow->getClientWidget();
  // The view starts iViewTop pixels down to leave room for widgets above it. Its height has a
  // floor of 10: a client 30 high with a top of 32 would otherwise give -2.
  pClient->createWidget<MyGUI::ScrollView>(
      "EditorRowsScrollView",
      MyGUI::IntCoord(0, iViewTop, pClient->getWidth(), std::max(pClient->getHeight() - iViewTop, 10)),
      MyGUI::Align::Stretch, sView);
  return pWindow;
}

// Both callbacks mark a change with no flag set. They hold the core by reference, so it must
// outlive the windows.
EditorCallbacks panelCallbacks(Plotsmith& core) {
  EditorCallbacks callbacks;
  callbacks.onChanged = [&core] { core.markChanged(0); };
  callbacks.onRefresh = [&core] { core.markChanged(0); };
  return callbacks;
}

} // namespace

TerrainWindows::TerrainWindows(Plotsmith& core) : m_core(core) { create(); }

TerrainWindows::~TerrainWindows() { destroy(); }

void TerrainWindows::create() {
  if (m_pBrushWindow != nullptr || MyGUI::Gui::getInstancePtr() == nullptr) return;
  MyGUI::WidgetManager::getInstance().registerUnlinker(this);
  const int iRight = MyGUI::RenderManager::getInstance().getViewSize().width - 380;
  const EditorCallbacks callbacks = panelCallbacks(m_core);

  m_pBrushWindow = makeWindow({0, kTop, kPanelWidth, 130}, "BrushWindow", "Brush", "BrushView");
  m_pBrush = std::make_unique<BrushWindow>(m_pBrushWindow, callbacks, m_core);

  // Shares its place at y 340 with the ground material and grass windows: update() shows them in
  // modes 0, 1 and 3, so they don't overlap on screen. The brush window ends 10 above, at 330.
  m_pTerrainBrushWindow = makeWindow({0, kTop + 140, kPanelWidth, 170}, "TerrainBrushWindow", "Terrain brush",
                                     "TerrainBrushView");
  m_pTerrainBrushWindow->mClosable = false;
  m_pTerrainBrushWindow->getCloseButton()->setVisible(false);
  m_pTerrainBrushLayout.reset(WidgetLayout::create(
      m_pTerrainBrushWindow->findWidget("TerrainBrushView")->castType<MyGUI::ScrollView>(), callbacks));

  // The list starts 32 down because the edit box below takes y 4 to 28.
  m_pGroundMaterialWindow = makeWindow({0, kTop + 140, kPanelWidth, 300}, "GroundMaterialWindow",
                                       "Ground material", "GroundMaterialList", 32);
  MyGUI::Widget* pClient = m_pGroundMaterialWindow->getClientWidget();
  pClient->createWidgetT("AdvanceEditBox", "EditorEditBox",
                         MyGUI::IntCoord(4, 4, pClient->getWidth() - 8, 24),
                         MyGUI::Align::HStretch | MyGUI::Align::Top, "GroundMaterialSet");
  m_pGroundMaterial = std::make_unique<GroundMaterialWindow>(m_pGroundMaterialWindow, m_core);

  m_pClutterWindow =
      makeWindow({0, kTop + 140, kPanelWidth, 360}, "ClutterLibraryWindow", "Grass", "ClutterLibraryView");
  m_pClutterWindow->mClosable = false;
  m_pClutterWindow->getCloseButton()->setVisible(false);
  m_pGrassLayout.reset(WidgetLayout::create(
      m_pClutterWindow->findWidget("ClutterLibraryView")->castType<MyGUI::ScrollView>(), callbacks));
  // A name's position is also the index of its check box and of the clutter kind it selects.
  m_vecClutterNames = clutterKindNames();

  m_pTileSettingsWindow =
      makeWindow({iRight, kRightTop, 380, 130}, "TileSettingsWindow", "Tile settings", "TileSettingsView");
  m_pTileSettings = std::make_unique<TileSettingsWindow>(m_pTileSettingsWindow, callbacks, m_core);
  // Brings back the visibility destroy() saved, so a GUI rebuild keeps it.
  m_pTileSettings->setVisible(m_bTileSettingsShown);
  update();
}

void TerrainWindows::forget() {
  m_pBrush.reset();
  m_pGroundMaterial.reset();
  m_pTileSettings.reset();
  m_pTerrainBrushLayout.reset();
  m_pGrassLayout.reset();
  m_pBrushWindow = m_pTerrainBrushWindow = m_pGroundMaterialWindow = m_pClutterWindow = nullptr;
  m_pTileSettingsWindow = nullptr;
}

void TerrainWindows::destroy() {
  MyGUI::WidgetManager* pWidgets = MyGUI::WidgetManager::getInstancePtr();
  if (pWidgets == nullptr || MyGUI::Gui::getInstancePtr() == nullptr) {
    // The GUI went first: the rows must not touch its widgets.
    forgetAllWidgets();
    forget();
    return;
  }
  // The window can be hidden without setTileSettingsShown(), so its real state is copied for the
  // next create().
  if (m_pTileSettingsWindow != nullptr) m_bTileSettingsShown = m_pTileSettingsWindow->getVisible();
  // The controllers' rows go before their windows.
  EditorWindow* arrWindows[] = {m_pBrushWindow, m_pTerrainBrushWindow, m_pGroundMaterialWindow,
                                m_pClutterWindow, m_pTileSettingsWindow};
  if (m_pBrushWindow == nullptr) return;
  m_pBrush.reset();
  m_pGroundMaterial.reset();
  m_pTileSettings.reset();
  m_pTerrainBrushLayout.reset();
  m_pGrassLayout.reset();
  // The loop needs the local copies: this object is still a registered unlinker, so MyGUI reports
  // the first destroyed window to _unlinkWidget(), whose forget() sets the members to null while
  // other windows still wait for their turn.
  for (EditorWindow* pWindow : arrWindows)
    if (pWindow != nullptr) pWidgets->destroyWidget(pWindow);
  forget();
  pWidgets->unregisterUnlinker(this);
}

// Losing any one of the five windows drops the state of the whole set. The layouts forget their
// widgets first, because forget() then destroys the layouts.
void TerrainWindows::_unlinkWidget(MyGUI::Widget* pWidget) {
  if (pWidget == m_pBrushWindow || pWidget == m_pTerrainBrushWindow || pWidget == m_pGroundMaterialWindow ||
      pWidget == m_pClutterWindow || pWidget == m_pTileSettingsWindow) {
    forgetAllWidgets();
    forget();
  }
}

void TerrainWindows::forgetAllWidgets() {
  WidgetLayout* arrLayouts[] = {m_pTerrainBrushLayout.get(), m_pGrassLayout.get(),
                                m_pBrush ? m_pBrush->getLayout() : nullptr,
                                m_pGroundMaterial ? m_pGroundMaterial->getItems() : nullptr,
                                m_pTileSettings ? m_pTileSettings->getLayout() : nullptr};
  for (WidgetLayout* pLayout : arrLayouts)
    if (pLayout != nullptr) pLayout->forgetWidgets();
}

// Without windows the flag is still kept, and create() applies it.
void TerrainWindows::setTileSettingsShown(bool bShown) {
  m_bTileSettingsShown = bShown;
  if (m_pTileSettings) m_pTileSettings->setVisible(bShown);
}

bool TerrainWindows::isTileSettingsShown() const { return m_pTileSettings && m_pTileSettings->isVisible(); }

void TerrainWindows::update() {
  if (m_pBrushWindow == nullptr) return;
  const int iMode = m_core.getToolState().uToolMode;
  // Mode 3, for example, shows the brush and grass windows, mode 2 the brush window alone, and
  // from 4 up none of the four tool windows shows.
  m_pBrush->setVisible(iMode < 4);
  m_pTerrainBrushWindow->setVisible(iMode == 0);
  m_pGroundMaterial->setVisible(iMode == 1);
  m_pClutterWindow->setVisible(iMode == 3);
  if (iMode < 4) m_pBrush->update();
  if (iMode == 0) updateTerrainBrushPanel(*m_pTerrainBrushLayout, m_core);
  m_pGroundMaterial->update();
  updateGrassList(*m_pGrassLayout, m_core, m_vecClutterNames);
  if (m_pTileSettings->isVisible()) m_pTileSettings->update();
}

} // namespace plotsmith
