#pragma once
// The world editor's screen: the layout "$GAME_DATA/Gui/Layouts/Mapwright/Mapwright.layout" with
// three menu bars along the top edge (File and Editor on the left, the tool bar in the centre,
// undo, redo, share and exit on the right), the editor's three windows (tile browser, world browser,
// create-world window) over their widgets of the layout, the key bindings of the editor's actions,
// and the refresh that colours and enables the entries after the editor's state. Sharing the open
// world to the workshop starts from the right bar.
//
// The windows: each is a MapwrightWindow (or a class of its own derived from it) made over its
// layout widgets by the maker in windowMakers(); a slot without a maker gets a plain
// MapwrightWindow, which only shows and hides. The makers are filled before the editor core is built.
// Layout widgets: "TileBrowserWindow" (an EditorWindow holding the ItemBox "TileList"),
// "WorldBrowserWindowPopupMask" and "WorldBrowserWindow" (holding the ItemBox "WorldList"),
// "NewWindowPopupMask" and "NewWindow". The world browser shows at start and is modal: while it is
// visible the editor's frame only moves the camera.
//
// Main thread only; made, refreshed and destroyed by the editor core (mw::Mapwright).
#include "MapwrightCommon/MapwrightTools.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class EditorMenu;
class EditorWindow;
class InputManager;
class UgcBase;
namespace MyGUI {
class Widget;
}

namespace mw {

class Mapwright;

// The ids of the editor's key bindings.
namespace hotkey {
enum : int32_t {
  TilePicker = 6,
  TileGrab = 7,
  Erasor = 8,
  Brush = 9,
  Rotator = 10,
  CornerTool = 12,
  Undo = 13,
  Redo = 14,
  NewWorld = 16,
  Save = 17,
  SaveAs = 18,
  OpenWorld = 19,
};
} // namespace hotkey

// Key bindings of the editor's actions by id. A binding fires in the frame its key went down while
// exactly its modifiers are held (bit 0 Shift, bit 1 Ctrl, bit 2 Alt), and, when it needs them,
// no widget is under the mouse and no edit box has the keyboard focus.
class HotkeyTable {
public:
  struct Entry {
    int32_t iKey = 0;
    int32_t iModifiers = 0;
    bool bNeedsFreeMouse = true;
    bool bNeedsFreeKeyboard = true;
    std::function<void(const InputManager&, bool)> fnCallback;
  };
  struct IdHash {
    size_t operator()(int32_t iId) const noexcept;
  };

  // The editor's bindings, without callbacks (a binding without one never fires).
  HotkeyTable();
  // Gives a binding its callback; after that it fires over the menus too, never while an edit box
  // has the keys. An id that is not in the table changes nothing.
  void bind(int32_t iId, std::function<void(const InputManager&, bool)> fnCallback);
  // "#696967(" with "ctrl+", "shift+", "alt+" as held, the key's name in lower case and ")"; empty
  // for an unknown id.
  std::string getHint(int32_t iId) const;
  // Fires every binding whose key went down this frame with its modifiers held, or was tapped since
  // the last frame with them (once either way).
  void dispatch(const InputManager& input, bool bMouseFree, bool bKeyboardFree,
                const std::vector<FrameTaps::Key>& vecTaps = {}) const;
  const Entry* find(int32_t iId) const;

private:
  std::unordered_map<int32_t, Entry, IdHash> m_mapEntries;
};

// One of the editor's windows over its layout widget and the pop-up mask behind it (null for a
// window without one). The window does not own the widgets.
class MapwrightWindow {
public:
  MapwrightWindow(EditorWindow* pWindow, MyGUI::Widget* pMask);
  virtual ~MapwrightWindow();
  MapwrightWindow(const MapwrightWindow&) = delete;
  MapwrightWindow& operator=(const MapwrightWindow&) = delete;

  // The editor redrew: the window brings what it shows up to date. The tile browser refreshes at
  // every redraw, the world browser only while it is visible.
  virtual void refresh() {}
  // Shows or hides the window together with its mask.
  virtual void setVisible(bool bVisible);
  virtual bool isVisible() const;
  EditorWindow* getWindow() const { return m_pWindow; }
  MyGUI::Widget* getMask() const { return m_pMask; }

protected:
  // Closing the window (its close button or the close keys) hides it with its mask.
  virtual void onCloseRequested(EditorWindow* pWindow);

