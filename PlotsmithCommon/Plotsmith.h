#pragma once
// The tile editor's core: what the editor state runs once a frame. It owns the editor's
// interface and the entity kinds of the open tile, edits the state's frame settings through the
// pointer it was given, and closes itself (the running flag falls) when the user leaves it, which
// with the least interface is the Escape key.
#include "PlotsmithCommon/Brush.h"
#include "PlotsmithCommon/EditorChanges.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityTypeI.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "core/math/Transform.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

class DataLibrary;
class EditorVoxelTerrain;
class SteamWorkshopManager;
class UgcBase;
struct UgcIdPair;
class UgcListener;
class UgcManager;
class GenericDynamicDataWindow;
class EditorCamera;
class InputManager;
class TransformTool;
class WidgetList;
struct FrameSettings;
namespace rend {
class Renderable;
} // namespace rend
namespace tile {
struct TileDescription;
}

namespace plotsmith {

class EditorCollisionWorld;
class EditorTerrainClutter;
class EditorTerrainSurface;
class PlotsmithHelp;
class Tile;
class TileEntityRecords;
class PlotsmithWindows;
class Hotkeys;

// The tool record shared by the core, the interface and the windows.
struct ToolState {
  // 0 ground height, 1 ground material, 2 ground colour, 3 clutter, 4 entities.
  uint8_t uToolMode = 4;
  // 0 a colour pick is armed, 1 wait for the buttons' release, 2 ready.
  uint8_t uPickState = 2;
  // 0 the next click connects, 1 off.
  uint8_t uConnectState = 1;
  // false while an entity is being placed or dragged.
  bool bIdle = true;
  // Collision filter of entity picks by left click (the kinds' bits).
  int32_t iPickingMask = 0x3FC;
  // The template a drag out of the asset library places: the kind (EntityTypeId_COUNT: none), the
  // file of a blueprint or prefab, the decal, and the 16 bytes of the uuid (asset, harvestable, a
  // part) or of the node definition's index it stands for.
  EntityTypeId ePlacementKind = EntityTypeId_COUNT;
  std::string sPlacementPath;
  uint32_t uDecalId = 0;
  std::array<uint8_t, 16> arrPlacementData{};
  // The colour the colour editor edits (four floats; null: the ground paint colour), its kind (2
  // the paint colour, 4 a decal's) and what the editor's "Reset" button does (unset: the paint
  // colour back to white).
  float* pEditedColour = nullptr;
  uint32_t uColourKind = 2;
  std::function<void()> fnResetColour;
  // Hears the edited colour at the refresh after a colour was picked into it (unset: nobody).
  std::function<void(const float*)> fnColourChanged;
  // The colour of the asset colour slot the properties panel edits (named by the core's
  // m_sColorSlotName): the colour editor edits these floats, the panel writes them into the slot.
  std::array<float, 4> arrSlotColour{1.0f, 1.0f, 1.0f, 1.0f};
};

// The size of a new document: cells (64 m each) and its kind (0 tile, 1 prefab).
struct DocumentSize {
  int32_t iX = 1;
  int32_t iY = 1;
  int32_t iKind = 0;
};

// Bits of the change-flag word: what changed since the state last forwarded the changes.
namespace ChangeFlag {
inline constexpr uint32_t Selection = 0x1;
inline constexpr uint32_t Entities = 0x2;
inline constexpr uint32_t Tile = 0x4;
// Entity transforms moved.
inline constexpr uint32_t Transforms = 0x8;
// Node links or node parameters changed.
inline constexpr uint32_t NodeLinks = 0x40;
// A voxel mesh's voxel settings changed.
inline constexpr uint32_t VoxelSettings = 0x200;
// The value the interface reports (its four floats) changed: its listener hears it.
inline constexpr uint32_t ReportedValue = 0x80;
// A data file window closed: the menus and the windows look again.
inline constexpr uint32_t DataWindows = 0x100;
} // namespace ChangeFlag

class Plotsmith {
public:
  Plotsmith(EditorCamera& camera, bool bStandalone, uint64_t uSteamId, FrameSettings* pFrameSettings);
  ~Plotsmith();
  Plotsmith(const Plotsmith&) = delete;
  Plotsmith& operator=(const Plotsmith&) = delete;

