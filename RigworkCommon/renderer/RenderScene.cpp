/*
 * Keeps a scene's renderables and render systems and culls them for a number of views into one
 * RenderQueueSet per view. collect() comes first: it updates the systems, refreshes world bounds
 * and flattens the culled instances into compact records. cullJob() and cullJobs() then read those
 * records, pick a level of detail, push draw items into the queue buckets and sort them by key.
 * Adding or removing a renderable moves a list revision, which tells culling that the records no
 * longer match the list. The time each culling call takes decides whether the next one runs on the
 * calling thread or on the workers.
 */
#include "renderer/RenderScene.h"

#include "core/Assert.h"
#include "core/task/ThreadContext.h"
#include "platform/concurrency/Parallel.h"
#include "renderer/BlockCellMesher.h"
#include "renderer/Frustum.h"
#include "renderer/ShapeRenderQueue.h"
#include "renderer/TerrainSurfaceRenderSystem.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>

namespace rend {

namespace {

// The box holding the eight corners of the box moved by the matrix.
Aabb transformBox(const Aabb& box, const Mat4& m) {
  // A box that is not finite has no usable corners, so it is handed back unmoved.
  if (box.m_uState != Aabb::Finite) return box;
  std::array<Vec3, 8> arrCorners;
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner((i & 1) ? box.m_max.x : box.m_min.x, (i & 2) ? box.m_max.y : box.m_min.y,
                      (i & 4) ? box.m_max.z : box.m_min.z);
    // Moving the eight corners and boxing them again keeps the result axis-aligned. Under rotation
    // it can be larger than the shape needs, but it still encloses the whole moved box.
    arrCorners[size_t(i)] = Vec3(m * glm::vec4(corner, 1.0f));
  }
  return Aabb::fromPoints(arrCorners);
}

Vec3 centreOf(const Aabb& box) { return box.m_min + glm::abs(box.m_max - box.m_min) * 0.5f; }
float halfDiagonal(const Aabb& box) { return 0.5f * glm::length(box.m_max - box.m_min); }

// The radius comes in negated, so one comparison per plane is enough. With radius 2 the argument
// is -2: a centre 1.5 behind a plane gives -1.5 and stays, one 3 behind gives -3 and is rejected.
// A sphere outside near a corner of the frustum can still pass, which is why callers test the box
// as well.
bool sphereInFrustum(const Frustum& frustum, const Vec3& centre, float fNegRadius) {
  for (const std::array<float, 4>& plane : frustum.arrPlanes)
    if (plane[0] * centre.x + plane[1] * centre.y + plane[2] * centre.z + plane[3] < fNegRadius) return false;
  return true;
}

// Sorts the renderable entries of every bucket of the mask that has any by key, one task a bucket
// when there are several. Only a bucket written since the set's reset can hold entries: the others
// are not looked at.
void sortBuckets(RenderQueueSet& set, uint64_t uMask) {
  uint32_t arrBuckets[kRenderQueueCount];
  uint32_t uCount = 0;
  // Each turn clears the lowest set bit, so the loop runs once per written queue of the mask.
  // Buckets with fewer than two entries are already in order and get no task.
  for (uint64_t uBits = uMask & set.writtenBuckets(); uBits != 0; uBits &= uBits - 1) {
    const uint32_t q = uint32_t(std::countr_zero(uBits));
    if (set.bucket(q).vecSort.size() > 1) arrBuckets[uCount++] = q;
  }
  auto sortOne = [&](int64_t i) {
    std::vector<SortEntry>& vec = set.writeBucket(arrBuckets[i]).vecSort;
    // Entries with equal keys may end up in either order, as std::sort is not stable.
    std::sort(vec.begin(), vec.end(), [](const SortEntry& a, const SortEntry& b) { return a.uKey < b.uKey; });
  };
  concurrency::parallelFor(0, int64_t(uCount), sortOne);
}

} // namespace

RenderScene::RenderScene() = default;
RenderScene::~RenderScene() = default;

// Null and already listed renderables are ignored, so a pointer is in the list at most once.
// collect() depends on that, because it updates the list's entries in parallel and each task
// writes to its own renderable.
void RenderScene::addRenderable(Renderable* pRenderable) {
  if (!pRenderable) return;
  if (!pRenderable->isValid()) RW_ASSERT_TEXT("pRenderable->isValid()");
  if (pRenderable->m_bInList) return;
  m_vecRenderables.push_back(pRenderable);
  pRenderable->m_bInList = 1;
  // The cull records hold raw pointers to renderables and their sub-meshes. Moving the revision
  // makes cullRenderables() leave them alone and walk the list until the next collect() has
  // rebuilt them.
  ++m_uListRevision;
}

