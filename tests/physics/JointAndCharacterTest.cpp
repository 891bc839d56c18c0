#include "support/PhysicsTestWorld.h"

#include "body/AreaTrigger.h"
#include "body/AreaTriggerManager.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "body/TerrainProxies.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "interactable/CameraSeat.h"
#include "interactable/ControllerBase.h"
#include "shape/MaterialIdManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <gtest/gtest.h>

#include <functional>

namespace joint_and_character_test {

namespace {

btCollisionObject* newObject(btCollisionShape* pShape, const btTransform& frame, PhysicsProxy* pProxy) {
  auto* pObject = new btCollisionObject();
  pObject->setCollisionShape(pShape);
  pObject->setWorldTransform(frame);
  pObject->setUserPointer(pProxy);
  return pObject;
}

// A static parent body (id 7, turned a quarter about z, 5 m up) with a joint piece of two joint
// shapes above it: child 0 belongs to joint 31, child 1 to no joint. Joint 40 stands alone with a
// proxy of its own further along x.
class JointHits : public ::testing::Test {
protected:
  void SetUp() override {
    btTransform frame = at(0, 0, 5);
    frame.setRotation(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI));
    m_pParent = m_scene.addBody(7, m_scene.compoundBox(1, 1, 0.5f), frame, 0.0f, 0);
    m_pBody = std::make_shared<StaticBody>(7u);

    btCompoundShape* pPieces = m_scene.compound();
    btCollisionShape* pCube = m_scene.box(0.25f, 0.25f, 0.25f);
    pPieces->addChildShape(at(-0.5f, 0, 0), pCube);
    pPieces->addChildShape(at(0.5f, 0, 0), pCube);
    m_pPiece = std::make_unique<BodyJointPhysicsProxy>();
    m_pPiece->m_pTickRaycastCollisionObject = newObject(pPieces, at(0, 0, 6), m_pPiece.get());
    m_pPiece->m_vecChildJoints.resize(2);
    m_pJoint = std::make_shared<RotationalJoint>(31u, Uuid(), 0xFF00FFu);
    m_pJoint->setBodyA(m_pBody);
    m_pPiece->m_vecChildJoints[0] = m_pJoint;
    ASSERT_TRUE(m_scene.physics().addProxyToWorlds(m_pPiece.get()));

    m_pSingle = std::make_shared<JointPhysicsProxy>();
    m_pSingle->m_iObjectId = 40;
    m_pSingle->m_pTickRaycastCollisionObject = newObject(pCube, at(10, 0, 6), m_pSingle.get());
    ASSERT_TRUE(m_scene.physics().addProxyToWorlds(m_pSingle.get()));
    m_pSingleJoint = std::make_shared<PistonJoint>(40u, Uuid(), 0u);
    m_pSingleJoint->setBodyA(m_pBody);
    m_scene.frame(1);
  }
  void TearDown() override {
    m_scene.physics().removeProxyFromWorlds(m_pPiece.get());
    m_scene.physics().removeProxyFromWorlds(m_pSingle.get());
  }
  RaycastResult castDown(float x) {
    RaycastResult result;
    m_scene.physics().raycast(btVector3(x, 0, 20), btVector3(0, 0, -30), result, CollisionFilter::All);
    return result;
  }