  // One frame: the windows and menus follow the editor's state; Escape pressed this frame (or
  // File > Leave editor) asks to leave the editor; the hotkeys fire; a settled edit becomes an
  // undo state and Ctrl+Z / Ctrl+Shift+Z undo and redo; the transform tool follows the selection
  // and the mouse. The input manager is g_rigworkInputManager when none is given.
  void update(float fDt, const InputManager* pInput = nullptr);

  // ---- hotkeys, tools and the camera ----
  Hotkeys& getHotkeys() const { return *m_pHotkeys; }
  ToolState& getToolState() { return m_toolState; }
  // The entity being placed or dragged with the middle button (null while the tool is idle).
  Entity getPlacedEntity() const { return m_placedEntity; }
  void setPlacedEntity(Entity entity) { m_placedEntity = entity; }
  // The creation arguments of the tool record's placement template at a transform; false when
  // the template names nothing that can be made.
  bool makePlacementArgs(const Transform& transform, EntityCreateArgs& args) const;
  // The turn and size the tool record's template is made with at a point of the surface whose
  // normal is given: each kind's own, a random yaw for the scattered kinds while random rotation is
  // on, and with bScatter (Ctrl held) a random size and a tilt onto the surface as well.
  Transform placementTransform(const Vec3& vPoint, const Vec3& vNormal, bool bScatter);
  // Hides the windows of the current tool and shows those of the new one; always refreshes.
  void setToolMode(int iMode);
  // The windows of the current tool show and the other tools' hide (after the GUI is built).
  void showToolWindows();
  // Frames the selection (entity tool only): the last selected entity (radius 1.25) or the box of
  // every selected entity with bounds (0.75 x its diagonal), tilted 20 degrees.
  void focusSelection(bool bLastOnly);
  // The world box around the bounds of these entities (each box's corners through its edit
  // transform); false when none of them has bounds.
  bool mergedBounds(const std::vector<Entity>& vecEntities, Aabb& merged) const;
  // The roots the data library walks: the game's and survival's data, then the blueprint and the
  // prefab folder of the running custom game (when one runs and names them).
  static std::vector<std::string> dataLibraryRoots();
  // Leaves the editor, after asking when the document has unsaved changes.
  void requestExit();
  // The gates of this frame's hotkeys: the 3D view has the input (no widget under the pointer and
  // the key focus, if any, not in an edit box), and no widget holds the key focus. The host (or a
  // test) may fix them; otherwise they are read from the GUI each frame.
  std::function<void(bool&, bool&)> m_readInputGates;
  // Placed assets, harvestables, voxel meshes and parts get a random yaw.
  bool m_bRandomRotation = true;
  // Node editing: on after the View menu's "Show All", off after its "Hide All".
  bool m_bNodeMode = false;
  // The draws of placements' random yaw, scale and tilt (seeded per run; a test may seed it).
  std::minstd_rand m_placementRandom{std::random_device{}()};
  // H: flips the process-wide voxel mesh hide switch, then hides (switch on) or shows the selected
  // voxel meshes and every voxel mesh inside the selected prefabs, nested ones too.
  void toggleVoxelMeshes();
  static bool s_bVoxelMeshesHidden;

