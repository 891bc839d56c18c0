// The weld tool's contact handler: a touching pair with a joint on either side gives the spark
// points around the border of the shared face, placed by the far body's drawn pose, and a joint on
// the far side is noted; two shapes give nothing.
#include "Boltvale/player/WeldContactHandler.h"

#include "body/RigidBody.h"
#include "support/LogCapture.h"

#include <LinearMath/btTransform.h>
#include <gtest/gtest.h>

#include <vector>

namespace weld_contact_handler_test {

namespace {

// Corners are given in grid cells and points come back in metres, a quarter metre to the cell, so
// z = 4 becomes 1.0. Without a body the identity leaves them in grid space.
std::vector<Vec3> points(const Vec3i& min, const Vec3i& max,
                         const btTransform& body = btTransform::getIdentity()) {
  std::vector<Vec3> vecPoints;
  appendContactRectanglePoints(min, max, body, vecPoints);
  return vecPoints;
}

TEST(WeldContactPoints, TheBorderOfTheFaceInOrder) {
  struct Row {
    const char* szName;
    Vec3i min, max;
    // A face of a by b cells has 2(a + b) border points: 4 for one cell, and 10 for two by three,
    // which is its 12 grid points less the 2 inside.
    size_t uCount;
    Vec3 first, second, last;
  };
  // Min and max agree on the axis the face lies across. The inner of the other two axes steps
  // first, which the second point shows, and the last point is the max corner, so the points do
  // not run round the border as a loop.
  const Row rows[] = {
      {"one cell's top: its corners", Vec3i(0, 0, 4), Vec3i(1, 1, 4), 4, Vec3(0, 0, 1), Vec3(0, 0.25f, 1),
       Vec3(0.25f, 0.25f, 1)},
      {"two by three across z", Vec3i(0, 0, 0), Vec3i(2, 3, 0), 10, Vec3(0), Vec3(0, 0.25f, 0),
       Vec3(0.5f, 0.75f, 0)},
      {"a face across x: y outside, z inside", Vec3i(2, 0, 0), Vec3i(2, 1, 1), 4, Vec3(0.5f, 0, 0),
       Vec3(0.5f, 0, 0.25f), Vec3(0.5f, 0.25f, 0.25f)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    const std::vector<Vec3> vecPoints = points(row.min, row.max);
    // The size is asserted first because the lines below index into the vector.
    ASSERT_EQ(vecPoints.size(), row.uCount);
    EXPECT_EQ(vecPoints[0], row.first);
    EXPECT_EQ(vecPoints[1], row.second);
    EXPECT_EQ(vecPoints.back(), row.last);
  }
  // Placed by the body: a quarter turn about z, then 10 m along x.
  const btTransform body(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI), btVector3(10, 0, 0));
  const std::vector<Vec3> vecTurned = points(Vec3i(0, 0, 4), Vec3i(1, 1, 4), body);
  ASSERT_EQ(vecTurned.size(), 4u);
  // The last point is (0.25, 0.25, 1) before placing. The quarter turn takes (x, y) to (-y, x),
  // giving (-0.25, 0.25, 1), and the 10 m then make x 9.75. Moving before turning would give
  // another place.
  EXPECT_NEAR(vecTurned[3].x, 9.75f, 1e-5f);
  EXPECT_NEAR(vecTurned[3].y, 0.25f, 1e-5f);
  EXPECT_NEAR(vecTurned[3].z, 1.0f, 1e-5f);
}

TEST(WeldContactHandlerTest, JointContactsGiveSparksAndFarJoints) {
  LogCapture log(LogCapture::Asserts::Apart);
  std::shared_ptr<RigidBody> pMoved = makeRigidBody(1, false);
  std::shared_ptr<RigidBody> pFar = makeRigidBody(2, true);
  // The bodies need different origins, or the points would not tell whose pose placed them.
  pFar->setGridOrigin(Vec3(4.0f, 0.0f, 0.0f));
  using BuildUtil::WeldContactType_Joint;
  using BuildUtil::WeldContactType_Shape;
  struct Row {
    const char* szName;
    BuildUtil::WeldContactType type0, type1;
    size_t uPoints;
    std::vector<uint32_t> vecJoints;
  };
  // A joint on either side gives the four points of a one-cell face, but only the far one is
  // listed: the moved joint, id 20, leaves the list empty, while the far joint, id 21, is noted.
  const Row rows[] = {
      {"two shapes", WeldContactType_Shape, WeldContactType_Shape, 0, {}},
      {"a moved joint on a shape", WeldContactType_Joint, WeldContactType_Shape, 4, {}},
      {"a shape on a far joint", WeldContactType_Shape, WeldContactType_Joint, 4, {21}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    std::vector<Vec3> vecPoints;
    std::vector<uint32_t> vecJoints;
    // The handler writes its results into these two vectors, which are new for each row so that
    // nothing is carried over.
    WeldContactHandler handler(vecPoints, vecJoints);
    // Ids and types go in the same order as the bodies passed to onContact: 20 is on the moved
    // body and 21 on the far one.
    BuildUtil::WeldContact contact{20, 21, row.type0, row.type1};
    handler.onContact(contact, Vec3i(0, 0, 4), Vec3i(1, 1, 4), *pMoved, *pFar);
    ASSERT_EQ(vecPoints.size(), row.uPoints);
    EXPECT_EQ(vecJoints, row.vecJoints);
    // The row with two shapes has no first point to read.
    if (!vecPoints.empty()) {
      EXPECT_EQ(vecPoints[0], Vec3(4.0f, 0.0f, 1.0f)) << "where the far body is drawn";
    }
  }
  EXPECT_TRUE(log.asserts().empty()) << log.all();
}

} // namespace

} // namespace weld_contact_handler_test
