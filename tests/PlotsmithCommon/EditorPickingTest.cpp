#include "PlotsmithCommon/EditorPicking.h"

#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using plotsmith::EditorCollisionWorld;

class EditorPickingTest : public ::testing::Test {
protected:
  // A 1 m box at (x, 0, 0) in the filter group.
  btCollisionObject* addBox(float fX, int iGroup = 1) {
    auto pObject = std::make_unique<btCollisionObject>();
    pObject->setCollisionShape(&m_box);
    btTransform transform;
    transform.setIdentity();
    transform.setOrigin(btVector3(fX, 0.0f, 0.0f));
    pObject->setWorldTransform(transform);
    m_world.getWorld()->addCollisionObject(pObject.get(), iGroup, -1);
    m_vecObjects.push_back(std::move(pObject));
    return m_vecObjects.back().get();
  }
  void TearDown() override {
    for (auto& pObject : m_vecObjects)
      m_world.getWorld()->removeCollisionObject(pObject.get());
  }

  EditorCollisionWorld m_world;
  btBoxShape m_box{btVector3(0.5f, 0.5f, 0.5f)};
  std::vector<std::unique_ptr<btCollisionObject>> m_vecObjects;
  Vec3 m_vPoint{-7.0f};
  Vec4 m_vNormal{-7.0f};
};

TEST_F(EditorPickingTest, TheNearestObjectNotIgnoredIsHit) {
  ASSERT_NE(m_world.getWorld(), nullptr);
  btCollisionObject* pNear = addBox(5.0f);
  addBox(10.0f);
  const Vec3 vFrom(0.0f), vTo(4000.0f, 0.0f, 0.0f);
  ASSERT_TRUE(m_world.pickRay(m_vPoint, m_vNormal, vFrom, vTo, {}));
  EXPECT_NEAR(m_vPoint.x, 4.5f, 1e-3f);
  EXPECT_NEAR(m_vNormal.x, -1.0f, 1e-3f);

  ASSERT_TRUE(m_world.pickRay(m_vPoint, m_vNormal, vFrom, vTo, {pNear}));
  EXPECT_NEAR(m_vPoint.x, 9.5f, 1e-3f) << "the object behind the ignored one";
}

TEST_F(EditorPickingTest, ObjectsOutsideTheMaskAreNotHit) {
  addBox(5.0f, 4);
  EXPECT_FALSE(m_world.pickRay(m_vPoint, m_vNormal, Vec3(0.0f), Vec3(4000.0f, 0.0f, 0.0f), {}));
  addBox(8.0f, 2);
  ASSERT_TRUE(m_world.pickRay(m_vPoint, m_vNormal, Vec3(0.0f), Vec3(4000.0f, 0.0f, 0.0f), {}));
  EXPECT_NEAR(m_vPoint.x, 7.5f, 1e-3f);
}

TEST_F(EditorPickingTest, AMissFallsBackToTheGridPlaneOnlyWhileItShows) {
  const Vec3 vFrom(0.0f, 0.0f, 10.0f), vTo(3.0f, 4.0f, -10.0f);
  EXPECT_FALSE(m_world.pickRay(m_vPoint, m_vNormal, vFrom, vTo, {}));
  EXPECT_EQ(m_vPoint, Vec3(-7.0f)) << "outputs untouched";
  EXPECT_EQ(m_vNormal, Vec4(-7.0f));

  m_world.m_bGridShown = true;
  m_world.m_fGridHeight = 2.0f;
  ASSERT_TRUE(m_world.pickRay(m_vPoint, m_vNormal, vFrom, vTo, {}));
  EXPECT_NEAR(m_vPoint.z, 2.0f, 1e-4f);
  EXPECT_NEAR(m_vPoint.x, 1.2f, 1e-4f);
  EXPECT_NEAR(m_vPoint.y, 1.6f, 1e-4f);
  EXPECT_EQ(m_vNormal, Vec4(0.0f, 0.0f, 1.0f, 0.0f));

  // Along the plane, or away from it: the grid is not under the mouse.
  m_vPoint = Vec3(-7.0f);
  EXPECT_FALSE(m_world.pickRay(m_vPoint, m_vNormal, vFrom, Vec3(5.0f, 0.0f, 10.0f), {}));
  EXPECT_FALSE(m_world.pickRay(m_vPoint, m_vNormal, vFrom, Vec3(0.0f, 0.0f, 20.0f), {}));
  EXPECT_EQ(m_vPoint, Vec3(-7.0f));
}

} // namespace

// Thousands of pick spheres of radius 100 over a tile, all overlapping: the broadphase tree stays
// shallow as they are added in the order a tile is read (a tree that turned into a list made adding
// a tile's entities take
// the square of their number), then again after most are taken away and as many come back, and
// a click still finds the sphere it aims at.
TEST(EditorCollisionWorldTest, ManyOverlappingPickSpheresKeepTheTreeShallow) {
  EditorCollisionWorld world;
  btSphereShape sphere(100.0f);
  std::vector<std::unique_ptr<btCollisionObject>> vecObjects;
  // Added as a tile's records are read: cell by cell, so neighbours come one after another.
  int iNext = 0;
  const auto add = [&] {
    const int i = iNext++ % 4000;
    const float fX = float(64 * (i / 1000 % 4) + i % 1000 / 16), fY = float(64 * (i / 250 % 4) + i % 16 * 4);
    auto pObject = std::make_unique<btCollisionObject>();
    pObject->setCollisionShape(&sphere);
    btTransform transform;
    transform.setIdentity();
    transform.setOrigin(btVector3(fX, fY, 1.0f));
    pObject->setWorldTransform(transform);
    world.addObject(pObject.get(), 1, -1);
    vecObjects.push_back(std::move(pObject));
  };
  const auto depth = [&] {
    const btDbvt& tree = static_cast<btDbvtBroadphase*>(world.getWorld()->getBroadphase())->m_sets[0];
    return btDbvt::maxdepth(tree.m_root);
  };
  for (int i = 0; i < 4000; ++i)
    add();
  EXPECT_LE(depth(), 60) << "4,000 leaves";
  while (vecObjects.size() > 100) {
    world.getWorld()->removeCollisionObject(vecObjects.back().get());
    vecObjects.pop_back();
  }
  iNext = 100;
  for (int i = 0; i < 3900; ++i)
    add();
  EXPECT_LE(depth(), 60) << "4,000 leaves again";

  const btCollisionObject* pAimed = vecObjects[1234].get();
  const btVector3 at = pAimed->getWorldTransform().getOrigin();
  const Vec3 vAt(at.x(), at.y(), at.z());
  const btCollisionObject* pPicked =
      world.pickClosestToRay(vAt + Vec3(0.0f, 0.0f, 300.0f), vAt - Vec3(0.0f, 0.0f, 300.0f), -1);
  ASSERT_NE(pPicked, nullptr);
  EXPECT_EQ(pPicked->getWorldTransform().getOrigin().distance(at), 0.0f)
      << "a sphere standing where the aimed one does";
  for (auto& pObject : vecObjects)
    world.getWorld()->removeCollisionObject(pObject.get());
}
