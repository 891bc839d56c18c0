// Physics shapes from the hulls of mesh files: one named hull, or a compound that owns several.
#include "body/CollisionMeshLoader.h"
#include "support/AssertCapture.h"
#include "support/LogCapture.h"

#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace collision_mesh_loader_test {

namespace {

// Meshes by path, as the resource side would deliver them.
class CollisionMeshTest : public ::testing::Test {
protected:
  // Stores four hull lists by path and installs a lookup over them. An unknown path returns false,
  // while "empty.mesh" returns true with no hulls, so a failed lookup and a mesh without hulls can
  // be tested apart.
  void SetUp() override {
    const CollisionMeshHull cube{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0.02f};
    const CollisionMeshHull far{{{5, 5, 5}, {6, 5, 5}, {5, 6, 5}, {5, 5, 6}}, 0.03f};
    m_mapMeshes["one.mesh"] = {cube};
    m_mapMeshes["three.mesh"] = {cube, far, cube};
    m_mapMeshes["two.mesh"] = {far, cube};
    m_mapMeshes["empty.mesh"] = {};
    // The lambda captures this and is kept by static state in the loader, so it must not outlive
    // the fixture; TearDown replaces it with nullptr.
    CollisionMeshLoader::setHullSource([this](const std::string& sPath, std::vector<CollisionMeshHull>& out) {
      auto it = m_mapMeshes.find(sPath);
      if (it == m_mapMeshes.end()) return false;
      out = it->second;
      return true;
    });
  }
  void TearDown() override { CollisionMeshLoader::setHullSource(nullptr); }

  std::map<std::string, std::vector<CollisionMeshHull>> m_mapMeshes;
  LogCapture m_log;
};

TEST_F(CollisionMeshTest, OneHullIsANamedHullWithItsPointsAndMargin) {
  std::unique_ptr<btCollisionShape> pShape = CollisionMeshLoader::LoadCollisionShape("one.mesh", Vec3(0.0f));
  // The cast fails for any other shape type, so a single hull that came back wrapped in a compound
  // would stop the test here.
  auto* pHull = dynamic_cast<DebugConvexHullShape*>(pShape.get());
  ASSERT_TRUE(pHull);
  EXPECT_STREQ(pHull->getName(), "one.mesh");
  EXPECT_FLOAT_EQ(pHull->getMargin(), 0.02f);
  ASSERT_EQ(pHull->getNumPoints(), 4);
  EXPECT_EQ(pHull->getUnscaledPoints()[1], btVector3(1, 0, 0));
}

TEST_F(CollisionMeshTest, SeveralHullsAreACompoundOfThemAllMovedByTheOffset) {
  std::unique_ptr<btCollisionShape> pShape =
      CollisionMeshLoader::LoadCollisionShape("three.mesh", Vec3(0.0f, 0.5f, 0.0f));
  auto* pCompound = dynamic_cast<OwningCompoundShape*>(pShape.get());
  ASSERT_TRUE(pCompound);
  ASSERT_EQ(pCompound->getNumChildShapes(), 3);
  for (int i = 0; i < 3; ++i) {
    // The offset goes into the hull points and not into the child transform, so the origins stay
    // at zero. Applying it in both places would move the hulls twice.
    EXPECT_EQ(pCompound->getChildTransform(i).getOrigin(), btVector3(0, 0, 0));
    auto* pHull = dynamic_cast<DebugConvexHullShape*>(pCompound->getChildShape(i));
    ASSERT_TRUE(pHull);
    // Hull 1 is the far one: its first point has y = 5, and the 0.5 offset makes it 5.5. The cubes
    // on either side go from 0 to 0.5.
    EXPECT_FLOAT_EQ(float(pHull->getUnscaledPoints()[0].y()), i == 1 ? 5.5f : 0.5f);
  }
  EXPECT_FLOAT_EQ(pCompound->getChildShape(1)->getMargin(), 0.03f);
}

// A compound that owns its children deletes them with itself.
TEST(OwningCompound, DeletesItsChildren) {
  // A local struct cannot use an automatic variable of the enclosing function, so the count has to
  // be static.
  static int s_iDeleted = 0;
  struct Counted : btSphereShape {
    Counted() : btSphereShape(1.0f) {}
    ~Counted() override { ++s_iDeleted; }
  };
  {
    // The inner scope ends the compound's life before the count is read. Its three children were
    // made with new and are not deleted here.
    OwningCompoundShape compound;
    for (int i = 0; i < 3; ++i)
      compound.addChildShape(btTransform::getIdentity(), new Counted());
  }
  EXPECT_EQ(s_iDeleted, 3);
}

TEST_F(CollisionMeshTest, MissingEmptyAndBadRequestsGiveNothing) {
  AssertCapture asserts;
  EXPECT_FALSE(CollisionMeshLoader::LoadCollisionShape("missing.mesh", Vec3(0.0f)));
  EXPECT_FALSE(CollisionMeshLoader::LoadCollisionShape("empty.mesh", Vec3(0.0f)));
  EXPECT_TRUE(m_log.contains("Collision mesh 'empty.mesh' does not contain any hulls"));
  EXPECT_TRUE(CollisionMeshLoader::LoadFirstCollisionPoints("empty.mesh").empty());
  // The text is matched as the loader writes it, spelling included. It differs from the message
  // above, so that earlier log line cannot satisfy this check.
  EXPECT_TRUE(m_log.contains("Collision mesh 'empty.mesh' dos not contain any hulls"));
  EXPECT_TRUE(CollisionMeshLoader::LoadFirstCollisionPoints("missing.mesh").empty());
  // No point that is not a number reaches the physics.
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  // Just y is not a number, and the captured assert text names that component. The mesh itself
  // loads in the first test, so the offset is what gets refused.
  EXPECT_FALSE(CollisionMeshLoader::LoadCollisionShape("one.mesh", Vec3(0.0f, kNaN, 0.0f)));
  EXPECT_EQ(asserts.texts().back(), "!isnan( (vOffset).y() )");
  EXPECT_FALSE(CollisionMeshLoader::LoadCollisionShape("one.mesh",
                                                       Vec3(std::numeric_limits<float>::infinity(), 0, 0)));
}

TEST_F(CollisionMeshTest, FirstPointsOfAMeshOfTwoHullsAreLogged) {
  const std::vector<Vec3> vecPoints = CollisionMeshLoader::LoadFirstCollisionPoints("two.mesh");
  ASSERT_EQ(vecPoints.size(), 4u);
  // The hull listed first in "two.mesh" is the far one, so its points start at (5, 5, 5) and not
  // at the origin.
  EXPECT_EQ(vecPoints[0], Vec3(5, 5, 5));
  EXPECT_TRUE(m_log.contains(
      "Collision mesh 'two.mesh' contains 2 hulls but is loaded with LoadFirstCollisionPoints."));
}

} // namespace

} // namespace collision_mesh_loader_test