void RenderScene::removeRenderable(Renderable* pRenderable) {
  if (!pRenderable || !pRenderable->m_bInList) return;
  std::erase(m_vecRenderables, pRenderable);
  // The pickable list holds raw pointers too, so the renderable has to leave it at the same time.
  std::erase(m_vecPickables, pRenderable);
  pRenderable->m_bInList = 0;
  ++m_uListRevision;
}

bool RenderScene::contains(const Renderable* pRenderable) const {
  return std::find(m_vecRenderables.begin(), m_vecRenderables.end(), pRenderable) != m_vecRenderables.end();
}

bool RenderScene::addRenderSystem(ShapeRenderSystem* pSystem) {
  if (pSystem == nullptr || pSystem->isRegistered()) return false;
  m_vecRenderSystems.push_back(pSystem);
  pSystem->m_bRegistered = 1;
  return true;
}

bool RenderScene::removeRenderSystem(ShapeRenderSystem* pSystem) {
  if (pSystem == nullptr || !pSystem->isRegistered()) return false;
  std::erase(m_vecRenderSystems, pSystem);
  pSystem->m_bRegistered = 0;
  return true;
}

void RenderScene::updateRenderable(Renderable& r) {
  // The two bits are rebuilt from the renderable's own switches while the other flags are kept. A
  // change of m_bVisible or m_bCullInstances therefore reaches culling at the next collect().
  r.m_uFlags = uint16_t((r.m_uFlags & ~(RenderableFlag_Visible | RenderableFlag_CullInstances)) |
                        (r.m_bVisible ? RenderableFlag_Visible : 0) |
                        (r.m_bCullInstances ? RenderableFlag_CullInstances : 0));
  r.m_bValid = r.isValid() ? 1 : 0;
  // A hidden or invalid renderable keeps its old bounds. Its instances' processed revisions stay
  // behind as well, so moves made meanwhile are caught up once it is shown.
  if (!r.m_bValid || !r.m_bVisible) return;
  r.m_bSeenByCamera.exchange(0);
  // Renderables drawn whole from an instance buffer of their own are queued without any bounds, so
  // there is nothing to refresh for them.
  if (!(r.m_uFlags & RenderableFlag_CullInstances) && (r.m_uFlags & RenderableFlag_InstanceBuffer)) return;
  const size_t uInstances = r.m_vecInstances.size();
  for (size_t k = 0; k < uInstances; ++k) {
    RenderableInstance& instance = r.m_vecInstances[k];
    const uint32_t uRevision = instance.m_transform.getRevision();
    // Instances that have not moved cost one comparison. The revision is stored only after all
    // their bounds are written.
    if (uRevision == instance.m_uRevisionProcessed) continue;
    const Mat4& matrix = instance.m_transform.getMatrix();
    Aabb accumulated;
    for (RenderableLod& lod : r.m_vecLods)
      for (RenderableSubMesh& subMesh : lod.m_vecSubMeshes) {
        if (subMesh.m_vecInstanceBounds.size() < uInstances) subMesh.m_vecInstanceBounds.resize(uInstances);
        SubMeshInstanceBounds& entry = subMesh.m_vecInstanceBounds[k];
        // The instance id is compared besides the revision, because two different instances can
        // carry the same revision number and slot k must describe the one that is in it now.
        if (entry.uRevision != uRevision || entry.uInstanceId != instance.m_uInstanceId) {
          entry.box = transformBox(subMesh.m_bounds, matrix);
          entry.centre = centreOf(entry.box);
          entry.fNegRadius = -halfDiagonal(entry.box);
          entry.uRevision = uRevision;
          entry.uInstanceId = instance.m_uInstanceId;
        }
        // Boxes that were still current are merged too. The instance's sphere has to enclose every
        // sub-mesh of every level, since it is tested before a level is chosen.
        accumulated.merge(entry.box);
      }
    instance.m_uRevisionProcessed = uRevision;
    instance.m_vCentre = centreOf(accumulated);
    instance.m_fRadius = halfDiagonal(accumulated);
    const glm::mat4 t = glm::transpose(glm::mat4(matrix));
    // GLM stores matrices by column, so after the transpose t[i] is row i of the instance matrix.
    // The fourth row is dropped.
    for (int i = 0; i < 3; ++i)
      instance.m_arrRows[size_t(i)] = Vec4(t[i]);
  }
}

// Returns a reference to the pointer itself, so the caller can set or clear the object through it.
// The pointer lives in its own allocation, and the scene owns that allocation but not the object
// it points to.
VoxelTerrainRenderObject*& RenderScene::getVoxelTerrainSlot() {
  if (!m_pVoxelTerrainSlot) m_pVoxelTerrainSlot = std::make_unique<VoxelTerrainRenderObject*>(nullptr);
  return *m_pVoxelTerrainSlot;
}

