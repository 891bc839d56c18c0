/*
 * Builds the world editor's screen from a layout file and keeps it in step with the editor.
 * Building fills the three menu bars, wraps the layout's windows and fits all of it to the view.
 * After that, clicks and hotkeys call into the editor, its world or the shared tool settings, and
 * most handlers just set the editor's redraw flag, which the next frame turns into one refresh.
 * Hotkeys are listed with their keys from the start but do nothing until callbacks are bound. The
 * windows hold pointers to the layout's widgets, so they have to go before the layout is unloaded.
 */
#include "MapwrightCommon/MapwrightInterface.h"

#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightTables.h"
#include "MapwrightCommon/MapwrightTerrain2.h"
#include "MapwrightCommon/MapwrightTools.h"
#include "MapwrightCommon/TileBrowserWindow.h"
#include "MapwrightCommon/WorldData.h"
#include "MyGuiCommon/EditorHelpers.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorWindow.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/dd/DynamicDataResource.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "gui/PopUpManager.h"
#include "platform/window/KeyNames.h"

#include <MYGUI/MyGUI_EditBox.h>
#include <MYGUI/MyGUI_Gui.h>
#include <MYGUI/MyGUI_InputManager.h>
#include <MYGUI/MyGUI_LayoutManager.h>
#include <MYGUI/MyGUI_RenderManager.h>
#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace mw {

namespace {

constexpr const char* kIconFolder = "$GAME_DATA/Gui/Editor/";
const MyGUI::Colour kSaveColour{1.0f, 0.447f, 0.447f, 1.0f};
const MyGUI::Colour kUndoColour{0.925f, 1.0f, 0.0f, 1.0f};
const MyGUI::Colour kRedoColour{0.169f, 0.788f, 1.0f, 1.0f};
const MyGUI::Colour kShareColour{0.81f, 0.82f, 0.99f, 1.0f};
const MyGUI::Colour kExitColour{1.0f, 0.11f, 0.05f, 1.0f};

// Bits that combine with OR, so ctrl+shift is 3. The modifiers that come in with a tapped key are
// compared with these values, so whoever reports key presses must use the same bits.
constexpr int32_t kShift = 1, kCtrl = 2, kAlt = 4;

// The editor's bindings: id, key, modifiers.
struct Binding {
  int32_t iId, iKey, iModifiers;
};
// Letters stand in upper case because a letter's virtual key code equals its upper-case character.
// The ids find the entries later; of two rows with one id, the table would keep the first.
constexpr Binding kBindings[] = {
    {hotkey::TilePicker, 'I', 0},
    {hotkey::TileGrab, 'C', 0},
    {hotkey::Erasor, 'E', 0},
    {hotkey::Brush, 'B', 0},
    {hotkey::Rotator, 'R', 0},
    {hotkey::CornerTool, 'G', 0},
    {hotkey::Undo, 'Z', kCtrl},
    {hotkey::Redo, 'Z', kCtrl | kShift},
    {hotkey::NewWorld, 'N', kCtrl},
    {hotkey::Save, 'S', kCtrl},
    {hotkey::SaveAs, 'S', kCtrl | kShift},
    {hotkey::OpenWorld, 'O', kCtrl},
};

// The tool-bar entries that pick a tool: id, icon, tool tip, hotkey, tool.
struct ToolEntry {
  const char* szId;
  const char* szIcon;
  const char* szTip;
  int32_t iHotkey;
  LayoutTool eTool;
};
// The ids are also the names by which refreshMenus recolours the icons. Each tip ends in a space
// because the hotkey hint is appended to it. The corner tool is built separately, as its item
// opens a list of ground types.
constexpr ToolEntry kToolEntries[] = {
    {"Brush", "ed_icon_tileplace.png", "Place tiles ", hotkey::Brush, LayoutTool::Brush},
    {"Erasor", "ed_icon_tileerase.png", "Erase tiles ", hotkey::Erasor, LayoutTool::Erasor},
    {"Tile Grab", "ed_icon_tilegrab.png", "Move tiles ", hotkey::TileGrab, LayoutTool::TileGrab},
    {"Rotator", "ed_icon_tilerotate.png", "Rotate tiles ", hotkey::Rotator, LayoutTool::Rotator},
    {"Tile Picker", "ed_icon_tilecopy.png", "Copy tiles ", hotkey::TilePicker, LayoutTool::TilePicker},
};

constexpr const char* kSizeIcons[] = {"ed_icon_tilesmall.png", "ed_icon_tilemedium.png",
                                      "ed_icon_tilelarge.png"};
// Runs parallel to kSizeIcons: the same index picks the icon and the size in cells. cycleBrushSize
// wraps at 3, so a new size needs an entry in both arrays and a change there.
constexpr int32_t kBrushSizes[] = {1, 2, 4};

std::string icon(const char* szName) { return std::string(kIconFolder) + szName; }

// Reads four floats, red, green, blue and alpha, so the array must hold at least that many.
MyGUI::Colour colourOf(const float* arr) { return MyGUI::Colour(arr[0], arr[1], arr[2], arr[3]); }

// The first match in root order wins. Null roots are skipped, and a name found nowhere gives null,
// which callers must expect.
MyGUI::Widget* findIn(const std::vector<MyGUI::Widget*>& vecRoots, const std::string& sName) {
  for (MyGUI::Widget* pRoot : vecRoots) {
    if (pRoot == nullptr) continue;
    if (pRoot->getName() == sName) return pRoot;
    if (MyGUI::Widget* pFound = pRoot->findWidget(sName)) return pFound;
  }
  return nullptr;
}

// A widget of another type is the toolkit's cast error (it throws): the layout cannot serve.
template <typename T> T* findTyped(const std::vector<MyGUI::Widget*>& vecRoots, const std::string& sName) {
  MyGUI::Widget* pWidget = findIn(vecRoots, sName);
  // A missing widget gives null and the screen goes on without it; just a widget of the wrong type
  // is treated as an error.
  return pWidget != nullptr ? pWidget->castType<T>() : nullptr;
}

MyGUI::IntSize viewSize() {
  const MyGUI::RenderManager* pRender = MyGUI::RenderManager::getInstancePtr();
  // Without a render manager a fixed size stands in, so the layout arithmetic still has a usable
  // view.
  return pRender != nullptr ? pRender->getViewSize() : MyGUI::IntSize(1920, 1080);
}

int32_t viewWidth() { return viewSize().width; }

// A window keeps its size where the view has room for it and sits in the view's middle.
void centre(const MapwrightWindow* pWindow, int32_t iWidth, int32_t iHeight) {
  EditorWindow* pWidget = pWindow != nullptr ? pWindow->getWindow() : nullptr;
  if (pWidget == nullptr) return;
  const int32_t iW = std::min(pWidget->getWidth(), iWidth);
  // The height is limited to what remains under the menu bar, so that a tall window does not run
  // below the view.
  const int32_t iH = std::min(pWidget->getHeight(), iHeight - MapwrightInterface::kMenuBarHeight);
  // In a 1920 by 1080 view an 800 by 600 window lands at x = (1920 - 800) / 2 = 560 and y = 240. A
  // window cut to the full height left would centre at half the bar's height, so the larger of the
  // two values pushes it down to the bar's lower edge.
  pWidget->setCoord((iWidth - iW) / 2, std::max(MapwrightInterface::kMenuBarHeight, (iHeight - iH) / 2), iW,
                    iH);
}

} // namespace

