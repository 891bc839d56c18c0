#include "renderer/StaticGroupCulling.h"

#include "core/Assert.h"
#include "core/memory/FrameAllocator.h"
#include "platform/concurrency/Parallel.h"
#include "renderer/CullingJob.h"
#include "renderer/Frustum.h"
#include "renderer/RenderQueue.h"
#include "renderer/Terrain3ClutterManager.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <span>

namespace {

Vec4 sphereOf(const Aabb& box) {
  if (box.m_uState != Aabb::Finite) return Vec4(0.0f);
  const Vec3 extent = glm::abs(box.m_max - box.m_min);
  return Vec4(box.m_min + extent * 0.5f, -0.5f * glm::length(extent));
}

bool sphereVisible(const Frustum& frustum, const Vec4& sphere) {
  return Frustum::testSphere(frustum, Vec3(sphere), -sphere.w);
}

// The box's x-y extent grown by the margin (see Published).
Vec4 rectOf(const Aabb& box, float fMargin) {
  if (box.m_uState == Aabb::Infinite) {
    const float fHuge = std::numeric_limits<float>::infinity();
    return Vec4(-fHuge, -fHuge, fHuge, fHuge);
  }
  if (box.m_uState != Aabb::Finite) return Vec4(0.0f);
  return Vec4(box.m_min.x - fMargin, box.m_min.y - fMargin, box.m_max.x + fMargin, box.m_max.y + fMargin);
}

bool strictlyInside(const Vec4& rect, const Vec3& eye) {
  return rect.x < eye.x && eye.x < rect.z && rect.y < eye.y && eye.y < rect.w;
}

// The sphere (centre, negated radius) lies wholly inside every plane, with a margin for the
// rounding of the spheres it holds: then so does everything it holds, and each sphere and box
// test of what it holds passes.
bool sphereInside(const Frustum& frustum, const Vec4& sphere) {
  const float fRadius = -sphere.w * 1.001f + 0.01f;
  for (const std::array<float, 4>& plane : frustum.arrPlanes) {
    const float fNormal = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    if (!(plane[0] * sphere.x + plane[1] * sphere.y + plane[2] * sphere.z + plane[3] >= fRadius * fNormal))
      return false;
  }
  return true;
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

namespace {

// The sphere of chunk c of the packed order holding its slots' spheres: their box's centre, then
// the farthest reach of a sphere from it.
void makeChunkSphere(StaticCullingGroup::InstanceSlots& slots, uint32_t c) {
  const uint32_t uChunk = StaticCullingGroup::InstanceSlots::kChunkSlots;
  const uint32_t uBegin = c * uChunk,
                 uEnd = std::min<uint32_t>(uBegin + uChunk, uint32_t(slots.vecPackedOrder.size()));
  Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  for (uint32_t k = uBegin; k < uEnd; ++k) {
    const Vec4& sphere = slots.vecSphere[slots.vecPackedOrder[k]];
    lo = glm::min(lo, Vec3(sphere) + sphere.w);
    hi = glm::max(hi, Vec3(sphere) - sphere.w);
  }
  const Vec3 centre = (lo + hi) * 0.5f;
  float fRadius = 0.0f;
  for (uint32_t k = uBegin; k < uEnd; ++k) {
    const Vec4& sphere = slots.vecSphere[slots.vecPackedOrder[k]];
    fRadius = std::max(fRadius, glm::length(Vec3(sphere) - centre) - sphere.w);
  }
  slots.vecChunkSphere[c] = Vec4(centre, -fRadius);
}

// The live slots, in slot order, and their sub-mesh bounds copied into the group's packed lists,
// and a sphere per chunk of them holding their spheres.
void packSlots(StaticCullingGroup& group) {
  StaticCullingGroup::InstanceSlots& slots = group.m_instance;
  // Freed slots' room closed up first, so that the draw records the jobs write from lie in slot
  // order too.
  if (slots.draws.worthCompacting()) slots.draws.compact();
  slots.vecPackedOrder.clear();
  for (uint32_t i = 0; i < slots.draws.slotCount(); ++i)
    if (group.isInstanceUsed(i)) slots.vecPackedOrder.push_back(i);
  slots.vecPackedLevels.clear();
  slots.vecPackedLevel.clear();
  slots.vecPackedBounds.clear();
  size_t uLevels = 0, uBounds = 0;
  for (const uint32_t i : slots.vecPackedOrder) {
    uLevels += slots.draws.levelCount(i);
    uBounds += slots.draws.bounds(i).size();
  }
  slots.vecPackedLevels.reserve(slots.vecPackedOrder.size() + 1);
  slots.vecPackedLevel.reserve(uLevels + 1);
  slots.vecPackedBounds.reserve(uBounds);
  for (const uint32_t i : slots.vecPackedOrder) {
    slots.vecPackedLevels.push_back(uint32_t(slots.vecPackedLevel.size()));
    const uint32_t uFirst = uint32_t(slots.vecPackedBounds.size());
    const std::span<const uint32_t> starts = slots.draws.levelStarts(i);
    for (size_t l = 0; l + 1 < starts.size(); ++l)
      slots.vecPackedLevel.push_back(uFirst + starts[l]);
    const std::span<const StaticSubMeshBounds> bounds = slots.draws.bounds(i);
    slots.vecPackedBounds.insert(slots.vecPackedBounds.end(), bounds.begin(), bounds.end());
  }
  slots.vecPackedLevels.push_back(uint32_t(slots.vecPackedLevel.size()));
  slots.vecPackedLevel.push_back(uint32_t(slots.vecPackedBounds.size()));
  const uint32_t uChunk = StaticCullingGroup::InstanceSlots::kChunkSlots;
  const uint32_t uCount = uint32_t(slots.vecPackedOrder.size());
  slots.vecChunkSphere.assign((uCount + uChunk - 1) / uChunk, Vec4(0.0f));
  for (uint32_t c = 0; c < slots.vecChunkSphere.size(); ++c)
    makeChunkSphere(slots, c);
}

// Only the slots set again since the last update, when no slot was taken or freed: their bounds
// copied over their places in the packed lists and their chunks' spheres made again. False, with
// nothing changed, when a slot's levels or parts no longer fit its place (given another
// renderable): the whole group is packed again then.
bool repackSetAgain(StaticCullingGroup::InstanceSlots& slots) {
  if (slots.bPackWhole || slots.vecSetAgain.empty() ||
      slots.vecPackedLevels.size() != slots.vecPackedOrder.size() + 1)
    return false;
  std::vector<uint32_t>& vecSlots = slots.vecSetAgain;
  std::sort(vecSlots.begin(), vecSlots.end());
  vecSlots.erase(std::unique(vecSlots.begin(), vecSlots.end()), vecSlots.end());
  std::vector<uint32_t> vecPlaces;
  vecPlaces.reserve(vecSlots.size());
  for (const uint32_t uSlot : vecSlots) {
    const auto it = std::lower_bound(slots.vecPackedOrder.begin(), slots.vecPackedOrder.end(), uSlot);
    if (it == slots.vecPackedOrder.end() || *it != uSlot || uSlot >= slots.draws.slotCount()) return false;
    const uint32_t uAt = uint32_t(it - slots.vecPackedOrder.begin());
    const std::span<const uint32_t> starts = slots.draws.levelStarts(uSlot);
    const uint32_t uLevels = slots.draws.levelCount(uSlot);
    const uint32_t uFirst = slots.vecPackedLevels[uAt];
    if (slots.vecPackedLevels[uAt + 1] - uFirst != uLevels) return false;
    for (uint32_t l = 0; l < uLevels; ++l)
      if (slots.vecPackedLevel[uFirst + l + 1] - slots.vecPackedLevel[uFirst + l] !=
          starts[l + 1] - starts[l])
        return false;
    vecPlaces.push_back(uAt);
  }
  for (size_t k = 0; k < vecSlots.size(); ++k) {
    const uint32_t uFirst = slots.vecPackedLevels[vecPlaces[k]];
    if (slots.draws.levelCount(vecSlots[k]) == 0) continue;
    const std::span<const StaticSubMeshBounds> bounds = slots.draws.bounds(vecSlots[k]);
    std::copy(bounds.begin(), bounds.end(), slots.vecPackedBounds.begin() + slots.vecPackedLevel[uFirst]);
  }
  uint32_t uLastChunk = std::numeric_limits<uint32_t>::max();
  for (const uint32_t uAt : vecPlaces) {
    const uint32_t uChunk = uAt / StaticCullingGroup::InstanceSlots::kChunkSlots;
    if (uChunk != uLastChunk) makeChunkSphere(slots, uChunk);
    uLastChunk = uChunk;
  }
  return true;
}

} // namespace

void StaticGroupCulling::update(StaticCullingGroupMap& groups) {
  // Each group is brought up to date by its own task; a task touches its group only.
  std::atomic<uint32_t> uEmpty{0};
  concurrency::parallelFor(0, int64_t(groups.getGroupCount()), [&](int64_t g) {
    StaticCullingGroup& group = *groups.getGroup(uint32_t(g));
    if (group.isEmpty()) {
      uEmpty.fetch_add(1, std::memory_order_relaxed);
      return;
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
      if (!repackSetAgain(slots)) packSlots(group);
      slots.vecSetAgain.clear();
      slots.bPackWhole = false;
    }
    if (group.m_clutter.bChanged) rebuildClutter(group);
  });
  // Groups move when the map compacts, so everything is published by the index it has after.
  if (uEmpty.load() > 0) groups.compact();
  m_vecPublished.resize(groups.getGroupCount());
  for (uint32_t g = 0; g < groups.getGroupCount(); ++g) {
    const StaticCullingGroup& group = *groups.getGroup(g);
    Published& published = m_vecPublished[g];
    published.uMask = group.m_instance.uMask;
    published.uFlags = group.m_clutter.uFlags;
    published.box = group.m_instance.bounds;
    published.staticRect = rectOf(group.m_instance.bounds, kNearStaticMargin);
    published.clutterRect = rectOf(group.m_clutter.bounds, Terrain3ClutterManager::kNearClutterMargin);
    if (group.m_instance.uCount > 0) published.uFlags |= Group_Static;
    if (group.m_clutter.uFlags & Group_Clutter) {
      published.uMask |= kClutterQueue;
      if (published.box.m_uState != Aabb::Infinite) published.box.merge(group.m_clutter.bounds);
    }
    published.sphere = sphereOf(published.box);
  }
}

void StaticGroupCulling::rebuildClutter(StaticCullingGroup& group) {
  StaticCullingGroup::ClutterSlots& clutter = group.m_clutter;
  clutter.bChanged = false;
  clutter.uFlags = 0;
  clutter.sortEntries.clear();
  clutter.typeRuns.clear();
  clutter.nearData.clear();
  clutter.farRuns.clear();
  clutter.farData.clear();
  clutter.bounds = NullAabb;
  if (clutter.uCount == 0) return;
  // Room for every live record up front, so that the runs can point into the data as they are
  // made. A group whose lists cannot grow (logged) draws no clutter until its next change.
  if (!clutter.sortEntries.reserve(clutter.uCount) || !clutter.nearData.reserve(clutter.uCount) ||
      !clutter.farData.reserve(clutter.uCount)) {
    clutter.sortEntries.clear();
    return;
  }
  clutter.uFlags = StaticCullingGroup::ClutterSlots::Flag_Clutter;
  for (uint32_t i = 0; i < clutter.vecInstance.size(); ++i) {
    if (!group.isClutterUsed(i)) continue;
    clutter.bounds.merge(clutter.vecAabb[i]);
    clutter.sortEntries.pushBack(ClutterSortEntry{clutter.vecKind[i], &clutter.vecInstance[i]});
  }
  // By kind, and within a kind in slot order (the records lie in one array).
  std::sort(clutter.sortEntries.begin(), clutter.sortEntries.end(),
            [](const ClutterSortEntry& a, const ClutterSortEntry& b) {
              if (a.uType != b.uType) return a.uType < b.uType;
              return std::less<const ClutterInstance*>()(a.pData, b.pData);
            });
  const uint32_t uEntries = clutter.sortEntries.size();
  for (uint32_t k = 0; k < uEntries;) {
    const uint32_t uType = clutter.sortEntries[k].uType;
    const int32_t iFar = Terrain3ClutterManager::getFarIndex(uType);
    ClutterInstance* pNear = clutter.nearData.end();
    ClutterInstance* pFar = clutter.farData.end();
    uint32_t uEnd = k;
    for (; uEnd < uEntries && clutter.sortEntries[uEnd].uType == uType; ++uEnd) {
      const ClutterInstance& datum = *clutter.sortEntries[uEnd].pData;
      clutter.nearData.pushBack(datum);
      if (iFar == -1) continue;
      ClutterInstance& far = *clutter.farData.push();
      far = datum;
      // The kind byte names the picture's layer instead.
      far.uKindColor = (far.uKindColor & 0xFFFFFF00u) | (uint32_t(iFar) & 0xFFu);
    }
    clutter.typeRuns.pushBack(ClutterTypeRun{uType, 0, pNear, uEnd - k});
    if (iFar != -1) clutter.farRuns.pushBack(ClutterTypeRun{uint32_t(iFar), 0, pFar, uEnd - k});
    k = uEnd;
  }
  if (!clutter.farRuns.empty()) clutter.uFlags |= StaticCullingGroup::ClutterSlots::Flag_FarClutter;
}

namespace {

// The runs of the listed groups' lists (the type runs, or the far runs) of one job, merged by
// type: each run's records appended to the data, and each type's runs into one draw when asked.
// Nothing at all when the groups hold more than the cap of runs: the job draws none of this kind
// of clutter.
void gatherRuns(const std::vector<const StaticCullingGroup*>& vecGroups, bool bFar,
                std::vector<uint8_t>& vecData, std::vector<rend::ClutterDraw>* pDraws) {
  auto runsOf = [bFar](const StaticCullingGroup& group) -> const rend::NodeBuffer<ClutterTypeRun>& {
    return bFar ? group.m_clutter.farRuns : group.m_clutter.typeRuns;
  };
  // The scratch list takes what the groups hold (at most the cap), from this thread's frame memory.
  uint64_t uHeld = 0;
  for (const StaticCullingGroup* pGroup : vecGroups)
    uHeld += runsOf(*pGroup).size();
  if (uHeld == 0 || uHeld > StaticGroupCulling::kClutterRunCapacity) return;
  FrameAllocator* pFrame = FrameAllocator::getThreadAllocator();
  std::vector<ClutterTypeRun> vecOwn;
  ClutterTypeRun* pRuns = pFrame ? pFrame->allocateArray<ClutterTypeRun>(uHeld) : nullptr;
  if (!pRuns) {
    vecOwn.resize(size_t(uHeld));
    pRuns = vecOwn.data();
  }
  std::atomic<uint32_t> uCounter{0};
  concurrency::parallelFor(0, int64_t(vecGroups.size()), [&](int64_t k) {
    const rend::NodeBuffer<ClutterTypeRun>& runs = runsOf(*vecGroups[size_t(k)]);
    const uint32_t uCount = runs.size();
    const uint32_t uOld = uCounter.fetch_add(uCount, std::memory_order_relaxed);
    if (uOld >= StaticGroupCulling::kClutterRunCapacity) return;
    const uint32_t uCopied = std::min(uCount, StaticGroupCulling::kClutterRunCapacity - uOld);
    for (uint32_t r = 0; r < uCopied; ++r) {
      pRuns[uOld + r] = runs[r];
      pRuns[uOld + r].uOrder = uint32_t(k);
    }
  });
  const uint32_t uTotal = uCounter.load();
  if (uTotal == 0 || uTotal > StaticGroupCulling::kClutterRunCapacity) return;
  // By type; a type's runs in the order of their groups, whichever task copied them.
  std::sort(pRuns, pRuns + uTotal, [](const ClutterTypeRun& a, const ClutterTypeRun& b) {
    if (a.uType != b.uType) return a.uType < b.uType;
    return a.uOrder < b.uOrder;
  });
  size_t uRecords = 0;
  for (uint32_t r = 0; r < uTotal; ++r)
    uRecords += pRuns[r].uCount;
  const size_t uFirst = vecData.size() / rend::kClutterInstanceBytes;
  vecData.resize(vecData.size() + uRecords * rend::kClutterInstanceBytes);
  size_t uAt = uFirst;
  const size_t uFirstDraw = pDraws ? pDraws->size() : 0;
  for (uint32_t r = 0; r < uTotal; ++r) {
    const ClutterTypeRun& run = pRuns[r];
    if (run.uCount == 0) continue;
    std::memcpy(vecData.data() + uAt * rend::kClutterInstanceBytes, run.pStart,
                size_t(run.uCount) * rend::kClutterInstanceBytes);
    if (pDraws) {
      if (pDraws->size() == uFirstDraw || pDraws->back().uMesh != run.uType)
        pDraws->push_back(rend::ClutterDraw{run.uType, 0, uint32_t(uAt)});
      pDraws->back().uInstanceCount += run.uCount;
    }
    uAt += run.uCount;
  }
}

} // namespace

void StaticGroupCulling::gatherNearClutter(rend::RenderQueueSet& set) {
  gatherRuns(set.vecClutterGroups, false, set.vecClutterInstances, &set.vecClutterDraws);
}

void StaticGroupCulling::gatherFarClutter(rend::RenderQueueSet& set) {
  gatherRuns(set.vecFarClutterGroups, true, set.vecClutterQuads, nullptr);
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
  const uint32_t uEnd = std::min<uint32_t>(slots.uSecondCount + 1, slots.draws.slotCount());
  for (uint32_t i = 0; i < uEnd; ++i) {
    if (!group.isInstanceUsed(i)) continue;
    const uint64_t uMask = slots.vecPassMask[i] & uQueueMask;
    if (uMask == 0 || !sphereVisible(frustum, slots.vecSphere[i])) continue;
    // Level 0 only; an instance without levels has nothing to draw.
    for (const StaticSubMeshBounds& subMesh : slots.draws.levelBounds(i, 0)) {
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

// The lists a visible group goes to, as bits of SplitList.
uint32_t listsOf(uint32_t uCullFlags, uint32_t uGroupFlags, bool bInStatic, bool bInClutter) {
  constexpr uint32_t kNearStatic = 1u << StaticGroupCulling::List_NearStatic;
  constexpr uint32_t kFarStatic = 1u << StaticGroupCulling::List_FarStatic;
  constexpr uint32_t kNearClutter = 1u << StaticGroupCulling::List_NearClutter;
  constexpr uint32_t kFarClutter = 1u << StaticGroupCulling::List_FarClutter;
  const bool bStatic = uGroupFlags & StaticGroupCulling::Group_Static;
  const bool bClutter = uGroupFlags & StaticGroupCulling::Group_Clutter;
  const bool bFarClutter = uGroupFlags & StaticGroupCulling::Group_FarClutter;
  const bool bCullsClutter = uCullFlags & rend::CullFlag_Clutter;
  if (uCullFlags & rend::CullFlag_NoImpostors) {
    if (!bCullsClutter) return kNearStatic;
    return (bStatic ? kNearStatic : 0) | (bClutter ? kNearClutter : 0);
  }
  const bool bAllFar = uCullFlags & rend::CullFlag_AllFar;
  if (!bCullsClutter) return bAllFar || !bInStatic ? kFarStatic : kNearStatic;
  if (bAllFar) return (bStatic ? kFarStatic : 0) | (bFarClutter ? kFarClutter : 0);
  if (bInClutter) return (bStatic ? kNearStatic : 0) | (bClutter ? kNearClutter : 0);
  return (bFarClutter ? kFarClutter : 0) | (bStatic ? (bInStatic ? kNearStatic : kFarStatic) : 0);
}

// A static draw of one sub-mesh of an instance, with the group and slot it came from, which order
// the draws of one sub-mesh the same way whichever thread gathered them.
struct PendingStatic {
  uint32_t uSortKey = 0;
  const StaticDrawRecord* pDraw = nullptr;
  // The draw's sub-mesh, kept here so that sorting does not reach into every draw record.
  const Renderable::SubMesh* pSubMesh = nullptr;
  uint16_t uGroup = 0;
  uint32_t uSlot = 0;
  uint8_t uFade = 0;
};

bool staticBefore(const PendingStatic& a, const PendingStatic& b) {
  if (a.uSortKey != b.uSortKey) return a.uSortKey < b.uSortKey;
  if (a.pSubMesh != b.pSubMesh) return std::less<const Renderable::SubMesh*>()(a.pSubMesh, b.pSubMesh);
  if (a.uGroup != b.uGroup) return a.uGroup < b.uGroup;
  return a.uSlot < b.uSlot;
}

struct PendingImpostor {
  std::array<uint8_t, rend::kImpostorItemBytes> arrItem{};
  uint16_t uGroup = 0;
  uint32_t uSlot = 0;
};

float impostorIdOf(const PendingImpostor& item) {
  float fId = 0.0f;
  std::memcpy(&fId, item.arrItem.data(), 4);
  return fId;
}

// What one task gathered, handed over in one piece when it ends.
struct Gathered {
  std::array<std::vector<PendingStatic>, 64> arrPending;
  std::vector<PendingImpostor> vecImpostors;
  uint64_t uPendingQueues = 0; // a bit for each list of arrPending that holds any draw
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

// The group's packed lists are in step with its slots: the scene's update made them after the
// last change.
bool packedInStep(const StaticCullingGroup::InstanceSlots& slots) {
  return !slots.bChanged && slots.vecPackedLevels.size() == slots.vecPackedOrder.size() + 1 &&
         slots.vecChunkSphere.size() * StaticCullingGroup::InstanceSlots::kChunkSlots >=
             slots.vecPackedOrder.size();
}

// A slot's place in its group's packed order, or none while the packed lists are out of step.
constexpr uint32_t kNotPacked = std::numeric_limits<uint32_t>::max();

// How many levels a live slot has, and its sub-meshes at one of them: from the packed lists when it
// has a place in them, else from the slot's own.
uint32_t levelCountOf(const StaticCullingGroup::InstanceSlots& slots, uint32_t uSlot, uint32_t uAt) {
  if (uAt == kNotPacked) return slots.draws.levelCount(uSlot);
  return slots.vecPackedLevels[uAt + 1] - slots.vecPackedLevels[uAt];
}
std::span<const StaticSubMeshBounds> levelOf(const StaticCullingGroup::InstanceSlots& slots, uint32_t uSlot,
                                             uint32_t uAt, uint32_t uLod) {
  if (uAt == kNotPacked) return slots.draws.levelBounds(uSlot, uLod);
  const uint32_t uLevel = slots.vecPackedLevels[uAt] + uLod;
  return std::span<const StaticSubMeshBounds>(slots.vecPackedBounds.data() + slots.vecPackedLevel[uLevel],
                                              slots.vecPackedLevel[uLevel + 1] -
                                                  slots.vecPackedLevel[uLevel]);
}

// How many draws ahead of the one being written its record is fetched.
constexpr size_t kPrefetchAhead = 8;

// Instances of a group are culled in chunks of this many slots, each chunk one task.
constexpr int64_t kSlotChunk = StaticCullingGroup::InstanceSlots::kChunkSlots;

// One culling job's pass over its near and far groups: the static draws it gathers per queue and
// the impostor items it writes into the job's set.
class JobCulling {
public:
  JobCulling(const rend::CullingJob& job, rend::RenderQueueSet& set)
      : m_job(job), m_cull(job.cullFrustum), m_lod(job.lodFrustum), m_set(set) {
    m_set.uImpostorCapacity = rend::kImpostorCapacity;
  }

  // Every listed group's instances, one task per group and per chunk of its slots.
  void cullGroups(const StaticCullingGroupMap& groups, const std::vector<uint16_t>& vecGroups, bool bFar);
  // The impostor count, or none when they overflowed the set's capacity; sorted by slot.
  void finishImpostors();
  // Each queue's gathered draws by key and sub-mesh into the set's runs of 96-byte records.
  void writeStaticDraws();

private:
  struct Source {
    const StaticCullingGroup& group;
    uint16_t uGroup;
    uint32_t uSlot;
    // The slot's chunk lies wholly inside the cull frustum: its sphere and sub-mesh tests pass.
    bool bInside;
    // The slot's place in the group's packed order (kNotPacked when out of step).
    uint32_t uAt;
  };
  // An instance of a near group as its mesh at the level its screen size picks, as its impostor,
  // or both across the cross-fade band.
  void cullNearInstance(Gathered& out, const Source& source);
  // An instance of a far group as its impostor, or its last level without one.
  void cullFarInstance(Gathered& out, const Source& source);
  uint32_t levelFor(const Renderable& r, uint32_t uLods, float fSize) const;
  void pushImpostor(Gathered& out, const Source& source, float fId, uint8_t uFade) const;
  void cullSubMeshes(Gathered& out, const Source& source, uint32_t uLod, uint64_t m, uint8_t uFade) const;
  void hand(Gathered& gathered);

  const rend::CullingJob& m_job;
  const Frustum& m_cull;
  const Frustum& m_lod;
  rend::RenderQueueSet& m_set;
  std::mutex m_mutex;
  Gathered m_gathered;
};

void JobCulling::cullGroups(const StaticCullingGroupMap& groups, const std::vector<uint16_t>& vecGroups,
                            bool bFar) {
  concurrency::parallelFor(0, int64_t(vecGroups.size()), [&](int64_t k) {
    const uint16_t uGroup = vecGroups[size_t(k)];
    const StaticCullingGroup& group = *groups.getGroup(uGroup);
    const StaticCullingGroup::InstanceSlots& slots = group.m_instance;
    if (slots.uCount == 0) return;
    // Out of step (changed since the scene's update), the slots are visited in slot order and
    // each instance tested on its own.
    const bool bPacked = packedInStep(slots);
    const int64_t iEnd = bPacked ? int64_t(slots.vecPackedOrder.size()) : int64_t(slots.draws.slotCount());
    concurrency::parallelForChunked(0, iEnd, kSlotChunk, [&](int64_t iBegin, int64_t iLast) {
      bool bInside = false;
      if (bPacked) {
        // Each instance's own test begins with its sphere: a chunk whose sphere holding theirs is
        // out of sight has none to draw, and one wholly in sight needs none of their own tests,
        // only their levels.
        const Vec4& sphere = slots.vecChunkSphere[size_t(iBegin / kSlotChunk)];
        if (!sphereVisible(m_cull, sphere)) return;
        bInside = sphereInside(m_cull, sphere);
      }
      Gathered gathered;
      for (int64_t k = iBegin; k < iLast; ++k) {
        const uint32_t uSlot = bPacked ? slots.vecPackedOrder[size_t(k)] : uint32_t(k);
        if (!bPacked && !group.isInstanceUsed(uSlot)) continue;
        const Source source{group, uGroup, uSlot, bInside, bPacked ? uint32_t(k) : kNotPacked};
        if (bFar)
          cullFarInstance(gathered, source);
        else
          cullNearInstance(gathered, source);
      }
      hand(gathered);
    });
  });
}

void JobCulling::hand(Gathered& gathered) {
  const std::lock_guard<std::mutex> lock(m_mutex);
  m_gathered.uPendingQueues |= gathered.uPendingQueues;
  for (uint64_t uBits = gathered.uPendingQueues; uBits != 0; uBits &= uBits - 1) {
    const size_t q = size_t(std::countr_zero(uBits));
    std::vector<PendingStatic>& vecFrom = gathered.arrPending[q];
    std::vector<PendingStatic>& vecTo = m_gathered.arrPending[q];
    vecTo.insert(vecTo.end(), vecFrom.begin(), vecFrom.end());
  }
  m_gathered.vecImpostors.insert(m_gathered.vecImpostors.end(), gathered.vecImpostors.begin(),
                                 gathered.vecImpostors.end());
}

void JobCulling::cullNearInstance(Gathered& out, const Source& source) {
  const StaticCullingGroup::InstanceSlots& slots = source.group.m_instance;
  const uint32_t i = source.uSlot;
  uint64_t m = slots.vecPassMask[i] & m_job.renderQueueMask;
  if (m == 0 || (!source.bInside && !sphereVisible(m_cull, slots.vecSphere[i]))) return;
  const Renderable* pRenderable = slots.vecCullSphere[i].pLodSelection;
  const uint32_t uLods = levelCountOf(slots, i, source.uAt);
  if (!pRenderable || uLods == 0) return;
  const Renderable& r = *pRenderable;
  const Vec3 centre(slots.vecCullSphere[i].sphere);
  const float fRadius = slots.vecCullSphere[i].sphere.w;
  const float fDepth = glm::dot(m_lod.cameraPosition - centre, m_lod.viewDirection);
  const float fExtent = glm::length(fDepth * m_lod.scaledViewDirection);
  if (fExtent < fRadius) {
    cullSubMeshes(out, source, 0, m, 0);
    return;
  }
  const float fSize =
      m_lod.fViewportHeight * fRadius / (m_lod.fInverseFocalScale * (m_lod.bOrthographic ? 1.0f : fExtent));
  float t = 10.0f;
  if (!(m_job.cullFlags & rend::CullFlag_NoSizeFade)) {
    t = fSize - r.m_fSmallestVisibleSize;
    if (!(t > 0.0f)) return;
  }
  t = std::min(t * 0.1f, 1.0f);
  auto& uRequests = const_cast<Renderable&>(r).m_uImpostorRequests;
  const float fLowId = float(r.m_iImpostorIndex & 0xFF);
  if (m_job.cullFlags & rend::CullFlag_AllFar) {
    pushImpostor(out, source, fLowId, uint8_t(t * 255.0f));
    return;
  }
  float u = 0.0f;
  if (!(m_job.cullFlags & rend::CullFlag_NoImpostors)) {
    const float v = fSize - m_job.lodScale * r.m_fImpostorThreshold;
    if (v < 0.0f) {
      uRequests.fetch_add(1);
      if (r.m_iImpostorIndex != -1) {
        pushImpostor(out, source, fLowId, uint8_t(t * 255.0f));
        return;
      }
    } else {
      const float w = v * m_job.minScreenSize;
      if (w < 1.0f) {
        uRequests.fetch_add(1);
        if (r.m_iImpostorIndex != -1) {
          u = std::min(1.0f - w, t);
          pushImpostor(out, source, fLowId, uint8_t(u * 255.0f));
        }
      }
    }
  }
  const uint8_t uFade = uint8_t(std::max(1.0f - t, u) * 255.0f);
  if (uFade != 0 || fSize > 50.0f) m &= ~(1ull << 5);
  cullSubMeshes(out, source, levelFor(r, uLods, fSize), m, uFade);
}

void JobCulling::cullFarInstance(Gathered& out, const Source& source) {
  const StaticCullingGroup::InstanceSlots& slots = source.group.m_instance;
  const uint32_t i = source.uSlot;
  if (!source.bInside && !sphereVisible(m_cull, slots.vecSphere[i])) return;
  const uint64_t m = slots.vecPassMask[i] & m_job.renderQueueMask;
  const Renderable* pRenderable = slots.vecCullSphere[i].pLodSelection;
  if (m == 0 || !pRenderable) return;
  const_cast<Renderable&>(*pRenderable).m_uImpostorRequests.fetch_add(1);
  if (pRenderable->m_iImpostorIndex != -1) {
    pushImpostor(out, source, float(pRenderable->m_iImpostorIndex), 255);
    return;
  }
  // Without an impostor, the coarsest mesh it has.
  const uint32_t uLods = levelCountOf(slots, i, source.uAt);
  if (uLods > 0) cullSubMeshes(out, source, uLods - 1, m, 0);
}

uint32_t JobCulling::levelFor(const Renderable& r, uint32_t uLods, float fSize) const {
  if (m_job.cullFlags & rend::CullFlag_FinestLod) return 0;
  if (m_job.cullFlags & rend::CullFlag_CoarsestLod) return uLods - 1;
  const std::vector<float>& L = r.m_vecLodMinViewSize;
  const int32_t n = int32_t(L.size());
  for (int32_t k = n - 1; n >= 2 && k >= 1; --k)
    if (fSize < L[size_t(k - 1)]) return uint32_t(k);
  return 0;
}

void JobCulling::pushImpostor(Gathered& out, const Source& source, float fId, uint8_t uFade) const {
  PendingImpostor& pending = out.vecImpostors.emplace_back();
  pending.uGroup = source.uGroup;
  pending.uSlot = source.uSlot;
  uint8_t* pItem = pending.arrItem.data();
  std::memcpy(pItem, &fId, 4);
  const StaticInstanceRecord& record = source.group.m_instance.vecRecord[source.uSlot];
  std::memcpy(pItem + 4, &record, 32);
  uint32_t uFirst = 0;
  std::memcpy(&uFirst, pItem + 4, 4);
  uFirst |= uFade;
  std::memcpy(pItem + 4, &uFirst, 4);
  // The first sub-mesh of its first level that has any (each sub-mesh's bounds point at its draw).
  const StaticDrawRecord* pDraw = nullptr;
  const StaticCullingGroup::InstanceSlots& slots = source.group.m_instance;
  const uint32_t uLods = levelCountOf(slots, source.uSlot, source.uAt);
  for (uint32_t uLod = 0; uLod < uLods && pDraw == nullptr; ++uLod) {
    const std::span<const StaticSubMeshBounds> level = levelOf(slots, source.uSlot, source.uAt, uLod);
    if (!level.empty()) pDraw = level[0].pDraw;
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

void JobCulling::cullSubMeshes(Gathered& out, const Source& source, uint32_t uLod, uint64_t m,
                               uint8_t uFade) const {
  const StaticCullingGroup::InstanceSlots& slots = source.group.m_instance;
  if (uLod >= levelCountOf(slots, source.uSlot, source.uAt)) {
    RW_ASSERT_TEXT("uLod < vecCullingGroups[g].m_instance.vecSubMeshCullData[i].size()");
    return;
  }
  for (const StaticSubMeshBounds& subMesh : levelOf(slots, source.uSlot, source.uAt, uLod)) {
    const uint64_t uQueues = subMesh.uPassMask & m;
    if (uQueues == 0 || !subMesh.pDraw) continue;
    // An empty box is never drawn, even inside a chunk in sight.
    if (source.bInside ? subMesh.box.m_uState == Aabb::Empty
                       : !sphereVisible(m_cull, subMesh.sphere) || !boxVisible(m_cull, subMesh.box))
      continue;
    out.uPendingQueues |= uQueues;
    for (uint64_t uBits = uQueues; uBits != 0; uBits &= uBits - 1)
      out.arrPending[size_t(std::countr_zero(uBits))].push_back(PendingStatic{
          subMesh.uSortKey, subMesh.pDraw, subMesh.pSubMesh, source.uGroup, source.uSlot, uFade});
  }
}

void JobCulling::finishImpostors() {
  std::vector<PendingImpostor>& vecItems = m_gathered.vecImpostors;
  if (vecItems.size() > m_set.uImpostorCapacity) {
    m_set.uImpostorCount = 0;
    m_set.vecImpostorItems.clear();
    return;
  }
  // Grouped by impostor slot, highest first, so the draw reads one slice after another; within a
  // slot in group and slot order.
  std::sort(vecItems.begin(), vecItems.end(), [](const PendingImpostor& a, const PendingImpostor& b) {
    const int32_t iOrder = int32_t(impostorIdOf(a) - impostorIdOf(b));
    if (iOrder != 0) return iOrder > 0;
    if (a.uGroup != b.uGroup) return a.uGroup < b.uGroup;
    return a.uSlot < b.uSlot;
  });
  m_set.uImpostorCount = uint32_t(vecItems.size());
  m_set.vecImpostorItems.resize(vecItems.size() * rend::kImpostorItemBytes);
  for (size_t k = 0; k < vecItems.size(); ++k)
    std::memcpy(m_set.vecImpostorItems.data() + k * rend::kImpostorItemBytes, vecItems[k].arrItem.data(),
                rend::kImpostorItemBytes);
}

void JobCulling::writeStaticDraws() {
  std::vector<uint32_t> vecQueues;
  for (uint64_t uBits = m_gathered.uPendingQueues; uBits != 0; uBits &= uBits - 1)
    vecQueues.push_back(uint32_t(std::countr_zero(uBits)));
  concurrency::parallelFor(0, int64_t(vecQueues.size()), [&](int64_t k) {
    const uint32_t q = vecQueues[size_t(k)];
    std::vector<PendingStatic>& vec = m_gathered.arrPending[q];
    std::sort(vec.begin(), vec.end(), staticBefore);
    // Past a queue's capacity the draws last in order are dropped.
    if (vec.size() > StaticGroupCulling::kBucketCapacity) vec.resize(StaticGroupCulling::kBucketCapacity);
    rend::RenderQueueBucket& bucket = m_set.writeBucket(q);
    bucket.vecStaticData.resize(vec.size() * rend::kStaticInstanceBytes);
    for (size_t i = 0; i < vec.size(); ++i) {
      // The draw records lie wherever their slots' lists were allocated: ask for those a few
      // draws ahead while this one is written.
      if (i + kPrefetchAhead < vec.size()) {
        const char* pAhead = reinterpret_cast<const char*>(vec[i + kPrefetchAhead].pDraw);
        __builtin_prefetch(pAhead);
        __builtin_prefetch(pAhead + 64);
      }
      const PendingStatic& pending = vec[i];
      writeStaticRecord(*pending.pDraw, pending.uFade,
                        bucket.vecStaticData.data() + i * rend::kStaticInstanceBytes);
      if (bucket.vecStaticDraws.empty() || bucket.vecStaticDraws.back().pSubMesh != pending.pSubMesh)
        bucket.vecStaticDraws.push_back(rend::StaticInstanceDraw{pending.pSubMesh, 0, uint32_t(i)});
      ++bucket.vecStaticDraws.back().uInstanceCount;
    }
  });
}

} // namespace

void StaticGroupCulling::split(uint32_t uGroupCount, const rend::CullingJob& job, Split& split) const {
  split.vecVisible.clear();
  for (std::vector<uint16_t>& vecList : split.arrLists)
    vecList.clear();
  const uint32_t uCount = std::min<uint32_t>(uGroupCount, uint32_t(m_vecPublished.size()));
  const uint32_t uKinds = (job.cullFlags & rend::CullFlag_Clutter)
                              ? uint32_t(Group_Static | Group_Clutter | Group_FarClutter)
                              : uint32_t(Group_Static);
  // Each group's verdict in its own byte, so the loops need no lock, then listed in group order.
  std::vector<uint8_t> vecLists(uCount, 0);
  concurrency::parallelForChunked(0, int64_t(uCount), 256, [&](int64_t iBegin, int64_t iEnd) {
    for (int64_t g = iBegin; g < iEnd; ++g) {
      const Published& published = m_vecPublished[size_t(g)];
      vecLists[size_t(g)] = (published.uMask & job.renderQueueMask) != 0 &&
                            (published.uFlags & uKinds) != 0 &&
                            sphereVisible(job.cullFrustum, published.sphere);
    }
  });
  for (uint32_t g = 0; g < uCount; ++g)
    if (vecLists[g]) split.vecVisible.push_back(uint16_t(g));
  const Vec3& eye = job.lodFrustum.cameraPosition;
  concurrency::parallelForChunked(
      0, int64_t(split.vecVisible.size()), 256, [&](int64_t iBegin, int64_t iEnd) {
        for (int64_t k = iBegin; k < iEnd; ++k) {
          const uint16_t g = split.vecVisible[size_t(k)];
          const Published& published = m_vecPublished[g];
          vecLists[g] = boxVisible(job.cullFrustum, published.box)
                            ? uint8_t(listsOf(job.cullFlags, published.uFlags,
                                              strictlyInside(published.staticRect, eye),
                                              strictlyInside(published.clutterRect, eye)))
                            : uint8_t(0);
        }
      });
  for (const uint16_t g : split.vecVisible)
    for (uint32_t uList = 0; uList < List_COUNT; ++uList)
      if (vecLists[g] & (1u << uList)) split.arrLists[uList].push_back(g);
}

void StaticGroupCulling::cullJob(const StaticCullingGroupMap& groups, const rend::CullingJob& job,
                                 rend::RenderQueueSet& set) const {
  if (groups.getGroupCount() == 0 || m_vecPublished.empty()) {
    // A scene without static groups: nothing to split, and none of the lists' set-up to pay for
    // in every view.
    set.uImpostorCapacity = rend::kImpostorCapacity;
    set.uImpostorCount = 0;
    set.vecImpostorItems.clear();
    return;
  }
  Split lists;
  split(groups.getGroupCount(), job, lists);
  for (const uint16_t g : lists.arrLists[List_NearClutter])
    set.vecClutterGroups.push_back(groups.getGroup(g));
  for (const uint16_t g : lists.arrLists[List_FarClutter])
    set.vecFarClutterGroups.push_back(groups.getGroup(g));
  // Clutter is drawn in its own queue, with the clutter manager's kinds; far clutter only where
  // its pictures and their program are there to draw it with.
  const bool bClutter = (job.renderQueueMask & kClutterQueue) &&
                        (!set.vecClutterGroups.empty() || !set.vecFarClutterGroups.empty()) &&
                        Terrain3ClutterManager::setDrawSources(set);
  const bool bPictures = bClutter && set.clutterQuads.pTexture && set.clutterQuads.pPipeline;
  if (lists.arrLists[List_NearStatic].empty() && lists.arrLists[List_FarStatic].empty()) {
    // No static instance in view: no draws and no impostors, and none of the instance culling's
    // set-up (its 64 lists per view) to pay for.
    set.uImpostorCapacity = rend::kImpostorCapacity;
    set.uImpostorCount = 0;
    set.vecImpostorItems.clear();
    concurrency::parallelInvoke(
        [&] {
          if (bClutter && !set.vecClutterGroups.empty()) gatherNearClutter(set);
        },
        [&] {
          if (bPictures && !set.vecFarClutterGroups.empty()) gatherFarClutter(set);
        });
    return;
  }
  JobCulling culling(job, set);
  concurrency::parallelInvoke(
      [&] {
        if (bClutter && !set.vecClutterGroups.empty()) gatherNearClutter(set);
      },
      [&] {
        if (bPictures && !set.vecFarClutterGroups.empty()) gatherFarClutter(set);
      },
      [&] { culling.cullGroups(groups, lists.arrLists[List_NearStatic], false); },
      [&] { culling.cullGroups(groups, lists.arrLists[List_FarStatic], true); });
  culling.finishImpostors();
  culling.writeStaticDraws();
}
