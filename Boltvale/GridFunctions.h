#pragma once
// Pure functions that map points and directions of a body's frame onto the build grid of 0.25 m
// cells, for construction, removal and the tools. They keep no state.
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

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

// The unit axis of the largest absolute component, signed as the component; (1,0,0) for zero.
Vec3i dominantAxis(const Vec3& v);
int dominantAxisIndex(const Vec3i& v);
// The cell just outside the face through p whose outward normal is n.
Vec3i adjacentCell(const Vec3& n, const Vec3& p);
// The ray parameter t of the plane hit; out = origin + direction * t. No guard for parallel rays.
float rayPlaneIntersect(const Vec3& planePoint, const Vec3& planeNormal, const Vec3& origin,
                        const Vec3& direction, Vec3& out);
// A box of the given size turned by the axes, centred on p in the two tangent axes and set on the
// surface along the normal.
Vec3i gridPositionOnSurface(const Vec3& n, const Vec3& p, const Vec3i& boxSize, const Vec3i& zAxis,
                            const Vec3i& xAxis);
// (1,0,0) for an axis along z, else (0,0,-1).
Vec3i perpendicularAxis(const Vec3i& axis);
// A body hit on a block child shape fills out; false otherwise.
bool getHitBlockCell(BlockCellHit& out, const RaycastResult& hit);
// Index 0 gives x, 1 y, anything else z.
int32_t& getVec3iComponent(Vec3i& v, int iIndex);
// The box size turned by the z and x axes (signed sizes).
Vec3i rotateBoxSize(const Vec3i& size, const Vec3i& zAxis, const Vec3i& xAxis);
