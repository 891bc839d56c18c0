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
