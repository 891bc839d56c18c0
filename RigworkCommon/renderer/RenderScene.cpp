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
#include <cmath>

namespace rend {

namespace {

constexpr float kLargestFloat = 3.4028235e38f;

// The box holding the eight corners of the box moved by the matrix.
Aabb transformBox(const Aabb& box, const Mat4& m) {
  if (box.m_uState != Aabb::Finite) return box;
  std::array<Vec3, 8> arrCorners;
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner((i & 1) ? box.m_max.x : box.m_min.x, (i & 2) ? box.m_max.y : box.m_min.y,
                      (i & 4) ? box.m_max.z : box.m_min.z);
    arrCorners[size_t(i)] = Vec3(m * glm::vec4(corner, 1.0f));
  }
  return Aabb::fromPoints(arrCorners);
}

Vec3 centreOf(const Aabb& box) { return box.m_min + glm::abs(box.m_max - box.m_min) * 0.5f; }
float halfDiagonal(const Aabb& box) { return 0.5f * glm::length(box.m_max - box.m_min); }

bool sphereInFrustum(const Frustum& frustum, const Vec3& centre, float fNegRadius) {
  for (const std::array<float, 4>& plane : frustum.arrPlanes)
    if (plane[0] * centre.x + plane[1] * centre.y + plane[2] * centre.z + plane[3] < fNegRadius) return false;
  return true;
}

// Sorts the renderable entries of every bucket of the mask that has any by key, one task a bucket
// when there are several.
void sortBuckets(RenderQueueSet& set, uint64_t uMask) {
  uint32_t arrBuckets[kRenderQueueCount];
  uint32_t uCount = 0;
  for (uint32_t q = 0; q < kRenderQueueCount; ++q)
    if ((uMask >> q & 1) && set.arrBuckets[q].vecSort.size() > 1) arrBuckets[uCount++] = q;
  auto sortOne = [&](int64_t i) {
    std::vector<SortEntry>& vec = set.arrBuckets[arrBuckets[i]].vecSort;
    std::sort(vec.begin(), vec.end(), [](const SortEntry& a, const SortEntry& b) { return a.uKey < b.uKey; });
  };
  concurrency::parallelFor(0, int64_t(uCount), sortOne);
}

} // namespace

RenderScene::RenderScene() = default;
RenderScene::~RenderScene() = default;

void RenderScene::addRenderable(Renderable* pRenderable) {
  if (!pRenderable) return;
  if (!pRenderable->isValid()) RW_ASSERT_TEXT("pRenderable->isValid()");
  if (pRenderable->m_bInList) return;
  m_vecRenderables.push_back(pRenderable);
  pRenderable->m_bInList = 1;
  ++m_uListRevision;
}

void RenderScene::removeRenderable(Renderable* pRenderable) {
  if (!pRenderable || !pRenderable->m_bInList) return;
  std::erase(m_vecRenderables, pRenderable);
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
  r.m_uFlags = uint16_t((r.m_uFlags & ~(RenderableFlag_Visible | RenderableFlag_CullInstances)) |
                        (r.m_bVisible ? RenderableFlag_Visible : 0) |
                        (r.m_bCullInstances ? RenderableFlag_CullInstances : 0));
  r.m_bValid = r.isValid() ? 1 : 0;
  if (!r.m_bValid || !r.m_bVisible) return;
  r.m_bSeenByCamera.exchange(0);
  if (!(r.m_uFlags & RenderableFlag_CullInstances) && (r.m_uFlags & RenderableFlag_InstanceBuffer)) return;
  const size_t uInstances = r.m_vecInstances.size();
  for (size_t k = 0; k < uInstances; ++k) {
    RenderableInstance& instance = r.m_vecInstances[k];
    const uint32_t uRevision = instance.m_transform.getRevision();
    if (uRevision == instance.m_uRevisionProcessed) continue;
    const Mat4& matrix = instance.m_transform.getMatrix();
    Aabb accumulated;
    for (RenderableLod& lod : r.m_vecLods)
      for (RenderableSubMesh& subMesh : lod.m_vecSubMeshes) {
        if (subMesh.m_vecInstanceBounds.size() < uInstances) subMesh.m_vecInstanceBounds.resize(uInstances);
        SubMeshInstanceBounds& entry = subMesh.m_vecInstanceBounds[k];
        if (entry.uRevision != uRevision || entry.uInstanceId != instance.m_uInstanceId) {
          entry.box = transformBox(subMesh.m_bounds, matrix);
          entry.centre = centreOf(entry.box);
          entry.fNegRadius = -halfDiagonal(entry.box);
          entry.uRevision = uRevision;
          entry.uInstanceId = instance.m_uInstanceId;
        }
        accumulated.merge(entry.box);
      }
    instance.m_uRevisionProcessed = uRevision;
    instance.m_vCentre = centreOf(accumulated);
    instance.m_fRadius = halfDiagonal(accumulated);
    const glm::mat4 t = glm::transpose(glm::mat4(matrix));
    for (int i = 0; i < 3; ++i)
      instance.m_arrRows[size_t(i)] = Vec4(t[i]);
  }
}

