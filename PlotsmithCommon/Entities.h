#pragma once
// The entity manager of the open tile: one object per entity kind (indexed by type id), the ids
// it hands out, the tile's top-level entities with their id map, creation from EntityCreateArgs,
// destruction, the selection, a pick sphere per entity in the editor's picking world, the gizmo
// drag of the selection and the per-frame drawing of boxes, icons and the gizmo. It also brings
// the engine services the editor needs without a running game (the unique id provider, the uuid
// network map, the message manager, the particle systems and the effect library), steps the
// effects and particles it made every frame and takes them down again, each global cleared.
//
// Ids come from one counter that starts at 1 (again after clear); every creation attempt that
// reaches a kind takes the next one, whether the kind makes the entity or not, so an id is never
// issued twice while a tile stays open. Main (editor) thread only.
#include "MyGuiCommon/EditorMenu.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityRecords.h"
#include "PlotsmithCommon/EntityTypeI.h"
#include "core/math/MathTypes.h"
#include "core/math/Transform.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class BillboardBatch;
class EffectManager;
class MessageManager;
class ParticleSystemManager;
class UniqueIdProvider;
class UuidNetworkMap;
class TextureResource;
class btCollisionObject;
class btSphereShape;
class TransformTool;

namespace plotsmith {

// The assertion of a typed kind lookup whose slot is empty.
void reportMissingKind();

// What the manager reads of the open tile; set by the application when a tile is opened or made.
struct OpenTile {
  // 0 a tile with ground; 1 a prefab file opened for editing.
  uint8_t uType = 0;
  uint32_t uCellsX = 1;
  uint32_t uCellsY = 1;
  bool bOpenedFromPrefab = false;
  std::string sFolder;
  std::string sName;
  // Folder, "/", name; empty when either is.
  std::string path() const {
    return sFolder.empty() || sName.empty() ? std::string() : sFolder + "/" + sName;
  }
};

// What the frame update reads of the application's state.
struct EntityFrameView {
  // The gizmo shows (1) and its mode: 0 move, 1 rotate, 2 scale.
  uint8_t uGizmoShown = 1;
  uint8_t uGizmoMode = 0;
  // 0-3 the ground tools, 4 and up the entity tools (icons are drawn only for these).
  uint32_t uActiveTool = 4;
  // An icon is drawn only when every bit of its kind mask is in here.
  uint32_t uVisibleKinds = 0xFFFFFFFFu;
  // The local-axes modifier (ctrl).
  bool bLocalAxes = false;
  // The outliner's filtered list, when that window shows: icons are drawn for these only.
  const std::vector<Entity>* pFilteredEntities = nullptr;
};

// One billboard of an entity icon, as the frame update lays it out.
struct EntityIcon {
  Entity entity;
  Vec3 vPosition{0.0f};
  float fSize = 0.0f;
  Vec4 vColor{1.0f};
  uint32_t uGizmo = 0;
};

// One selection box of a frame: the entity's box corners scaled by its scale, at its transform.
struct EntitySelectionBox {
  Entity entity;
  Vec3 vMin{0.0f};
  Vec3 vMax{0.0f};
  Transform transform;
  Vec4 vColor{1.0f};
};

class Entities {
public:
  // The two flags choose the definitions of the game's own data roots and those of the installed
  // content: both go to the particle systems, the effect library and the asset, blueprint, node
  // and harvestable kinds.
  Entities(bool bLoadGameData = true, bool bLoadModData = true);
  ~Entities();
  Entities(const Entities&) = delete;
  Entities& operator=(const Entities&) = delete;

  // The kind object of a type id; null when none is registered or the id is out of range.
  EntityTypeI* getKind(uint32_t uTypeId) const {
    return uTypeId < kEntityKindCount ? m_arrEntityTypes[uTypeId].get() : nullptr;
  }
  // Registers a kind in the slot of its own type id (replacing the one there); false for an id out
  // of range.
  bool setKind(std::unique_ptr<EntityTypeI> pKind);
  // Empties a kind's slot (an editor without that kind: creating one of it is refused); the slot
  // must hold no entities.
  void dropKind(EntityTypeId eTypeId);
  template <typename T> T* getEntityType() const;