void RenderScene::cullVoxelTerrain(const CullingJob& job, RenderQueueSet& set) const {
  if (!m_pVoxelTerrainSlot || *m_pVoxelTerrainSlot == nullptr) return;
  // Just the queues in the low 32 bits that voxel terrain draws into are passed on. A job that
  // wants none of them skips the object.
  const uint64_t uMask = (job.renderQueueMask & 0xFFFFFFFFull) & kVoxelTerrainQueues;
  // The object hands its draws over sorted by key and buffers, so a bucket needs no sort of its own.
  if (uMask != 0) (*m_pVoxelTerrainSlot)->cull(job, set, uMask);
}

void RenderScene::collect() {
  if (m_pVoxelTerrainSlot && *m_pVoxelTerrainSlot != nullptr) (*m_pVoxelTerrainSlot)->update();
  if (!m_vecRenderSystems.empty()) {
    // Every system updates, shown or not, so that a hidden world's pending work does not pile up
    // for the frame that shows it; the cells the updates listed are meshed before any job reads them.
    m_boneBuffer.resetForFrame();
    for (ShapeRenderSystem* pSystem : m_vecRenderSystems)
      pSystem->update(m_boneBuffer, m_vecCellRebuild);
    // The order matters here: the systems write their bones between the reset and the unmap, and
    // the meshing that follows needs the complete list of cells from all the updates.
    m_boneBuffer.unmapCurrent();
    runCellMeshJobs(m_vecCellRebuild);
    m_uLastCellRebuilds = m_vecCellRebuild.size();
    m_vecCellRebuild.clear();
  }
  concurrency::parallelFor(0, int64_t(m_vecRenderables.size()),
                           [this](int64_t i) { updateRenderable(*m_vecRenderables[size_t(i)]); });
  uint32_t uValid = 0;
  for (const Renderable* pRenderable : m_vecRenderables)
    uValid += pRenderable->m_bValid;
  m_uValidRenderables = uValid;
  // Has to follow the parallel update, because the records copy the flags, validity and spheres
  // written there.
  listCullRecords();
  // The pickables of the previous pass are dropped, so gatherPickables() has to be called again
  // after each collect().
  m_vecPickables.clear();
  m_staticCulling.update(m_staticGroups);
}

int32_t RenderScene::chooseRenderableLod(uint32_t uMode, const Renderable& renderable, const Vec3& centre,
                                         float fRadius, const Frustum& f) {
  return chooseLod(uMode, uint32_t(renderable.m_vecLods.size()), renderable.m_fSmallestVisibleSize,
                   renderable.m_vecLodMinViewSize.data(), uint32_t(renderable.m_vecLodMinViewSize.size()),
                   centre, fRadius, f);
}

// Returns the level to draw, or -1 when the instance is too small to be seen. Mode 1 forces the
// coarsest level and mode 2 the finest, and both skip the size test. Otherwise the projected size
// decides: a viewport height of 1080, radius 2, inverse focal scale 1 and extent 20 give 1080 * 2
// / 20 = 108.
int32_t RenderScene::chooseLod(uint32_t uMode, uint32_t uLodCount, float fSmallestVisibleSize, const float* t,
                               uint32_t uThresholdCount, const Vec3& centre, float fRadius,
                               const Frustum& f) {
  if (uMode == 1) return std::max<int32_t>(int32_t(uLodCount) - 1, 0);
  if (uMode == 2) return 0;
  // The depth is measured along the view direction, not as the straight distance. Its sign does
  // not matter, as the length taken next removes it.
  const float fDepth = glm::dot(f.cameraPosition - centre, f.viewDirection);
  const float fExtent = glm::length(fDepth * f.scaledViewDirection);
  // An instance this close to the camera's plane gets the finest level. This also keeps a zero
  // extent out of the division below, unless the radius is zero too.
  if (fExtent < fRadius) return 0;
  const float fSize =
      f.fViewportHeight * fRadius / (f.fInverseFocalScale * (f.bOrthographic ? 1.0f : fExtent));
  if (fSize < fSmallestVisibleSize) return -1;
  const int32_t n = int32_t(uThresholdCount);
  if (n < 2) return 0;
  // Searches from the coarsest level down. With thresholds 200, 80 and 20, size 50 is below 80 and
  // gives level 2, size 108 gives level 1 and size 300 gives level 0. The last threshold is never
  // read, so a cull record needs no room for it.
  for (int32_t i = n - 1; i >= 1; --i)
    if (fSize < t[size_t(i - 1)]) return i;
  return 0;
}

void RenderScene::addDrawItem(uint32_t uKind, RenderQueueSet& set, const Renderable& renderable,
                              const RenderableSubMesh& subMesh, uint32_t uInstance, uint64_t uMask,
                              uint64_t uKey) {
  const uint32_t uItem = uint32_t(set.vecDrawItems.size());
  set.vecDrawItems.push_back(DrawItem{&subMesh, &renderable, uInstance});
  // The draw item is stored once and each queue gets its own sort entry for it: a mask of 0b101000
  // adds entries to queues 3 and 5 that share one index. Nothing here locks the vectors, so one
  // set must not be filled through this method by two threads at once.
  for (uint64_t m = uMask; m != 0; m &= m - 1)
    set.writeBucket(std::countr_zero(m)).vecSort.push_back(SortEntry{uKey, uKind, uItem});
}

