// A lift in a real physics world: its proxies go into the world through the character manager's
// hooks, a box dropped on the platform rests on it, and the platform carries it up a level.
#include "support/PhysicsTestWorld.h"

#include "body/BodyHooks.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "physics/PhysicsTypes.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>

#include <gtest/gtest.h>

namespace lift_physics_test {

namespace {

TEST(LiftPhysics, PlatformCarriesWhatRestsOnIt) {
  AssertCapture asserts;
  NetObjManager netObjs; // this process hosts
  UniqueIdProvider ids;
  CreationManager creations;
  LiftManager lifts;
  TestScene scene(1);
  lifts.m_fnAddProxyToWorld = [&](uint16_t uWorldId, PhysicsProxy* pProxy) {
    return uWorldId == 1 && scene.physics().addProxyToWorlds(pProxy);
  };
  lifts.m_fnRemoveProxyFromWorld = [&](uint16_t, PhysicsProxy* pProxy) {
    scene.physics().removeProxyFromWorlds(pProxy);
  };
  lifts.m_fnWakeBodiesTouching = [&](uint16_t, btCollisionObject* pProbe) {
    scene.physics().wakeBodiesTouching(pProbe);
  };
  lifts.m_fnRefreshBounds = [&](uint16_t, btCollisionObject* pObject, int iWorld) {
    btCollisionWorld* pWorld =
        iWorld == 1 ? scene.physics().getTickRaycastWorld() : scene.physics().getInterpolatedRaycastWorld();
    pWorld->updateSingleAabb(pObject);
  };
  scene.physics().m_preTickCallback = [&](int32_t) { lifts.prePhysicsTick(1); };

  std::shared_ptr<Lift> pLift = lifts.createLift(7, 1, Vec3(0.0f), 0);
  ASSERT_TRUE(pLift);
  lifts.tick();
  ASSERT_TRUE(pLift->getPlatformProxy()->m_pDynamicsWorldRigidBody->isInWorld());
  ASSERT_TRUE(pLift->getBaseProxy()->m_pDynamicsWorldRigidBody->isInWorld());

  std::shared_ptr<BodyPhysicsProxy> pBox =
      scene.addBody(5, scene.compoundBox(0.25f, 0.25f, 0.25f), at(0, 0, 1.5f), 10.0f);
  for (int i = 0; i < 120; ++i) {
    lifts.tick();
    scene.frame();
  }
  // The platform top is at (0 + 0 + 2) cells = 0.5 m.
  EXPECT_NEAR(pBox->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin().z(), 0.75f, 0.02f);

  pLift->queueStep(4); // one metre up
  for (int i = 0; i < 120; ++i) {
    lifts.tick();
    scene.frame();
  }
  EXPECT_EQ(pLift->getLevel(), 4);
  EXPECT_FLOAT_EQ(pLift->getCurrentLevel(), 4.0f);
  EXPECT_NEAR(pBox->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin().z(), 1.75f, 0.03f);
  EXPECT_NEAR(pLift->getPlatformProxy()->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin().z(),
              1.375f, 1e-5f);
  // Ray casts of the logic find the platform where it stands now (1.25 to 1.5 m up), not where its
  // bounds were when it went into the world: a cast along its side at 1.4 m meets its edge.
  RaycastResult hit;
  ASSERT_TRUE(scene.physics().raycast(btVector3(-3.0f, 0.1f, 1.4f), btVector3(6.0f, 0, 0), hit,
                                      CollisionFilter::Lift));
  EXPECT_EQ(hit.type, PhysicsProxyType::Lift);
  EXPECT_NEAR(float(hit.pointWorld.x()), -0.5f, 0.01f);

  // A box asleep on the platform is woken by the probe above it.
  pBox->m_pDynamicsWorldRigidBody->setActivationState(ISLAND_SLEEPING);
  pLift->wakeAbovePlatform([&](btCollisionObject* pProbe) { scene.physics().wakeBodiesTouching(pProbe); });
  EXPECT_TRUE(pBox->m_pDynamicsWorldRigidBody->isActive());
  // The sinking platform takes it down again.
  pLift->queueStep(-4);
  for (int i = 0; i < 120; ++i) {
    lifts.tick();
    scene.frame();
  }
  EXPECT_EQ(pLift->getLevel(), 0);
  EXPECT_NEAR(pBox->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin().z(), 0.75f, 0.03f);

  pLift->setWantsDestroy();
  lifts.tick();
  EXPECT_TRUE(lifts.getLifts().empty());
  EXPECT_FALSE(pLift->getPlatformProxy()->m_pDynamicsWorldRigidBody->isInWorld());
  EXPECT_TRUE(asserts.texts().empty());
}

} // namespace

} // namespace lift_physics_test