  // The open tile; creation is refused while none is open.
  void setOpenTile(std::optional<OpenTile> tile) { m_openTile = std::move(tile); }
  const OpenTile* getOpenTile() const { return m_openTile ? &*m_openTile : nullptr; }
  // The stack every top-level entity starts from: the open tile's own file when it is a prefab
  // opened for editing (so it cannot be placed inside itself), else empty.
  PrefabStack openTilePrefabStack() const;

  // ---- creation and destruction ----
  // The new entity's handle, or the empty handle (no tile, no kind, or the kind refused).
  Entity createEntity(EntityCreateArgs& args);
  // A batch (tile loading, reloads): unchanged entities are kept through the reuse index while it
  // is active; the others are created as restored.
  // The arguments no entity could be made from are appended to pRefused when given (in order).
  void createEntities(std::vector<EntityCreateArgs>& vecArgs, std::vector<size_t>* pRefused = nullptr);
  void destroyEntity(Entity entity, bool bDetachLinks);
  // The kind step alone, for a prefab's children: a fresh id and the kind's create with the stack;
  // no pick sphere and no place in the entity list. The empty handle when the kind refused.
  Entity createChildEntity(EntityCreateArgs& args, const PrefabStack& prefabStack);
  // The end of a reload through the reuse index: the entities still indexed are no longer in the
  // reloaded state and are destroyed; the index is emptied and goes inactive; with bSelectCreated
  // the entities the reload created become the selection.
  void completeReload(bool bSelectCreated);
  // Destroys every entity, lets each kind clear its own state and starts ids at 1 again; the kept
  // records go with them.
  void clear();

  // Records of the open tile that no entity could be made from (a harvestable, blueprint shape or
  // prefab file that no installed content provides): kept as they were read, with the section and
  // cell they came from, so that saving the tile writes them back instead of dropping what the
  // user could not even see.
  struct KeptRecord {
    uint32_t uSection = 0;
    uint32_t uLevel = 0;
    Vec3 vCellOrigin{0.0f};
    EntityCreateArgs args;
    // The record's bytes as the file holds them, written back as they are (the arguments lose
    // what this editor cannot read, such as parameters of kinds it does not have); empty for a
    // record of an older layout, which is written from the arguments.
    std::vector<uint8_t> vecBytes;
  };
  std::vector<KeptRecord> m_vecKeptRecords;
  // The voxel terrain section of each cell (by its origin's x and y) as the file holds it, for a
  // tile whose voxel terrain this editor did not make again: saved back as it was read. Undo
  // images leave voxel terrain out, so an undo keeps these.
  std::map<std::pair<float, float>, std::pair<uint32_t, std::vector<uint8_t>>> m_mapKeptVoxelTerrain;
  // The open tile's file held voxel meshes this editor made: they make the voxel terrain again,
  // and the kept one is not written (it would outlive the meshes removed since).
  bool m_bVoxelMeshesMade = false;
  // initialize on every kind in type-id order (a new or fully reloaded tile).
  void initializeKinds();

  // ---- selection (the last entity is the active one) ----
  void selectEntity(Entity entity, bool bAdditive);
  void selectEntities(const std::vector<Entity>& vecEntities);
  void selectAllOfKind(EntityTypeId eTypeId);
  void clearSelection();
  void removeFromSelection(Entity entity);
  bool isSelected(uint32_t uId) const { return m_setSelection.count(uId) != 0; }
  const std::vector<Entity>& getSelection() const { return m_vecSelection; }
  Entity getActiveEntity() const { return m_vecSelection.empty() ? Entity() : m_vecSelection.back(); }
  const std::vector<Entity>& getEntities() const { return m_vecEntities; }
  // The list position of an id, or -1.
  int64_t findEntity(uint32_t uId) const;
  Entity getEntity(uint32_t uId) const;
  uint32_t getNextId() const { return m_uNextId; }
  uint32_t getNextPrefabIndex() const { return m_uNextPrefabIndex; }

