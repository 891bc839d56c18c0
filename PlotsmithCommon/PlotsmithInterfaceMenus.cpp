// The interface shell's menu bar, tool bar and document bar: their entry trees and what every
// refresh recomputes (enabled entries, captions, check marks, the tool bar's colours and icons,
// the document and undo menu) before the side panels are redrawn.
#include "MyGuiCommon/ColorPicker.h"
#include "MyGuiCommon/EditorHelpers.h"
#include "MyGuiCommon/EditorMenu.h"
#include "MyGuiCommon/EditorWindow.h"
#include "MyGuiCommon/TabWindow.h"
#include "MyGuiCommon/WidgetLayout.h"
#include "PlotsmithCommon/Hotkeys.h"
#include "PlotsmithCommon/OutlinerWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "PlotsmithCommon/PlotsmithMenuState.h"
#include "PlotsmithCommon/PlotsmithWindows.h"
#include "PlotsmithCommon/PropertiesWindow.h"
#include "PlotsmithCommon/Tile.h"

#include <MyGUI.h>

namespace plotsmith {

namespace {

constexpr const char* kIconFolder = "$GAME_DATA/Gui/Editor/";

std::string icon(const char* szName) { return std::string(kIconFolder) + szName; }

// On the snap and tool buttons orange means on and grey off. The three gizmo colours are the lit
// ones; updateMenus dims an idle gizmo button to 0.55 of its colour, so translate's (0.55, 1,
// 0.55) becomes (0.3025, 0.55, 0.3025). Change a colour here and its dimmed twin there together.
const MyGUI::Colour kOrange(1.0f, 0.815686f, 0.266667f, 1.0f);
const MyGUI::Colour kGrey(0.6f, 0.6f, 0.6f, 1.0f);
const MyGUI::Colour kTranslateColour(0.55f, 1.0f, 0.55f, 1.0f);
const MyGUI::Colour kRotateColour(0.55f, 0.55f, 1.0f, 1.0f);
const MyGUI::Colour kScaleColour(1.0f, 1.0f, 0.55f, 1.0f);

// Makes an entry with no caption, only an icon. The id is the key by which updateMenus recolours
// the button or swaps its icon later, so an id changed here must change there too.
EditorMenu::Item iconButton(const std::string& sId, const std::string& sIcon, const std::string& sToolTip,
                            std::function<void()> fnClick) {
  EditorMenu::Item item("", std::move(fnClick));
  item.id = sId;
  item.icon = sIcon;
  item.toolTip = sToolTip;
  return item;
}

// The View menu's check items and their picking-mask bits.
struct KindItem {
  const char* szCaption;
  const char* szId;
  int32_t iBit;
};
// The order matters: computeMenuState fills arrKindChecked by position in this table and
// updateMenus reads it back by the same position, so that array needs a slot for each row. The
// bits here add up to 0xFC; bit 0x100 of kShowAllMask has no entry of its own.
constexpr KindItem kKindItems[] = {
    {"Asset", "View/Asset", 0x04},         {"Harvestable", "View/Harvestable", 0x80},
    {"Blueprint", "View/Blueprint", 0x08}, {"Prefab", "View/Prefab", 0x10},
    {"Node", "View/Node", 0x20},           {"Decal", "View/Decal", 0x40},
};

} // namespace

// Rows stand in button order, which is not mode order: the last number is the mode given to
// setToolMode and compared with the current one, so Asset comes first yet is mode 4. The tips end
// in a blank because the hotkey text is appended to them.
const std::array<ToolButton, 5> kToolButtons = {{
    {"Asset", "ed_icon_place_tool.png", "Place Assets ", Hotkeys::EntityTool, 4},
    {"Height", "ed_icon_height_tool.png", "Paint Ground Height ", Hotkeys::GroundHeightTool, 0},
    {"Texture", "ed_icon_ground_texture_tool.png", "Paint Ground Texture ", Hotkeys::GroundMaterialTool, 1},
    {"Color", "ed_icon_ground_color_tool.png", "Paint Ground Color ", Hotkeys::GroundColourTool, 2},
    {"Clutter", "ed_icon_clutter_tool.png", "Paint Grass & Clutter ", Hotkeys::ClutterTool, 3},
}};

// Whole units, rounded down, and a unit starts only above its size: 1024 gives "1024b", 1536 gives
// "1kb", 1048576 gives "1024kb" and 2097151 gives "1mb".
std::string formatByteSize(uint64_t uBytes) {
  if (uBytes > 1048576) return std::to_string(uBytes / 1048576) + "mb";
  if (uBytes > 1024) return std::to_string(uBytes / 1024) + "kb";
  return std::to_string(uBytes) + "b";
}

// Works on a copy in which backslashes become slashes, so mixed paths split alike: "a\b/c.tile"
// gives "c.tile". A path without a slash comes back whole; one that ends in a slash gives an empty
// name.
std::string getFileName(const std::string& sPath) {
  std::string s = sPath;
  for (char& c : s)
    if (c == '\\') c = '/';
  const size_t uSlash = s.rfind('/');
  return uSlash == std::string::npos ? s : s.substr(uSlash + 1);
}

// Gathers in one pass what the bars show and changes nothing in the editor. updateMenus and
// updateDocumentBar each take their own snapshot, so a rule for enabling an entry belongs here
// rather than in either of them.
MenuState computeMenuState(const Plotsmith& core) {
  MenuState state;
  const bool bDocument = core.hasDocument();
  state.bSaveEnabled = bDocument;
  // Asks the same question the delete action depends on, so the entry is enabled only for a tile
  // in the user's own folder. A core without a shell simply gets false.
  state.bDeleteTileEnabled = core.m_pInterface && core.m_pInterface->findDeletableTileContent() != nullptr;
  state.bShowGridEnabled = bDocument;
  state.bShowGridChecked = core.getGridEntity().exists();
  state.bRandomRotation = core.m_bRandomRotation;
  // The cast is there to reach getToolState from a const core; the tool state is only read through
  // it.
  Plotsmith& editor = const_cast<Plotsmith&>(core);
  const int32_t iMask = editor.getToolState().iPickingMask;
  for (size_t i = 0; i < std::size(kKindItems); ++i)
    state.arrKindChecked[i] = (iMask & kKindItems[i].iBit) != 0;
  state.bSnap = core.m_bSnap;
  state.bOriginMode = core.m_pEntities && core.m_pEntities->getOriginMode();
  state.iGizmoMode = core.m_iTransformMode;
  state.iToolMode = editor.getToolState().uToolMode;
  if (bDocument) {
    const Tile& tile = core.getTile();
    state.uHistoryCount = tile.getHistory().size();
    state.uCurrent = tile.getCurrent();
  }
  // Index of the newest undo state. The test for zero matters because 0 - 1 would wrap to a huge
  // unsigned number and enable entries without any history.
  const size_t uLast = state.uHistoryCount == 0 ? 0 : state.uHistoryCount - 1;
  state.bUndoEnabled = uLast > 1 && state.uCurrent > 0;
  // Redo needs a newer state than the current one: with 5 states the last index is 4, so redo is
  // on at 2 and off at 4.
  state.bRedoEnabled = state.uCurrent < uLast;
  state.bResetHistoryEnabled = uLast > 1 || !core.getCachedTiles().empty();
  // The last path is the open document and the one before it is where Back leads, hence at least
  // two.
  state.bBackEnabled = core.getDocumentPaths().size() >= 2;
  return state;
}

// Builds the whole entry tree anew and hands it to the bar; bForce decides whether the bar takes
// it even when the entries are the same. Check marks and enabled states set here are starting
// values that updateMenus corrects, so a new entry whose state varies needs a line there as well.
void PlotsmithInterface::buildMainMenu(bool bForce) {
  if (m_pLeftMenuBar == nullptr) return;
  // The callbacks capture this by reference and run long after the function has returned. That
  // holds because it is itself a reference to the editor; a local object such as label must not be
  // captured that way.
  Plotsmith& core = m_core;
  const Hotkeys& keys = core.getHotkeys();
  const auto label = [&keys](int32_t iId) { return keys.getHotkeyText(iId); };
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);

