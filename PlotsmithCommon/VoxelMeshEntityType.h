#pragma once
// Voxel meshes (kind 9, "voxelmesh"): placed mesh assets whose shape becomes voxel terrain. Each
// carries a priority, a voxel material, a blur mode and a subtractive flag. The kind keeps the
// mesh assets it can place (their names, bounds, vertex positions and default settings), writes
// and reads the voxel mesh records of tile cells (69 little-endian bytes) and prefab files
// (big-endian bits), and voxelises: when its meshes change it queues one voxelisation task at a
// time on the current scheduler and writes the returned chunks into the editor's voxel terrain.
//
// Main (editor) thread, except the task's body. Destroying a mesh, closing the tile and the
// kind's destruction cancel and wait for the task before touching what it reads.
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/EntityTypeI.h"
#include "PlotsmithCommon/VoxelTask.h"
#include "core/Uuid.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class BitStream;
class WidgetLayout;
namespace terrain {
class AssetRendering;
class VoxelTerrainWorld;
} // namespace terrain

namespace plotsmith {

class Entities;

class VoxelMeshEntityType : public EntityTypeI {
public:
  // A mesh asset a voxel mesh can place.
  struct MeshAsset {
    std::string sName;
    std::string sRenderable;    // the model it is drawn with; empty for a mesh given in code
    std::string sIconDirectory; // "<root>/Gui/VoxelMeshIcons" of the list it came from
    Aabb localBounds;
    std::shared_ptr<const std::vector<float>> pVertices; // three vertices per triangle
    int32_t iPriority = 0;
    int32_t iMaterial = 0;
    int32_t iBlurMode = 0;
    bool bSubtractive = false;
    Vec3 vDefaultScale{1.0f};
  };
  struct VoxelMeshInstance {
    Uuid uuid;
    Transform transform;      // placement in the world
    Transform pivot;          // the centre of the mesh's bounds
    Transform localTransform; // as created
    int32_t iEntityId = 0;
    int32_t iPriority = 0;
    int32_t iMaterial = 0;
    int32_t iBlurMode = 0;
    bool bSubtractive = false;
    bool bHidden = false;
    uint32_t uColour = kAdditiveColour; // red in the top byte
  };
  static constexpr uint32_t kAdditiveColour = 0x4444EEFF;
  static constexpr uint32_t kSubtractiveColour = 0xEE2222FF;
  // The records' sizes: a tile cell record in bytes, a prefab record in bits.
  static constexpr size_t kTileRecordBytes = 69;
  // The voxel mesh library of the built-in data.
  static constexpr const char* kGameVoxelMeshes = "$GAME_DATA/Terrain/Database/voxelmeshes.json";
  // The voxel material set of the built-in data the editor draws voxel terrain with.
  static constexpr const char* kGameVoxelMaterialSet =
      "$GAME_DATA/Terrain/Materials/vox_earth_materialset.json";

  // With the game's data, the built-in voxel mesh list is read at once, so tile and prefab records
  // and placements of its meshes find their mesh assets and default settings.
  explicit VoxelMeshEntityType(bool bLoadGameData = false);
  ~VoxelMeshEntityType() override;

  static constexpr EntityTypeId GetTypeId() { return EntityTypeId_VoxelMesh; }
  EntityTypeId getTypeId() const override { return EntityTypeId_VoxelMesh; }
  bool create(EntityCreateArgs& args, PrefabStack prefabStack) override;
  bool exists(uint32_t uId) const override { return m_mapInstances.count(uId) != 0; }
  void destroy(uint32_t uId, bool bDetachLinks) override;
  std::string getName(uint32_t uId) const override;
  Transform getPivotWorldTransform(uint32_t uId) const override;
  void setPivotWorldTransform(uint32_t uId, const Transform& transform) override;
  Transform getTransform(uint32_t uId) const override;
  void setTransform(uint32_t uId, const Transform& transform) override;
  Transform getCreatePivotTransform(uint32_t uId) const override;
  Transform getCreateTransform(uint32_t uId) const override;
  bool getBounds(uint32_t uId, Aabb& box) const override;
  void* findInstance(uint32_t uId) const override;
  // The properties panel: the mesh's voxel settings and material, applied to every selected voxel
  // mesh (the shown one when nothing is selected), and the camera cut-out.
  void drawProperties(uint32_t uId, WidgetLayout& layout) override;
  // The per-frame voxelisation step.
  void update(float fDt) override;
  bool makeCreateArgs(uint32_t uId, EntityCreateArgs& args) const override;
  uint8_t getScaleFlags(uint32_t /*uId*/) const override { return 3; }
  uint32_t getGizmo(uint32_t uId) const override;
  uint32_t getKindMask(uint32_t /*uId*/) const override { return 0x100; }

  VoxelMeshInstance* findVoxelMesh(uint32_t uId) const;
  void addMeshAsset(const Uuid& uuid, MeshAsset asset);
  const MeshAsset* findMeshAsset(const Uuid& uuid) const;

