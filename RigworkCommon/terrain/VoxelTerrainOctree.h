#pragma once
// The octree that places a voxel world's chunks for rendering: leaves of 16 m hold one chunk and
// its full-resolution mesh, level-1 nodes of 32 m and level-2 nodes of 64 m hold the reduced mesh
// of the chunks below them. Each view selects the nodes to draw by distance and emits draw items
// with sort keys and the transition faces that meet finer neighbours; once per frame a budget of
// mesh-dirty nodes is meshed, the three levels at once on worker threads.
//
// A node's render data holds its mesh's GPU buffers (through the registered VoxelTerrainBuffers)
// and what is drawn of them; a node frees its buffers when its mesh is cleared and when it goes.
//
// Threads: selection and meshing run on the thread that collects the frame's render work; the
// logic tick that marks chunks never runs at the same time. No locks.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/math/MathTypes.h"
#include "terrain/VoxelLodMesher.h"

class BufferResource;
class IndexBufferResource;

namespace terrain {

class VoxelTerrainWorld;
struct TransvoxelTables;

namespace VoxelNodeKind {
enum : uint32_t { Inner = 0, Leaf = 1, Level1 = 2, Level2 = 3 };
}

struct VoxelLeafRenderData {
  BufferResource* pVertexBuffer = nullptr;
  IndexBufferResource* pIndexBuffer = nullptr;
  uint32_t uIndexCount = 0;
  uint32_t uUploads = 0;
};

// Ranges 0-5: the transition strips of faces 0-5; range 6: the body (first index 0).
struct VoxelLodRenderData {
  BufferResource* pVertexBuffer = nullptr;
  IndexBufferResource* pIndexBuffer = nullptr;
  std::array<std::pair<uint32_t, uint32_t>, 7> arrRanges{};
  uint32_t uUploads = 0;
};

// A finished mesh into the render data's buffers (16-byte vertices for leaves, 20-byte ones for
// the reduced levels): existing buffers are recreated with the new data, missing ones made. An
// empty array leaves its old buffer in place; the caller's counts then draw nothing of it.
// Nothing is uploaded while no buffers are registered.
void uploadLeafMesh(VoxelLeafRenderData& data, const VoxelMeshData<VoxelVertex>& mesh);
void uploadLodMesh(VoxelLodRenderData& data, const VoxelMeshData<VoxelLodVertex>& mesh);

class VoxelTerrainNode {
public:
  static constexpr uint32_t kChunkMask = 0xFFFFFF;
  static constexpr uint32_t kMeshDirty = 1u << 24;

  VoxelTerrainNode() = default;
  // Frees the node's buffers; its children go with their block.
  ~VoxelTerrainNode();
  VoxelTerrainNode(const VoxelTerrainNode&) = delete;
  VoxelTerrainNode& operator=(const VoxelTerrainNode&) = delete;

  VoxelTerrainNode* m_pParent = nullptr;
  std::unique_ptr<std::array<VoxelTerrainNode, 8>> m_pChildren;
  Vec3f m_vMin{0.0f};
  Vec3f m_vMax{0.0f};
  uint32_t m_uFlags = kChunkMask; // chunk index, mesh-dirty bit, kind in bits 25-28
  std::unique_ptr<VoxelLeafRenderData> m_pLeafData;
  std::unique_ptr<VoxelLodRenderData> m_pLodData;

