/*
 * Maintains a tree of terrain nodes, picks the nodes to draw for a view and remeshes the nodes
 * whose chunks changed. Changes enter through markMeshDirty and releaseLeaf, which flag nodes and
 * put them into three dirty sets. buildMeshes drains those sets under a budget, meshes in parallel
 * and applies the results, which clears the flags. collectRenderItems reads the same flags and
 * index ranges, so it must not run while buildMeshes does. Dirty sets, parent links and draw items
 * hold plain node pointers; these stay valid because deleteNode, which frees the child blocks, is
 * called when the octree goes.
 */
#include "terrain/VoxelTerrainOctree.h"

#include "core/Assert.h"
#include "platform/concurrency/Parallel.h"
#include "terrain/VoxelTerrainBuffers.h"
#include "terrain/VoxelTerrainWorld.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace terrain {

namespace VoxelTerrainBuffers {
namespace {
// Atomic because uploads running on the meshing workers read the pointer too. It does not own the
// implementation.
std::atomic<const IVoxelTerrainBuffers*> s_pBuffers{nullptr};
}
void set(const IVoxelTerrainBuffers* pBuffers) { s_pBuffers.store(pBuffers); }
const IVoxelTerrainBuffers* get() { return s_pBuffers.load(); }
} // namespace VoxelTerrainBuffers

namespace {

// The smallest power of two at or above the value, never below one level-2 node (so that every
// node stays aligned to whole level-2 blocks of chunks).
float powerOfTwoAtLeast(float f) {
  // Starting at 64 also settles odd input: 0, a negative value or NaN gives 64. A value of 100
  // gives 128.
  float p = 64.0f;
  while (p < f && p < 1.0e9f)
    p *= 2.0f;
  return p;
}

bool overlaps(const Vec3f& aMin, const Vec3f& aMax, const Vec3f& bMin, const Vec3f& bMax) {
  // Boxes that merely touch count as overlapping. That is why faceSlab insets its slab: without
  // the inset, nodes meeting the cube only along an edge would match as well.
  for (int i = 0; i < 3; ++i)
    if (aMin[i] > bMax[i] || bMin[i] > aMax[i]) return false;
  return true;
}

// The slab beside face j of a cube (8 m outside it, inset 4 m from the face's edges).
void faceSlab(const Vec3f& vMin, float D, int iFace, Vec3f& sMin, Vec3f& sMax) {
  sMin = vMin + Vec3f(4.0f);
  sMax = vMin + Vec3f(D - 4.0f);
  // Faces 0 and 3 lie across z, 1 and 4 across y, 2 and 5 across x, and faces below 3 are the low
  // sides. For a 32 m node at the origin, face 5 gives x from 32 to 40 with y and z from 4 to 28.
  const int iAxis = (iFace % 3 == 0) ? 2 : (iFace % 3 == 1 ? 1 : 0);
  if (iFace < 3) {
    sMin[iAxis] = vMin[iAxis] - 8.0f;
    sMax[iAxis] = vMin[iAxis];
  } else {
    sMin[iAxis] = vMin[iAxis] + D;
    sMax[iAxis] = vMin[iAxis] + D + 8.0f;
  }
}

// A loop over one list of jobs: nothing for none, the one job directly, a parallel loop for more.
template <typename Job, typename Fn> void runJobs(std::vector<Job>& vecJobs, const Fn& fn) {
  if (vecJobs.empty()) return;
  if (vecJobs.size() == 1) {
    fn(vecJobs.front());
    return;
  }
  concurrency::parallelFor(0, int64_t(vecJobs.size()), [&](int64_t i) { fn(vecJobs[size_t(i)]); });
}

} // namespace

void uploadLeafMesh(VoxelLeafRenderData& data, const VoxelMeshData<VoxelVertex>& mesh) {
  const IVoxelTerrainBuffers* pBuffers = VoxelTerrainBuffers::get();
  if (!pBuffers) return;
  // Empty arrays never reach the implementation, so it is not asked for a buffer of 0 bytes.
  if (!mesh.vecVertices.empty())
    if (BufferResource* pNew =
            pBuffers->uploadVertices(data.pVertexBuffer, mesh.vecVertices.data(),
                                     mesh.vecVertices.size() * sizeof(VoxelVertex), sizeof(VoxelVertex)))
      data.pVertexBuffer = pNew;
  if (!mesh.vecIndices.empty())
    if (IndexBufferResource* pNew = pBuffers->uploadIndices(data.pIndexBuffer, mesh.vecIndices.data(),
                                                            mesh.vecIndices.size() * sizeof(uint16_t)))
      data.pIndexBuffer = pNew;
}

