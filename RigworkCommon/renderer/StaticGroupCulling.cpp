#include "renderer/StaticGroupCulling.h"

#include "renderer/Frustum.h"

#include <algorithm>
#include <bit>
#include <cmath>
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
