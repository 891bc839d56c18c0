// The interface shell's construction and teardown, its widget lookups, the editor context and the
// actions of the pop-ups, the save-as prompt, tile deletion and the View menu.
#include "PlotsmithCommon/PlotsmithInterface.h"

#include "MyGuiCommon/ColorPicker.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/HyperTextBox.h"
#include "MyGuiCommon/TabWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/AssetLibraryWindow.h"
#include "PlotsmithCommon/CameraWindow.h"
#include "PlotsmithCommon/EditorConfirm.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/GroundWindows.h"
#include "PlotsmithCommon/NodeEntityType.h"
#include "PlotsmithCommon/OutlinerWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithWindows.h"
#include "PlotsmithCommon/PropertiesWindow.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileSettingsWindow.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "gui/PopUpManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <array>
#include <filesystem>

namespace plotsmith {

// Copy of m_iMenuBarHeight that can be read without an interface object: 0 until the first
// createGui(), and left at its last value by destroyGui().
int32_t PlotsmithInterface::s_iMenuBarHeight = 0;

namespace {

// One tab of the help window. Both pointers refer to string literals, so the table owns nothing
// and can be constexpr.
struct HelpPage {
  const char* szTitle;
  const char* szFile;
};
// The order here is the order of the tabs, and the first page whose file can be read is the one
// the window opens on.
constexpr HelpPage kHelpPages[] = {
    {"Camera", "$GAME_DATA/Gui/Language/English/EditorHelp/CameraHelp.html"},
    {"Brush", "$GAME_DATA/Gui/Language/English/EditorHelp/BrushHelp.html"},
    {"Tool", "$GAME_DATA/Gui/Language/English/EditorHelp/ToolHelp.html"},
    {"Assets", "$GAME_DATA/Gui/Language/English/EditorHelp/AssetHelp.html"},
    {"Terrain Height", "$GAME_DATA/Gui/Language/English/EditorHelp/TerrainHeightHelp.html"},
    {"Ground Texture", "$GAME_DATA/Gui/Language/English/EditorHelp/GroundTextureHelp.html"},
    {"Ground Color", "$GAME_DATA/Gui/Language/English/EditorHelp/GroundColorHelp.html"},
    {"Grass Clutter", "$GAME_DATA/Gui/Language/English/EditorHelp/ClutterGrassHelp.html"},
};

// Searches the roots in their order and returns the first match, or null. Empty entries are
// normal: _unlinkWidget() clears a root in place when the GUI destroys it.
MyGUI::Widget* findAmong(const std::string& sName, const std::vector<MyGUI::Widget*>& vecRoots) {
  for (MyGUI::Widget* pRoot : vecRoots) {
    if (pRoot == nullptr) continue;
    if (MyGUI::Widget* pFound = pRoot->findWidget(sName)) return pFound;
  }
  return nullptr;
}

// Null means that no root holds the name. Callers test for that, so a layout may leave a window
// out, but a widget found under the name must have the type T.
template <typename T> T* findTyped(const std::string& sName, const std::vector<MyGUI::Widget*>& vecRoots) {
  MyGUI::Widget* pWidget = findAmong(sName, vecRoots);
  // A widget of another type is the toolkit's cast error (thrown): the layout cannot serve.
  return pWidget == nullptr ? nullptr : pWidget->castType<T>();
}

// A window the user cannot close (Escape and its button do nothing).
void makeNotClosable(EditorWindow* pWindow) {
  // Null is accepted because callers pass the result of findWindow() straight in.
  if (pWindow == nullptr) return;
  pWindow->mClosable = false;
  if (MyGUI::Widget* pClose = pWindow->getCloseButton()) pClose->setVisible(false);
}

// Close handler of the colour editor's window. The window is hidden and not destroyed, so
// m_pColorEditorWindow stays valid and the window can be shown again.
void hideWindow(EditorWindow* pWindow) { pWindow->setVisible(false); }

} // namespace

// The error_code overload reports a failure instead of throwing. Removing a file that does not
// exist is no error to std::filesystem::remove, so an empty result does not prove that there was a
// file.
std::error_code removeDataFile(const std::string& sPath) {
  std::error_code error;
  std::filesystem::remove(DirectoryManager::resolvePath(sPath), error);
  return error;
}

// Checks a bare name, not a path: "my tile" passes, while "a/b", " tile" and the empty name are
// refused. A blank is allowed inside the name but not at either end.
bool isValidFileName(const std::string& sName) {
  if (sName.empty()) return false;
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  if (isBlank(sName.front()) || isBlank(sName.back())) return false;
  for (char c : sName) {
    // The bytes of a UTF-8 name from 128 up would be negative in a signed char and fail the test
    // below as control characters; unsigned they pass.
    const auto u = static_cast<unsigned char>(c);
    if (u < 32) return false;
    switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '/':
    case '\\':
    case '|':
      return false;
    default:
      break;
    }
  }
  return true;
}

