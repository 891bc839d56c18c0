// A vehicle on the real physics world: a chassis with a driver's seat and an engine, two rear
// wheels on the engine's bearings and two front wheels on hubs that the seat steers. A seated
// character's keys travel as settings messages; the controllers tick in frame order, and each
// physics step hands the bearings' applied motors to their hinges and their angles back.
#include "PartFixture.h"
#include "body/JointPhysicsProxy.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "support/PhysicsTestWorld.h"

#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <json/value.h>

#include <cmath>

namespace vehicle_drive_tests {

using namespace parttest;

namespace {

constexpr uint64_t kDriverUser = 77;
constexpr int32_t kDriverCharacter = 5;

// The physics side of one bearing: its hinge in a joint proxy, which the bearing's own motor step
// drives before each physics step and measures after it.
struct Hinge {
  std::shared_ptr<RotationalJoint> pJoint;
  std::shared_ptr<JointPhysicsProxy> pProxy;
};

class VehicleDriveTest : public PartTest {
protected:
  void SetUp() override {
    PartTest::SetUp();
    // The parts, hosted on the chassis's blocks.
    m_pDriver = make<SteeringController>(1);
    m_pEngine = make<ElectricMotor>(2);
    host(*m_pDriver);
    host(*m_pEngine);
    m_scene.addGround()->m_pDynamicsWorldRigidBody->setFriction(1.0f);
    m_pChassis = m_scene.addBody(1, m_scene.box(1.0f, 0.5f, 0.2f), at(0, 0, 0.7f), 100.0f);
    auto* pWheelShape = new btCylinderShape(btVector3(0.35f, 0.1f, 0.35f));
    m_scene.m_vecShapes.emplace_back(pWheelShape);
    // Rear wheels on the engine's bearings, front wheels on free bearings of the steered hubs.
    for (int i = 0; i < 2; ++i) {
      const float y = i == 0 ? 1.0f : -1.0f;
      auto pRear = m_scene.addBody(10 + i, pWheelShape, at(-0.8f, y, 0.35f), 10.0f);
      m_vecHinges.push_back(
          hinge(100 + i, *m_pChassis, *pRear, btVector3(-0.8f, y, -0.35f), btVector3(0, 1, 0)));
      auto pHub = m_scene.addBody(20 + i, m_scene.box(0.05f, 0.05f, 0.05f), at(0.8f, y, 0.35f), 2.0f);
      // The steering bearings point down: a positive angle then turns the wheels left.
      m_vecHinges.push_back(
          hinge(110 + i, *m_pChassis, *pHub, btVector3(0.8f, y, -0.35f), btVector3(0, 0, -1)));
      auto pFront = m_scene.addBody(30 + i, pWheelShape, at(0.8f, y, 0.35f), 10.0f);
      m_vecHinges.push_back(hinge(120 + i, *pHub, *pFront, btVector3(0, 0, 0), btVector3(0, 1, 0)));
    }
    for (auto& pProxy : m_scene.m_vecProxies)
      pProxy->m_pDynamicsWorldRigidBody->setFriction(1.0f);
    m_scene.physics().m_preTickCallback = [this](int32_t) {
      m_frame.prePhysicsTick(1);
      for (Hinge& h : m_vecHinges)
        h.pJoint->setMotorState(h.pProxy.get());
    };
    m_scene.physics().m_postTickCallback = [this](int32_t) {
      for (Hinge& h : m_vecHinges)
        h.pJoint->updateAngle(h.pProxy.get());
    };

    Json::Value engine;
    Json::Value gear;
    gear["velocity"] = 360.0f;
    gear["power"] = 8.0f;
    engine["gears"].append(gear);
    engine["gears"].append(gear);
    ASSERT_TRUE(m_pEngine->loadDefinition(engine));
    ASSERT_TRUE(m_pDriver->addChild(m_pEngine));
    for (Hinge& h : m_vecHinges) {
      if (h.pJoint->getId() == 100 || h.pJoint->getId() == 101) {
        ASSERT_TRUE(m_pEngine->addChildJoint(h.pJoint));
      }
      if (h.pJoint->getId() == 110 || h.pJoint->getId() == 111) {
        ASSERT_TRUE(m_pDriver->addChildJoint(h.pJoint));
      }
    }
    // The driver sits down through the seat request of the settings message.
    m_players.addPlayer(1)->m_uUserId = kDriverUser;
    m_players.findPlayerByUserId(kDriverUser)->m_iCharacterId = kDriverCharacter;
    auto pCharacter = std::make_shared<Character>(kDriverCharacter);
    pCharacter->m_uWorldId = 1;
    m_characters.addCharacter(pCharacter);
    m_pDriver->m_seat.m_iPendingUserId = kDriverCharacter;
    send();
    ASSERT_TRUE(m_pDriver->isActive());
  }
  void TearDown() override {
    for (Hinge& h : m_vecHinges)
      m_scene.physics().getDynamicsWorld()->removeConstraint(h.pProxy->m_pConstraint.get());
    PartTest::TearDown();
  }
  Hinge hinge(uint32_t uId, BodyPhysicsProxy& a, BodyPhysicsProxy& b, const btVector3& pivotInA,
              const btVector3& axis) {
    Hinge h;
    h.pJoint = std::make_shared<RotationalJoint>(uId, Uuid(), 0u);
    NetObj::setSelf(h.pJoint);
    h.pJoint->setBodyA(m_creations.getBody(1)); // the chassis's creation
    h.pJoint->setChildShapeA(1);                // both ends attached
    h.pJoint->setChildShapeB(2);
    m_creations.addJoint(h.pJoint);
    auto* pHinge = new btHingeConstraint(*a.m_pDynamicsWorldRigidBody, *b.m_pDynamicsWorldRigidBody, pivotInA,
                                         btVector3(0, 0, 0), axis, axis);
    pHinge->enableFeedback(true);
    h.pProxy = std::make_shared<JointPhysicsProxy>(1, int32_t(uId), 0, pHinge);
    m_scene.physics().getDynamicsWorld()->addConstraint(pHinge, true);
    return h;
  }
  // The driver's client sends its keys (and seat request) as the host reads them.
  void send() {
    if (!m_pDriver->hasSettingsChanged()) return;
    BitStream stream;
    m_pDriver->writeSettings(stream);
    m_pDriver->clearSettingsChanged();
    ASSERT_TRUE(m_pDriver->readSettings(stream, kDriverUser));
  }
  // Frames of one tick: messages, the creation manager's tick, the logic tick, the physics step,
  // then the frame update (tasks joined).
  void drive(uint32_t uTicks) {
    m_frame.setControllers({m_pDriver, m_pEngine});
    for (uint32_t i = 0; i < uTicks; ++i) {
      send();
      m_frame.updateTick(1);
      m_frame.tick();
      m_scene.frame(1);
      m_frame.postTick();
      m_frame.frameUpdate(1);
    }
  }
  // The same ticks in frames of uTicksPerFrame ticks, as the game runs them: the main thread's
  // messages, updateTick and collect, then each tick with its physics step and its end, then the
  // frame update once the tasks joined.
  void driveInFrames(uint32_t uFrames, uint32_t uTicksPerFrame) {
    m_frame.setControllers({m_pDriver, m_pEngine});
    // Without the creation manager the frame lists its own controllers; the game's collect would
    // have listed the worlds' physics passes before the first tick.
    m_frame.frameUpdate(0);
    for (uint32_t f = 0; f < uFrames; ++f) {
      send();
      m_frame.updateTick(uTicksPerFrame);
      m_frame.collect();
      for (uint32_t i = 0; i < uTicksPerFrame; ++i) {
        m_frame.tick();
        m_scene.frame(1);
        m_frame.postTick();
      }
      m_frame.frameUpdate(uTicksPerFrame);
    }
  }
  btVector3 position() const { return m_pChassis->m_pDynamicsWorldRigidBody->getCenterOfMassPosition(); }
  btVector3 velocity() const { return m_pChassis->m_pDynamicsWorldRigidBody->getLinearVelocity(); }
  float yaw() const {
    const btVector3 forward =
        m_pChassis->m_pDynamicsWorldRigidBody->getWorldTransform().getBasis().getColumn(0);
    return std::atan2(forward.y(), forward.x());
  }

