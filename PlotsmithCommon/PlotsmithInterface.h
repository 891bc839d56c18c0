#pragma once
// The tile editor's interface shell: the editor's two layouts (the screen and its pop-ups), the
// docked windows found in them and their controllers, the main menu bar, the tool bar and the
// document bar, the pop-up backdrop and the help window. The shell owns the actions behind every
// menu entry and tool-bar button; what the menus, the tool bar and the side panels show follows
// the editor's state through updateMenus, which the host calls once at the end of a frame in
// which the core asked for a refresh. Nothing else redraws the interface. Main thread only;
// without a GUI nothing is made and the actions that need no window still run.
#include <MyGUI_IUnlinkWidget.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

struct EditorCallbacks;
class UgcBase;
class ColorPicker;
class EditorMenu;
class EditorWindow;
class TabWindow;
class WidgetLayout;
namespace MyGUI {
class TextBox;
class Widget;
} // namespace MyGUI

namespace plotsmith {

class Plotsmith;
class PlotsmithWindows;
class CameraWindow;
class PropertiesWindow;
class OutlinerWindow;
// The controllers of the other windows; each is made in its own file (see createWindowControllers).
class TileCreateWindow;
class TileShareWindow;
class AssetLibraryWindow;
class GroundMaterialWindow;
class BrushWindow;
class TileSettingsWindow;
class OpenTileWindow;

// A controller the shell owns, deleted through the function its maker gave, so that the shell
// needs no complete type of it.
template <typename T> using ShellOwned = std::unique_ptr<T, void (*)(T*)>;
template <typename T> ShellOwned<T> shellOwned(T* pController) {
  return ShellOwned<T>(pController, [](T* p) { delete p; });
}
template <typename T> ShellOwned<T> shellEmpty() { return ShellOwned<T>(nullptr, nullptr); }

// Removes the file at a path that may begin with a data path macro; a file that is not there is
// no error. The system error of the removal.
std::error_code removeDataFile(const std::string& sPath);

// A save-as name a file can hold: not empty, no leading or trailing blank, none of the characters
// NUL, 1 to 31 and < > : " / \ |.
bool isValidFileName(const std::string& sName);

class PlotsmithInterface : public MyGUI::IUnlinkWidget {
public:
  using ChangeListener = std::function<void(float, float, float, float)>;

  static constexpr const char* kLayoutFile = "$GAME_DATA/Gui/Layouts/Plotsmith/Plotsmith.layout";
  static constexpr const char* kPopupLayoutFile = "PlotsmithPopups.layout";
  // The picking mask's bits the View menu shows; "Show All" sets 0x1FC (bits 0x004 to 0x100).
  static constexpr int32_t kShowAllMask = 0x1FC;

  explicit PlotsmithInterface(Plotsmith& core);
  ~PlotsmithInterface() override;
  PlotsmithInterface(const PlotsmithInterface&) = delete;
  PlotsmithInterface& operator=(const PlotsmithInterface&) = delete;
  void _unlinkWidget(MyGUI::Widget* pWidget) override;

  // Loads the layouts and builds the windows, menus and help pages (nothing without a GUI or when
  // built already); destroyGui tears them down in the reverse order (a GUI rebuild does both).
  void createGui();
  void destroyGui();
  bool isBuilt() const { return m_pLeftMenuBar != nullptr; }

  // Brings the menus, the tool bar, the document bar and the side panels up to the editor's state.
  void updateMenus(uint32_t uChangeFlags);
  uint32_t getMenuUpdateCount() const { return m_uMenuUpdates; }
  uint32_t getLastMenuFlags() const { return m_uLastMenuFlags; }
  // True when no widget has the mouse focus nor the key focus (input goes to the 3D view).
  static bool hasNoGuiFocus();

