/*
 * Pure vector maths for projectiles: flight positions under gravity, random deflection of firing
 * directions, aiming arcs and orientation. Both spread functions work alike: a clamped normal draw
 * gives the tilt away from the direction, then a uniform draw rolls the tilted vector about that
 * direction. They differ in their randomness, as batchSpreadDirection builds new generators from
 * its arguments while gunSpreadDirection keeps one generator between calls. Zero-length vectors
 * are caught before a division by their length.
 */
#include "physics/ProjectileMath.h"

#include "core/Assert.h"
#include "physics/ProjectileTypes.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>

namespace {

// The gravity factor in projectilePathAtTicks has this step squared built in, so the two must
// change together.
constexpr float kTickSeconds = 0.025f;
constexpr double kPi = 3.14159265358979323846;

// A normal draw from two generator outputs (Box-Muller); written out so that every machine
// computes the same value, whatever its standard library.
double normalDraw(std::mt19937& generator, double dMean, double dDeviation) {
  // Adding 1 keeps u1 above zero, where the logarithm would be infinite. The smallest u1, 1/2^32,
  // limits a draw to about 6.7 deviations from the mean.
  const double u1 = (static_cast<double>(generator()) + 1.0) / 4294967296.0;
  const double u2 = static_cast<double>(generator()) / 4294967296.0;
  return dMean + dDeviation * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
}

// Rotates v about a unit axis by an angle (right-handed).
Vec3 rotateAbout(const Vec3& v, const Vec3& axis, float fAngle) {
  const float c = std::cos(fAngle);
  const float s = std::sin(fAngle);
  return v * c + glm::cross(axis, v) * s + axis * glm::dot(axis, v) * (1.0f - c);
}

// Crosses d with the coordinate axis on which it has its smallest component, so the product cannot
// vanish for a unit d. For d = (0, 0, 1) the y axis is taken and the result is (-1, 0, 0).
Vec3 tiltAxisOf(const Vec3& d) {
  const Vec3 a = glm::abs(d);
  Vec3 axis;
  if (a.x < a.y) {
    axis = a.z <= a.x ? Vec3(0, 0, 1) : Vec3(1, 0, 0);
  } else {
    axis = a.z <= a.y ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  }
  return glm::normalize(glm::cross(d, axis));
}

} // namespace

// Script codes differ from the enum's own values (Player is 1 there and 4 here), so a cast cannot
// replace the switch. 0 is left for a value outside the enum.
uint8_t projectileSourceScriptCode(EProjectileSourceType eType) {
  switch (eType) {
  case EProjectileSourceType::Shape:
    return 1;
  case EProjectileSourceType::Harvestable:
    return 2;
  case EProjectileSourceType::UnitCharacter:
    return 3;
  case EProjectileSourceType::Player:
    return 4;
  case EProjectileSourceType::Unit:
    return 5;
  }
  return 0;
}

Vec3 projectilePositionAt(const ProjectileDefinition& definition, const FiredProjectile& projectile,
                          const Vec3& start, float fSeconds) {
  Vec3 position = start + projectile.velocity * fSeconds;
  if (definition.enableGravity) position.z -= 5.0f * fSeconds * fSeconds;
  return position;
}

Vec3 projectilePathAtTicks(const ProjectileDefinition& definition, const FiredProjectile& projectile,
                           int64_t iTicks) {
  const float n = static_cast<float>(iTicks);
  Vec3 position = projectile.startPosition + projectile.velocity * (n * kTickSeconds);
  // The factor is 5 * 0.025^2: after 40 ticks, one second, the drop is 0.003125 * 1600 = 5, as in
  // projectilePositionAt.
  if (definition.enableGravity) position.z -= 0.0031250003f * n * n;
  return position;
}

float angleBetween(const Vec3& a, const Vec3& b) {
  const float fLengths = glm::length(a) * glm::length(b);
  if (fLengths == 0.0f) return 0.0f;
  // Rounding can push the quotient just past 1, for which acos gives NaN.
  return std::acos(std::clamp(glm::dot(a, b) / fLengths, -1.0f, 1.0f));
}