// Works in two steps: a serial pass gives each renderable its first record and first entry, then
// the ranges are filled in parallel without overlapping. A renderable with 3 instances of 2
// sub-meshes followed by one with 2 instances of 4 start at records 0 and 3 and entries 0 and 6,
// for totals of 5 and 14.
void RenderScene::listCullRecords() {
  m_vecCullRecords.clear();
  m_vecCullEntries.clear();
  m_vecCulledRenderables.clear();
  m_vecWholeRenderables.clear();
  uint32_t uRecords = 0, uEntries = 0;
  for (uint32_t i = 0; i < uint32_t(m_vecRenderables.size()); ++i) {
    Renderable& r = *m_vecRenderables[i];
    if (r.m_uPassMask == 0 || !(r.m_uFlags & RenderableFlag_Visible) || !r.m_bValid) continue;
    if (!(r.m_uFlags & RenderableFlag_CullInstances)) {
      m_vecWholeRenderables.push_back(&r);
      continue;
    }
    if (r.m_uFlags & RenderableFlag_InstanceBuffer) continue;
    // This count must come out the same as the one listCulledRenderable() makes from the same
    // conditions. If they differed, a renderable would write into its neighbour's entries.
    uint32_t uSubMeshes = 0;
    if (r.m_vecLods.size() <= kRecordLods && r.m_vecLodMinViewSize.size() <= kRecordLods)
      for (const RenderableLod& lod : r.m_vecLods)
        uSubMeshes += uint32_t(lod.m_vecSubMeshes.size());
    else
      uSubMeshes = kFromRenderable;
    if (uSubMeshes >= kFromRenderable) uSubMeshes = 0; // too many: culled from the renderable
    m_vecCulledRenderables.push_back({i, uRecords, uEntries});
    uRecords += uint32_t(r.m_vecInstances.size());
    uEntries += uint32_t(r.m_vecInstances.size()) * uSubMeshes;
  }
  m_vecCullRecords.resize(uRecords);
  m_vecCullEntries.resize(uEntries);
  concurrency::parallelFor(0, int64_t(m_vecCulledRenderables.size()), [this](int64_t i) {
    const std::array<uint32_t, 3>& listed = m_vecCulledRenderables[size_t(i)];
    listCulledRenderable(*m_vecRenderables[listed[0]], listed[1], listed[2]);
  });
  // From here until the next add or remove, cullRenderables() may use the records.
  m_uCollectedRevision = m_uListRevision;
}

void RenderScene::listCulledRenderable(Renderable& r, uint32_t uFirstRecord, uint32_t uFirstEntry) {
  InstanceCullRecord shared{};
  // What all instances of the renderable have in common is filled in once and then copied into
  // each record.
  shared.uPassMask = r.m_uPassMask;
  shared.pRenderable = &r;
  shared.uFlags = r.m_uFlags;
  shared.fSmallestVisibleSize = r.m_fSmallestVisibleSize;
  uint32_t uSubMeshes = 0;
  const bool bInRecord = r.m_vecLods.size() <= kRecordLods && r.m_vecLodMinViewSize.size() <= kRecordLods;
  if (bInRecord) {
    shared.uLodCount = uint8_t(r.m_vecLods.size());
    shared.uThresholdCount = uint8_t(r.m_vecLodMinViewSize.size());
    for (uint32_t t = 0; t < shared.uThresholdCount && t < kRecordLods - 1; ++t)
      shared.arrThresholds[t] = r.m_vecLodMinViewSize[t];
    for (uint32_t l = 0; l < shared.uLodCount; ++l) {
      // Running offsets into an instance's entries: levels with 3, 2 and 1 sub-meshes give 0, 3
      // and 5, and the closing value 6 is written after the last level. Level 1 is then entries 3
      // and 4, and an empty level has equal start and end.
      shared.arrLodEntries[l] = uint16_t(uSubMeshes);
      uSubMeshes += uint32_t(r.m_vecLods[l].m_vecSubMeshes.size());
    }
  }
  if (!bInRecord || uSubMeshes >= kFromRenderable) {
    // The marker in the first offset tells culling that this instance has no entries and must be
    // worked from the renderable itself.
    shared.arrLodEntries[0] = kFromRenderable;
    uSubMeshes = 0;
  } else {
    shared.arrLodEntries[shared.uLodCount] = uint16_t(uSubMeshes);
  }
  const uint32_t uInstances = uint32_t(r.m_vecInstances.size());
  for (uint32_t k = 0; k < uInstances; ++k) {
    const RenderableInstance& instance = r.m_vecInstances[k];
    InstanceCullRecord& record = m_vecCullRecords[uFirstRecord + k];
    record = shared;
    // The radius is stored negated in w, as sphereInFrustum() expects it. Level selection turns it
    // back.
    record.sphere = Vec4(instance.m_vCentre, -instance.m_fRadius);
    record.uInstance = k;
    record.uFirstEntry = uFirstEntry + k * uSubMeshes;
  }
  if (uSubMeshes == 0) return;
  // Entries level by level, sub-mesh by sub-mesh: one sub-mesh's bounds vector at a time.
  uint32_t uOrdinal = 0;
  for (const RenderableLod& lod : r.m_vecLods)
    for (const RenderableSubMesh& subMesh : lod.m_vecSubMeshes) {
      // The high part of the sort key: the material id from bit 52 up, which leaves room for its
      // low 12 bits, and 14 bits of the sub-mesh id in bits 16 to 29. Bits 0 to 15 stay free for
      // the distance, which depends on the view.
      const uint64_t uKeyHigh = (uint64_t(subMesh.m_uMaterialId) << 36 | (subMesh.getId() & 0x3fff)) << 16;
      for (uint32_t k = 0; k < uInstances; ++k) {
        // An instance's entries lie next to each other although the loop runs by sub-mesh. With 3
        // sub-meshes, instance 2 and ordinal 1 land at offset 2 * 3 + 1 = 7.
        SubMeshCullEntry& entry = m_vecCullEntries[uFirstEntry + k * uSubMeshes + uOrdinal];
        entry.pSubMesh = &subMesh;
        entry.uKeyHigh = uKeyHigh;
        if (k >= subMesh.m_vecInstanceBounds.size()) {
          // Without bounds the instance cannot be tested, and an empty mask makes culling pass
          // over the entry.
          entry.uPassMask = 0;
          continue;
        }
        const SubMeshInstanceBounds& bounds = subMesh.m_vecInstanceBounds[k];
        entry.boxMin = bounds.box.m_min;
        entry.boxMax = bounds.box.m_max;
        entry.centre = bounds.centre;
        entry.fNegRadius = bounds.fNegRadius;
        entry.uPassMask = subMesh.m_uPassMask;
      }
      ++uOrdinal;
    }
}

