#pragma once
// The truncated cone a spot light's shadow reaches, and its two sphere tests. Shadow slots keep
// one each; the scene tests shadow casters against it, the light manager changed static bounds,
// and the shape render systems answer cone queries with the same test. Plain functions without
// state, callable from any thread.
#include "core/math/MathTypes.h"

namespace rend {

struct LightCone {
  Vec3 apex{0.0f};
  Vec3 axis{0.0f, 0.0f, 1.0f}; // unit direction of the light
  float slope = 0.0f;          // tangent of the half angle
  float fNear = 0.0f;
  float fFar = 0.0f;

  // Whether a sphere (centre, positive radius) meets the cone; the caps are rounded, a sphere that
  // reaches past the near or far cap counts only as far as its own curvature carries it.
  static bool intersectsSphere(const LightCone& cone, const Vec3& centre, float fRadius);
  // The same test; the distance is |centre - apex| - radius.
  static bool sphereDistance(const LightCone& cone, const Vec3& centre, float fRadius, float& fOutDistance);
};

} // namespace rend