void uploadLodMesh(VoxelLodRenderData& data, const VoxelMeshData<VoxelLodVertex>& mesh) {
  const IVoxelTerrainBuffers* pBuffers = VoxelTerrainBuffers::get();
  if (!pBuffers) return;
  if (!mesh.vecVertices.empty())
    if (BufferResource* pNew = pBuffers->uploadVertices(data.pVertexBuffer, mesh.vecVertices.data(),
                                                        mesh.vecVertices.size() * sizeof(VoxelLodVertex),
                                                        sizeof(VoxelLodVertex)))
      data.pVertexBuffer = pNew;
  if (!mesh.vecIndices.empty())
    if (IndexBufferResource* pNew = pBuffers->uploadIndices(data.pIndexBuffer, mesh.vecIndices.data(),
                                                            mesh.vecIndices.size() * sizeof(uint16_t)))
      data.pIndexBuffer = pNew;
}

void applyRootMesh(VoxelRootMeshJob& job) {
  VoxelTerrainNode& node = *job.pNode;
  VoxelLodRenderData& data = *node.m_pLodData;
  uploadLodMesh(data, job.mesh.mesh);
  // In each range pair the first number is the index count and the second the first index, the
  // order in which collectRenderItems reads them.
  for (size_t f = 0; f < 6; ++f)
    data.arrRanges[f] = job.mesh.arrFaceRanges[f];
  data.arrRanges[6] = {job.mesh.uRegularIndexCount, 0};
  // Counts applied meshes, including empty ones and those made while no buffers are registered.
  ++data.uUploads;
  // Until this bit is cleared, collectRenderItems draws the parent's coarser mesh instead of
  // descending to this node.
  node.m_uFlags &= ~VoxelTerrainNode::kMeshDirty;
  job.mesh = {};
}

void applyLeafMesh(VoxelLeafMeshJob& job) {
  VoxelLeafRenderData& data = *job.pNode->m_pLeafData;
  uploadLeafMesh(data, job.mesh);
  // Must be set for an empty mesh too: the old buffer is still there, and only a count of 0 keeps
  // it from being drawn.
  data.uIndexCount = job.uIndexCount;
  ++data.uUploads;
  job.pNode->m_uFlags &= ~VoxelTerrainNode::kMeshDirty;
  job.mesh = {};
}

void applyMeshJobs(std::vector<VoxelLeafMeshJob>& vecLeaves, std::vector<VoxelRootMeshJob>& vecLevel1,
                   std::vector<VoxelRootMeshJob>& vecLevel2) {
  for (VoxelLeafMeshJob& job : vecLeaves)
    applyLeafMesh(job);
  for (VoxelRootMeshJob& job : vecLevel1)
    applyRootMesh(job);
  for (VoxelRootMeshJob& job : vecLevel2)
    applyRootMesh(job);
}

void meshLeafJob(const TransvoxelTables& tables, const VoxelTerrainWorld& world,
                 std::vector<VoxelLeafMeshJob>& vecLeaves, size_t uJob, bool bApplyInTask) {
  VoxelLeafMeshJob& job = vecLeaves[uJob];
  job.mesh.vecVertices.clear();
  job.mesh.vecIndices.clear();
  const uint32_t uChunk = job.pNode->getChunkIndex();
  if (uChunk != InvalidChunkIndex)
    meshRegularCells<1>(tables, job.mesh, Vec3f(0.0f), chunkNeighbourhood(world, uChunk),
                        world.getDefaultDensity());
  job.uIndexCount = uint32_t(job.mesh.vecIndices.size());
  if (bApplyInTask) applyLeafMesh(job);
}

