#pragma once
// The destructible terrain of one world: density voxels of 1 m in chunks of 16 x 16 x 16 (stored
// 17 per edge, the extra layer on each positive side a copy of the next chunk's first layer),
// kept in slot arrays by a 24-bit chunk index, with a 27-entry neighbour table per chunk. Chunks
// come from the generator with their cells, are dug by sphere modifications and are released
// when their cell unloads. Logic thread only; no locks.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/vec3.hpp>

#include "core/math/MathTypes.h"
#include "terrain/TerrainGrid.h"

namespace terrain {

class VoxelTerrainNode;
class VoxelTerrainOctree;

using Vec3i = glm::ivec3;

constexpr int TerrainVoxelDim = 1; // metres per voxel
constexpr int TerrainVoxelChunkDim = 16;
constexpr int kVoxelChunkEdge = 17;
constexpr size_t kVoxelChunkBytes = 17 * 17 * 17;
constexpr uint32_t InvalidChunkIndex = 0xFFFFFF;
constexpr uint32_t kMaxChunkSlots = 0xFFFFFD;

namespace VoxelTerrainChunkFlags {
enum : uint8_t {
  SlotUsed = 0x01,
  NetDirty = 0x02,
  UnloadRequested = 0x04,
  Unloaded = 0x08,
  PhysicsDirty = 0x10,
  MeshDirty = 0x20,   // request only
  BorderDirty = 0x40, // request only
  NearPlayer = 0x80,
};
} // namespace VoxelTerrainChunkFlags

// Byte of voxel (x, y, z), each 0 to 16, in a chunk buffer.
constexpr size_t voxelIndex(int iX, int iY, int iZ) { return size_t(iX * 289 + iY * 17 + iZ); }
constexpr uint8_t voxelDensity(uint8_t uVoxel) { return uVoxel & 0x3F; }

struct Vec3iHash {
  size_t operator()(const Vec3i& v) const noexcept;
};
struct VoxelTerrainWorldDesc {
  Vec3f vMin{0.0f, 0.0f, 0.0f};
  Vec3f vMax{0.0f, 0.0f, 0.0f};
  uint8_t uDefaultVoxel = 0;
  std::string sGroundMaterialSet;
  uint32_t uGroundMaterialSet = 0; // the set's id, in the sort keys of the draw items
  uint32_t uFlags = 0;             // 0x1 no collision, 0x2 static terrain, 0x4 single cell
};

// One element of a vertex input layout, read from slot 0 per vertex: semantic, semantic index,
// the graphics format (the device's own format numbers, VoxelVertexFormat) and the byte offset,
// appended after the element before it.
struct VoxelVertexElement {
  const char* szSemantic;
  uint32_t uSemanticIndex;
  uint32_t uFormat;
  uint32_t uOffset;
};

namespace VoxelVertexFormat {
enum : uint32_t {
  R8G8B8A8_SNORM = 31,
  R16G16_SNORM = 37,
  R16G16_SINT = 38,
  R8G8_UNORM = 49,
  R16_SNORM = 58,
  R16_SINT = 59,
  R8_UNORM = 61,
};
}

// One 16 x 16 x 16 cube of voxel bytes at a chunk position, as a world editor makes them: byte
// (x, y, z) at x * 256 + y * 16 + z.
struct CellVoxelChunk {
  static constexpr size_t kBytes = 16 * 16 * 16;
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  std::array<uint8_t, kBytes> voxels{};
};

struct VoxelSphereModification {
  Vec3f centre{0.0f, 0.0f, 0.0f};
  float fRadius = 0.0f;
  float fStrength = 0.0f;
};

class VoxelTerrainWorld {
public:
  using ChunkBuffer = std::unique_ptr<uint8_t[]>;
  // The largest dig a script may ask for; larger ones are refused (a freeze otherwise).
  static constexpr float kMaxSphereRadius = 64.0f;

  explicit VoxelTerrainWorld(const VoxelTerrainWorldDesc& desc, uint32_t uSlotLimit = kMaxChunkSlots);
  ~VoxelTerrainWorld();
  VoxelTerrainWorld(const VoxelTerrainWorld&) = delete;
  VoxelTerrainWorld& operator=(const VoxelTerrainWorld&) = delete;