  CreationManager m_creations;
  TestScene m_scene;
  std::shared_ptr<BodyPhysicsProxy> m_pParent;
  std::shared_ptr<RigidBody> m_pBody;
  std::unique_ptr<BodyJointPhysicsProxy> m_pPiece;
  std::shared_ptr<JointPhysicsProxy> m_pSingle;
  std::shared_ptr<Joint> m_pJoint;
  std::shared_ptr<Joint> m_pSingleJoint;
};

TEST_F(JointHits, BodyJointChildNamesItsJointInTheParentBodysFrame) {
  const RaycastResult result = castDown(-0.5f);
  EXPECT_EQ(result.valid, 1);
  EXPECT_EQ(result.type, PhysicsProxyType::BodyJoint);
  EXPECT_EQ(result.objectId, 31u);
  const btTransform parent = m_pParent->m_pTickRaycastCollisionObject->getWorldTransform();
  EXPECT_NEAR((result.hitObjectFrame.getOrigin() - parent.getOrigin()).length(), 0.0f, 1e-5f);
  EXPECT_NEAR((result.pointLocal - parent.inverse() * result.pointWorld).length(), 0.0f, 1e-4f);
  EXPECT_NEAR(result.pointWorld.z(), 6.25f, 0.02f);
}

// Each missing link leaves the hit unnamed while the point, type and fraction still describe it.
TEST_F(JointHits, MissingJointBodyOrProxyLeavesTheHitInvalid) {
  struct Case {
    const char* szName;
    float x;
    std::function<void()> prepare;
    PhysicsProxyType type;
  };
  const Case cases[] = {
      {"child without joint", 0.5f, [] {}, PhysicsProxyType::BodyJoint},
      {"parent body without proxy", -0.5f, [this] { m_pJoint->setBodyA(std::make_shared<StaticBody>(99u)); },
       PhysicsProxyType::BodyJoint},
      {"parent body gone", -0.5f, [this] { m_pJoint->setBodyA(nullptr); }, PhysicsProxyType::BodyJoint},
      {"joint gone", -0.5f, [this] { m_pJoint.reset(); }, PhysicsProxyType::BodyJoint},
      {"single joint unknown to the creations", 10.0f, [] {}, PhysicsProxyType::Joint},
  };
  for (const Case& c : cases) {
    c.prepare();
    const RaycastResult result = castDown(c.x);
    EXPECT_EQ(result.valid, 0) << c.szName;
    EXPECT_EQ(result.type, c.type) << c.szName;
    EXPECT_NEAR(result.pointWorld.z(), 6.25f, 0.02f) << c.szName;
    EXPECT_LT(result.fraction, 1.0f) << c.szName;
  }
}

TEST_F(JointHits, SingleJointIsFoundThroughTheCreations) {
  m_creations.addJoint(m_pSingleJoint, m_pSingle);
  const RaycastResult result = castDown(10.0f);
  EXPECT_EQ(result.valid, 1);
  EXPECT_EQ(result.type, PhysicsProxyType::Joint);
  EXPECT_EQ(result.objectId, 40u);
  EXPECT_EQ(m_creations.getJointProxy(40u), m_pSingle);
  // Its parent body's proxy leaves the world: the joint no longer has a frame.
  m_scene.physics().removeBodyProxyPair(m_pParent);
  m_scene.m_vecProxies.clear();
  EXPECT_EQ(castDown(10.0f).valid, 0);
}

// A standing character walking sideways: the pass places its ray-cast objects and carries its
// tumble body along.
TEST(CharacterInterpolation, RayCastObjectsFollowTheLastTickAndTheDrawnMoment) {
  CharacterManager characters;
  TestScene scene;
  btCollisionShape* pShape = scene.box(0.3f, 0.3f, 0.7f);
  auto pProxy = std::make_shared<CharacterPhysicsProxy>();
  pProxy->m_iObjectId = 5;
  pProxy->m_pControllerObject = newObject(pShape, at(1, 2, 3), pProxy.get());
  btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, pShape);
  info.m_startWorldTransform = at(4, 0, 1);
  pProxy->m_pTumbleBody = new btRigidBody(info);
  pProxy->m_pTumbleBody->setLinearVelocity(btVector3(8, 0, 0));
  pProxy->m_pTickRaycastCollisionObject = newObject(pShape, at(0, 0, 0), pProxy.get());
  pProxy->m_pTickRaycastCollisionObject2 = newObject(pShape, at(0, 0, 0), pProxy.get());
  pProxy->m_pInterpolatedRaycastCollisionObject = newObject(pShape, at(0, 0, 0), pProxy.get());
  pProxy->m_pInterpolatedRaycastCollisionObject2 = newObject(pShape, at(0, 0, 0), pProxy.get());
  auto pCharacter = std::make_shared<Character>(5);
  pCharacter->m_pPhysicsProxy = pProxy;
  pCharacter->m_velocity = Vec3(2.0f, 0.0f, 0.0f);
  characters.addCharacter(pCharacter);
  scene.physics().addCharacterProxyPair(pProxy);

  setFrame(1, 0.0125f);
  scene.physics().updateInterpolatedWorld();
  // The body parts stand at the capsule, the capsule copies with them; without a controller there
  // is no velocity to draw ahead with.
  for (btCollisionObject* pObject :
       {pProxy->m_pTickRaycastCollisionObject, pProxy->m_pTickRaycastCollisionObject2,
        pProxy->m_pInterpolatedRaycastCollisionObject, pProxy->m_pInterpolatedRaycastCollisionObject2})
    EXPECT_EQ(pObject->getWorldTransform().getOrigin(), btVector3(1, 2, 3));
  // The tumble body waits at the capsule with the character's velocity and no spin.
  EXPECT_EQ(pProxy->m_pTumbleBody->getWorldTransform().getOrigin(), btVector3(1, 2, 3));
  EXPECT_EQ(pProxy->m_pTumbleBody->getLinearVelocity(), btVector3(2, 0, 0));