  EditorMenu::Item file("File");
  file.addChild(EditorMenu::Item("New " + label(Hotkeys::NewTile), [this] { openNewTileWindow(); }));
  file.addChild(EditorMenu::Item("Open " + label(Hotkeys::Open), [this] { openOpenTileWindow(); }));
  file.addSeparator();
  // The caption carries the hotkey text, which can differ, so a fixed id is set for updateMenus to
  // find the entry by. It is set on the child addChild returns, the one already in the menu.
  file.addChild(EditorMenu::Item("Save " + label(Hotkeys::Save), [&core] { core.save(); })).id = "Save";
  file.addChild(EditorMenu::Item("Save As " + label(Hotkeys::SaveAs), [this] { openSaveAsPrompt(); })).id =
      "SaveAs";
  file.addSeparator();
  // Starts disabled; updateMenus enables it once the open tile proves deletable. The id stays
  // fixed because updateMenus also changes the caption, adding a colour code.
  file.addChild(EditorMenu::Item(
                    "Delete Tile", [this] { deleteTile(); }, false))
      .id = "Delete Tile";
  if (m_pWindows) m_pWindows->addFileEntries(file);
  file.addSeparator();
  file.addChild(EditorMenu::Item("Exit", [&core] { core.requestExit(); }));
  root.addChild(file);

