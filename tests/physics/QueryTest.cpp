/*
 * Casts rays and sweeps at small hand-placed scenes and compares hits, fractions and contacts with
 * values worked out from the geometry. The ray and sweep tests share a fixture that rebuilds the
 * turned row of cubes for each test, while the contact tests build their own scene on the stack. A
 * cast takes a start and a displacement, not an end point, and its fraction is the part of that
 * displacement covered before the hit. Collision objects that borrow a test's local shapes are
 * taken out of the worlds before the test ends, since the scene outlives those shapes.
 */
#include "support/PhysicsTestWorld.h"

#include "body/TerrainProxies.h"

#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <gtest/gtest.h>

namespace query_test {

namespace {

// A static body of three 1 m cubes in a row along x (children 0, 1, 2 at x = 0, 2, 4), with its
// rigid body 10 m up and turned a quarter about z, so that local and world frames differ.
class RayScene : public ::testing::Test {
protected:
  void SetUp() override {
    btCompoundShape* pRow = m_scene.compound();
    btCollisionShape* pCube = m_scene.box(0.5f, 0.5f, 0.5f);
    // The three children share one cube shape, so only the child index and the position tell them
    // apart in a hit.
    for (int i = 0; i < 3; ++i)
      pRow->addChildShape(at(2.0f * static_cast<float>(i), 0, 0), pCube);
    btTransform frame = at(0, 0, 10);
    // Local x becomes world y: child 2 at local (4, 0, 0) ends up at world (0, 4, 10). setRotation
    // leaves the origin alone, so the 10 m lift is kept.
    frame.setRotation(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI)); // children now along +y
    m_pRow = m_scene.addBody(42, pRow, frame, 0.0f, 0);
    m_scene.frame(1);
  }
  TestScene m_scene;
  std::shared_ptr<BodyPhysicsProxy> m_pRow;
};

// The ray runs at x = 100, far beside the row. Origin and direction are expected to hold the
// query's values even on a miss, and the direction keeps its full length of 50 instead of being
// normalised.
TEST_F(RayScene, MissLeavesAFreshResultAsItWas) {
  RaycastResult result;
  EXPECT_FALSE(
      m_scene.physics().raycast(btVector3(100, 0, 0), btVector3(0, 0, -50), result, CollisionFilter::All));
  EXPECT_EQ(result.valid, 0);
  EXPECT_EQ(result.type, PhysicsProxyType::None);
  EXPECT_FLOAT_EQ(result.fraction, 1.0f);
  EXPECT_EQ(result.directionWorld, btVector3(0, 0, -50));
  EXPECT_EQ(result.originWorld, btVector3(100, 0, 0));
}

TEST_F(RayScene, HitNamesBodyChildAndLocalPoint) {
  RaycastResult result;
  // Straight down onto child 1 (world y = 2).
  ASSERT_TRUE(
      m_scene.physics().raycast(btVector3(0.1f, 2, 20), btVector3(0, 0, -20), result, CollisionFilter::All));
  EXPECT_EQ(result.type, PhysicsProxyType::Body);
  EXPECT_EQ(result.objectId, 42u);
  EXPECT_EQ(result.childIndex, 1u);
  EXPECT_NEAR(result.pointWorld.z(), 10.5f, 1e-4f);
  // The cube's top is at 10 + 0.5 = 10.5, so the ray covers 9.5 of its 20 m, a fraction of 0.475.
  EXPECT_NEAR(result.fraction, 9.5f / 20.0f, 1e-5f);
  // The local point is in the frame of the whole body, not of the child. World (0.1, 2, 10.5) less
  // the origin (0, 0, 10) is (0.1, 2, 0.5), and undoing the quarter turn gives (2, -0.1, 0.5). In
  // the child's own frame x would be about 0.
  const btVector3 expectedLocal =
      m_pRow->m_pTickRaycastCollisionObject->getWorldTransform().inverse() * result.pointWorld;
  EXPECT_NEAR((result.pointLocal - expectedLocal).length(), 0.0f, 1e-4f);
  EXPECT_NEAR(result.pointLocal.x(), 2.0f, 1e-3f) << "child 1 sits at local x = 2";
}

TEST_F(RayScene, IgnoringAChildShapePassesThroughToTheNext) {
  RaycastResult result;
  // Along the row from its -y end: child 0 first.
  ASSERT_TRUE(
      m_scene.physics().raycast(btVector3(0, -5, 10), btVector3(0, 20, 0), result, CollisionFilter::All));
  EXPECT_EQ(result.childIndex, 0u);
  RaycastResult second;
  // Object and child index together name what is skipped, so the body's other children can still
  // be hit. Child 0's face at y = -0.5 gives 4.5 / 20 = 0.225, child 1's at y = 1.5 gives 6.5 / 20
  // = 0.325.
  ASSERT_TRUE(m_scene.physics().raycastIgnoringShape(btVector3(0, -5, 10), btVector3(0, 20, 0), second,
                                                     m_pRow->m_pTickRaycastCollisionObject, 0,
                                                     CollisionFilter::All));
  EXPECT_EQ(second.childIndex, 1u);
  EXPECT_GT(second.fraction, result.fraction);
}

TEST_F(RayScene, FiltersAndSetsChooseWhatCanBeHit) {
  // The wall spans x = -3.5 to -2.5, in front of child 0, which begins at x = -0.5. The ray meets
  // the wall at 6.5 / 20 = 0.325 and the row at 9.5 / 20 = 0.475, so the object id shows what each
  // query let through.
  auto pWall = m_scene.addBody(7, m_scene.box(0.5f, 5, 5), at(-3, 0, 10), 0.0f, 0);
  m_scene.frame(1);
  const btVector3 start(-10, 0.0f, 10);
  const btVector3 range(20, 0, 0);
  RaycastResult result;
  ASSERT_TRUE(m_scene.physics().raycast(start, range, result, CollisionFilter::All));
  EXPECT_EQ(result.objectId, 7u);

  // Static bodies are outside a dynamic-only mask.
  RaycastResult filtered;
  EXPECT_FALSE(m_scene.physics().raycast(start, range, filtered, CollisionFilter::DynamicBody));

  RaycastResult ignoring;
  ASSERT_TRUE(m_scene.physics().raycastIgnoring(
      start, range, ignoring, {pWall->m_pTickRaycastCollisionObject}, CollisionFilter::All));
  EXPECT_EQ(ignoring.objectId, 42u);

  RaycastResult targeted;
  ASSERT_TRUE(m_scene.physics().raycastTarget(start, range, targeted, {m_pRow->m_pTickRaycastCollisionObject},
                                              CollisionFilter::All));
  EXPECT_EQ(targeted.objectId, 42u) << "the wall in front is not a target";
  // An empty target set matches nothing; it does not lift the restriction.
  RaycastResult nothing;
  EXPECT_FALSE(m_scene.physics().raycastTarget(start, range, nothing, {}, CollisionFilter::All));
  m_scene.physics().removeBodyProxyPair(pWall);
  // The scene keeps its own list of proxies, so the wall has to leave that list as well as the
  // physics worlds.
  m_scene.m_vecProxies.erase(std::remove(m_scene.m_vecProxies.begin(), m_scene.m_vecProxies.end(), pWall),
                             m_scene.m_vecProxies.end());
}

TEST_F(RayScene, ShortQueriesAndAnObjectWithoutProxy) {
  // A bare collision object in the tick world: reported as terrain surface, no identity.
  btBoxShape slab(btVector3(5, 5, 0.5f));
  // No user pointer is set, so there is no proxy for a hit to report.
  btCollisionObject bare;
  bare.setCollisionShape(&slab);
  bare.setWorldTransform(at(30, 0, 0));
  m_scene.physics().getTickRaycastWorld()->addCollisionObject(&bare, CollisionFilter::StaticBody, -1);
  PhysicsHit hit;
  ASSERT_TRUE(m_scene.physics().raycastHit(EPhysicsCastWorld::TickRaycastWorld, btVector3(30, 0, 5),
                                           btVector3(0, 0, -10), hit));
  EXPECT_EQ(hit.type, PhysicsProxyType::TerrainSurface);
  EXPECT_EQ(hit.pProxy, nullptr);
  EXPECT_NEAR(hit.pointWorld.z(), 0.5f, 1e-4f);
  RaycastResult result;
  ASSERT_TRUE(
      m_scene.physics().raycast(btVector3(30, 0, 5), btVector3(0, 0, -10), result, CollisionFilter::All));
  EXPECT_EQ(result.type, PhysicsProxyType::TerrainSurface);
  EXPECT_EQ(result.objectId, 0u);
  // The object and its slab are locals, while the scene is a fixture member that outlives them, so
  // the world must drop its pointer here.
  m_scene.physics().getTickRaycastWorld()->removeCollisionObject(&bare);
}

TEST_F(RayScene, SweepsKeepTheShapeAxisAligned) {
  // A 45-degree turn would widen a 1 m box to 1.41 m; swept axis-aligned it clears a gap of 1.2 m.
  auto pLeft = m_scene.addBody(8, m_scene.box(1, 1, 1), at(30, -1.6f, 0), 0.0f, 0);
  auto pRight = m_scene.addBody(9, m_scene.box(1, 1, 1), at(30, 1.6f, 0), 0.0f, 0);
  m_scene.frame(1);
  // The inner faces of the two boxes are at y = -0.6 and 0.6. This probe passes with 0.1 m to
  // spare on each side; the 1.3 m wide one below overlaps each box by 0.05 m and is stopped.
  btBoxShape probe(btVector3(0.5f, 0.5f, 0.5f));
  RaycastResult result;
  EXPECT_FALSE(m_scene.physics().convexSweep(&probe, btVector3(30, 0, 10), btVector3(0, 0, -20), result,
                                             CollisionFilter::All));
  btBoxShape wide(btVector3(0.65f, 0.65f, 0.5f));
  RaycastResult blocked;
  EXPECT_TRUE(m_scene.physics().convexSweep(&wide, btVector3(30, 0, 10), btVector3(0, 0, -20), blocked,
                                            CollisionFilter::All));
  EXPECT_EQ(blocked.type, PhysicsProxyType::Body);
  // The sphere comes down over the left box, whose top is at z = 1, and touches it with its centre
  // at 1.5. The return value is the fraction itself, here 8.5 / 20 = 0.425, not a hit flag.
  EXPECT_NEAR(m_scene.physics().sphereSweepStatic(0.5f, btVector3(30, -1.6f, 10), btVector3(0, 0, -20)),
              (10.0f - 1.5f) / 20.0f, 1e-3f);
  // The braces copy both pointers, so p still holds its proxy while the scene's entry is erased.
  for (auto& p : {pLeft, pRight}) {
    m_scene.physics().removeBodyProxyPair(p);
    m_scene.m_vecProxies.erase(std::remove(m_scene.m_vecProxies.begin(), m_scene.m_vecProxies.end(), p),
                               m_scene.m_vecProxies.end());
  }
}

// No frame is run here: a simulation step could push the boxes out of the ground and change the
// depths they were placed at.
TEST(ContactQueries, PenetrationCountsAndWakeUpsHonourTheirDepth) {
  TestScene scene;
  scene.addGround();
  auto pDeep = scene.addBody(1, scene.box(0.5f, 0.5f, 0.5f), at(0, 0, 0.4f), 1.0f);     // 0.1 m deep
  auto pShallow = scene.addBody(2, scene.box(0.5f, 0.5f, 0.5f), at(5, 0, 0.47f), 1.0f); // 0.03 m deep
  pDeep->m_pDynamicsWorldRigidBody->setActivationState(ISLAND_SLEEPING);
  pShallow->m_pDynamicsWorldRigidBody->setActivationState(ISLAND_SLEEPING);
  // The probe's top face is at -0.5 + 0.5 = 0, so it overlaps the boxes by 0.1 m and 0.03 m, and
  // its 20 m half width reaches both. It is never added to a world and needs no removal.
  btBoxShape probeShape(btVector3(20, 20, 0.5f));
  btCollisionObject probe;
  probe.setCollisionShape(&probeShape);
  probe.setWorldTransform(at(0, 0, -0.5f));
  scene.physics().wakeBodiesTouching(&probe);
  EXPECT_TRUE(pDeep->m_pDynamicsWorldRigidBody->isActive());
  EXPECT_FALSE(pShallow->m_pDynamicsWorldRigidBody->isActive());

  EXPECT_GE(scene.physics().penetrationCount(EPhysicsCastWorld::DynamicsWorld,
                                             pDeep->m_pDynamicsWorldRigidBody, true, false, false, {}),
            1u);
  EXPECT_EQ(scene.physics().penetrationCount(EPhysicsCastWorld::DynamicsWorld,
                                             pShallow->m_pDynamicsWorldRigidBody, true, false, false, {}),
            0u);
  EXPECT_FALSE(scene.physics().isPenetratingTerrain(pShallow.get())) << "no terrain body registered yet";
  EXPECT_FALSE(scene.physics().isPenetratingTerrain(nullptr));
}

TEST(ContactQueries, TerrainPenetrationCountsAnyDepth) {
  TestScene scene;
  TerrainAssetPhysicsProxy asset;
  btBoxShape rockShape(btVector3(2, 2, 2));
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &rockShape);
  info.m_startWorldTransform = at(0, 0, -2);
  auto* pRock = new btRigidBody(info);
  pRock->setUserPointer(&asset);
  asset.m_pDynamicsWorldRigidBody = pRock;
  asset.m_pTickRaycastCollisionObject = new btCollisionObject();
  asset.m_pInterpolatedRaycastCollisionObject = new btCollisionObject();
  // The start transform in info reaches only the rigid body, so these two are placed by hand to
  // match it.
  for (btCollisionObject* p :
       {asset.m_pTickRaycastCollisionObject, asset.m_pInterpolatedRaycastCollisionObject}) {
    p->setCollisionShape(&rockShape);
    p->setWorldTransform(at(0, 0, -2));
    p->setUserPointer(&asset);
  }
  scene.physics().addTerrainAssetObjects(pRock, asset.m_pTickRaycastCollisionObject,
                                         asset.m_pInterpolatedRaycastCollisionObject);
  // The rock's top is at -2 + 2 = 0 and this box's bottom at 0.49 - 0.5 = -0.01. One centimetre is
  // enough for terrain, though 0.03 m was not for penetrationCount.
  auto pBox = scene.addBody(1, scene.box(0.5f, 0.5f, 0.5f), at(0, 0, 0.49f), 1.0f);
  auto pFree = scene.addBody(2, scene.box(0.5f, 0.5f, 0.5f), at(0, 0, 3), 1.0f);
  EXPECT_TRUE(scene.physics().isPenetratingTerrain(pBox.get()));
  EXPECT_FALSE(scene.physics().isPenetratingTerrain(pFree.get()));
  PhysicsHit hit;
  ASSERT_TRUE(scene.physics().raycastHit(EPhysicsCastWorld::InterpolatedRaycastWorld, btVector3(10, 0, -1),
                                         btVector3(-20, 0, 0), hit));
  EXPECT_EQ(hit.type, PhysicsProxyType::TerrainAsset);
  // asset and rockShape are declared after scene and so are destroyed before it; the worlds must
  // release these objects while the shape still exists.
  scene.physics().removeTerrainAssetObjects(pRock, asset.m_pTickRaycastCollisionObject,
                                            asset.m_pInterpolatedRaycastCollisionObject);
  EXPECT_FALSE(scene.physics().raycastHit(EPhysicsCastWorld::InterpolatedRaycastWorld, btVector3(10, 0, -1),
                                          btVector3(-20, 0, 0), hit));
}

} // namespace

} // namespace query_test
