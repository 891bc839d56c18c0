#include "renderer/StaticGroupCulling.h"

#include "core/Assert.h"
#include "renderer/CullingJob.h"
#include "renderer/Frustum.h"
#include "renderer/RenderQueue.h"
#include "renderer/Terrain3ClutterManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

Vec4 sphereOf(const Aabb& box) {
  if (box.m_uState != Aabb::Finite) return Vec4(0.0f);
  const Vec3 extent = glm::abs(box.m_max - box.m_min);
  return Vec4(box.m_min + extent * 0.5f, -0.5f * glm::length(extent));
}

bool sphereVisible(const Frustum& frustum, const Vec4& sphere) {
  return Frustum::testSphere(frustum, Vec3(sphere), -sphere.w);
}

bool boxVisible(const Frustum& frustum, const Aabb& box) {
  // An empty box has no extent to see; an infinite one is seen everywhere.
  if (box.m_uState == Aabb::Empty) return false;
  return box.m_uState == Aabb::Infinite || Frustum::testAabb(frustum, box.m_min, box.m_max) != 0;
}

} // namespace

void StaticGroupCulling::Result::reset() {
  for (Bucket& bucket : arrBuckets) {
    bucket.vecEntries.clear();
    bucket.vecRecords.clear();
    bucket.vecRuns.clear();
    bucket.uDropped = 0;
  }
  vecVisibleGroups.clear();
}

void StaticGroupCulling::update(StaticCullingGroupMap& groups) {
  uint32_t uEmpty = 0;
  for (uint32_t g = 0; g < groups.getGroupCount(); ++g) {
    StaticCullingGroup& group = *groups.getGroup(g);
    if (group.isEmpty()) {
      ++uEmpty;
      continue;
    }
    StaticCullingGroup::InstanceSlots& slots = group.m_instance;
    if (slots.bChanged) {
      slots.bChanged = false;
      slots.bounds = NullAabb;
      slots.uSecondCount = 0; // the highest slot in use
      uint64_t uMask = 0;
      for (uint32_t i = 0; i < slots.vecAabb.size(); ++i) {
        if (!group.isInstanceUsed(i)) continue;
        slots.bounds.merge(slots.vecAabb[i]);
        slots.uSecondCount = i;
        uMask |= slots.vecPassMask[i];
      }
      slots.uMask = uMask;
    }
    if (group.m_clutter.bChanged) {
      group.m_clutter.bChanged = false;
      group.m_clutter.bounds = NullAabb;
      for (uint32_t i = 0; i < group.m_clutter.vecAabb.size(); ++i)
        if (group.isClutterUsed(i)) group.m_clutter.bounds.merge(group.m_clutter.vecAabb[i]);
    }
  }
  // Groups move when the map compacts, so everything is published by the index it has after.
  if (uEmpty > 0) groups.compact();
  m_vecPublished.resize(groups.getGroupCount());
  for (uint32_t g = 0; g < groups.getGroupCount(); ++g) {
    const StaticCullingGroup& group = *groups.getGroup(g);
    Published& published = m_vecPublished[g];
    published.uMask = group.m_instance.uMask;
    published.uFlags = 0;
    published.box = group.m_instance.bounds;
    if (group.m_instance.uCount > 0) published.uFlags |= Group_Static;
    if (group.m_clutter.uCount > 0) {
      published.uFlags |= Group_Clutter;
      published.uMask |= kClutterQueue;
      if (published.box.m_uState != Aabb::Infinite) published.box.merge(group.m_clutter.bounds);
    }
    published.sphere = sphereOf(published.box);
  }
}

