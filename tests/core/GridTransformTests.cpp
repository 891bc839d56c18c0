// Integer transforms of the build grid: quarter turns, products, inverses, and the nearest grid
// transform of a rigid transform.
#include "core/math/GridTransform.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <limits>

namespace grid_transform_tests {

namespace {

TEST(GridTransformOps, QuarterTurnsAboutAnAxis) {
  struct Case {
    Vec3i v, axis;
    int32_t n;
    Vec3i expected;
  };
  for (const Case& c :
       {Case{{1, 0, 0}, {0, 0, 1}, 1, {0, 1, 0}}, Case{{1, 0, 0}, {0, 0, 1}, -1, {0, -1, 0}},
        Case{{1, 0, 0}, {0, 0, 1}, 4, {1, 0, 0}}, Case{{1, 0, 0}, {0, 0, 1}, 2, {-1, 0, 0}},
        Case{{0, 0, 3}, {0, 0, 1}, 1, {0, 0, 3}}, // along the axis: unchanged
        Case{{0, 1, 0}, {-1, 0, 0}, 1, {0, 0, -1}}, Case{{2, 3, 5}, {0, 1, 0}, -5, {-5, 3, 2}},
        Case{{1, 2, 3}, {1, 1, 0}, 1, {1, 2, 3}}}) // no unit axis: left alone
    EXPECT_EQ(rotateQuarterTurns(c.v, c.axis, c.n), c.expected)
        << c.v.x << c.v.y << c.v.z << " about " << c.axis.x << c.axis.y << c.axis.z << " x" << c.n;
}

// Axes from outside: only one component of 1 or -1 and two of 0 make a unit axis, whatever the
// others hold (large values once overflowed their sum).
TEST(GridTransformOps, OnlyAUnitGridAxisIsOne) {
  const struct {
    Vec3i v;
    bool bUnit;
  } cases[] = {{{1, 0, 0}, true},          {{0, -1, 0}, true},
               {{0, 0, 1}, true},          {{0, 0, 0}, false},
               {{1, 1, 0}, false},         {{1, -1, 1}, false},
               {{2, 0, 0}, false},         {{657476172, 2021436815, 0}, false},
               {{INT32_MIN, 1, 0}, false}, {{INT32_MAX, INT32_MAX, -INT32_MAX}, false}};
  for (const auto& c : cases)
    EXPECT_EQ(GridTransform::isUnitAxis(c.v), c.bUnit) << c.v.x << " " << c.v.y << " " << c.v.z;
  GridTransform t;
  t.xAxis = Vec3i(INT32_MAX, INT32_MAX, 0);
  EXPECT_FALSE(t.isValid());
}

TEST(GridTransformOps, InverseUndoesAndProductsCompose) {
  GridTransform t = GridTransform::fromAxisRotation(1, Vec3i(0, 0, 1));
  ASSERT_TRUE(t.isValid());
  t.position = Vec3i(4, -7, 2);
  const GridTransform u = GridTransform::multiply(GridTransform::fromAxisRotation(-1, Vec3i(1, 0, 0)), t);
  EXPECT_TRUE(u.isValid());
  EXPECT_EQ(GridTransform::multiply(t.inverse(), t), GridTransform());
  EXPECT_EQ(GridTransform::multiply(u, u.inverse()), GridTransform());
  // The product applies b first.
  const Vec3i p(1, 2, 3);
  EXPECT_EQ(u.applyToPoint(p),
            GridTransform::fromAxisRotation(-1, Vec3i(1, 0, 0)).applyToPoint(t.applyToPoint(p)));
}

TEST(GridTransformOps, ShiftInMetresAndBackFromARigidTransform) {
  GridTransform t;
  t.position = Vec3i(4, 0, -2);
  EXPECT_EQ(t.toOrigin(), Vec3(1.0f, 0.0f, -0.5f));

  const GridTransform turned = GridTransform::fromAxisRotation(1, Vec3i(0, 1, 0));
  GridTransform back;
  // Slightly off a quarter turn and a whole cell: rounded to the grid, halves away from zero.
  Mat3 rotation = turned.toRotation();
  rotation[0][0] += 0.2f;
  ASSERT_TRUE(GridTransform::fromTransform(rotation, Vec3(0.26f, -0.375f, 0.1f), back));
  EXPECT_EQ(back.xAxis, turned.xAxis);
  EXPECT_EQ(back.zAxis, turned.zAxis);
  EXPECT_EQ(back.position, Vec3i(1, -2, 0));

  // Not finite, or no rotation of the grid (mirrored, or all entries rounding to 0): refused.
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(GridTransform::fromTransform(turned.toRotation(), Vec3(kNaN, 0.0f, 0.0f), back));
  EXPECT_EQ(back, GridTransform());
  Mat3 mirrored = turned.toRotation();
  mirrored[1] = -mirrored[1];
  EXPECT_FALSE(GridTransform::fromTransform(mirrored, Vec3(0.0f), back));
  EXPECT_FALSE(GridTransform::fromTransform(Mat3(0.4f), Vec3(0.0f), back));
}

TEST(GridTransformOps, FromAColumnOrderMatrixReadsTheOriginFromTheLastColumn) {
  const GridTransform turned = GridTransform::fromAxisRotation(1, Vec3i(0, 0, 1));
  glm::mat4 m(glm::mat3(turned.toRotation()));
  m[3] = glm::vec4(0.5f, -0.125f, 1.1f, 1.0f);
  // What a row-order reading would take for the origin: must not leak into the result.
  m[0][3] = 7.0f;
  GridTransform back;
  ASSERT_TRUE(GridTransform::fromMatrix(m, back));
  EXPECT_EQ(back.xAxis, turned.xAxis);
  EXPECT_EQ(back.yAxis, turned.yAxis);
  EXPECT_EQ(back.zAxis, turned.zAxis);
  EXPECT_EQ(back.position, Vec3i(2, -1, 4));

  m[3].y = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(GridTransform::fromMatrix(m, back));
  EXPECT_EQ(back, GridTransform());
}

} // namespace

} // namespace grid_transform_tests
