#pragma once
// The voxel terrain (the diggable ground) of every world of a game: one voxel world per world id
// with its load regions and the networked chunks of its slots, the table of every networked chunk,
// the registry of ground material sets the voxel worlds draw with, and the two constant buffers
// of the voxel terrain render system. Once per update with a server tick it hands each voxel world
// the boxes around the player characters in it and lets it run its own tick. Main thread, but for
// the render collection of views into different sets, which may run at once (their frames are
// kept per set under a lock).
#include "core/math/MathTypes.h"
#include "renderer/RenderScene.h"
#include "terrain/VoxelTerrainOctree.h"
#include "terrain/VoxelTerrainWorld.h"
#include "world/TerrainGroundMaterialSet.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class BufferResource;
class PhysicsBase;
class VoxelTerrainNetChunk;
class VoxelTerrainPhysicsProxy;
namespace rend {
struct RenderQueueSet;
}

// What a world gives its voxel terrain when it is created.
struct VoxelTerrainDescription {
  Vec3 min{0.0f};
  Vec3 max{0.0f};
  uint8_t voxelSetting = 0;
  std::string groundMaterialSetPath;
  uint32_t flags = 0; // 0x2 static terrain, 0x4 indoor
};

// A box the voxel world must have loaded around one player character.
struct VoxelLoadRegion {
  Vec3 min{0.0f};
  Vec3 max{0.0f};
  uint32_t state = 0; // 0 just made, 2 holds a box
};

// One world's voxel terrain as the manager keeps it.
struct VoxelTerrainWorldEntry {
  std::unique_ptr<terrain::VoxelTerrainWorld> pWorld;
  PhysicsBase* pPhysics = nullptr;
  int8_t iVoxelSetting = 0; // the description's setting minus 32
  uint32_t uFlags = 0;
  uint32_t uGroundMaterialSet = 0;
  std::unordered_map<uint64_t, VoxelLoadRegion> mapLoadRegions; // by character owner
  std::unordered_map<terrain::IntPos, std::vector<std::shared_ptr<VoxelTerrainNetChunk>>, terrain::IntPosHash>
      cellChunks;
  std::vector<std::shared_ptr<VoxelTerrainNetChunk>> vecSlotChunks; // by chunk slot
  // The collision objects of the chunks near players, by chunk slot (in the physics world when
  // the world has one).
  std::vector<std::shared_ptr<VoxelTerrainPhysicsProxy>> vecSlotProxies;
};

class VoxelTerrainManager {
public:
  VoxelTerrainManager();
  ~VoxelTerrainManager();
  VoxelTerrainManager(const VoxelTerrainManager&) = delete;
  VoxelTerrainManager& operator=(const VoxelTerrainManager&) = delete;

  // Once per update with a server tick: the load regions around each player character, then each
  // voxel world's tick.
  void update();

  // A world's voxel terrain; an existing one is left as it is.
  void addWorld(uint16_t uWorldId, PhysicsBase* pPhysics, const VoxelTerrainDescription& description);
  void removeWorld(uint16_t uWorldId);
  // Null when the world has no voxel terrain.
  VoxelTerrainWorldEntry* findWorld(uint16_t uWorldId);
  const VoxelTerrainWorldEntry* findWorld(uint16_t uWorldId) const;

  // Host: a new networked chunk (id kind 16) of a world that has voxel terrain; empty otherwise.
  std::shared_ptr<VoxelTerrainNetChunk> createChunk(uint16_t uWorldId, const terrain::Vec3i& coordinates);
  // A chunk from the save or the network joins its world: it takes a slot when one is free (its
  // voxels move into it) and is listed either way. A known id or a world without voxel terrain is
  // ignored (false).
  bool addChunk(const std::shared_ptr<VoxelTerrainNetChunk>& pChunk, bool bFromDatabase);
  std::shared_ptr<VoxelTerrainNetChunk> getChunk(uint32_t uChunkId) const;
  // Unlisted; its slot is released by the voxel world's next tick. Empty (reported) when unknown.
  std::shared_ptr<VoxelTerrainNetChunk> removeChunk(uint32_t uChunkId);
  void removeWorldChunks(uint16_t uWorldId);
  void removeCellChunks(uint16_t uWorldId, int32_t iCellX, int32_t iCellY);
  size_t getChunkCount() const { return m_mapChunks.size(); }
  // Every listed chunk, in table order: what a joining client is sent.
  std::vector<std::shared_ptr<VoxelTerrainNetChunk>> getAllChunks() const;