  // ---- the voxel mesh library ----
  // Reads a voxel mesh list ({"voxelMeshList": [{"uuid", "name", "renderable", "priority",
  // "material", "blurMode", "subtractive", "scale"}]}): each mesh's triangles and box come from its
  // renderable's first level of detail. An entry that does not read (no uuid, no renderable, a
  // mesh that does not load) is named in an error line and left out; false when the file itself
  // does not read.
  bool loadVoxelMeshList(const std::string& sPath);
  // The meshes read from lists, in the order they were first read.
  const std::vector<Uuid>& getLibrary() const { return m_vecLibrary; }
  // The folder of a mesh's icon (no separator at its end); "./" (logged) for an unknown mesh.
  std::string getIconDirectory(const Uuid& uuid) const;
  // The mesh an entity places; the nil uuid for an id without an instance.
  Uuid getMeshUuid(uint32_t uId) const;
  // A hidden mesh leaves the drawn scene (it still voxelises); shown, it is drawn again.
  void setInstanceHidden(uint32_t uId, bool bHidden);
  // The instance's colour word, also into every sub-mesh of its drawn instance.
  void updateInstanceColour(uint32_t uId, bool bSubtractive);
  // The drawn meshes: one culling group for all, each instance tinted with its colour word. A mesh
  // asset read from a list is drawn with its renderable while a resource manager exists; one given
  // in code has no renderable and is not drawn.
  terrain::AssetRendering& getRendering() const { return *m_pRendering; }

  // The voxel mesh records of tile cells and prefab files (the record streams' own layouts,
  // EntityRecords.h). Tile cell records: those of the handles whose position lies in the cell box
  // (min inclusive, max exclusive; every one for NullAabb), positions relative to the origin.
  void writeTileRecords(std::vector<uint8_t>& vecOut, const std::vector<Entity>& vecHandles,
                        const Vec3& vOrigin, const Aabb& cellBox, uint32_t& uCount) const;
  // Reads uCount records from the offset, advancing it; false (logged with the file and the
  // record) when the data ends inside a record: then nothing is added.
  static bool readTileRecords(std::vector<EntityCreateArgs>& vecOut, const uint8_t* pData, size_t uSize,
                              size_t& uReadPos, const Vec3& vOrigin, uint32_t uCount,
                              const std::string& sFile);
  void writePrefabRecords(BitStream& stream, const std::vector<Entity>& vecHandles) const;
  static bool readPrefabRecords(std::vector<EntityCreateArgs>& vecOut, BitStream& stream, uint32_t uCount,
                                const std::string& sFile);

  // ---- voxelisation ----
  VoxelTask buildVoxelTask(bool bCameraCutout);
  void applyVoxelChunks(std::vector<terrain::CellVoxelChunk>& vecChunks);
  // Cancels and waits for the task and forgets the caches (the tile is closed).
  void resetVoxelisation();
  // Where the chunks go; none drops them (they are still kept for saving).
  void setVoxelTerrain(terrain::VoxelTerrainWorld* pWorld) { m_pVoxelTerrain = pWorld; }
  // The tile's voxel terrain as voxelised so far, chunks with any voxel set (what a save writes).
  std::vector<terrain::CellVoxelChunk> getVoxelChunks() const;
  // The manager whose selection the panel's changes apply to.
  void setManager(const Entities* pEntities) { m_pEntities = pEntities; }
  size_t getPendingTasks() const { return m_tasks.size(); }
  uint32_t getAppliedRuns() const { return m_uAppliedRuns; }
  // What the runs remember (each mesh's voxels among it); read only between runs.
  const VoxelCaches& getVoxelCaches() const { return m_caches; }

  bool m_bVoxelisationWanted = false;
  bool m_bCameraCutout = false;
  // No task starts while this is off; the editor switches it on with a voxel terrain to fill.
  bool m_bVoxelisationOn = false;
  // The tile's size in cells (chunk bounds) and the camera (the cut-out sphere's centre).
  uint32_t m_uTileCellsX = 1;
  uint32_t m_uTileCellsY = 1;
  Vec3 m_vCameraPosition{0.0f};
  // The world of the voxel terrain manager (g_rigworkVoxelTerrainManager) whose voxel terrain the
  // panel's material rows show and bind; the host that gives the kind its terrain names it.
  uint16_t m_uVoxelWorldId = 0;

private:
  void markModified(uint32_t uChangeBits) const;
  const VoxelMeshInstance* find(uint32_t uId, bool bReport) const;
  // The voxel meshes a panel change applies to.
  std::vector<VoxelMeshInstance*> panelTargets(uint32_t uShownId) const;

  // The panel's copies of the shown mesh's settings, bound to its rows.
  struct PanelValues {
    bool bSubtractive = false;
    int32_t iPriority = 0;
    int32_t iBlurMode = 0;
    std::array<bool, 3> arrMaterial{};
    // The "Material Set" row: its index, and the set id of each of its items.
    int32_t iMaterialSet = 0;
    std::vector<uint32_t> vecMaterialSetIds;
  };
  PanelValues m_panel;
  const Entities* m_pEntities = nullptr;
  Aabb worldBoundsOf(const VoxelMeshInstance& instance, Transform transform) const;

  // Places (again) the drawn instance of a mesh, tinted and hidden as the mesh is.
  void placeDrawnInstance(const VoxelMeshInstance& instance);
  std::unique_ptr<terrain::AssetRendering> m_pRendering;
  std::unordered_map<uint32_t, VoxelMeshInstance> m_mapInstances;
  std::map<Uuid, MeshAsset> m_mapAssets;
  std::vector<Uuid> m_vecLibrary;
  terrain::VoxelTerrainWorld* m_pVoxelTerrain = nullptr;
  ChunkMap m_mapVoxelChunks;
  uint32_t m_uAppliedRuns = 0;
  VoxelCaches m_caches;
  VoxelTaskVector m_tasks;
};

} // namespace plotsmith
