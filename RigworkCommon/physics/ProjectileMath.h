#pragma once
// Closed-form projectile paths and the direction spreads of firings.
#include "core/math/MathTypes.h"

#include <cstdint>

struct FiredProjectile;
struct ProjectileDefinition;

// start + velocity * t, with 5 t^2 taken off z when the definition has gravity.
Vec3 projectilePositionAt(const ProjectileDefinition& definition, const FiredProjectile& projectile,
                          const Vec3& start, float fSeconds);
// The position after a whole number of ticks of the current flight segment.
Vec3 projectilePathAtTicks(const ProjectileDefinition& definition, const FiredProjectile& projectile,
                           int64_t iTicks);

float angleBetween(const Vec3& a, const Vec3& b);

// The same velocity on every machine for one projectile of a batch: depends only on its inputs.
Vec3 batchSpreadDirection(const Vec3& velocity, uint32_t uBatchIndex, uint32_t uBatchSize, uint32_t uTick);
// A random deflection within the spread (degrees); differs between machines and calls.
Vec3 gunSpreadDirection(const Vec3& direction, double dSpreadDegrees);
// Launch velocities that reach a target at a speed under gravity g: 0, 1 or 2 solutions.
int solveBallisticArc(const Vec3& from, const Vec3& to, float fSpeed, float fGravity, Vec3& first,
                      Vec3& second);
// The shortest rotation turning an axis onto a direction (about their normalised cross product).
Quat rotationOnto(const Vec3& axis, const Vec3& direction);
