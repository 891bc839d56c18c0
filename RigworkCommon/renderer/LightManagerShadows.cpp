// The light manager's spot light duties: culling through the rooms of zoned worlds and the shadow
// slots (which lights own one, each slot's shadow camera, which maps must be rendered again).
#include "core/Assert.h"
#include "renderer/Frustum.h"
#include "renderer/LightManager.h"
#include "renderer/PortalCullingData.h"
#include "renderer/SharedRenderPrimitives.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace rend {

namespace {

// Near distance shared by the trace frustum, the shadow projection and the slot's cone, so all
// three start at the same depth.
constexpr float kShadowNear = 0.12f;
constexpr uint32_t kMaxStack = 1023;
constexpr uint32_t kMaxPath = 1024;

using Planes = std::array<Vec4, 6>;

Planes planesOf(const Frustum& frustum) {
  Planes planes;
  for (size_t i = 0; i < 6; ++i)
    planes[i] = Vec4(frustum.arrPlanes[i][0], frustum.arrPlanes[i][1], frustum.arrPlanes[i][2],
                     frustum.arrPlanes[i][3]);
  return planes;
}

// The sign is the convention all tests here rest on: negative is outside the plane. It is a true
// distance only for a plane with a unit normal.
float distanceTo(const Vec4& plane, const Vec3& p) {
  return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w;
}

// A plane rejects the cone when the apex lies outside it and so does the point of the end circle
// that reaches furthest to the plane's inner side.
bool planeRejectsCone(const Vec4& plane, const Vec3& apex, const Vec3& axis, const Vec3& endCentre,
                      float fEndRadius) {
  if (distanceTo(plane, apex) >= 0.0f) return false;
  const Vec3 n(plane);
  // What is left of the normal after removing its part along the axis points across the cone,
  // straight at the rim point nearest the inner side. This needs a unit axis. When the plane faces
  // along the axis nothing is left, and the centre of the end circle is tested instead.
  Vec3 toward = n - glm::dot(n, axis) * axis;
  const float fLength = glm::length(toward);
  toward = fLength > 0.0f ? toward / fLength : Vec3(0.0f);
  return distanceTo(plane, endCentre + fEndRadius * toward) < 0.0f;
}

// Conservative: a cone is dropped only when one single plane rejects it, so one that misses the
// volume near a corner can still pass.
bool conePasses(const Planes& planes, const SpotLight& light, const Vec3& endCentre, float fEndRadius) {
  for (const Vec4& plane : planes)
    if (planeRejectsCone(plane, light.position, light.direction, endCentre, fEndRadius)) return false;
  return true;
}

// A view matrix cannot be built from an up vector parallel to the view direction, so nearly
// vertical lights switch from Z to Y.
Vec3 shadowUp(const Vec3& direction) {
  return std::fabs(direction.z) > 0.99f ? Vec3(0.0f, 1.0f, 0.0f) : Vec3(0.0f, 0.0f, 1.0f);
}

glm::mat4 spotProjection(float fConeAngle, float fNear, float fFar) {
  glm::mat4 m(0.0f);
  m[0][0] = m[1][1] = 1.0f / std::tan(fConeAngle);
  m[2][2] = fNear / (fFar - fNear);
  m[2][3] = -1.0f;
  m[3][2] = fNear * fFar / (fFar - fNear);
  return m;
}

} // namespace

