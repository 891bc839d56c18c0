// Rigid transforms as 4 x 4 matrices: the inverse is taken as the transposed basis and -R^T t, and
// must agree with the physics library's own inverse, since explosions and hits carry world boxes
// into body cells with it.
#include "body/TransformMatrix.h"
#include "core/math/Aabb.h"

#include <LinearMath/btTransform.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

namespace transform_matrix_test {

namespace {

Vec3 apply(const Mat4& m, const btVector3& p) {
  return Vec3(m * Vec4(float(p.x()), float(p.y()), float(p.z()), 1.0f));
}

struct InverseCase {
  const char* szName;
  btTransform transform;
  btVector3 worldPoint;
  Vec3 localPoint; // the world point seen in the transform's frame
};

TEST(TransformMatrix, TheInverseTakesWorldPointsIntoTheFrameAndMatchesTheLibrarysInverse) {
  const btVector3 origin(1, 2, 3);
  const InverseCase cases[] = {
      {"identity", btTransform::getIdentity(), btVector3(4, -5, 6), Vec3(4, -5, 6)},
      {"moved only", btTransform(btQuaternion::getIdentity(), origin), btVector3(1, 2, 3), Vec3(0, 0, 0)},
      // A quarter turn about z: the frame's x axis is the world's +y.
      {"quarter turn and moved", btTransform(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), origin),
       btVector3(1, 3, 3), Vec3(1, 0, 0)},
      // A half turn about x: the frame's z axis is the world's -z.
      {"half turn", btTransform(btQuaternion(btVector3(1, 0, 0), SIMD_PI), origin), btVector3(1, 2, 1),
       Vec3(0, 0, 2)},
      {"oblique", btTransform(btQuaternion(btVector3(1, 2, 3).normalized(), 0.7f), btVector3(-8, 0.5f, 40)),
       btVector3(0, 0, 0), Vec3(0)},
  };
  for (const InverseCase& c : cases) {
    SCOPED_TRACE(c.szName);
    const Mat4 inverse = getInverseTransformMatrix(c.transform);
    const Mat4 expected = getTransformMatrix(c.transform.inverse());
    for (int col = 0; col < 4; ++col)
      for (int row = 0; row < 4; ++row)
        EXPECT_EQ(inverse[col][row], expected[col][row]) << col << ", " << row;
    const Vec3 local = apply(inverse, c.worldPoint);
    const btVector3 reference = c.transform.invXform(c.worldPoint);
    EXPECT_NEAR(local.x, reference.x(), 1e-5f);
    EXPECT_NEAR(local.y, reference.y(), 1e-5f);
    EXPECT_NEAR(local.z, reference.z(), 1e-5f);
    if (std::string(c.szName) != "oblique") {
      EXPECT_NEAR(local.x, c.localPoint.x, 1e-5f);
      EXPECT_NEAR(local.y, c.localPoint.y, 1e-5f);
      EXPECT_NEAR(local.z, c.localPoint.z, 1e-5f);
    }
    // Forward then back is the identity.
    const Mat4 round = getTransformMatrix(c.transform) * inverse;
    for (int col = 0; col < 4; ++col)
      for (int row = 0; row < 4; ++row)
        EXPECT_NEAR(round[col][row], col == row ? 1.0f : 0.0f, 1e-5f) << col << ", " << row;
  }
}

TEST(TransformMatrix, TheForwardMatrixHoldsTheBasisColumnsAndTheOriginLast) {
  const btTransform t(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(1, 2, 3));
  const Mat4 m = getTransformMatrix(t);
  EXPECT_NEAR(m[0][1], 1.0f, 1e-6f); // the frame's x axis is world +y
  EXPECT_NEAR(m[1][0], -1.0f, 1e-6f);
  EXPECT_EQ(m[3], Vec4(1, 2, 3, 1));
  EXPECT_EQ(m[0][3], 0.0f);
}

struct PointsCase {
  const char* szName;
  std::array<Vec3, 8> points;
  Vec3 min, max;
};

TEST(AabbFromPoints, TheBoxOfEightPointsIsTheirComponentWiseExtremes) {
  const PointsCase cases[] = {
      {"one point eight times",
       {Vec3(2, -3, 4), Vec3(2, -3, 4), Vec3(2, -3, 4), Vec3(2, -3, 4), Vec3(2, -3, 4), Vec3(2, -3, 4),
        Vec3(2, -3, 4), Vec3(2, -3, 4)},
       Vec3(2, -3, 4),
       Vec3(2, -3, 4)},
      // The corners of a box turned a quarter about z: the extremes come from different corners.
      {"turned box",
       {Vec3(0, 0, 0), Vec3(0, 1, 0), Vec3(-2, 0, 0), Vec3(-2, 1, 0), Vec3(0, 0, 3), Vec3(0, 1, 3),
        Vec3(-2, 0, 3), Vec3(-2, 1, 3)},
       Vec3(-2, 0, 0),
       Vec3(0, 1, 3)},
      // Extremes only in the last point: the first point must not be the answer.
      {"last point wins",
       {Vec3(0), Vec3(0), Vec3(0), Vec3(0), Vec3(0), Vec3(0), Vec3(0), Vec3(-1, 5, -7)},
       Vec3(-1, 0, -7),
       Vec3(0, 5, 0)},
  };
  for (const PointsCase& c : cases) {
    SCOPED_TRACE(c.szName);
    const Aabb box = Aabb::fromPoints(c.points);
    EXPECT_EQ(box.m_uState, Aabb::Finite);
    EXPECT_EQ(box.m_min, c.min);
    EXPECT_EQ(box.m_max, c.max);
  }
}

} // namespace

} // namespace transform_matrix_test