  EditorMenu::Item editor("Editor");
  // The callback ignores the new check value and toggles the grid entity instead; the mark then
  // follows from whether that entity exists, at the next updateMenus.
  EditorMenu::Item& grid = editor.addCheckItem(
      "Show Grid " + label(Hotkeys::ToggleGrid), [&core](bool) { core.toggleGridEntity(); }, false);
  grid.id = "Show Grid";
  editor.addCheckItem(
      "Show Origin", [&core](bool bShown) { core.setOriginShown(bShown); }, core.isOriginShown());
  editor.addSeparator();
  editor.addCheckItem(
      "Random Z Rotation", [&core](bool bOn) { core.m_bRandomRotation = bOn; }, core.m_bRandomRotation);
  if (m_pWindows) m_pWindows->addEditorEntries(editor);
  root.addChild(editor);

  EditorMenu::Item view("View");
  view.addChild(EditorMenu::Item("Show All", [this] { showAllKinds(true); }));
  view.addChild(EditorMenu::Item("Hide All", [this] { showAllKinds(false); }));
  view.addSeparator();
  const int32_t iMask = core.getToolState().iPickingMask;
  for (const KindItem& kind : kKindItems) {
    const int32_t iBit = kind.iBit;
    view.addCheckItem(
            kind.szCaption, [this, iBit](bool bShown) { setKindShown(iBit, bShown); }, (iMask & iBit) != 0)
        .id = kind.szId;
  }
  if (m_pWindows) m_pWindows->addViewEntries(view);
  root.addChild(view);

  EditorMenu::Item window("Window");
  window.addChild(
      EditorMenu::Item("Outliner " + label(Hotkeys::ToggleOutliner), [this] { toggleOutliner(); }));
  window.addSeparator();
  // Left out while no share window is hooked in, since the host's fallbacks cover only new, open
  // and save. Once the hook is set, the next updateMenus sees different entries and the bar is
  // rebuilt with it.
  if (m_showShareWindow) window.addChild(EditorMenu::Item("Share", [this] { openShareWindow(); }));
  root.addChild(window);

  root.addChild(EditorMenu::Item("Help", [this] { openHelpWindow(); }));
  m_pLeftMenuBar->setItems(root, bForce);
}