Vec3 batchSpreadDirection(const Vec3& velocity, uint32_t uBatchIndex, uint32_t uBatchSize, uint32_t uTick) {
  if (!(uBatchIndex < uBatchSize)) RW_ASSERT_TEXT("uBatchIndex < uBatchSize");
  const float fSpeed = glm::length(velocity);
  if (uBatchSize < 2 || fSpeed < 1.1920929e-7f) return velocity;
  // Index 0 of a batch of 3 at tick 100 gives s = 103. Changing this sum or the two offsets
  // changes the spread, so machines would have to change together to agree.
  const uint32_t s = uTick + uBatchIndex + uBatchSize;
  std::mt19937 tiltGenerator(s + 1604u);
  const double dTilt = std::clamp(normalDraw(tiltGenerator, 0.0, 4.0), -20.0, 20.0);
  std::mt19937 rollGenerator(s + 4504u);
  const uint32_t uRoll = static_cast<uint32_t>(rollGenerator() >> 17); // 0 .. 32767
  // The factor is pi / 32767, so the roll covers half a turn. The tilt has either sign, which
  // fills the other half.
  const float fRoll = static_cast<float>(uRoll) * 9.587672516830327e-5f;
  const Vec3 d = velocity / fSpeed;
  // The tilt must come first, since rolling d about itself would leave it unchanged.
  Vec3 result = rotateAbout(d, tiltAxisOf(d), static_cast<float>(dTilt * kPi / 180.0));
  result = rotateAbout(result, d, fRoll);
  return result * fSpeed;
}

Vec3 gunSpreadDirection(const Vec3& direction, double dSpreadDegrees) {
  static std::mt19937 s_generator(static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count() +
      53226049));
  const float fLength = glm::length(direction);
  if (fLength < 1.1920929e-7f) return direction;
  // The deviation is a fifth of the spread: 10 degrees gives a deviation of 2, cut at 10 either
  // way. The spread must not be negative, as clamp needs its lower bound first.
  const double dTilt =
      std::clamp(normalDraw(s_generator, 0.0, dSpreadDegrees * 0.2), -dSpreadDegrees, dSpreadDegrees);
  const float fRoll = static_cast<float>(std::rand() % 32768) * 9.587672516830327e-5f;
  const Vec3 d = direction / fLength;
  // Turns the unnormalised direction, so its length carries through; only the axes need d.
  Vec3 result = rotateAbout(direction, tiltAxisOf(d), static_cast<float>(dTilt * kPi / 180.0));
  return rotateAbout(result, d, fRoll);
}

// The first solution is the flatter arc, the second the steeper. With v = 10, g = 10 and a level
// target 5 away, e is 7500 and the angles are 15 and 75 degrees; at distance 10, e is 0 and both
// merge at 45. Outputs without a solution are left untouched, so callers must check the count.
int solveBallisticArc(const Vec3& from, const Vec3& to, float v, float g, Vec3& first, Vec3& second) {
  const float dx = to.x - from.x;
  const float dy = to.y - from.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  const float dz = to.z - from.z;
  const float v2 = v * v;
  const float e = v2 * v2 - g * (g * d * d + 2.0f * dz * v2);
  // Written as a negation so that a NaN also counts as out of reach.
  if (!(e >= 0.0f)) return 0;
  const float a1 = std::atan2(v2 - std::sqrt(e), g * d);
  const float a2 = std::atan2(v2 + std::sqrt(e), g * d);
  // A target straight above or below has no horizontal heading, and dividing by d would give NaN.
  const Vec3 horizontal = d > 0.0f ? Vec3(dx / d, dy / d, 0.0f) : Vec3(0.0f);
  first = v * (std::cos(a1) * horizontal + std::sin(a1) * Vec3(0, 0, 1));
  if (a1 != a2) {
    second = v * (std::cos(a2) * horizontal + std::sin(a2) * Vec3(0, 0, 1));
    return 2;
  }
  return 1;
}

Quat rotationOnto(const Vec3& axis, const Vec3& direction) {
  const float fLengths = glm::length(axis) * glm::length(direction);
  if (fLengths == 0.0f) return Quat(1, 0, 0, 0);
  const Vec3 cross = glm::cross(axis, direction);
  const float fCrossLength = glm::length(cross);
  const float fAngle = std::acos(std::clamp(glm::dot(axis, direction) / fLengths, -1.0f, 1.0f));
  // Without a cross product there is no axis to normalise, so the identity is returned.
  if (fCrossLength == 0.0f) return Quat(1, 0, 0, 0);
  return glm::angleAxis(fAngle, cross / fCrossLength);
}
