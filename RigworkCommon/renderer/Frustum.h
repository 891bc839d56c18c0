#pragma once
// One camera view for culling: the six clipping planes of the view-projection (a point p is
// inside a plane when a*p.x + b*p.y + c*p.z + d >= 0) and the camera values the culling and
// level-of-detail code reads beside them. The render state makes one per frame; the default
// record has zero planes and vectors (every point lies on every plane, so nothing is outside) and
// leaves the scalar fields to the frame's build.
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>

struct Frustum {
  Frustum() : arrPlanes{}, cameraPosition(0.0f), viewDirection(0.0f), scaledViewDirection(0.0f) {}

  // 0 = r3 - r0, 1 = r3 + r0, 2 = r3 - r1, 3 = r3 + r1, 4 = r3 - r2 (far), 5 = r2 (near).
  std::array<std::array<float, 4>, 6> arrPlanes;
  Vec3 cameraPosition;
  float fFarDistance;
  float fNearDistance;
  float fViewportHeight;
  Vec3 viewDirection;
  float fViewDirectionLengthSquared;
  Vec3 scaledViewDirection;
  bool bOrthographic;
  float fInverseFocalScale;

  // Fills every field from the camera: the planes of projection times view (each divided by the
  // length of its normal), the camera values beside them.
  static void build(Frustum& frustum, const Mat4& view, const Mat4& projection, float fFarDistance,
                    float fNearDistance, float fViewportHeight);
  // Where a box (world minimum and maximum corners) lies: 0 outside a plane, 1 across one, 2 inside
  // all six.
  static int32_t testAabb(const Frustum& frustum, const Vec3& boxMin, const Vec3& boxMax);
  // Whether a sphere reaches inside every plane (its centre no further than the radius outside).
  static bool testSphere(const Frustum& frustum, const Vec3& centre, float fRadius);
};