// The 64-bit FNV-1a hash over the id's four bytes in memory order: each byte is mixed in by XOR
// before the multiplication. The order of these two steps is what distinguishes it from plain
// FNV-1.
size_t HotkeyTable::IdHash::operator()(int32_t iId) const noexcept {
  uint64_t uHash = 14695981039346656037ull;
  uint8_t arrBytes[4];
  std::memcpy(arrBytes, &iId, 4);
  for (uint8_t uByte : arrBytes) {
    uHash ^= uByte;
    uHash *= 1099511628211ull;
  }
  return size_t(uHash);
}

// Enters every binding with an empty callback, so that getHint can name the keys while the menus
// are built, before bindHotkeys has run.
HotkeyTable::HotkeyTable() : m_mapEntries(8) {
  m_mapEntries.max_load_factor(1.0f);
  for (const Binding& binding : kBindings)
    m_mapEntries.emplace(binding.iId, Entry{binding.iKey, binding.iModifiers, true, true, {}});
}

// Attaches an action to a listed hotkey; an id that is not in the table is ignored without a
// message. Binding again replaces the earlier callback.
void HotkeyTable::bind(int32_t iId, std::function<void(const InputManager&, bool)> fnCallback) {
  const auto it = m_mapEntries.find(iId);
  if (it == m_mapEntries.end()) return;
  it->second.fnCallback = std::move(fnCallback);
  // A bound hotkey works while the mouse is over the GUI, but not while text is being typed.
  it->second.bNeedsFreeMouse = false;
  it->second.bNeedsFreeKeyboard = true;
}

