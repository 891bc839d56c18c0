#pragma once
// The push of water on one child shape of a body in a water trigger: buoyancy from the submerged
// part of its box (the lowest face's area times the mean depth of its corners, at most its volume)
// and a drag against the shape's velocity, a tenth as strong horizontally as vertically.
#include "core/math/Vec3.h"

#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include <cstdint>

struct WaterShape {
  Vec3i size{1, 1, 1};                            // cells of its collision shape's box
  float fMass = 1.0f;                             // kg
  int32_t iBuoyancy = 0;                          // the definition's rating
  btTransform local = btTransform::getIdentity(); // in the body's frame
};

struct WaterForce {
  btVector3 force{0, 0, 0};    // world frame
  btVector3 relative{0, 0, 0}; // point of application relative to the body's tick origin
  bool bApply = false;         // too small a force is not sent
};

// surfaceZ: the water's top; bodyTick: the body's tick frame (its simulated centre of mass, as the
// tick ray-cast object holds it); the velocities are the proxy's of the last tick.
WaterForce computeWaterForce(const WaterShape& shape, float fSurfaceZ, const btTransform& bodyTick,
                             const btVector3& linearVelocity, const btVector3& angularVelocity);
