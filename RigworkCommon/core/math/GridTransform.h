#pragma once
// An integer rigid transform of the 0.25 m build grid: a rotation whose columns are the unit axes
// x, y and z, and a translation in cells. It maps one body's grid into another's, so a creation
// can be placed on a body cell for cell. Points here are lattice corners (a shape's origin corner,
// a box's min and max); cells are the unit boxes [c, c + 1), which land on the cell whose lowest
// corner they end up at.
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

// v turned n quarter turns about the unit grid axis k (right-handed; n taken modulo 4, so -1 is
// three turns). An axis that is not a unit grid axis leaves v as it is.
inline Vec3i rotateQuarterTurns(const Vec3i& v, const Vec3i& k, int32_t n) {
  if (std::abs(k.x) + std::abs(k.y) + std::abs(k.z) != 1) return v;
  const int32_t iTurns = ((n % 4) + 4) % 4;
  static constexpr int32_t kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
  const int32_t iDot = k.x * v.x + k.y * v.y + k.z * v.z;
  const Vec3i along(k * iDot);
  const Vec3i cross(k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x);
  return Vec3i((v - along) * kCos[iTurns] + along + cross * kSin[iTurns]);
}

struct GridTransform {
  Vec3i xAxis{1, 0, 0};
  Vec3i yAxis{0, 1, 0};
  Vec3i zAxis{0, 0, 1};
  Vec3i position{0, 0, 0};

  // Counted per component: axes come from outside (a client's weld), and no sum of theirs may
  // overflow.
  static bool isUnitAxis(const Vec3i& v) {
    int iUnits = 0;
    for (const int32_t iComponent : {v.x, v.y, v.z}) {
      if (iComponent == 1 || iComponent == -1)
        ++iUnits;
      else if (iComponent != 0)
        return false;
    }
    return iUnits == 1;
  }
  static Vec3i cross(const Vec3i& a, const Vec3i& b) {
    return Vec3i(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  }

  // The grid's own frame turned n quarter turns about a unit grid axis, not moved.
  static GridTransform fromAxisRotation(int32_t iQuarterTurns, const Vec3i& axis) {
    GridTransform t;
    t.xAxis = rotateQuarterTurns(Vec3i(1, 0, 0), axis, iQuarterTurns);
    t.yAxis = rotateQuarterTurns(Vec3i(0, 1, 0), axis, iQuarterTurns);
    t.zAxis = rotateQuarterTurns(Vec3i(0, 0, 1), axis, iQuarterTurns);
    return t;
  }
  // The grid transform nearest to a rigid transform in metres (rotation entries and the origin in
  // cells rounded half away from zero). False, with the identity, when an entry is not finite or
  // the result is no grid rotation.
  static bool fromTransform(const Mat3& rotation, const Vec3& origin, GridTransform& out) {
    out = GridTransform();
    auto rounded = [](float f, int32_t& i) {
      if (!std::isfinite(f) || std::fabs(f) > 2e9f) return false;
      i = int32_t(f >= 0.0f ? f + 0.5f : f - 0.5f);
      return true;
    };
    GridTransform t;
    for (int c = 0; c < 3; ++c) {
      Vec3i& axis = c == 0 ? t.xAxis : (c == 1 ? t.yAxis : t.zAxis);
      for (int r = 0; r < 3; ++r)
        if (!rounded(rotation[c][r], axis[r])) return false;
      if (!rounded(origin[c] * 4.0f, t.position[c])) return false;
    }
    if (!t.isValid()) return false;
    out = t;
    return true;
  }
  // The same from a 4x4 matrix in column order (columns 0-2 the rotation, column 3 the origin in
  // metres); the bottom row is not read. False, with the identity, as above.
  static bool fromMatrix(const glm::mat4& m, GridTransform& out) {
    return fromTransform(Mat3(glm::mat3(m)), Vec3(m[3].x, m[3].y, m[3].z), out);
  }
  // a x b: b first, then a.
  static GridTransform multiply(const GridTransform& a, const GridTransform& b) {
    GridTransform t;
    t.xAxis = a.rotate(b.xAxis);
    t.yAxis = a.rotate(b.yAxis);
    t.zAxis = a.rotate(b.zAxis);
    t.position = a.applyToPoint(b.position);
    return t;
  }
  // The rotation transposed and the shift taken back.
  GridTransform inverse() const {
    GridTransform t;
    t.xAxis = Vec3i(xAxis.x, yAxis.x, zAxis.x);
    t.yAxis = Vec3i(xAxis.y, yAxis.y, zAxis.y);
    t.zAxis = Vec3i(xAxis.z, yAxis.z, zAxis.z);
    t.position = Vec3i(-t.rotate(position));
    return t;
  }
  // The rotation as a float matrix (columns x, y, z) and the shift in metres.
  Mat3 toRotation() const { return Mat3(glm::mat3(Vec3(xAxis), Vec3(yAxis), Vec3(zAxis))); }
  Vec3 toOrigin() const { return Vec3(position) * 0.25f; }

  friend bool operator==(const GridTransform& a, const GridTransform& b) {
    return a.xAxis == b.xAxis && a.yAxis == b.yAxis && a.zAxis == b.zAxis && a.position == b.position;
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