  // The effect library and the particle systems the manager made; null where the process had one
  // already when the manager was made (a running game's, which its owner steps).
  EffectManager* getEffectManager() const { return m_pEffectManager.get(); }
  ParticleSystemManager* getParticleSystemManager() const { return m_pParticleSystemManager.get(); }

  // ---- the selection's transforms (own in origin mode, else the pivot) ----
  void transformSelection(const std::function<void(Transform&)>& fn);
  void transformSelectionWithEntity(const std::function<void(Transform&, Entity)>& fn);
  // Moves each selected entity to the place the function gives from the grid's pivot and radius.
  void placeSelectionAroundGrid(const std::function<Vec3(const Vec3& vCentre, float fRadius)>& fnPlace);
  // The transform the editing operations use for the entity: own or pivot, by the origin mode.
  Transform getEditTransform(Entity entity) const;
  void setEditTransform(Entity entity, const Transform& transform);
  bool setOriginMode(bool bOriginMode);
  bool getOriginMode() const { return m_bOriginMode; }
  bool m_bGridSnap = false;

  // ---- the gizmo drag ----
  // A press: picks a gizmo handle with the ray (the camera's view for ring sides); with
  // bDuplicate the selection is first replaced by copies of itself.
  void beginTransformDrag(const Vec3& vRayFrom, const Vec3& vRayTo, bool bDuplicate);
  // Each frame while the button is held: every selected entity from its start transform.
  void updateTransformTool(const Vec3& vRayFrom, const Vec3& vRayTo, bool bLocal);
  // The drag's start once a handle is picked: with bDuplicate the selection is replaced by copies
  // of itself (each linked to its original); then every selected entity's start transform is kept.
  void startTransformDrag(uint8_t uHandle, const Vec3& vPickPoint, bool bDuplicate);
  // One step of a drag with the tool's delta: every selected entity from its start transform.
  void applyTransformDelta(const Transform& delta, bool bLocal);
  void endTransformDrag();
  bool isDragging() const;
  // Clears the selection; destroys it unless a drag is in progress.
  void deleteSelection();
  // The grid entity to the mean of the selected entities' pivot positions (nothing without a
  // selection or a grid).
  void moveGridToSelection(Entity grid);
  // The same with the open document's grid entity.
  void moveGridToSelection() { moveGridToSelection(gridEntity()); }
  TransformTool& getTransformTool() const { return *m_pTransformTool; }

