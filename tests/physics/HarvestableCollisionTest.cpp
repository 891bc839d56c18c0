// A harvestable placed from its collision prototype stands in the world's physics as its proxy.
#include "body/AssetPhysics.h"
#include "body/CharacterPhysicsProxy.h"
#include "physics/PhysicsBase.h"
#include "physics/PhysicsTypes.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>
#include <json/value.h>

namespace harvestable_collision_test {

namespace {

// Loads one box definition, builds a scaled rigid body from it by uuid, hands that to a proxy and
// checks that a ray through the world reports the proxy's type and id.
TEST(HarvestableCollision, APlacedPrototypeIsHitInTheWorldAsItsHarvestable) {
  const Uuid type = Uuid::fromString("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d02");
  HarvestableAssetPhysics prototypes;
  Json::Value definition;
  definition["uuid"] = type.toString();
  definition["col_box"]["z"] = 2.0f; // 2 x 2 x 2 m
  prototypes.loadAsset(definition);

  PhysicsBase physics;
  physics.createWorlds(1);
  auto pProxy = std::make_shared<HarvestablePhysicsProxy>();
  pProxy->m_iObjectId = 42;
  pProxy->m_uWorldId = 1;
  // Half scale: a 1 m cube centred 5 m up.
  pProxy->adoptInstance(prototypes.createHarvestablePhysics(
      type, btVector3(0, 0, 5), btQuaternion::getIdentity(), btVector3(0.5f, 0.5f, 0.5f)));
  // Fatal on failure, because the body is dereferenced further down.
  ASSERT_NE(pProxy->m_pDynamicsWorldRigidBody, nullptr);
  ASSERT_TRUE(physics.addProxyToWorlds(pProxy.get()));

  RaycastResult result;
  // The second vector is the ray's extent, not its end point: it runs from z = 10 down to z = 0.
  ASSERT_TRUE(
      physics.raycast(btVector3(0, 0, 10), btVector3(0, 0, -10), result, CollisionFilter::Harvestable));
  EXPECT_EQ(result.type, PhysicsProxyType::Harvestable);
  EXPECT_EQ(result.objectId, 42u);
  // Top face: centre 5 plus half of the scaled 1 m edge gives 5.5.
  EXPECT_NEAR(float(result.pointWorld.z()), 5.5f, 0.05f);
  EXPECT_TRUE(pProxy->m_pDynamicsWorldRigidBody->isKinematicObject());
  // Locals die in reverse order, the proxy before the worlds, so it is taken out while both still
  // exist.
  physics.removeProxyFromWorlds(pProxy.get());
}

} // namespace

} // namespace harvestable_collision_test