  // ---- the document's grid and preview character ----
  // The grid entity, or the null entity without a document.
  Entity getGridEntity() const;
  // "Show Grid": removes the document's grid when it exists, else makes one at the origin (no turn,
  // a step of 16); a refresh is asked for.
  void toggleGridEntity();
  // G: the grid moves to the point under the pointer (cut to the quarter unit toward zero), made
  // there when absent; then, with a selection, to the selection's centre.
  void moveGridUnderMouse();
  // Space: the preview character stands at the point under the pointer, made there (upright) when
  // absent; nothing when the pointer is over nothing.
  void placeCharacterUnderMouse();
  // The grid's plane takes the clicks that hit nothing else while the grid shows.
  void updateGridPicking();

  // ---- documents ----
  bool hasDocument() const { return m_pTile != nullptr; }
  // A new tile (or prefab document) at once, or after asking when the open one has unsaved changes.
  void requestNewDocument(const DocumentSize& size);
  // Opens a tile or (extension exactly ".prefab") a prefab, after asking when the open document
  // has unsaved changes; fnBefore runs just before the open.
  void requestOpen(const std::string& sPath, bool bRestoreFromDisk, std::function<void()> fnBefore = {});
  // Goes back to entry uIndex of the document stack (asking first as requestOpen does); once it is
  // open the entries after it leave the stack. An index the stack no longer holds does nothing.
  void requestOpenStackEntry(size_t uIndex);
  void newDocument(const DocumentSize& size);
  // Opens a tile data path: a cached document of that path comes back with its undo history and
  // camera, otherwise the file is read. A path that is not a valid data path, or a file that does
  // not read, leaves the open document as it is (logged, and said in a pop-up naming the file).
  bool openTile(const std::string& sPath, bool bRestoreFromDisk);
  bool openPrefab(const std::string& sPath, bool bRestoreFromDisk);
  // Saves the open document: a prefab under a data root, a tile with a name under it, otherwise
  // the save-as prompt opens.
  void save();
  // Writes the tile under the name (".tile" added) into the folder (empty: a folder of its own in
  // the user's tiles), then its picture; a failure is said in a pop-up and the file on disk is left
  // as it was.
  bool saveTile(std::string sName, std::string sFolder);
  bool savePrefab(const std::string& sPath);
  // The open prefab document saved under a name, as "<name>.prefab" in the prefab folder (asking
  // before a file is replaced); the document becomes that file. A name that is no file name, or no
  // prefab folder, is refused with a message. True when written.
  bool savePrefabDocumentAs(const std::string& sName);
  // Save As of the open tile under a typed name: a file of another tile the save would replace
  // (another of the user's tiles of that name) is replaced only once the user agrees. True when
  // written now (false too while the question waits for its answer).
  bool saveTileAs(const std::string& sName);
  // The installed contents the document's assets, harvestables and blueprints (inside prefabs
  // too) come from, each once, in the order of their local ids (TileDependencies.cpp).
  std::vector<UgcIdPair> collectContentDependencies() const;
  // Writes them as the "dependencies" of the content whose folder holds the tile, unless a custom
  // game runs (its own list stands) or no content holds the tile; true when written.
  bool writeContentDependencies();
  // Prefabs made with "Create Prefab" go to the running custom game's "Prefabs" folder; without
  // one running there is none (and nothing is saved). Taken again for every new or opened document.
  void updatePrefabFolder();
  // The open document goes into the cache (when it has a path) or away.
  void closeDocument();
  const std::vector<std::string>& getDocumentPaths() const { return m_vecDocumentPaths; }

  // The voxel terrain the voxel meshes are voxelised into, over the open document and made again
  // over each document made or opened (so it has that document's size and nothing of the one
  // before); updated in the frame. The hosts that draw make it; a run without a window has none.
  bool attachVoxelTerrain();
  void detachVoxelTerrain();
  EditorVoxelTerrain* getVoxelTerrain() const { return m_pVoxelTerrain.get(); }