// Unlike the main menu, the tool bar is not rebuilt by updateMenus, which only recolours it and
// swaps icons. Hotkey texts in the tips and the centred position are therefore those of the moment
// of building.
void PlotsmithInterface::buildToolBar() {
  if (m_pCenterMenuBar == nullptr) return;
  Plotsmith& core = m_core;
  const Hotkeys& keys = core.getHotkeys();
  const auto label = [&keys](int32_t iId) { return keys.getHotkeyText(iId); };
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);
  root.addChild(
      iconButton("Snap", icon("ed_icon_snap.png"), "Snap to grid " + label(Hotkeys::ToggleSnap), [&core] {
        // Clicks only change the state and mark the editor changed; the button's icon and colour
        // follow at the next updateMenus, the same way as when a hotkey makes the change.
        core.m_bSnap = !core.m_bSnap;
        core.m_bChanged = true;
      }));
  root.addChild(iconButton("TransformMode", icon("ed_icon_pivotexport.png"),
                           "Transform around origin " + label(Hotkeys::TransformAroundOrigin), [&core] {
                             core.m_pEntities->setOriginMode(!core.m_pEntities->getOriginMode());
                             core.m_bChanged = true;
                           }));
  root.addSeparator();
  struct GizmoButton {
    const char* szId;
    const char* szIcon;
    const char* szTip;
    int32_t iHotkey;
    MyGUI::Colour colour;
  };
  // The position in this array is the transform mode: a click stores the index, and updateMenus
  // lights Translate for 0, Rotate for 1 and Scale for 2. Reordering the rows would break that
  // match.
  const GizmoButton gizmoButtons[] = {
      {"Translate", "ed_icon_translate.png", "Translate ", Hotkeys::Translate, kTranslateColour},
      {"Rotate", "ed_icon_rotate.png", "Rotate ", Hotkeys::Rotate, kRotateColour},
      {"Scale", "ed_icon_scale.png", "Scale ", Hotkeys::Scale, kScaleColour},
  };
  for (int i = 0; i < 3; ++i) {
    const GizmoButton& button = gizmoButtons[i];
    EditorMenu::Item& item = root.addChild(
        iconButton(button.szId, icon(button.szIcon), button.szTip + label(button.iHotkey), [&core, i] {
          core.m_iTransformMode = i;
          core.m_bChanged = true;
        }));
    item.iconColour = button.colour;
  }
  root.addSeparator();
  for (const ToolButton& tool : kToolButtons) {
    const int iMode = tool.iMode;
    root.addChild(iconButton(tool.szId, icon(tool.szIcon), tool.szTip + label(tool.iHotkey),
                             [this, iMode] { m_core.setToolMode(iMode); }));
  }
  m_pCenterMenuBar->setItems(root, true);
  // The fit must come after the entries are set and before the position is worked out from the
  // width: a bar of 400 in a view of 1920 starts at 760.
  fitWidgetToChildren(m_pCenterMenuBar);
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  m_pCenterMenuBar->setPosition((view.width - m_pCenterMenuBar->getWidth()) / 2, 0);
}