PlotsmithInterface::PlotsmithInterface(Plotsmith& core) : m_core(core) {}

// Works whether or not destroyGui() was called before, and also when the GUI itself is already
// gone.
PlotsmithInterface::~PlotsmithInterface() { destroyGui(); }

// Called by the widget manager for widgets being destroyed, from the registration in createGui()
// until the end of destroyGui(). Entries are set to null and not erased, so the lists keep their
// size and a loop over them is not upset.
void PlotsmithInterface::_unlinkWidget(MyGUI::Widget* pWidget) {
  // Widgets the GUI destroys on its own (its shutdown) are forgotten.
  for (MyGUI::Widget*& pRoot : m_vecMainRoots)
    if (pRoot == pWidget) pRoot = nullptr;
  for (MyGUI::Widget*& pRoot : m_vecPopupRoots)
    if (pRoot == pWidget) pRoot = nullptr;
  if (pWidget == m_pBackdrop) m_pBackdrop = nullptr;
  if (pWidget == m_pColorEditorWindow) m_pColorEditorWindow = nullptr;
}

// The callbacks look up Plotsmith::pInstance each time they run and capture nothing, so a panel
// that calls one while there is no instance does nothing.
EditorCallbacks PlotsmithInterface::makeContext() const {
  EditorCallbacks context;
  context.getMainWindow = [] { return static_cast<void*>(nullptr); };
  context.onChanged = [] {
    if (Plotsmith::pInstance != nullptr) {
      Plotsmith::pInstance->requestUndoSnapshot(0);
      Plotsmith::pInstance->markChanged(0);
    }
  };
  // For a change of the display alone: the menus and windows refresh, but no undo image is asked
  // for, unlike in the two callbacks that report an edit.
  context.onRefresh = [] {
    if (Plotsmith::pInstance != nullptr) Plotsmith::pInstance->m_bChanged = true;
  };
  // As onChanged, but with the ReportedValue flag, which makes the host pass the value on to its
  // change listener and the edited colour to whoever bound it. The bool is not used.
  context.onChangedWithFlag = [](bool) {
    if (Plotsmith::pInstance != nullptr) {
      Plotsmith::pInstance->requestUndoSnapshot(ChangeFlag::ReportedValue);
      Plotsmith::pInstance->markChanged(ChangeFlag::ReportedValue);
    }
  };
  // Hands out the address of the edited colour without its type, so the receiver has to know what
  // it points to.
  context.getViewState = [] {
    return Plotsmith::pInstance != nullptr ? static_cast<void*>(Plotsmith::pInstance->getEditedColour())
                                           : nullptr;
  };
  return context;
}