  // ---- the editing operations of the context menu and the hotkeys (EntitiesEditing.cpp) ----
  // Each works on the selection (the last selected entity is the active one), does nothing when
  // what it needs is missing, and asks for an undo state when it changed something. "Per mode":
  // the entity's own transform in origin mode, else its pivot.
  //
  // The clipboard: the creation arguments and transforms (scales of quarter-unit kinds times 4) of
  // the selection; an empty selection keeps the clipboard as it was.
  void copySelection();
  // The active entity's colours: an asset's colour map, a decal's or a harvestable's colour.
  void copyColors();
  // The clipboard's entries around the point (their centre on it); the new entities are selected.
  void paste(const Vec3& vPoint);
  // Every selected entity replaced by a copy of the last clipboard entry at its transform.
  void replaceSelection();
  // The first copied transform (or its position, rotation or scale) onto every selected entity.
  void pasteTransform();
  void pastePosition();
  void pasteRotation();
  void pasteScale();
  // The copied colours onto the selected assets (only the slots they have), decals, harvestables.
  void pasteColors();
  // Every selectable top-level entity.
  void selectAll();
  // The default scale (0.25 for quarter-unit kinds) and orientation (the one placement gives:
  // unturned, but a quarter turn about X for nodes modelled y up and the character); or one of the
  // two.
  void resetTransform();
  void resetRotation();
  void resetScale();
  // Euler angles to multiples of 45 degrees and positions to 0.25; or angles to a step, positions
  // to a step, scales to 0.025.
  void roundTransform();
  void roundRotation(float fStepDegrees);
  void roundPosition(float fStep);
  void roundScale();
  // A random turn about every axis, about X only; from the default orientation, about the world's
  // up axis, about the entity's own Z.
  void randomRotation();
  void randomRotationX();
  void randomRotationY();
  void randomRotationZ();
  // Onto the grid: the group's centre (one entity: itself) at the grid's position; every entity
  // at it on the axes chosen; the height only; random points in the grid's sphere or on its plane.
  void moveToGrid();
  void moveToGridAxes(bool bX, bool bY, bool bZ);
  void moveToGridZ() { moveToGridAxes(false, false, true); }
  void randomInSphere();
  void randomOnZPlane();
  // Every selected entity to the selection's centre (two or more).
  void centerSelection();
  // The selection moved rigidly so that the active entity stands at the origin.
  void moveToOrigin();
  // Down (or up) onto the ground straight below or above; with rotate, standing on its normal.
  void moveToGround();
  void moveToGroundAndRotate();
  // Every other selected entity's local Y axis at the last one (two or more).
  void lookAt();
  // The heading kept, the roll taken out; the rotation back to identity.
  void resetTilt();
  void resetCameraRotation();
  // The entities between the first and the last selected (three or more) spread evenly between
  // them, or only their positions, rotations or scales.
  void placeInBetween();
  void placeInBetweenPosition();
  void placeInBetweenRotation();
  void placeInBetweenScale();
  // The third selected entity continues the step from the first to the second.
  void correctTangent();
  // The selected prefabs dissolved into their contents.
  void unprefabSelection();
  // The "Create Prefab" name prompt; its text goes to savePrefabAs.
  void promptCreatePrefab();
  // The document's grid entity (null without a document or grid).
  Entity gridEntity() const;
  // The right-click menu of the view at a point of the ground (EntitiesContextMenu.cpp).
  void buildContextMenu(EditorMenu::Item& root, const Vec3& vGroundPoint);
  // Where the camera is and how it looks (the drag and the gizmo's size and ring sides use it).
  void setCamera(const Vec3& vPosition, const Mat4& mView) {
    m_vCameraPosition = vPosition;
    m_mCameraView = mView;
  }

  // ---- the frame ----
  // fViewDistance: how far the camera sees (its far plane), the particles' draw distance. The
  // effects and particles the manager made step by fDt at the end.
  void update(float fDt, const Transform& camera, const Mat4& mViewProjection, float fViewDistance,
              const EntityFrameView& view);
  // refresh on every kind (a frame that modified the tile).
  void refreshKinds();
  // What the last update drew.
  const std::vector<EntityIcon>& getIcons() const { return m_vecIcons; }
  const std::vector<EntitySelectionBox>& getSelectionBoxes() const { return m_vecSelectionBoxes; }
  // Outside the open tile (icons and boxes in red).
  bool isOutsideTile(Entity entity) const;

  // ---- pick records ----
  void createEntityIcon(Entity entity, uint32_t uKindMask);
  void updateEntityIcon(Entity entity, const Transform& transform);
  // The pick record's collision object of an id, or null.
  btCollisionObject* getPickObject(uint32_t uId) const;
  // Every collision object of the entity in the picking world: its pick record's, a blueprint's
  // own and those of the blueprints inside a prefab; added to the set.
  void collectCollisionObjects(Entity entity, std::set<const btCollisionObject*>& setOut) const;
  void removePickRecord(uint32_t uId);