  // ---- content arriving and leaving while the editor runs (PlotsmithContent.cpp) ----
  // With a custom game running, only the contents it depends on; otherwise the list as it is.
  static std::vector<std::shared_ptr<UgcBase>>
  filterByActiveCustomGame(const std::vector<std::shared_ptr<UgcBase>>& vecContents);
  // Installed content became available: the blocks and parts mods among it bring their shapes (the
  // open document is built again, so that its blueprints show their new parts) and the asset
  // library lists it.
  void onContentAdded(const std::vector<std::shared_ptr<UgcBase>>& vecContents);
  void onContentRemoved(const std::vector<std::shared_ptr<UgcBase>>& vecContents);
  // A workshop item the workshop manager keeps changed: its content is taken as added.
  void onWorkshopItemUpdated(const std::shared_ptr<UgcBase>& pContent);
  // The open document built again from its current undo state, every entity made anew against
  // the definitions loaded meanwhile; an edit that had not settled is recorded first.
  void rebuildDocument();
  uint32_t getDocumentRebuildCount() const { return m_uDocumentRebuilds; }

  // ---- undo memory and the documents switched away from ----
  struct CachedTileState {
    std::unique_ptr<Tile> pTile;
    int64_t iCachedTime = 0; // seconds since the epoch
    Vec3 vCameraPosition{0.0f};
    Quat cameraRotation{1.0f, 0.0f, 0.0f, 0.0f};
  };
  // The bytes of every undo state of the open document and of every cached one.
  uint64_t undoMemoryUsed() const;
  // Frees the cached document cached longest ago (the smaller path among equal times); its bytes,
  // 0 when none is cached.
  uint64_t evictOldestCachedTile();
  void dropCachedTile(const std::string& sPath);
  const std::map<std::string, CachedTileState>& getCachedTiles() const { return m_mapCachedTileStates; }
  // The process clock of cached times (seconds since the epoch); tests may fix it.
  std::function<int64_t()> m_cacheClock;
  // Frames during which edits are not recorded (after an undo, a redo or a document switch).
  int32_t getSnapshotHoldFrames() const { return m_iSnapshotHoldFrames; }
  void holdSnapshots(int32_t iFrames) { m_iSnapshotHoldFrames = iFrames; }
  // The left mouse button went down over the editor view: a press on a gizmo handle starts its drag.
  void handleClick();
  // The left mouse button came up: a drag ends.
  void handleRelease();
  // The right button went down and came up over the view: a click that did not turn the camera
  // opens the entity menu at the pointer (entity tool only; the entity under the pointer is
  // selected first when it is not already).
  void handleRightPress();
  void handleRightRelease();
  // The entity menu at a window point, for the ground point under the pointer.
  void openContextMenu(int iX, int iY);
  uint32_t getContextMenuCount() const { return m_uContextMenus; }
  // Where the mouse is, in the view's pixels (origin top left).
  void setMousePosition(float fX, float fY);
  uint32_t getClickCount() const { return m_uClicks; }

  // The mouse ray through a view pixel: from the camera to 4000 units along it.
  void getMouseRay(float fX, float fY, Vec3& vFrom, Vec3& vTo) const;

  // The gizmo's mode (0 move, 1 turn, 2 scale), its axes (the reference's own or the world's) and
  // snapping (positions on a 0.25 grid, turns by 45 degrees, scales by 1/40).
  int m_iTransformMode = 0;
  bool m_bLocalAxes = false;
  bool m_bSnap = false;
  // The gizmo, owned by the entity manager, which drags the selection with it.
  TransformTool& getTransformTool() const { return m_pEntities->getTransformTool(); }
  bool isDragging() const { return m_pEntities->isDragging(); }
  EditorCollisionWorld& getCollisionWorld() const { return *m_pCollisionWorld; }
  // The help box over the view (F1 switches it); made with the core, and again after a GUI rebuild.
  void createGui();
  void destroyGui();
  PlotsmithHelp& getHelp() const { return *m_pHelp; }
  // The index of the data roots, loading in the background from the editor's start; null when
  // another editor of the process already owns the one library.
  DataLibrary* getDataLibrary() const { return m_pDataLibrary.get(); }