std::string HotkeyTable::getHint(int32_t iId) const {
  const Entry* pEntry = find(iId);
  if (pEntry == nullptr) return {};
  // The leading # and six hex digits are the GUI toolkit's inline colour code, which tints the
  // rest of the caption. Redo, for instance, reads ctrl+shift+ and then its key's name in lower
  // case.
  std::string sHint = "#696967(";
  if (pEntry->iModifiers & kCtrl) sHint += "ctrl+";
  if (pEntry->iModifiers & kShift) sHint += "shift+";
  if (pEntry->iModifiers & kAlt) sHint += "alt+";
  std::string sKey = platform::getVirtualKeyName(pEntry->iKey);
  std::transform(sKey.begin(), sKey.end(), sKey.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return sHint + sKey + ")";
}

const HotkeyTable::Entry* HotkeyTable::find(int32_t iId) const {
  const auto it = m_mapEntries.find(iId);
  return it == m_mapEntries.end() ? nullptr : &it->second;
}

// Runs the callback of each hotkey that went down this frame, found either in the input's key
// state or among the key events gathered since the last frame. The events catch taps that began
// and ended between two frames.
void HotkeyTable::dispatch(const InputManager& input, bool bMouseFree, bool bKeyboardFree,
                           const std::vector<FrameTaps::Key>& vecTaps) const {
  // The held modifiers must equal the entry's exactly, not just include them. With ctrl and shift
  // down this is 2 | 1 = 3, which fits Redo (3) but not Undo (2), though both use Z.
  const int32_t iHeld = (input.isKeyDown(VirtualKey::Shift) ? kShift : 0) |
                        (input.isKeyDown(VirtualKey::Control) ? kCtrl : 0) |
                        (input.isKeyDown(VirtualKey::Menu) ? kAlt : 0);
  for (const auto& idAndEntry : m_mapEntries) {
    const Entry& entry = idAndEntry.second;
    if (!entry.fnCallback) continue;
    const bool bDownNow =
        entry.iModifiers == iHeld && input.getKeyState(entry.iKey) == InputManager::State_Pressed;
    // A tap is judged by the modifiers held when it happened, not by those held now. Bits beyond
    // the three known ones are masked off so that they cannot spoil the match.
    const bool bTapped = std::any_of(vecTaps.begin(), vecTaps.end(), [&entry](const FrameTaps::Key& tap) {
      return tap.iKey == entry.iKey && (tap.iModifiers & (kShift | kCtrl | kAlt)) == entry.iModifiers;
    });
    // The two sources are joined into one condition, so a key that shows up in both still fires
    // once in this frame.
    if (!bDownNow && !bTapped) continue;
    if (entry.bNeedsFreeKeyboard && !bKeyboardFree) continue;
    if (entry.bNeedsFreeMouse && !bMouseFree) continue;
    entry.fnCallback(input, bMouseFree);
  }
}

MapwrightWindow::MapwrightWindow(EditorWindow* pWindow, MyGUI::Widget* pMask)
    : m_pWindow(pWindow), m_pMask(pMask) {
  // Closing a window (its button or the editor window's close keys) only hides it.
  if (m_pWindow != nullptr)
    m_pWindow->eventCloseRequested += MyGUI::newDelegate(this, &MapwrightWindow::onCloseRequested);
}

// Takes the close handler off the widget again, since the widget can outlive this object. When the
// GUI itself is gone the widget pointer must not be touched.
MapwrightWindow::~MapwrightWindow() {
  if (m_pWindow != nullptr && MyGUI::Gui::getInstancePtr() != nullptr)
    m_pWindow->eventCloseRequested -= MyGUI::newDelegate(this, &MapwrightWindow::onCloseRequested);
}

void MapwrightWindow::onCloseRequested(EditorWindow* /*pWindow*/) { setVisible(false); }

void MapwrightWindow::setVisible(bool bVisible) {
  // Mask and window switch together: the mask spans the whole view, and one left behind would go
  // on covering the editor.
  if (m_pMask != nullptr) m_pMask->setVisible(bVisible);
  if (m_pWindow != nullptr) m_pWindow->setVisible(bVisible);
}

// A window whose widget is missing counts as hidden. For the world browser this matters, because
// the editor holds back its tools and hotkeys while that window is visible.
bool MapwrightWindow::isVisible() const { return m_pWindow != nullptr && m_pWindow->getVisible(); }

// The makers live in one static object created on first use. They must be set before build runs,
// which reads them once; an empty maker leads to a plain window.
MapwrightWindowMakers& windowMakers() {
  static MapwrightWindowMakers s_makers;
  return s_makers;
}

MapwrightInterface::MapwrightInterface(Mapwright& editor) : m_editor(editor) {}

// The windows go first because their destructors detach handlers from widgets that unloading the
// layout destroys.
MapwrightInterface::~MapwrightInterface() {
  m_pCreateWorld.reset();
  m_pWorldBrowser.reset();
  m_pTileBrowser.reset();
  if (!m_vecLayoutWidgets.empty() && MyGUI::LayoutManager::getInstancePtr() != nullptr)
    MyGUI::LayoutManager::getInstance().unloadLayout(m_vecLayoutWidgets);
  m_vecLayoutWidgets.clear();
}

// Loads the layout, fills the menus, makes the windows and places everything. It returns false
// when the layout cannot be loaded or holds none of the three menu bars; a missing window alone
// does not make it fail.
bool MapwrightInterface::build() {
  if (MyGUI::LayoutManager::getInstancePtr() == nullptr) return false;
  m_vecLayoutWidgets = MyGUI::LayoutManager::getInstance().loadLayout(kLayoutFile, "", nullptr);
  if (m_vecLayoutWidgets.empty()) {
    RW_LOG_ERROR(__FILE__, ":", __LINE__, " Failed to load ", kLayoutFile);
    return false;
  }
  m_pLeftMenuBar = findTyped<EditorMenu>(m_vecLayoutWidgets, "LeftMenuBar");
  m_pCenterMenuBar = findTyped<EditorMenu>(m_vecLayoutWidgets, "CenterMenuBar");
  m_pRightMenuBar = findTyped<EditorMenu>(m_vecLayoutWidgets, "RightMenuBar");
  m_pMenuBarContainer = findIn(m_vecLayoutWidgets, "MenuBarContainer");
  // Both values are shared beyond this object, and they are set before any menu is filled or
  // window made, so that what follows already reckons with the bar.
  EditorWindow::s_topMargin = kMenuBarHeight;
  g_layoutStyle.iTopBarHeight = kMenuBarHeight;
  createGui();
  MapwrightWindowMakers& makers = windowMakers();
  auto make = [](const MapwrightWindowMaker& maker, EditorWindow* pWindow, MyGUI::Widget* pMask) {
    std::unique_ptr<MapwrightWindow> pMade = maker ? maker(pWindow, pMask) : nullptr;
    // A maker that is unset or returns null is replaced by the plain window, so the three window
    // pointers are never null after a successful build.
    return pMade ? std::move(pMade) : std::make_unique<MapwrightWindow>(pWindow, pMask);
  };
  m_pTileBrowser =
      make(makers.tileBrowser, findTyped<EditorWindow>(m_vecLayoutWidgets, "TileBrowserWindow"), nullptr);
  m_pWorldBrowser =
      make(makers.worldBrowser, findTyped<EditorWindow>(m_vecLayoutWidgets, "WorldBrowserWindow"),
           findIn(m_vecLayoutWidgets, "WorldBrowserWindowPopupMask"));
  // The editor starts with the world browser open, and until it is hidden only the camera reacts
  // to input.
  m_pWorldBrowser->setVisible(true);
  m_pCreateWorld = make(makers.createWorld, findTyped<EditorWindow>(m_vecLayoutWidgets, "NewWindow"),
                        findIn(m_vecLayoutWidgets, "NewWindowPopupMask"));
  m_pCreateWorld->setVisible(false);
  m_pTileBrowser->setVisible(true);
  followView();
  return m_pLeftMenuBar != nullptr || m_pCenterMenuBar != nullptr || m_pRightMenuBar != nullptr;
}

// Runs every frame, so it compares the view's size with the last one laid out and returns at once
// when nothing changed. A window's place is therefore reset only when the view changes size.
void MapwrightInterface::followView() {
  const MyGUI::IntSize view = viewSize();
  if (view.width == m_iViewWidth && view.height == m_iViewHeight) return;
  m_iViewWidth = view.width;
  m_iViewHeight = view.height;
  layOut(view.width, view.height);
}

// Places everything that depends on the view's size. Each part is checked for null because a
// layout may lack it.
void MapwrightInterface::layOut(int32_t iWidth, int32_t iHeight) {
  if (m_pMenuBarContainer != nullptr) m_pMenuBarContainer->setCoord(0, 0, iWidth, kMenuBarHeight);
  if (m_pCenterMenuBar != nullptr)
    m_pCenterMenuBar->setPosition((iWidth - m_pCenterMenuBar->getWidth()) / 2, 0);
  if (m_pRightMenuBar != nullptr) m_pRightMenuBar->setPosition(iWidth - m_pRightMenuBar->getWidth(), 0);
  // The tile browser stays docked along the bottom, a tenth of the view in from either side.
  if (EditorWindow* pTiles = m_pTileBrowser ? m_pTileBrowser->getWindow() : nullptr)
    pTiles->setCoord(TileBrowserWindow::placeFor(iWidth, iHeight));
  for (const MapwrightWindow* pWindow : {m_pWorldBrowser.get(), m_pCreateWorld.get()}) {
    if (pWindow == nullptr) continue;
    // The mask is stretched over the entire view, menu bar included, while its window is centred
    // on top.
    if (MyGUI::Widget* pMask = pWindow->getMask()) pMask->setCoord(0, 0, iWidth, iHeight);
    centre(pWindow, iWidth, iHeight);
  }
}

void MapwrightInterface::createGui() {
  // The sets first: the Editor menu offers them.
  readGroundMaterialSets();
  fillCenterBar();
  fillRightBar();
  fillLeftBar();
  refreshMenus();
}

// Switches the tool and asks for a redraw, so that the icon colours follow on the next frame. Menu
// clicks and hotkeys both come through here.
void MapwrightInterface::selectTool(uint32_t uTool) {
  if (ToolRouter* pTools = m_editor.getTools()) pTools->selectTool(LayoutTool(uTool));
  m_editor.m_bRedraw = true;
}

void MapwrightInterface::fillCenterBar() {
  if (m_pCenterMenuBar == nullptr) return;
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);
  for (const ToolEntry& entry : kToolEntries) {
    // The tool is copied into the handler, which is called long after the loop has ended.
    EditorMenu::Item item("", [this, eTool = entry.eTool] { selectTool(uint32_t(eTool)); });
    item.id = entry.szId;
    item.icon = icon(entry.szIcon);
    item.toolTip = entry.szTip + m_hotkeys.getHint(entry.iHotkey);
    root.addChild(item);
  }
  EditorMenu::Item corner("");
  corner.id = "Corner Tool";
  corner.icon = icon("ed_icon_tileroller.png");
  corner.toolTip = "Paint ground " + m_hotkeys.getHint(hotkey::CornerTool);
  // The handler keeps the type's index, while the item's id is the type's name, by which
  // refreshMenus sets the check mark.
  for (size_t i = 0; i < g_arrCornerTypes.size(); ++i) {
    const CornerType& type = g_arrCornerTypes[i];
    EditorMenu::Item& child = corner.addCheckItem(
        type.sName,
        [this, i](bool) {
          // The handler ignores the new check state: a click always selects this type and takes
          // the corner tool, even when the item was checked already. The next refresh puts the
          // marks right.
          selectCornerType(i);
          selectTool(uint32_t(LayoutTool::Corner));
        },
        false);
    child.id = type.sName;
    child.icon = icon("ed_icon_boxchecked.png");
    child.uncheckedIcon = icon("ed_icon_box.png");
    child.iconColour = child.uncheckedIconColour = colourOf(type.arrColour);
  }
  root.addChild(corner);
  root.addSeparator();
  EditorMenu::Item size("", [this] { cycleBrushSize(); });
  size.id = "Size";
  size.toolTip = "Erase and paint 1, 2 or 4 cells across (a click takes the next)";
  size.icon = icon(kSizeIcons[0]);
  root.addChild(size);
  m_pCenterMenuBar->setItems(root, true);
  // The bar is fitted once its items exist, and centred after that, because the position depends
  // on the fitted width: a 400 wide bar in a 1920 wide view starts at 760.
  fitWidgetToChildren(m_pCenterMenuBar);
  m_pCenterMenuBar->setPosition((viewWidth() - m_pCenterMenuBar->getWidth()) / 2, 0);
}

