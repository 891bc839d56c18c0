#pragma once
// An integer rigid transform of the 0.25 m build grid: a rotation whose columns are the unit axes
// x, y and z, and a translation in cells. It maps one body's grid into another's, so a creation
// can be placed on a body cell for cell. Points here are lattice corners (a shape's origin corner,
// a box's min and max); cells are the unit boxes [c, c + 1), which land on the cell whose lowest
// corner they end up at.
#include "core/math/Vec3.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

struct GridTransform {
  Vec3i xAxis{1, 0, 0};
  Vec3i yAxis{0, 1, 0};
  Vec3i zAxis{0, 0, 1};
  Vec3i position{0, 0, 0};

  static bool isUnitAxis(const Vec3i& v) { return std::abs(v.x) + std::abs(v.y) + std::abs(v.z) == 1; }
  static Vec3i cross(const Vec3i& a, const Vec3i& b) {
    return Vec3i(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  }

  // A proper rotation: three unit axes with y = z x x (so x, y, z are right-handed).
  bool isValid() const { return isUnitAxis(xAxis) && isUnitAxis(zAxis) && yAxis == cross(zAxis, xAxis); }

  Vec3i rotate(const Vec3i& v) const { return Vec3i(xAxis * v.x + yAxis * v.y + zAxis * v.z); }
  Vec3i applyToPoint(const Vec3i& p) const { return Vec3i(rotate(p) + position); }
  Vec3i applyToCell(const Vec3i& c) const {
    const Vec3i a = applyToPoint(c), b = applyToPoint(Vec3i(c + Vec3i(1, 1, 1)));
    return Vec3i(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
  }
  // The box [min, max) moved and turned, given again as [min, max).
  void applyToBox(Vec3i& min, Vec3i& max) const {
    const Vec3i a = applyToPoint(min), b = applyToPoint(max);
    min = Vec3i(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    max = Vec3i(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
  }
};
