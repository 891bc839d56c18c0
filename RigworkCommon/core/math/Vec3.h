#pragma once
// Integer vectors of the build grid (cells of 0.25 m) and their axis codes, and the vector
// comparison that treats NaN components as equal.
#include "core/math/MathTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>

#include <glm/vec3.hpp>

// Three signed 32-bit integers; glm's integer vector arithmetic applies.
struct Vec3i : glm::ivec3 {
  constexpr Vec3i() : glm::ivec3(0) {}
  constexpr Vec3i(int32_t iX, int32_t iY, int32_t iZ) : glm::ivec3(iX, iY, iZ) {}
  constexpr Vec3i(const glm::ivec3& v) : glm::ivec3(v) {} // NOLINT: glm results convert back

  // Axis codes: 1, 2, 3 for +X, +Y, +Z and -1, -2, -3 (bytes 255, 254, 253) for -X, -Y, -Z.
  // Any other code asserts "!\"Invalid fromAxis value\"" and gives the fallback.
  static Vec3i fromAxis(int8_t iCode, const Vec3i& fallback);
  // The code of a unit axis vector (exact components); any other vector asserts
  // "!\"Not an axis\"" and gives 0.
  static int8_t toAxis(const Vec3i& vector);
};

struct Vec3iHash {
  size_t operator()(const Vec3i& v) const noexcept {
    uint64_t h = static_cast<uint32_t>(v.x);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(v.y);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(v.z);
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

template <> struct std::hash<Vec3i> : Vec3iHash {};

// True when any component is strictly less or strictly greater than the other's; NaN components
// count as equal.
inline bool vecDiffers(const Vec3& a, const Vec3& b) {
  return a.x < b.x || a.x > b.x || a.y < b.y || a.y > b.y || a.z < b.z || a.z > b.z;
}