// Assembles the bar from scratch at every refresh, because its captions hold the file name, the
// unsaved mark, the undo position and memory sizes. Without a document the tree stays empty and
// the bar is hidden.
void PlotsmithInterface::updateDocumentBar() {
  if (m_pRightMenuBar == nullptr) return;
  Plotsmith& core = m_core;
  EditorMenu::Item root;
  EditorMenu::Item::initBar(root);
  if (core.hasDocument()) {
    const Tile& tile = core.getTile();
    const std::vector<std::string>& vecStack = core.getDocumentPaths();
    if (!vecStack.empty()) {
      const size_t uSize = vecStack.size();
      EditorMenu::Item back = iconButton("Back", icon("ed_icon_arrowleft.png"), "", [&core] {
        // The stack is measured again at the click, as it may have changed since the bar was
        // built. With three paths this opens index 1.
        const size_t uPaths = core.getDocumentPaths().size();
        if (uPaths >= 2) core.requestOpenStackEntry(uPaths - 2);
      });
      back.enabled = uSize >= 2;
      root.addChild(back);
      EditorMenu::Item documents(getFileName(vecStack.back()) + (tile.hasUnsavedChanges() ? "*" : ""));
      documents.toolTip = vecStack.back() + " #CCAACC { " + tile.m_uuid.toString() + " }";
      // Lists the earlier documents, newest first, without the open one at the end. The decrement
      // inside the test keeps the unsigned index from wrapping: four paths give 2, 1, 0 and a
      // single path gives none.
      for (size_t i = uSize - 1; i-- > 0;) {
        const std::string sPath = vecStack[i];
        EditorMenu::Item& entry = documents.addChild(
            EditorMenu::Item(getFileName(sPath), [&core, i] { core.requestOpenStackEntry(i); }));
        entry.toolTip = sPath;
      }
      root.addChild(documents);
    }
    const MenuState state = computeMenuState(core);
    const size_t uLast = state.uHistoryCount == 0 ? 0 : state.uHistoryCount - 1;
    // At the newest state only its index shows, otherwise current and last: with 5 states that is
    // "4", and after two undos "2/4".
    const std::string sPosition = state.uCurrent == uLast
                                      ? std::to_string(uLast)
                                      : std::to_string(state.uCurrent) + "/" + std::to_string(uLast);
    const uint64_t uMemory = core.undoMemoryUsed();
    EditorMenu::Item undo(" ( " + formatByteSize(uMemory) + " " + sPosition + ")");
    undo.addChild(EditorMenu::Item(
        "Undo #BBBBBB(ctrl+z)", [&core] { core.undo(); }, state.bUndoEnabled));
    undo.addChild(EditorMenu::Item(
        "Redo #BBBBBB(ctrl+shift+z)", [&core] { core.redo(); }, state.bRedoEnabled));
    undo.addSeparator();
    undo.addChild(EditorMenu::Item(
        "Restore from disk",
        [&core] {
          if (!core.getDocumentPaths().empty()) core.requestOpen(core.getDocumentPaths().back(), true);
        },
        !vecStack.empty()));
    undo.addChild(EditorMenu::Item(
        "Reset Undo History ( " + formatByteSize(uMemory) + " / " + formatByteSize(Tile::kHistoryBudget) +
            " )",
        [this] { resetUndoHistory(); }, state.bResetHistoryEnabled));
    const std::string sOpenPath = tile.getPath();
    bool bSeparated = false;
    // Offers the other tiles still held in the cache with the size of their histories. The open
    // tile and entries without a tile are skipped, and the separator is added only before the
    // first one listed, so none is left dangling.
    for (const auto& [sPath, cached] : core.getCachedTiles()) {
      if (sPath == sOpenPath || !cached.pTile) continue;
      if (!bSeparated) undo.addSeparator();
      bSeparated = true;
      const std::string sCaption = getFileName(sPath) + (cached.pTile->hasUnsavedChanges() ? "*" : "") +
                                   " ( " + formatByteSize(cached.pTile->getHistoryBytes()) + " )";
      // The path is copied into the callback, so a click still has it after the cache entry is
      // gone.
      undo.addChild(EditorMenu::Item(sCaption, [&core, sPath = sPath] { core.requestOpen(sPath, false); }));
    }
    root.addChild(undo);
  }
  // Relies on initBar adding no children of its own. Clearing as well as hiding drops the
  // callbacks that belong to the closed document.
  if (root.children.empty()) {
    m_pRightMenuBar->setVisible(false);
    m_pRightMenuBar->clear();
    return;
  }
  m_pRightMenuBar->setVisible(true);
  // The 800 is only a provisional width; the fit below replaces it, and the final width then
  // places the bar against the right edge: 500 wide in a view of 1920 starts at 1420.
  m_pRightMenuBar->setSize(800, m_iMenuBarHeight);
  m_pRightMenuBar->setItems(root);
  fitWidgetToChildren(m_pRightMenuBar);
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  m_pRightMenuBar->setPosition(view.width - m_pRightMenuBar->getWidth(), 0);
}

void PlotsmithInterface::resetUndoHistory() {
  if (m_core.hasDocument()) m_core.getTile().pushUndoState(true);
  // The paths are copied first because dropping a tile changes the cache, which must not happen
  // while it is being walked.
  std::vector<std::string> vecPaths;
  for (const auto& entry : m_core.getCachedTiles())
    vecPaths.push_back(entry.first);
  for (const std::string& sPath : vecPaths)
    m_core.dropCachedTile(sPath);
  m_core.m_bChanged = true;
}