// Builds the whole shell, or does nothing if it is built or the GUI is absent. The order matters:
// controllers find their widgets by name in the loaded layouts, docking needs the menu bar's
// height and the controllers' windows, and the help pages need both the backdrop and the help
// window.
void PlotsmithInterface::createGui() {
  if (isBuilt() || MyGUI::Gui::getInstancePtr() == nullptr ||
      MyGUI::LayoutManager::getInstancePtr() == nullptr)
    return;
  MyGUI::Gui& gui = MyGUI::Gui::getInstance();
  // Registered before the first widget is made, so that none of them can be destroyed without its
  // pointer here being cleared.
  MyGUI::WidgetManager::getInstance().registerUnlinker(this);
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  // 1. The backdrop that dims the editor behind a pop-up.
  // It stretches with the window, and the pop-ups on it stay in its middle, when the window is resized.
  m_pBackdrop = gui.createWidget<MyGUI::Widget>("WhiteSkin", MyGUI::IntCoord(0, 0, view.width, view.height),
                                                MyGUI::Align::Stretch, "Popup", "");
  m_pBackdrop->setColour(MyGUI::Colour::Black);
  m_pBackdrop->setAlpha(0.6f);
  // 2, 3. The screen's layout and the pop-ups, centred on the backdrop.
  m_vecMainRoots = MyGUI::LayoutManager::getInstance().loadLayout(kLayoutFile, "", nullptr);
  // A layout that fails to load is logged and the build goes on; the lookups by name then give
  // null.
  if (m_vecMainRoots.empty()) RW_LOG_ERROR("The tile editor could not load ", kLayoutFile);
  // The pop-ups become children of the backdrop, so they show only while it does. The open
  // functions below therefore make it visible as well as the window they want.
  m_vecPopupRoots = MyGUI::LayoutManager::getInstance().loadLayout(kPopupLayoutFile, "", m_pBackdrop);
  for (MyGUI::Widget* pRoot : m_vecPopupRoots) {
    // A pop-up 400 wide on a backdrop 1280 wide goes to 640 - 200 = 440, which leaves 440 on each
    // side.
    pRoot->setPosition(m_pBackdrop->getWidth() / 2 - pRoot->getWidth() / 2,
                       m_pBackdrop->getHeight() / 2 - pRoot->getHeight() / 2);
    pRoot->setAlign(MyGUI::Align::Center);
    // Without this the pop-ups would take on the backdrop's 0.6 alpha and be see-through
    // themselves.
    pRoot->setInheritsAlpha(false);
  }
  // 4-7. The window controllers and the plain windows with their panels.
  createWindowControllers();
  // Stays null inside the game, so code that uses the info box has to test it.
  if (m_core.isStandalone()) m_pInfoBox = findTextBox("InfoBox", m_vecMainRoots);
  // 8. The menu bar strip spans the view; its height keeps windows below it.
  if (MyGUI::Widget* pContainer = findWidget("MenuBarContainer", m_vecMainRoots)) {
    // Has to be read before dockWindows(), which places the upper windows at this height.
    m_iMenuBarHeight = pContainer->getHeight();
    pContainer->setCoord(0, 0, view.width, m_iMenuBarHeight);
  }
  s_iMenuBarHeight = m_iMenuBarHeight;
  EditorWindow::s_topMargin = m_iMenuBarHeight;
  // 9. The windows' first places.
  dockWindows();
  // 10, 11. The menu bar and the tool bar.
  m_pLeftMenuBar = findMenu("LeftMenuBar", m_vecMainRoots);
  m_pRightMenuBar = findMenu("RightMenuBar", m_vecMainRoots);
  m_pCenterMenuBar = findMenu("CenterMenuBar", m_vecMainRoots);
  buildMainMenu();
  buildToolBar();
  // 12. What starts hidden.
  for (EditorWindow* pWindow :
       {findWindow("AssetLibraryWindow", m_vecMainRoots), findWindow("GroundMaterialWindow", m_vecMainRoots),
        m_pClutterLibraryWindow, m_pColorEditorWindow, findWindow("BrushWindow", m_vecMainRoots),
        findWindow("TileSettingsWindow", m_vecMainRoots), m_pTerrainBrushWindow, m_pHelpWindowFrame})
    if (pWindow != nullptr) pWindow->setVisible(false);
  // Hides the pop-ups with it, since they are its children.
  m_pBackdrop->setVisible(false);
  // 13. The pointer shows and nothing keeps the keys or the mouse.
  if (MyGUI::PointerManager::getInstancePtr() != nullptr && !MyGUI::PointerManager::getInstance().isVisible())
    MyGUI::PointerManager::getInstance().setVisible(true);
  // Focus or capture left on a widget from before the build would keep taking the input meant for
  // the view.
  MyGUI::InputManager::getInstance().resetKeyFocusWidget();
  MyGUI::InputManager::getInstance().resetMouseCaptureWidget();
  // 14. The help pages.
  registerHelpPages();
  // Makes the host's next refreshBeforeRender() run updateMenus(), which brings the new widgets in
  // line with the core's state.
  m_core.m_bChanged = true;
}

