#include "PhysicsTestWorld.h"

#include "physics/TunnelCatcherPhysicsProxy.h"

#include <gtest/gtest.h>

namespace {

TEST(TunnelCatchers, CellBoxCoversItsCellUnderTheTop) {
  TestScene scene;
  scene.physics().addCellTunnelCatcher({-1, 2}, 10.0f);
  const auto& cells = scene.physics().getCellTunnelCatchers();
  ASSERT_EQ(cells.size(), 1u);
  btVector3 lo, hi;
  btCollisionObject* pBox = cells.begin()->second->m_pCollisionObject;
  pBox->getCollisionShape()->getAabb(pBox->getWorldTransform(), lo, hi);
  const float fMargin = 0.05f;
  EXPECT_NEAR(lo.x(), -64.0f, fMargin);
  EXPECT_NEAR(hi.x(), 0.0f, fMargin);
  EXPECT_NEAR(lo.y(), 128.0f, fMargin);
  EXPECT_NEAR(hi.y(), 192.0f, fMargin);
  EXPECT_NEAR(lo.z(), -118.0f, fMargin);
  EXPECT_NEAR(hi.z(), 10.0f, fMargin);
  EXPECT_EQ(pBox->getBroadphaseHandle()->m_collisionFilterGroup, CollisionFilter::AreaTrigger);
  EXPECT_EQ(pBox->getBroadphaseHandle()->m_collisionFilterMask, 1573);

  scene.physics().addCellTunnelCatcher({-1, 2}, 10.0f); // a second box replaces the first
  EXPECT_EQ(scene.physics().getCellTunnelCatchers().size(), 1u);
  EXPECT_EQ(scene.physics().getDynamicsWorld()->getNumCollisionObjects(), 1);
  scene.physics().removeCellTunnelCatcher({-1, 2});
  scene.physics().removeCellTunnelCatcher({5, 5});
  EXPECT_EQ(scene.physics().getDynamicsWorld()->getNumCollisionObjects(), 0);
}

TEST(TunnelCatchers, WorldBoxGoesWhileItsProxyStays) {
  TestScene scene;
  scene.physics().createWorldTunnelCatcher(-100, 100, -50, 50, 0);
  EXPECT_EQ(scene.physics().getDynamicsWorld()->getNumCollisionObjects(), 1);
  scene.physics().destroyWorldTunnelCatcher();
  EXPECT_EQ(scene.physics().getDynamicsWorld()->getNumCollisionObjects(), 0);
  ASSERT_NE(scene.physics().getWorldTunnelCatcher(), nullptr);
  EXPECT_EQ(scene.physics().getWorldTunnelCatcher()->m_pCollisionObject, nullptr);
  scene.physics().destroyWorldTunnelCatcher();
}

TEST(TunnelCatchers, BodyBelowTheGroundIsPutBackOnTopAndStaticOnesStay) {
  TestScene scene;
  scene.addGround();
  scene.physics().createWorldTunnelCatcher(-50, 50, -50, 50, -2.0f);
  // The catcher has no contact response: a body falls into it, then the tick puts it back.
  auto pLost = scene.addBody(1, scene.box(0.5f, 0.5f, 0.5f), at(3, 0, -4), 1.0f);
  auto pStatic = scene.addBody(2, scene.box(0.5f, 0.5f, 0.5f), at(-3, 0, -4), 0.0f, 0);
  for (int i = 0; i < 3 && pLost->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin().z() < 0; ++i)
    scene.frame(1);
  const btVector3 position = pLost->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin();
  EXPECT_NEAR(position.z(), 1.5f, 0.1f) << "landing height on the ground plus one metre";
  EXPECT_FLOAT_EQ(pStatic->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin().z(), -4.0f);
}

} // namespace