// One instance of a renderable whose instances are culled, once its sphere is in the frustum and
// its level of detail is chosen: each sub-mesh of that level that its own sphere and box leave in
// view.
void RenderScene::cullInstance(const CullingJob& job, RenderQueueSet& set, Renderable& r, uint32_t k,
                               uint64_t d, int32_t iLod) const {
  const Frustum& cull = job.cullFrustum;
  // Covers both the -1 of an instance too small to draw and a threshold list longer than the list
  // of levels.
  if (iLod < 0 || iLod >= int32_t(r.m_vecLods.size())) return;
  const float fFar = cull.fFarDistance > 0.0f ? cull.fFarDistance : 1.0f;
  for (const RenderableSubMesh& subMesh : r.m_vecLods[size_t(iLod)].m_vecSubMeshes) {
    const uint64_t m = subMesh.m_uPassMask & d;
    if (m == 0 || k >= subMesh.m_vecInstanceBounds.size()) continue;
    const SubMeshInstanceBounds& entry = subMesh.m_vecInstanceBounds[k];
    if (!sphereInFrustum(cull, entry.centre, entry.fNegRadius) ||
        !Frustum::testAabb(cull, entry.box.m_min, entry.box.m_max))
      continue;
    if (job.cullFlags & CullFlag_SeenByCamera) r.m_bSeenByCamera.exchange(1);
    // The distance to the near side of the sphere, as the radius is negative. It drops below zero
    // when the camera is inside, and the clamp turns that into 0.
    const float fDistance = glm::length(cull.cameraPosition - entry.centre) + entry.fNegRadius;
    // Scales the distance to 16 bits so that nearer instances sort first within a material and
    // sub-mesh. At 250 of a far distance of 1000 the key gets 16383.
    const float fScaled = std::clamp(fDistance / fFar * 65535.0f, 0.0f, 65535.0f);
    // std::clamp lets NaN through, and converting NaN to an integer is undefined, so it becomes 0.
    const uint64_t uKey = ((uint64_t(subMesh.m_uMaterialId) << 36 | (subMesh.getId() & 0x3fff)) << 16) |
                          uint64_t(std::isnan(fScaled) ? 0.0f : fScaled);
    addDrawItem(SortKind_Instance, set, r, subMesh, k, m, uKey);
  }
}

