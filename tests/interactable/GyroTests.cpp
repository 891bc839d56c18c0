// The gyro's drive: a target direction in the part's frame becomes the yaw and pitch velocities of
// the part's generic rotational joint; bad targets and definition values never reach the joint.
#include "PartFixture.h"
#include "body/BodyPhysicsProxy.h"
#include "character/CharacterManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/GyroComponent.h"
#include "support/AssertCapture.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <json/reader.h>
#include <json/value.h>

#include <cmath>
#include <limits>
#include <tuple>

namespace gyro_tests {

using namespace parttest;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The part's controller: any kind hosts the component in these tests.
class Owner : public ActiveBitController {
public:
  // The script kind is passed on, but the class adds nothing: the component is driven by the tests
  // directly and not through its owner.
  explicit Owner(uint32_t uId) : ActiveBitController(uId, ControllerType_Script) {}
};

class GyroTest : public PartTest {
protected:
  // A dynamic body turned by the given frame, with a part hosting the component's owner.
  void build(const btQuaternion& rotation, int32_t iBodyId = 1, bool bWithProxy = true) {
    m_pBody = std::make_shared<DynamicBody>(uint32_t(iBodyId));
    m_pBody->setWorldId(1);
    m_pBody->m_iCreationId = 7;
    NetObj::setSelf(m_pBody);
    // Without a proxy the body exists but has no physics side, which is the case
    // MissingOwnerOrProxyDoesNothing needs.
    m_pProxy = bWithProxy
                   ? std::make_shared<BodyPhysicsProxy>(iBodyId, 1, &m_box, 10.0f, btTransform(rotation),
                                                        BodyPhysicsProxyFlags::Dynamic)
                   : nullptr;
    m_creations.addBody(m_pBody, m_pProxy);
    m_pOwner = make<Owner>(100 + uint32_t(iBodyId));
    m_pShape = host(*m_pOwner, iBodyId);
    // A fresh component drops any joint and targets kept from an earlier build. The empty
    // definition then ties it to the new owner with the default speeds, 3 for yaw and 2 for pitch.
    // A test must therefore set its target after build.
    m_gyro = GyroComponent();
    m_gyro.readDefinition(m_pOwner, Json::Value(Json::objectValue));
  }
  // The joint is entered both with the creation manager and on the part's shape under the same id,
  // so it can be found from the part. The default group of -1 is one the gyro's search accepts;
  // any other value makes a joint of a foreign group.
  template <typename T> std::shared_ptr<T> joint(uint32_t uId, int32_t iShapeGroupId = -1) {
    auto p = std::make_shared<T>(uId, Uuid(), 0u);
    NetObj::setSelf(p);
    p->setChildShapeA(m_pShape->getId());
    p->setBodyA(m_pBody);
    p->m_iShapeGroupId = iShapeGroupId;
    m_creations.addJoint(p);
    m_pShape->addJoint(uId, Vec3i(0, 0, 0));
    return p;
  }
  // A tick's end: the targets become the applied copy, then one physics step.
  void step() {
    // The order matters: the physics step steers by the copy made here, so a target set by a test
    // takes effect in this same step.
    m_gyro.handOver();
    m_gyro.prePhysicsTick();
  }
  btBoxShape m_box{btVector3(0.5f, 0.5f, 0.5f)};
  std::shared_ptr<RigidBody> m_pBody;
  std::shared_ptr<BodyPhysicsProxy> m_pProxy;
  std::shared_ptr<Owner> m_pOwner;
  std::shared_ptr<ChildShape> m_pShape;
  GyroComponent m_gyro;
};

TEST_F(GyroTest, TargetInThePartsFrameGivesClampedScaledInputs) {
  const btQuaternion none = btQuaternion::getIdentity();
  // A quarter turn about y carries +z to +x. World z seen from the turned part is therefore its
  // -x, which the last row expects as a full yaw of +3.
  const btQuaternion yTurn(btVector3(0, 1, 0), float(M_PI / 2)); // the part's z axis points along world x
  struct Row {
    const char* szName;
    btQuaternion rotation;
    btVector3 target;
    // An input is the angle in radians, held to the range -1 to 1, times the speed. Thirty degrees
    // up is 0.52 x 2 = 1.05, while straight up is 1.57, held to 1, giving 2. Along +x the yaw is
    // -1.57, held to -1, giving -3.
    float fPitchInput, fYawInput;
  } const rows[] = {
      {"straight ahead", none, {0, 0, 1}, 0.0f, 0.0f},
      {"along the first axis", none, {1, 0, 0}, 0.0f, -3.0f},
      {"small yaw left",
       none,
       {-0.3f, 0, std::sqrt(1 - 0.09f)},
       0.0f,
       3.0f * std::atan2(0.3f, std::sqrt(0.91f))},
      {"thirty degrees up", none, {0, 0.5f, std::sqrt(0.75f)}, 2.0f * float(M_PI / 6), 0.0f},
      {"straight up clamps", none, {0, 1, 0}, 2.0f, 0.0f},
      {"behind clamps", none, {0, 0, -1}, 0.0f, -3.0f},
      {"long target clamps pitch", none, {0, 4, 0}, 2.0f, 0.0f},
      {"turned body, ahead in its frame", yTurn, {1, 0, 0}, 0.0f, 0.0f},
      {"turned body, world z is its -x", yTurn, {0, 0, 1}, 0.0f, 3.0f},
  };
  int32_t iBody = 1;
  for (const Row& row : rows) {
    build(row.rotation, iBody);
    // The id is raised after both the body and the joint have used it, so each row works on a
    // body, owner and joint of its own.
    auto pJoint = joint<GenericRotationalJoint>(uint32_t(1000 + iBody++));
    // A marker on the axis the gyro does not steer: it must still be 7 after the step.
    pJoint->m_arrTargetVelocity[2] = 7.0f;
    m_gyro.m_vServerTarget = row.target;
    step();
    EXPECT_NEAR(pJoint->m_arrTargetVelocity[0], row.fPitchInput, 1e-4f) << row.szName;
    EXPECT_NEAR(pJoint->m_arrTargetVelocity[1], row.fYawInput, 1e-4f) << row.szName;
    EXPECT_EQ(pJoint->m_arrTargetVelocity[2], 7.0f) << row.szName << ": the third axis is left alone";
    EXPECT_FALSE(pJoint->m_bWake) << row.szName << ": nobody seated";
  }
}

TEST_F(GyroTest, ZeroOrNonFiniteTargetLeavesTheLastInputs) {
  build(btQuaternion::getIdentity());
  auto pJoint = joint<GenericRotationalJoint>(10);
  // A full yaw first, so that inputs left alone (-3) can be told from inputs reset to zero.
  m_gyro.m_vServerTarget = btVector3(1, 0, 0);
  step();
  ASSERT_NEAR(pJoint->m_arrTargetVelocity[1], -3.0f, 1e-4f);
  // Besides zero, a vector as short as 1e-8 counts as having no direction. One bad component is
  // enough to drop a target, even next to a usable one as in {NaN, 0, 1}.
  const btVector3 targets[] = {{0, 0, 0}, {1e-8f, 0, 0}, {kNaN, 0, 1}, {0, kInf, 0}, {-kInf, 0, 0}};
  for (const btVector3& target : targets) {
    m_gyro.m_vServerTarget = target;
    step();
    EXPECT_NEAR(pJoint->m_arrTargetVelocity[0], 0.0f, 1e-6f);
    EXPECT_NEAR(pJoint->m_arrTargetVelocity[1], -3.0f, 1e-4f);
    for (float f : pJoint->m_arrTargetVelocity)
      EXPECT_TRUE(std::isfinite(f));
  }
}

TEST_F(GyroTest, SeatedSteeringWakesTheJoint) {
  build(btQuaternion::getIdentity());
  auto pJoint = joint<GenericRotationalJoint>(10);
  step(); // finds the joint
  // The target is straight ahead and asks for no turn, so the wake comes from the seated flag, the
  // last argument, and not from any motion.
  m_gyro.steerJoint(*m_pProxy, *m_pShape, btVector3(0, 0, 1), true);
  EXPECT_TRUE(pJoint->m_bWake);
}

TEST_F(GyroTest, JointSearchKeepsOnlyGenericJointsOfTheShapesGroup) {
  build(btQuaternion::getIdentity());
  m_gyro.m_vServerTarget = btVector3(1, 0, 0);
  // Neither joint is a candidate: this one is of another class, the next is generic but belongs to
  // group 4.
  joint<RotationalJoint>(10);
  auto pOtherGroup = joint<GenericRotationalJoint>(11, 4);
  AssertCapture asserts;
  step();
  EXPECT_FALSE(m_gyro.m_pJoint) << "no candidate: the search runs again next step";
  EXPECT_EQ(pOtherGroup->m_arrTargetVelocity[1], 0.0f);

  auto pFirst = joint<GenericRotationalJoint>(12);
  auto pSecond = joint<GenericRotationalJoint>(13);
  step();
  // The text has to match the asserted condition in the component word for word. With two
  // candidates the assertion fires, yet the search still settles on one, the joint of the lower
  // id, and leaves the other undriven.
  EXPECT_TRUE(asserts.saw("setJoints.size() == 1"));
  EXPECT_EQ(m_gyro.m_pJoint, pFirst);
  EXPECT_NEAR(pFirst->m_arrTargetVelocity[1], -3.0f, 1e-4f);
  EXPECT_EQ(pSecond->m_arrTargetVelocity[1], 0.0f);
}

TEST_F(GyroTest, MissingOwnerOrProxyDoesNothing) {
  // No definition has been read, so this component has no owner. The step must stop at the
  // assertion, and the transform falls back to one at the origin.
  GyroComponent orphan;
  AssertCapture asserts;
  orphan.prePhysicsTick();
  EXPECT_TRUE(asserts.saw("pController"));
  EXPECT_EQ(orphan.getJointWorldTransform().getOrigin(), btVector3(0, 0, 0));

  build(btQuaternion::getIdentity(), 1, false);
  auto pJoint = joint<GenericRotationalJoint>(10);
  m_gyro.m_vServerTarget = btVector3(1, 0, 0);
  step();
  // The joint is found even without a proxy; the steering is what is left out, so the yaw input
  // stays 0.
  EXPECT_EQ(m_gyro.m_pJoint, pJoint);
  EXPECT_EQ(pJoint->m_arrTargetVelocity[1], 0.0f);
  // Forgets what was captured so far, so that the check below can be met by the
  // getJointWorldTransform call alone.
  asserts.clear();
  EXPECT_EQ(m_gyro.getJointWorldTransform().getOrigin(), btVector3(0, 0, 0));
  EXPECT_TRUE(asserts.saw("false && \"Should not occur!\""));
}

TEST(GyroDefinition, SpeedsOutsideTheBoundKeepTheDefaults) {
  struct Row {
    const char* szName;
    Json::Value yaw, pitch;
    // The speeds expected after reading. A default of 3 or 2 means the value was refused; a
    // negative number within the bound is kept, as -4 shows. -1e30 would fit in a float, so it is
    // refused for its size and not for overflow.
    float fYaw, fPitch;
  } const rows[] = {
      {"missing", Json::Value(), Json::Value(), 3.0f, 2.0f},
      {"numbers", 5, 0.5, 5.0f, 0.5f},
      {"negative", -4, 1, -4.0f, 1.0f},
      {"wrong types", "fast", true, 3.0f, 2.0f},
      {"beyond the bound", 1e300, -1e30, 3.0f, 2.0f},
      {"not finite", std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 3.0f,
       2.0f},
  };
  for (const Row& row : rows) {
    Json::Value gyro(Json::objectValue);
    // A null row leaves the key out altogether, so the first row covers a missing key and not a
    // key set to null.
    if (!row.yaw.isNull()) gyro["yawSpeed"] = row.yaw;
    if (!row.pitch.isNull()) gyro["pitchSpeed"] = row.pitch;
    GyroComponent component;
    component.readDefinition(nullptr, gyro);
    EXPECT_EQ(component.m_fYawSpeed, row.fYaw) << row.szName;
    EXPECT_EQ(component.m_fPitchSpeed, row.fPitch) << row.szName;
  }
}

} // namespace