  // ---- prefab files ----
  // Saves the selection (or the whole tile) as "<name>.prefab" in the prefab folder, asking before
  // an existing file is replaced. False when nothing was written.
  bool savePrefabAs(const std::string& sName);
  // The file a prefab of that name is saved as: "<name>.prefab" (the extension once) in the prefab
  // folder; empty for a name that is no file name, without a prefab folder, or outside the data roots.
  std::string prefabPathFor(const std::string& sName) const;
  // The selection, or every entity of the tile when nothing is selected, to the file at the path.
  bool writePrefab(const std::string& sPath);
  // Writes the handles as a prefab file: a temporary file beside it, renamed over it once whole,
  // so a failed save leaves the old file as it was.
  bool exportPrefab(const std::string& sPath, const std::vector<Entity>& vecEntities);
  // The creation arguments of one prefab instance with all its contents, read from the file (through
  // the data library). A missing file gives a prefab without contents; a file that is not a prefab,
  // or whose records are damaged or cut short, gives arguments of no kind (nothing is created).
  // psRefused, when given, gets what keeps the file from being read whole (empty when it was): a
  // document is opened only from a file read whole.
  EntityCreateArgs loadPrefabContents(const std::string& sPath, const Transform& transform,
                                      const TagSet& tags, uint32_t uFlags, const PrefabStack& prefabStack,
                                      std::string* psRefused = nullptr);
  // The most entities one load of prefab contents places, over all its nesting; a load that would
  // place more is refused with a line.
  static constexpr size_t kMaxPrefabLoadEntities = 65536;
  // Fills the contents of prefab arguments read from records (without contents): each is loaded
  // with its path on the stack; one that leads back into the stack or nests too deeply is dropped.
  // A path the data library does not know may be replaced by the same file under another of the
  // game's data roots when the user agrees (bInTile: the records are a tile's, else a prefab's).
  void loadPrefabRecordContents(std::vector<EntityCreateArgs>& vecPrefabs, const PrefabStack& prefabStack,
                                bool bInTile = false);
  // The data-path folder prefabs are saved in (the edited content's "Prefabs"); empty: none.
  std::string m_sPrefabFolder;

  // ---- tags inherited from the prefabs an entity came out of (saved with its own) ----
  // The set recorded for the id, or a shared empty set.
  const TagSet& getInheritedTags(uint32_t uId) const;
  void setInheritedTags(uint32_t uId, TagSet tags) { m_mapInheritedTags[uId] = std::move(tags); }
  const std::unordered_map<uint32_t, TagSet>& getInheritedTagMap() const { return m_mapInheritedTags; }

  // ---- kept across tiles (the editing operations fill them) ----
  std::vector<EntityCreateArgs> m_vecClipboard;
  std::vector<Transform> m_vecCopiedTransforms;
  std::map<std::string, uint32_t> m_mapCopiedColors;
  std::vector<Entity> m_vecTempSaveEntities;

  // ---- reuse of unchanged entities on a snapshot reload (EntitiesReuse.cpp) ----
  // Writes the byte records of the listed entities of a record kind as an undo image holds them;
  // the number written. Called on worker threads: it may only read entity state.
  using ReuseRecordWriter =
      std::function<uint32_t(RecordKind, const std::vector<Entity>&, std::vector<uint8_t>&)>;
  // Before an undo state is read back: every saved entity (the kinds that are never saved are
  // left out, and stay) written as its record (by write, else with the manager's own options),
  // read back as the state's records will be (the version, the tile's data key) and indexed by
  // the hash of the arguments it gives; eight lists by kind, on the scheduler. The index goes
  // active; createEntities then keeps the entity of each matching record.
  void buildReuseIndex(const std::string& sTileKey, uint32_t uVersion, const ReuseRecordWriter& write = {});
  // Adds the arguments' entries {handle, transform} to the index, hashed before the lock is taken.
  void indexCreateArgs(const std::vector<EntityCreateArgs>& vecArgs, const std::vector<Entity>& vecHandles);
  struct ReuseEntry {
    Entity entity;
    Transform transform;
  };
  std::unordered_multimap<uint64_t, ReuseEntry> m_mapReuseIndex;
  std::mutex m_reuseMutex;
  bool m_bReuseIndexActive = true;
  std::vector<Entity> m_vecCreated;

private:
  struct PickRecord {
    std::shared_ptr<btSphereShape> pShape;
    std::shared_ptr<btCollisionObject> pObject;
  };

