#include "renderer/DynamicShapeRenderSystem.h"

#include "Resources/Material.h"
#include "core/Assert.h"
#include "core/ShapeGridData.h"
#include "core/memory/FrameAllocator.h"
#include "core/memory/MemoryManager.h"
#include "platform/concurrency/Parallel.h"
#include "renderer/CullingJob.h"
#include "renderer/Frustum.h"
#include "renderer/LightCone.h"
#include "renderer/RenderQueue.h"
#include "renderer/Renderable.h"
#include "renderer/ShapeRenderQueue.h"
#include "renderer/ShapeRendering.h"
#include "renderer/TransformManager.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cstring>

namespace rend {

namespace {

constexpr float kCellSphere = -3.4641016f; // minus half the diagonal of a 4 m cell
constexpr uint32_t kTakesPart = BodyCollection::kFlagUsed | BodyCollection::kFlagDrawn;
constexpr uint64_t kInlineCollectItems = 2048; // cells, parts and slants of a group

// Four lanes of floats and of their comparisons' masks.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

// A frustum's six planes, in world space or in a body's.
typedef std::array<std::array<float, 4>, 6> PlaneSet;

float planeDistance(const PlaneSet& planes, int i, const Vec3& p) {
  const auto& plane = planes[size_t(i)];
  return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}

bool sphereInside(const PlaneSet& planes, const Vec3& centre, float fW) {
  for (int i = 0; i < 6; ++i)
    if (planeDistance(planes, i, centre) < fW) return false;
  return true;
}

// A plane rejects the box when all eight corners lie outside it. The corner farthest along the
// plane's normal has the largest distance of the eight (each product and sum rounds monotonically,
// so this holds for the computed distances too): the box is rejected when that corner is outside.
// A plane's corner is picked and weighed in four lanes, the fourth a 1 so that its product is the
// plane's offset as it is, and the four are summed in the order a plane's distance is.
[[gnu::always_inline]] inline bool boxNotRejected(const PlaneSet& planes, const Vec3& a, const Vec3& b) {
  const Vec3 lo = glm::min(a, b), hi = glm::max(a, b);
  const Float4 vLo = {lo.x, lo.y, lo.z, 1.0f}, vHi = {hi.x, hi.y, hi.z, 1.0f};
  for (const auto& plane : planes) {
    Float4 vPlane;
    std::memcpy(&vPlane, plane.data(), sizeof(vPlane));
    const Float4 vTerms = vPlane * (vPlane >= 0.0f ? vHi : vLo);
    if (vTerms[0] + vTerms[1] + vTerms[2] + vTerms[3] < 0.0f) return false;
  }
  return true;
}

// Of four cells' masks read as one little-endian word: the top bit of each cell's 16 set when its
// mask is not empty (its low 15 bits plus 0x7FFF carry into the top bit, never past it).
static_assert(std::endian::native == std::endian::little);
uint64_t filledLanes(uint64_t uRun) {
  constexpr uint64_t kLow = 0x7FFF7FFF7FFF7FFFull;
  return (((uRun & kLow) + kLow) | uRun) & ~kLow;
}

// A list in frame memory whose capacity is fixed before any append.
template <typename T> struct FrameList {
  T* pItems = nullptr;
  std::atomic<uint32_t> uCount{0};
  uint32_t uCapacity = 0;
  void allocate(uint32_t uCapacityIn) {
    uCapacity = uCapacityIn;
    uCount.store(0);
    pItems = uCapacity ? FrameAllocator::getThreadAllocator()->allocateArray<T>(uCapacity) : nullptr;
  }
  void push(const T& value) {
    const uint32_t i = uCount.fetch_add(1);
    if (i < uCapacity && pItems) pItems[i] = value;
  }
  uint32_t size() const { return std::min(uCount.load(), uCapacity); }
};

template <typename T> T* growFrame(T* pItems, uint32_t uCount, uint32_t& uCapacity) {
  if (uCount < uCapacity) return pItems;
  const uint32_t uNew = uCapacity == 0 ? 2 : std::bit_ceil(uCount + 2);
  T* pNew = FrameAllocator::getThreadAllocator()->allocateArray<T>(uNew);
  if (pItems && uCount) std::memcpy(static_cast<void*>(pNew), pItems, sizeof(T) * uCount);
  uCapacity = uNew;
  return pNew;
}

struct CollectContext {
  const DynamicShapeGroup* pGroup = nullptr;
  const CullingJob* pJob = nullptr;
  uint64_t uMask = 0;
  RenderQueueSet* pOutput = nullptr;
  ShapeCollectCounters* pCounters = nullptr;
  uint32_t uStyle = 0;
  uint32_t* pVisibleBodies = nullptr;                      // body slots
  const std::unordered_set<uint64_t>** pFilters = nullptr; // per visible body, or null for none
  // Per visible body: the blocks drawn (the body's own, or an entry's meshes of them) and the
  // transform index it is drawn by.
  const BlockCollection** pBlockSets = nullptr;
  uint32_t* pTransforms = nullptr;
  // Per visible body: the frustum's planes in the body's space (all the cells and shapes are tested
  // against), and the whole frustum there, filled only for a body with parts (their levels of
  // detail read the camera in the body's space).
  PlaneSet* pLocalPlanes = nullptr;
  Frustum* pLocalFrusta = nullptr;
  uint32_t uVisibleCount = 0;
  uint32_t uCellCount = 0;    // cells of the visible bodies' block sets
  FrameList<uint32_t> cells;  // ordinal << 18 | cell
  FrameList<uint64_t> parts;  // ordinal << 32 | slot << 18 | part
  FrameList<uint32_t> slants; // ordinal << 18 | slant