// Needs the loaded layouts. A controller whose window is missing from them stays null, which is
// why its users test the pointer first. The unique pointers own the controllers and panels; the
// raw window pointers only refer to widgets of the GUI.
void PlotsmithInterface::createWindowControllers() {
  EditorCallbacks context = makeContext();
  if (EditorWindow* pWindow = findWindow("PropertiesWindow", m_vecMainRoots))
    m_pPropertiesWindow = std::make_unique<PropertiesWindow>(pWindow, context);
  if (EditorWindow* pWindow = findWindow("OutlinerWindow", m_vecMainRoots))
    m_pOutlinerWindow = std::make_unique<OutlinerWindow>(pWindow);
  // The camera window makes its own window widget; it starts hidden until a camera is selected or
  // the View menu opens it.
  m_pCameraWindow = std::make_unique<CameraWindow>(m_core);
  // Made by the picker's own code and not from a layout, so unloading the layouts does not remove
  // it; destroyGui() destroys it by itself.
  m_pColorEditorWindow = ColorPicker::createWindow("ColorEditor", "Color");
  if (m_pColorEditorWindow != nullptr) {
    // The picker itself is made while its window shows (updateMenus): the kit's pickers share
    // their textures, so only one may exist at a time (the settings window has its own).
    m_pColorEditorWindow->eventCloseRequested += MyGUI::newDelegate(&hideWindow);
    // The rows go into the client area where the window has one, otherwise straight onto the
    // window.
    MyGUI::Widget* pClient = m_pColorEditorWindow->getClientWidget() != nullptr
                                 ? m_pColorEditorWindow->getClientWidget()
                                 : m_pColorEditorWindow;
    auto* pArea =
        pClient->createWidget<MyGUI::ScrollView>("EditorRowsScrollView", MyGUI::IntCoord(8, 292, 478, 36),
                                                 MyGUI::Align::Left | MyGUI::Align::Top, "ButtonArea");
    m_pColorButtons.reset(WidgetLayout::create(pArea, context));
  }
  // The windows of the other files make their controllers here, given the shell.
  for (const auto& fnMake : m_vecWindowMakers)
    fnMake(*this);
  m_pTerrainBrushWindow = findWindow("TerrainBrushWindow", m_vecMainRoots);
  makeNotClosable(m_pTerrainBrushWindow);
  if (auto* pView = findTyped<MyGUI::ScrollView>("TerrainBrushView", m_vecMainRoots))
    m_pTerrainBrushPanel.reset(WidgetLayout::create(pView, context));
  m_pHelpWindowFrame = findWindow("HelpWindow", m_vecPopupRoots);
  if (m_pHelpWindowFrame != nullptr) {
    // The help window keeps the address of the core's change flag, so it must be gone before the
    // core is.
    m_pHelpWindow = std::make_unique<TabWindow>(m_pHelpWindowFrame, &m_core.m_bChanged);
    // Without this, closing the help would leave the dimming backdrop over the editor.
    m_pHelpWindow->onClose = [this] { hideBackdrop(); };
  }
  m_pClutterLibraryWindow = findWindow("ClutterLibraryWindow", m_vecMainRoots);
  makeNotClosable(m_pClutterLibraryWindow);
  if (auto* pView = findTyped<MyGUI::ScrollView>("ClutterLibraryView", m_vecMainRoots))
    m_pClutterPanel.reset(WidgetLayout::create(pView, context));
}

namespace {

// The asset library's least width, as its layout allows.
constexpr int kMinLibraryWidth = 300;

} // namespace

// Gives the windows their first places, and needs m_iMenuBarHeight set. Take a view of 1280 x 720,
// a bar of 30, a colour editor 350 high, a library 200 high and an outliner 300 wide: the outliner
// goes to (980, 380) with height 340, the library to y 520, and the properties to y 30 with height
// 490.
void PlotsmithInterface::dockWindows() {
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  const int W = view.width, V = view.height, H = m_iMenuBarHeight;
  int iColourHeight = 0;
  if (m_pColorEditorWindow != nullptr) {
    m_pColorEditorWindow->setPosition(W - m_pColorEditorWindow->getWidth(), H);
    // The space is kept free above the outliner although the colour editor starts hidden, so that
    // it does not cover the outliner when it opens.
    iColourHeight = m_pColorEditorWindow->getHeight();
  }
  // Shares the upper right corner with the colour editor.
  if (m_pCameraWindow != nullptr && m_pCameraWindow->getWindow() != nullptr)
    m_pCameraWindow->getWindow()->setPosition(W - m_pCameraWindow->getWindow()->getWidth(), H);
  EditorWindow* pOutliner = findWindow("OutlinerWindow", m_vecMainRoots);
  int iLibraryHeight = 0;
  if (EditorWindow* pLibrary = findWindow("AssetLibraryWindow", m_vecMainRoots)) {
    // On a view narrower than the layout's the library ends where the outliner begins, so that it
    // never covers the outliner's rows.
    int iWidth = pLibrary->getWidth();
    // With a view of 1280 and an outliner of 300, a library laid out 1100 wide shrinks to 980. One
    // that is already narrower keeps its width, and the lower limit wins over the space that is
    // left.
    if (pOutliner != nullptr)
      iWidth = std::max(std::min(iWidth, W - pOutliner->getWidth()), kMinLibraryWidth);
    pLibrary->setCoord(0, V - pLibrary->getHeight(), iWidth, pLibrary->getHeight());
    // Taken after setCoord(), so it is the height the window really got; the properties window
    // ends where the library begins.
    iLibraryHeight = pLibrary->getHeight();
  }
  if (EditorWindow* pProperties = findWindow("PropertiesWindow", m_vecMainRoots))
    pProperties->setCoord(0, H, pProperties->getWidth(), V - H - iLibraryHeight);
  if (pOutliner != nullptr)
    pOutliner->setCoord(W - pOutliner->getWidth(), H + iColourHeight, pOutliner->getWidth(),
                        V - H - iColourHeight);
}