// Returns the first group whose box holds the point, else the one with the smallest sum of
// per-axis gaps. Group 0 is never tested and comes back only when there is no other group, which
// lets uBest == 0 mean "none chosen yet" in the loop.
uint32_t PortalCullingData::findGroup(const Vec3& point) const {
  if (uGroupCount <= 1 || vecGroups.size() <= 1) return 0;
  uint32_t uBest = 0;
  float fBest = 0.0f;
  const uint32_t uCount = std::min<uint32_t>(uGroupCount, uint32_t(vecGroups.size()));
  for (uint32_t g = 1; g < uCount; ++g) {
    const Group& group = vecGroups[g];
    float fSum = 0.0f;
    bool bInside = true;
    for (int a = 0; a < 3; ++a) {
      // Box bounds are stored in quarter units, so a stored 10 is 2.5. The minimum is inclusive
      // and the maximum exclusive, which gives a point on the face between two touching boxes to
      // just one of them.
      const float fMin = float(group.arrMin[a]) * 0.25f, fMax = float(group.arrMax[a]) * 0.25f;
      if (point[a] < fMin) {
        fSum += fMin - point[a];
        bInside = false;
      } else if (point[a] >= fMax) {
        fSum += point[a] - fMax;
        bInside = false;
      }
    }
    if (bInside) return g;
    if (uBest == 0 || fSum < fBest) {
      uBest = g;
      fBest = fSum;
    }
  }
  return uBest;
}

// Must run before any visibility test of the frame, as assignShadowSlots does, or stale reach
// lists would be used. A different group table, told by its address, dirties the caches of all
// three light kinds; a new revision of the same table dirties only the spot lights, whose reach
// depends on the portals walked.
void LightManager::onCullingDataChanged(const PortalCullingData* pCulling) {
  auto markAll = [](auto& set) {
    for (LightCullingCache& cache : set.vecCaches)
      cache.bDirty = true;
  };
  if (pCulling) {
    const void* pTable = pCulling->vecGroups.data();
    if (pTable != m_pCullingGroups) {
      markAll(m_pointLights);
      markAll(m_ambientLights);
      markAll(m_spotLights);
    } else if (pCulling->uRevision != m_uCullingRevision) {
      markAll(m_spotLights);
    }
    m_pCullingGroups = pTable;
    m_uCullingRevision = pCulling->uRevision;
  } else if (m_pCullingGroups) {
    markAll(m_pointLights);
    markAll(m_ambientLights);
    markAll(m_spotLights);
    m_pCullingGroups = nullptr;
    m_uCullingRevision = 0;
  }
}

// Without tables the whole cone is tested against the camera. With tables the light passes if, for
// some group it reaches, the cone cut off where it leaves that group touches one of the group's
// view volumes. The reach list is rebuilt only when bDirty is set, so a change to the light's
// position, direction, angle or range must set it too.
bool LightManager::isSpotLightVisible(const Frustum& camera, const PortalCullingData* pCulling,
                                      const SpotLight& light, LightCullingCache& cache) {
  if (!pCulling || !pCulling->hasTables())
    return conePasses(planesOf(camera), light, light.coneEnd, light.fConeEndRadius);
  if (cache.bDirty) {
    cache.vecReach.clear();
    // The cast is needed because the trace also writes fEffectiveRange. The light itself must
    // therefore not be a const object; assignShadowSlots passes an element of its own light list.
    traceSpotLightGroups(const_cast<SpotLight&>(light), *pCulling, cache);
    cache.bDirty = false;
  }
  for (const SpotGroupReach& reach : cache.vecReach) {
    if (reach.uGroup >= pCulling->vecViewVolumes.size()) continue;
    for (const PortalCullingData::ViewVolume& volume : pCulling->vecViewVolumes[reach.uGroup])
      if (conePasses(volume, light, reach.exitPoint, reach.fRadius)) return true;
  }
  return false;
}

