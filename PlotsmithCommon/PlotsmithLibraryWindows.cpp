// The editor's library windows: the asset library docked along the bottom of the view, and the
// modal tile browser, new-tile and share windows over a backdrop. Their windows are made here in
// code, each with the named widgets its controller finds in it.
#include "MyGuiCommon/EditorStyle.h"
#include "MyGuiCommon/EditorWidgets.h"
#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/AssetLibraryWindow.h"
#include "PlotsmithCommon/OpenTileWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithWindows.h"
#include "PlotsmithCommon/TileWindows.h"

#include <MyGUI.h>

#include <algorithm>

namespace plotsmith {

namespace {
constexpr int kLibraryWidth = 412;
// Two rows of cells under the window's caption and menu bar.
constexpr int kLibraryHeight = 300;
constexpr int kShareWidth = 520;
constexpr int kShareHeight = 420;

EditorWindow* makeWindow(MyGUI::Widget* pParent, const MyGUI::IntCoord& coord, const std::string& sCaption,
                         const std::string& sName) {
  EditorWindow* pWindow =
      pParent != nullptr
          ? pParent->createWidget<EditorWindow>("EditorWindow", coord, MyGUI::Align::Default, sName)
          : MyGUI::Gui::getInstance().createWidget<EditorWindow>("EditorWindow", coord, MyGUI::Align::Default,
                                                                 "Main", sName);
  pWindow->setCaption(sCaption);
  return pWindow;
}

// An item box filling the window's client below its menu bar.
void addItemBox(EditorWindow* pWindow, const std::string& sName) {
  MyGUI::Widget* pClient = pWindow->getClientWidget();
  const int iBar = EditorStyle::getDefault()->menuBarHeight;
  pClient->createWidget<MyGUI::ItemBox>(
      "ItemBox", MyGUI::IntCoord(0, iBar, pClient->getWidth(), pClient->getHeight() - iBar),
      MyGUI::Align::Stretch, sName);
}
} // namespace

void PlotsmithWindows::createLibraryWindows() {
  if (m_pAssetLibrary && m_pBackdrop != nullptr) return;
  // What the GUI left of them goes; all of them are made anew.
  destroyLibraryWindows();
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  // In the bottom right corner of the view, below the statistics box and clear of the view's
  // middle where the tile is framed.
  const int iColumn = std::min(kLibraryWidth, view.width / 3);
  const int iColumnHeight = std::min(kLibraryHeight, view.height / 2);
  EditorWindow* pLibrary = makeWindow(
      nullptr,
      MyGUI::IntCoord(view.width - iColumn - 4, view.height - iColumnHeight - 4, iColumn, iColumnHeight),
      "Asset Library", "AssetLibraryWindow");
  pLibrary->getMenuBar();
  addItemBox(pLibrary, "AssetList");
  m_pAssetLibrary = std::make_unique<AssetLibraryWindow>(pLibrary, *m_pCore);
  m_pAssetLibrary->reload();
  pLibrary->setVisible(true);

  // The modal windows sit on a backdrop over the whole view that takes the clicks meant for the
  // editor behind them.
  m_pBackdrop = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty", MyGUI::IntCoord(0, 0, view.width, view.height), MyGUI::Align::Stretch, "Popup",
      "PlotsmithBackdrop");
  m_pBackdrop->setVisible(false);

  EditorWindow* pOpen = makeWindow(m_pBackdrop, OpenTileWindow::placeFor(view.width, view.height),
                                   "Open tile", "OpenTileWindow");
  pOpen->getMenuBar();
  addItemBox(pOpen, "TileList");
  m_pOpenTile = std::make_unique<OpenTileWindow>(pOpen, *m_pCore);
  MyGUI::Widget* pBackdrop = m_pBackdrop;
  m_pOpenTile->m_onClosed = [pBackdrop] { pBackdrop->setVisible(false); };

  EditorWindow* pNew =
      makeWindow(m_pBackdrop, MyGUI::IntCoord((view.width - 200) / 2, (view.height - 320) / 2, 200, 320),
                 "New tile", "NewWindow");
  m_pNewTile = std::make_unique<TileCreateWindow>(pNew, *m_pCore);

  EditorWindow* pShare =
      makeWindow(m_pBackdrop,
                 MyGUI::IntCoord((view.width - kShareWidth) / 2, (view.height - kShareHeight) / 2,
                                 kShareWidth, kShareHeight),
                 "Share tile", "ShareWindow");
  MyGUI::Widget* pClient = pShare->getClientWidget();
  const int iWidth = pClient->getWidth();
  const int iHeight = pClient->getHeight();
  pClient->createWidget<MyGUI::ScrollView>("EditorRowsScrollView",
                                           MyGUI::IntCoord(8, 8, iWidth / 2 - 12, iHeight - 64),
                                           MyGUI::Align::Stretch, "ShareList");
  pClient->createWidget<MyGUI::ImageBox>("ImageBox",
                                         MyGUI::IntCoord(iWidth / 2 + 4, 8, iWidth / 2 - 12, iWidth / 2 - 12),
                                         MyGUI::Align::Right | MyGUI::Align::Top, "ShareImage");
  pClient->createWidget<MyGUI::TextBox>("TextBox",
                                        MyGUI::IntCoord(iWidth / 2 + 4, iWidth / 2, iWidth / 2 - 12, 24),
                                        MyGUI::Align::Right | MyGUI::Align::Top, "UserField");
  pClient->createWidget<EditorButton>("EditorButton", MyGUI::IntCoord(8, iHeight - 48, 300, 40),
                                      MyGUI::Align::Left | MyGUI::Align::Bottom, "ShareToSteam");
  pClient->createWidget<EditorButton>("EditorButton", MyGUI::IntCoord(316, iHeight - 48, 190, 40),
                                      MyGUI::Align::Left | MyGUI::Align::Bottom, "SendToCustomGameMod");
  m_pShare = std::make_unique<TileShareWindow>(pShare, *m_pCore);
}

void PlotsmithWindows::destroyLibraryWindows() {
  EditorWindow* pLibrary = m_pAssetLibrary ? m_pAssetLibrary->getWindow() : nullptr;
  m_pAssetLibrary.reset();
  m_pOpenTile.reset();
  m_pNewTile.reset();
  m_pShare.reset();
  MyGUI::WidgetManager* pWidgets = MyGUI::WidgetManager::getInstancePtr();
  if (pWidgets != nullptr && MyGUI::Gui::getInstancePtr() != nullptr) {
    if (m_pBackdrop != nullptr) pWidgets->destroyWidget(m_pBackdrop);
    if (pLibrary != nullptr) pWidgets->destroyWidget(pLibrary);
  }
  m_pBackdrop = nullptr;
}

void PlotsmithWindows::reloadAssetLibrary() {
  if (m_pAssetLibrary) m_pAssetLibrary->reload();
}

void PlotsmithWindows::addTileEntries(EditorMenu::Item& file) {
  file.addChild(EditorMenu::Item("Share tile...",
                                 [this] {
                                   if (m_pShare) m_pShare->open();
                                 }))
      .toolTip = "Share one of your tiles on the workshop";
  file.addSeparator();
}

} // namespace plotsmith
