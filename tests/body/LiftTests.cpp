// Lifts on the host: their registry (the lift manager), level requests, the records they
// replicate, and the creations they carry.
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "support/AssertCapture.h"
#include "support/AudioTestSupport.h"
#include "support/CaseNames.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace lift_tests {

namespace {

constexpr uint64_t kOwner = 0x1100001;
constexpr uint16_t kWorld = 2;
const Uuid kBlock = Uuid::fromString("b0000000-0000-4000-8000-000000000001");

class LiftTest : public ::testing::Test {
public:
  std::shared_ptr<RigidBody> addDynamicBody(uint32_t uId, const Vec3& origin) {
    auto pBody = std::make_shared<DynamicBody>(uId);
    NetObj::setSelf(pBody);
    pBody->setWorldId(kWorld);
    pBody->setGridOrigin(origin);
    m_pCreations->addBody(pBody, nullptr);
    return pBody;
  }
  std::shared_ptr<ChildShape> addBlock(const std::shared_ptr<RigidBody>& pBody, uint32_t uId,
                                       const Vec3i& position, const Vec3i& size = Vec3i(1, 1, 1)) {
    auto p = std::make_shared<ChildShape>(uId, kBlock, position, Vec3i(0, 0, 1), Vec3i(1, 0, 0), size, 0u);
    m_pCreations->addChildShape(p);
    m_pCreations->mergeIntoBody(p, pBody);
    return p;
  }
  std::shared_ptr<Lift> makeLift(const Vec3i& position = Vec3i(8, 4, 0), int32_t iLevel = 0) {
    return m_pLifts->createLift(kOwner, kWorld, Vec3(position), iLevel);
  }
  // The body that now holds the shape (conversions give bodies new ids).
  std::shared_ptr<RigidBody> bodyOf(uint32_t uShapeId) const {
    return m_pCreations->getChildShape(uShapeId)->getBody();
  }

  AssertCapture m_asserts;
  std::unique_ptr<NetObjManager> m_pNetObjs = std::make_unique<NetObjManager>(); // this process hosts
  std::unique_ptr<UniqueIdProvider> m_pIds = std::make_unique<UniqueIdProvider>();
  std::unique_ptr<CreationManager> m_pCreations = std::make_unique<CreationManager>();
  std::unique_ptr<LiftManager> m_pLifts = std::make_unique<LiftManager>();
};

TEST_F(LiftTest, RegistryKeepsOneLiftPerIdAndHidesDestroyedOnes) {
  std::shared_ptr<Lift> pLift = m_pLifts->createLift(kOwner, kWorld, Vec3(3.9f, -2.7f, 1.0f), 5);
  ASSERT_TRUE(pLift);
  EXPECT_EQ(pLift->getPosition(), Vec3i(3, -2, 1)); // cut toward zero
  EXPECT_EQ(pLift->getLevel(), 5);
  EXPECT_FLOAT_EQ(pLift->getCurrentLevel(), 5.0f);
  EXPECT_GT(pLift->getRevision(), 0);
  EXPECT_EQ(m_pLifts->getLift(pLift->getId()), pLift);
  EXPECT_EQ(m_pLifts->getLiftByOwner(kOwner), pLift);
  EXPECT_FALSE(m_pLifts->getLiftByOwner(kOwner + 1));

  // A second lift under a taken id is refused; the first stays.
  auto pTwin = std::make_shared<Lift>(pLift->getId(), kWorld, kOwner + 1);
  EXPECT_FALSE(m_pLifts->addLift(pTwin));
  EXPECT_EQ(m_pLifts->getLift(pLift->getId()), pLift);

  pLift->setWantsDestroy();
  EXPECT_FALSE(m_pLifts->getLift(pLift->getId()));
  m_pLifts->tick();
  EXPECT_TRUE(m_pLifts->getLifts().empty());
}

TEST_F(LiftTest, ClientsCreateNoLifts) {
  m_pNetObjs.reset();
  EXPECT_FALSE(makeLift());
  EXPECT_EQ(m_asserts.texts().back(), "0 && \"Create Lift on client :o\"");
}

struct LevelCase {
  const char* szName;
  int32_t iStartLevel;
  int32_t iHeld;     // the owner's held input (message 52)
  int32_t iQueued;   // one-shot steps
  int32_t iExpected; // target after one request
};

class LiftLevelTest : public LiftTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LiftLevelTest, RequestAtRestMovesOneStepWithinRange) {
  const LevelCase& c = GetParam();
  std::shared_ptr<Lift> pLift = makeLift(Vec3i(0, 0, 0), c.iStartLevel);
  BitStream data;
  data.Write(c.iHeld);
  ASSERT_TRUE(pLift->readLiftData(data));
  pLift->queueStep(c.iQueued);
  const int32_t iRevision = pLift->getRevision();
  pLift->applyLevelRequest();
  EXPECT_EQ(pLift->getLevel(), c.iExpected);
  // Clients hear of a change only when the level changed.
  EXPECT_EQ(pLift->getRevision() != iRevision, c.iExpected != c.iStartLevel);
}