void RenderScene::cullRenderables(const CullingJob& job, RenderQueueSet& set) const {
  const ThreadContextScope context(ThreadContext::Render);
  const uint32_t uLodMode = (job.cullFlags & CullFlag_CoarsestLod) ? 1
                            : (job.cullFlags & CullFlag_FinestLod) ? 2
                                                                   : 0;
  const Frustum& cull = job.cullFrustum;
  const bool bSkipPickable = (job.cullFlags & CullFlag_SkipPickable) != 0;
  // Queues a renderable without any frustum test. One with its own instance buffer becomes a
  // single item per sub-mesh of level 0, keyed by material alone. Others get an item per instance
  // and sub-mesh, from the coarsest level if the job asks for it and from level 0 otherwise,
  // whatever their size.
  auto drawWhole = [&](Renderable& r, uint64_t d) {
    if (r.m_uFlags & RenderableFlag_InstanceBuffer) {
      for (const RenderableSubMesh& subMesh : r.m_vecLods[0].m_vecSubMeshes)
        if (const uint64_t m = subMesh.m_uPassMask & d)
          addDrawItem(SortKind_OwnBuffer, set, r, subMesh, 0, m, uint64_t(subMesh.m_uMaterialId) << 52);
      return;
    }
    const int32_t iLod = uLodMode == 1 ? int32_t(r.m_vecLods.size()) - 1 : 0;
    if (iLod < 0) return;
    const float fFar = cull.fFarDistance > 0.0f ? cull.fFarDistance : 1.0f;
    for (uint32_t k = 0; k < uint32_t(r.m_vecInstances.size()); ++k)
      for (const RenderableSubMesh& subMesh : r.m_vecLods[size_t(iLod)].m_vecSubMeshes) {
        const uint64_t m = subMesh.m_uPassMask & d;
        if (m == 0 || k >= subMesh.m_vecInstanceBounds.size()) continue;
        const SubMeshInstanceBounds& entry = subMesh.m_vecInstanceBounds[k];
        if (job.cullFlags & CullFlag_SeenByCamera) r.m_bSeenByCamera.exchange(1);
        const float fDistance = glm::length(cull.cameraPosition - entry.centre) + entry.fNegRadius;
        const float fScaled = std::clamp(fDistance / fFar * 65535.0f, 0.0f, 65535.0f);
        const uint64_t uKey = ((uint64_t(subMesh.m_uMaterialId) << 36 | (subMesh.getId() & 0x3fff)) << 16) |
                              uint64_t(std::isnan(fScaled) ? 0.0f : fScaled);
        addDrawItem(SortKind_Instance, set, r, subMesh, k, m, uKey);
      }
  };
  if (m_uCollectedRevision == m_uListRevision) {
    // The lists collect made: culled instances first, then the renderables drawn whole. Draw
    // items come in another order than the renderables' list, but every bucket is sorted below.
    // One pass over the records in order: a record's sphere is tested kAhead records before it is
    // worked, and when it is kept its entries are fetched then, so that the work finds the record
    // and its entries in the cache. The work reads no renderable (the draw checks the instance
    // index against the renderable's instances again).
    const InstanceCullRecord* pRecords = m_vecCullRecords.data();
    const SubMeshCullEntry* pEntries = m_vecCullEntries.data();
    const uint32_t uRecords = uint32_t(m_vecCullRecords.size());
    const float fFar = cull.fFarDistance > 0.0f ? cull.fFarDistance : 1.0f;
    const bool bSeenByCamera = (job.cullFlags & CullFlag_SeenByCamera) != 0;
    // Results wait in a ring until their record is worked. While record i is worked, slots for i
    // to i + 32 are in use, 33 of the 64, so no waiting result is overwritten: at i = 40 the test
    // of record 72 writes slot 8, whose record is done.
    constexpr uint32_t kAhead = 32, kRing = 64;
    bool arrKept[kRing];
    auto test = [&](uint32_t j) {
      const InstanceCullRecord& record = pRecords[j];
      const bool bKept = sphereInFrustum(cull, Vec3(record.sphere), record.sphere.w) &&
                         (record.uPassMask & job.renderQueueMask) != 0 &&
                         !(bSkipPickable && (record.uFlags & RenderableFlag_Pickable));
      if (bKept && record.arrLodEntries[0] != kFromRenderable && record.uLodCount != 0) {
        __builtin_prefetch(pEntries + record.uFirstEntry);
        // Fetches the last entry as well as the first, since the level is not known yet. A
        // prefetch is a hint and changes no result.
        __builtin_prefetch(pEntries + record.uFirstEntry + record.arrLodEntries[record.uLodCount] - 1);
      }
      arrKept[j % kRing] = bKept;
    };
    for (uint32_t j = 0; j < uRecords && j < kAhead; ++j)
      test(j);
    for (uint32_t i = 0; i < uRecords; ++i) {
      // Near the end there is nothing left to test ahead, and the remaining results are already in
      // the ring.
      if (i + kAhead < uRecords) test(i + kAhead);
      if (!arrKept[i % kRing]) continue;
      const InstanceCullRecord& record = pRecords[i];
      Renderable& r = *record.pRenderable;
      const uint32_t k = record.uInstance;
      const Vec4& sphere = record.sphere;
      const uint64_t d = record.uPassMask & job.renderQueueMask;
      if (record.arrLodEntries[0] == kFromRenderable) {
        if (k >= r.m_vecInstances.size()) continue; // instances removed since collect
        cullInstance(job, set, r, k, d,
                     chooseRenderableLod(uLodMode, r, Vec3(sphere), -sphere.w, job.lodFrustum));
        continue;
      }
      const int32_t iLod =
          chooseLod(uLodMode, record.uLodCount, record.fSmallestVisibleSize, record.arrThresholds.data(),
                    record.uThresholdCount, Vec3(sphere), -sphere.w, job.lodFrustum);
      if (iLod < 0 || iLod >= int32_t(record.uLodCount)) continue;
      const SubMeshCullEntry* pEntry = pEntries + record.uFirstEntry + record.arrLodEntries[size_t(iLod)];
      // The offset after the chosen level marks its end. This is also valid for the last level,
      // because of the closing offset written behind it.
      const SubMeshCullEntry* pEnd = pEntries + record.uFirstEntry + record.arrLodEntries[size_t(iLod) + 1];
      for (; pEntry != pEnd; ++pEntry) {
        const uint64_t m = pEntry->uPassMask & d;
        if (m == 0 || !sphereInFrustum(cull, pEntry->centre, pEntry->fNegRadius) ||
            !Frustum::testAabb(cull, pEntry->boxMin, pEntry->boxMax))
          continue;
        // Jobs can run side by side and see the same renderable, so the flag is set with an
        // exchange and not a plain write.
        if (bSeenByCamera) r.m_bSeenByCamera.exchange(1);
        const float fDistance = glm::length(cull.cameraPosition - pEntry->centre) + pEntry->fNegRadius;
        const float fScaled = std::clamp(fDistance / fFar * 65535.0f, 0.0f, 65535.0f);
        const uint64_t uKey = pEntry->uKeyHigh | uint64_t(std::isnan(fScaled) ? 0.0f : fScaled);
        addDrawItem(SortKind_Instance, set, r, *pEntry->pSubMesh, k, m, uKey);
      }
    }
    for (Renderable* pRenderable : m_vecWholeRenderables) {
      Renderable& r = *pRenderable;
      // Visibility and validity were checked when the list was made, so the mask and the pickable
      // flag are what remains to be tested per job.
      const uint64_t d = r.m_uPassMask & job.renderQueueMask;
      if (d == 0 || (bSkipPickable && (r.m_uFlags & RenderableFlag_Pickable))) continue;
      drawWhole(r, d);
    }
  } else {
    // The list changed since collect (a renderable added or removed in between): walk it directly.
    for (Renderable* pRenderable : m_vecRenderables) {
      Renderable& r = *pRenderable;
      const uint64_t d = r.m_uPassMask & job.renderQueueMask;
      if (d == 0 || !(r.m_uFlags & RenderableFlag_Visible) || !r.m_bValid) continue;
      if (bSkipPickable && (r.m_uFlags & RenderableFlag_Pickable)) continue;
      if (!(r.m_uFlags & RenderableFlag_CullInstances)) {
        drawWhole(r, d);
        continue;
      }
      if (r.m_uFlags & RenderableFlag_InstanceBuffer) continue;
      for (uint32_t k = 0; k < uint32_t(r.m_vecInstances.size()); ++k) {
        const RenderableInstance& instance = r.m_vecInstances[k];
        if (sphereInFrustum(cull, instance.m_vCentre, -instance.m_fRadius))
          cullInstance(
              job, set, r, k, d,
              chooseRenderableLod(uLodMode, r, instance.m_vCentre, instance.m_fRadius, job.lodFrustum));
      }
    }
  }
  sortBuckets(set, job.renderQueueMask);
}