// Does nothing unless createWindowControllers() found the help window, because addHelpPage()
// returns at once without it.
void PlotsmithInterface::registerHelpPages() {
  for (const HelpPage& page : kHelpPages)
    addHelpPage(page.szTitle, page.szFile);
}

// Reads the file before making any widget, so a missing or empty page is logged and leaves no
// empty tab. The other pages are still added.
void PlotsmithInterface::addHelpPage(const std::string& sTitle, const std::string& sPath) {
  if (m_pHelpWindow == nullptr || m_pBackdrop == nullptr) return;
  const std::string sText = readFileToString(sPath);
  if (sText.empty()) {
    RW_LOG_ERROR("The tile editor's help page '", sTitle, "' could not read ", sPath);
    return;
  }
  // Made with an empty rectangle on the backdrop and then handed to the help window as the content
  // of a tab.
  MyGUI::Widget* pWidget = m_pBackdrop->createWidgetT("HyperTextBox", "PlotsmithHyperTextBox",
                                                      MyGUI::IntCoord(), MyGUI::Align::Default);
  auto* pBox = pWidget->castType<MyGUI::HyperTextBox>(false);
  if (pBox == nullptr) {
    MyGUI::WidgetManager::getInstance().destroyWidget(pWidget);
    return;
  }
  pBox->setDocument(sText);
  // Kept so that destroyGui() can destroy the page itself, ahead of the help window.
  m_vecHelpPages.push_back(pBox);
  m_pHelpWindow->addTab(sTitle, pBox);
  // The first page is the one the window opens on.
  if (m_pHelpWindow->getCurrentTab().empty()) m_pHelpWindow->setCurrentTab(sTitle);
}

// Takes down what createGui() built, users before the widgets they use, and leaves the pointers
// null and the lists empty for a new build. It also runs when the GUI has already gone; then only
// the controllers and pointers are dropped and no widget is touched.
void PlotsmithInterface::destroyGui() {
  MyGUI::WidgetManager* pWidgets = MyGUI::WidgetManager::getInstancePtr();
  const bool bGui = pWidgets != nullptr && MyGUI::Gui::getInstancePtr() != nullptr;
  if (!bGui) {
    // The GUI went first: the panels' rows must not touch its widgets.
    WidgetLayout* arrLayouts[] = {m_pClutterPanel.get(),
                                  m_pTerrainBrushPanel.get(),
                                  m_pColorButtons.get(),
                                  m_pBrushWindow ? m_pBrushWindow->getLayout() : nullptr,
                                  m_pGroundMaterialWindow ? m_pGroundMaterialWindow->getItems() : nullptr,
                                  m_pTileSettingsWindow ? m_pTileSettingsWindow->getLayout() : nullptr};
    for (WidgetLayout* pLayout : arrLayouts)
      if (pLayout != nullptr) pLayout->forgetWidgets();
  }
  // Help pages and the help window go first; then the panels and controllers; then the layouts.
  if (bGui)
    for (MyGUI::Widget* pPage : m_vecHelpPages)
      pWidgets->destroyWidget(pPage);
  m_vecHelpPages.clear();
  m_pHelpWindow.reset();
  m_pClutterPanel.reset();
  m_pTerrainBrushPanel.reset();
  m_pBrushWindow.reset();
  m_pColorButtons.reset();
  m_pColorEditor.reset();
  // Comes after the buttons and the picker, whose widgets lie inside this window.
  if (bGui && m_pColorEditorWindow != nullptr) pWidgets->destroyWidget(m_pColorEditorWindow);
  m_pColorEditorWindow = nullptr;
  m_pPropertiesWindow.reset();
  m_pCameraWindow.reset();
  m_pAssetLibraryWindow.reset();
  m_pGroundMaterialWindow.reset();
  m_pOutlinerWindow.reset();
  m_pTileSettingsWindow.reset();
  m_pTileShareWindow.reset();
  m_pTileCreateWindow.reset();
  m_pOpenTileWindow.reset();
  if (bGui && MyGUI::LayoutManager::getInstancePtr() != nullptr) {
    // Copies without the cleared entries. Unloading destroys the roots, and each destruction calls
    // _unlinkWidget(), which writes to the member lists; the copies passed here do not change
    // meanwhile.
    std::vector<MyGUI::Widget*> vecMain, vecPopup;
    for (MyGUI::Widget* pRoot : m_vecMainRoots)
      if (pRoot != nullptr) vecMain.push_back(pRoot);
    for (MyGUI::Widget* pRoot : m_vecPopupRoots)
      if (pRoot != nullptr) vecPopup.push_back(pRoot);
    MyGUI::LayoutManager::getInstance().unloadLayout(vecMain);
    MyGUI::LayoutManager::getInstance().unloadLayout(vecPopup);
  }
  // Goes after the pop-up layout, because destroying the backdrop first would take the pop-ups,
  // its children, with it.
  if (bGui && m_pBackdrop != nullptr) pWidgets->destroyWidget(m_pBackdrop);
  m_pBackdrop = nullptr;
  m_vecMainRoots.clear();
  m_vecPopupRoots.clear();
  m_pLeftMenuBar = m_pCenterMenuBar = m_pRightMenuBar = nullptr;
  m_pTerrainBrushWindow = m_pClutterLibraryWindow = m_pHelpWindowFrame = nullptr;
  m_pInfoBox = nullptr;
  // Left to the end so that the destructions above are still reported to _unlinkWidget().
  if (bGui) pWidgets->unregisterUnlinker(this);
}