  // Records a change for the state to forward at its next frame update.
  void markChanged(uint32_t uChangeFlags);
  // An undo snapshot is wanted (taken later, once the edits settle): the request, what changed
  // and when (monotonic clock).
  void requestUndoSnapshot(uint32_t uChangeFlags);
  bool m_bUndoRequested = false;
  uint32_t m_uUndoChangeFlags = 0;
  std::chrono::steady_clock::time_point m_undoRequestTime{};
  // The open tile has edits not saved yet.
  bool m_bTileModified = false;
  // The colour tool's colour-slot name (selecting an entity empties it).
  std::string m_sColorSlotName;
  // The user's tile folder as a data path (the user data folder's "Tiles"): a tile's first save
  // makes its folder there, and the open-tile and share windows list the tiles in it. Set by the
  // host at start-up; empty (the program has no user folder) saves no tile without a folder.
  std::string m_sUserTileFolder;
  // Points "$USER_DATA" at this program's user folder (replacing a key an earlier program in the
  // process left); false when the program has none.
  static bool registerUserDataRoot();
  // The user data folder's "Tiles" as the user's tile folder (registering the key first); false,
  // and no folder, when the program has no user folder.
  bool useUserTileFolder();
  // The data window edited last, which keeps its own undo history: with no widget holding the key
  // focus Ctrl+Z undoes its file until the tile records its next undo state (or an entity is
  // selected, or the window goes).
  GenericDynamicDataWindow* m_pFocusedHistoryView = nullptr;

  // The editor of the process while one exists (the entity kinds report to it).
  static Plotsmith* pInstance;

  // Opens a data path (a prefab file) as the edited document: requestOpen unless a host gives
  // another way.
  std::function<void(const std::string&)> m_openDocument;
  // Draws and writes the picture of a saved tile: (picture path, width and height in cells); true
  // when the picture was written. The editor state gives it (the picture is the world's to draw).
  using TileIconWriter = std::function<bool(const std::string&, uint32_t, uint32_t)>;
  TileIconWriter m_tileIconWriter;
  // Writes the tile to the path, then its picture beside it (tileIconPath). False when the tile
  // could not be written: then no picture is made either. A missing or failed picture leaves the
  // saved tile as it is.
  bool saveTile(const std::string& sPath, const tile::TileDescription& tile);
  // The picture's path of a tile: its uuid's text and ".png" in the tile file's folder, where the
  // world editor and the tile lists look for it.
  static std::string tileIconPath(const std::string& sTilePath, const Uuid& tileId);
  uint32_t getIconCount() const { return m_uIcons; }
  // The open tile's picture beside the tile file at that path, its ground brought up to date first.
  void writeTilePicture(const std::string& sTilePath);

  EditorCamera& getCamera() const { return *m_pCamera; }
  FrameSettings* getFrameSettings() const { return m_pFrameSettings; }
  uint64_t getSteamId() const { return m_uSteamId; }
  bool isStandalone() const { return m_bStandalone; }