  void cullCells();
  void cullParts();
  void cullSlants();
  void fillBlocks();
  void fillParts();
  void fillSlants();
};

void CollectContext::cullCells() {
  if (uCellCount == 0) return;
  cells.allocate(uCellCount);
  if (!cells.pItems) return;
  // Only this task appends cells: a plain count, published at the end.
  uint32_t* const pItems = cells.pItems;
  const uint32_t uCapacity = cells.uCapacity;
  uint32_t uCells = 0;
  auto append = [&](uint32_t uValue) {
    if (uCells < uCapacity) pItems[uCells] = uValue;
    ++uCells;
  };
  for (uint32_t j = 0; j < uVisibleCount; ++j) {
    if (pFilters && pFilters[j]) continue;
    const BlockCollection& blocks = *pBlockSets[j];
    const PlaneSet& local = pLocalPlanes[j];
    if (blocks.m_uCount == 0) continue;
    // A cell whose mask is empty has nothing to draw, so it is neither tested nor listed (the masks
    // follow every write of a cell's arrays, so a cell that gains vertices is listed that frame).
    const uint16_t* pFilled = blocks.m_pFilled;
    // A plane that holds the box round every drawable cell's box (its corner farthest against the
    // plane's normal on the inner side) keeps each of those cells: each cell's centre is then at
    // least a cell's half-width inside it, far past what either test below asks, so leaving the
    // plane out decides as the tests would. A body that every plane holds keeps all its drawable
    // cells. The cells are listed in the same pass that bounds them (runs of empty cells passed
    // over at once), and tested again from that list when a plane does not hold the body.
    const uint32_t uBodyStart = uCells;
    // The bounds in four lanes (the fourth repeats z): the same smaller and larger picks per
    // coordinate as a scalar min and max.
    Float4 vLo = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}, vHi = -vLo;
    auto take = [&](uint32_t k) {
      const Vec3& centre = blocks.m_pCentres[k];
      const Float4 v = {centre.x, centre.y, centre.z, centre.z};
      vLo = v < vLo ? v : vLo;
      vHi = vHi < v ? v : vHi;
      append((j << 18) | k);
    };
    uint32_t uCell = 0;
    // Sixteen cells at a time first: a grid keeps many empty cells beside its blocks' cells, and
    // sixteen empty ones are passed over with one test.
    for (; uCell + 16 <= blocks.m_uCount; uCell += 16) {
      uint64_t arrRuns[4];
      std::memcpy(arrRuns, pFilled + uCell, sizeof(arrRuns));
      if ((arrRuns[0] | arrRuns[1] | arrRuns[2] | arrRuns[3]) == 0) continue;
      for (uint32_t w = 0; w < 4; ++w)
        for (uint64_t uLanes = filledLanes(arrRuns[w]); uLanes; uLanes &= uLanes - 1)
          take(uCell + 4 * w + uint32_t(std::countr_zero(uLanes) >> 4));
    }
    for (; uCell + 4 <= blocks.m_uCount; uCell += 4) {
      uint64_t uRunFilled = 0;
      std::memcpy(&uRunFilled, pFilled + uCell, sizeof(uRunFilled));
      for (uint64_t uLanes = filledLanes(uRunFilled); uLanes; uLanes &= uLanes - 1)
        take(uCell + uint32_t(std::countr_zero(uLanes) >> 4));
    }
    for (; uCell < blocks.m_uCount; ++uCell)
      if (pFilled[uCell] != 0) take(uCell);
    if (uCells == uBodyStart) continue;
    const Vec3 boxLo = Vec3(vLo[0], vLo[1], vLo[2]) - Vec3(2.0f),
               boxHi = Vec3(vHi[0], vHi[1], vHi[2]) + Vec3(2.0f);
    int arrActive[6];
    int iActive = 0;
    for (int i = 0; i < 6; ++i) {
      const auto& plane = local[size_t(i)];
      const Vec3 corner(plane[0] >= 0.0f ? boxLo.x : boxHi.x, plane[1] >= 0.0f ? boxLo.y : boxHi.y,
                        plane[2] >= 0.0f ? boxLo.z : boxHi.z);
      if (!(planeDistance(local, i, corner) >= 0.0f)) arrActive[iActive++] = i;
    }
    if (iActive == 0) continue;
    // The sphere test and the box test of each listed cell in one pass over the planes that do not
    // hold the body, the box's corner farthest along each normal picked once per body (the same
    // corner, so the same distances, as boxNotRejected finds). The kept cells move down in place
    // over the listed ones, in order.
    uint8_t arrSides[6][3];
    for (int n = 0; n < iActive; ++n)
      for (int a = 0; a < 3; ++a)
        arrSides[n][a] = local[size_t(arrActive[n])][size_t(a)] >= 0.0f ? 1 : 0;
    const uint32_t uBodyEnd = std::min(uCells, uCapacity);
    uCells = uBodyStart;
    // Four listed cells at a time (the last few with the last one repeated in the spare lanes),
    // every such plane tested for all four with no early way out: the same products and sums in the
    // same order as one cell's test, so each cell is decided as alone.
    for (uint32_t r = uBodyStart; r < uBodyEnd; r += 4) {
      const uint32_t uLanes = std::min(uBodyEnd - r, 4u);
      uint32_t arrListed[4];
      for (uint32_t l = 0; l < 4; ++l)
        arrListed[l] = pItems[r + std::min(l, uLanes - 1)];
      const Vec3& c0 = blocks.m_pCentres[arrListed[0] & 0x3FFFF];
      const Vec3& c1 = blocks.m_pCentres[arrListed[1] & 0x3FFFF];
      const Vec3& c2 = blocks.m_pCentres[arrListed[2] & 0x3FFFF];
      const Vec3& c3 = blocks.m_pCentres[arrListed[3] & 0x3FFFF];
      const Float4 x = {c0.x, c1.x, c2.x, c3.x};
      const Float4 y = {c0.y, c1.y, c2.y, c3.y};
      const Float4 z = {c0.z, c1.z, c2.z, c3.z};
      // The corners' coordinates on either side, added once for all six planes (x - 2 is x + -2).
      const Float4 arrCorners[3][2] = {{x - 2.0f, x + 2.0f}, {y - 2.0f, y + 2.0f}, {z - 2.0f, z + 2.0f}};
      Int4 rejected = {0, 0, 0, 0};
      for (int n = 0; n < iActive; ++n) {
        const auto& plane = local[size_t(arrActive[n])];
        const Float4 distance = plane[0] * x + plane[1] * y + plane[2] * z + plane[3];
        const Float4 corner = plane[0] * arrCorners[0][arrSides[n][0]] +
                              plane[1] * arrCorners[1][arrSides[n][1]] +
                              plane[2] * arrCorners[2][arrSides[n][2]] + plane[3];
        rejected |= (distance < kCellSphere) | (corner < 0.0f);
      }
      for (uint32_t l = 0; l < uLanes; ++l)
        if (rejected[l] == 0) append(arrListed[l]);
    }
  }
  cells.uCount.store(uCells);
}

void CollectContext::cullParts() {
  if (pGroup->m_uPartCount == 0) return;
  parts.allocate(pGroup->m_uPartCount);
  const DynamicBodyCollection& bodies = pGroup->m_bodies;
  for (uint32_t j = 0; j < uVisibleCount; ++j) {
    const uint32_t uSlot = pVisibleBodies[j];
    const PartCollection& collection = *bodies.m_vecPartCollections[uSlot];
    const PlaneSet& local = pLocalPlanes[j];
    const std::unordered_set<uint64_t>* pFilter = pFilters ? pFilters[j] : nullptr;
    for (uint32_t k = 0; k < collection.m_uCount; ++k) {
      if (pFilter && !pFilter->count(collection.m_vecShapeIds[k])) continue;
      const Vec4& sphere = collection.m_vecSpheres[k];
      if (!collection.m_vecRenderables[k] || !sphereInside(local, Vec3(sphere), sphere.w)) continue;
      const std::array<float, 6>& box = collection.m_vecBoxes[k];
      if (!boxNotRejected(local, Vec3(box[0], box[1], box[2]), Vec3(box[3], box[4], box[5]))) continue;
      parts.push((uint64_t(j) << 32) | (uint64_t(uSlot) << 18) | k);
    }
  }
}

void CollectContext::cullSlants() {
  if (pGroup->m_uSlantCount == 0) return;
  slants.allocate(pGroup->m_uSlantCount);
  const DynamicBodyCollection& bodies = pGroup->m_bodies;
  for (uint32_t j = 0; j < uVisibleCount; ++j) {
    const uint32_t uSlot = pVisibleBodies[j];
    const SlantCollection& collection = *bodies.m_vecSlantCollections[uSlot];
    const PlaneSet& local = pLocalPlanes[j];
    const std::unordered_set<uint64_t>* pFilter = pFilters ? pFilters[j] : nullptr;
    for (uint32_t k = 0; k < collection.m_uCount; ++k) {
      if (pFilter && !pFilter->count(collection.m_vecShapeIds[k])) continue;
      const Vec4& sphere = collection.m_vecSpheres[k];
      if (!collection.m_vecSlantRenderables[k] || !sphereInside(local, Vec3(sphere), sphere.w)) continue;
      const std::array<float, 6>& box = collection.m_vecBoxes[k];
      if (!boxNotRejected(local, Vec3(box[0], box[1], box[2]), Vec3(box[3], box[4], box[5]))) continue;
      slants.push((j << 18) | k);
    }
  }
}

// The shader ids of each block group (id / 5; id 15 alone in the last) and the most queues a
// group's blocks go to.
constexpr uint32_t kGroupShaderIds[4] = {0x001F, 0x03E0, 0x7C00, 0x8000};
constexpr uint32_t kMaxGroupQueues = 8;
// Per shader id: its group and its sort key without the page and colour.
constexpr std::array<uint8_t, kBlockShaderIdCount> kShaderGroups = [] {
  std::array<uint8_t, kBlockShaderIdCount> arr{};
  for (uint32_t s = 0; s < kBlockShaderIdCount; ++s)
    arr[s] = uint8_t(s / 5);
  return arr;
}();
constexpr std::array<uint64_t, kBlockShaderIdCount> kShaderKeys = [] {
  std::array<uint64_t, kBlockShaderIdCount> arr{};
  for (uint32_t s = 0; s < kBlockShaderIdCount; ++s)
    arr[s] = (uint64_t(s / 5) << 21) | (uint64_t(s % 5) << 18);
  return arr;
}();
static_assert(std::popcount(kBlockGroupQueueMasks[0]) <= int(kMaxGroupQueues) &&
              std::popcount(kBlockGroupQueueMasks[1]) <= int(kMaxGroupQueues) &&
              std::popcount(kBlockGroupQueueMasks[2]) <= int(kMaxGroupQueues) &&
              std::popcount(kBlockGroupQueueMasks[3]) <= int(kMaxGroupQueues));

void CollectContext::fillBlocks() {
  const uint32_t uCount = cells.size();
  if (uCount == 0) return;
  const ShapeRendering* pShapes = g_rigworkShapeRendering;
  if (!pShapes) return;
  pCounters->uCells.fetch_add(uCount);
  NodeBuffer<BlockJobItem>& vecItems = pOutput->shapeItems.vecBlocks;
  uint64_t arrGroupQueues[4];
  uint32_t uQueued = 0; // the shader ids with a queue in this view
  for (uint32_t g = 0; g < 4; ++g) {
    arrGroupQueues[g] = kBlockGroupQueueMasks[g] & uMask;
    uQueued |= arrGroupQueues[g] != 0 ? kGroupShaderIds[g] : 0u;
  }
  const uint32_t* const pCells = cells.pItems;
  const BlockCollection* const* const pSets = pBlockSets;
  // The arrays each block group lists, counted first (the cells' masks say which arrays hold
  // vertices: only those arrays are read), so that the items and each queue's records are
  // reserved once and then written in place.
  // The cells are listed body by body, so what a cell's body gives is looked up once per body.
  uint32_t arrGroupArrays[4] = {};
  uint32_t uBodyOrdinal = ~0u;
  const uint16_t* pFilled = nullptr;
  for (uint32_t i = 0; i < uCount; ++i) {
    if (pCells[i] >> 18 != uBodyOrdinal) {
      uBodyOrdinal = pCells[i] >> 18;
      pFilled = pSets[uBodyOrdinal]->m_pFilled;
    }
    for (uint32_t uArrays = pFilled[pCells[i] & 0x3FFFF] & uQueued; uArrays; uArrays &= uArrays - 1)
      ++arrGroupArrays[kShaderGroups[std::countr_zero(uArrays)]];
  }
  const uint32_t uTotal = arrGroupArrays[0] + arrGroupArrays[1] + arrGroupArrays[2] + arrGroupArrays[3];
  if (uTotal == 0 || !vecItems.reserve(uTotal)) return;
  // Per group that lists an array: its queues in this view (a bucket is marked written only when it
  // gets a record).
  uint8_t arrGroupQueueList[4][kMaxGroupQueues];
  uint32_t arrGroupQueueCounts[4] = {};
  uint64_t uUsedQueues = 0;
  for (uint32_t g = 0; g < 4; ++g) {
    if (arrGroupArrays[g] == 0) continue;
    uUsedQueues |= arrGroupQueues[g];
    for (uint64_t uBits = arrGroupQueues[g]; uBits; uBits &= uBits - 1)
      arrGroupQueueList[g][arrGroupQueueCounts[g]++] = uint8_t(std::countr_zero(uBits));
  }
  ShapeQueueStreams* arrStreams[kShapeQueueCount];
  ShapeSortRecord* arrWrite[kShapeQueueCount];
  for (uint64_t uBits = uUsedQueues; uBits; uBits &= uBits - 1) {
    const uint32_t q = uint32_t(std::countr_zero(uBits));
    uint32_t uRecords = 0;
    for (uint32_t g = 0; g < 4; ++g)
      uRecords += (arrGroupQueues[g] >> q) & 1 ? arrGroupArrays[g] : 0;
    ShapeQueueStreams& streams = pOutput->writeBucket(q).shapes;
    if (!streams.vecBlockRecords.reserve(uRecords)) return;
    arrStreams[q] = &streams;
    arrWrite[q] = streams.vecBlockRecords.items + streams.vecBlockRecords.count;
  }
  // Each group's records take a run of each of its queues, the groups in order where they share a
  // queue (a group's sort keys all come before the next group's). A record is written once, into
  // its group's run in the group's first queue, and the run is copied into the group's other
  // queues after.
  ShapeSortRecord* arrGroupRuns[4][kMaxGroupQueues];
  ShapeSortRecord* arrGroupWrite[4] = {};
  for (uint32_t g = 0; g < 4; ++g) {
    for (uint32_t k = 0; k < arrGroupQueueCounts[g]; ++k) {
      ShapeSortRecord*& pQueueWrite = arrWrite[arrGroupQueueList[g][k]];
      arrGroupRuns[g][k] = pQueueWrite;
      pQueueWrite += arrGroupArrays[g];
    }
    if (arrGroupQueueCounts[g] != 0) arrGroupWrite[g] = arrGroupRuns[g][0];
  }
  BlockJobItem* const pItems = vecItems.items;
  uint32_t uItem = vecItems.count;
  uint32_t arrGroupVertices[4] = {};
  const BlockRenderable* const* pRenderables = pShapes->m_vecBlockRenderables.data();
  const uint32_t* const pDrawnBy = pTransforms;
  const uint64_t uColorKey = blockSortKey(0, 0, uStyle);
  uBodyOrdinal = ~0u;
  const CellBlock* pCellBlocks = nullptr;
  uint64_t uPageKey = 0;
  for (uint32_t i = 0; i < uCount; ++i) {
    if (pCells[i] >> 18 != uBodyOrdinal) {
      uBodyOrdinal = pCells[i] >> 18;
      pFilled = pSets[uBodyOrdinal]->m_pFilled;
      pCellBlocks = pSets[uBodyOrdinal]->m_pCellBlocks;
      uPageKey = blockSortKey(0, pDrawnBy[uBodyOrdinal] >> 10, 0) | uColorKey;
    }
    const uint32_t uCell = pCells[i] & 0x3FFFF;
    uint32_t uArrays = pFilled[uCell] & uQueued;
    if (uArrays == 0) continue;
    const CellBlock& block = pCellBlocks[uCell];
    for (; uArrays; uArrays &= uArrays - 1) {
      const uint32_t s = uint32_t(std::countr_zero(uArrays));
      const uint32_t g = kShaderGroups[s];
      pItems[uItem] = {pRenderables[s], &block[s]};
      arrGroupVertices[g] += block[s].m_uCount;
      *arrGroupWrite[g]++ = {kShaderKeys[s] | uPageKey, uItem, 0};
      ++uItem;
    }
  }
  vecItems.count = uItem;
  for (uint32_t g = 0; g < 4; ++g)
    for (uint32_t k = 1; k < arrGroupQueueCounts[g]; ++k)
      std::memcpy(static_cast<void*>(arrGroupRuns[g][k]), arrGroupRuns[g][0],
                  sizeof(ShapeSortRecord) * arrGroupArrays[g]);
  for (uint64_t uBits = uUsedQueues; uBits; uBits &= uBits - 1) {
    const uint32_t q = uint32_t(std::countr_zero(uBits));
    NodeBuffer<ShapeSortRecord>& vecRecords = arrStreams[q]->vecBlockRecords;
    vecRecords.count = uint32_t(arrWrite[q] - vecRecords.items);
  }
  for (uint32_t g = 0; g < 4; ++g)
    for (uint32_t k = 0; k < arrGroupQueueCounts[g]; ++k)
      arrStreams[arrGroupQueueList[g][k]]->uBlockVertexTotal += arrGroupVertices[g];
}

void CollectContext::fillParts() {
  const uint32_t uCount = parts.size();
  if (uCount == 0) return;
  pCounters->uParts.fetch_add(uCount);
  const uint32_t uFlags = pJob->cullFlags;
  const uint32_t uMode = (uFlags & CullFlag_CoarsestLod) ? 1 : (uFlags & CullFlag_FinestLod) ? 2 : 0;
  const DynamicBodyCollection& bodies = pGroup->m_bodies;
  ShapeJobItems& items = pOutput->shapeItems;
  for (uint32_t i = 0; i < uCount; ++i) {
    const uint64_t uEntry = parts.pItems[i];
    const uint32_t uOrdinal = uint32_t(uEntry >> 32), uSlot = uint32_t(uEntry >> 18) & 0x3FFF,
                   uPart = uint32_t(uEntry & 0x3FFFF);
    const PartCollection& collection = *bodies.m_vecPartCollections[uSlot];
    const Renderable* pRenderable = collection.m_vecRenderables[uPart];
    if (!pRenderable) continue;
    const Vec4& sphere = collection.m_vecSpheres[uPart];
    const int32_t iLod = selectShapeLod(uMode, *pRenderable, Vec3(sphere), -sphere.w, pLocalFrusta[uOrdinal]);
    if (iLod < 0 || size_t(iLod) >= pRenderable->m_vecLods.size() || iLod >= 4) continue;
    const auto& vecSubMeshes = pRenderable->m_vecLods[size_t(iLod)].m_vecSubMeshes;
    const uint32_t uSubMeshMask = collection.m_vecSubMeshMasks[uPart][size_t(iLod)];
    // A body drawn by another transform than its own (a ghost of it elsewhere) draws its parts there.
    const uint32_t uTransform = pTransforms[uOrdinal];
    const bool bMoved = uTransform != bodies.m_vecTransformIndices[uSlot];
    PartInstance instance = collection.m_vecInstances[uPart];
    if (bMoved) instance.uTransformIndex = uint16_t(uTransform & 0x3FF);
    const uint32_t uPage = (bMoved ? uTransform : collection.m_vecTransformIndices[uPart]) >> 10;
    const uint32_t uBones = collection.m_vecBoneBufferNumbers[uPart];
    for (uint32_t k = 0; k < vecSubMeshes.size() && k < 32; ++k) {
      if (!(uSubMeshMask & (1u << k))) continue;
      const auto& subMesh = vecSubMeshes[k];
      const Material* pMaterial = subMesh.m_pMaterial;
      const uint64_t uQueues = (pMaterial ? pMaterial->uRenderQueueMask : 0) & uMask;
      if (uQueues == 0) continue;
      const uint32_t uItem = items.vecParts.size();
      if (!items.vecParts.pushBack({&subMesh, instance})) continue;
      const uint64_t uKey = partSortKey(pMaterial->uId, subMesh.getId(), uPage, uBones, uStyle);
      uint64_t uBits = uQueues;
      while (uBits) {
        const uint32_t q = uint32_t(std::countr_zero(uBits));
        uBits &= uBits - 1;
        pOutput->writeBucket(q).shapes.vecPartRecords.pushBack({uKey, uItem, 0});
      }
    }
  }
}

void CollectContext::fillSlants() {
  const uint32_t uCount = slants.size();
  if (uCount == 0) return;
  pCounters->uSlants.fetch_add(uCount);
  const DynamicBodyCollection& bodies = pGroup->m_bodies;
  ShapeJobItems& items = pOutput->shapeItems;
  for (uint32_t i = 0; i < uCount; ++i) {
    const uint32_t uOrdinal = slants.pItems[i] >> 18, uSlant = slants.pItems[i] & 0x3FFFF;
    const uint32_t uSlot = pVisibleBodies[uOrdinal];
    const SlantCollection& collection = *bodies.m_vecSlantCollections[uSlot];
    const SlantRenderable* pSlant = collection.m_vecSlantRenderables[uSlant];
    if (!pSlant) continue;
    const uint32_t uTransform = pTransforms[uOrdinal];
    const bool bMoved = uTransform != bodies.m_vecTransformIndices[uSlot];
    SlantInstance instance = collection.m_vecInstances[uSlant];
    if (bMoved) instance.uTransformIndex = uint16_t(uTransform & 0x3FF);
    const uint32_t uPage = (bMoved ? uTransform : collection.m_vecTransformIndices[uSlant]) >> 10;
    for (const SlantDrawRecord& record : pSlant->m_arrRecords) {
      const uint64_t uQueues = (record.pMaterial ? record.pMaterial->uRenderQueueMask : 0) & uMask;
      if (uQueues == 0) continue;
      const uint32_t uItem = items.vecSlants.size();
      if (!items.vecSlants.pushBack({&record, instance})) continue;
      const uint64_t uKey = slantSortKey(record.pMaterial->uId, record.uSortValue, uPage, uStyle);
      uint64_t uBits = uQueues;
      while (uBits) {
        const uint32_t q = uint32_t(std::countr_zero(uBits));
        uBits &= uBits - 1;
        pOutput->writeBucket(q).shapes.vecSlantRecords.pushBack({uKey, uItem, 0});
      }
    }
  }
}

} // namespace

