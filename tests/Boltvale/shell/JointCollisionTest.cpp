// The client's hittable copies of the shown world's bearings and pistons: made for a joint of the
// shown world only, placed at body A's drawn pose and stretched to the joint's extent, hit by the
// look ray's mask and missed by masks without joints, dropped when the joint changes or goes and
// all dropped when the shown world changes.
#include "Boltvale/net/CreationManagerClient.h"
#include "Boltvale/player/Physics.h"
#include "Boltvale/shell/ClientWorld.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/RigidBody.h"
#include "core/io/DirectoryManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "support/LogCapture.h"
#include "support/NetworkFakes.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace joint_collision_test {

namespace {

void expectNear(const btVector3& actual, const btVector3& expected, const char* szWhat) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-4f) << szWhat;
  EXPECT_NEAR(actual.y(), expected.y(), 1e-4f) << szWhat;
  EXPECT_NEAR(actual.z(), expected.z(), 1e-4f) << szWhat;
}

class JointCollisionTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
    m_worlds.setGameMode(8); // the menu tile: quick to make
    m_pFirst = std::make_shared<World>(1, TerrainInfo::fromGameMode(8));
    m_pSecond = std::make_shared<World>(2, TerrainInfo::fromGameMode(8));
    m_worlds.addWorld(m_pFirst);
    m_worlds.addWorld(m_pSecond);
    m_client.initialize();
    m_client.setVisibleWorld(m_pFirst, Vec3(0.0f));
    // The client world hands its own collision world to the creation manager.
    ASSERT_NE(g_rigworkPhysics, nullptr);
    ASSERT_EQ(m_creations.getJointCollisionWorld(), g_rigworkPhysics->getCollisionWorld());
    m_pCollisionWorld = g_rigworkPhysics->getCollisionWorld();
  }
  void TearDown() override {
    m_client.shutdown();
    EXPECT_EQ(m_creations.getJointCollisionWorld(), nullptr) << "let go of before the world goes";
    EXPECT_TRUE(m_creations.getJointCollisions().empty());
  }

  // A dynamic body in a world whose grid sits at the frame (its centre of mass at its grid's origin).
  std::shared_ptr<RigidBody> addBody(int32_t iId, uint16_t uWorldId, const btTransform& frame) {
    auto pBody = std::make_shared<DynamicBody>(uint32_t(iId));
    pBody->setWorldId(uWorldId);
    NetObj::setSelf(pBody);
    auto pProxy = std::make_shared<BodyPhysicsProxy>(uWorldId, iId, &m_box, 10.0f, frame,
                                                     BodyPhysicsProxyFlags::Dynamic);
    EXPECT_TRUE(m_creations.addBody(pBody, pProxy));
    return pBody;
  }
  // A joint on body A at cell (4, 0, 0) pointing up its grid's z, of the revision the host sent.
  template <class T> std::shared_ptr<T> addJoint(uint32_t uId, const std::shared_ptr<RigidBody>& pBodyA) {
    auto pJoint = std::make_shared<T>(uId, Uuid(), 0u);
    NetObj::setSelf(pJoint);
    pJoint->m_posA = Vec3i(4, 0, 0);
    pJoint->m_uShapeAId = 500 + uId;
    pJoint->setBodyA(pBodyA);
    pJoint->bumpRevision();
    EXPECT_TRUE(m_creations.addJoint(pJoint));
    return pJoint;
  }
  // End B of the joint on a shape of body B, in the cell (0, 0, 0) of B's grid.
  void attachEndB(Joint& joint, const std::shared_ptr<RigidBody>& pBodyB) {
    auto pShape = std::make_shared<ChildShape>(900u + joint.getId());
    NetObj::setSelf(pShape);
    ASSERT_TRUE(m_creations.addChildShape(pShape));
    m_creations.mergeIntoBody(pShape, pBodyB);
    joint.m_uShapeBId = pShape->getId();
  }
  // The joint's entry as the tick leaves it: in the world of its body A.
  void add(const Joint& joint) {
    CreationManager::JointState state = *m_creations.findJointState(joint.getId());
    if (std::shared_ptr<RigidBody> pBodyA = joint.getBodyA()) state.uWorldId = pBodyA->getWorldId();
    m_creations.addJointCollision(state);
  }
  const CreationManagerClient::JointCollision* recordOf(const Joint& joint) const {
    auto it = m_creations.getJointCollisions().find(int32_t(joint.getId()));
    return it == m_creations.getJointCollisions().end() ? nullptr : &it->second;
  }
  // The proxy of the first thing a ray meets in the client's collision world.
  const PhysicsProxy* rayHit(const btVector3& from, const btVector3& to, int32_t iMask) {
    btCollisionWorld::ClosestRayResultCallback callback(from, to);
    callback.m_collisionFilterGroup = -1;
    callback.m_collisionFilterMask = iMask;
    m_pCollisionWorld->rayTest(from, to, callback);
    return callback.hasHit() ? PhysicsProxy::fromObject(callback.m_collisionObject) : nullptr;
  }

  ScopedRole m_role{ScopedRole::Client, 2};
  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  WorldManager m_worlds;
  std::shared_ptr<World> m_pFirst, m_pSecond;
  ClientWorld m_client;
  btBoxShape m_box{btVector3(0.5f, 0.5f, 0.5f)};
  CreationManagerClient m_creations;
  btCollisionWorld* m_pCollisionWorld = nullptr;
};