  void markRefresh(uint32_t uChangeBits) const;
  // An edit of the operations: an undo state once it settles, and a refresh.
  void requestUndo(uint32_t uChangeBits) const;
  // 0..32767, as the random placements and turns draw them.
  int nextRandom();
  // A random angle of a full turn, either way.
  float randomAngle();
  // Sets the entity's pivot transform (the direct operations, whatever the origin mode).
  void setPivot(Entity entity, const Transform& transform);
  // The first and the last of three or more selected entities blended into the ones between.
  void blendBetween(bool bPosition, bool bRotation, bool bScale);
  // What an icon layout was made from: while all of it stays as it was, so do the icons (their
  // size and fade, which follow the camera alone, aside).
  struct IconLayoutKey {
    std::array<std::pair<const EntityTypeI*, uint64_t>, kEntityKindCount> arrKinds{};
    uint32_t uNextId = 0;
    size_t uEntities = 0;
    std::vector<Entity> vecSelection;
    const std::vector<Entity>* pFiltered = nullptr;
    std::vector<Entity> vecFiltered;
    uint32_t uVisibleKinds = 0;
    bool bOriginMode = false;
    bool bTile = false;
    uint8_t uTileType = 0;
    uint32_t uTileCells = 0;
    bool operator==(const IconLayoutKey&) const = default;
  };
  IconLayoutKey iconLayoutKey(const EntityFrameView& view) const;
  // The icons of the unselected visible entities at their places, in their tints and icons.
  void layoutIcons(const EntityFrameView& view);
  // Each icon's size and fade from the camera's distance.
  void sizeIcons(const Vec3& vCamera);
  // The frame's icons as billboards (made on first use where a renderer runs).
  void drawIcons();
  void releaseIcons();
  void applyDragTo(size_t uStart, Entity entity, const Transform& delta, const Transform& reference,
                   bool bLocal);

  // One load of prefab contents (a placement, a copy, an undo or a tile's prefabs): each file is
  // read once, and the entities placed over all its nesting are counted against a cap, so a few
  // small files that place each other many times cannot exhaust the machine.
  struct PrefabLoad;
  struct PrefabFileRead;
  class PrefabLoadScope;
  const PrefabFileRead& readPrefabFile(const std::string& sPath);
  PrefabLoad* m_pPrefabLoad = nullptr;

  uint32_t m_uNextId = 1;
  std::array<std::unique_ptr<EntityTypeI>, kEntityKindCount> m_arrEntityTypes;
  uint32_t m_uNextPrefabIndex = 1;
  // The process-wide services the editor needs without a running game; each made only when no
  // other owner has made it (the destructor takes them down in the reverse order).
  std::unique_ptr<UniqueIdProvider> m_pUniqueIdProvider;
  std::unique_ptr<UuidNetworkMap> m_pUuidNetworkMap;
  std::unique_ptr<MessageManager> m_pMessageManager;
  std::unique_ptr<ParticleSystemManager> m_pParticleSystemManager;
  std::unique_ptr<EffectManager> m_pEffectManager;
  void startServices(bool bLoadGameData, bool bLoadModData);
  void stopServices();
  void updateServices(float fDt, const Transform& camera, float fViewDistance);
  std::vector<Entity> m_vecEntities;
  std::unordered_map<uint32_t, uint32_t> m_mapIdToIndex;
  std::vector<Entity> m_vecSelection;
  std::unordered_set<uint32_t> m_setSelection;
  std::unordered_map<uint32_t, PickRecord> m_mapPickRecords;
  std::unique_ptr<TransformTool> m_pTransformTool;
  bool m_bOriginMode = true;
  std::optional<OpenTile> m_openTile;
  Vec3 m_vCameraPosition{0.0f};
  Mat4 m_mCameraView{1.0f};
  std::vector<EntityIcon> m_vecIcons;
  // The key of the icons laid out, and the camera they were sized for; none while they are not.
  std::optional<IconLayoutKey> m_iconKey;
  Vec3 m_vIconCamera{0.0f};
  // Unselected entities told of a move (their icons may stand elsewhere now).
  uint64_t m_uUnselectedMoves = 0;
  std::unique_ptr<BillboardBatch> m_pIconBatch;
  TextureResource* m_pIconTextures = nullptr;
  bool m_bIconBatchTried = false;
  std::vector<EntitySelectionBox> m_vecSelectionBoxes;
  std::unordered_map<uint32_t, TagSet> m_mapInheritedTags;
  uint32_t m_uRandomState = 1;
};

template <typename T> T* Entities::getEntityType() const {
  EntityTypeI* pKind = m_arrEntityTypes[T::GetTypeId()].get();
  if (pKind == nullptr) reportMissingKind();
  return static_cast<T*>(pKind);
}

} // namespace plotsmith