void MapwrightInterface::fillRightBar() {
  if (m_pRightMenuBar == nullptr) return;
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);
  // Gives every icon of this bar the same shape: no caption, an id for later recolouring, a tip
  // and a starting colour.
  auto entry = [&root](const char* szId, const std::string& sIcon, const std::string& sTip,
                       std::function<void()> fnClick, const MyGUI::Colour& colour) {
    EditorMenu::Item item("", std::move(fnClick));
    item.id = szId;
    item.icon = sIcon;
    item.toolTip = sTip;
    item.iconColour = colour;
    root.addChild(item);
  };
  // Undo and Redo start in the muted colour and light up in refreshMenus once there is something
  // to undo or redo. The colour is a hint; a click is passed to the world either way.
  entry(
      "Undo", icon("ed_icon_undo.png"), "Undo " + m_hotkeys.getHint(hotkey::Undo),
      [this] {
        if (EditorWorld* pWorld = m_editor.getEditorWorld()) pWorld->undo();
      },
      g_layoutStyle.secondaryLabelColour);
  entry(
      "Redo", icon("ed_icon_redo.png"), "Redo " + m_hotkeys.getHint(hotkey::Redo),
      [this] {
        if (EditorWorld* pWorld = m_editor.getEditorWorld()) pWorld->redo();
      },
      g_layoutStyle.secondaryLabelColour);
  // A world of a content being made for a custom game goes with that content, not on its own.
  if (!activeContent())
    entry(
        "Share World", icon("ed_icon_share.png"), "Share the world on Steam Workshop",
        [this] { shareWorld(); }, kShareColour);
  entry(
      "ExitButton", icon("ed_icon_exit.png"), "Exit the world editor", [this] { m_editor.requestExit(); },
      kExitColour);
  m_pRightMenuBar->setItems(root, true);
  fitWidgetToChildren(m_pRightMenuBar);
  m_pRightMenuBar->setPosition(viewWidth() - m_pRightMenuBar->getWidth(), 0);
}