int32_t selectShapeLod(uint32_t uMode, const Renderable& renderable, const Vec3& centre, float fRadius,
                       const Frustum& localFrustum) {
  const int32_t iLast = int32_t(renderable.m_vecLods.size()) - 1;
  if (iLast < 0) return -1;
  if (uMode == 1) return iLast;
  if (uMode == 2) return 0;
  const Vec3 toCentre = centre - localFrustum.cameraPosition;
  const float fDistance = glm::length(toCentre);
  if (fDistance <= fRadius) return 0;
  // Size on screen: the sphere's diameter over its distance, in viewport pixels.
  const float fHeight = localFrustum.fViewportHeight > 0.0f ? localFrustum.fViewportHeight : 720.0f;
  const float fProjected = 2.0f * fRadius / fDistance * fHeight;
  if (fProjected < renderable.m_fSmallestVisibleSize) return -1;
  int32_t iLevel = 0;
  for (float fRatio = 0.1f; iLevel < iLast && fRadius < fRatio * fDistance; fRatio *= 0.5f)
    ++iLevel;
  return iLevel;
}

DynamicShapeRenderSystem* DynamicShapeRenderSystem::create(const char* szFile, int iLine,
                                                           DynamicShapeGroup& group, uint64_t uMask) {
  return MemoryManager::allocateSingle<DynamicShapeRenderSystem>(szFile, iLine, group, uMask);
}