  // ---- the open tile: its ground, clutter, file and undo history ----
  // The settings of the ground tools: the tool (-1 none: the mouse edits entities; 0 height, 1
  // ground material, 2 colour, 3 clutter), the height tool's operation (0 raise and lower, 1
  // flatten, 2 smooth), the brush's falloff, strength (0-100), size (the brush diameter in metres,
  // 0-10000), colour, material and the clutter kinds painted.
  struct GroundPaint {
    int iTool = -1;
    uint8_t uGroundTool = 0;
    const Brush* pBrush = &defaultBrush();
    int32_t iStrength = 50;
    int32_t iSize = 25;
    Vec4 vColor{1.0f};
    int iMaterial = 0;
    std::vector<uint8_t> vecClutter;
    bool bInvert = false; // lower, erase (as Ctrl does)
  };
  GroundPaint m_groundPaint;
  // What the tile's parts report; an undo image is taken once it has settled.
  EditorChanges m_changes;
  EditorTerrainSurface& getSurface() const { return *m_pSurface; }
  EditorTerrainClutter& getClutter() const { return *m_pClutter; }
  Tile& getTile() const { return *m_pTile; }
  // A new tile of the size in cells, flat and bare, as the only undo state.
  void newTile(int iCellsX, int iCellsY) { newDocument({iCellsX, iCellsY, 0}); }
  // Replaces the open tile with the file's; false (the tile kept) when the file is refused.
  bool openTile(const std::string& sPath) { return openTile(sPath, false); }
  // Saves the open tile as a data path, then its picture beside it.
  bool saveOpenTile(const std::string& sName, const std::string& sFolder);
  bool writePrefabDocumentAs(const std::string& sPath);
  // The folder a save of the open tile under a new name goes to before the tile's own choice
  // (empty: the tile chooses).
  std::string saveAsFolderFor(const std::string& sFolder) const;
  bool undo();
  bool redo();
  // Where the mouse ray meets the ground (false: it misses).
  bool groundUnderMouse(Vec3& vPoint) const;
  // The strokes applied so far, and the last one.
  uint32_t getBrushSteps() const { return m_uBrushSteps; }
  const BrushStroke& getLastStroke() const { return m_lastStroke; }

  // The colour editor edits this colour (null: the ground paint colour) until bound again; Reset
  // runs fnReset, and fnChanged hears the colour at the refresh after a colour pick. Requests a
  // refresh.
  void bindColourEditor(float* pColour, uint32_t uKind, std::function<void()> fnReset,
                        std::function<void(const float*)> fnChanged = {});
  float* getEditedColour();
  // Shows the colour editor window over the bound colour (the picker is made at the next refresh).
  void showColourEditor();

  // ---- marks over the view ----
  // While the tile settings window shows, the compass labels "NW", "NE", "SW" and "SE" stand at the
  // tile's corners (white, made again each frame).
  void updateCornerLabels();
  // The sound listener at the editor camera, when the process has an audio manager.
  void updateAudioListener() const;
  // False for an entity the shown outliner does not list: the view picks only what it lists.
  bool listedWhereShown(const Entity& entity) const;
  const WidgetList& getLabels() const { return *m_pLabels; }
  // The marker at the world origin (Editor > "Show Origin"): in its scene's list while shown;
  // nothing without the marker's renderable.
  void setOriginShown(bool bShown);
  bool isOriginShown() const;
  const std::shared_ptr<rend::Renderable>& getOriginMarker() const { return m_pOriginMarker; }

  bool m_bRunning = true;
  bool m_bChanged = false;
  uint32_t m_uChangeFlags = 0;
  std::unique_ptr<PlotsmithInterface> m_pInterface;
  std::unique_ptr<Entities> m_pEntities;

private:
  EditorCamera* m_pCamera;
  bool m_bStandalone;
  uint64_t m_uSteamId;
  FrameSettings* m_pFrameSettings;
  uint32_t m_uClicks = 0;
  uint32_t m_uIcons = 0;

