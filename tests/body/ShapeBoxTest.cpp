// Block boxes: turning a box by a child shape's orientation, and how two placed boxes meet.
#include "body/ShapeBox.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <string>

namespace shape_box_test {

namespace {

struct RotateCase {
  const char* szName;
  ShapeBox box;
  Vec3i zAxis, xAxis;
  ShapeBox expected;
};

class ShapeBoxRotate : public ::testing::TestWithParam<RotateCase> {};

TEST_P(ShapeBoxRotate, TurnsSizeAndFaces) {
  const RotateCase& c = GetParam();
  const ShapeBox turned = ShapeBox::rotate(c.box, c.zAxis, c.xAxis);
  EXPECT_EQ(turned.ivSize, c.expected.ivSize);
  EXPECT_EQ(int(turned.uFaceMask), int(c.expected.uFaceMask));
}

INSTANTIATE_TEST_SUITE_P(
    Box, ShapeBoxRotate,
    ::testing::Values(
        RotateCase{"DefaultAxesKeepTheBox", {{2, 1, 3}, 0x15}, {0, 0, 1}, {1, 0, 0}, {{2, 1, 3}, 0x15}},
        // z to +Y with x kept: x->x, y->-z, z->y.
        RotateCase{"ZUpToY", {{2, 1, 3}, 63}, {0, 1, 0}, {1, 0, 0}, {{2, 3, -1}, 63}},
        RotateCase{"AllFacesStayAllFaces", {{1, 2, 3}, 63}, {-1, 0, 0}, {0, 0, 1}, {{-3, 2, 1}, 63}},
        // The only face +X, turned half a turn about z: it faces -X, and the size's x flips.
        RotateCase{"PlusXFaceBecomesMinusX", {{2, 1, 1}, 0x08}, {0, 0, 1}, {-1, 0, 0}, {{-2, -1, 1}, 0x01}},
        // A slant (-X, -Y, -Z, +X) a quarter turn about z: -X faces -Y, -Y faces +X, +X faces +Y.
        RotateCase{"SlantQuarterTurn", {{1, 1, 1}, 15}, {0, 0, 1}, {0, 1, 0}, {{-1, 1, 1}, 0x1E}},
        // Axes that are no orientation (parallel) leave the box alone.
        RotateCase{"ParallelAxesRefused", {{2, 1, 1}, 0x08}, {1, 0, 0}, {1, 0, 0}, {{2, 1, 1}, 0x08}},
        RotateCase{"LongAxisRefused", {{2, 1, 1}, 0x08}, {0, 0, 2}, {1, 0, 0}, {{2, 1, 1}, 0x08}}),
    NameField<&RotateCase::szName>());

struct ContactCase {
  const char* szName;
  ShapeBox a;
  Vec3i posA;
  ShapeBox b;
  Vec3i posB;
  int iExpected;
};

class ShapeBoxContact : public ::testing::TestWithParam<ContactCase> {};

TEST_P(ShapeBoxContact, TellsApartFaceAndOverlap) {
  const ContactCase& c = GetParam();
  EXPECT_EQ(ShapeBox::testContact(c.a, c.posA, c.b, c.posB), c.iExpected);
  // The answer does not depend on which box is asked first.
  EXPECT_EQ(ShapeBox::testContact(c.b, c.posB, c.a, c.posA), c.iExpected);
}

const ShapeBox kUnit{{1, 1, 1}, 63};

INSTANTIATE_TEST_SUITE_P(
    Box, ShapeBoxContact,
    ::testing::Values(
        ContactCase{"FaceNeighbours", kUnit, {0, 0, 0}, kUnit, {1, 0, 0}, 1},
        ContactCase{"EdgeOnly", kUnit, {0, 0, 0}, kUnit, {1, 1, 0}, 0},
        ContactCase{"CornerOnly", kUnit, {0, 0, 0}, kUnit, {1, 1, 1}, 0},
        ContactCase{"SameCell", kUnit, {0, 0, 0}, kUnit, {0, 0, 0}, 2},
        ContactCase{"Apart", kUnit, {0, 0, 0}, kUnit, {2, 0, 0}, 0},
        // A's +X face is missing: touching, but no contact.
        ContactCase{"MissingFacingFace", {{1, 1, 1}, 63 & ~0x08}, {0, 0, 0}, kUnit, {1, 0, 0}, 0},
        // A missing face elsewhere does not matter.
        ContactCase{"OtherFaceMissing", {{1, 1, 1}, 63 & ~0x01}, {0, 0, 0}, kUnit, {1, 0, 0}, 1},
        // Size (-2, 1, 1) at x 3 covers x 1..3: overlaps cell 2, touches cell 3.
        ContactCase{"NegativeSizeOverlaps", {{-2, 1, 1}, 63}, {3, 0, 0}, kUnit, {2, 0, 0}, 2},
        ContactCase{"NegativeSizeTouches", {{-2, 1, 1}, 63}, {3, 0, 0}, kUnit, {3, 0, 0}, 1},
        ContactCase{"NegativeSizeBelow", {{-2, 1, 1}, 63}, {3, 0, 0}, kUnit, {0, 0, 0}, 1},
        ContactCase{"LongBoxUnderRow", {{4, 1, 1}, 63}, {0, 0, 0}, {{1, 1, 1}, 63}, {2, 0, 1}, 1}),
    NameField<&ContactCase::szName>());

TEST(ShapeBoxContactOnAxis, AFaceCountsOnlyAcrossTheBuildAxis) {
  const ShapeBox unit{{1, 1, 1}, 63};
  EXPECT_EQ(ShapeBox::testContactOnAxis(unit, {0, 0, 0}, unit, {0, 1, 0}, 1), 1);
  EXPECT_EQ(ShapeBox::testContactOnAxis(unit, {0, 0, 0}, unit, {1, 0, 0}, 1), 0);
  EXPECT_EQ(ShapeBox::testContactOnAxis(unit, {0, 0, 0}, unit, {0, 0, 0}, 1), 2);
}

TEST(ShapeBoxIntersect, GivesTheOverlapCornersAndAnEmptyOneForBoxesApart) {
  struct Case {
    const char* szWhat;
    ShapeBox boxA;
    Vec3i posA;
    ShapeBox boxB;
    Vec3i posB;
    Vec3i lower, upper;
  };
  const Case arrCases[] = {
      {"overlapping", {{2, 2, 2}}, {0, 0, 0}, {{2, 2, 2}}, {1, 1, 0}, {1, 1, 0}, {2, 2, 2}},
      {"a negative extent reaches below its position",
       {{-2, 1, 1}},
       {5, 0, 0},
       {{4, 1, 1}},
       {0, 0, 0},
       {3, 0, 0},
       {4, 1, 1}},
      {"touching faces share no volume",
       {{1, 1, 1}},
       {0, 0, 0},
       {{1, 1, 1}},
       {1, 0, 0},
       {1, 0, 0},
       {1, 1, 1}},
      {"apart on x", {{1, 1, 1}}, {0, 0, 0}, {{1, 1, 1}}, {3, 0, 0}, {3, 0, 0}, {1, 1, 1}},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szWhat);
    Vec3i lower, upper;
    ShapeBox::intersect(c.boxA, c.posA, c.boxB, c.posB, lower, upper);
    EXPECT_EQ(lower, c.lower);
    EXPECT_EQ(upper, c.upper);
  }
}

} // namespace

} // namespace shape_box_test