void DynamicShapeRenderSystem::update(BoneBuffer& bones, std::vector<CellRebuildRecord>& vecRebuild) {
  refreshShapeGroup(*m_pGroup, bones, vecRebuild, m_bVisualizationBlocks, m_counters);
}

namespace {

// One body's blocks: its collection grown to its grid's cells (the body's bounds with them), the
// prebuilt cells taken over, the cells to mesh listed.
// bMeshNewCells: cells the collection gains are meshed even when the grid does not mark them
// (a grid handed again to a body slot of another group keeps its cells clean); prebuilt cells are
// taken over as they are.
void refreshBodyBlocks(DynamicShapeGroup& group, uint32_t uSlot, std::vector<CellRebuildRecord>& vecRebuild,
                       bool bVisualizationBlocks, bool bRefreshAll, bool bMeshNewCells) {
  DynamicBodyCollection& bodies = group.m_bodies;
  ShapeGridData* pGrid = bodies.m_vecShapeGrids[uSlot].get();
  if (!pGrid) return;
  BlockCollection& blocks = *bodies.m_vecBlockCollections[uSlot];
  const uint32_t n = pGrid->m_uChunkCount, c = blocks.m_uCount;
  if (n > c) {
    blocks.reserve(n);
    if (blocks.m_uCapacity >= n) {
      blocks.m_uCount = n;
      Aabb& local = bodies.m_vecLocalAabbs[uSlot];
      for (uint32_t k = c; k < n; ++k) {
        const Vec3i& cell = pGrid->m_arrChunkCoords[k];
        blocks.m_pCentres[k] = BlockCollection::cellCentre(cell);
        const Vec3 minCorner = Vec3(cell * 16) * 0.25f;
        local.addPoint(minCorner);
        local.addPoint(minCorner + Vec3(4.0f));
      }
      bodies.m_vecFlags[uSlot] |= BodyCollection::kFlagBoundsDirty;
    }
  }
  group.m_uCellCount += blocks.m_uCount;
  // Meshes still being built beside this thread are waited for: the body is shown with them.
  pGrid->waitForPrebuild();
  const bool bPrebuilt = pGrid->m_uPrebuilt != 0;
  if (bPrebuilt) {
    for (uint32_t k = 0; k < blocks.m_uCount && k < pGrid->m_arrChunkCellBlocks.size(); ++k) {
      if (pGrid->isDirty(k)) RW_ASSERT_TEXT("!pShapeGrid->isDirty( uIndex )");
      for (size_t s = 0; s < kBlockShaderIdCount; ++s)
        blocks.m_pCellBlocks[k][s].swap(pGrid->m_arrChunkCellBlocks[k][s]);
      blocks.refreshFilled(k);
    }
    pGrid->m_uPrebuilt = 0;
  }
  auto rebuild = [&](uint32_t k) {
    vecRebuild.push_back({bodies.m_vecShapeGrids[uSlot], k, bVisualizationBlocks ? uint8_t(1) : uint8_t(0),
                          bodies.m_vecTransformIndices[uSlot], &blocks.m_pCellBlocks[k],
                          &blocks.m_pFilled[k]});
    pGrid->clearDirty(k);
  };
  const uint32_t uCount = blocks.m_uCount;
  if (bRefreshAll) {
    for (uint32_t k = 0; k < uCount; ++k)
      rebuild(k);
    return;
  }
  // The cells to mesh, in order: the dirty ones, and those the collection gained when they are
  // meshed as new. Most frames mark none, so the dirty words are read 64 cells at a time.
  const uint32_t uNewFrom = bMeshNewCells && !bPrebuilt ? c : uCount;
  const std::vector<uint64_t>& vecDirty = pGrid->m_dirtyChunks;
  for (uint32_t uWord = 0; uWord * 64 < uCount; ++uWord) {
    const uint32_t uFirst = uWord * 64;
    uint64_t uBits = uWord < vecDirty.size() ? vecDirty[uWord] : 0;
    if (uNewFrom < uFirst + 64)
      uBits |= uNewFrom <= uFirst ? ~uint64_t(0) : ~uint64_t(0) << (uNewFrom - uFirst);
    if (uCount - uFirst < 64) uBits &= (uint64_t(1) << (uCount - uFirst)) - 1;
    for (; uBits != 0; uBits &= uBits - 1)
      rebuild(uFirst + uint32_t(std::countr_zero(uBits)));
  }
}

// One moving body's (or one whose blocks grew) world bounds and sphere from its transform. A moving
// body at rest keeps its bounds: they are made again only when its matrix differs, bit for bit,
// from the one they were made with, or its local bounds changed.
void refreshBodyBounds(DynamicBodyCollection& bodies, uint32_t uSlot, const TransformManager* pTransforms) {
  uint32_t& uFlags = bodies.m_vecFlags[uSlot];
  if ((uFlags & kTakesPart) != kTakesPart) return;
  if (!(uFlags & (BodyCollection::kFlagMoving | BodyCollection::kFlagBoundsDirty))) return;
  const Mat4 matrix = pTransforms ? pTransforms->getMatrix(bodies.m_vecTransformIndices[uSlot]) : Mat4(1.0f);
  Mat4& kept = bodies.m_vecBoundsMatrices[uSlot];
  if ((uFlags & (BodyCollection::kFlagBoundsDirty | BodyCollection::kFlagBoundsKept)) ==
          BodyCollection::kFlagBoundsKept &&
      std::memcmp(&kept, &matrix, sizeof(Mat4)) == 0)
    return;
  uFlags = (uFlags & ~BodyCollection::kFlagBoundsDirty) | BodyCollection::kFlagBoundsKept;
  kept = matrix;
  const Aabb world = Aabb::transform(bodies.m_vecLocalAabbs[uSlot], matrix);
  bodies.m_vecWorldBounds[uSlot] = {world.m_min, world.m_max};
  const Vec3 extent = glm::abs(world.m_max - world.m_min);
  bodies.m_vecWorldSpheres[uSlot] = Vec4(world.m_min + extent * 0.5f, -0.5f * glm::length(extent));
}

// An entry's own meshes of its body's cells: all of them meshed again, with the entry's transform,
// whenever the body's grid is another or changed since they were last meshed.
void refreshEntryBlocks(DynamicShapeGroup& group, uint32_t uSlot, const ShapeBodyEntry& entry,
                        std::vector<CellRebuildRecord>& vecRebuild, bool bVisualizationBlocks) {
  DynamicBodyCollection& bodies = group.m_bodies;
  ShapeEntryBlocks& own = *entry.pBlocks;
  ShapeGridData* pGrid = bodies.m_vecShapeGrids[uSlot].get();
  if (!pGrid) {
    own.blocks.m_uCount = 0;
    own.pMeshedGrid = nullptr;
    return;
  }
  if (pGrid == own.pMeshedGrid && pGrid->m_uRevision == own.uMeshedRevision &&
      pGrid->m_uChunkCount == own.blocks.m_uCount)
    return;
  const uint32_t n = pGrid->m_uChunkCount;
  own.blocks.reserve(n);
  if (own.blocks.m_uCapacity < n) return;
  own.blocks.m_uCount = n;
  const uint32_t uTransform = entryTransformIndex(group, entry);
  for (uint32_t k = 0; k < n; ++k) {
    own.blocks.m_pCentres[k] = BlockCollection::cellCentre(pGrid->m_arrChunkCoords[k]);
    vecRebuild.push_back({bodies.m_vecShapeGrids[uSlot], k, bVisualizationBlocks ? uint8_t(1) : uint8_t(0),
                          uTransform, &own.blocks.m_pCellBlocks[k], &own.blocks.m_pFilled[k]});
  }
  own.pMeshedGrid = pGrid;
  own.uMeshedRevision = pGrid->m_uRevision;
}

} // namespace