void RenderScene::cullRenderSystems(const CullingJob& job, RenderQueueSet& set) {
  const ThreadContextScope context(ThreadContext::Render);
  set.pBoneBuffer = &m_boneBuffer;
  // Every job collects: the systems only read their groups here, each job writes its own set.
  for (ShapeRenderSystem* pSystem : m_vecRenderSystems)
    if (pSystem->isEnabled()) pSystem->collect(job, 0, set);
  // Merging needs the output of every system, so it comes after the whole loop.
  mergeShapeStreams(set, job.renderQueueMask);
  if (m_pTerrainSurface) m_pTerrainSurface->collect(job.cullFrustum, job.renderQueueMask, set);
  // The set gets a pointer to the scene's record, not a copy, and null as long as the record has
  // no index buffer.
  set.pEditorSurface = m_pEditorSurface && m_pEditorSurface->pIndexBuffer ? m_pEditorSurface.get() : nullptr;
}

EditorTerrainSurface& RenderScene::getEditorSurfaceRecord() {
  if (!m_pEditorSurface) m_pEditorSurface = std::make_unique<EditorTerrainSurface>();
  return *m_pEditorSurface;
}

void RenderScene::clearEditorSurfaceRecord() {
  // The record is emptied in place and not freed, so references and set pointers to it stay valid.
  if (m_pEditorSurface) *m_pEditorSurface = EditorTerrainSurface{};
}