namespace {

// User ids and character ids are separate numbers. The first of each belongs to the driver, the
// second to the other player, and SetUp joins them.
constexpr uint64_t kDriverUser = 0xD0, kOtherUser = 0xE0;
constexpr int32_t kDriver = 51, kOther = 52;

// A scripted part whose definition asks for a seat and a gyro, on a turned-free body with its
// generic joint, and two players with characters.
class ScriptedGyroTest : public GyroTest {
protected:
  void SetUp() override {
    GyroTest::SetUp();
    for (auto [iPlayer, uUser, iCharacter] :
         {std::tuple{1, kDriverUser, kDriver}, std::tuple{2, kOtherUser, kOther}}) {
      std::shared_ptr<Player> pPlayer = m_players.addPlayer(iPlayer);
      // The user id is written on the player and, below, on the character as its owner. The tests
      // need both to tell whose character is in the seat.
      pPlayer->m_uUserId = uUser;
      pPlayer->m_iCharacterId = iCharacter;
      auto pCharacter = std::make_shared<Character>(iCharacter);
      pCharacter->m_bIsPlayer = true;
      pCharacter->m_uOwnerUserId = uUser;
      m_characters.addCharacter(pCharacter);
    }
  }
  void TearDown() override {
    // The driver test changes this global; left set, it would carry over into later tests.
    g_localUserId = 0;
    GyroTest::TearDown();
  }
  std::shared_ptr<ScriptController> part(uint32_t uId, const char* szDefinition) {
    auto p = make<ScriptController>(uId);
    Json::Value definition;
    EXPECT_TRUE(Json::Reader().parse(szDefinition, definition));
    EXPECT_TRUE(p->loadDefinition(definition));
    return p;
  }
  // One on the physics side: a body, the part on it and its joint.
  std::shared_ptr<ScriptController> placedPart() {
    // build first puts a plain owner on the body. The scripted part is then hosted there too and
    // m_pShape is pointed at its shape, which must happen before joint() is called, since joint()
    // attaches to m_pShape.
    build(btQuaternion::getIdentity());
    // A yaw speed of 4 differs from the default 3, so a full yaw of -4 also shows that the
    // definition was used.
    auto p = part(300, R"({"seat": {}, "gyro": {"yawSpeed": 4}})");
    m_pShape = host(*p, 1);
    m_pJoint = joint<GenericRotationalJoint>(900);
    return p;
  }
  void frame(ScriptController& p) {
    // The same order as step(), through the part's own calls: the end of the tick comes first,
    // then the physics step that uses what it handed over.
    p.postTick();
    p.prePhysicsTick();
  }
  // The layout for a part with both a seat and a gyro: the character id, then the three floats of
  // the target. An id of -1 asks for no seat and leaves a seated character where it is. A part
  // without a seat gets the floats alone.
  static BitStream settings(int32_t iCharacter, float x, float y, float z) {
    BitStream stream;
    stream.Write(iCharacter);
    stream.Write(x);
    stream.Write(y);
    stream.Write(z);
    return stream;
  }