uint32_t entryTransformIndex(const DynamicShapeGroup& group, const ShapeBodyEntry& entry) {
  if (entry.uTransformIndex != ShapeBodyEntry::kBodyTransform) return entry.uTransformIndex;
  return group.m_bodies.m_vecTransformIndices[entry.uBodyId & 0x7FFFFFu];
}

void refreshShapeGroup(DynamicShapeGroup& group, BoneBuffer& bones,
                       std::vector<CellRebuildRecord>& vecRebuild, bool bVisualizationBlocks,
                       ShapeCollectCounters& counters) {
  DynamicBodyCollection& bodies = group.m_bodies;
  counters.uBodies = counters.uCells = counters.uParts = counters.uSlants = 0;
  group.m_uCellCount = 0;
  for (uint32_t uSlot = 0; uSlot < bodies.m_uCount; ++uSlot) {
    if ((bodies.m_vecFlags[uSlot] & kTakesPart) != kTakesPart) continue;
    refreshBodyBlocks(group, uSlot, vecRebuild, bVisualizationBlocks, group.m_bRefreshAll != 0, false);
  }
  group.m_bRefreshAll = 0;
  const TransformManager* pTransforms = g_rigworkTransformManager;
  concurrency::parallelFor(0, int64_t(bodies.m_uCount),
                           [&](int64_t i) { refreshBodyBounds(bodies, uint32_t(i), pTransforms); });
  group.uploadBones(bones);
}