// Walks depth first from the light's group through the portals, narrowing the light's planes at
// each one, and records every group reached with the point and radius at which the cone leaves it.
// The farthest exit then limits fEffectiveRange, which the shadow camera uses.
void LightManager::traceSpotLightGroups(SpotLight& light, const PortalCullingData& culling,
                                        LightCullingCache& cache) {
  const Mat4 view = makeViewMatrix(light.position, light.direction, shadowUp(light.direction));
  const Mat4 projection(
      spotProjection(light.fConeAngle, kShadowNear, std::max(light.fRange, kShadowNear + 0.01f)));
  Frustum lightFrustum;
  Frustum::build(lightFrustum, view, projection, light.fRange, kShadowNear, 1.0f);
  const Planes lightPlanes = planesOf(lightFrustum);
  const float fTan = std::tan(light.fConeAngle);

  struct Entry {
    uint32_t uGroupIndex;
    Planes planes;
    uint32_t uDepth;
  };
  std::vector<Entry> vecStack;
  std::vector<uint32_t> vecPath(kMaxPath, 0);
  vecStack.push_back({culling.findGroup(light.position), lightPlanes, 0});
  std::vector<uint8_t> vecReached(culling.uGroupCount, 0);
  float fLargest = 0.0f;
  const uint32_t uGroupCount = std::min<uint32_t>(culling.uGroupCount, uint32_t(culling.vecGroups.size()));
  while (!vecStack.empty()) {
    const Entry entry = vecStack.back();
    vecStack.pop_back();
    if (entry.uGroupIndex >= uGroupCount) continue;
    // The stack is last in, first out, so when an entry is popped the slots below its depth still
    // hold its own ancestors. The loop check further down relies on that.
    if (entry.uDepth < kMaxPath) vecPath[entry.uDepth] = entry.uGroupIndex;
    // A group can be entered by several routes. It is recorded once, but its portals are walked on
    // each visit, since another route brings different planes.
    if (entry.uGroupIndex != 0 && !vecReached[entry.uGroupIndex]) {
      vecReached[entry.uGroupIndex] = 1;
      const PortalCullingData::Group& group = culling.vecGroups[entry.uGroupIndex];
      float a = light.fRange;
      for (int axis = 0; axis < 3; ++axis) {
        // Bounds are in quarter units, so 0.125 gives half the extent. For bounds 0 to 40 the half
        // and the centre are both 5, and the upper face, pulled in by 0.25, lies at 9.75. A light
        // at 2 pointing straight at it leaves after 7.75.
        const float fHalf = float(group.arrMax[axis] - group.arrMin[axis]) * 0.125f;
        const float fCentre = float(group.arrMin[axis]) * 0.25f + fHalf;
        for (int s = 0; s < 2; ++s) {
          Vec3 n(0.0f);
          n[axis] = s == 0 ? 1.0f : -1.0f;
          const float D = glm::dot(n, light.direction);
          // Only faces the light points towards can be an exit; this also keeps the division below
          // away from zero.
          if (!(D > 0.0f)) continue;
          Vec3 onFace = light.position;
          onFace[axis] = fCentre + n[axis] * (fHalf - 0.25f);
          a = std::min(a, glm::dot(onFace - light.position, n) / D);
        }
      }
      cache.vecReach.push_back({entry.uGroupIndex, light.position + light.direction * a, a * fTan});
      fLargest = std::max(fLargest, a);
    }
    if (entry.uGroupIndex >= culling.vecPortals.size()) continue;
    const PortalCullingData::GroupPortals& portals = culling.vecPortals[entry.uGroupIndex];
    for (uint32_t p = 0; p < std::min<uint32_t>(portals.uCount, 6); ++p) {
      const PortalCullingData::Portal& portal = portals.arrPortals[p];
      // Portals are crossed from the negative side of their plane only, which keeps the light from
      // passing back through an opening it faces from behind.
      if (!(distanceTo(portal.plane, light.position) < 0.0f)) continue;
      bool bOutside = false;
      for (const Vec4& plane : entry.planes) {
        bool bAll = true;
        for (const Vec3& corner : portal.arrCorners)
          bAll = bAll && distanceTo(plane, corner) < 0.0f;
        if (bAll) {
          bOutside = true;
          break;
        }
      }
      if (bOutside) continue;
      Planes child = entry.planes;
      // Only planes 0 to 3 are narrowed by portal edges; 4 and 5 stay those of the light's own
      // frustum.
      child[4] = lightPlanes[4];
      child[5] = lightPlanes[5];
      for (int k = 0; k < 4; ++k) {
        const Vec3& c0 = portal.arrCorners[size_t((k + 3) % 4)];
        const Vec3& c1 = portal.arrCorners[size_t(k)];
        // Side k is replaced by the plane through the light and the edge from corner k-1 to corner
        // k (corner 3 to 0 for k = 0), but only if corner k is not already outside the current
        // side, as the replacement would then widen the volume. The corners must be wound so that
        // the normal points inwards.
        if (portal.bNarrowing && distanceTo(entry.planes[size_t(k)], c1) >= 0.0f) {
          Vec3 n = glm::cross(c0 - light.position, c1 - light.position);
          const float fLength = glm::length(n);
          // The cross product is zero when the light lies in line with the edge; the parent's
          // plane is then kept.
          if (fLength > 0.0f) {
            n /= fLength;
            child[size_t(k)] = Vec4(n, -glm::dot(n, light.position));
          }
        }
      }
      for (uint32_t uTarget : portal.vecTargets) {
        if (uTarget == entry.uGroupIndex) {
          RW_ASSERT_TEXT("uGroupIndex != cullingData.uGroupIndex");
          continue;
        }
        bool bOnPath = false;
        // At depth 0 the path holds only the start group, which the self-target check has already
        // ruled out. Deeper down, refusing groups on the path stops the walk from circling through
        // rooms that connect in a ring.
        if (entry.uDepth + 1 >= 2)
          for (uint32_t d = 0; d <= entry.uDepth && d < kMaxPath; ++d)
            bOnPath = bOnPath || vecPath[d] == uTarget;
        // The path holds 1024 groups; a deeper walk stops there.
        if (bOnPath || entry.uDepth + 1 >= kMaxPath || vecStack.size() >= kMaxStack) continue;
        vecStack.push_back({uTarget, child, entry.uDepth + 1});
      }
    }
  }
  // The rim of the end circle is farther from the light than its centre, and 1 + tan is an upper
  // bound for that factor. With a range of 20, a tangent of 0.5 and a farthest exit at 8, the
  // result is 12. If no group was recorded the old value stays.
  if (fLargest != 0.0f) light.fEffectiveRange = std::min(light.fRange, (1.0f + fTan) * fLargest);
}