  void updateTransformTool();
  void bindHotkeyActions();
  // The editing operations' keys (ids 41 to 59), acting in the entity tool only.
  void bindEntityHotkeys();
  // A right click that ended this frame: the entity menu, unless the camera turned meanwhile.
  void updateRightClick(bool bViewInput);
  // The left click's pick in the entity tool: the entity nearest the ray's line is selected (added
  // with Ctrl); empty space clears the selection (kept with Ctrl); a connect armed by C links the
  // clicked entity to the last selected one instead.
  void pickUnderMouse(const Vec3& vFrom, const Vec3& vTo);
  // Entity tool: the middle button (pressed over the view) takes the last selected entity, which
  // follows the point under the pointer (on the 0.25 grid with snapping) until both the left and
  // the middle button are up; a template dragged out of the asset library (the tool no longer idle,
  // nothing placed yet) is made at the first point under the pointer and then follows it the same
  // way. True while an entity is being placed.
  bool updatePlacement(const InputManager* pInput, bool bViewFree);
  void readGates(bool& bViewInput, bool& bNoKeyFocus) const;
  bool undoKeysReachTheDocument(bool bNoKeyFocus) const;
  void updateUndoKeys(bool bNoKeyFocus);
  void updateSnapshots(const InputManager* pInput);
  std::unique_ptr<Tile> makeTile();
  // What the entity manager reads of the document: its kind, size and file.
  void setOpenTileRecord(const Tile& tile);
  void prepareDocument(const DocumentSize& size, const std::string& sPath, bool bPrefab);
  // The one way the voxel terrain is laid over a document of that size: made again over it with
  // the voxel mesh kind's meshes (false while there is no voxel terrain or no voxel mesh kind).
  bool attachVoxelTerrainOver(uint32_t uCellsX, uint32_t uCellsY);
  bool restoreCached(const std::string& sPath, bool bPrefab);
  bool cameraFlying() const;
  // The ground tools' frame: the brush's rim under the pointer, strokes while the left button is
  // held over the view (or a drag that began there goes on), the colour pick, the drag's end.
  void updateGround(float fDt, const InputManager* pInput, bool bViewFree);
  void brushStep(const Vec3& vPoint, float fSeconds, bool bCtrl);
  bool pickGroundColour(const Vec3& vPoint);

  std::unique_ptr<DataLibrary> m_pDataLibrary;
  std::unique_ptr<EditorCollisionWorld> m_pCollisionWorld;
  std::unique_ptr<PlotsmithHelp> m_pHelp;
  std::unique_ptr<EditorTerrainSurface> m_pSurface;
  std::unique_ptr<EditorTerrainClutter> m_pClutter;
  std::unique_ptr<TileEntityRecords> m_pTileEntities;
  std::unique_ptr<Tile> m_pTile;
  std::unique_ptr<EditorVoxelTerrain> m_pVoxelTerrain;
  std::unique_ptr<Hotkeys> m_pHotkeys;
  std::unique_ptr<WidgetList> m_pLabels;
  std::shared_ptr<rend::Renderable> m_pOriginMarker;
  void loadOriginMarker();
  ToolState m_toolState;
  const InputManager* m_pFrameInput = nullptr;
  Entity m_placedEntity;
  bool m_bExitAskedThisFrame = false;
  std::vector<std::string> m_vecDocumentPaths;
  std::map<std::string, CachedTileState> m_mapCachedTileStates;
  int32_t m_iSnapshotHoldFrames = 0;
  // The brush drag: strokes are applied (the ground changed since the press), a drag goes on, the
  // left button was down in the frame before.
  StrokeTimer m_strokeTimer;
  bool m_bStrokeApplied = false;
  bool m_bStrokeActive = false;
  bool m_bLeftWasDown = false;
  uint32_t m_uBrushSteps = 0;
  BrushStroke m_lastStroke;
  Vec2 m_vMouse{0.0f};
  bool m_bPressed = false;
  bool m_bReleased = false;
  bool m_bRightHeld = false;
  bool m_bRightTurned = false;
  bool m_bRightReleased = false;
  uint32_t m_uContextMenus = 0;
  // The content manager's and the workshop manager's listeners, registered while the core lives.
  void listenForContent();
  void stopListeningForContent();
  std::unique_ptr<UgcListener> m_pContentListener;
  UgcManager* m_pListenedContent = nullptr;
  SteamWorkshopManager* m_pListenedWorkshop = nullptr;
  uint32_t m_uWorkshopListener = 0;
  uint32_t m_uDocumentRebuilds = 0;
};

} // namespace plotsmith