  // The chunk at the position, created from the data (zeros without) when there is none; its
  // missing lower neighbours are created empty in loaded cells (or with bForce) and recorded as
  // pending in the others. InvalidChunkIndex outside the bounds or when no slot is left.
  uint32_t addChunk(bool bForce, bool bPublish, const Vec3i& position, ChunkBuffer pData);
  // Puts each block's voxels into the chunk at its position plus the offset (made when missing,
  // its lower neighbours as addChunk makes them), leaving the apron to the next refresh; blocks
  // outside the bounds are skipped. The caller loads the cells afterwards.
  void applyVoxelBlocks(const std::vector<CellVoxelChunk>& vecBlocks, const Vec3i& offset);
  void loadCell(const IntPos& cell);
  void unloadCell(const IntPos& cell);
  void loadAllCells();
  void unloadAllCells();
  // Unloads the cell when the world knows it; nothing otherwise.
  void releaseCell(const IntPos& cell);
  // The chunks whose 16 m boxes overlap the outer box go into the near set; those that also
  // overlap the inner box are flagged NearPlayer. Boxes include their ends: a chunk that only
  // touches a box counts (wanted around a player). The manager passes the
  // union of a player's old and new load boxes as the outer box and the new one as the inner.
  void collectChunksInBox(const Vec3f& outerMin, const Vec3f& outerMax, const Vec3f& innerMin,
                          const Vec3f& innerMax, std::unordered_set<uint32_t>& setNear);
  const Vec3f& getBoundsMin() const { return m_desc.vMin; }
  const Vec3f& getBoundsMax() const { return m_desc.vMax; }
  // The ground material set the chunks are drawn with, from the next collection of draw items on
  // (the meshes stay: a set changes only the textures).
  void setGroundMaterialSet(uint32_t uId, const std::string& sPath);
  uint32_t getGroundMaterialSet() const { return m_desc.uGroundMaterialSet; }

  // Queues a dig; refused (false, reported) for a radius or strength that is not a finite
  // positive number, a radius above kMaxSphereRadius or a centre that is not finite.
  bool queueSphereModification(const Vec3f& centre, float fRadius, float fStrength);
  // Refreshes borders, applies the queued digs, keeps the collision of the chunks near players up
  // to date, hands changed chunks to the network sink and releases the chunks of unloaded cells.
  void update();
  // The chunks the players' load boxes touched since the last update (collectChunksInBox fills it, the
  // update's collision pass empties it, except on static terrain).
  std::unordered_set<uint32_t>& getNearSet() { return m_setNear; }
  void markChunk(uint32_t uIndex, uint8_t uFlags);
  // Writes a received chunk state (VoxelChunkState.h) into the chunk and refreshes its
  // neighbourhood; with bAnnounce the chunk is sent on. The voxels change only by the host's
  // word: a state that a client sent is refused, as is a malformed one (both logged).
  bool applyChunkState(uint32_t uIndex, const uint8_t* pData, size_t uSize, bool bFromHost, bool bAnnounce);

  uint32_t findChunk(const Vec3i& position) const;
  // The voxel at an integer world position from its own chunk; 0 where there is none.
  uint8_t getVoxel(const Vec3i& worldVoxel) const;
  const uint8_t* getChunkData(uint32_t uIndex) const { return m_vecChunks[uIndex].get(); }
  uint8_t* getChunkData(uint32_t uIndex) { return m_vecChunks[uIndex].get(); }
  uint8_t getFlags(uint32_t uIndex) const { return m_vecFlags[uIndex]; }
  const uint8_t* getNeighbour(uint32_t uIndex, int iEntry) const {
    return m_vecNeighbours[uIndex][size_t(iEntry)];
  }
  Vec3i getChunkPosition(uint32_t uIndex) const;
  // The octree that places the chunks for rendering, and a chunk's leaf in it (null for a free
  // slot).
  VoxelTerrainOctree& getOctree() { return *m_pOctree; }
  const VoxelTerrainOctree& getOctree() const { return *m_pOctree; }
  const VoxelTerrainNode* getLeaf(uint32_t uIndex) const {
    return uIndex < m_vecLeaves.size() ? m_vecLeaves[uIndex] : nullptr;
  }
  size_t getChunkCount() const { return m_mapPositions.size(); }
  int8_t getDefaultDensity() const { return m_iDefaultDensity; }
  const std::vector<std::pair<Vec3f, float>>& getChangedRegions() const { return m_vecChangedRegions; }