INSTANTIATE_TEST_SUITE_P(Lift, LiftLevelTest,
                         ::testing::Values(LevelCase{"Up", 3, 1, 0, 4}, LevelCase{"Down", 3, -1, 0, 2},
                                           LevelCase{"TopStaysTop", 20, 1, 0, 20},
                                           LevelCase{"BottomStaysBottom", 0, -1, 0, 0},
                                           LevelCase{"QueuedAndHeldTogether", 3, 1, 2, 6},
                                           // A hostile input value cannot overflow the level sum.
                                           LevelCase{"HugeInputIsBounded", 3, 2147483647, 2147483647, 20}),
                         NameField<&LevelCase::szName>());

TEST_F(LiftTest, HeldInputWaitsUntilTheLiftArrivesAndQueuedStepsApplyOnce) {
  std::shared_ptr<Lift> pLift = makeLift(Vec3i(0, 0, 0), 0);
  BitStream data;
  data.Write(int32_t(1));
  ASSERT_TRUE(pLift->readLiftData(data));
  pLift->queueStep(2);
  pLift->applyLevelRequest();
  ASSERT_EQ(pLift->getLevel(), 3);
  // Between levels the request waits.
  for (int i = 0; i < 6; ++i) {
    pLift->update();
    pLift->applyLevelRequest();
    EXPECT_EQ(pLift->getLevel(), 3) << i;
  }
  // 3 levels at 0.1625 a tick: in the 19th tick the lift arrives, and the held input takes the
  // next level in that very tick; the queued steps were used up by the first request.
  int iTicks = 6;
  while (pLift->getLevel() == 3) {
    pLift->applyLevelRequest();
    pLift->update();
    ++iTicks;
    ASSERT_LT(iTicks, 40);
  }
  EXPECT_EQ(iTicks, 19);
  EXPECT_EQ(pLift->getLevel(), 4);
}

TEST_F(LiftTest, RecordsRoundTripAndOutOfRangeLevelsAreRefused) {
  std::shared_ptr<Lift> pLift = makeLift(Vec3i(-5, 7, 300), 12);
  BitStream create;
  pLift->writeToDatabase(create);
  // Owner, world, position as one 96-bit unit (last member first), level.
  ASSERT_EQ(create.GetNumberOfBytesUsed(), 8u + 2u + 12u + 4u);
  EXPECT_EQ(create.GetData()[10 + 3], 44); // z = 300 = 0x12C comes first, big-endian

  Lift copy(pLift->getId());
  ASSERT_TRUE(copy.readFromDatabase(create));
  EXPECT_EQ(copy.getOwner(), kOwner);
  EXPECT_EQ(copy.getWorldId(), kWorld);
  EXPECT_EQ(copy.getPosition(), Vec3i(-5, 7, 300));
  EXPECT_EQ(copy.getLevel(), 12);
  EXPECT_FLOAT_EQ(copy.getCurrentLevel(), 12.0f);

  BitStream bad;
  bad.Write(kOwner);
  bad.Write(kWorld);
  bad.Write(Vec3i(0, 0, 0));
  bad.Write(int32_t(21));
  Lift refused(9);
  EXPECT_FALSE(refused.readFromDatabase(bad));
  BitStream cut;
  cut.Write(kOwner);
  EXPECT_FALSE(refused.readFromDatabase(cut));

  BitStream state;
  pLift->writeState(state, false);
  copy.readState(state, false);
  EXPECT_EQ(copy.getLevel(), 12);
}

TEST_F(LiftTest, PhysicsHasFootColumnAndPlatformThatFollowTheLevel) {
  std::shared_ptr<Lift> pLift = makeLift(Vec3i(4, 8, 2), 0);
  const auto& pBase = pLift->getBaseProxy();
  const auto& pPlatform = pLift->getPlatformProxy();
  ASSERT_TRUE(pBase && pPlatform);
  EXPECT_EQ(pBase->getCompound()->getNumChildShapes(), 3);
  EXPECT_EQ(pPlatform->getCompound()->getNumChildShapes(), 2);
  EXPECT_EQ(pBase->getCollisionGroup(), 0x400);
  EXPECT_EQ(pBase->getCollisionMask(), 0x602D);
  EXPECT_TRUE(pPlatform->m_pDynamicsWorldRigidBody->isKinematicObject());
  EXPECT_EQ(PhysicsProxy::fromObject(pPlatform->m_pTickRaycastCollisionObject), pPlatform.get());

  pLift->queueStep(1);
  pLift->applyLevelRequest();
  pLift->update();
  const btVector3 origin = pPlatform->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin();
  EXPECT_FLOAT_EQ(origin.x(), 1.0f);
  EXPECT_FLOAT_EQ(origin.z(), Lift::kLevelStep * 0.25f + 0.375f + 0.5f);
  EXPECT_FLOAT_EQ(pPlatform->m_pDynamicsWorldRigidBody->getLinearVelocity().z(), Lift::kPlatformSpeed);
  EXPECT_FLOAT_EQ(pBase->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin().z(), 0.5f);
}

