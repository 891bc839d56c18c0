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

  // Grows the box to hold other; an empty other changes nothing, an infinite box stays infinite,
  // an infinite other makes it infinite (its corners kept), an empty box takes the other.
  void merge(const Aabb& other) {
    if (other.m_uState == Empty || m_uState == Infinite) return;
    if (m_uState == Empty) {
      *this = other;
      return;
    }
    if (other.m_uState == Infinite) {
      m_uState = Infinite;
      return;
    }
    m_min = glm::min(m_min, other.m_min);
    m_max = glm::max(m_max, other.m_max);
  }
  // Grows the box to hold the other's corners whatever either state says; an empty box takes the
  // other's corners. Either way the box is finite after (an infinite one stays infinite).
  void mergeFinite(const Aabb& other) {
    if (m_uState == Empty) {
      *this = Aabb{other.m_min, other.m_max, Finite};
      return;
    }
    m_min = glm::min(m_min, other.m_min);
    m_max = glm::max(m_max, other.m_max);
  }
  // Whether the boxes overlap in the ground plane (x and y; height is not compared), touching
  // counting as overlap: never for an empty box, always for an infinite one.
  bool intersects(const Aabb& other) const {
    if (m_uState == Empty || other.m_uState == Empty) return false;
    if (m_uState == Infinite || other.m_uState == Infinite) return true;
    return other.m_max.x >= m_min.x && other.m_min.x <= m_max.x && other.m_max.y >= m_min.y &&
           other.m_min.y <= m_max.y;
  }

  // An empty box becomes the point (finite), a finite one grows to hold it, an infinite one stays.
  void addPoint(const Vec3& p) {
    if (m_uState == Infinite) return;
    if (m_uState == Empty) {
      *this = Aabb{p, p, Finite};
      return;
    }
    m_min = glm::min(m_min, p);
    m_max = glm::max(m_max, p);
  }
  // The box of the eight corners of a finite box transformed by the matrix (finite), each
  // coordinate kept within the float range (a matrix that throws a corner beyond it leaves the box
  // at its edge, not infinite); an empty or infinite box keeps its state.
  static Aabb transform(const Aabb& box, const glm::mat4& matrix) {
    if (box.m_uState != Finite) return box;
    constexpr float kLimit = 3.4028235e38f;
    std::array<Vec3, 8> points;
    for (int i = 0; i < 8; ++i) {
      const Vec3 corner((i & 1) ? box.m_max.x : box.m_min.x, (i & 2) ? box.m_max.y : box.m_min.y,
                        (i & 4) ? box.m_max.z : box.m_min.z);
      points[size_t(i)] = glm::clamp(Vec3(matrix * glm::vec4(corner, 1.0f)), Vec3(-kLimit), Vec3(kLimit));
    }
    return fromPoints(points);
  }

  friend bool operator==(const Aabb& a, const Aabb& b) {
    if (a.m_uState != b.m_uState) return false;
    return a.m_uState != Finite || (a.m_min == b.m_min && a.m_max == b.m_max);
  }
};

inline constexpr Aabb NullAabb{};