// Body A is turned a quarter about x, so its grid's z runs along the world's -y: the offsets along
// the joint's axis show up on y.
TEST_F(JointCollisionTest, TheCopySitsAtBodyAsDrawnPoseStretchedToTheJointsExtent) {
  const btTransform frame(btQuaternion(btVector3(1, 0, 0), SIMD_HALF_PI), btVector3(10, 0, 0));
  std::shared_ptr<RigidBody> pBodyA = addBody(1, 1, frame);
  // End A's cell centre (4.5, 0.5, 0.5) x 0.25 in the grid, in the world.
  const btVector3 endA = frame * btVector3(1.125f, 0.125f, 0.125f);
  const btVector3 axis = frame.getBasis().getColumn(2);
  struct Case {
    const char* szName;
    char cKind;     // 'b' bearing, 's' spring, 'p' piston
    float fEndBOut; // metres of body B's grid beyond end A's cell along the axis; < 0: end B unset
    float fScaleZ;
    float fShift; // of the copy's centre from end A's cell centre along the axis
  };
  const Case arrCases[] = {
      // A disc a quarter metre thick at the cell's face (an attached bearing has no copy).
      {"bearing, far end free", 'b', -1.0f, 1.0f, -0.125f},
      // A spring keeps its copy once attached: a quarter metre at the face, like the disc.
      {"spring, far end attached", 's', 0.5f, 1.0f, -0.125f},
      // One segment: the retracted quarter metre, centred on its own cell.
      {"piston, far end free", 'p', -1.0f, 1.0f, 0.0f},
      {"piston, retracted", 'p', 0.25f, 1.0f, 0.0f},
      // Stretched to the measured 1.25 m: five cells long, centred half the extra length out.
      {"piston, extended a metre", 'p', 1.25f, 5.0f, 0.5f},
  };
  uint32_t uId = 20;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    std::shared_ptr<Joint> pJoint;
    if (c.cKind == 'p') pJoint = addJoint<PistonJoint>(uId, pBodyA);
    if (c.cKind == 's') pJoint = addJoint<SpringJoint>(uId, pBodyA);
    if (c.cKind == 'b') pJoint = addJoint<RotationalJoint>(uId, pBodyA);
    if (c.fEndBOut >= 0.0f) {
      // Body B's cell (0, 0, 0) centre lands fEndBOut beyond end A's cell centre along the axis.
      const btVector3 centreB = endA + axis * c.fEndBOut;
      btTransform frameB = frame;
      frameB.setOrigin(centreB - frame.getBasis() * btVector3(0.125f, 0.125f, 0.125f));
      attachEndB(*pJoint, addBody(int32_t(100 + uId), 1, frameB));
    }
    add(*pJoint);
    const CreationManagerClient::JointCollision* pRecord = recordOf(*pJoint);
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->pObject->getBroadphaseHandle()->m_collisionFilterGroup, 2048);
    EXPECT_EQ(pRecord->pObject->getBroadphaseHandle()->m_collisionFilterMask, -1);
    EXPECT_NEAR(pRecord->pShape->getLocalScaling().z(), c.fScaleZ, 1e-4f);
    expectNear(pRecord->pObject->getWorldTransform().getOrigin(), endA + axis * c.fShift, "placed when made");
    // The frame's pass keeps it where its body is drawn.
    m_creations.updateTransforms();
    expectNear(pRecord->pObject->getWorldTransform().getOrigin(), endA + axis * c.fShift, "after the frame");
    ++uId;
  }
  // Every joint's copy, beside the copies of body A and the three bodies B the frames made.
  EXPECT_EQ(m_creations.getBodyCollisions().size(), 4u);
  EXPECT_EQ(m_pCollisionWorld->getNumCollisionObjects(), int(std::size(arrCases)) + 4);
}

