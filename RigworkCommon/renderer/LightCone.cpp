/*
 * Projects a sphere's centre onto the cone's axis and compares its distance from that axis with
 * the cone's radius there plus the sphere's own; sphereDistance adds a distance to that answer.
 */
#include "renderer/LightCone.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace rend {

namespace {
constexpr float kHalfPi = 1.5707964f;
}

bool LightCone::intersectsSphere(const LightCone& cone, const Vec3& centre, float fRadius) {
  const Vec3 toCentre = centre - cone.apex;
  const float fAxis = glm::dot(cone.axis, cone.axis);
  if (!(fAxis > 0.0f)) return false;
  const float t = glm::dot(toCentre, cone.axis) / fAxis;
  const float p = glm::length(cone.apex + t * cone.axis - centre);
  const float r = fRadius;
  if (t >= cone.fNear && t <= cone.fFar) return p < t * cone.slope + r;
  if (t > cone.fFar) {
    if (t - r > cone.fFar) return false;
    // The sphere's share shrinks from its radius at the cap to 0 one radius beyond: fFar 10, r 2,
    // t 11 gives 2 * sin(pi / 4), about 1.41.
    return p < cone.fFar * cone.slope + r * std::sin(kHalfPi * (cone.fFar - t + r) / r);
  }
  if (t + r < cone.fNear) return false;
  return p < cone.fNear * cone.slope + r * std::sin(kHalfPi * (t + r - cone.fNear) / r);
}

bool LightCone::sphereDistance(const LightCone& cone, const Vec3& centre, float fRadius,
                               float& fOutDistance) {
  fOutDistance = glm::length(centre - cone.apex) - fRadius;
  return intersectsSphere(cone, centre, fRadius);
}

} // namespace rend
