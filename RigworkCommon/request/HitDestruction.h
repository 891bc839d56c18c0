#pragma once
// Destruction of a child shape by one projectile or melee hit, on the host: the attack's table gives
// a chance per quality level of the shape's definition and, optionally, a radius. Without a radius
// only the hit block cell or the hit part goes; with one, a uniform explosion of the shape's quality
// level breaks what the radius reaches. Like explosions it only queues destroy requests.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <functional>
#include <map>

class ChildShape;

struct HitDestructionTable {
  std::map<int32_t, float> mapChanceByLevel; // quality level -> chance in [0, 1]
  float fRadius = -1.0f;                     // metres; below 1.1920929e-7: no radius
};

// The draws of the chance: 32-bit outputs, each taken times 2^-32.
using HitRandomSource = std::function<uint32_t()>;

// False when the shape has no definition, is indestructible (quality level 0 or less), the table has
// no chance for its level, the draw misses, or the shape is in no body; true when destruction was
// queued. Without a source the engine's shared generator draws.
bool tryDestroyByHit(const ChildShape& shape, const Vec3& hitPoint, const Vec3& hitDirection,
                     const HitDestructionTable& table, const HitRandomSource& fnRandom = {});