TEST_F(LiftTest, CreationGoesOnAsStaticBodiesWithTheAnchorOnThePlatform) {
  std::shared_ptr<Lift> pLift = makeLift(Vec3i(8, 4, 0), 2);
  std::shared_ptr<RigidBody> pBody = addDynamicBody(40, Vec3(10.0f, 10.0f, 3.0f));
  addBlock(pBody, 400, Vec3i(0, 0, 0), Vec3i(4, 4, 1));
  std::set<std::shared_ptr<RigidBody>> setCreation;
  m_pCreations->collectConnectedBodies(pBody, setCreation);

  pLift->placeCreation(setCreation, LiftRotation(), Vec3i(2, 2, 0));
  ASSERT_EQ(pLift->getBodies().size(), 1u);
  std::shared_ptr<RigidBody> pOnLift = bodyOf(400);
  EXPECT_NE(pOnLift, pBody);
  EXPECT_TRUE(pOnLift->isStaticBody());
  EXPECT_TRUE(pOnLift->isOnLift());
  EXPECT_EQ(pOnLift->m_iLiftId, int32_t(pLift->getId()));
  EXPECT_TRUE(pBody->wantsDestruction());
  EXPECT_EQ(pLift->getAnchor(), Vec3i(2, 2, 0));
  // Cell (2, 2, 0) of the creation has its corner on the platform top: (2, 1, (0 + 2 + 2) / 4).
  const Vec3 anchorCorner = pOnLift->getGridOrigin() + Vec3(2.0f, 2.0f, 0.0f) * 0.25f;
  EXPECT_FLOAT_EQ(anchorCorner.x, 2.0f);
  EXPECT_FLOAT_EQ(anchorCorner.y, 1.0f);
  EXPECT_FLOAT_EQ(anchorCorner.z, 1.0f);
  EXPECT_TRUE(pLift->isBodySupported(pOnLift));
  EXPECT_TRUE(pLift->releaseUnsupportedBodies().empty());

  // The creation rises with the platform.
  pLift->queueStep(1);
  pLift->applyLevelRequest();
  for (int i = 0; i < 10; ++i)
    pLift->update();
  EXPECT_FLOAT_EQ(pOnLift->getGridOrigin().z, 1.25f);
}