// Besides the camera, this stores the light's state in the slot, which keepShadowSlot later
// compares with the light to see whether the map is out of date.
void LightManager::computeShadowCamera(const SpotLight& light, ShadowSlot& slot) {
  slot.position = light.position;
  slot.direction = light.direction;
  slot.fShadowRange = light.fEffectiveRange;
  slot.fConeAngle = light.fConeAngle;
  slot.view = makeViewMatrix(light.position, light.direction, shadowUp(light.direction));
  // The far plane sits at 98% of the effective range, 9.8 for a range of 10. The lower limit keeps
  // far above near for tiny ranges, as the projection divides by their difference.
  const float fFar = std::max(0.98f * light.fEffectiveRange, kShadowNear + 0.01f);
  slot.projection = Mat4(spotProjection(light.fConeAngle, kShadowNear, fFar));
  const float fLength = glm::length(light.direction);
  slot.cone.apex = light.position;
  slot.cone.axis = fLength > 0.0f ? light.direction / fLength : Vec3(0.0f, 1.0f, 0.0f);
  slot.cone.slope = std::tan(light.fConeAngle);
  slot.cone.fNear = kShadowNear;
  slot.cone.fFar = 0.98f * light.fEffectiveRange;
}

void LightManager::keepShadowSlot(SpotLight& light, float fKey, uint32_t uSlot, float fDt, uint32_t uFrame) {
  ShadowSlot& slot = m_arrShadowSlots[uSlot];
  slot.uFlags |= ShadowSlot::kFlagUsed;
  m_uUsedSlotEnd = std::max(m_uUsedSlotEnd, uSlot + 1);
  slot.fDistanceKey = fKey;
  // While a requested render is outstanding the shadow fades out ten times faster than it fades
  // in: at 0.02 s per frame it loses 0.2 but gains only 0.02. The flags are read before a move
  // detected below can set kFlagRender, so that move affects the fade from the next call on.
  if ((slot.uFlags & 0x61u) != ShadowSlot::kFlagRendered && slot.uLastRenderFrame != uFrame &&
      (slot.uFlags & ShadowSlot::kFlagRender))
    slot.fFade -= 10.0f * fDt;
  else
    slot.fFade += fDt;
  slot.fFade = std::clamp(slot.fFade, 0.0f, 1.0f);
  // Compared with the state the camera was last built from, not with the previous frame, so slow
  // drift adds up until one component is off by more than 0.025.
  const bool bMoved = std::fabs(light.position.x - slot.position.x) > 0.025f ||
                      std::fabs(light.position.y - slot.position.y) > 0.025f ||
                      std::fabs(light.position.z - slot.position.z) > 0.025f ||
                      std::fabs(light.direction.x - slot.direction.x) > 0.025f ||
                      std::fabs(light.direction.y - slot.direction.y) > 0.025f ||
                      std::fabs(light.direction.z - slot.direction.z) > 0.025f;
  if (bMoved || light.fEffectiveRange != slot.fShadowRange || light.fConeAngle != slot.fConeAngle) {
    slot.uFlags |= ShadowSlot::kFlagRender;
    computeShadowCamera(light, slot);
  }
  light.iShadowSlot = int32_t(uSlot);
}