void MapwrightInterface::fillLeftBar() {
  if (m_pLeftMenuBar == nullptr) return;
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);
  // The File entries are all added before root receives its next child, so the reference to this
  // item is not used after root has changed.
  EditorMenu::Item& file = root.addChild(EditorMenu::Item("\tFile\t"));
  auto fileEntry = [&file](const char* szId, const std::string& sCaption, std::function<void()> fnClick) {
    EditorMenu::Item& item = file.addChild(EditorMenu::Item(sCaption, std::move(fnClick)));
    item.id = szId;
  };
  // The ids stay apart from the captions, since captions carry tabs and key hints while
  // refreshMenus looks entries up by id.
  fileEntry("New World", "\tNew World " + m_hotkeys.getHint(hotkey::NewWorld) + "\t",
            [this] { showCreateWorldWindow(); });
  fileEntry("Open", "\tOpen World File " + m_hotkeys.getHint(hotkey::OpenWorld) + "\t",
            [this] { showWorldBrowser(); });
  file.addSeparator();
  fileEntry("Save", "\tSave " + m_hotkeys.getHint(hotkey::Save) + "\t", [this] {
    if (EditorWorld* pWorld = m_editor.getEditorWorld()) pWorld->save();
  });
  fileEntry("Save As", "\tSave As " + m_hotkeys.getHint(hotkey::SaveAs) + "\t", [this] {
    if (EditorWorld* pWorld = m_editor.getEditorWorld()) pWorld->promptSaveAs();
  });
  file.addSeparator();
  fileEntry("Delete World", "\tDelete World", [this] {
    if (EditorWorld* pWorld = m_editor.getEditorWorld()) pWorld->promptDelete();
  });
  file.addSeparator();
  fileEntry("Exit", "\tExit\t", [this] { m_editor.requestExit(); });
  EditorMenu::Item& editor = root.addChild(EditorMenu::Item("\tEditor\t"));
  editor.addCheckItem(
      "\tFree Placement",
      [this](bool bChecked) {
        // One check mark drives both shared tool flags. Area mode also decides whether the brush
        // size applies to the eraser, hence the redraw that recolours the Size icon.
        m_bFreePlacement = bChecked;
        g_toolEdit.m_bAreaMode = bChecked;
        g_toolEdit.m_bOverwriteMode = bChecked;
        m_editor.m_bRedraw = true;
      },
      m_bFreePlacement);
  editor.addCheckItem(
      "\tHigh Quality",
      [this](bool bChecked) {
        m_bHighQuality = bChecked;
        const EditorWorld* pWorld = m_editor.getEditorWorld();
        // The preview is looked up at the click and may be absent, in which case just the setting
        // is remembered. Checked asks for detail level 1, unchecked for level 2.
        if (MapwrightTerrain2* pPreview = pWorld != nullptr ? pWorld->getTerrain() : nullptr)
          pPreview->setDetailLevel(bChecked ? 1 : 2);
        m_editor.m_bRedraw = true;
      },
      m_bHighQuality);
  // The ground material sets: the one the preview draws with is checked (the refresh keeps it so).
  if (!m_vecGroundMaterialSets.empty()) editor.addSeparator();
  for (const auto& [sName, sSet] : m_vecGroundMaterialSets) {
    EditorMenu::Item& entry = editor.addCheckItem(
        "\t" + sName,
        [this, sSet = sSet](bool) {
          // The click's check state is ignored, as choosing a set is not a toggle. The path is
          // held by value, so the handler does not depend on the list it was built from.
          const EditorWorld* pWorld = m_editor.getEditorWorld();
          if (MapwrightTerrain2* pPreview = pWorld != nullptr ? pWorld->getTerrain() : nullptr)
            pPreview->setGroundMaterialSet(sSet);
          m_editor.m_bRedraw = true;
        },
        false);
    entry.id = sName;
  }
  m_pLeftMenuBar->setItems(root, true);
}