EditorWindow* PlotsmithInterface::findWindow(const std::string& sName,
                                             const std::vector<MyGUI::Widget*>& vecRoots) const {
  return findTyped<EditorWindow>(sName, vecRoots);
}

MyGUI::TextBox* PlotsmithInterface::findTextBox(const std::string& sName,
                                                const std::vector<MyGUI::Widget*>& vecRoots) const {
  return findTyped<MyGUI::TextBox>(sName, vecRoots);
}

MyGUI::Widget* PlotsmithInterface::findWidget(const std::string& sName,
                                              const std::vector<MyGUI::Widget*>& vecRoots) const {
  return findAmong(sName, vecRoots);
}

EditorMenu* PlotsmithInterface::findMenu(const std::string& sName,
                                         const std::vector<MyGUI::Widget*>& vecRoots) const {
  return findTyped<EditorMenu>(sName, vecRoots);
}

// True when the pointer is over no widget and no widget has the keys; without an input manager
// there is nothing to hold either, so that is true as well.
bool PlotsmithInterface::hasNoGuiFocus() {
  if (MyGUI::InputManager::getInstancePtr() == nullptr) return true;
  const MyGUI::InputManager& input = MyGUI::InputManager::getInstance();
  return input.getMouseFocusWidget() == nullptr && input.getKeyFocusWidget() == nullptr;
}

// Tells whether the focus lies in one of the editor's own windows but not in an edit box. The edit
// box test comes first, so a text field inside the properties window still gives false.
bool PlotsmithInterface::holdsDocumentUndoFocus(MyGUI::Widget* pFocus) const {
  if (pFocus == nullptr || pFocus->castType<MyGUI::EditBox>(false) != nullptr) return false;
  const std::array<const MyGUI::Widget*, 8> arrWindows = {
      m_pOutlinerWindow ? m_pOutlinerWindow->getWindow() : nullptr,
      m_pPropertiesWindow ? m_pPropertiesWindow->getWindow() : nullptr,
      m_pAssetLibraryWindow ? m_pAssetLibraryWindow->getWindow() : nullptr,
      m_pGroundMaterialWindow ? m_pGroundMaterialWindow->getWindow() : nullptr,
      m_pCameraWindow ? m_pCameraWindow->getWindow() : nullptr,
      m_pBrushWindow ? m_pBrushWindow->getWindow() : nullptr,
      m_pTileSettingsWindow ? m_pTileSettingsWindow->getWindow() : nullptr,
      m_pColorEditorWindow};
  // Climbs from the focused widget to its outermost parent, so a button deep inside a window
  // counts, and so does the window itself. Null entries for missing windows cannot match, since
  // the loop ends at null.
  for (const MyGUI::Widget* pWidget = pFocus; pWidget != nullptr; pWidget = pWidget->getParent())
    if (std::find(arrWindows.begin(), arrWindows.end(), pWidget) != arrWindows.end()) return true;
  return false;
}

// ---- pop-ups ----

void PlotsmithInterface::hidePopups() {
  // Leaves the backdrop as it is. The open functions call this just before showing their own
  // window, so one pop-up shows at a time.
  for (MyGUI::Widget* pRoot : m_vecPopupRoots)
    if (pRoot != nullptr) pRoot->setVisible(false);
}