TEST_F(JointCollisionTest, TheLookRayMeetsTheCopyAndItsJointOnlyWithJointsInItsMask) {
  std::shared_ptr<RigidBody> pBody = addBody(1, 1, btTransform::getIdentity());
  auto pJoint = addJoint<PistonJoint>(30, pBody);
  add(*pJoint);
  // Down onto the piston's cell (1.125, 0.125, 0.125).
  const btVector3 from(1.125f, 0.125f, 5.0f), to(1.125f, 0.125f, -5.0f);
  const PhysicsProxy* pHit = rayHit(from, to, 0x9F87);
  ASSERT_NE(pHit, nullptr);
  EXPECT_EQ(pHit->getType(), PhysicsProxyType::Joint);
  EXPECT_EQ(pHit->m_iObjectId, 30);
  EXPECT_EQ(pHit->m_uWorldId, 1);
  EXPECT_EQ(rayHit(from, to, 0x9F87 & ~2048), nullptr);
}

TEST_F(JointCollisionTest, OnlyTheShownWorldsJointsGetCopiesAndAChangeOfWorldDropsThemAll) {
  std::shared_ptr<RigidBody> pShown = addBody(1, 1, btTransform::getIdentity());
  std::shared_ptr<RigidBody> pOther = addBody(2, 2, btTransform::getIdentity());
  auto pShownJoint = addJoint<RotationalJoint>(40, pShown);
  auto pOtherJoint = addJoint<RotationalJoint>(41, pOther);
  auto pGeneric = addJoint<GenericRotationalJoint>(42, pShown);
  auto pNoProxy = addJoint<RotationalJoint>(43, std::make_shared<DynamicBody>(3u));
  for (const Joint* p :
       {static_cast<const Joint*>(pShownJoint.get()), static_cast<const Joint*>(pOtherJoint.get()),
        static_cast<const Joint*>(pGeneric.get()), static_cast<const Joint*>(pNoProxy.get())})
    add(*p);
  EXPECT_NE(recordOf(*pShownJoint), nullptr);
  EXPECT_EQ(recordOf(*pOtherJoint), nullptr) << "a world not shown";
  EXPECT_EQ(recordOf(*pGeneric), nullptr) << "a kind without a copy";
  EXPECT_EQ(recordOf(*pNoProxy), nullptr) << "body A without a proxy";
  EXPECT_EQ(m_pCollisionWorld->getNumCollisionObjects(), 1);

  m_client.setVisibleWorld(m_pSecond, Vec3(0.0f));
  EXPECT_TRUE(m_creations.getJointCollisions().empty());
  EXPECT_EQ(m_pCollisionWorld->getNumCollisionObjects(), 0);
  add(*pOtherJoint);
  EXPECT_NE(recordOf(*pOtherJoint), nullptr) << "the newly shown world's joint";
  m_client.setVisibleWorld(nullptr, Vec3(0.0f));
  EXPECT_EQ(m_pCollisionWorld->getNumCollisionObjects(), 0);
}

// Which joints get a copy of their own: a bearing only while its far end is free, springs and
// pistons always, the generic joint never; a bearing whose far end is attached loses its copy at
// the next pass.
TEST_F(JointCollisionTest, EachKindHasACopyOnlyWhenItsOwnObjectIsAskedFor) {
  std::shared_ptr<RigidBody> pBody = addBody(1, 1, btTransform::getIdentity());
  std::shared_ptr<RigidBody> pBodyB = addBody(2, 1, btTransform::getIdentity());
  struct Case {
    const char* szName;
    std::shared_ptr<Joint> pJoint;
    bool bComplete;
    bool bCopy;
  };
  Case arrCases[] = {
      {"free bearing", addJoint<RotationalJoint>(60, pBody), false, true},
      {"attached bearing", addJoint<RotationalJoint>(61, pBody), true, false},
      {"free spring", addJoint<SpringJoint>(62, pBody), false, true},
      {"attached spring", addJoint<SpringJoint>(63, pBody), true, true},
      {"attached piston", addJoint<PistonJoint>(64, pBody), true, true},
      {"free generic joint", addJoint<GenericRotationalJoint>(65, pBody), false, false},
  };
  for (Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    if (c.bComplete) attachEndB(*c.pJoint, pBodyB);
    EXPECT_EQ(c.pJoint->hasOwnCollisionObject(), c.bCopy);
    add(*c.pJoint);
    EXPECT_EQ(recordOf(*c.pJoint) != nullptr, c.bCopy);
  }

  // The free bearing's far end is attached: its copy goes, and none is made again.
  Joint& bearing = *arrCases[0].pJoint;
  attachEndB(bearing, pBodyB);
  m_creations.removeJointCollision(arrCases[0].pJoint);
  EXPECT_EQ(recordOf(bearing), nullptr);
  add(bearing);
  EXPECT_EQ(recordOf(bearing), nullptr);
}