  // The first widget of the name among the roots (in load order) of the expected type; null when
  // none holds it. A widget of another type is the toolkit's cast error.
  EditorWindow* findWindow(const std::string& sName, const std::vector<MyGUI::Widget*>& vecRoots) const;
  MyGUI::TextBox* findTextBox(const std::string& sName, const std::vector<MyGUI::Widget*>& vecRoots) const;
  MyGUI::Widget* findWidget(const std::string& sName, const std::vector<MyGUI::Widget*>& vecRoots) const;
  EditorMenu* findMenu(const std::string& sName, const std::vector<MyGUI::Widget*>& vecRoots) const;
  const std::vector<MyGUI::Widget*>& getMainRoots() const { return m_vecMainRoots; }
  const std::vector<MyGUI::Widget*>& getPopupRoots() const { return m_vecPopupRoots; }

  // The editor context every controller and panel is made with: the window handle, changed
  // (markChanged with no bits), refresh, colour changed (bit 0x80) and the edited colour.
  EditorCallbacks makeContext() const;

  // ---- the menu actions ----
  // Pop-ups: the backdrop shows, every other pop-up hides, then the window shows. Without the
  // pop-up window the host's hook runs (its file dialog).
  void openNewTileWindow();
  void openOpenTileWindow();
  void openShareWindow();
  void openHelpWindow();
  // The "Save Tile" name prompt; its answer saves the tile (the current name keeps its folder). On a
  // prefab document the "Save Prefab" prompt, whose answer saves the prefab in the prefab folder.
  void openSaveAsPrompt();
  // What the prompt does with a typed name.
  void acceptSaveAsName(const std::string& sName);
  // File > "Delete Tile": after the user's yes, the open tile's content (one of the user's own)
  // is deleted and a new tile opens; any other tile is refused with a message.
  void deleteTile();
  // The content that holds the open tile when it lies in the user's own folder (the one "Delete
  // Tile" deletes); null for every other tile.
  std::shared_ptr<UgcBase> findDeletableTileContent() const;
  // True when the key focus is a widget of the outliner, properties, asset library, ground material,
  // camera, brush, tile settings or colour editor window and not an edit box: the document's undo
  // keys still reach the document then.
  bool holdsDocumentUndoFocus(MyGUI::Widget* pFocus) const;
  void hidePopups();
  void hideBackdrop();
  // "Show All" / "Hide All" of the View menu: the kinds' mask, the node mode, and the nodes'
  // models, links, names and reflection volumes.
  void showAllKinds(bool bShown);
  void setKindShown(int32_t iBit, bool bShown);
  void toggleOutliner();
  // Keeps one fresh undo state of the open tile and forgets every cached document's history.
  void resetUndoHistory();
  void addHelpPage(const std::string& sTitle, const std::string& sPath);

  // The main menu bar and the tool bar (built by createGui), the document bar (every refresh).
  void buildMainMenu(bool bForce = true);
  void buildToolBar();
  void updateDocumentBar();