// Collects name and path pairs from the game's list and then the survival list, in that order. A
// file that is absent, unreadable or of another shape is passed over, so the result may be empty
// and the menu then shows no sets.
void MapwrightInterface::readGroundMaterialSets() {
  m_vecGroundMaterialSets.clear();
  for (const char* szList : {"$GAME_DATA/Terrain/Materials/gnd_materialset_list.json",
                             "$SURVIVAL_DATA/Terrain/Materials/gnd_materialset_list.json"}) {
    if (!DirectoryManager::pathExists(szList)) continue;
    Json::Value root;
    if (!loadJsonFile(szList, root) || !root.isObject()) continue;
    // A missing key yields a null value, which is not an array, so the file is skipped by the next
    // test.
    const Json::Value& list = root["materialSetList"];
    if (!list.isArray()) continue;
    for (const Json::Value& element : list) {
      if (!element.isObject()) continue;
      std::pair<std::string, std::string> set{element.get("name", "").asString(),
                                              element.get("materialSet", "").asString()};
      if (set.first.empty() || set.second.empty()) continue;
      // An entry counts as a duplicate only when both name and path match, so a set listed in both
      // files appears once.
      if (std::find(m_vecGroundMaterialSets.begin(), m_vecGroundMaterialSets.end(), set) ==
          m_vecGroundMaterialSets.end())
        m_vecGroundMaterialSets.push_back(std::move(set));
    }
  }
}

