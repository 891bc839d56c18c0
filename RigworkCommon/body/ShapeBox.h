#pragma once
// The integer box of a collision shape on the 0.25 m body grid: its size in cells and the faces
// through which it can touch other shapes. A box belongs to a position (the child shape's origin
// cell), which is not part of it; along each axis it covers the cells from position + min(size, 0)
// up to, but not including, position + max(size, 0). After a turn a size component may be
// negative: the box then reaches from its position toward the negative side.
//
// Threads: pure functions, any thread.
#include "core/math/Vec3.h"

#include <cstdint>

struct ShapeBox {
  // Face bits: bit i is the face on the minimum side of axis i (-X, -Y, -Z), bit 3 + i the face on
  // the maximum side (+X, +Y, +Z).
  static constexpr uint8_t kAllFaces = 63;
  // Slant blocks stick on their three minimum faces and +X.
  static constexpr uint8_t kSlantFaces = 15;

  Vec3i ivSize{1, 1, 1};
  uint8_t uFaceMask = kAllFaces;

  // Contact results.
  static constexpr int kApart = 0;   // apart, or meeting only along an edge or at a corner
  static constexpr int kFace = 1;    // touching on exactly one face, both facing faces present
  static constexpr int kOverlap = 2; // sharing volume

  // Whether z and x are perpendicular unit grid axes (an orientation a child shape may take).
  static bool isValidOrientation(const Vec3i& zAxis, const Vec3i& xAxis);
  // The box turned by a child shape's orientation (rotation columns x, z x x, z): the signed size
  // and the faces moved to where their outward normals point. Axes that are not a valid
  // orientation leave the box as it is.
  static ShapeBox rotate(const ShapeBox& box, const Vec3i& zAxis, const Vec3i& xAxis);
  // How two placed boxes meet (kApart, kFace, kOverlap). A face contact needs both facing faces in
  // the masks; a missing one makes the touch count as apart.
  static int testContact(const ShapeBox& boxA, const Vec3i& posA, const ShapeBox& boxB, const Vec3i& posB);
  // As testContact, but a face contact counts only across iAxis (0 x, 1 y, 2 z); one across another
  // axis counts as apart.
  static int testContactOnAxis(const ShapeBox& boxA, const Vec3i& posA, const ShapeBox& boxB,
                               const Vec3i& posB, int iAxis);
  // The overlap of two placed boxes as corners [lower, upper): on each axis the larger low side
  // and the smaller high side. Boxes apart on an axis give lower above upper there (the caller
  // tests for it); boxes that only touch give lower equal to upper.
  static void intersect(const ShapeBox& boxA, const Vec3i& posA, const ShapeBox& boxB, const Vec3i& posB,
                        Vec3i& lower, Vec3i& upper);
  // The cells [min, max) the box covers at a position.
  void getCellRange(const Vec3i& position, Vec3i& min, Vec3i& max) const;
};