TEST_F(LiftTest, TurnedCreationKeepsItsBodiesTogether) {
  std::shared_ptr<Lift> pLift = makeLift(Vec3i(0, 0, 0), 0);
  std::shared_ptr<RigidBody> pA = addDynamicBody(41, Vec3(0.0f));
  std::shared_ptr<RigidBody> pB = addDynamicBody(42, Vec3(0.0f, 0.0f, 1.0f)); // one metre above A
  std::shared_ptr<ChildShape> pHost = addBlock(pA, 410, Vec3i(0, 0, 0));
  addBlock(pB, 420, Vec3i(0, 0, 0));
  auto pJoint = std::make_shared<RotationalJoint>(7, kBlock, 0u);
  NetObj::setSelf(pJoint);
  pJoint->setBodyA(pA);
  pJoint->setChildShapeA(410);
  pJoint->setChildShapeB(420);
  m_pCreations->addJoint(pJoint);
  pHost->addJoint(7, Vec3i(0, 0, 1));
  m_pCreations->getChildShape(420)->addJoint(7, Vec3i(0, 0, 0));
  std::set<std::shared_ptr<RigidBody>> setCreation;
  m_pCreations->collectConnectedBodies(pB, setCreation);
  ASSERT_EQ(setCreation.size(), 2u);

  // A quarter turn about z: x becomes y.
  pLift->placeCreation(setCreation, LiftRotation{Vec3i(0, 1, 0), Vec3i(0, 0, 1)}, Vec3i(1, 0, 0), {}, pA);
  ASSERT_EQ(pLift->getBodies().size(), 2u);
  std::shared_ptr<RigidBody> pNewA = bodyOf(410), pNewB = bodyOf(420);
  EXPECT_EQ(pJoint->getBodyA(), pNewA); // the joint follows its host shape's body
  const Vec3 cellX = pNewA->getGridRotation() * Vec3(1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(cellX.y, 1.0f, 1e-6f);
  EXPECT_NEAR(pNewB->getGridOrigin().z - pNewA->getGridOrigin().z, 1.0f, 1e-6f);
  // The anchor cell's corner is the platform top (0, 0, 0.5): A's origin is a cell away along -y.
  EXPECT_NEAR(pNewA->getGridOrigin().x, 0.0f, 1e-6f);
  EXPECT_NEAR(pNewA->getGridOrigin().y, -0.25f, 1e-6f);
  EXPECT_NEAR(pNewA->getGridOrigin().z, 0.5f, 1e-6f);
}

TEST_F(LiftTest, CreationOffThePlatformIsReleasedAsDynamicBodies) {
  std::shared_ptr<Lift> pLift = makeLift(Vec3i(0, 0, 0), 0);
  std::shared_ptr<RigidBody> pBody = addDynamicBody(43, Vec3(0.0f));
  addBlock(pBody, 430, Vec3i(0, 0, 0));
  pLift->placeCreation({pBody}, LiftRotation(), Vec3i(0, 0, 0));
  std::shared_ptr<RigidBody> pOnLift = bodyOf(430);
  ASSERT_TRUE(pLift->isBodySupported(pOnLift));
  // The shape moves three cells away from the platform centre: no longer above the 4 x 4 cells.
  m_pCreations->getChildShape(430)->setPosition(Vec3i(3, 0, 0));
  EXPECT_FALSE(pLift->isBodySupported(pOnLift));
  const std::vector<std::shared_ptr<RigidBody>> vecReleased = pLift->releaseUnsupportedBodies();
  ASSERT_EQ(vecReleased.size(), 1u);
  ASSERT_TRUE(vecReleased[0]);
  EXPECT_TRUE(vecReleased[0]->isDynamicBody());
  EXPECT_FALSE(vecReleased[0]->isOnLift());
  EXPECT_EQ(bodyOf(430), vecReleased[0]);
  EXPECT_TRUE(pOnLift->wantsDestruction());
  EXPECT_TRUE(pLift->getBodies().empty());
}

TEST_F(LiftTest, GhostCreationIsPlacedOnlyWhenPaidFor) {
  std::shared_ptr<Lift> pLift = makeLift();
  auto pGhost = std::make_shared<GhostBody>(44);
  NetObj::setSelf(pGhost);
  m_pCreations->addBody(pGhost, nullptr);
  addBlock(pGhost, 440, Vec3i(0, 0, 0));
  bool bAsked = false;
  pLift->placeCreation({pGhost}, LiftRotation(), Vec3i(5, 5, 5),
                       [&](const auto&) { return bAsked = true, false; });
  EXPECT_TRUE(bAsked);
  EXPECT_TRUE(pLift->getBodies().empty());
  EXPECT_EQ(bodyOf(440), pGhost);
  EXPECT_EQ(pLift->getAnchor(), Vec3i(0, 0, 0)); // not stored either
  pLift->placeCreation({pGhost}, LiftRotation(), Vec3i(5, 5, 5), [](const auto&) { return true; });
  EXPECT_EQ(pLift->getBodies().size(), 1u);
}

TEST_F(LiftTest, BodiesDestroyedOnTheLiftAreForgotten) {
  std::shared_ptr<Lift> pLift = makeLift();
  std::shared_ptr<RigidBody> pBody = addDynamicBody(46, Vec3(0.0f));
  addBlock(pBody, 460, Vec3i(0, 0, 0));
  pLift->placeCreation({pBody}, LiftRotation(), Vec3i(0, 0, 0));
  ASSERT_TRUE(pLift->carriesCreation());
  // Its last shape was removed: the body goes, and the lift is free for a new creation.
  bodyOf(460)->setWantsDestroy();
  EXPECT_FALSE(pLift->carriesCreation());
  m_pLifts->tick();
  EXPECT_TRUE(pLift->getBodies().empty());
  m_asserts.clear();
  pLift->setWantsDestroy();
  EXPECT_TRUE(m_asserts.empty());
}

TEST_F(LiftTest, DestroyingALiftThatStillCarriesBodiesIsReported) {
  std::shared_ptr<Lift> pLift = makeLift();
  std::shared_ptr<RigidBody> pBody = addDynamicBody(45, Vec3(0.0f));
  addBlock(pBody, 450, Vec3i(0, 0, 0));
  pLift->placeCreation({pBody}, LiftRotation(), Vec3i(0, 0, 0));
  pLift->setWantsDestroy();
  EXPECT_EQ(m_asserts.texts().back(), "m_bodySet_s.empty()");
}

TEST_F(LiftTest, AClientReleasingABodyOnlyLetsItGo) {
  std::shared_ptr<Lift> pLift = makeLift(Vec3i(0, 0, 0), 0);
  std::shared_ptr<RigidBody> pBody = addDynamicBody(46, Vec3(0.0f));
  addBlock(pBody, 460, Vec3i(0, 0, 0));
  m_pNetObjs.reset(); // from here on this process is a client
  pLift->placeBody(pBody);
  ASSERT_EQ(pLift->getBodies().size(), 1u);
  EXPECT_FALSE(pLift->releaseBody(pBody));
  EXPECT_TRUE(pLift->getBodies().empty());
  EXPECT_FALSE(pBody->wantsDestruction());
  EXPECT_TRUE(pBody->isDynamicBody()); // only the host converts bodies
}

TEST_F(LiftTest, TheLiftSoundsWhileItMovesToANewLevel) {
  audiotest::GameData data;
  if (!data.isRegistered()) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  AudioManager audio;
  audio.initialize(audiotest::loopbackOutput());
  std::shared_ptr<Lift> pLift = makeLift(Vec3i(8, 4, 2), 3);
  const std::shared_ptr<AudioEvent>& pSound = pLift->getAudioEvent();
  ASSERT_TRUE(pSound);
  EXPECT_EQ(pSound->getName(), "Lift usage");
  audiotest::frame(audio); // the event is bound to its sound
  auto tick = [&] {
    pLift->applyLevelRequest();
    pLift->update();
    audiotest::frame(audio);
  };
  struct Leg {
    int32_t iSteps;
    float fStretch; // 1 rising, 0 sinking
  };
  for (const Leg& leg : {Leg{1, 1.0f}, Leg{-2, 0.0f}}) {
    SCOPED_TRACE(leg.iSteps);
    pLift->queueStep(leg.iSteps);
    tick();
    EXPECT_TRUE(pSound->isPlaying());
    int iTicks = 0;
    while (pLift->getCurrentLevel() != float(pLift->getLevel())) {
      tick();
      ASSERT_LT(++iTicks, 40);
      if (pLift->getCurrentLevel() == float(pLift->getLevel())) break;
      EXPECT_TRUE(pSound->isPlaying());
      // The event smooths its parameters over the last few values set.
      if (iTicks >= 4) {
        EXPECT_EQ(pSound->getParameter("stretch"), leg.fStretch);
      }
      EXPECT_NEAR(pSound->getParameter("height"), pLift->getCurrentLevel() * 0.05f, 0.04f);
    }
    // Silent at its level once its sound has faded out, where it was heard: the foot's cell with
    // y up.
    audiotest::frames(audio, 0.3f);
    EXPECT_FALSE(pSound->isPlaying());
    EXPECT_EQ(pSound->getPosition(), Vec3(2.0f, 0.5f, 1.0f));
  }
  // At the top, an input held further up starts nothing.
  pLift->queueStep(30);
  for (int i = 0; i < 200 && pLift->getCurrentLevel() != 20.0f; ++i)
    tick();
  ASSERT_EQ(pLift->getLevel(), 20);
  BitStream held;
  held.Write(int32_t(1));
  ASSERT_TRUE(pLift->readLiftData(held));
  tick();
  tick();
  EXPECT_EQ(pLift->getLevel(), 20);
  audiotest::frames(audio, 0.3f);
  EXPECT_FALSE(pSound->isPlaying());
}

// The lift in a dynamics world at 40 ticks a second, with a loose crate on its platform.
class LiftDynamicsTest : public LiftTest {
public:
  static constexpr float kTick = 1.0f / 40.0f;

  void SetUp() override {
    m_world.setGravity(btVector3(0, 0, -10));
    m_pLift = makeLift(Vec3i(0, 0, 0), 0);
    for (const auto& pProxy : {m_pLift->getBaseProxy(), m_pLift->getPlatformProxy()})
      m_world.addRigidBody(pProxy->m_pDynamicsWorldRigidBody, pProxy->getCollisionGroup(),
                           pProxy->getCollisionMask());
    // A crate of 0.5 m resting on the platform top (0.5 m at level 0).
    btVector3 inertia;
    m_crateShape.calculateLocalInertia(10.0f, inertia);
    m_pCrate = std::make_unique<btRigidBody>(
        btRigidBody::btRigidBodyConstructionInfo(10.0f, nullptr, &m_crateShape, inertia));
    m_pCrate->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 0.75f)));
    m_world.addRigidBody(m_pCrate.get(), CollisionFilter::DynamicBody, CollisionFilter::Default);
    settle(20);
  }
  void TearDown() override {
    m_world.removeRigidBody(m_pCrate.get());
    for (const auto& pProxy : {m_pLift->getBaseProxy(), m_pLift->getPlatformProxy()})
      m_world.removeRigidBody(pProxy->m_pDynamicsWorldRigidBody);
  }
  // What the physics of a world does for the lift: activate every body touching the probe.
  Lift::WakeFn wake() {
    return [this](btCollisionObject* pProbe) {
      struct Waker : btCollisionWorld::ContactResultCallback {
        btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* pA, int, int,
                                 const btCollisionObjectWrapper* pB, int, int) override {
          for (const btCollisionObjectWrapper* p : {pA, pB})
            const_cast<btCollisionObject*>(p->getCollisionObject())->activate(true);
          return 0;
        }
      } waker;
      m_world.contactTest(pProbe, waker);
      ++m_iWakes;
    };
  }
  void tick() {
    m_pLift->applyLevelRequest();
    m_pLift->update(wake());
    m_world.stepSimulation(kTick, 0, kTick);
  }
  void settle(int iTicks) {
    for (int i = 0; i < iTicks; ++i)
      tick();
  }
  float crateBottom() const { return m_pCrate->getWorldTransform().getOrigin().z() - 0.25f; }
  float platformTop() const {
    return m_pLift->getPlatformProxy()->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin().z() +
           0.125f;
  }

  btDefaultCollisionConfiguration m_configuration;
  btCollisionDispatcher m_dispatcher{&m_configuration};
  btDbvtBroadphase m_broadphase;
  btSequentialImpulseConstraintSolver m_solver;
  btDiscreteDynamicsWorld m_world{&m_dispatcher, &m_broadphase, &m_solver, &m_configuration};
  btBoxShape m_crateShape{btVector3(0.25f, 0.25f, 0.25f)};
  std::unique_ptr<btRigidBody> m_pCrate;
  std::shared_ptr<Lift> m_pLift;
  int m_iWakes = 0;
};