void RenderScene::cullOne(CullingJob* pJobs, RenderQueueSet* pSets, uint32_t i) {
  const ThreadContextScope context(ThreadContext::Render);
  CullingJob& job = pJobs[i];
  const float fMin = 1.0f / 11.0f;
  // Zero asks for a default based on the viewport: a height of 1080 gives 1 / 24.84, about 0.04,
  // and a height of 400 gives 1 / 11, as 9.2 is below the floor of 11. Other values are raised to
  // at least 1 / 11. The result is written back into the job, so zero must be set again to get the
  // default again.
  job.minScreenSize = job.minScreenSize == 0.0f
                          ? 1.0f / std::max(0.023f * job.cullFrustum.fViewportHeight, 11.0f)
                          : std::max(job.minScreenSize, fMin);
  RenderQueueSet& set = pSets[i];
  set.reset();
  // The four tasks fill the same set at once, which relies on each keeping to its own lists and on
  // writeBucket() marking buckets atomically. The reset has to be finished before they start.
  concurrency::parallelInvoke(
      [&] {
        if (!(job.cullFlags & CullFlag_NoRenderables)) cullRenderables(job, set);
      },
      [&] { cullRenderSystems(job, set); }, [&] { cullVoxelTerrain(job, set); },
      [&] { m_staticCulling.cullJob(m_staticGroups, job, set); });
  // Every job draws the static groups it sees from its own set; the main view's runs of level-0
  // records for inspection are culled when asked for.
  if (i == 0) {
    // Just the inputs are kept here. The first call of getStaticGroupResult() afterwards does the
    // culling, and later calls return the same result until job 0 is culled again.
    m_staticResultFrustum = job.cullFrustum;
    m_uStaticResultMask = job.renderQueueMask;
    m_bStaticResultPending = true;
  }
}

const StaticGroupCulling::Result& RenderScene::getStaticGroupResult() {
  if (m_bStaticResultPending)
    m_staticCulling.cull(m_staticGroups, m_staticResultFrustum, m_uStaticResultMask, m_staticResult);
  m_bStaticResultPending = false;
  return m_staticResult;
}

void RenderScene::cullJob(CullingJob* pJobs, RenderQueueSet* pSets, uint32_t i) {
  cullTimed(pJobs, pSets, i, 1);
}

void RenderScene::cullJobs(CullingJob* pJobs, RenderQueueSet* pSets, uint32_t uCount) {
  cullTimed(pJobs, pSets, 0, uCount);
}

void RenderScene::cullTimed(CullingJob* pJobs, RenderQueueSet* pSets, uint32_t uFirst, uint32_t uCount) {
  if (uCount == 0) return;
  // Waking the workers for the jobs and their tasks costs the calling thread some tens of
  // microseconds: a scene whose whole culling is about that much is culled on this thread. The two
  // limits apart keep a scene near them from changing its way every frame.
  constexpr double kSerialUntilSeconds = 200e-6, kParallelUntilSeconds = 40e-6;
  // Copied first because the member is overwritten at the end, where the time must be judged by
  // the limit of the way this call actually ran.
  const bool bSerial = m_bSerialCulling;
  const auto start = std::chrono::steady_clock::now();
  if (bSerial) {
    // cullOne() starts parallel tasks of its own, so a plain loop would not be enough to keep the
    // work on this thread.
    const concurrency::SerialScope serial;
    for (uint32_t i = uFirst; i < uFirst + uCount; ++i)
      cullOne(pJobs, pSets, i);
  } else {
    concurrency::parallelFor(int64_t(uFirst), int64_t(uFirst) + uCount,
                             [&](int64_t i) { cullOne(pJobs, pSets, uint32_t(i)); });
  }
  const double fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A culling of 100 microseconds keeps whichever way it has: it is under the serial limit of 200
  // and over the parallel limit of 40.
  m_bSerialCulling = fSeconds < (bSerial ? kSerialUntilSeconds : kParallelUntilSeconds);
}

// Rebuilds the list from the flags and validity that collect() last wrote, so it belongs after
// collect(). Renderables with their own instance buffer are left out.
void RenderScene::gatherPickables(uint64_t uMask) {
  m_vecPickables.clear();
  for (Renderable* pRenderable : m_vecRenderables) {
    const Renderable& r = *pRenderable;
    if ((r.m_uFlags & RenderableFlag_Pickable) && r.m_bValid && (r.m_uFlags & RenderableFlag_Visible) &&
        !(r.m_uFlags & RenderableFlag_InstanceBuffer) &&
        r.m_eMaterialCategory == MaterialCategory_Characters && (uMask & r.m_uPassMask) != 0)
      m_vecPickables.push_back(pRenderable);
  }
}

} // namespace rend