  static IntPos cellOfChunk(const Vec3i& position);
  // The input layouts of the leaves' 16-byte vertices and the reduced levels' 20-byte vertices
  // (the same six elements and the displacement bytes), built on first use.
  static const std::vector<VoxelVertexElement>& vertexLayout();
  static const std::vector<VoxelVertexElement>& vertexLayoutWithLod();
  static const std::array<Vec3i, 27>& neighbourOffsets();

  // Host: makes the networked object of a chunk and attaches it to the slot, when the slot has
  // none (the manager above, which holds the network); called at once for a chunk created for the
  // network and for every change of a chunk's voxels. A client installs none.
  std::function<void(uint32_t uIndex)> m_netChunkFactory;
  // Host: called with every chunk whose voxels changed (created for the network or dug), in the
  // update after the change; the chunk's network object sends its state from it.
  std::function<void(uint32_t uIndex)> m_netDirtySink;
  // Host: a chunk of an unloaded cell hands its buffer over before its slot is released.
  std::function<void(uint32_t uIndex, ChunkBuffer pBuffer)> m_unloadSink;
  // A slot is freed (its networked object, if any, is let go; one not being unloaded is being
  // destroyed).
  std::function<void(uint32_t uIndex)> m_releaseSink;
  // The keeper of the chunks' collision objects (the world above, which has the physics): builds
  // the collision of every listed chunk anew (the old object replaced) and puts it into the
  // physics world; and takes a chunk's collision object out of it, when it has one.
  std::function<void(const std::vector<uint32_t>& vecIndices)> m_collisionBuildSink;
  std::function<void(uint32_t uIndex)> m_collisionRemoveSink;

private:
  struct VoxelCellEntry {
    bool bLoaded = false;
    std::vector<uint32_t> vecChunks;
    std::unordered_set<Vec3i, Vec3iHash> setPending;
  };

  uint32_t createChunk(VoxelCellEntry& cell, const Vec3i& position, ChunkBuffer pData, bool bPublish);
  void createNetChunk(uint32_t uIndex);
  bool insideBounds(const Vec3i& position) const;
  uint32_t allocateChunkSlot();
  void releaseChunkSlot(uint32_t uIndex);
  void queueNeighbourhoodRefresh(const Vec3i& position);
  // Applies the queued modifications in order, each noted as a changed region.
  void applySphereModifications();
  void applySphereModification(const VoxelSphereModification& modification);
  void copyBorder(uint32_t uIndex);
  void updateCollision();

  VoxelTerrainWorldDesc m_desc;
  int8_t m_iDefaultDensity = 0;
  uint32_t m_uSlotLimit;
  std::unordered_map<Vec3i, uint32_t, Vec3iHash> m_mapPositions;
  std::vector<uint32_t> m_vecFreeSlots;
  std::unordered_map<IntPos, VoxelCellEntry, IntPosHash> m_mapCells;
  std::vector<VoxelSphereModification> m_vecModifications;
  std::vector<uint8_t> m_vecFlags;
  std::vector<std::array<int16_t, 3>> m_vecPositions;
  std::vector<ChunkBuffer> m_vecChunks;
  std::vector<std::array<uint8_t*, 27>> m_vecNeighbours;
  std::unique_ptr<VoxelTerrainOctree> m_pOctree;
  std::vector<VoxelTerrainNode*> m_vecLeaves;
  uint32_t m_uSlotCount = 0;
  std::unordered_set<Vec3i, Vec3iHash> m_setRefresh;
  std::unordered_set<uint32_t> m_setNear;
  std::vector<std::pair<Vec3f, float>> m_vecChangedRegions;
};

} // namespace terrain