void runMeshJobs(const TransvoxelTables& tables, const VoxelTerrainWorld& world,
                 std::vector<VoxelLeafMeshJob>& vecLeaves, std::vector<VoxelRootMeshJob>& vecLevel1,
                 std::vector<VoxelRootMeshJob>& vecLevel2, bool bApplyInTask) {
  // The lists can run at once without locks because a node is queued in the one set for its kind
  // and leaves it when its job is made, so no two jobs write the same render data.
  concurrency::parallelInvoke(
      [&] {
        runJobs(vecLeaves, [&](VoxelLeafMeshJob& job) {
          // The job's index is recovered from its address, so vecLeaves must not be resized while
          // the loop runs.
          meshLeafJob(tables, world, vecLeaves, size_t(&job - vecLeaves.data()), bApplyInTask);
        });
      },
      [&] {
        runJobs(vecLevel1, [&](VoxelRootMeshJob& job) {
          // The template argument is the node's size over a leaf's 16 m: 2 for 32 m here and 4 for
          // 64 m below, where meshLeafJob uses 1.
          meshRoot<2>(tables, world, *job.pNode, job.mesh);
          if (bApplyInTask) applyRootMesh(job);
        });
      },
      [&] {
        runJobs(vecLevel2, [&](VoxelRootMeshJob& job) {
          meshRoot<4>(tables, world, *job.pNode, job.mesh);
          if (bApplyInTask) applyRootMesh(job);
        });
      });
}

namespace {

// Nulling the pointers means a later call, such as the destructor after clearNodeMesh, destroys
// nothing twice. The implementation has to be registered still when nodes are freed, since without
// it the pointers are only dropped.
template <typename Data> void freeBuffers(Data& data) {
  if (const IVoxelTerrainBuffers* pBuffers = VoxelTerrainBuffers::get()) {
    if (data.pVertexBuffer) pBuffers->destroyVertices(data.pVertexBuffer);
    if (data.pIndexBuffer) pBuffers->destroyIndices(data.pIndexBuffer);
  }
  data.pVertexBuffer = nullptr;
  data.pIndexBuffer = nullptr;
}

} // namespace

VoxelTerrainNode::~VoxelTerrainNode() {
  if (m_pLeafData) freeBuffers(*m_pLeafData);
  if (m_pLodData) freeBuffers(*m_pLodData);
}

// Unlike deleteNode, this keeps the render data object. collectRenderItems dereferences it without
// a null test, and findOrCreateLeaf may give the same leaf a new chunk later.
void clearNodeMesh(VoxelTerrainNode& node) {
  if (node.m_pLeafData) {
    freeBuffers(*node.m_pLeafData);
    node.m_pLeafData->uIndexCount = 0;
  }
  if (node.m_pLodData) {
    freeBuffers(*node.m_pLodData);
    node.m_pLodData->arrRanges = {};
  }
  // All 24 index bits set means "no chunk"; the dirty bit and the kind above them are left alone.
  node.m_uFlags |= VoxelTerrainNode::kChunkMask;
}

void VoxelTerrainNode::setup(VoxelTerrainNode* pParent, const Vec3f& vMin, float fSize) {
  m_pParent = pParent;
  m_vMin = vMin;
  m_vMax = vMin + Vec3f(fSize);
  // Exact float comparison works because sizes come from halving a power of two. A 32 m node gets
  // kind 2, stored from bit 25 up.
  const uint32_t uKind = fSize == 16.0f   ? VoxelNodeKind::Leaf
                         : fSize == 32.0f ? VoxelNodeKind::Level1
                         : fSize == 64.0f ? VoxelNodeKind::Level2
                                          : VoxelNodeKind::Inner;
  m_uFlags = kChunkMask | (uKind << 25);
  if (uKind == VoxelNodeKind::Leaf) m_pLeafData = std::make_unique<VoxelLeafRenderData>();
  if (uKind == VoxelNodeKind::Level1 || uKind == VoxelNodeKind::Level2)
    m_pLodData = std::make_unique<VoxelLodRenderData>();
}

VoxelTerrainOctree::VoxelTerrainOctree(const Vec3f& vMin, const Vec3f& vMax, uint32_t uMaterialSet) {
  createRoot(vMin, vMax, uMaterialSet);
}

