#pragma once
// The integer box of a collision shape on its body's grid: its size in cells and the faces through
// which it touches other shapes. Turning a box by a child shape's orientation and testing how two
// placed boxes meet are what face neighbours, merges, welds, joints and cuts are built on.
#include "core/math/Vec3.h"

#include <cstdint>

struct ShapeBox {
  // Face mask bits: bit i is the minimum face of axis i (-X, -Y, -Z), bit 3 + i its maximum face.
  static constexpr uint8_t kAllFaces = 63;
  // A slant block touches through its three minimum faces and +X only.
  static constexpr uint8_t kSlantFaces = 15;

  // Size in cells along x, y, z. After a rotation a component may be negative: the box then runs
  // from its position towards the negative side.
  Vec3i ivSize{1, 1, 1};
  uint8_t uFaceMask = kAllFaces;

  // The box turned by an orientation given as its z and x axes (unit grid axes, perpendicular;
  // y = z x x). The size is turned with its sign and every face moves to where its normal points.
  static ShapeBox rotate(const ShapeBox& box, const Vec3i& zAxis, const Vec3i& xAxis);

  // How two placed boxes meet: 0 apart (or only along an edge or at a corner, or against a face one
  // of them lacks), 1 touching on exactly one face with both facing faces present, 2 overlapping.
  static int testContact(const ShapeBox& a, const Vec3i& posA, const ShapeBox& b, const Vec3i& posB);
};
