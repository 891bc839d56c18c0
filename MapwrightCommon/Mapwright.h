#pragma once
// The world-layout editor: one object that owns the edited world (EditorWorld), the table of every
// tile that can be placed, the orbit camera and the render settings of the world it shows. Its host
// (the game's editor state, or the editor's own program) makes one, updates it once a frame, asks
// it whether it still runs, hands its camera matrices and render settings to the renderer and
// destroys it. The rest of the editor reaches the instance through Mapwright::Get.
//
// The tile table is filled from the tile roots ("$GAME_DATA/Terrain/Tiles"), a tile being
// placeable when its header reads (version above 4, square) and its picture (the tile uuid's
// ".png" beside it) exists, and from the installed tile contents.
//
// The editor may run for one user content, the active content (a custom game being made, given
// to the program on its command line): its tiles join the table (a custom game's as
// "$CONTENT_DATA" paths, so that the worlds it ships name its own files), its base game's tiles
// too, and its worlds are saved into its worlds folder.
//
// Main thread only.
#include "MapwrightCommon/MapwrightTools.h"
#include "MapwrightCommon/OrbitCamera.h"
#include "MapwrightCommon/TileTable.h"
#include "renderer/FrameSettings.h"
#include "terrain/TerrainGrid.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class DataLibrary;
class InputManager;
class UgcBase;
class UgcTile;
namespace rend {
class Renderable;
}

namespace mw {

// The content the editor runs for (the host's, shared with the tile editor); null when none.
std::shared_ptr<UgcBase> activeContent();

class EditorWorld;
class MapwrightContentListener;
class MapwrightInterface;
using terrain::IntPos;

class Mapwright {
public:
  static constexpr const char* kTileRoot = "$GAME_DATA/Terrain/Tiles";
  // The roots the tile scan walks: the game's tiles, then the active content's tile folder and,
  // for a custom game on survival or challenge content, that content's tiles.
  static std::vector<std::string> tileRoots();
  static constexpr const char* kCellVolumePath = "$GAME_DATA/Plotsmith/viz_worldeditor_cellvolume.rend";

  Mapwright();
  ~Mapwright();
  Mapwright(const Mapwright&) = delete;
  Mapwright& operator=(const Mapwright&) = delete;

  // The running editor; null before one is made and after it is gone.
  static Mapwright* Get();
  // The editor world's cell-volume renderable, read as the parts' full-transform kind; null without
  // a renderer or when the file does not read (logged by the reader).
  static std::shared_ptr<rend::Renderable> loadCellVolume();

  // One frame: the editor world's step (the preview takes the regenerated cells and
  // follows the camera); after a redraw the menus and windows are refreshed; while the world browser
  // shows only the camera moves; unless the GUI has the mouse, the active tool's press (left button down this
  // frame) and hover; its release when the button came up; the hotkeys; then the right-button orbit and the
  // wheel zoom unless the GUI has the mouse, the camera's step with W/A/S/D panning unless an edit box has
  // the keys or Shift or Ctrl is held. The input manager is g_rigworkInputManager when none is given.
  void update(float fDt, const InputManager* pInput = nullptr);
  bool isRunning() const { return m_bRunning; }
  // Leaves at once when the world has no unsaved changes (or there are no pop-ups to ask with),
  // else after a yes in the pop-up.
  void requestExit();
  // The input's events between two frames (the program's input target forwards them): a key that
  // went down with the modifiers then held, and the mouse buttons going down or up. Read by the
  // next update, so that a tap or click shorter than a frame still acts.
  void onKeyPressed(int32_t iVirtualKey, int32_t iModifiers);
  void onMouseButton(int32_t iButton, bool bDown);

  EditorWorld* getEditorWorld() const { return m_pEditorWorld.get(); }
  const TileTable& getTiles() const { return m_tiles; }
  // The tile of a key; the empty record (size 1) for key 0 or an unknown key (logged).
  const TileInfo& getTile(uint64_t uKey) const { return m_tiles.find(uKey); }
  // Makes a known tile the current one (rotation 0) and takes the Brush; an unknown key changes
  // nothing.
  void selectTile(uint64_t uKey);
  uint64_t getCurrentTile() const { return g_toolEdit.m_uCurrentTileHash; }
  int32_t getCurrentRotation() const { return g_toolEdit.m_iCurrentRotation; }
  ToolRouter* getTools() const { return m_pTools.get(); }
  // The editor's screen (menus, windows, hotkeys); null where there is no GUI.
  MapwrightInterface* getInterface() const { return m_pInterface.get(); }
  // A world chosen in the world browser: opened (asking first about unsaved changes), and the
  // browser hides.
  void openWorld(const std::string& sPath);
  // Hides the world browser and shows the create-world window.
  void showCreateWorldWindow();
  // Publishes the open world to the workshop, after its checks.
  void shareWorld();
  // A new empty world of 2 (n / 2) cells a side around the origin; the camera's pan follows.
  void setWorldSize(int32_t iCells);
  // The camera's pan limits follow a world's extent (end exclusive).
  void setWorldExtent(const IntPos& minCell, const IntPos& endCell);
  // The ground point (z = 0) under a pixel; (0, 0, 0) when the ground lies behind the eye or the
  // ray runs along it.
  Vec3 screenToGround(int32_t iX, int32_t iY) const;
  // The placeable tile of a tile file (a data path or a file-system path in the data roots).
  std::optional<TileInfo> loadTileInfo(const std::string& sPath) const;
  // The tiles of tile contents, replacing records of the same path, and what they depend on (and
  // what the active content depends on).
  void addTiles(const std::vector<std::shared_ptr<UgcTile>>& vecTiles);
  // The GUI's cursor kind that shows a tool's pointer.
  static uint8_t cursorKindOf(ToolPointer ePointer);

  bool m_bRedraw = true;
  bool m_bRunning = false;
  float m_fFrameTime = 0.0f;
  OrbitCamera m_camera;
  // The world's own lighting and settings, handed to the renderer by the host.
  FrameSettings m_frameSettings;

private:
  FrameTaps m_taps;
  // Shows the tool's pointer over the view (the GUI is told only when its kind differs).
  void showPointer(ToolPointer ePointer);

  std::unique_ptr<EditorWorld> m_pEditorWorld;
  std::unique_ptr<DataLibrary> m_pDataLibrary;
  TileTable m_tiles;
  std::unique_ptr<ToolRouter> m_pTools;
  std::unique_ptr<MapwrightInterface> m_pInterface;
  // The content manager's news: tile contents added later join the table; removed ones stay.
  std::unique_ptr<MapwrightContentListener> m_pContentListener;
  // The unsaved-changes question is showing.
  bool m_bExitAsked = false;
};

} // namespace mw