void PlotsmithInterface::hideBackdrop() {
  // Takes the pop-ups out of sight too, but each keeps its own visible flag. That is why the open
  // functions call hidePopups() first: otherwise the last pop-up would come back with the
  // backdrop.
  if (m_pBackdrop != nullptr) m_pBackdrop->setVisible(false);
}

void PlotsmithInterface::openNewTileWindow() {
  // Without a window of the shell's own, the host's window is used, and without that a new
  // document is requested directly.
  if (!m_showNewTileWindow || m_pBackdrop == nullptr) {
    if (m_openNewTileWindow)
      m_openNewTileWindow();
    else
      m_core.requestNewDocument({1, 1, 0});
    return;
  }
  m_pBackdrop->setVisible(true);
  hidePopups();
  m_showNewTileWindow();
}

void PlotsmithInterface::openOpenTileWindow() {
  // Falls back to the host's window as for a new tile, but with neither there is nothing to open
  // and the call does nothing.
  if (!m_showOpenTileWindow || m_pBackdrop == nullptr) {
    if (m_openTileWindow) m_openTileWindow();
    return;
  }
  m_pBackdrop->setVisible(true);
  hidePopups();
  m_showOpenTileWindow();
}

void PlotsmithInterface::openShareWindow() {
  // Has no fallback: without a share window or a backdrop the request is dropped.
  if (!m_showShareWindow || m_pBackdrop == nullptr) return;
  m_pBackdrop->setVisible(true);
  hidePopups();
  m_showShareWindow();
  m_core.m_bChanged = true;
}

void PlotsmithInterface::openHelpWindow() {
  if (m_pHelpWindow == nullptr || m_pBackdrop == nullptr) return;
  m_pBackdrop->setVisible(true);
  hidePopups();
  // Brings the pages in line with the current tab before the window shows.
  m_pHelpWindow->updateTabVisibility();
  m_pHelpWindow->setVisible(true);
}

void PlotsmithInterface::openSaveAsPrompt() {
  hidePopups();
  // hasDocument() is asked first, so getTile() is not reached without an open tile.
  const bool bPrefab = m_core.hasDocument() && m_core.getTile().m_bPrefabEdit;
  std::function<void(const std::string&)> onName = [this](const std::string& sName) {
    acceptSaveAsName(sName);
  };
  // Replaces the handler for a prefab, which skips the checks in acceptSaveAsName() and goes
  // straight to savePrefabDocumentAs().
  if (bPrefab) onName = [this](const std::string& sName) { m_core.savePrefabDocumentAs(sName); };
  const char* szTitle = bPrefab ? "Save Prefab" : "Save Tile";
  // The first prompt available is used: m_askName, then the pop-up manager once the shell is
  // built, then the host's dialog. The last takes no handler and saves by itself.
  if (m_askName) {
    m_askName(szTitle, 100, onName);
  } else if (g_rigworkPopUpManager != nullptr && isBuilt()) {
    g_rigworkPopUpManager->postInput(szTitle, onName, 100);
  } else if (m_openSaveAsPrompt) {
    // No shell (a host without the editor's layouts): the host's own dialog.
    m_openSaveAsPrompt();
  }
}

