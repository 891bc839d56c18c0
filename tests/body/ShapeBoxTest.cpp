// Turning a shape's cell box by a child shape's orientation and testing how two placed boxes meet.
#include "body/ShapeBox.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(ShapeBox, RotateTurnsTheSizeWithItsSignAndMovesEveryFace) {
  struct Case {
    const char* szName;
    ShapeBox box;
    Vec3i zAxis, xAxis;
    Vec3i size;
    uint8_t uMask;
  };
  const Case arrCases[] = {
      {"default axes: unchanged", {{2, 1, 3}, 0x15}, {0, 0, 1}, {1, 0, 0}, {2, 1, 3}, 0x15},
      {"z onto +Y: y goes to -z", {{2, 1, 3}, 63}, {0, 1, 0}, {1, 0, 0}, {2, 3, -1}, 63},
      {"only +X, x onto -X: only -X", {{2, 1, 1}, 0x08}, {0, 0, 1}, {-1, 0, 0}, {-2, -1, 1}, 0x01},
      // The slant's faces (-X, -Y, -Z, +X) with z onto +Y, x kept: -Y goes to +Z, -Z to -Y.
      {"slant faces tipped onto +Y",
       {{1, 1, 1}, ShapeBox::kSlantFaces},
       {0, 1, 0},
       {1, 0, 0},
       {1, 1, -1},
       0x01 | 0x08 | 0x02 | 0x20},
      // Quarter turn about z: x onto +Y, so +X goes to +Y and -Y to +X.
      {"quarter turn about z", {{3, 1, 1}, 0x08 | 0x02}, {0, 0, 1}, {0, 1, 0}, {-1, 3, 1}, 0x10 | 0x08},
  };
  for (const Case& c : arrCases) {
    const ShapeBox out = ShapeBox::rotate(c.box, c.zAxis, c.xAxis);
    EXPECT_EQ(out.ivSize, c.size) << c.szName;
    EXPECT_EQ(int(out.uFaceMask), int(c.uMask)) << c.szName;
  }
}

TEST(ShapeBox, AllFacesStayAllFacesUnderEveryOrientation) {
  const Vec3i axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  int iOrientations = 0;
  for (const Vec3i& z : axes)
    for (const Vec3i& x : axes) {
      if (z.x * x.x + z.y * x.y + z.z * x.z != 0) continue;
      ++iOrientations;
      const ShapeBox out = ShapeBox::rotate(ShapeBox{{1, 2, 3}, 63}, z, x);
      EXPECT_EQ(int(out.uFaceMask), 63);
      // A permutation with signs keeps the absolute sizes 1, 2, 3.
      EXPECT_EQ(std::abs(out.ivSize.x) + std::abs(out.ivSize.y) + std::abs(out.ivSize.z), 6);
      EXPECT_EQ(std::abs(out.ivSize.x * out.ivSize.y * out.ivSize.z), 6);
    }
  EXPECT_EQ(iOrientations, 24);
}

TEST(ShapeBox, TestContactApartTouchingOrOverlapping) {
  struct Case {
    const char* szName;
    ShapeBox a;
    Vec3i posA;
    ShapeBox b;
    Vec3i posB;
    int iExpected;
  };
  const ShapeBox unit{{1, 1, 1}, 63};
  const Case arrCases[] = {
      {"face to face along x", unit, {0, 0, 0}, unit, {1, 0, 0}, 1},
      {"b below a along x", unit, {1, 0, 0}, unit, {0, 0, 0}, 1},
      {"edge only", unit, {0, 0, 0}, unit, {1, 1, 0}, 0},
      {"corner only", unit, {0, 0, 0}, unit, {1, 1, 1}, 0},
      {"same cell", unit, {0, 0, 0}, unit, {0, 0, 0}, 2},
      {"a gap of one cell", unit, {0, 0, 0}, unit, {2, 0, 0}, 0},
      {"a lacks its +X face", {{1, 1, 1}, 63 & ~0x08}, {0, 0, 0}, unit, {1, 0, 0}, 0},
      {"b lacks its -X face", unit, {0, 0, 0}, {{1, 1, 1}, 63 & ~0x01}, {1, 0, 0}, 0},
      {"missing faces elsewhere do not matter",
       {{1, 1, 1}, 0x08},
       {0, 0, 0},
       {{1, 1, 1}, 0x01},
       {1, 0, 0},
       1},
      // Size (-2, 1, 1) at x 3 covers x 1..3: it touches a cell at x 0 and overlaps one at x 2.
      {"negative size touches below", {{-2, 1, 1}, 63}, {3, 0, 0}, unit, {0, 0, 0}, 1},
      {"negative size overlaps inside", {{-2, 1, 1}, 63}, {3, 0, 0}, unit, {2, 0, 0}, 2},
      {"negative size apart above", {{-2, 1, 1}, 63}, {3, 0, 0}, unit, {4, 0, 0}, 0},
      {"long box beside a short one", {{4, 1, 1}, 63}, {0, 0, 0}, unit, {2, 1, 0}, 1},
  };
  for (const Case& c : arrCases)
    EXPECT_EQ(ShapeBox::testContact(c.a, c.posA, c.b, c.posB), c.iExpected) << c.szName;
}

} // namespace
