/*
 * Collects integer boxes and answers point and box queries in metres, scaling the corners by 0.25
 * at each comparison. Boxes are grown, then snapped, then pruned: snapping changes the volumes
 * that pruning tests, and pruning shifts the indices that grow takes. The stream form carries the
 * list in index order, so indices survive a write and read.
 */
#include "creation/ZoneTree.h"

#include "core/Console.h"
#include "core/Log.h"
#include "core/io/BitStream.h"

#include <algorithm>
#include <cmath>

namespace {

int32_t clamp32(int64_t i) {
  return int32_t(
      std::clamp<int64_t>(i, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The multiple of 16 nearest to the value, halves away from zero, kept within 32 bits.
int32_t snapValue(int32_t iValue) {
  const float fSteps = std::round(float(iValue) * 0.0625f);
  // 24 is 1.5 steps and gives 32, and -24 gives -32. The clamp matters at the top: 2147483647
  // rounds to 2147483648 and is brought back to 2147483647.
  return clamp32(int64_t(double(fSteps) * 16.0));
}

bool holds(const Zone& zone, const Vec3& point) {
  for (int i = 0; i < 3; ++i)
    if (!(float(zone.min[i]) * 0.25f <= point[i] && point[i] < float(zone.max[i]) * 0.25f)) return false;
  return true;
}

} // namespace

int64_t Zone::volume() const {
  constexpr int64_t kLimit = int64_t(1) << 62;
  int64_t iVolume = 1;
  for (int i = 0; i < 3; ++i) {
    const int64_t iEdge = int64_t(max[i]) - int64_t(min[i]) + 1;
    if (iEdge <= 0) return 0;
    // Dividing first finds an overflow before the product is formed: a full-range edge is 2^32, so
    // two of them already saturate at 2^62.
    iVolume = iVolume > kLimit / iEdge ? kLimit : iVolume * iEdge;
  }
  return iVolume;
}

bool ZoneTree::resize(uint32_t uCount) {
  if (uCount > kMaxZones) return false;
  if (vecZones.size() < uCount) vecZones.resize(uCount);
  return true;
}

bool ZoneTree::grow(int32_t iIndex, const Vec3i& pos, const Vec3i& size) {
  if (iIndex < 0 || !resize(uint32_t(iIndex) + 1)) return false;
  Zone& zone = vecZones[size_t(iIndex)];
  for (int i = 0; i < 3; ++i) {
    const int32_t iEnd = clamp32(int64_t(pos[i]) + size[i]);
    // Position and end both enter the minimum and the maximum, so a negative size works: position
    // 10 with size -4 gives 6 to 10.
    zone.min[i] = std::min({zone.min[i], pos[i], iEnd});
    zone.max[i] = std::max({zone.max[i], pos[i], iEnd});
  }
  return true;
}

void ZoneTree::snap() {
  for (Zone& zone : vecZones) {
    // An inverted box such as 7 to 3 would snap to 0 and 0 and stop being empty.
    if (zone.isEmpty()) continue;
    for (int i = 0; i < 3; ++i) {
      zone.min[i] = snapValue(zone.min[i]);
      zone.max[i] = snapValue(zone.max[i]);
    }
  }
}

void ZoneTree::prune() {
  for (size_t i = 1; i < vecZones.size();) {
    const Zone& zone = vecZones[i];
    // A zone snapped flat on one axis has edge 1 there: 17 * 17 * 1 = 289 is removed, 33 * 17 * 1
    // = 561 stays.
    const int64_t iVolume = zone.volume();
    if (iVolume >= kMinVolume) {
      ++i;
      continue;
    }
    UTILS::logInfo(12, UTILS::concat("Removed Zone: '", "", "' Id: ", i, " Min: {", zone.min.x * 0.25f, ", ",
                                     zone.min.y * 0.25f, ", ", zone.min.z * 0.25f, "} Max: { ",
                                     zone.max.x * 0.25f, ", ", zone.max.y * 0.25f, ", ", zone.max.z * 0.25f,
                                     " } Volume: ", iVolume));
    // Later zones move down one place, so i stays put and indices taken before the call may no
    // longer fit.
    vecZones.erase(vecZones.begin() + std::ptrdiff_t(i));
  }
}

uint32_t ZoneTree::findZone(const Vec3& point) const {
  for (size_t i = 1; i < vecZones.size(); ++i)
    if (holds(vecZones[i], point)) return uint32_t(i);
  return 0;
}

uint32_t ZoneTree::findNearestZone(const Vec3& point) const {
  if (vecZones.size() < 2) return 0;
  if (const uint32_t uHolding = findZone(point)) return uHolding;
  uint32_t uBest = 0;
  float fBest = std::numeric_limits<float>::infinity();
  for (size_t i = 1; i < vecZones.size(); ++i) {
    const Zone& zone = vecZones[i];
    float fDistance = 0.0f;
    // Distances add up per axis, so 3 m off in x and 4 m off in y count as 7. A point on a maximum
    // face has distance 0, although findZone counts it as outside.
    for (int a = 0; a < 3; ++a) {
      const float fMin = float(zone.min[a]) * 0.25f, fMax = float(zone.max[a]) * 0.25f;
      if (fMin > point[a])
        fDistance += fMin - point[a];
      else if (point[a] > fMax)
        fDistance += point[a] - fMax;
    }
    if (fDistance < fBest) {
      fBest = fDistance;
      uBest = uint32_t(i);
    }
  }
  return uBest;
}

std::vector<uint32_t> ZoneTree::findOverlappingZones(const Aabb& bounds, uint32_t uSkip) const {
  std::vector<uint32_t> vecOut;
  if (bounds.m_uState == Aabb::Empty) return vecOut;
  // Index 0 takes part here, unlike in the point queries.
  for (size_t i = 0; i < vecZones.size(); ++i) {
    if (i == uSkip) continue;
    bool bTouches = true;
    if (bounds.m_uState != Aabb::Infinite)
      for (int a = 0; a < 3 && bTouches; ++a)
        bTouches = bounds.m_min[a] <= float(vecZones[i].max[a]) * 0.25f &&
                   bounds.m_max[a] >= float(vecZones[i].min[a]) * 0.25f;
    if (bTouches) vecOut.push_back(uint32_t(i));
  }
  return vecOut;
}

bool ZoneTree::read(BitStream& stream) {
  uint32_t uCount = 0;
  if (!stream.Read(uCount) || uCount > kMaxZones) return false;
  // Unlike ZoneTree::resize, this also shrinks the list when the stored count is smaller.
  vecZones.resize(uCount);
  for (Zone& zone : vecZones)
    for (Vec3i* pCorner : {&zone.min, &zone.max})
      for (int i = 0; i < 3; ++i)
        stream.Read((*pCorner)[i]);
  return true;
}

void ZoneTree::write(BitStream& stream) const {
  stream.Write(uint32_t(vecZones.size()));
  for (const Zone& zone : vecZones)
    for (const Vec3i* pCorner : {&zone.min, &zone.max})
      for (int i = 0; i < 3; ++i)
        stream.Write(int32_t((*pCorner)[i]));
}