void RenderScene::collect() {
  if (!m_vecRenderSystems.empty()) {
    // Every system updates, shown or not, so that a hidden world's pending work does not pile up
    // for the frame that shows it; the cells the updates listed are meshed before any job reads them.
    m_boneBuffer.resetForFrame();
    for (ShapeRenderSystem* pSystem : m_vecRenderSystems)
      pSystem->update(m_boneBuffer, m_vecCellRebuild);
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
  listCullRecords();
  m_vecPickables.clear();
  m_staticCulling.update(m_staticGroups);
}

int32_t RenderScene::chooseRenderableLod(uint32_t uMode, const Renderable& renderable, const Vec3& centre,
                                         float fRadius, const Frustum& f) {
  if (uMode == 1) return std::max<int32_t>(int32_t(renderable.m_vecLods.size()) - 1, 0);
  if (uMode == 2) return 0;
  const float fDepth = glm::dot(f.cameraPosition - centre, f.viewDirection);
  const float fExtent = glm::length(fDepth * f.scaledViewDirection);
  if (fExtent < fRadius) return 0;
  const float fSize =
      f.fViewportHeight * fRadius / (f.fInverseFocalScale * (f.bOrthographic ? 1.0f : fExtent));
  if (fSize < renderable.m_fSmallestVisibleSize) return -1;
  const std::vector<float>& t = renderable.m_vecLodMinViewSize;
  const int32_t n = int32_t(t.size());
  if (n < 2) return 0;
  for (int32_t i = n - 1; i >= 1; --i)
    if (fSize < t[size_t(i - 1)]) return i;
  return 0;
}

void RenderScene::addDrawItem(uint32_t uKind, RenderQueueSet& set, const Renderable& renderable,
                              const RenderableSubMesh& subMesh, uint32_t uInstance, uint64_t uMask,
                              uint64_t uKey) {
  const uint32_t uItem = uint32_t(set.vecDrawItems.size());
  set.vecDrawItems.push_back(DrawItem{&subMesh, &renderable, uInstance});
  for (uint64_t m = uMask; m != 0; m &= m - 1)
    set.arrBuckets[std::countr_zero(m)].vecSort.push_back(SortEntry{uKey, uKind, uItem});
}

void RenderScene::listCullRecords() {
  m_vecCullRecords.clear();
  m_vecWholeRenderables.clear();
  for (Renderable* pRenderable : m_vecRenderables) {
    Renderable& r = *pRenderable;
    if (r.m_uPassMask == 0 || !(r.m_uFlags & RenderableFlag_Visible) || !r.m_bValid) continue;
    const bool bCull = (r.m_uFlags & RenderableFlag_CullInstances) != 0;
    if (!bCull) {
      m_vecWholeRenderables.push_back(pRenderable);
      continue;
    }
    if (r.m_uFlags & RenderableFlag_InstanceBuffer) continue;
    for (uint32_t k = 0; k < uint32_t(r.m_vecInstances.size()); ++k) {
      const RenderableInstance& instance = r.m_vecInstances[k];
      m_vecCullRecords.push_back(
          {instance.m_vCentre, -instance.m_fRadius, r.m_uPassMask, pRenderable, k, r.m_uFlags});
    }
  }
  m_uCollectedRevision = m_uListRevision;
}

// One instance of a renderable whose instances are culled, once its sphere is in the frustum: its
// level of detail, then each sub-mesh of that level that its own sphere and box leave in view.
void RenderScene::cullInstance(const CullingJob& job, RenderQueueSet& set, Renderable& r, uint32_t k,
                               uint64_t d, uint32_t uLodMode) const {
  const Frustum& cull = job.cullFrustum;
  if (k >= r.m_vecInstances.size()) return; // instances removed since collect
  const RenderableInstance& instance = r.m_vecInstances[k];
  const int32_t iLod =
      chooseRenderableLod(uLodMode, r, instance.m_vCentre, instance.m_fRadius, job.lodFrustum);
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
    const float fDistance = glm::length(cull.cameraPosition - entry.centre) + entry.fNegRadius;
    const float fScaled = std::clamp(fDistance / fFar * 65535.0f, 0.0f, 65535.0f);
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
    // The lists collect made: culled instances first (one array), then the renderables drawn whole.
    // Draw items come in another order than the renderables' list, but every bucket is sorted below.
    // First the spheres alone, then the instances they keep, whose renderables are fetched a few
    // ahead: a renderable's records lie apart in memory, and waiting for each is most of the cost.
    std::vector<uint32_t>& vecSeen = set.vecCullScratch;
    vecSeen.clear();
    for (uint32_t i = 0; i < uint32_t(m_vecCullRecords.size()); ++i) {
      const InstanceCullRecord& record = m_vecCullRecords[i];
      if ((record.uPassMask & job.renderQueueMask) == 0 ||
          (bSkipPickable && (record.uFlags & RenderableFlag_Pickable)) ||
          !sphereInFrustum(cull, record.centre, record.fNegRadius))
        continue;
      vecSeen.push_back(i);
    }
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < vecSeen.size(); ++i) {
      if (i + kAhead < vecSeen.size()) {
        const Renderable* pNext = m_vecCullRecords[vecSeen[i + kAhead]].pRenderable;
        __builtin_prefetch(pNext);
        __builtin_prefetch(reinterpret_cast<const char*>(pNext) + 64);
      }
      if (i + kAhead / 2 < vecSeen.size()) {
        const InstanceCullRecord& next = m_vecCullRecords[vecSeen[i + kAhead / 2]];
        if (next.uInstance < next.pRenderable->m_vecInstances.size())
          __builtin_prefetch(&next.pRenderable->m_vecInstances[next.uInstance]);
        if (!next.pRenderable->m_vecLods.empty()) __builtin_prefetch(next.pRenderable->m_vecLods.data());
      }
      const InstanceCullRecord& record = m_vecCullRecords[vecSeen[i]];
      cullInstance(job, set, *record.pRenderable, record.uInstance, record.uPassMask & job.renderQueueMask,
                   uLodMode);
    }
    for (Renderable* pRenderable : m_vecWholeRenderables) {
      Renderable& r = *pRenderable;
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
          cullInstance(job, set, r, k, d, uLodMode);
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
  mergeShapeStreams(set, job.renderQueueMask);
  if (m_pTerrainSurface) m_pTerrainSurface->collect(job.cullFrustum, job.renderQueueMask, set);
}

void RenderScene::cullJob(CullingJob* pJobs, RenderQueueSet* pSets, uint32_t i) {
  const ThreadContextScope context(ThreadContext::Render);
  CullingJob& job = pJobs[i];
  const float fMin = 1.0f / 11.0f;
  job.minScreenSize = job.minScreenSize == 0.0f
                          ? 1.0f / std::max(0.023f * job.cullFrustum.fViewportHeight, 11.0f)
                          : std::max(job.minScreenSize, fMin);
  RenderQueueSet& set = pSets[i];
  set.reset();
  concurrency::parallelInvoke(
      [&] {
        if (!(job.cullFlags & CullFlag_NoRenderables)) cullRenderables(job, set);
      },
      [&] { cullRenderSystems(job, set); },
      [&] {
        // Every job draws the static groups it sees from its own set; the main view also keeps
        // the per-queue runs of its level-0 records for inspection.
        m_staticCulling.cullJob(m_staticGroups, job, set);
        if (i == 0)
          m_staticCulling.cull(m_staticGroups, job.cullFrustum, job.renderQueueMask, m_staticResult);
      });
}

void RenderScene::cullJobs(CullingJob* pJobs, RenderQueueSet* pSets, uint32_t uCount) {
  concurrency::parallelFor(0, int64_t(uCount), [&](int64_t i) { cullJob(pJobs, pSets, uint32_t(i)); });
}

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