  PlayerManager m_players;
  CharacterManager m_characters;
  std::shared_ptr<GenericRotationalJoint> m_pJoint;
};

TEST_F(ScriptedGyroTest, TheDefinitionMakesTheComponents) {
  struct Row {
    const char* szDefinition;
    bool bSeat, bGyro;
    // The value is 1 without a seat and 3 with one; a gyro does not change it. A component given
    // as null counts as absent.
    uint16_t uFlags;
    float fYawSpeed;
  } const rows[] = {
      {"{}", false, false, 1, 0.0f},
      {R"({"gyro": null, "seat": null})", false, false, 1, 0.0f},
      {R"({"gyro": {}})", false, true, 1, 3.0f},
      {R"({"gyro": {"yawSpeed": 6}, "seat": {"ragdollFile": "r.json"}})", true, true, 3, 6.0f},
      {R"({"seat": {}})", true, false, 3, 0.0f},
  };
  uint32_t uId = 200;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szDefinition);
    auto p = part(uId++, row.szDefinition);
    EXPECT_EQ(p->getSeatComponent() != nullptr, row.bSeat);
    EXPECT_EQ(p->getGyroComponent() != nullptr, row.bGyro);
    EXPECT_EQ(p->hasTickData(), row.bGyro);
    EXPECT_EQ(p->m_uScriptCreateControllerFlags, row.uFlags);
    // The yaw speed of 0 in the rows without a gyro is a filler, since there is no component to
    // read.
    if (row.bGyro) {
      EXPECT_EQ(p->getGyroComponent()->m_fYawSpeed, row.fYawSpeed);
    }
  }
}