TEST_F(LiftDynamicsTest, ThePlatformLiftsALooseCrateAndLetsItDownAgain) {
  ASSERT_NEAR(crateBottom(), platformTop(), 0.05f);
  struct Leg {
    int32_t iSteps;       // levels queued at rest
    int32_t iLevel;       // where the lift ends
    float fPlatformSpeed; // platform velocity while it moves
  };
  for (const Leg& leg : {Leg{4, 4, Lift::kPlatformSpeed}, Leg{-3, 1, -Lift::kPlatformSpeed},
                         Leg{-5, 0, -Lift::kPlatformSpeed}, Leg{30, 20, Lift::kPlatformSpeed}}) {
    SCOPED_TRACE(leg.iSteps);
    const int iWakesBefore = m_iWakes;
    m_pLift->queueStep(leg.iSteps);
    tick();
    EXPECT_NEAR(m_pLift->getPlatformProxy()->m_pDynamicsWorldRigidBody->getLinearVelocity().z(),
                leg.fPlatformSpeed, 1e-4f);
    // The crate rides on the platform all the way (falling after it on the way down, so it may
    // press in a little on landing) and never passes through it.
    int iTicks = 1;
    while (m_pLift->getCurrentLevel() != float(m_pLift->getLevel())) {
      tick();
      EXPECT_GT(crateBottom(), platformTop() - 0.125f);
      EXPECT_LT(crateBottom(), platformTop() + 0.25f);
      ASSERT_LT(++iTicks, 200);
    }
    EXPECT_EQ(m_pLift->getLevel(), leg.iLevel);
    settle(40);
    EXPECT_FLOAT_EQ(m_pLift->getPlatformProxy()->m_pDynamicsWorldRigidBody->getLinearVelocity().z(), 0.0f);
    EXPECT_NEAR(platformTop(), 0.5f + float(leg.iLevel) * 0.25f, 1e-5f);
    EXPECT_NEAR(crateBottom(), platformTop(), 0.05f);
    // Only the first sinking tick after a rest wakes what lies on the platform.
    EXPECT_EQ(m_iWakes - iWakesBefore, leg.fPlatformSpeed < 0.0f ? 1 : 0);
  }
  // The column reaches the platform.
  const auto* pColumn = static_cast<const btCylinderShapeZ*>(m_pLift->getBaseProxy()->getChild(2));
  EXPECT_NEAR(pColumn->getImplicitShapeDimensions().z(), 20.0f * 0.125f + 0.12f, 1e-5f);
}