TEST_F(JointCollisionTest, ACopyGoesWhenItsJointChangesOrGoesAndAPistonsOnEveryPass) {
  std::shared_ptr<RigidBody> pBody = addBody(1, 1, btTransform::getIdentity());
  struct Case {
    const char* szName;
    bool bPiston;
    int iChange; // 0 none, 1 a newer revision arrived, 2 destruction requested
    bool bKept;
  };
  const Case arrCases[] = {
      {"bearing unchanged", false, 0, true},
      {"bearing of a newer revision", false, 1, false},
      {"bearing going", false, 2, false},
      {"piston unchanged", true, 0, false},
  };
  uint32_t uId = 50;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    std::shared_ptr<Joint> pJoint = c.bPiston ? std::shared_ptr<Joint>(addJoint<PistonJoint>(uId, pBody))
                                              : std::shared_ptr<Joint>(addJoint<RotationalJoint>(uId, pBody));
    add(*pJoint);
    ASSERT_NE(recordOf(*pJoint), nullptr);
    if (c.iChange == 1) pJoint->bumpRevision();
    if (c.iChange == 2) pJoint->setWantsDestroy();
    m_creations.removeJointCollision(pJoint);
    EXPECT_EQ(recordOf(*pJoint) != nullptr, c.bKept);
    EXPECT_EQ(m_pCollisionWorld->getNumCollisionObjects(), c.bKept ? 1 : 0);
    if (c.iChange != 2) {
      // Made again, it is a fresh copy of the joint as it is now.
      m_creations.removeJointCollision(pJoint);
      add(*pJoint);
      ASSERT_NE(recordOf(*pJoint), nullptr);
      EXPECT_EQ(recordOf(*pJoint)->iRevision, pJoint->getRevision());
    }
    m_creations.clearJointCollisions();
    ++uId;
  }
}

// The tick keeps the copies: made for joints brought up to date, gone with their joint.
TEST_F(JointCollisionTest, TheTickMakesAndDropsTheCopies) {
  std::shared_ptr<RigidBody> pBody = addBody(1, 1, btTransform::getIdentity());
  std::shared_ptr<BodyPhysicsProxy> pProxy = m_creations.getBodyProxy(1);
  // The body keeps its proxy through the tick: it has a shape, and its proxy is made again as it was.
  auto pShape = std::make_shared<ChildShape>(70u);
  NetObj::setSelf(pShape);
  pShape->bumpRevision();
  ASSERT_TRUE(m_creations.addChildShape(pShape));
  m_creations.mergeIntoBody(pShape, pBody);
  const CreationPhysicsHooks saved = getCreationPhysicsHooks();
  CreationPhysicsHooks hooks = saved;
  hooks.fnCreateBodyProxy = [pProxy](RigidBody&, uint8_t) { return pProxy; };
  setCreationPhysicsHooks(hooks);
  auto pJoint = addJoint<RotationalJoint>(60, pBody);
  m_creations.tick(1);
  ASSERT_NE(recordOf(*pJoint), nullptr);
  m_creations.tick(2);
  EXPECT_EQ(m_pCollisionWorld->getNumCollisionObjects(), 1) << "kept while unchanged";
  pJoint->setWantsDestroy();
  m_creations.tick(3);
  EXPECT_EQ(recordOf(*pJoint), nullptr);
  EXPECT_EQ(m_pCollisionWorld->getNumCollisionObjects(), 0);
  setCreationPhysicsHooks(saved);
}

} // namespace

} // namespace joint_collision_test