// Works in two passes: visible lights that own a slot keep it, then the remaining lights take free
// slots, nearest first. Last, slots whose cone is touched by changed bounds are flagged. A slot
// already marked used cannot be taken, so that mark has to be cleared between frames.
void LightManager::assignShadowSlots(const Frustum& camera, const PortalCullingData* pCulling, float fDt,
                                     uint32_t uFrame, const std::vector<Vec4>* pChangedBounds) {
  onCullingDataChanged(pCulling);
  const bool bCulling = pCulling && pCulling->hasTables();
  m_candidates.clear();
  uint32_t uKept = 0;
  const Vec3 cameraPosition = camera.cameraPosition;
  auto slotOf = [&](uint32_t uLight) -> int32_t {
    for (uint32_t s = 0; s < m_uShadowSlotCount; ++s)
      if (m_arrShadowSlots[s].iLightIndex == int32_t(uLight)) return int32_t(s);
    return -1;
  };
  for (uint32_t i = 0; i < m_spotLights.vecLights.size(); ++i) {
    if (!m_spotLights.isActive(i)) continue;
    SpotLight& light = m_spotLights.vecLights[i];
    if (light.iShadowMode == 0) continue;
    // The key is the squared distance from the camera to the middle of the light's range, not to
    // the lamp: a lamp 3 units ahead with range 10 pointing away gives 8 * 8 = 64.
    const Vec3 d = light.position + light.direction * light.fRange * 0.5f - cameraPosition;
    const float fKey = glm::dot(d, d);
    if (!(fKey < m_fMaxLightDistanceSq) ||
        !isSpotLightVisible(camera, pCulling, light, m_spotLights.vecCaches[i]))
      continue;
    // Without tables, an owner beyond the keep distance is not sure of its slot and has to compete
    // by distance as a candidate.
    const int32_t iSlot = (bCulling || fKey < m_fShadowKeepDistanceSq) ? slotOf(i) : -1;
    if (iSlot >= 0) {
      keepShadowSlot(light, fKey, uint32_t(iSlot), fDt, uFrame);
      ++uKept;
    } else {
      m_candidates.push_back({fKey, i});
    }
  }
  if (!m_candidates.empty() && uKept < m_uShadowSlotCount) {
    std::sort(m_candidates.begin(), m_candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.fKey < b.fKey; });
    for (const Candidate& candidate : m_candidates) {
      if (uKept >= m_uShadowSlotCount) break;
      SpotLight& light = m_spotLights.vecLights[candidate.uIndex];
      // A far owner may still hold its slot here, unless a nearer candidate has just taken it.
      const int32_t iOwn = slotOf(candidate.uIndex);
      if (iOwn >= 0) {
        keepShadowSlot(light, candidate.fKey, uint32_t(iOwn), fDt, uFrame);
        ++uKept;
        continue;
      }
      int32_t iVictim = -1;
      for (uint32_t s = 0; s < m_uShadowSlotCount; ++s) {
        const ShadowSlot& slot = m_arrShadowSlots[s];
        if (slot.uFlags & ShadowSlot::kFlagUsed) continue;
        // Among unused slots the one with the largest stored key gives way; on a tie the lowest
        // index wins.
        if (iVictim < 0 || slot.fDistanceKey > m_arrShadowSlots[size_t(iVictim)].fDistanceKey)
          iVictim = int32_t(s);
      }
      if (iVictim < 0) continue;
      ShadowSlot& slot = m_arrShadowSlots[size_t(iVictim)];
      // The previous owner must forget the slot before it is reused, or two lights would point to
      // one map. The range check covers an index left from a longer light list.
      if (slot.iLightIndex >= 0 && uint32_t(slot.iLightIndex) < m_spotLights.vecLights.size())
        m_spotLights.vecLights[size_t(slot.iLightIndex)].iShadowSlot = -1;
      slot = ShadowSlot{};
      slot.uFlags = ShadowSlot::kFlagRender | (light.iShadowMode == 2 ? ShadowSlot::kFlagDynamic : 0u);
      slot.iLightIndex = int32_t(candidate.uIndex);
      light.iShadowSlot = iVictim;
      slot.uFlags |= ShadowSlot::kFlagUsed;
      m_uUsedSlotEnd = std::max(m_uUsedSlotEnd, uint32_t(iVictim) + 1);
      slot.fDistanceKey = candidate.fKey;
      computeShadowCamera(light, slot);
      ++uKept;
    }
  }
  if (!pChangedBounds || pChangedBounds->empty()) return;
  // Only a slot marked used this frame passes the test below: those past the last marked are not read.
  const uint32_t uEnd = std::min(m_uShadowSlotCount, m_uUsedSlotEnd);
  for (uint32_t s = 0; s < uEnd; ++s) {
    ShadowSlot& slot = m_arrShadowSlots[s];
    // Bits 0x02 and 0x20 must be set and 0x40 clear. One touching sphere is enough, hence the
    // break.
    if ((slot.uFlags & 0x62u) != 0x22u) continue;
    for (const Vec4& sphere : *pChangedBounds)
      if (LightCone::intersectsSphere(slot.cone, Vec3(sphere), -sphere.w)) {
        slot.uFlags |= ShadowSlot::kFlagBoundsChanged;
        break;
      }
  }
}

// A size of zero or less turns spot shadows off by setting the slot count to 0, which leaves
// assignShadowSlots nothing to hand out. Any other change of size drops all ownership, so every
// light has to win a slot and be rendered anew.
void LightManager::setSpotShadowSize(float fSize) {
  if (fSize <= 0.0f) {
    for (SpotLight& light : m_spotLights.vecLights)
      light.iShadowSlot = -1;
    m_uShadowSlotCount = 0;
    return;
  }
  // The count is compared too because switching off leaves the stored size alone; turning shadows
  // on again at the same size must still reset the slots.
  if (fSize == m_fSpotShadowSize && m_uShadowSlotCount == kSpotShadowSlots) return;
  m_fSpotShadowSize = fSize;
  m_uShadowSlotCount = kSpotShadowSlots;
  for (SpotLight& light : m_spotLights.vecLights)
    light.iShadowSlot = -1;
  for (ShadowSlot& slot : m_arrShadowSlots) {
    slot = ShadowSlot{};
    // 0 is a valid light index, so a free slot has to be marked with -1.
    slot.iLightIndex = -1;
  }
}

} // namespace rend