  PlayerManager m_players;
  CharacterManager m_characters;
  TestScene m_scene;
  std::shared_ptr<BodyPhysicsProxy> m_pChassis;
  std::vector<Hinge> m_vecHinges;
  std::shared_ptr<SteeringController> m_pDriver;
  std::shared_ptr<ElectricMotor> m_pEngine;
};

TEST_F(VehicleDriveTest, ThrottleMovesItForwardSteeringTurnsItAndTheBrakeStopsIt) {
  drive(40); // settle on the wheels, brakes held by the seated driver
  const btVector3 start = position();
  EXPECT_LT(velocity().length(), 0.2f);
  // Forward held for 5 s of ticks.
  m_pDriver->onAction(ControllerAction::Forward);
  drive(200);
  const btVector3 afterThrottle = position();
  EXPECT_GT(afterThrottle.x() - start.x(), 5.0f);
  EXPECT_LT(std::fabs(afterThrottle.y() - start.y()), 0.5f);
  EXPECT_LT(std::fabs(yaw()), 0.05f);
  // Right held as well: the front hubs turn and the vehicle turns right (clockwise from above).
  m_pDriver->onAction(ControllerAction::Right);
  drive(80);
  EXPECT_LT(yaw(), -0.5f);
  EXPECT_LT(position().y(), afterThrottle.y() - 1.0f);
  EXPECT_NEAR(m_vecHinges[1].pJoint->m_dAngle, -27.0f * 0.017453292f, 0.01f);
  m_pDriver->onActionRelease(ControllerAction::Right);
  // Keys released: the engine holds its bearings still and the vehicle stops.
  m_pDriver->onActionRelease(ControllerAction::Forward);
  drive(120);
  EXPECT_LT(velocity().length(), 0.05f);
  const btVector3 stopped = position();
  drive(40);
  EXPECT_LT((position() - stopped).length(), 0.05f);
}

// A driven vehicle repeats its path for the same inputs however its ticks fall into frames (one
// a frame, or two when the host runs late).
class VehicleReplay : public VehicleDriveTest {
public:
  void TestBody() override {}
  std::vector<btVector3> run(uint32_t uTicksPerFrame) {
    SetUp();
    std::vector<btVector3> vecPath;
    m_pDriver->onAction(ControllerAction::Forward);
    for (int i = 0; i < 60; ++i) {
      driveInFrames(4 / uTicksPerFrame, uTicksPerFrame);
      vecPath.push_back(position());
    }
    TearDown();
    return vecPath;
  }
};

TEST(VehicleDrive, TheSameTicksDriveTheSamePathInFramesOfOneOrTwoTicks) {
  std::vector<btVector3> vecOne, vecTwo;
  {
    VehicleReplay replay;
    vecOne = replay.run(1);
  }
  {
    VehicleReplay replay;
    vecTwo = replay.run(2);
  }
  ASSERT_EQ(vecOne.size(), vecTwo.size());
  EXPECT_GT((vecOne.back() - vecOne.front()).length(), 2.0f) << "it drove";
  for (size_t i = 0; i < vecOne.size(); ++i)
    EXPECT_TRUE(vecOne[i] == vecTwo[i])
        << "after " << (i + 1) * 4 << " ticks: " << vecOne[i].x() << ", " << vecOne[i].y() << ", "
        << vecOne[i].z() << " and " << vecTwo[i].x() << ", " << vecTwo[i].y() << ", " << vecTwo[i].z();
}

} // namespace

} // namespace vehicle_drive_tests
