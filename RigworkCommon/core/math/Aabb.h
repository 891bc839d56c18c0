#pragma once
// Axis-aligned box: empty, infinite or finite with its minimum and maximum corners.
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>

struct Aabb {
  enum State : uint32_t { Empty = 0, Infinite = 1, Finite = 2 };

  Vec3 m_min{0.0f};
  Vec3 m_max{0.0f};
  uint32_t m_uState = Empty;

  static Aabb fromMinMax(const Vec3& min, const Vec3& max) { return Aabb{min, max, Finite}; }
  // The finite box of eight points (a turned box's corners): their component-wise extremes.
  static Aabb fromPoints(const std::array<Vec3, 8>& points) {
    Aabb box{points[0], points[0], Finite};
    for (const Vec3& p : points) {
      box.m_min = glm::min(box.m_min, p);
      box.m_max = glm::max(box.m_max, p);
    }
    return box;
  }

  // Grows the box to hold other; an empty other changes nothing, an infinite box stays infinite.
  void merge(const Aabb& other) {
    if (other.m_uState == Empty || m_uState == Infinite) return;
    if (other.m_uState == Infinite || m_uState == Empty) {
      *this = other;
      return;
    }
    m_min = glm::min(m_min, other.m_min);
    m_max = glm::max(m_max, other.m_max);
  }

  friend bool operator==(const Aabb& a, const Aabb& b) {
    if (a.m_uState != b.m_uState) return false;
    return a.m_uState != Finite || (a.m_min == b.m_min && a.m_max == b.m_max);
  }
};

inline constexpr Aabb NullAabb{};
