/*
 * Places a shape's box in the world, estimates its submerged volume from its four lowest corners,
 * and adds drag to the resulting upward push. It keeps no state and applies nothing itself: the
 * caller gets the force, its lever arm and whether to use them.
 */
#include "body/WaterForces.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
constexpr float kTiny = 1.4210855e-14f; // 2^-46
}

WaterForce computeWaterForce(const WaterShape& shape, float fSurfaceZ, const btTransform& bodyTick,
                             const btVector3& linearVelocity, const btVector3& angularVelocity) {
  WaterForce out;
  // A cell is 0.25 m wide, so a 2 x 1 x 1 box has half extents 0.25, 0.125, 0.125 and volume
  // 0.03125.
  const btVector3 half = btVector3(float(shape.size.x), float(shape.size.y), float(shape.size.z)) * 0.125f;
  const float fVolume = float(shape.size.x) * float(shape.size.y) * float(shape.size.z) * 0.015625f;
  const btTransform world = bodyTick * shape.local;
  const btVector3 centre = world.getOrigin();
  std::array<btVector3, 8> arrCorners;
  for (int i = 0; i < 8; ++i) {
    const btVector3 corner((i & 1) ? half.x() : -half.x(), (i & 2) ? half.y() : -half.y(),
                           (i & 4) ? half.z() : -half.z());
    arrCorners[size_t(i)] = centre + world.getBasis() * corner;
  }
  // Equal heights keep their index order, so an upright box yields corners 0 to 3, where p1 and p2
  // span the diagonal shared by both triangles below.
  std::stable_sort(arrCorners.begin(), arrCorners.end(),
                   [](const btVector3& a, const btVector3& b) { return a.z() < b.z(); });
  float fDepth = 0.0f;
  for (int i = 0; i < 4; ++i)
    fDepth += std::max(0.0f, fSurfaceZ - float(arrCorners[size_t(i)].z()));
  const btVector3 &p0 = arrCorners[0], &p1 = arrCorners[1], &p2 = arrCorners[2], &p3 = arrCorners[3];
  const float fA1 = float((p0 - p1).cross(p0 - p2).length());
  const float fA2 = float((p3 - p1).cross(p3 - p2).length());
  // The 0.125 is 1/2 for the triangle areas times 1/4 for the mean depth. One upright cell 0.1 m
  // deep: 0.125 * 0.4 * 0.125 = 0.00625.
  const float fSubmerged = std::min(fVolume, (fA1 + fA2) * fDepth * 0.125f);
  btVector3 force(0, 0, float(shape.iBuoyancy) * fSubmerged * 25.0f);
  const btVector3 r = centre - bodyTick.getOrigin();
  // Velocity at the shape's centre, so a body spinning in place still feels drag on its outer
  // shapes.
  const btVector3 v = linearVelocity + angularVelocity.cross(r);
  if (v.length2() >= kTiny) {
    force.setX(force.x() - 0.015f * shape.fMass * v.x());
    force.setY(force.y() - 0.015f * shape.fMass * v.y());
    force.setZ(force.z() - 0.15f * shape.fMass * v.z());
  }
  out.force = force;
  out.relative = r;
  out.bApply = force.length2() >= kTiny && std::isfinite(force.x()) && std::isfinite(force.y()) &&
               std::isfinite(force.z());
  return out;
}