// Bounds of -1000 to 10 on every axis show the last step: S starts at 1024 and p at 64, but 64 -
// 1024 = -960 does not reach -1000, so S doubles and the root spans -1984 to 64.
void VoxelTerrainOctree::createRoot(const Vec3f& vMin, const Vec3f& vMax, uint32_t uMaterialSet) {
  m_uMaterialSet = uMaterialSet;
  const Vec3f extent = vMax - vMin;
  float S = powerOfTwoAtLeast(std::max({extent.x, extent.y, extent.z}));
  const Vec3f p(powerOfTwoAtLeast(vMax.x), powerOfTwoAtLeast(vMax.y), powerOfTwoAtLeast(vMax.z));
  // With bounds of 0 to 1000, S and p are both 1024, so S becomes 2048 and the root runs from
  // -1024 to 1024.
  if (std::max({p.x, p.y, p.z}) >= S) S *= 2.0f;
  // Bounds reaching far below the powers of two above them still lie inside the root.
  while ((p.x - S > vMin.x || p.y - S > vMin.y || p.z - S > vMin.z) && S < 1.0e9f)
    S *= 2.0f;
  // The corner and the size are multiples of 64, so halving down to 16 m puts every leaf corner on
  // a chunk corner.
  m_root.setup(nullptr, p - Vec3f(S), S);
}

VoxelTerrainOctree::~VoxelTerrainOctree() { deleteNode(m_root); }

// The dirty sets are not touched here, so deleting a subtree while the octree lives on would
// require taking its nodes out of them first.
void deleteNode(VoxelTerrainNode& node) {
  if (node.m_pLeafData) freeBuffers(*node.m_pLeafData);
  if (node.m_pLodData) freeBuffers(*node.m_pLodData);
  node.m_pLeafData.reset();
  node.m_pLodData.reset();
  if (!node.m_pChildren) return;
  for (VoxelTerrainNode& child : *node.m_pChildren)
    deleteNode(child);
  node.m_pChildren.reset();
}

VoxelTerrainNode* VoxelTerrainOctree::findOrCreateLeaf(uint32_t uChunkIndex, const Vec3f& point) {
  std::vector<VoxelTerrainNode*> vecStack{&m_root};
  VoxelTerrainNode* pResult = nullptr;
  while (!vecStack.empty()) {
    VoxelTerrainNode* pNode = vecStack.back();
    vecStack.pop_back();
    bool bInside = true;
    // The low faces belong to a node and the high faces do not, so a point on a shared face
    // matches just one of eight children. The walk therefore follows a single path, and the other
    // seven are popped and dropped.
    for (int i = 0; i < 3; ++i)
      bInside = bInside && pNode->m_vMin[i] <= point[i] && point[i] < pNode->m_vMax[i];
    if (!bInside) continue;
    if (pNode->getKind() == VoxelNodeKind::Leaf) {
      // Only the index bits are replaced; the dirty bit and the kind survive.
      pNode->m_uFlags =
          (pNode->m_uFlags & ~VoxelTerrainNode::kChunkMask) | (uChunkIndex & VoxelTerrainNode::kChunkMask);
      pResult = pNode;
      continue;
    }
    const float fHalf = pNode->getDimension() * 0.5f;
    if (fHalf < 16.0f) continue;
    if (!pNode->m_pChildren) {
      // All eight children are made together in one heap block, whose address stays fixed for the
      // pointers kept elsewhere. The bits of i choose the high half on x, y and z: child 5 is high
      // on x and z and low on y.
      pNode->m_pChildren = std::make_unique<std::array<VoxelTerrainNode, 8>>();
      for (int i = 0; i < 8; ++i)
        (*pNode->m_pChildren)[size_t(i)].setup(
            pNode, pNode->m_vMin + fHalf * Vec3f(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)),
            fHalf);
    }
    if (vecStack.size() + 8 > kStackSize) {
      RW_ASSERT_TEXT("uStackPtr <= kStackSize");
      continue;
    }
    for (VoxelTerrainNode& child : *pNode->m_pChildren)
      vecStack.push_back(&child);
  }
  return pResult;
}

// The flag and the set entry end at different times: the entry goes when buildMeshes takes the
// node, the flag when the mesh is applied. Marking a node repeatedly still yields one job.
void VoxelTerrainOctree::queueDirty(VoxelTerrainNode& node) {
  node.m_uFlags |= VoxelTerrainNode::kMeshDirty;
  switch (node.getKind()) {
  case VoxelNodeKind::Leaf:
    m_setDirtyLeaves.insert(&node);
    break;
  case VoxelNodeKind::Level1:
    m_setDirtyLevel1.insert(&node);
    break;
  case VoxelNodeKind::Level2:
    m_setDirtyLevel2.insert(&node);
    break;
  default:
    break;
  }
}