void PlotsmithInterface::acceptSaveAsName(const std::string& sName) {
  // The name arrives after the prompt was opened, and the document may have been closed in
  // between, so it is tested again here.
  if (!m_core.hasDocument()) {
    RW_LOG_WARNING("PlotsmithInterface:", __LINE__, " Tile Save Error");
    return;
  }
  if (!isValidFileName(sName)) {
    if (g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", "Invalid file name!", false, {});
    else
      RW_LOG_WARNING("Invalid file name!");
    return;
  }
  const Tile& tile = m_core.getTile();
  // For a tile named "farm.tile" both "farm" and "farm.tile" save into its present folder; "barn"
  // goes through saveTileAs().
  if (sName == tile.m_sName || sName + ".tile" == tile.m_sName)
    m_core.saveTile(sName, tile.m_sFolder);
  else
    m_core.saveTileAs(sName);
}

// Gives the content only when the open tile has been saved, is registered under its path and lies
// in the user's folder; otherwise null, which deleteTile() reports as an error.
std::shared_ptr<UgcBase> PlotsmithInterface::findDeletableTileContent() const {
  if (!m_core.hasDocument() || g_rigworkUgcManager == nullptr) return nullptr;
  const Tile& tile = m_core.getTile();
  if (tile.m_sName.empty() || tile.m_sFolder.empty()) return nullptr;
  std::shared_ptr<UgcBase> pContent = g_rigworkUgcManager->getContentByPath(tile.getPath());
  if (!pContent || !g_rigworkUgcManager->isInUserFolder(*pContent)) return nullptr;
  return pContent;
}

namespace {

// A content's files go with it: a tile content is unregistered (the content manager deletes the
// user's own folder at its next dispatch); out of a custom game only the tile's own files go.
void deleteTileFiles(const std::shared_ptr<UgcBase>& pContent, const std::string& sFolder,
                     const std::string& sPath) {
  // A content has one kind, so after this the next test returns and the file removal below is left
  // to tiles inside a custom game.
  if (pContent->m_uKind == UgcContentType::Tile && g_rigworkUgcManager != nullptr)
    g_rigworkUgcManager->removeContent(pContent->m_idPair.m_localId);
  if (pContent->m_uKind != UgcContentType::CustomGameMod || sPath.find(".tile") == std::string::npos) return;
  // The picture named by the tile's uuid, and the one named as the tile that earlier versions of
  // this editor wrote.
  const std::string sPreview = sFolder + "/" + Tile::readTileUuid(sPath).toString() + ".png";
  // "a/b.tile" gives "a/b.png". The test above has made sure that ".tile" occurs, so rfind() finds
  // a position. Both picture names are formed before the loop, since the uuid is read from the
  // tile file that the loop removes.
  const std::string sNamedPreview = sPath.substr(0, sPath.rfind(".tile")) + ".png";
  for (const std::string& sFile : {sPath, sPath + ".export", sPreview, sNamedPreview}) {
    // A file that is not there is passed over.
    std::error_code error;
    // The error is dropped on purpose, so that one file that cannot be removed does not keep the
    // others from being tried.
    std::filesystem::remove(DirectoryManager::resolvePath(sFile), error);
  }
}

} // namespace

// Only asks here; the deletion happens in the handler for yes, and the handler for no is empty.
void PlotsmithInterface::deleteTile() {
  if (!m_core.hasDocument()) return;
  const std::shared_ptr<UgcBase> pContent = findDeletableTileContent();
  if (!pContent) {
    showEditorMessage("Error deleting tile.", "");
    m_core.m_bChanged = true;
    return;
  }
  // Folder and path are copied because the answer comes later, when the tile they were read from
  // may be gone. The handler also holds the content's shared pointer, which keeps it alive until
  // then.
  const std::string sFolder = m_core.getTile().m_sFolder;
  const std::string sPath = m_core.getTile().getPath();
  askYesNo("#{MENU_YN_MESSAGE_CONFIRM}",
           "This action will delete your local tile.\nAny tile on workshop will stay.",
           [this, pContent, sFolder, sPath] {
             deleteTileFiles(pContent, sFolder, sPath);
             // Replaces the open document, so that the editor does not go on with a tile whose
             // files were deleted.
             m_core.requestNewDocument(DocumentSize{});
             m_core.dropCachedTile(sPath);
           },
           {});
  m_core.m_bChanged = true;
}

// ---- the View and Window menus ----

void PlotsmithInterface::showAllKinds(bool bShown) {
  // Three states have to change together: the picking mask, the node mode and the node type's own
  // shown state.
  m_core.getToolState().iPickingMask = bShown ? kShowAllMask : 0;
  m_core.m_bNodeMode = bShown;
  if (m_core.m_pEntities != nullptr)
    if (NodeEntityType* pNodes = m_core.m_pEntities->getEntityType<NodeEntityType>())
      pNodes->setAllShown(bShown);
  m_core.m_bChanged = true;
}

void PlotsmithInterface::setKindShown(int32_t iBit, bool bShown) {
  int32_t& iMask = m_core.getToolState().iPickingMask;
  // Changes just the given bits: with a mask of 5, hiding bit 4 leaves 1, and showing bit 2 gives
  // 7.
  iMask = bShown ? (iMask | iBit) : (iMask & ~iBit);
  m_core.m_bChanged = true;
}

void PlotsmithInterface::toggleOutliner() {
  if (m_pOutlinerWindow == nullptr || m_pOutlinerWindow->getWindow() == nullptr) return;
  EditorWindow* pWindow = m_pOutlinerWindow->getWindow();
  pWindow->setVisible(!pWindow->getVisible());
  // Has the host run updateMenus() before the next frame, so that the menus can follow the
  // window's new state.
  m_core.m_bChanged = true;
}

} // namespace plotsmith