// A lift taken out of the physics lets go of what rests on it and falls silent; a lift whose
// proxies are in no world removes nothing.
TEST_F(LiftDynamicsTest, TakingThePhysicsAwayWakesTheCrateRemovesBothProxiesAndStopsTheSound) {
  audiotest::GameData data;
  if (!data.isRegistered()) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  AudioManager audio;
  audio.initialize(audiotest::loopbackOutput());
  std::shared_ptr<Lift> pLift = makeLift(Vec3i(0, 0, 0), 0);
  ASSERT_TRUE(pLift->getAudioEvent());
  audiotest::frame(audio);
  for (const auto& pProxy : {m_pLift->getBaseProxy(), m_pLift->getPlatformProxy()})
    m_world.removeRigidBody(pProxy->m_pDynamicsWorldRigidBody);
  for (const auto& pProxy : {pLift->getBaseProxy(), pLift->getPlatformProxy()})
    m_world.addRigidBody(pProxy->m_pDynamicsWorldRigidBody, pProxy->getCollisionGroup(),
                         pProxy->getCollisionMask());
  pLift->queueStep(1);
  pLift->applyLevelRequest();
  pLift->update();
  audiotest::frame(audio);
  ASSERT_TRUE(pLift->getAudioEvent()->isPlaying());
  m_pCrate->setActivationState(ISLAND_SLEEPING);

  std::vector<LiftPhysicsProxy*> vecRemoved;
  bool bCrateAwakeAtPlatformRemoval = false;
  auto fnRemove = [&](LiftPhysicsProxy* pProxy) {
    if (pProxy == pLift->getPlatformProxy().get()) bCrateAwakeAtPlatformRemoval = m_pCrate->isActive();
    m_world.removeRigidBody(pProxy->m_pDynamicsWorldRigidBody);
    vecRemoved.push_back(pProxy);
  };
  pLift->destroyPhysics(wake(), fnRemove);
  const std::vector<LiftPhysicsProxy*> vecBoth = {pLift->getBaseProxy().get(),
                                                  pLift->getPlatformProxy().get()};
  EXPECT_EQ(vecRemoved, vecBoth);
  EXPECT_TRUE(bCrateAwakeAtPlatformRemoval);
  EXPECT_TRUE(pLift->getAudioEvent()->isStopping());
  audiotest::frames(audio, 0.3f); // it fades out
  EXPECT_FALSE(pLift->getAudioEvent()->isPlaying());

  // Out of every world already: nothing to remove and nothing to wake.
  vecRemoved.clear();
  const int iWakes = m_iWakes;
  pLift->destroyPhysics(wake(), fnRemove);
  EXPECT_TRUE(vecRemoved.empty());
  EXPECT_EQ(m_iWakes, iWakes);
  // The fixture's own lift goes back so that its tear-down finds it.
  for (const auto& pProxy : {m_pLift->getBaseProxy(), m_pLift->getPlatformProxy()})
    m_world.addRigidBody(pProxy->m_pDynamicsWorldRigidBody, pProxy->getCollisionGroup(),
                         pProxy->getCollisionMask());
}

} // namespace