void VoxelTerrainOctree::markMeshDirty(VoxelTerrainNode& leaf) {
  // The climb ends at the first inner node, or past a root of 64 m, whose parent is null.
  for (VoxelTerrainNode* p = &leaf; p && p->getKind() != VoxelNodeKind::Inner; p = p->m_pParent)
    queueDirty(*p);
}

void VoxelTerrainOctree::releaseLeaf(VoxelTerrainNode& leaf) {
  clearNodeMesh(leaf);
  // With the leaf out of the set, no job would ever clear this bit, and a leaf left dirty would
  // hold its parent on the coarser mesh.
  leaf.m_uFlags &= ~VoxelTerrainNode::kMeshDirty;
  m_setDirtyLeaves.erase(&leaf);
  for (VoxelTerrainNode* p = leaf.m_pParent; p && p->getKind() != VoxelNodeKind::Inner; p = p->m_pParent)
    queueDirty(*p);
}

size_t VoxelTerrainOctree::getDirtyCount(uint32_t uKind) const {
  return uKind == VoxelNodeKind::Leaf     ? m_setDirtyLeaves.size()
         : uKind == VoxelNodeKind::Level1 ? m_setDirtyLevel1.size()
         : uKind == VoxelNodeKind::Level2 ? m_setDirtyLevel2.size()
                                          : 0;
}

void VoxelTerrainOctree::collectRenderItems(const VoxelView& view, std::vector<VoxelDrawItem>& out) const {
  std::vector<const VoxelTerrainNode*> vecStack, vecSelected;
  collectRenderItems(view, out, vecStack, vecSelected);
}

void VoxelTerrainOctree::collectRenderItems(const VoxelView& view, std::vector<VoxelDrawItem>& out,
                                            std::vector<const VoxelTerrainNode*>& vecStack,
                                            std::vector<const VoxelTerrainNode*>& vecSelected) const {
  // Two passes are needed: which transition strips to draw depends on the sizes of the neighbours
  // selected, known only once the walk is over. The node lists are cleared first, while out is
  // appended to.
  const float fR2 = view.fViewDistance * view.fViewDistance;
  vecStack.clear();
  vecSelected.clear();
  vecStack.push_back(&m_root);
  while (!vecStack.empty()) {
    const VoxelTerrainNode* pNode = vecStack.back();
    vecStack.pop_back();
    // A view without a frustum test culls nothing.
    if (view.inFrustum && !view.inFrustum(pNode->m_vMin, pNode->m_vMax)) continue;
    const uint32_t uKind = pNode->getKind();
    if (uKind == VoxelNodeKind::Leaf) {
      vecSelected.push_back(pNode);
      continue;
    }
    if (uKind == VoxelNodeKind::Level1 || uKind == VoxelNodeKind::Level2) {
      const Vec3f d = (pNode->m_vMin + pNode->m_vMax) * 0.5f - view.position;
      // The factors apply to squared distances from the node's centre. With a view distance of
      // 1200 m, a 32 m node is drawn itself beyond about 100 m and a 64 m node beyond about 192 m;
      // nearer ones are opened.
      const float fFactor = uKind == VoxelNodeKind::Level1 ? 0.006944445f : 0.025511188f;
      if (glm::dot(d, d) > fR2 * fFactor) {
        vecSelected.push_back(pNode);
        continue;
      }
      // The coarser mesh stands in while a finer one is being made again.
      if (pNode->m_pChildren && std::any_of(pNode->m_pChildren->begin(), pNode->m_pChildren->end(),
                                            [](const VoxelTerrainNode& c) { return c.isMeshDirty(); })) {
        vecSelected.push_back(pNode);
        continue;
      }
    }
    if (!pNode->m_pChildren) continue;
    if (vecStack.size() + 8 > kStackSize) {
      RW_ASSERT_TEXT("uStackPtr <= kStackSize");
      continue;
    }
    for (const VoxelTerrainNode& child : *pNode->m_pChildren)
      vecStack.push_back(&child);
  }
  // Material set 3, level 1 and strips on faces 0 and 2 give the key 0x30105. Leaves leave the low
  // 16 bits at 0.
  const uint64_t uMaterial = uint64_t(m_uMaterialSet) << 16;
  for (const VoxelTerrainNode* pNode : vecSelected) {
    if (pNode->getKind() == VoxelNodeKind::Leaf) {
      if (pNode->m_pLeafData->uIndexCount)
        out.push_back({pNode, pNode->m_vMin, pNode->m_pLeafData->pVertexBuffer,
                       pNode->m_pLeafData->pIndexBuffer, pNode->m_pLeafData->uIndexCount, 0, uMaterial});
      continue;
    }
    const VoxelLodRenderData& data = *pNode->m_pLodData;
    const float D = pNode->getDimension();
    uint32_t uBits = 0;
    for (int f = 0; f < 6; ++f) {
      if (!data.arrRanges[size_t(f)].first) continue;
      Vec3f sMin, sMax;
      faceSlab(pNode->m_vMin, D, f, sMin, sMax);
      // Zero stands for no selected node beside the face. If a 32 m and a 16 m node lie beside a
      // 64 m one, the smallest is 16 and the bit is set; equal or larger neighbours leave it off.
      // Nodes culled by the frustum are not in the list and set no bit.
      float fSmallest = 0.0f;
      for (const VoxelTerrainNode* pOther : vecSelected)
        if (pOther != pNode && overlaps(sMin, sMax, pOther->m_vMin, pOther->m_vMax) &&
            (fSmallest == 0.0f || pOther->getDimension() < fSmallest))
          fSmallest = pOther->getDimension();
      if (fSmallest != 0.0f && fSmallest < D) uBits |= 1u << f;
    }
    const uint64_t uLevel = pNode->getKind() == VoxelNodeKind::Level1 ? 1 : 2;
    const uint64_t uKey = uMaterial | (uLevel << 8) | uBits;
    for (int f = 0; f < 6; ++f)
      if ((uBits & (1u << f)) && data.arrRanges[size_t(f)].first)
        out.push_back({pNode, pNode->m_vMin, data.pVertexBuffer, data.pIndexBuffer,
                       data.arrRanges[size_t(f)].first, data.arrRanges[size_t(f)].second, uKey});
    if (data.arrRanges[6].first)
      out.push_back(
          {pNode, pNode->m_vMin, data.pVertexBuffer, data.pIndexBuffer, data.arrRanges[6].first, 0, uKey});
  }
}