// Called by the editor's update when the redraw flag is set, so several changes within a frame
// cost one refresh. The hidden world browser is left out; showing it sets the flag and so brings
// it up to date.
void MapwrightInterface::refresh() {
  refreshMenus();
  if (m_pTileBrowser) m_pTileBrowser->refresh();
  if (m_pWorldBrowser && m_pWorldBrowser->isVisible()) m_pWorldBrowser->refresh();
}

// Derives colours, check marks and enabled states afresh from the tools, the world and the
// preview. Handlers need not correct the menus themselves, and any of those sources may be null.
void MapwrightInterface::refreshMenus() {
  const ToolRouter* pTools = m_editor.getTools();
  const LayoutTool eTool = pTools != nullptr ? pTools->getState().m_eTool : LayoutTool::TileGrab;
  if (m_pCenterMenuBar != nullptr) {
    // The Size icon turns yellow when the size has an effect: for the corner tool, and for the
    // eraser in area mode only.
    const bool bSized =
        (eTool == LayoutTool::Erasor && g_toolEdit.m_bAreaMode) || eTool == LayoutTool::Corner;
    m_pCenterMenuBar->setIconColour("Size", bSized ? MyGUI::Colour(1.0f, 1.0f, 0.0f, 1.0f)
                                                   : g_layoutStyle.secondaryLabelColour);
    for (const ToolEntry& entry : kToolEntries)
      m_pCenterMenuBar->setIconColour(
          entry.szId, eTool == entry.eTool
                          ? toolHighlightColour(uint32_t(entry.eTool), g_layoutStyle.secondaryLabelColour)
                          : g_layoutStyle.secondaryLabelColour);
    const bool bCorner = eTool == LayoutTool::Corner;
    m_pCenterMenuBar->setIconColour("Corner Tool", bCorner ? colourOf(g_selectedCornerType.arrColour)
                                                           : g_layoutStyle.secondaryLabelColour);
    // A ground type is checked only while the corner tool is active, so with another tool none is
    // marked although the last choice is kept.
    for (const CornerType& type : g_arrCornerTypes)
      m_pCenterMenuBar->setChecked(type.sName, bCorner && type.uId == g_selectedCornerType.uId);
  }
  const EditorWorld* pWorld = m_editor.getEditorWorld();
  if (m_pLeftMenuBar != nullptr) {
    m_pLeftMenuBar->setIconColour("Open", MyGUI::Colour::White);
    const MapwrightTerrain2* pPreview = pWorld != nullptr ? pWorld->getTerrain() : nullptr;
    // The mark follows the path the preview reports, not the last click, so it stays right if the
    // set is changed elsewhere. Without a preview no set is checked.
    for (const auto& [sName, sSet] : m_vecGroundMaterialSets)
      m_pLeftMenuBar->setChecked(sName, pPreview != nullptr && pPreview->getGroundMaterialSetPath() == sSet);
    m_pLeftMenuBar->setEnabled("Save", pWorld != nullptr && pWorld->hasUnsavedChanges());
    m_pLeftMenuBar->setIconColour("Save", kSaveColour);
    const bool bDeletable = pWorld != nullptr && pWorld->getDeletableContent() != nullptr;
    m_pLeftMenuBar->setEnabled("Delete World", bDeletable);
    // The colour code is part of the caption and turns the text red while the open world can be
    // deleted. The item is still found by its id.
    m_pLeftMenuBar->setCaption("Delete World", bDeletable ? "#ff5566\tDelete World" : "\tDelete World");
  }
  if (m_pRightMenuBar != nullptr) {
    const WorldData* pData = pWorld != nullptr ? pWorld->getWorldData() : nullptr;
    // The undo history belongs to the world's data resource; without a world or a resource both
    // icons stay muted.
    const DynamicDataResource* pResource = pData != nullptr ? pData->m_pResource.get() : nullptr;
    m_pRightMenuBar->setIconColour("Undo", pResource != nullptr && pResource->getUndoDepth() > 0
                                               ? kUndoColour
                                               : g_layoutStyle.secondaryLabelColour);
    m_pRightMenuBar->setIconColour("Redo", pResource != nullptr && pResource->getRedoDepth() > 0
                                               ? kRedoColour
                                               : g_layoutStyle.secondaryLabelColour);
  }
}