// The counter and flags are recorded even when no GUI is built. The menu is rebuilt before its
// states are set, since a rebuild brings back the starting values. The change bits themselves
// matter only to the outliner and the refresh hooks; the rest is recomputed regardless.
void PlotsmithInterface::updateMenus(uint32_t uChangeFlags) {
  ++m_uMenuUpdates;
  m_uLastMenuFlags = uChangeFlags;
  if (!isBuilt()) return;
  const MenuState state = computeMenuState(m_core);
  // 1. The main menu bar (rebuilt only when its entries changed: the host's hooks came or went).
  buildMainMenu(false);
  EditorMenu& menu = *m_pLeftMenuBar;
  menu.setEnabled("Save", state.bSaveEnabled);
  menu.setEnabled("SaveAs", state.bSaveEnabled);
  menu.setEnabled("Delete Tile", state.bDeleteTileEnabled);
  menu.setCaption("Delete Tile", state.bDeleteTileEnabled ? "#ff5566Delete Tile" : "Delete Tile");
  menu.setEnabled("Show Grid", state.bShowGridEnabled);
  menu.setChecked("Show Grid", state.bShowGridChecked);
  menu.setChecked("Random Z Rotation", state.bRandomRotation);
  for (size_t i = 0; i < std::size(kKindItems); ++i)
    menu.setChecked(kKindItems[i].szId, state.arrKindChecked[i]);
  // 2. The tool bar.
  if (m_pCenterMenuBar != nullptr) {
    EditorMenu& bar = *m_pCenterMenuBar;
    bar.setIconColour("Snap", state.bSnap ? kOrange : kGrey);
    bar.setIcon("Snap", icon(state.bSnap ? "ed_icon_snap.png" : "ed_icon_snapoff.png"));
    bar.setIconColour("TransformMode", state.bOriginMode ? kTranslateColour : kOrange);
    bar.setIcon("TransformMode",
                icon(state.bOriginMode ? "ed_icon_pivotexport.png" : "ed_icon_pivotcenter.png"));
    bar.setIconColour("Translate", state.iGizmoMode == 0 ? kTranslateColour
                                                         : MyGUI::Colour(0.3025f, 0.55f, 0.3025f, 1.0f));
    bar.setIconColour("Rotate",
                      state.iGizmoMode == 1 ? kRotateColour : MyGUI::Colour(0.3025f, 0.3025f, 0.55f, 1.0f));
    bar.setIconColour("Scale",
                      state.iGizmoMode == 2 ? kScaleColour : MyGUI::Colour(0.55f, 0.55f, 0.3025f, 1.0f));
    // Lights the one button whose mode is current; a mode that no button has leaves them all grey.
    for (const ToolButton& tool : kToolButtons)
      bar.setIconColour(tool.szId, state.iToolMode == tool.iMode ? kOrange : kGrey);
  }
  // 3. The document bar.
  updateDocumentBar();
  // 4. The panels.
  if (m_pPropertiesWindow) {
    // Mode 4 is the Asset tool, the only one with a properties panel; in any other mode the
    // panel's window is hidden and not updated.
    if (state.iToolMode == 4)
      m_pPropertiesWindow->update();
    else if (m_pPropertiesWindow->getWindow() != nullptr)
      m_pPropertiesWindow->getWindow()->setVisible(false);
  }
  if (m_pOutlinerWindow) m_pOutlinerWindow->update(uChangeFlags);
  if (m_pColorEditorWindow != nullptr) {
    // The picker lives only while its window is visible: it is made at the first refresh that
    // finds the window shown, updated in that same refresh, and destroyed at the first that finds
    // it hidden.
    const bool bShown = m_pColorEditorWindow->getVisible();
    if (bShown && !m_pColorEditor)
      m_pColorEditor.reset(ColorPicker::create(m_pColorEditorWindow, makeContext()));
    else if (!bShown && m_pColorEditor)
      m_pColorEditor.reset();
    if (m_pColorEditor) m_pColorEditor->update();
  }
  // 5. The colour buttons.
  if (m_pColorButtons) {
    WidgetLayout& buttons = *m_pColorButtons;
    buttons.begin();
    buttons.hashLabels = false;
    // The button is given the address, not the value; being static, it stays the same from one
    // refresh to the next.
    static const char kResetId = 0;
    buttons.button(
        "Reset", &kResetId,
        [this] {
          // A tool that supplies its own reset takes precedence; otherwise the ground paint colour
          // goes back to Vec4(1.0f).
          if (m_core.getToolState().fnResetColour)
            m_core.getToolState().fnResetColour();
          else
            m_core.m_groundPaint.vColor = Vec4(1.0f);
          m_core.m_bChanged = true;
        },
        LayoutOptions{true, 48.0f}, false, true);
    buttons.colourPickButton(
        icon("ed_icon_pickcolour.png"),
        [this] {
          // Zero is also the value tested for the button's last argument, so the button reflects
          // the click once the next refresh redraws it.
          m_core.getToolState().uPickState = 0;
          m_core.m_bChanged = true;
        },
        LayoutOptions{true, 24.0f}, m_core.getToolState().uPickState == 0);
    buttons.hashLabels = true;
    buttons.end();
  }
  // 7. The windows of the other files.
  for (const auto& fnRefresh : m_vecRefreshHooks)
    fnRefresh(uChangeFlags);
  if (m_pHelpWindow) m_pHelpWindow->updateTabVisibility();
}

} // namespace plotsmith