  // A removed character still gets its update in this frame; a frame without ticks leaves the
  // tick objects where they were.
  characters.removeCharacter(5);
  pProxy->m_pControllerObject->setWorldTransform(at(9, 9, 9));
  setFrame(0, 0.0f);
  scene.physics().updateInterpolatedWorld();
  EXPECT_EQ(pProxy->m_pTickRaycastCollisionObject->getWorldTransform().getOrigin(), btVector3(1, 2, 3));
  EXPECT_EQ(pProxy->m_pTickRaycastCollisionObject2->getWorldTransform().getOrigin(), btVector3(1, 2, 3));
  EXPECT_EQ(pProxy->m_pInterpolatedRaycastCollisionObject->getWorldTransform().getOrigin(),
            btVector3(9, 9, 9));
  EXPECT_EQ(pProxy->m_pTumbleBody->getWorldTransform().getOrigin(), btVector3(1, 2, 3));
  EXPECT_EQ(characters.getCharacter(5), nullptr);
  EXPECT_EQ(characters.getCharacter(5, true), pCharacter);

  scene.physics().removeCharacterProxyPair(pProxy);
}

// The camera sweeps along +x from the origin at 5 m height towards a static wall at x = 10. In its
// way stand, by case, the creation or harvestable the character sits in.
TEST(CameraSweep, PassesThroughWhatTheCharacterSitsIn) {
  HarvestableManager harvestables;
  TestScene scene;
  scene.addBody(1, scene.compoundBox(0.5f, 5, 5), at(10.5f, 0, 5), 0.0f, 0); // wall face at x = 10
  const btVector3 start(0, 0, 5), range(20, 0, 0);
  const float fWall = (10.0f - 0.2f) / 20.0f;

  // Two seats in a row: child 0 at x = 3, child 1 at x = 6.
  auto seatRow = [&](int32_t iId, uint8_t uFlags, float fMass) {
    btCompoundShape* pRow = scene.compound();
    btCollisionShape* pCube = scene.box(0.5f, 0.5f, 0.5f);
    pRow->addChildShape(at(3, 0, 0), pCube);
    pRow->addChildShape(at(6, 0, 0), pCube);
    return scene.addBody(iId, pRow, at(0, 0, 5), fMass, uFlags);
  };
  seatRow(2, BodyPhysicsProxyFlags::Kinematic, 0.0f);
  auto pHarvestableProxy = std::make_shared<HarvestablePhysicsProxy>();
  pHarvestableProxy->m_iObjectId = 12;
  btCollisionShape* pTrunk = scene.box(0.5f, 0.5f, 0.5f);
  pHarvestableProxy->m_pInterpolatedRaycastCollisionObject =
      newObject(pTrunk, at(1, 0, 5), pHarvestableProxy.get());
  ASSERT_TRUE(scene.physics().addProxyToWorlds(pHarvestableProxy.get()));
  auto pHarvestable = std::make_shared<Harvestable>(12, 1);
  pHarvestable->m_pPhysicsProxy = pHarvestableProxy;
  harvestables.addHarvestable(pHarvestable, "", "");
  scene.frame(1);

  auto pBody = std::make_shared<StaticBody>(2u);
  auto pSeatShape = std::make_shared<ChildShape>(500u);
  pSeatShape->setBody(pBody, 0);
  auto pSeat = std::make_shared<ControllerBase>(600u, 0);
  pSeat->m_pHostShape = pSeatShape;
  Character character(3);

  // Not seated: the harvestable at x = 1 stops the camera.
  EXPECT_NEAR(scene.physics().cameraSweep(start, range, cameraSeatOf(character)), (0.5f - 0.2f) / 20.0f,
              1e-3f);
  // Seated in the harvestable: through it, into the kinematic row.
  character.m_bSeated = true;
  character.m_iLockingHarvestableId = 12;
  EXPECT_NEAR(scene.physics().cameraSweep(start, range, cameraSeatOf(character)), (2.5f - 0.2f) / 20.0f,
              1e-3f);
  // Seated in the kinematic row as well: the seat wins and the whole row is passed; the
  // harvestable is not ignored then.
  scene.physics().removeProxyFromWorlds(pHarvestableProxy.get());
  character.m_pLockingInteractable = pSeat;
  EXPECT_NEAR(scene.physics().cameraSweep(start, range, cameraSeatOf(character)), fWall, 1e-3f);

  // The same row as a static creation: only the seat's own shape is passed.
  std::shared_ptr<BodyPhysicsProxy> pKinematic = scene.physics().findBodyProxy(2);
  scene.physics().removeBodyProxyPair(pKinematic);
  std::erase(scene.m_vecProxies, pKinematic);
  seatRow(2, 0, 0.0f);
  scene.frame(1);
  EXPECT_NEAR(scene.physics().cameraSweep(start, range, cameraSeatOf(character)), (5.5f - 0.2f) / 20.0f,
              1e-3f);
  // Its body gone: nothing of it is ignored.
  pBody.reset();
  EXPECT_NEAR(scene.physics().cameraSweep(start, range, cameraSeatOf(character)), (2.5f - 0.2f) / 20.0f,
              1e-3f);
}

