#pragma once
// The background voxelisation of the open tile's voxel meshes into 16 x 16 x 16 voxel chunks.
// Incremental: the caches remember every mesh's settings hash, which meshes cover which chunk,
// every mesh's samples and what was last handed out for each chunk, so a run recomputes only the
// chunks of meshes added, moved, changed or removed since the last run and returns only chunks
// whose bytes changed. Meshes are laid down by ascending priority; within one priority the
// additive meshes are united, then the subtractive ones cut away.
//
// Threads: a run (VoxelTask::run) works on a worker and writes only its own result and the
// sample cache; everything else it would change comes back in the result and is committed on the
// owner's thread (commit) when the result is taken, so a cancelled run leaves the caches as they
// were. One run per cache set at a time.
#include "PlotsmithCommon/Voxelizer.h"
#include "core/math/Aabb.h"
#include "core/task/LightTaskVector.h"
#include "terrain/VoxelTerrainWorld.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace plotsmith {

// One voxel mesh to voxelise; never changed once built (runs and caches share it).
struct VoxelInstanceData {
  std::shared_ptr<const std::vector<float>> pVertices; // x, y, z per vertex, mesh space
  glm::mat4 mTransform{1.0f};                          // mesh space to world space
  Aabb worldBounds;                                    // the mesh's bounds in world space
  int32_t iBlurMode = 0;
  int32_t iEntityId = 0;
  int32_t iMaterial = 0;
  int32_t iPriority = 0;
  uint8_t uSubtractive = 0;
};

// A chunk's position: voxel coordinates divided by 16, rounded down.
struct ChunkKey {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  friend bool operator==(const ChunkKey&, const ChunkKey&) = default;
  friend bool operator<(const ChunkKey& a, const ChunkKey& b) {
    if (a.x != b.x) return a.x < b.x;
    if (a.y != b.y) return a.y < b.y;
    return a.z < b.z;
  }
};
struct ChunkKeyHash {
  size_t operator()(const ChunkKey& key) const noexcept;
};

using SharedVoxelInstance = std::shared_ptr<const VoxelInstanceData>;
using SharedSamples = std::shared_ptr<const std::vector<VoxelSample>>;
using ChunkBytes = std::array<uint8_t, terrain::CellVoxelChunk::kBytes>;
using ChunkMap = std::map<ChunkKey, ChunkBytes>;

// What the runs remember between them; owned by the voxel mesh kind.
class VoxelCaches {
public:
  std::unordered_map<int32_t, uint64_t> m_mapInstanceHashes;
  std::unordered_map<int32_t, SharedVoxelInstance> m_mapInstancesById;
  std::unordered_map<ChunkKey, std::vector<SharedVoxelInstance>, ChunkKeyHash> m_mapInstancesByChunk;
  std::vector<int32_t> m_vecPreviousIds; // ascending
  std::unordered_map<ChunkKey, uint64_t, ChunkKeyHash> m_mapChunkHashes;
  std::unordered_map<int32_t, std::pair<uint64_t, SharedSamples>> m_mapVoxelCache;

  // Forgets everything: the next run sees every mesh as new. Only while no run is going.
  void reset();
};

// The cache changes of one finished run, applied by VoxelTask::commit.
struct VoxelCacheUpdate {
  std::vector<std::pair<int32_t, uint64_t>> vecHashes;
  std::vector<int32_t> vecRemovedIds;
  std::map<ChunkKey, std::vector<SharedVoxelInstance>> mapChunkLists;
  std::unordered_map<int32_t, SharedVoxelInstance> mapInstancesById;
  std::vector<int32_t> vecIds;
  std::vector<std::pair<ChunkKey, uint64_t>> vecChunkHashes;
};

struct VoxelTaskResult {
  std::vector<terrain::CellVoxelChunk> vecChunks;
  std::shared_ptr<VoxelCacheUpdate> pUpdate; // null for a cancelled run
};

class VoxelTask {
public:
  using CancelFlag = Voxelizer::CancelFlag;

  std::vector<VoxelInstanceData> m_vecInstances;
  // Only chunks with min <= key < max on every axis are made.
  glm::vec3 m_vChunkMin{0.0f};
  glm::vec3 m_vChunkMax{0.0f};
  VoxelCaches* m_pCaches = nullptr;
  const CancelFlag* m_pIsCanceled = nullptr;

  // The changed chunks and the cache changes that go with them; nothing when cancelled.
  VoxelTaskResult run() const;
  // Takes a finished run's cache changes into the caches (owner's thread, before the next run).
  static void commit(VoxelCaches& caches, const VoxelTaskResult& result);

  static uint64_t hashInstance(const VoxelInstanceData& instance);
  // The chunk keys a box grown by the margin covers (z outermost, x innermost); none for a box of
  // radius above 350 (the radius of the box itself).
  static std::vector<ChunkKey> chunkKeysOfBox(const Aabb& box, const CancelFlag* pCancel,
                                              float fMargin = 0.0f);
  // A mesh's voxels reach one cell past its bounds (a face touching a cell's side puts it in), so
  // the chunks a mesh covers are those of its bounds grown by one.
  static constexpr float kCoverMargin = 1.0f;
  static ChunkKey chunkOfVoxel(int32_t iX, int32_t iY, int32_t iZ);
  static size_t voxelByteIndex(int32_t iX, int32_t iY, int32_t iZ);
  static uint8_t voxelByte(float fWeight, uint8_t uMaterial);

  // Both lists sorted; a key in both gets min(sum of weights, 1) and B's material (Newer) or the
  // larger material (Max).
  static std::vector<VoxelSample> mergeVoxelsNewerMaterial(const std::vector<VoxelSample>& a,
                                                           const std::vector<VoxelSample>& b);
  static std::vector<VoxelSample> mergeVoxelsMaxMaterial(const std::vector<VoxelSample>& a,
                                                         const std::vector<VoxelSample>& b);
  // A's samples, those also in B weakened by B's weight (down to 0, kept in the list).
  static std::vector<VoxelSample> subtractVoxels(const std::vector<VoxelSample>& a,
                                                 const std::vector<VoxelSample>& b);
  // The samples written into chunk bytes; with a filter only the listed chunks.
  static ChunkMap buildChunks(const std::vector<VoxelSample>& vecSamples, const std::set<ChunkKey>* pFilter);

private:
  bool isCanceled() const;
  bool insideChunkBounds(const ChunkKey& key) const;
  SharedSamples voxeliseInstance(const VoxelInstanceData& instance) const;
  std::vector<VoxelSample>
  combineByPriority(const std::map<int32_t, std::vector<SharedVoxelInstance>>& mapGroups) const;
};

void runVoxelTask(LightTask<VoxelTask, VoxelTaskResult>& job);
using VoxelTaskVector = LightTaskVector<VoxelTask, VoxelTaskResult, &runVoxelTask>;

} // namespace plotsmith