size_t VoxelTerrainOctree::buildMeshes(const TransvoxelTables& tables, const VoxelTerrainWorld& world) {
  if (m_setDirtyLeaves.empty() && m_setDirtyLevel1.empty() && m_setDirtyLevel2.empty()) return 0;
  int iBudget = kMeshBudget;
  std::vector<VoxelLeafMeshJob> vecLeaves;
  std::vector<VoxelRootMeshJob> vecLevel1, vecLevel2;
  // The budget is tested before a node is taken, not against its cost. It still ends at exactly 0,
  // because 8 and 4 both divide 256: 20 level-2 and 10 level-1 nodes use 200 and leave room for 56
  // leaves. What is not taken stays queued for the next call.
  auto take = [&iBudget](std::unordered_set<VoxelTerrainNode*>& set, int iCost, auto& jobs) {
    while (iBudget > 0 && !set.empty()) {
      jobs.emplace_back();
      jobs.back().pNode = *set.begin();
      set.erase(set.begin());
      iBudget -= iCost;
    }
  };
  // Coarse levels go first because they stand in for dirty finer nodes, so a change shows in the
  // coarse mesh even while its leaves wait.
  take(m_setDirtyLevel2, 8, vecLevel2);
  take(m_setDirtyLevel1, 4, vecLevel1);
  take(m_setDirtyLeaves, 1, vecLeaves);
  // The jobs upload their own meshes when buffers may be made on the workers; otherwise every
  // mesh is uploaded here once all jobs are done.
  const IVoxelTerrainBuffers* pBuffers = VoxelTerrainBuffers::get();
  const bool bUploadInJobs = pBuffers && pBuffers->canUploadFromWorkers();
  runMeshJobs(tables, world, vecLeaves, vecLevel1, vecLevel2, bUploadInJobs);
  // Also runs when no buffers are registered, since applying is what updates the index counts and
  // clears the dirty bits.
  if (!bUploadInJobs) applyMeshJobs(vecLeaves, vecLevel1, vecLevel2);
  return vecLeaves.size() + vecLevel1.size() + vecLevel2.size();
}

} // namespace terrain
