/*
 * Checks the catcher boxes that lie under the terrain: where they are placed, how they enter and
 * leave the dynamics world, and how running a frame lifts a fallen body back above the ground. The
 * tests of placing and removing use an otherwise empty scene, so the world's object count is
 * exactly the number of catcher boxes. The rescue tests add a ground and a world-wide catcher, put
 * bodies below its top and run frames. The jointed one also builds bodies, shapes and joints in a
 * CreationManager, tied to the physics bodies by equal ids.
 */
#include "support/PhysicsTestWorld.h"

#include "physics/TunnelCatcherPhysicsProxy.h"

#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/memory/MemoryManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace terrain_test {

namespace {

TEST(TunnelCatchers, CellBoxCoversItsCellUnderTheTop) {
  TestScene scene;
  scene.physics().addCellTunnelCatcher({-1, 2}, 10.0f);
  const auto& cells = scene.physics().getCellTunnelCatchers();
  ASSERT_EQ(cells.size(), 1u);
  btVector3 lo, hi;
  btCollisionObject* pBox = cells.begin()->second->m_pCollisionObject;
  pBox->getCollisionShape()->getAabb(pBox->getWorldTransform(), lo, hi);
  // The expected bounds give a cell 64 m wide: x index -1 spans -64 to 0 and y index 2 spans 128
  // to 192. The box hangs 128 m down from the given top, from 10 to -118.
  const float fMargin = 0.05f;
  EXPECT_NEAR(lo.x(), -64.0f, fMargin);
  EXPECT_NEAR(hi.x(), 0.0f, fMargin);
  EXPECT_NEAR(lo.y(), 128.0f, fMargin);
  EXPECT_NEAR(hi.y(), 192.0f, fMargin);
  EXPECT_NEAR(lo.z(), -118.0f, fMargin);
  EXPECT_NEAR(hi.z(), 10.0f, fMargin);
  // A broadphase handle exists only while the object is in a world, so reading the filter here
  // also relies on the box having been added.
  EXPECT_EQ(pBox->getBroadphaseHandle()->m_collisionFilterGroup, CollisionFilter::AreaTrigger);
  EXPECT_EQ(pBox->getBroadphaseHandle()->m_collisionFilterMask, 1573);

  scene.physics().addCellTunnelCatcher({-1, 2}, 10.0f); // a second box replaces the first
  EXPECT_EQ(scene.physics().getCellTunnelCatchers().size(), 1u);
  // The map would hold one entry even if the old collision object had been left behind; the
  // world's own count shows that it was removed.
  EXPECT_EQ(scene.physics().getDynamicsWorld()->getNumCollisionObjects(), 1);
  scene.physics().removeCellTunnelCatcher({-1, 2});
  // This cell never had a box, so the call must change nothing.
  scene.physics().removeCellTunnelCatcher({5, 5});
  EXPECT_EQ(scene.physics().getDynamicsWorld()->getNumCollisionObjects(), 0);
}

TEST(TunnelCatchers, ABoxThatCannotBeAllocatedIsNotKept) {
  struct Case {
    const char* szName;
    std::function<void(PhysicsBase&)> fnBefore; // made as usual first
    std::function<void(PhysicsBase&)> fnFailing;
    size_t uCellBoxes; // after the failed one
  };
  const std::vector<Case> cases = {
      {"cell box", [](PhysicsBase&) {},
       [](PhysicsBase& p) {
         p.addCellTunnelCatcher({3, 3}, 10.0f);
       },
       0},
      // The old box goes as always; no empty entry takes its place.
      {"cell box replacing one",
       [](PhysicsBase& p) {
         p.addCellTunnelCatcher({3, 3}, 10.0f);
       },
       [](PhysicsBase& p) {
         p.addCellTunnelCatcher({3, 3}, 12.0f);
       },
       0},
      {"cell box beside another",
       [](PhysicsBase& p) {
         p.addCellTunnelCatcher({0, 0}, 10.0f);
       },
       [](PhysicsBase& p) {
         p.addCellTunnelCatcher({3, 3}, 10.0f);
       },
       1},
      {"world box", [](PhysicsBase&) {},
       [](PhysicsBase& p) { p.createWorldTunnelCatcher(-100, 100, -50, 50, 0); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    TestScene scene;
    PhysicsBase& physics = scene.physics();
    c.fnBefore(physics);
    // With no ground in the scene, and the world box failing in its own case, the cell boxes are
    // the only objects the world can hold.
    const int iObjects = int(c.uCellBoxes);
    // Capture starts after fnBefore, so the messages checked below come from the failing call and
    // not from the preparation.
    LogCapture log{LogCapture::Asserts::Apart};
    // Zero makes the very next allocation fail, so nothing that allocates may come between this
    // line and fnFailing. The setting is put back right after the call, before the checks and the
    // scene's teardown run.
    MemoryManager::failSingleAllocationAfter(0);
    c.fnFailing(physics);
    MemoryManager::failSingleAllocationAfter(uint32_t(-1));
    EXPECT_TRUE(log.contains("Single memory allocation failed (")) << log.find("");
    EXPECT_TRUE(log.contains("PhysicsTerrain.cpp:")) << log.find("Single memory");
    EXPECT_EQ(physics.getCellTunnelCatchers().size(), c.uCellBoxes);
    // A null entry would still be counted in size(), so each pointer is checked as well.
    for (const auto& [cell, pBox] : physics.getCellTunnelCatchers())
      EXPECT_NE(pBox, nullptr);
    EXPECT_EQ(physics.getWorldTunnelCatcher(), nullptr);
    EXPECT_EQ(physics.getDynamicsWorld()->getNumCollisionObjects(), iObjects);
    // Taking away what is not there is harmless.
    physics.removeCellTunnelCatcher({3, 3});
    // In every case cell {3, 3} and the world box are absent by now, so both removals must leave
    // the count as it is.
    physics.destroyWorldTunnelCatcher();
    EXPECT_EQ(physics.getDynamicsWorld()->getNumCollisionObjects(), iObjects);
  }
}

TEST(TunnelCatchers, WorldBoxGoesWhileItsProxyStays) {
  TestScene scene;
  scene.physics().createWorldTunnelCatcher(-100, 100, -50, 50, 0);
  EXPECT_EQ(scene.physics().getDynamicsWorld()->getNumCollisionObjects(), 1);
  scene.physics().destroyWorldTunnelCatcher();
  EXPECT_EQ(scene.physics().getDynamicsWorld()->getNumCollisionObjects(), 0);
  ASSERT_NE(scene.physics().getWorldTunnelCatcher(), nullptr);
  // Destroying clears only the collision object inside the holder. Code that uses
  // getWorldTunnelCatcher() must therefore check m_pCollisionObject too, and the second destroy
  // below has to cope with it being null.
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
  // Three frames at most, stopping as soon as the body is above zero so that it has little time to
  // fall again before it is measured. The expected 1.5 is the half height 0.5 on ground at 0, plus
  // one metre.
  for (int i = 0; i < 3 && pLost->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin().z() < 0; ++i)
    scene.frame(1);
  const btVector3 position = pLost->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin();
  EXPECT_NEAR(position.z(), 1.5f, 0.1f) << "landing height on the ground plus one metre";
  EXPECT_FLOAT_EQ(pStatic->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin().z(), -4.0f);
}

// Two dynamic bodies joined by a joint: only one falls into the catcher, yet both are lifted by the
// same height, so the joint is not torn apart. A body joined to a static body is not moved.
TEST(TunnelCatchers, JointedCreationIsRescuedAsOne) {
  // Declared before the scene, so it is destroyed after it.
  CreationManager creations;
  TestScene scene;
  scene.addGround();
  scene.physics().createWorldTunnelCatcher(-50, 50, -50, 50, -2.0f);
  // uId must equal the id later passed to scene.addBody, as nothing else here links the two sides.
  // Shape ids are ten times that, 10 to 40, which keeps them apart from body ids 1 to 4 and joint
  // ids 100 and 101.
  auto addCreationBody = [&](uint32_t uId, bool bStatic) {
    std::shared_ptr<RigidBody> pBody;
    if (bStatic)
      pBody = std::make_shared<StaticBody>(uId);
    else
      pBody = std::make_shared<DynamicBody>(uId);
    NetObj::setSelf(pBody);
    creations.addBody(pBody, nullptr);
    auto pShape = std::make_shared<ChildShape>(uId * 10, Uuid(), Vec3i(0, 0, 0), Vec3i(0, 0, 1),
                                               Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
    creations.addChildShape(pShape);
    creations.mergeIntoBody(pShape, pBody);
    return std::make_pair(pBody, pShape);
  };
  // Both shapes must already be merged into their bodies, because body A is read from shape A. The
  // link is made in both directions: the joint stores the two shape ids, and each shape records
  // the joint id.
  auto join = [&](uint32_t uJointId, const std::shared_ptr<ChildShape>& pA,
                  const std::shared_ptr<ChildShape>& pB) {
    auto pJoint = std::make_shared<RotationalJoint>(uJointId, Uuid(), 0u);
    NetObj::setSelf(pJoint);
    pJoint->setBodyA(pA->getBody());
    pJoint->setChildShapeA(pA->getId());
    pJoint->setChildShapeB(pB->getId());
    pA->addJoint(uJointId, Vec3i(0, 1, 0));
    pB->addJoint(uJointId, Vec3i(0, 1, 0));
    creations.addJoint(pJoint);
  };
  auto [pLostBody, pLostShape] = addCreationBody(1, false);
  auto [pFriendBody, pFriendShape] = addCreationBody(2, false);
  join(100, pLostShape, pFriendShape);
  auto pLost = scene.addBody(1, scene.box(0.5f, 0.5f, 0.5f), at(3, 0, -4), 1.0f);
  auto pFriend = scene.addBody(2, scene.box(0.5f, 0.5f, 0.5f), at(3, 0, 1), 1.0f);
  // Bullet gives a body the world's gravity when it is added, so this has to follow addBody.
  // Without gravity only the rescue moves the pair, and their distance can be checked to a
  // millimetre.
  pFriend->m_pDynamicsWorldRigidBody->setGravity(btVector3(0, 0, 0));
  pLost->m_pDynamicsWorldRigidBody->setGravity(btVector3(0, 0, 0));
  // A second creation: a dynamic body in the catcher joined to a static body stays where it is.
  auto [pHeldBody, pHeldShape] = addCreationBody(3, false);
  auto [pAnchorBody, pAnchorShape] = addCreationBody(4, true);
  // The static body is side A here and the fallen one side B, the reverse of the first pair, where
  // the fallen body is A.
  join(101, pAnchorShape, pHeldShape);
  auto pHeld = scene.addBody(3, scene.box(0.5f, 0.5f, 0.5f), at(-20, 0, -4), 1.0f);
  scene.addBody(4, scene.box(0.5f, 0.5f, 0.5f), at(-20, 0, 4), 0.0f, 0);
  pHeld->m_pDynamicsWorldRigidBody->setGravity(btVector3(0, 0, 0));

  scene.frame(1);
  const float fLostZ = pLost->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin().z();
  const float fFriendZ = pFriend->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin().z();
  EXPECT_GT(fLostZ, 0.0f) << "back above the ground";
  // The bodies start at z = 1 and z = -4, so equal lifts keep the difference at 5.
  EXPECT_NEAR(fFriendZ - fLostZ, 5.0f, 1e-3f) << "both moved by the same height";
  EXPECT_FLOAT_EQ(pHeld->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin().z(), -4.0f);
}

} // namespace

} // namespace terrain_test