TEST_F(ScriptedGyroTest, TargetsGoFromTheClientsScriptToTheHostAndBackToEveryClient) {
  auto pClient = part(201, R"({"gyro": {}})");
  auto pHost = part(202, R"({"gyro": {}})");
  auto pOtherClient = part(203, R"({"gyro": {}})");
  GyroComponent& client = *pClient->getGyroComponent();
  struct Step {
    const char* szName;
    // The steps build on each other, as a target is compared with the one last sent. The threshold
    // lies between 0.02 and 0.03 and is taken per axis: the second step moves two axes by 0.02,
    // about 0.028 in length, and is still not sent.
    btVector3 target;
    bool bSends;
  } const steps[] = {
      {"nothing set", {0, 0, 0}, false},
      {"a small move is not sent", {0.02f, 0, -0.02f}, false},
      {"past the threshold on one axis", {0.02f, 0.03f, 0}, true},
      {"the same target again", {0.02f, 0.03f, 0}, false},
      {"a turn", {0, 0, 1}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.szName);
    client.m_vClientTarget = step.target;
    ASSERT_EQ(pClient->hasSettingsChanged(), step.bSends);
    if (!step.bSends) continue;
    BitStream message;
    pClient->writeSettings(message);
    // Three floats of four bytes. The tick record below is one byte longer.
    EXPECT_EQ(message.GetNumberOfBytesUsed(), 12u);
    // Takes the current target as sent; without this the next step, which repeats the target,
    // would report a change again.
    pClient->clearSettingsChanged();
    EXPECT_FALSE(pClient->hasSettingsChanged());
    ASSERT_TRUE(pHost->readSettings(message, kOtherUser));
    EXPECT_EQ(pHost->getGyroComponent()->m_vServerTarget, step.target);
    BitStream tick;
    pHost->writeTickData(tick);
    EXPECT_EQ(tick.GetNumberOfBytesUsed(), 13u);
    pOtherClient->readTickData(1, tick);
    EXPECT_EQ(pOtherClient->getGyroComponent()->m_vServerTarget, step.target);
  }

  // Cut short: nothing changes. Not finite: no direction at all.
  BitStream cut;
  // One float of the three. The read fails and the host keeps the last target.
  cut.Write(1.0f);
  EXPECT_FALSE(pHost->readSettings(cut, kOtherUser));
  EXPECT_EQ(pHost->getGyroComponent()->m_vServerTarget, btVector3(0, 0, 1));
  BitStream bad;
  for (float f : {kNaN, 1.0f, kInf})
    bad.Write(f);
  // Unlike the short message this one is accepted, but the whole target becomes zero, the finite 1
  // included. A zero target leaves the joint's inputs as they are.
  ASSERT_TRUE(pHost->readSettings(bad, kOtherUser));
  EXPECT_EQ(pHost->getGyroComponent()->m_vServerTarget, btVector3(0, 0, 0));
}