  float getDimension() const { return m_vMax.x - m_vMin.x; }
  uint32_t getKind() const { return (m_uFlags >> 25) & 0xF; }
  uint32_t getChunkIndex() const { return m_uFlags & kChunkMask; }
  bool isMeshDirty() const { return (m_uFlags & kMeshDirty) != 0; }
  // Sets the bounds and the kind by size, with render data for the three drawn kinds.
  void setup(VoxelTerrainNode* pParent, const Vec3f& vMin, float fSize);
};

// Frees the node's buffers; it draws nothing more and holds no chunk.
void clearNodeMesh(VoxelTerrainNode& node);
// Frees the node's buffers and render data, then its children and their block, depth first.
void deleteNode(VoxelTerrainNode& node);

struct VoxelDrawItem {
  const VoxelTerrainNode* pNode = nullptr;
  Vec3f vMin{0.0f};
  BufferResource* pVertexBuffer = nullptr;
  IndexBufferResource* pIndexBuffer = nullptr;
  uint32_t uIndexCount = 0;
  uint32_t uFirstIndex = 0;
  uint64_t uSortKey = 0; // material set << 16 | level << 8 | transition bits
};

// One node's meshing work for a frame: the node, its new mesh and what is drawn of it. A leaf's
// index count is the mesh's; a root's mesh holds its regular cells first, then the transition
// strips of faces 0-5 (VoxelRootMesh's ranges).
struct VoxelLeafMeshJob {
  VoxelTerrainNode* pNode = nullptr;
  VoxelMeshData<VoxelVertex> mesh;
  uint32_t uIndexCount = 0;
};
struct VoxelRootMeshJob {
  VoxelTerrainNode* pNode = nullptr;
  VoxelRootMesh mesh;
};

// Meshes job uJob of the list: the regular cells of its node's chunk at full resolution (nothing
// for a node without a chunk), its index count noted and, with bApplyInTask, applied.
void meshLeafJob(const TransvoxelTables& tables, const VoxelTerrainWorld& world,
                 std::vector<VoxelLeafMeshJob>& vecLeaves, size_t uJob, bool bApplyInTask);
// Meshes every job, the three lists at once (each as a parallel loop), and returns when all are
// done. With bApplyInTask each job uploads its mesh into its node's render data as it finishes
// (the node's mesh-dirty bit cleared); otherwise the caller applies them afterwards.
void runMeshJobs(const TransvoxelTables& tables, const VoxelTerrainWorld& world,
                 std::vector<VoxelLeafMeshJob>& vecLeaves, std::vector<VoxelRootMeshJob>& vecLevel1,
                 std::vector<VoxelRootMeshJob>& vecLevel2, bool bApplyInTask);
// A finished job's mesh uploaded into its node's render data, with what is drawn of it; the node
// is meshed.
void applyLeafMesh(VoxelLeafMeshJob& job);
void applyRootMesh(VoxelRootMeshJob& job);
// Every finished job of the three lists applied, leaves first.
void applyMeshJobs(std::vector<VoxelLeafMeshJob>& vecLeaves, std::vector<VoxelRootMeshJob>& vecLevel1,
                   std::vector<VoxelRootMeshJob>& vecLevel2);

// A view as the selection sees it; the frustum test answers false for a box outside the view.
struct VoxelView {
  Vec3f position{0.0f};
  float fViewDistance = 0.0f;
  std::function<bool(const Vec3f& vMin, const Vec3f& vMax)> inFrustum;
};

class VoxelTerrainOctree {
public:
  static constexpr size_t kStackSize = 8192;
  static constexpr int kMeshBudget = 256;

  // A power-of-two cube over the bounds whose maximum corner sits on powers of two.
  VoxelTerrainOctree(const Vec3f& vMin, const Vec3f& vMax, uint32_t uMaterialSet);
  ~VoxelTerrainOctree();

  const VoxelTerrainNode& getRoot() const { return m_root; }
  // The leaf whose box holds the point, made on the way; it takes the chunk index. Null outside
  // the root.
  VoxelTerrainNode* findOrCreateLeaf(uint32_t uChunkIndex, const Vec3f& point);
  // The chunk's leaf and its level-1 and level-2 ancestors are to be meshed again.
  void markMeshDirty(VoxelTerrainNode& leaf);
  // A released chunk: its leaf's mesh goes, and the coarser meshes over it are made again.
  void releaseLeaf(VoxelTerrainNode& leaf);

  void collectRenderItems(const VoxelView& view, std::vector<VoxelDrawItem>& out) const;
  // The same with the walk's two node lists kept by the caller, so that steady frames reuse them.
  void collectRenderItems(const VoxelView& view, std::vector<VoxelDrawItem>& out,
                          std::vector<const VoxelTerrainNode*>& vecStack,
                          std::vector<const VoxelTerrainNode*>& vecSelected) const;
  // Meshes up to the budget of dirty nodes (level 2 first at 8 each, then level 1 at 4, then
  // leaves at 1), the three levels concurrently, and uploads them (in the jobs when the buffers
  // may be made on workers); returns the number of nodes meshed.
  size_t buildMeshes(const TransvoxelTables& tables, const VoxelTerrainWorld& world);

  size_t getDirtyCount(uint32_t uKind) const;
  // The material set of the draw items' sort keys.
  void setMaterialSet(uint32_t uMaterialSet) { m_uMaterialSet = uMaterialSet; }
  uint32_t getMaterialSet() const { return m_uMaterialSet; }

private:
  // The root: a power-of-two cube over the bounds whose maximum corner sits on powers of two.
  void createRoot(const Vec3f& vMin, const Vec3f& vMax, uint32_t uMaterialSet);
  void queueDirty(VoxelTerrainNode& node);

  VoxelTerrainNode m_root;
  uint32_t m_uMaterialSet = 0;
  std::unordered_set<VoxelTerrainNode*> m_setDirtyLeaves;
  std::unordered_set<VoxelTerrainNode*> m_setDirtyLevel1;
  std::unordered_set<VoxelTerrainNode*> m_setDirtyLevel2;
};

} // namespace terrain