void refreshShapeBodies(DynamicShapeGroup& group, const std::vector<ShapeBodyEntry>& vecEntries,
                        std::vector<CellRebuildRecord>& vecRebuild, bool bVisualizationBlocks) {
  DynamicBodyCollection& bodies = group.m_bodies;
  const TransformManager* pTransforms = g_rigworkTransformManager;
  for (const ShapeBodyEntry& entry : vecEntries) {
    if (!bodies.isValid(entry.uBodyId)) continue;
    const uint32_t uSlot = entry.uBodyId & 0x7FFFFFu;
    if ((bodies.m_vecFlags[uSlot] & kTakesPart) != kTakesPart) continue;
    if (entry.pBlocks) {
      if (!entry.pPartFilter) refreshEntryBlocks(group, uSlot, entry, vecRebuild, bVisualizationBlocks);
      continue;
    }
    if (!entry.pPartFilter) refreshBodyBlocks(group, uSlot, vecRebuild, bVisualizationBlocks, false, true);
    refreshBodyBounds(bodies, uSlot, pTransforms);
  }
}

void DynamicShapeRenderSystem::collect(const CullingJob& job, uint32_t /*uContext*/, RenderQueueSet& output) {
  collectShapeGroup(*m_pGroup, job, job.renderQueueMask & m_uRenderSystemMask, m_uStyle, output, m_counters);
}