void StaticGroupCulling::cull(const StaticCullingGroupMap& groups, const Frustum& frustum,
                              uint64_t uQueueMask, Result& result) const {
  result.reset();
  const uint32_t uCount = std::min<uint32_t>(groups.getGroupCount(), uint32_t(m_vecPublished.size()));
  for (uint32_t g = 0; g < uCount; ++g) {
    const Published& published = m_vecPublished[g];
    if ((published.uMask & uQueueMask) == 0 || (published.uFlags & Group_Static) == 0) continue;
    if (!sphereVisible(frustum, published.sphere) || !boxVisible(frustum, published.box)) continue;
    result.vecVisibleGroups.push_back(uint16_t(g));
    cullInstances(*groups.getGroup(g), frustum, uQueueMask, result);
  }
  for (Bucket& bucket : result.arrBuckets)
    if (!bucket.vecEntries.empty()) buildRuns(bucket);
}

void StaticGroupCulling::cullInstances(const StaticCullingGroup& group, const Frustum& frustum,
                                       uint64_t uQueueMask, Result& result) const {
  const StaticCullingGroup::InstanceSlots& slots = group.m_instance;
  const uint32_t uEnd = std::min<uint32_t>(slots.uSecondCount + 1, uint32_t(slots.vecDrawBounds.size()));
  for (uint32_t i = 0; i < uEnd; ++i) {
    if (!group.isInstanceUsed(i)) continue;
    const uint64_t uMask = slots.vecPassMask[i] & uQueueMask;
    if (uMask == 0 || !sphereVisible(frustum, slots.vecSphere[i])) continue;
    // Level 0 only; an instance without levels has nothing to draw.
    if (slots.vecDrawBounds[i].empty()) continue;
    for (const StaticSubMeshBounds& subMesh : slots.vecDrawBounds[i][0]) {
      const uint64_t uQueues = subMesh.uPassMask & uMask;
      if (uQueues == 0 || !subMesh.pDraw || !sphereVisible(frustum, subMesh.sphere) ||
          !boxVisible(frustum, subMesh.box))
        continue;
      for (uint64_t uBits = uQueues; uBits != 0; uBits &= uBits - 1) {
        Bucket& bucket = result.arrBuckets[size_t(std::countr_zero(uBits))];
        if (bucket.vecEntries.size() >= kBucketCapacity) {
          ++bucket.uDropped;
          continue;
        }
        bucket.vecEntries.push_back(Entry{subMesh.uSortKey, 0, subMesh.pDraw});
      }
    }
  }
}

void StaticGroupCulling::buildRuns(Bucket& bucket) {
  // Within a key the records of one sub-mesh go together, so that each sub-mesh makes one run.
  std::sort(bucket.vecEntries.begin(), bucket.vecEntries.end(), [](const Entry& a, const Entry& b) {
    if (a.uSortKey != b.uSortKey) return a.uSortKey < b.uSortKey;
    return std::less<const Renderable::SubMesh*>()(a.pDraw->pSubMesh, b.pDraw->pSubMesh);
  });
  bucket.vecRecords.reserve(bucket.vecEntries.size());
  for (const Entry& entry : bucket.vecEntries) {
    const Renderable::SubMesh* pSubMesh = entry.pDraw->pSubMesh;
    if (bucket.vecRuns.empty() || bucket.vecRuns.back().pSubMesh != pSubMesh)
      bucket.vecRuns.push_back(Run{pSubMesh, 0, uint32_t(bucket.vecRecords.size())});
    bucket.vecRecords.push_back(*entry.pDraw);
    ++bucket.vecRuns.back().uCount;
  }
}

namespace {

struct PendingStatic {
  uint32_t uSortKey = 0;
  const StaticDrawRecord* pDraw = nullptr;
  uint8_t uFade = 0;
};

// The 96 bytes a sub-mesh draw of an asset instance reads: world rows, inverse 3 x 3, colour, the
// three parameters, the flag byte and the fade.
void writeStaticRecord(const StaticDrawRecord& draw, uint8_t uFade, uint8_t* pOut) {
  std::memcpy(pOut, draw.arrRows, 48);
  std::memcpy(pOut + 48, draw.arrInverse, 36);
  std::memcpy(pOut + 84, &draw.uColor, 4);
  std::memcpy(pOut + 88, draw.arrParams, 6);
  pOut[94] = draw.uFlag;
  pOut[95] = uFade;
}

// One culling job's pass over the visible groups: the static draws it gathers per queue and the
// impostor items it writes into the job's set.
class JobCulling {
public:
  JobCulling(const rend::CullingJob& job, rend::RenderQueueSet& set)
      : m_job(job), m_cull(job.cullFrustum), m_lod(job.lodFrustum), m_set(set) {
    m_set.uImpostorCapacity = rend::kImpostorCapacity;
  }

