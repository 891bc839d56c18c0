// Where a part is and how it moves in the world: from its host body's physics proxy at the host
// shape's place or the host joint's frame; nothing without a proxy.
#include "PartFixture.h"
#include "body/BodyPhysicsProxy.h"
#include "effect/AudioEvent.h"
#include "effect/AudioManager.h"
#include "interactable/MotorController.h"

#include <json/value.h>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <glm/gtc/constants.hpp>

#include <vector>

namespace world_motion_tests {

using namespace parttest;

namespace {

void expectNear(const Vec3& actual, const Vec3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f);
  EXPECT_NEAR(actual.y, expected.y, 1e-4f);
  EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// A dynamic body at (10, 0, 0), turned a quarter about z, moving along x at 1 m/s and spinning
// about z at 2 rad/s.
class WorldMotionTest : public PartTest {
protected:
  void SetUp() override {
    PartTest::SetUp();
    m_pBody = std::make_shared<DynamicBody>(1u);
    m_pBody->setWorldId(1);
    m_pBody->m_iCreationId = 7;
    NetObj::setSelf(m_pBody);
    const btTransform frame(btQuaternion(btVector3(0, 0, 1), glm::half_pi<float>()), btVector3(10, 0, 0));
    m_pProxy = std::make_shared<BodyPhysicsProxy>(1, 1, &m_box, 10.0f, frame, BodyPhysicsProxyFlags::Dynamic);
    m_pProxy->m_pDynamicsWorldRigidBody->setLinearVelocity(btVector3(1, 0, 0));
    m_pProxy->m_pDynamicsWorldRigidBody->setAngularVelocity(btVector3(0, 0, 2));
    m_creations.addBody(m_pBody, m_pProxy);
  }
  Vec3 centreOfMass() const {
    const btVector3& c = m_pProxy->m_pDynamicsWorldRigidBody->getCenterOfMassPosition();
    return Vec3(c.x(), c.y(), c.z());
  }
  btBoxShape m_box{btVector3(0.5f, 0.5f, 0.5f)};
  std::shared_ptr<RigidBody> m_pBody;
  std::shared_ptr<BodyPhysicsProxy> m_pProxy;
};

TEST_F(WorldMotionTest, AShapeHostedPartMovesWithItsBody) {
  auto pPart = make<ButtonController>(10);
  host(*pPart);
  Vec3 position(-1.0f), velocity(-1.0f), direction(0.0f, 1.0f, 0.0f), up(0.0f);
  EXPECT_FALSE(pPart->getWorldMotion(position, velocity, direction, up));
  // The part's centre (0.125 per axis in the body's grid), turned with the body.
  const Vec3 expected(10.0f - 0.125f, 0.125f, 0.125f);
  expectNear(position, expected);
  const Vec3 arm = expected - centreOfMass();
  expectNear(velocity, Vec3(1.0f, 0.0f, 0.0f) + glm::cross(Vec3(0.0f, 0.0f, 2.0f), arm));
  expectNear(direction, Vec3(-1.0f, 0.0f, 0.0f)); // the part's y axis in the world
  expectNear(up, Vec3(0.0f));                     // a zero vector stays as it was
}

// A joint's part sits at the joint's own frame in body A: here a bearing one metre along the grid's x.
TEST_F(WorldMotionTest, AJointHostedPartMovesWithBodyAAtTheJointsFrame) {
  auto pJoint = std::make_shared<RotationalJoint>(20u, Uuid(), 0u);
  NetObj::setSelf(pJoint);
  pJoint->m_posA = Vec3i(4, 0, 0);
  pJoint->setBodyA(m_pBody);
  ASSERT_TRUE(m_creations.addJoint(pJoint));
  auto pPart = make<ButtonController>(11);
  pPart->m_uHostType = ControllerHost::Joint;
  pPart->m_uHostId = 20;
  Vec3 position(-1.0f), velocity(-1.0f), direction(0.0f, 1.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
  EXPECT_FALSE(pPart->getWorldMotion(position, velocity, direction, up));
  // (1.125, 0.125, 0.125) in the grid, turned a quarter about z, plus the body's place.
  const Vec3 expected(10.0f - 0.125f, 1.125f, 0.125f);
  expectNear(position, expected);
  expectNear(velocity,
             Vec3(1.0f, 0.0f, 0.0f) + glm::cross(Vec3(0.0f, 0.0f, 2.0f), expected - centreOfMass()));
  expectNear(direction, Vec3(-1.0f, 0.0f, 0.0f));
  expectNear(up, Vec3(0.0f, 0.0f, 1.0f));
}

// A joint made the host replaces a shape host; clearing takes away only a joint host.
TEST_F(WorldMotionTest, AHostJointIsSetOverAnyHostAndClearedOnlyWhenItIsTheHost) {
  auto pJoint = std::make_shared<RotationalJoint>(20u, Uuid(), 0u);
  NetObj::setSelf(pJoint);
  pJoint->setBodyA(m_pBody);
  ASSERT_TRUE(m_creations.addJoint(pJoint));
  struct Case {
    const char* szName;
    bool bShapeHostFirst;
    bool bJointHostFirst;
    bool bSetJoint; // else cleared
    uint8_t uKind;
    uint32_t uHostId;
    bool bJoint, bShape, bBody;
  };
  const std::vector<Case> cases = {
      {"a free part takes the joint", false, false, true, ControllerHost::Joint, 20, true, false, true},
      {"a shape host gives way", true, false, true, ControllerHost::Joint, 20, true, false, true},
      {"a joint host is cleared", false, true, false, ControllerHost::None, 0, false, false, false},
      {"a shape host is not", true, false, false, ControllerHost::ChildShape, 0, false, true, true},
  };
  uint32_t uId = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    auto pPart = make<ButtonController>(uId++);
    std::shared_ptr<ChildShape> pShape;
    if (c.bShapeHostFirst) {
      pShape = host(*pPart);
      pPart->m_uHostType = ControllerHost::ChildShape;
    }
    if (c.bJointHostFirst) pPart->setHostJoint(pJoint);
    pPart->setHostJoint(c.bSetJoint ? pJoint : nullptr);
    EXPECT_EQ(pPart->m_uHostType, c.uKind);
    if (!c.bShape) {
      EXPECT_EQ(pPart->m_uHostId, c.uHostId);
    }
    EXPECT_EQ(pPart->getHostJoint(), c.bJoint ? pJoint : nullptr);
    EXPECT_EQ(pPart->getHostShape(), c.bShape ? pShape : nullptr);
    EXPECT_EQ(pPart->getBody(), c.bBody ? m_pBody : nullptr);
  }
}

TEST_F(WorldMotionTest, WithoutAHostOrAProxyNothingIsFilled) {
  struct Case {
    const char* szName;
    bool bHost;
    bool bProxy;
  } cases[] = {{"no host", false, true}, {"a body without proxy", true, false}};
  uint32_t uId = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    auto pPart = make<ButtonController>(uId++);
    if (c.bHost) host(*pPart, c.bProxy ? 1 : 2);
    Vec3 position(-1.0f), velocity(-1.0f), direction(0.0f, 1.0f, 0.0f), up(0.0f, 0.0f, 1.0f);
    EXPECT_FALSE(pPart->getWorldMotion(position, velocity, direction, up));
    EXPECT_EQ(position, Vec3(-1.0f));
    EXPECT_EQ(velocity, Vec3(-1.0f));
    EXPECT_EQ(direction, Vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(up, Vec3(0.0f, 0.0f, 1.0f));
  }
}

// The sounds a part plays sit where the part is on its moving body, in its body's world, facing
// along the part's y axis.
TEST_F(WorldMotionTest, APartsSoundSitsAtThePartOnItsMovingBody) {
  AudioManager audio;
  auto pHorn = make<HornController>(10);
  auto pRadio = make<RadioController>(11);
  const Vec3 expected(10.0f - 0.125f, 0.125f, 0.125f);
  for (ControllerBase* pPart :
       {static_cast<ControllerBase*>(pHorn.get()), static_cast<ControllerBase*>(pRadio.get())}) {
    host(*pPart);
    pPart->tick();
  }
  for (const std::shared_ptr<AudioEvent>& pEvent : {pHorn->m_pAudioEvent, pRadio->m_pAudioEvent}) {
    ASSERT_TRUE(pEvent);
    SCOPED_TRACE(pEvent->getName());
    EXPECT_EQ(pEvent->getWorldId(), 1) << "the body's world";
    expectNear(pEvent->getPosition(), expected);
  }
}

// An engine's brake sound stands at the engine on its moving body from its first sound update,
// for both kinds of engine.
TEST_F(WorldMotionTest, AnEnginesBrakeSoundSitsAtTheEngineOnItsMovingBody) {
  AudioManager audio;
  g_rigworkAudioManager = &audio;
  Json::Value definition;
  Json::Value gear;
  gear["velocity"] = 90.0f;
  gear["power"] = 90.0f;
  definition["gears"].append(gear);
  auto pElectric = make<ElectricMotor>(10);
  auto pPetrol = make<PetrolMotor>(11);
  const Vec3 expected(10.0f - 0.125f, 0.125f, 0.125f);
  for (MotorController* pEngine :
       {static_cast<MotorController*>(pElectric.get()), static_cast<MotorController*>(pPetrol.get())}) {
    ASSERT_TRUE(pEngine->loadDefinition(definition));
    host(*pEngine);
    pEngine->updateSound(0.025f);
    ASSERT_TRUE(pEngine->m_pAudioEvent);
    EXPECT_EQ(pEngine->m_pAudioEvent->getName(), "Brake");
    expectNear(pEngine->m_pAudioEvent->getPosition(), expected);
    const Vec3 arm = expected - centreOfMass();
    expectNear(toAudioOrder(pEngine->m_pAudioEvent->getAttributes().velocity),
               Vec3(1.0f, 0.0f, 0.0f) + glm::cross(Vec3(0.0f, 0.0f, 2.0f), arm));
  }
  g_rigworkAudioManager = nullptr;
}

} // namespace

} // namespace world_motion_tests