namespace {

// The collect of the bodies a callback hands out (slot and part filter, in any order), culled by
// sphere then box, then their cells, parts and slants.
template <typename ForEachBody>
void collectBodies(const DynamicShapeGroup& group, const CullingJob& job, uint64_t uMask, uint8_t uStyle,
                   RenderQueueSet& output, ShapeCollectCounters& counters, const ShapeBodyFilter* pFilter,
                   uint32_t uMaxBodies, bool bFiltered, ForEachBody&& forEachBody) {
  const DynamicBodyCollection& bodies = group.m_bodies;
  CollectContext context;
  context.pGroup = &group;
  context.pJob = &job;
  context.uMask = uMask;
  context.pOutput = &output;
  context.pCounters = &counters;
  context.uStyle = uStyle;
  if (context.uMask == 0 || uMaxBodies == 0 || bodies.m_uCount == 0 ||
      bodies.m_vecFreeIndices.size() >= bodies.m_uCount)
    return;
  FrameAllocator* pFrame = FrameAllocator::getThreadAllocator();
  if (!pFrame) return;
  // Bodies by sphere, then by box.
  uint32_t* pPassing = pFrame->allocateArray<uint32_t>(uMaxBodies);
  const std::unordered_set<uint64_t>** pPassingFilters =
      bFiltered ? pFrame->allocateArray<const std::unordered_set<uint64_t>*>(uMaxBodies) : nullptr;
  uint32_t uPassing = 0;
  const bool bSkipMoving = (job.cullFlags & CullFlag_SkipPickable) != 0;
  const Frustum& frustum = job.cullFrustum;
  const TransformManager* pTransforms = g_rigworkTransformManager;
  // Per passing body: its part filter, its blocks and the transform it is drawn by.
  const BlockCollection** pPassingBlocks = pFrame->allocateArray<const BlockCollection*>(uMaxBodies);
  uint32_t* pPassingTransforms = pFrame->allocateArray<uint32_t>(uMaxBodies);
  std::array<Vec3, 2>* pMovedBounds = pFrame->allocateArray<std::array<Vec3, 2>>(uMaxBodies);
  forEachBody([&](uint32_t uSlot, const ShapeBodyEntry* pEntry) {
    if (uPassing >= uMaxBodies) return;
    const uint32_t uFlags = bodies.m_vecFlags[uSlot];
    if ((uFlags & kTakesPart) != kTakesPart) return;
    if (bSkipMoving && (uFlags & BodyCollection::kFlagMoving)) return;
    const uint32_t uTransform =
        pEntry ? entryTransformIndex(group, *pEntry) : bodies.m_vecTransformIndices[uSlot];
    if (pFilter && !(*pFilter)(uTransform)) return;
    std::array<Vec3, 2> box = bodies.m_vecWorldBounds[uSlot];
    if (uTransform != bodies.m_vecTransformIndices[uSlot]) {
      // Drawn elsewhere: its bounds where it is drawn.
      const Aabb world = Aabb::transform(bodies.m_vecLocalAabbs[uSlot],
                                         pTransforms ? pTransforms->getMatrix(uTransform) : Mat4(1.0f));
      box = {world.m_min, world.m_max};
      const Vec3 extent = glm::abs(world.m_max - world.m_min);
      if (!sphereInside(frustum.arrPlanes, world.m_min + extent * 0.5f, -0.5f * glm::length(extent))) return;
    } else {
      const Vec4& sphere = bodies.m_vecWorldSpheres[uSlot];
      if (!sphereInside(frustum.arrPlanes, Vec3(sphere), sphere.w)) return;
    }
    if (pPassingFilters) pPassingFilters[uPassing] = pEntry ? pEntry->pPartFilter : nullptr;
    pPassingBlocks[uPassing] =
        pEntry && pEntry->pBlocks ? &pEntry->pBlocks->blocks : bodies.m_vecBlockCollections[uSlot].get();
    pPassingTransforms[uPassing] = uTransform;
    pMovedBounds[uPassing] = box;
    pPassing[uPassing++] = uSlot;
  });
  // The bodies the boxes keep, moved down in place (a body's new place is never after its old).
  context.pVisibleBodies = pPassing;
  context.pBlockSets = pPassingBlocks;
  context.pTransforms = pPassingTransforms;
  context.pFilters = pPassingFilters;
  for (uint32_t i = 0; i < uPassing; ++i) {
    const std::array<Vec3, 2>& box = pMovedBounds[i];
    if (!boxNotRejected(frustum.arrPlanes, box[0], box[1])) continue;
    const uint32_t j = context.uVisibleCount++;
    if (pPassingFilters) context.pFilters[j] = pPassingFilters[i];
    context.pBlockSets[j] = pPassingBlocks[i];
    context.pTransforms[j] = pPassingTransforms[i];
    context.pVisibleBodies[j] = pPassing[i];
    if (!(pPassingFilters && pPassingFilters[i]) && pPassingBlocks[i])
      context.uCellCount += pPassingBlocks[i]->m_uCount;
  }
  counters.uBodies.fetch_add(context.uVisibleCount);
  if (context.uVisibleCount == 0) return;
  context.pLocalPlanes = pFrame->allocateArray<PlaneSet>(context.uVisibleCount);
  // Frame memory for a whole frustum per body, of which only the entries of bodies with parts are
  // made and written (only fillParts reads them, and only at a part's body).
  context.pLocalFrusta = pFrame->allocateArray<Frustum>(context.uVisibleCount);
  for (uint32_t j = 0; j < context.uVisibleCount; ++j) {
    const Mat4 matrix = pTransforms ? pTransforms->getMatrix(context.pTransforms[j]) : Mat4(1.0f);
    if (bodies.m_vecPartCollections[context.pVisibleBodies[j]]->m_uCount != 0) {
      Frustum& local = *new (&context.pLocalFrusta[j]) Frustum();
      Frustum::toLocal(local, frustum, matrix);
      context.pLocalPlanes[j] = local.arrPlanes;
    } else {
      Frustum::transformPlanes(context.pLocalPlanes[j], frustum, matrix);
    }
  }
  CollectContext* pContext = &context;
  // A small group is culled and filled on this thread: handing its few cells and shapes to other
  // threads costs more than the work.
  if (uint64_t(group.m_uCellCount) + group.m_uPartCount + group.m_uSlantCount < kInlineCollectItems) {
    context.cullCells();
    context.cullParts();
    context.cullSlants();
    context.fillParts();
    context.fillBlocks();
    context.fillSlants();
    return;
  }
  concurrency::parallelInvoke([pContext] { pContext->cullCells(); }, [pContext] { pContext->cullParts(); },
                              [pContext] { pContext->cullSlants(); });
  concurrency::parallelInvoke([pContext] { pContext->fillParts(); }, [pContext] { pContext->fillBlocks(); },
                              [pContext] { pContext->fillSlants(); });
}

} // namespace