  EditorWindow* m_pWindow = nullptr;
  MyGUI::Widget* m_pMask = nullptr;
};

using MapwrightWindowMaker =
    std::function<std::unique_ptr<MapwrightWindow>(EditorWindow* pWindow, MyGUI::Widget* pMask)>;
// How the interface makes its windows (the tile browser gets no mask).
struct MapwrightWindowMakers {
  MapwrightWindowMaker tileBrowser;
  MapwrightWindowMaker worldBrowser;
  MapwrightWindowMaker createWorld;
};
MapwrightWindowMakers& windowMakers();

class MapwrightInterface {
public:
  static constexpr const char* kLayoutFile = "$GAME_DATA/Gui/Layouts/Mapwright/Mapwright.layout";
  static constexpr int32_t kMenuBarHeight = 64;

  explicit MapwrightInterface(Mapwright& editor);
  ~MapwrightInterface();
  MapwrightInterface(const MapwrightInterface&) = delete;
  MapwrightInterface& operator=(const MapwrightInterface&) = delete;

  // Loads the layout, fills the bars and makes the windows: the world browser shown, the
  // create-world window hidden, the tile browser shown. False without a GUI or when the layout
  // holds none of its widgets; a widget of the wrong type throws the toolkit's cast error.
  bool build();
  // Binds the editor's actions to the hotkey table.
  void bindHotkeys();
  // A redraw: the ground material check marks, the menus, the tile browser, the world browser
  // when visible.
  void refresh();
  void refreshMenus();
  // Keeps the screen on the GUI's view: the bars along its top, the tile browser along its bottom,
  // the masks over all of it, the world browser and the create-world window in its middle. Only a
  // view of another size moves anything.
  void followView();
  // Fires the hotkeys of this frame.
  void dispatchHotkeys(const InputManager& input, bool bMouseFree,
                       const std::vector<FrameTaps::Key>& vecTaps = {});

  // The "Size" entry: the erase and corner brush sizes go 1, 2, 4 round from the first use on.
  void cycleBrushSize();
  // Hides the world browser and shows the create-world window.
  void showCreateWorldWindow();
  void showWorldBrowser();
  // Opens a world chosen in the world browser, asking first when the open world has unsaved
  // changes; the world browser hides once it opened.
  void openWorld(const std::string& sPath);
  bool isWorldBrowserVisible() const;
  // No widget has the keyboard focus, or the focused one is no edit box.
  static bool isKeyboardFree();

  // Sharing the open world to the workshop: the checks, the confirmation, the upload.
  void shareWorld();
  void confirmShare(const std::shared_ptr<UgcBase>& pContent);
  void uploadWorld(const std::shared_ptr<UgcBase>& pContent);

  MapwrightWindow* getTileBrowser() const { return m_pTileBrowser.get(); }
  MapwrightWindow* getWorldBrowser() const { return m_pWorldBrowser.get(); }
  MapwrightWindow* getCreateWorldWindow() const { return m_pCreateWorld.get(); }
  EditorMenu* getLeftMenuBar() const { return m_pLeftMenuBar; }
  EditorMenu* getCenterMenuBar() const { return m_pCenterMenuBar; }
  EditorMenu* getRightMenuBar() const { return m_pRightMenuBar; }
  HotkeyTable& getHotkeys() { return m_hotkeys; }
  // (name, material set) pairs of the ground material set lists.
  const std::vector<std::pair<std::string, std::string>>& getGroundMaterialSets() const {
    return m_vecGroundMaterialSets;
  }

private:
  void createGui();
  void fillCenterBar();
  void fillRightBar();
  void fillLeftBar();
  void readGroundMaterialSets();
  void selectTool(uint32_t uTool);
  void layOut(int32_t iWidth, int32_t iHeight);

  Mapwright& m_editor;
  HotkeyTable m_hotkeys;
  std::vector<MyGUI::Widget*> m_vecLayoutWidgets;
  EditorMenu* m_pLeftMenuBar = nullptr;
  EditorMenu* m_pCenterMenuBar = nullptr;
  EditorMenu* m_pRightMenuBar = nullptr;
  std::unique_ptr<MapwrightWindow> m_pTileBrowser;
  std::unique_ptr<MapwrightWindow> m_pWorldBrowser;
  std::unique_ptr<MapwrightWindow> m_pCreateWorld;
  std::vector<std::pair<std::string, std::string>> m_vecGroundMaterialSets;
  MyGUI::Widget* m_pMenuBarContainer = nullptr;
  int32_t m_iViewWidth = 0;
  int32_t m_iViewHeight = 0;
  int32_t m_iBrushSizeCounter = 0;
  bool m_bFreePlacement = false;
  bool m_bHighQuality = true;
};

} // namespace mw