  // ---- the layouts and their windows ----
  std::vector<MyGUI::Widget*> m_vecMainRoots;
  std::vector<MyGUI::Widget*> m_vecPopupRoots;
  ShellOwned<TileCreateWindow> m_pTileCreateWindow = shellEmpty<TileCreateWindow>();
  ShellOwned<TileShareWindow> m_pTileShareWindow = shellEmpty<TileShareWindow>();
  ShellOwned<AssetLibraryWindow> m_pAssetLibraryWindow = shellEmpty<AssetLibraryWindow>();
  ShellOwned<GroundMaterialWindow> m_pGroundMaterialWindow = shellEmpty<GroundMaterialWindow>();
  std::unique_ptr<PropertiesWindow> m_pPropertiesWindow;
  // Made with the windows (drawing through its own view renderer), docked at the top right below
  // the menu bar, and destroyed with them.
  std::unique_ptr<CameraWindow> m_pCameraWindow;
  ShellOwned<BrushWindow> m_pBrushWindow = shellEmpty<BrushWindow>();
  ShellOwned<TileSettingsWindow> m_pTileSettingsWindow = shellEmpty<TileSettingsWindow>();
  EditorWindow* m_pColorEditorWindow = nullptr;
  std::unique_ptr<ColorPicker> m_pColorEditor;
  std::unique_ptr<WidgetLayout> m_pColorButtons;
  std::unique_ptr<OutlinerWindow> m_pOutlinerWindow;
  ShellOwned<OpenTileWindow> m_pOpenTileWindow = shellEmpty<OpenTileWindow>();
  // The info box's hiding switch (hotkey I); the box itself only in the standalone program.
  bool m_bInfoBoxHidden = false;
  MyGUI::TextBox* m_pInfoBox = nullptr;
  EditorWindow* m_pTerrainBrushWindow = nullptr;
  std::unique_ptr<WidgetLayout> m_pTerrainBrushPanel;
  EditorWindow* m_pClutterLibraryWindow = nullptr;
  std::unique_ptr<WidgetLayout> m_pClutterPanel;
  MyGUI::Widget* m_pBackdrop = nullptr;
  EditorMenu* m_pLeftMenuBar = nullptr;
  EditorMenu* m_pCenterMenuBar = nullptr;
  EditorMenu* m_pRightMenuBar = nullptr;
  EditorWindow* m_pHelpWindowFrame = nullptr;
  std::unique_ptr<TabWindow> m_pHelpWindow;
  std::vector<MyGUI::Widget*> m_vecHelpPages;
  int32_t m_iMenuBarHeight = 0;
  // The menu bar height of the process, which keeps other editor windows below it.
  static int32_t s_iMenuBarHeight;

  // ---- hooks for the windows other files own ----
  // Made at step 4 of createGui (after the core's own windows), each given the shell; and run at
  // step 7 of every updateMenus with the change bits (the open-tile, terrain brush, grass, share
  // windows and their like). Hooks are kept across GUI rebuilds; the makers run again.
  std::vector<std::function<void(PlotsmithInterface&)>> m_vecWindowMakers;
  std::vector<std::function<void(uint32_t)>> m_vecRefreshHooks;
  // Runs at every Plotsmith::setToolMode (tool-bar button or hotkey), after the core took the mode.
  std::vector<std::function<void(int)>> m_vecToolModeHooks;
  // The pop-up openers of the windows other files own: they prepare and show their window (the
  // shell has shown the backdrop and hidden the other pop-ups). Without one the host's hook runs.
  std::function<void()> m_showNewTileWindow;
  std::function<void()> m_showOpenTileWindow;
  std::function<void()> m_showShareWindow;

  // ---- the host's part ----
  // The editor's older windows (view settings, fog) whose entries join the main menu bar.
  std::unique_ptr<PlotsmithWindows> m_pWindows;
  // Heard with the reported value when it changes.
  ChangeListener m_changeListener;
  std::array<float, 4> getReportedValue() const { return m_arrReportedValue; }
  void setReportedValue(const std::array<float, 4>& arrValue) { m_arrReportedValue = arrValue; }
  // Set by the state when Shift (key 16) is released; the tool that waits for it clears it.
  bool m_bShiftReleased = false;
  // The host's fallbacks for the pop-ups: a new tile, its open dialog and its save dialog.
  std::function<void()> m_openNewTileWindow;
  std::function<void()> m_openTileWindow;
  std::function<void()> m_openSaveAsPrompt;
  // The name prompt (title, the longest text, accept with the typed text); the GUI's input pop-up
  // when not set. Tests fix it.
  std::function<void(const std::string&, size_t, std::function<void(const std::string&)>)> m_askName;

private:
  void createWindowControllers();
  void dockWindows();
  void registerHelpPages();

  Plotsmith& m_core;
  std::array<float, 4> m_arrReportedValue{};
  uint32_t m_uMenuUpdates = 0;
  uint32_t m_uLastMenuFlags = 0;
};

} // namespace plotsmith