void collectShapeGroup(const DynamicShapeGroup& group, const CullingJob& job, uint64_t uMask, uint8_t uStyle,
                       RenderQueueSet& output, ShapeCollectCounters& counters,
                       const ShapeBodyFilter* pFilter) {
  const uint32_t uCount = group.m_bodies.m_uCount;
  collectBodies(group, job, uMask, uStyle, output, counters, pFilter, uCount, false, [uCount](auto&& take) {
    for (uint32_t uSlot = 0; uSlot < uCount; ++uSlot)
      take(uSlot, static_cast<const ShapeBodyEntry*>(nullptr));
  });
}

void collectShapeBodies(const DynamicShapeGroup& group, const std::vector<ShapeBodyEntry>& vecEntries,
                        const CullingJob& job, uint64_t uMask, uint8_t uStyle, RenderQueueSet& output,
                        ShapeCollectCounters& counters, const ShapeBodyFilter* pFilter) {
  const DynamicBodyCollection& bodies = group.m_bodies;
  collectBodies(group, job, uMask, uStyle, output, counters, pFilter, uint32_t(vecEntries.size()), true,
                [&](auto&& take) {
                  for (const ShapeBodyEntry& entry : vecEntries)
                    if (bodies.isValid(entry.uBodyId)) take(entry.uBodyId & 0x7FFFFFu, &entry);
                });
}

bool DynamicShapeRenderSystem::queryCone(const LightCone& cone, float& fOutDistance) {
  const DynamicBodyCollection& bodies = m_pGroup->m_bodies;
  bool bHit = false;
  float fBest = FLT_MAX;
  for (uint32_t uSlot = 0; uSlot < bodies.m_uCount; ++uSlot) {
    if (!(bodies.m_vecFlags[uSlot] & BodyCollection::kFlagMoving)) continue;
    const Vec4& sphere = bodies.m_vecWorldSpheres[uSlot];
    float fDistance = 0.0f;
    if (LightCone::sphereDistance(cone, Vec3(sphere), -sphere.w, fDistance)) {
      bHit = true;
      fBest = std::min(fBest, fDistance);
    }
  }
  fOutDistance = fBest;
  return bHit;
}

} // namespace rend