  // 0 for an empty path or a set that does not load (tried again next time); else XXH32 of the
  // path, the set loaded on first use.
  uint32_t registerGroundMaterialSet(const std::string& sPath);
  // The set of the id, or the empty default set.
  const TerrainGroundMaterialSet& getGroundMaterialSet(uint32_t uId) const;
  bool hasGroundMaterialSet(uint32_t uId) const { return m_mapGroundMaterialSets.count(uId) != 0; }
  struct MaterialSetName {
    std::string sName;
    uint32_t uId = 0;
  };
  // The registered sets by name (then id), as an editor offers them.
  std::vector<MaterialSetName> listGroundMaterialSets() const;
  // The world's voxel terrain is drawn with the registered set from its next collection on. False,
  // changing nothing (logged), for a world without voxel terrain or a set that is not registered.
  bool bindGroundMaterialSet(uint16_t uWorldId, uint32_t uSetId);

  // The box one character loads: 192 m around the position, clamped to the bounds and aligned
  // down to the 16 m chunk grid. False when it misses the bounds.
  static bool characterBox(const Vec3& position, const Vec3& boundsMin, const Vec3& boundsMax, Vec3& outMin,
                           Vec3& outMax);

  // The passes voxel terrain is drawn in.
  static constexpr uint64_t kRenderPassMask = 0x1022;

  // One view of a world's voxel terrain: the octree's selected nodes become chunk draws in the
  // render queue buckets of the pass bits (masked with kRenderPassMask), each list sorted by key
  // and buffers; the lists stay valid until the next collection into the same set. Views into
  // different sets may be collected at once from several threads (while nothing changes the
  // worlds). Returns the number of draws per pass.
  size_t collectRenderItems(uint16_t uWorldId, const terrain::VoxelView& view, uint64_t uPassBits,
                            rend::RenderQueueSet& set);

  BufferResource* m_pLodDataBuffer = nullptr;       // "CB_VOXEL_TERRAIN", 16 bytes
  BufferResource* m_pWorldPositionBuffer = nullptr; // "CB_VOXEL_WORLD_POS", 16 bytes

private:
  // Host: the networked object of a slot that has none, made and attached.
  void createSlotChunk(uint16_t uWorldId, uint32_t uIndex);
  // Drops the load regions of the owners the character pass did not meet in the world.
  void releaseLeftRegions(VoxelTerrainWorldEntry& entry, const std::unordered_set<uint64_t>& setOwners);
  void reportChangedRegions(uint16_t uWorldId, const terrain::VoxelTerrainWorld& world);
  void onChunkChanged(uint16_t uWorldId, uint32_t uIndex);
  void onChunkUnloaded(uint16_t uWorldId, uint32_t uIndex, terrain::VoxelTerrainWorld::ChunkBuffer pVoxels);
  static void onSlotReleased(VoxelTerrainWorldEntry& entry, uint32_t uIndex);
  void buildCollision(VoxelTerrainWorldEntry& entry, uint16_t uWorldId,
                      const std::vector<uint32_t>& vecIndices);
  static void removeCollision(VoxelTerrainWorldEntry& entry, uint32_t uIndex);

  // One frame of draw lists per render queue set, so that the culling jobs of a frame, each with
  // its own set, collect at the same time.
  struct RenderFrame;
  std::mutex m_renderFramesMutex;
  std::unordered_map<const rend::RenderQueueSet*, std::unique_ptr<RenderFrame>> m_mapRenderFrames;
  std::unordered_map<uint16_t, VoxelTerrainWorldEntry> m_mapWorlds;
  std::unordered_map<uint32_t, std::shared_ptr<VoxelTerrainNetChunk>> m_mapChunks;
  TerrainGroundMaterialSet m_defaultGroundMaterialSet;
  std::unordered_map<uint32_t, TerrainGroundMaterialSet> m_mapGroundMaterialSets;
};

extern VoxelTerrainManager* g_rigworkVoxelTerrainManager;

// The voxel terrain of one world as a render scene draws it (the client world stores the shown
// world's in the world scene's voxel terrain slot): each frame's update meshes a bounded share of
// the chunks its ticks changed, and every culling job collects the chunks its frustum meets, at
// the levels of detail the job's eye and far distance choose. Reads the manager of
// g_rigworkVoxelTerrainManager at each call; without it, or without the world, it draws nothing.
class VoxelTerrainRenderView final : public rend::VoxelTerrainRenderObject {
public:
  explicit VoxelTerrainRenderView(uint16_t uWorldId) : m_uWorldId(uWorldId) {}
  void update() override;
  void cull(const rend::CullingJob& job, rend::RenderQueueSet& set, uint64_t uQueueMask) override;
  uint16_t getWorldId() const { return m_uWorldId; }

private:
  uint16_t m_uWorldId;
};