// Gives the listed hotkeys their actions. Until this has run the dispatch skips them, as an entry
// without a callback does nothing.
void MapwrightInterface::bindHotkeys() {
  auto tool = [this](LayoutTool eTool) {
    return [this, eTool](const InputManager&, bool) { selectTool(uint32_t(eTool)); };
  };
  m_hotkeys.bind(hotkey::TilePicker, tool(LayoutTool::TilePicker));
  m_hotkeys.bind(hotkey::TileGrab, tool(LayoutTool::TileGrab));
  m_hotkeys.bind(hotkey::Erasor, tool(LayoutTool::Erasor));
  m_hotkeys.bind(hotkey::Brush, tool(LayoutTool::Brush));
  m_hotkeys.bind(hotkey::Rotator, tool(LayoutTool::Rotator));
  m_hotkeys.bind(hotkey::CornerTool, tool(LayoutTool::Corner));
  // Wraps a world action that takes no arguments. The world is fetched at each key press rather
  // than now, so a missing one makes the key do nothing.
  auto world = [this](void (EditorWorld::*fnAction)()) {
    return [this, fnAction](const InputManager&, bool) {
      if (EditorWorld* pWorld = m_editor.getEditorWorld()) (pWorld->*fnAction)();
    };
  };
  m_hotkeys.bind(hotkey::Undo, world(&EditorWorld::undo));
  m_hotkeys.bind(hotkey::Redo, world(&EditorWorld::redo));
  m_hotkeys.bind(hotkey::SaveAs, world(&EditorWorld::promptSaveAs));
  m_hotkeys.bind(hotkey::Save, [this](const InputManager&, bool) {
    if (EditorWorld* pWorld = m_editor.getEditorWorld()) pWorld->save();
  });
  m_hotkeys.bind(hotkey::NewWorld, [this](const InputManager&, bool) { showCreateWorldWindow(); });
  m_hotkeys.bind(hotkey::OpenWorld, [this](const InputManager&, bool) { showWorldBrowser(); });
}

// Adds the keyboard's state to what the editor passes in, so that letters typed into an edit box
// do not also switch tools.
void MapwrightInterface::dispatchHotkeys(const InputManager& input, bool bMouseFree,
                                         const std::vector<FrameTaps::Key>& vecTaps) {
  m_hotkeys.dispatch(input, bMouseFree, isKeyboardFree(), vecTaps);
}

// Steps to the next size and wraps after the third: a counter of 4 gives 4 % 3 = 1, which is size
// 2 with the medium icon. Eraser and corner brush are set together so that one icon can stand for
// both.
void MapwrightInterface::cycleBrushSize() {
  ++m_iBrushSizeCounter;
  const int32_t iIndex = m_iBrushSizeCounter % 3;
  g_toolEdit.m_iEraseSize = kBrushSizes[iIndex];
  g_toolEdit.m_iCornerBrushSize = kBrushSizes[iIndex];
  if (m_pCenterMenuBar != nullptr) m_pCenterMenuBar->setIcon("Size", icon(kSizeIcons[iIndex]));
  m_editor.m_bRedraw = true;
}

void MapwrightInterface::showCreateWorldWindow() {
  // The browser has to be hidden here, since the editor ignores tools and hotkeys for as long as
  // it is visible.
  if (m_pWorldBrowser) m_pWorldBrowser->setVisible(false);
  if (m_pCreateWorld) m_pCreateWorld->setVisible(true);
  m_editor.m_bRedraw = true;
}

void MapwrightInterface::showWorldBrowser() {
  if (m_pWorldBrowser) m_pWorldBrowser->setVisible(true);
  m_editor.m_bRedraw = true;
}

bool MapwrightInterface::isWorldBrowserVisible() const {
  return m_pWorldBrowser && m_pWorldBrowser->isVisible();
}

// Opens a world and hides the browser, after a yes if there are unsaved changes. A no leaves both
// the world and the browser as they are. Without a pop-up manager nobody can be asked, and the
// world opens at once.
void MapwrightInterface::openWorld(const std::string& sPath) {
  EditorWorld* pWorld = m_editor.getEditorWorld();
  if (pWorld == nullptr) return;
  // The answer may come many frames later, so the path is held by value and the world is fetched
  // again when the action runs.
  auto open = [this, sPath] {
    if (EditorWorld* pOpen = m_editor.getEditorWorld()) pOpen->openWorld(sPath);
    if (m_pWorldBrowser) m_pWorldBrowser->setVisible(false);
  };
  if (pWorld->hasUnsavedChanges() && g_rigworkPopUpManager != nullptr) {
    g_rigworkPopUpManager->postYesNo("#{MENU_YN_TITLE_ARE_YOU_SURE}",
                                     "You have unsaved changes, would you like to discard changes?", open,
                                     [] {});
    return;
  }
  open();
}

bool MapwrightInterface::isKeyboardFree() {
  const MyGUI::InputManager* pGui = MyGUI::InputManager::getInstancePtr();
  const MyGUI::Widget* pFocus = pGui != nullptr ? pGui->getKeyFocusWidget() : nullptr;
  // Only an edit box claims the keyboard; a focused button or other widget leaves the hotkeys
  // working. With no GUI or no focus the keyboard is free.
  return pFocus == nullptr || !pFocus->isType<MyGUI::EditBox>();
}

} // namespace mw