  void cullGroup(const StaticCullingGroup& group) {
    const StaticCullingGroup::InstanceSlots& slots = group.m_instance;
    const uint32_t uEnd = std::min<uint32_t>(slots.uSecondCount + 1, uint32_t(slots.vecDrawBounds.size()));
    for (uint32_t i = 0; i < uEnd; ++i)
      if (group.isInstanceUsed(i)) cullInstance(group, i);
  }
  // The impostor count, or none when they overflowed the set's capacity; sorted by slot.
  void finishImpostors();
  // Each queue's gathered draws by key and sub-mesh into the set's runs of 96-byte records.
  void writeStaticDraws();

private:
  // An instance as its mesh at the level its screen size picks, as its impostor, or both across the
  // cross-fade band.
  void cullInstance(const StaticCullingGroup& group, uint32_t i);
  uint32_t levelFor(const Renderable& r, uint32_t uLods, float fSize) const;
  void pushImpostor(const StaticCullingGroup& group, uint32_t i, const Renderable& r, uint8_t uFade);
  void cullSubMeshes(const StaticCullingGroup& group, uint32_t i, uint32_t uLod, uint64_t m, uint8_t uFade);

  const rend::CullingJob& m_job;
  const Frustum& m_cull;
  const Frustum& m_lod;
  rend::RenderQueueSet& m_set;
  std::array<std::vector<PendingStatic>, 64> m_arrPending;
  uint32_t m_uImpostors = 0;
};

void JobCulling::cullInstance(const StaticCullingGroup& group, uint32_t i) {
  const StaticCullingGroup::InstanceSlots& slots = group.m_instance;
  uint64_t m = slots.vecPassMask[i] & m_job.renderQueueMask;
  if (m == 0 || !sphereVisible(m_cull, slots.vecSphere[i])) return;
  const Renderable* pRenderable = slots.vecCullSphere[i].pLodSelection;
  if (!pRenderable || slots.vecDrawBounds[i].empty()) return;
  const Renderable& r = *pRenderable;
  const Vec3 centre(slots.vecCullSphere[i].sphere);
  const float fRadius = slots.vecCullSphere[i].sphere.w;
  const float fDepth = glm::dot(m_lod.cameraPosition - centre, m_lod.viewDirection);
  const float fExtent = glm::length(fDepth * m_lod.scaledViewDirection);
  if (fExtent < fRadius) {
    cullSubMeshes(group, i, 0, m, 0);
    return;
  }
  const float fSize =
      m_lod.fViewportHeight * fRadius / (m_lod.fInverseFocalScale * (m_lod.bOrthographic ? 1.0f : fExtent));
  float t = 10.0f;
  if (!(m_job.cullFlags & 0x20)) {
    t = fSize - r.m_fSmallestVisibleSize;
    if (!(t > 0.0f)) return;
  }
  t = std::min(t * 0.1f, 1.0f);
  auto& uRequests = const_cast<Renderable&>(r).m_uImpostorRequests;
  if (m_job.cullFlags & 0x10) {
    pushImpostor(group, i, r, uint8_t(t * 255.0f));
    return;
  }
  float u = 0.0f;
  if (!(m_job.cullFlags & 0x8)) {
    const float v = fSize - m_job.lodScale * r.m_fImpostorThreshold;
    if (v < 0.0f) {
      uRequests.fetch_add(1);
      if (r.m_iImpostorIndex != -1) {
        pushImpostor(group, i, r, uint8_t(t * 255.0f));
        return;
      }
    } else {
      const float w = v * m_job.minScreenSize;
      if (w < 1.0f) {
        uRequests.fetch_add(1);
        if (r.m_iImpostorIndex != -1) {
          u = std::min(1.0f - w, t);
          pushImpostor(group, i, r, uint8_t(u * 255.0f));
        }
      }
    }
  }
  const uint8_t uFade = uint8_t(std::max(1.0f - t, u) * 255.0f);
  if (uFade != 0 || fSize > 50.0f) m &= ~(1ull << 5);
  cullSubMeshes(group, i, levelFor(r, uint32_t(slots.vecDrawBounds[i].size()), fSize), m, uFade);
}

uint32_t JobCulling::levelFor(const Renderable& r, uint32_t uLods, float fSize) const {
  if (m_job.cullFlags & 0x4) return 0;
  if (m_job.cullFlags & 0x2) return uLods - 1;
  const std::vector<float>& L = r.m_vecLodMinViewSize;
  const int32_t n = int32_t(L.size());
  for (int32_t k = n - 1; n >= 2 && k >= 1; --k)
    if (fSize < L[size_t(k - 1)]) return uint32_t(k);
  return 0;
}

void JobCulling::pushImpostor(const StaticCullingGroup& group, uint32_t i, const Renderable& r,
                              uint8_t uFade) {
  const uint32_t uSlot = m_uImpostors++;
  if (uSlot >= m_set.uImpostorCapacity) return;
  m_set.vecImpostorItems.resize(size_t(m_uImpostors) * rend::kImpostorItemBytes);
  uint8_t* pItem = m_set.vecImpostorItems.data() + size_t(uSlot) * rend::kImpostorItemBytes;
  const float fId = float(r.m_iImpostorIndex & 0xFF);
  std::memcpy(pItem, &fId, 4);
  const StaticInstanceRecord& record = group.m_instance.vecRecord[i];
  std::memcpy(pItem + 4, &record, 32);
  uint32_t uFirst = 0;
  std::memcpy(&uFirst, pItem + 4, 4);
  uFirst |= uFade;
  std::memcpy(pItem + 4, &uFirst, 4);
  const StaticDrawRecord* pDraw = nullptr;
  for (const auto& vecLod : group.m_instance.vecDraw[i])
    if (!vecLod.empty()) {
      pDraw = &vecLod[0];
      break;
    }
  Vec3 direction = m_cull.bOrthographic ? m_cull.viewDirection : Vec3(0.0f);
  if (!m_cull.bOrthographic && pDraw)
    direction = Vec3(pDraw->arrRows[0].w, pDraw->arrRows[1].w, pDraw->arrRows[2].w) - m_cull.cameraPosition;
  Vec3 local(0.0f);
  if (pDraw)
    for (int k = 0; k < 3; ++k)
      local[k] = direction.x * pDraw->arrRows[0][k] + direction.y * pDraw->arrRows[1][k] +
                 direction.z * pDraw->arrRows[2][k];
  const float fLength = glm::length(local);
  if (fLength > 0.0f) local /= fLength;
  std::memcpy(pItem + 36, &local[0], 12);
}

void JobCulling::cullSubMeshes(const StaticCullingGroup& group, uint32_t i, uint32_t uLod, uint64_t m,
                               uint8_t uFade) {
  if (uLod >= group.m_instance.vecDrawBounds[i].size()) {
    RW_ASSERT_TEXT("uLod < vecCullingGroups[g].m_instance.vecSubMeshCullData[i].size()");
    return;
  }
  for (const StaticSubMeshBounds& subMesh : group.m_instance.vecDrawBounds[i][uLod]) {
    const uint64_t uQueues = subMesh.uPassMask & m;
    if (uQueues == 0 || !subMesh.pDraw || !sphereVisible(m_cull, subMesh.sphere) ||
        !boxVisible(m_cull, subMesh.box))
      continue;
    for (uint64_t uBits = uQueues; uBits != 0; uBits &= uBits - 1) {
      std::vector<PendingStatic>& vec = m_arrPending[size_t(std::countr_zero(uBits))];
      if (vec.size() < StaticGroupCulling::kBucketCapacity)
        vec.push_back(PendingStatic{subMesh.uSortKey, subMesh.pDraw, uFade});
    }
  }
}

void JobCulling::finishImpostors() {
  const uint32_t uImpostors = m_uImpostors;
  if (uImpostors > m_set.uImpostorCapacity) {
    m_set.uImpostorCount = 0;
    m_set.vecImpostorItems.clear();
    return;
  }
  m_set.uImpostorCount = uImpostors;
  // Grouped by impostor slot, highest first, so the draw reads one slice after another. Fewer than
  // two need no sorting (and an empty list's data may be null, which no copy may take).
  if (uImpostors <= 1) return;
  std::vector<std::array<uint8_t, rend::kImpostorItemBytes>> vecItems(uImpostors);
  std::memcpy(vecItems.data(), m_set.vecImpostorItems.data(), size_t(uImpostors) * rend::kImpostorItemBytes);
  std::stable_sort(vecItems.begin(), vecItems.end(), [](const auto& a, const auto& b) {
    float fA = 0.0f, fB = 0.0f;
    std::memcpy(&fA, a.data(), 4);
    std::memcpy(&fB, b.data(), 4);
    return int32_t(fA - fB) > 0;
  });
  std::memcpy(m_set.vecImpostorItems.data(), vecItems.data(), size_t(uImpostors) * rend::kImpostorItemBytes);
}

void JobCulling::writeStaticDraws() {
  for (size_t q = 0; q < m_arrPending.size(); ++q) {
    std::vector<PendingStatic>& vec = m_arrPending[q];
    if (vec.empty()) continue;
    std::sort(vec.begin(), vec.end(), [](const PendingStatic& a, const PendingStatic& b) {
      if (a.uSortKey != b.uSortKey) return a.uSortKey < b.uSortKey;
      return std::less<const Renderable::SubMesh*>()(a.pDraw->pSubMesh, b.pDraw->pSubMesh);
    });
    rend::RenderQueueBucket& bucket = m_set.arrBuckets[q];
    bucket.vecStaticData.resize(vec.size() * rend::kStaticInstanceBytes);
    for (size_t k = 0; k < vec.size(); ++k) {
      const PendingStatic& pending = vec[k];
      writeStaticRecord(*pending.pDraw, pending.uFade,
                        bucket.vecStaticData.data() + k * rend::kStaticInstanceBytes);
      if (bucket.vecStaticDraws.empty() || bucket.vecStaticDraws.back().pSubMesh != pending.pDraw->pSubMesh)
        bucket.vecStaticDraws.push_back(rend::StaticInstanceDraw{pending.pDraw->pSubMesh, 0, uint32_t(k)});
      ++bucket.vecStaticDraws.back().uInstanceCount;
    }
  }
}

} // namespace

void StaticGroupCulling::cullJob(const StaticCullingGroupMap& groups, const rend::CullingJob& job,
                                 rend::RenderQueueSet& set) const {
  JobCulling culling(job, set);
  const uint32_t uCount = std::min<uint32_t>(groups.getGroupCount(), uint32_t(m_vecPublished.size()));
  for (uint32_t g = 0; g < uCount; ++g) {
    const Published& published = m_vecPublished[g];
    if ((published.uMask & job.renderQueueMask) == 0) continue;
    if (!sphereVisible(job.cullFrustum, published.sphere) || !boxVisible(job.cullFrustum, published.box))
      continue;
    const StaticCullingGroup& group = *groups.getGroup(g);
    if (published.uFlags & Group_Clutter) set.vecClutterGroups.push_back(&group);
    if (published.uFlags & Group_Static) culling.cullGroup(group);
  }
  culling.finishImpostors();
  Terrain3ClutterManager::gatherClutter(job, set);
  culling.writeStaticDraws();
}