// --- the placement search of blueprint imports ---

TEST(LiftPlacementSearch, AnchorIsTheLowestCellOverTheMiddleWithinTwentyLayers) {
  // A bar at z 5 over the middle, a post at the far end down to z 0.
  const std::vector<std::pair<Vec3i, Vec3i>> vecBar = {{Vec3i(0, 0, 5), Vec3i(8, 1, 6)},
                                                       {Vec3i(7, 0, 0), Vec3i(8, 1, 1)}};
  EXPECT_EQ(Lift::findAnchor(vecBar, Vec3i(0, 0, 0), Vec3i(8, 1, 6)), Vec3i(4, 0, 5));
  // With the bar beyond 20 layers the middle holds nothing; the rings outward find the post.
  const std::vector<std::pair<Vec3i, Vec3i>> vecHigh = {{Vec3i(0, 0, 25), Vec3i(8, 1, 26)},
                                                        {Vec3i(7, 0, 0), Vec3i(8, 1, 1)}};
  EXPECT_EQ(Lift::findAnchor(vecHigh, Vec3i(0, 0, 0), Vec3i(8, 1, 26)), Vec3i(6, 2, 0));
  // One cell wide, only its middle is probed: with nothing within 20 layers the answer is that
  // probe's, 20 layers up.
  const std::vector<std::pair<Vec3i, Vec3i>> vecPole = {{Vec3i(3, 3, 25), Vec3i(4, 4, 26)}};
  EXPECT_EQ(Lift::findAnchor(vecPole, Vec3i(3, 3, 0), Vec3i(4, 4, 26)), Vec3i(3, 3, 20));
}

