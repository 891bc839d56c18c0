#pragma once
// Pure functions that map points and directions of a body's frame onto the build grid of 0.25 m
// cells, for construction, removal and the tools. They keep no state.
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <glm/geometric.hpp>

#include <climits>
#include <cmath>
#include <cstdint>

struct RaycastResult;

// One hit on a block of a body: the body, the hit point in the body's frame, the face's axis and
// the two corners of a box of cells (both the hit block's cell at first).
struct BlockCellHit {
  int32_t iBodyId = -1;
  int32_t iValid = 0;
  Vec3 hitPoint{0.0f};
  Vec3i normal{0, 0, 0};
  Vec3i firstCorner{0, 0, 0};
  Vec3i secondCorner{0, 0, 0};

  // The per-axis minimum of the two corners.
  Vec3i getMin() const;
};

int dominantAxisIndex(const Vec3i& v);
// The build's placement asks these several times a frame; they are defined here so that they
// inline.

// Index 0 gives x, 1 y, anything else z.
inline int32_t& getVec3iComponent(Vec3i& v, int iIndex) {
  return iIndex == 0 ? v.x : (iIndex == 1 ? v.y : v.z);
}
// The floor of f as a cell index; INT32_MIN where it has none (out of range, not a number).
inline int32_t floorToCell(float f) {
  // The floor lies in range exactly when f does. Truncation then rounds towards zero, one too high
  // for a negative f with a fraction; a float of 2^23 or more in size has none, so converting the
  // truncation back is exact wherever the comparison matters.
  if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT32_MIN;
  const int32_t iTruncated = int32_t(f);
  return float(iTruncated) > f ? iTruncated - 1 : iTruncated;
}
// The unit axis of the largest absolute component, signed as the component; (1,0,0) for zero.
inline Vec3i dominantAxis(const Vec3& v) {
  const int s = v.x >= v.y ? (v.x < v.z ? 2 : 0) : (v.y < v.z ? 2 : 1);
  const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
  const int a = ay <= ax ? (az > ax ? 2 : 0) : (az > ay ? 2 : 1);
  Vec3i out(0, 0, 0);
  getVec3iComponent(out, a) = s == a ? 1 : -1;
  return out;
}
// The cell just outside the face through p whose outward normal is n.
inline Vec3i adjacentCell(const Vec3& n, const Vec3& p) {
  const Vec3i axis = dominantAxis(n);
  return Vec3i(floorToCell(p.x * 4.0f - n.x * 0.5f) + axis.x, floorToCell(p.y * 4.0f - n.y * 0.5f) + axis.y,
               floorToCell(p.z * 4.0f - n.z * 0.5f) + axis.z);
}
// The ray parameter t of the plane hit; out = origin + direction * t. No guard for parallel rays.
inline float rayPlaneIntersect(const Vec3& planePoint, const Vec3& planeNormal, const Vec3& origin,
                               const Vec3& direction, Vec3& out) {
  const float t = glm::dot(planePoint - origin, planeNormal) / glm::dot(direction, planeNormal);
  out = origin + direction * t;
  return t;
}
// A box of the given size turned by the axes, centred on p in the two tangent axes and set on the
// surface along the normal.
Vec3i gridPositionOnSurface(const Vec3& n, const Vec3& p, const Vec3i& boxSize, const Vec3i& zAxis,
                            const Vec3i& xAxis);
// (1,0,0) for an axis along z, else (0,0,-1).
Vec3i perpendicularAxis(const Vec3i& axis);
// A body hit on a block child shape fills out; false otherwise.
bool getHitBlockCell(BlockCellHit& out, const RaycastResult& hit);
// The box size turned by the z and x axes (signed sizes).
Vec3i rotateBoxSize(const Vec3i& size, const Vec3i& zAxis, const Vec3i& xAxis);