// A key taken from a proxy finds that proxy again through its owner, and nothing once it is gone.
TEST(PhysicsObjectKey, FindsTheProxyItWasTakenFromWhileItsObjectLives) {
  CreationManager creations;
  CharacterManager characters;
  HarvestableManager harvestables;
  AreaTriggerManager triggers;
  MaterialIdManager materials("/nonexistent/material_ids.json");
  LiftManager lifts;

  auto pBodyProxy = std::make_shared<BodyPhysicsProxy>(1, 21, nullptr, 0.0f, btTransform::getIdentity(), 0);
  creations.addBody(std::make_shared<StaticBody>(21u), pBodyProxy);
  auto pJointProxy = std::make_shared<JointPhysicsProxy>();
  pJointProxy->m_iObjectId = 22;
  creations.addJoint(std::make_shared<SpringJoint>(22u, Uuid(), 0u), pJointProxy);
  auto pCharacter = std::make_shared<Character>(23);
  pCharacter->m_pPhysicsProxy = std::make_shared<CharacterPhysicsProxy>();
  pCharacter->m_pPhysicsProxy->m_iObjectId = 23;
  characters.addCharacter(pCharacter);
  auto pHarvestable = std::make_shared<Harvestable>(24, 1);
  pHarvestable->m_pPhysicsProxy = std::make_shared<HarvestablePhysicsProxy>();
  pHarvestable->m_pPhysicsProxy->m_iObjectId = 24;
  harvestables.addHarvestable(pHarvestable, "", "");
  AreaTrigger* pTrigger = triggers.createBox(1, Vec3(1.0f), Vec3(0.0f), Quat(1, 0, 0, 0), 1, -1, false);
  const Uuid asset = Uuid::fromString("0d1c2b3a-4f5e-4a6b-8c7d-9e0f1a2b3c4d");
  auto pAssetProxy = MaterialIdManager::createAssetProxy(asset, nullptr);
  materials.m_mapAssetProxies[asset] = pAssetProxy;
  auto pLift = std::make_shared<Lift>(25, 1, 300);
  ASSERT_TRUE(pLift->createPhysics());
  ASSERT_TRUE(lifts.addLift(pLift));

  struct Case {
    const char* szName;
    PhysicsProxy* pProxy;
    std::function<void()> remove;
  };
  const Case cases[] = {
      {"body", pBodyProxy.get(), [&] { creations.removeBody(21); }},
      {"joint", pJointProxy.get(), [&] { creations.removeJoint(22); }},
      {"character", pCharacter->m_pPhysicsProxy.get(), [&] { characters.dropCharacter(23); }},
      {"harvestable", pHarvestable->m_pPhysicsProxy.get(), [&] { pHarvestable->m_bRemoved = true; }},
      {"area trigger", pTrigger->getProxy(), nullptr},
      {"terrain asset", pAssetProxy.get(), [&] { materials.m_mapAssetProxies.clear(); }},
      {"lift foot", pLift->getBaseProxy().get(), nullptr},
      {"lift platform", pLift->getPlatformProxy().get(), [&] { lifts.removeLift(pLift); }},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.pProxy, nullptr) << c.szName;
    PhysicsObjectKey key;
    PhysicsObjectKey::fromProxy(key, c.pProxy);
    EXPECT_EQ(PhysicsObjectKey::findProxy(key, c.pProxy->getType()), c.pProxy) << c.szName;
    if (!c.remove) continue;
    c.remove();
    EXPECT_EQ(PhysicsObjectKey::findProxy(key, c.pProxy->getType()), nullptr) << c.szName;
  }
  // A removed character is still found: passes of the same frame may ask for it.
  auto pLate = std::make_shared<Character>(30);
  pLate->m_pPhysicsProxy = std::make_shared<CharacterPhysicsProxy>();
  pLate->m_pPhysicsProxy->m_iObjectId = 30;
  characters.addCharacter(pLate);
  characters.removeCharacter(30);
  PhysicsObjectKey key;
  PhysicsObjectKey::fromProxy(key, pLate->m_pPhysicsProxy.get());
  EXPECT_EQ(PhysicsObjectKey::findProxy(key, PhysicsProxyType::Character), pLate->m_pPhysicsProxy.get());
  // Keys of the proxy itself are not looked up.
  EXPECT_EQ(PhysicsObjectKey::findProxy(key, PhysicsProxyType::VoxelTerrain), nullptr);
}

} // namespace

} // namespace joint_and_character_test