// A plate tilted 45 degrees about x, 2 x 6 m, its lowest edge far off the middle: over the middle
// the probe rises under it by what the plate's real shape allows, where its cell bounds would say
// it starts at the bottom layer.
TEST(LiftPlacementSearch, TheProbeMeetsTheBodiesShapesNotTheirCellBounds) {
  btBoxShape plate(btVector3(1.0f, 3.0f, 0.05f));
  const btTransform placed(btQuaternion(btVector3(1, 0, 0), SIMD_PI / 4), btVector3(1.0f, 1.0f, 2.5f));
  const Vec3i min(0, -5, 1), max(8, 13, 19);
  EXPECT_EQ(Lift::findAnchor({Lift::AnchorBody{&plate, placed}}, min, max), Vec3i(4, 4, 7));
  EXPECT_EQ(Lift::findAnchor(std::vector<std::pair<Vec3i, Vec3i>>{{min, max}}, min, max), Vec3i(4, 4, 1));

  // A body's proxy gives its shape where its rigid-body frame sits in the body's grid frame.
  BodyPhysicsProxy proxy(1, 5, &plate, 0.0f, placed, 0, placed.inverse());
  const Lift::AnchorBody body = Lift::anchorBodyOf(proxy);
  EXPECT_EQ(body.pShape, &plate);
  EXPECT_EQ(Lift::findAnchor({body}, min, max), Vec3i(4, 4, 7));
  // Nothing at all in reach: the last probe's answer, a full rise up.
  EXPECT_EQ(Lift::findAnchor(std::vector<Lift::AnchorBody>{}, Vec3i(3, 3, 0), Vec3i(4, 4, 1)),
            Vec3i(3, 3, 20));
}

namespace {

// A bare collision world with boxes in it.
struct CollisionScene {
  ~CollisionScene() {
    for (auto& pObject : m_vecObjects)
      m_world.removeCollisionObject(pObject.get());
  }
  // A box of the world at centre c with half extents h (metres).
  btCollisionObject* addBox(const btVector3& c, const btVector3& h) {
    m_vecShapes.push_back(std::make_unique<btBoxShape>(h));
    m_vecObjects.push_back(std::make_unique<btCollisionObject>());
    btCollisionObject* pObject = m_vecObjects.back().get();
    pObject->setCollisionShape(m_vecShapes.back().get());
    btTransform frame = btTransform::getIdentity();
    frame.setOrigin(c);
    pObject->setWorldTransform(frame);
    m_world.addCollisionObject(pObject, 1, -1);
    return pObject;
  }
  // A 4 x 4 x 2 cell creation anchored at its middle on a lift whose foot is at cell (8, 8, 0):
  // its box spans x and y 1.53..2.47 m, and at level i z 0.53..0.97 m plus a quarter metre a level.
  bool check(int32_t& iLevel, const std::set<const btCollisionObject*>& setIgnore = {}) {
    return Lift::checkCollision(&m_world, setIgnore, Vec3i(0, 0, 0), Vec3i(4, 4, 2), LiftRotation(),
                                Vec3i(8, 8, 0), Vec3i(2, 2, 0), iLevel);
  }

  btDefaultCollisionConfiguration m_config;
  btCollisionDispatcher m_dispatcher{&m_config};
  btDbvtBroadphase m_broadphase;
  btCollisionWorld m_world{&m_dispatcher, &m_broadphase, &m_config};
  std::vector<std::unique_ptr<btBoxShape>> m_vecShapes;
  std::vector<std::unique_ptr<btCollisionObject>> m_vecObjects;
};

} // namespace

TEST(LiftPlacementSearch, LowestFreeLevelWithAFreeColumn) {
  CollisionScene scene;
  auto check = [&](int32_t& iLevel, const std::set<const btCollisionObject*>& setIgnore = {}) {
    return scene.check(iLevel, setIgnore);
  };
  auto addBox = [&](const btVector3& c, const btVector3& h) { return scene.addBox(c, h); };
  int32_t iLevel = -1;
  EXPECT_TRUE(check(iLevel));
  EXPECT_EQ(iLevel, 0);
  // Under a corner of the creation, clear of the column: up to z 1.3 m blocks levels 0..2, and a
  // contact of 0.02 m at level 3 does not count.
  btCollisionObject* pCorner = addBox(btVector3(2.45f, 2.45f, 0.65f), btVector3(0.15f, 0.15f, 0.65f));
  EXPECT_TRUE(check(iLevel));
  EXPECT_EQ(iLevel, 3);
  // What the caller ignores (the lift's own objects) is not in the way.
  EXPECT_TRUE(check(iLevel, {pCorner}));
  EXPECT_EQ(iLevel, 0);
}

TEST(LiftPlacementSearch, NoFreeLevelOrABlockedColumnFails) {
  CollisionScene scene;
  int32_t iLevel = -1;
  scene.addBox(btVector3(2.45f, 2.45f, 5.0f),
               btVector3(0.15f, 0.15f, 5.0f)); // beside the creation at every level
  EXPECT_FALSE(scene.check(iLevel));
  EXPECT_EQ(iLevel, 0);

  CollisionScene other;
  // Something over the lift's foot at level 0's height: the creation fits higher, the column not.
  other.addBox(btVector3(2.0f, 2.0f, 0.75f), btVector3(0.1f, 0.1f, 0.2f));
  EXPECT_FALSE(other.check(iLevel));
  EXPECT_EQ(iLevel, 2) << "the creation itself was free from level 2";
}

} // namespace lift_tests