TEST_F(ScriptedGyroTest, TheSeatedDriverSteersWithItsOwnTargetOthersWithTheHosts) {
  auto p = placedPart();
  GyroComponent& gyro = *p->getGyroComponent();
  // The two targets give clearly different yaws, 0 and -4, so the result tells which one steered.
  gyro.m_vServerTarget = btVector3(0, 0, 1); // ahead: no yaw
  gyro.m_vClientTarget = btVector3(1, 0, 0); // along the first axis: full yaw
  struct Row {
    const char* szName;
    uint64_t uLocalUser;
    int32_t iSeated; // -1 nobody
    float fYawInput;
    bool bWake;
  } const rows[] = {
      {"nobody seated", kDriverUser, -1, 0.0f, false},
      {"a remote driver", kOtherUser, kDriver, 0.0f, true},
      {"the local driver", kDriverUser, kDriver, -4.0f, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    g_localUserId = row.uLocalUser;
    if (row.iSeated > 0) p->getSeatComponent()->seat(m_characters.getCharacter(row.iSeated));
    // The joint keeps the flag from an earlier row, so it is cleared before each frame.
    m_pJoint->m_bWake = false;
    frame(*p);
    EXPECT_NEAR(m_pJoint->m_arrTargetVelocity[1], row.fYawInput, 1e-4f);
    EXPECT_EQ(m_pJoint->m_bWake, row.bWake);
    // Empties the seat for the next row, as seating is not undone by anything else in the loop.
    p->releaseInteraction();
    EXPECT_FALSE(p->getSeatComponent()->getUser());
  }
}

TEST_F(ScriptedGyroTest, OnlyTheSeatedPlayerPointsAnOccupiedPart) {
  auto p = placedPart();
  // One message both seats the driver and points the part.
  BitStream sit = settings(kDriver, 0, 0, 1);
  ASSERT_TRUE(p->readSettings(sit, kDriverUser));
  ASSERT_EQ(p->getSeatComponent()->getUserId(), kDriver);
  EXPECT_EQ(p->getGyroComponent()->m_vServerTarget, btVector3(0, 0, 1));
  BitStream other = settings(-1, 1, 0, 0);
  // The message of a user who is not seated is still read in full and returns true; its target is
  // dropped.
  ASSERT_TRUE(p->readSettings(other, kOtherUser));
  EXPECT_EQ(p->getGyroComponent()->m_vServerTarget, btVector3(0, 0, 1));
  BitStream driver = settings(-1, 0, 1, 0);
  ASSERT_TRUE(p->readSettings(driver, kDriverUser));
  EXPECT_EQ(p->getGyroComponent()->m_vServerTarget, btVector3(0, 1, 0));

  // The seat travels in the state (never in a save); on a lift the part points nowhere.
  BitStream state, save;
  p->writeState(state, false);
  p->writeState(save, true);
  auto pCopy = part(301, R"({"seat": {}, "gyro": {}})");
  AssertCapture asserts; // the character's lock is the first part's: the copy keeps it all the same
  pCopy->readState(state, false);
  EXPECT_EQ(pCopy->getSeatComponent()->getUserId(), kDriver);
  // Nothing but the seat changes between the two pairs of records, so any difference in their
  // bytes comes from the seated id.
  p->releaseInteraction();
  BitStream again, saveAgain;
  p->writeState(again, false);
  p->writeState(saveAgain, true);
  EXPECT_NE(bytesOf(state), bytesOf(again)) << "the seated id went into the record";
  EXPECT_EQ(bytesOf(save), bytesOf(saveAgain)) << "a save names nobody";
  pCopy->readState(again, false);
  EXPECT_EQ(pCopy->getSeatComponent()->getUserId(), -1);
  // The host's target is already set by the driver's message; this gives the client's one
  // something to clear as well.
  p->getGyroComponent()->m_vClientTarget = btVector3(1, 1, 1);
  p->onPlacedOnLift();
  EXPECT_EQ(p->getGyroComponent()->m_vServerTarget, btVector3(0, 0, 0));
  EXPECT_EQ(p->getGyroComponent()->m_vClientTarget, btVector3(0, 0, 0));
  // The reset leaves no change to send.
  EXPECT_FALSE(p->hasSettingsChanged());
}

} // namespace

} // namespace gyro_tests
