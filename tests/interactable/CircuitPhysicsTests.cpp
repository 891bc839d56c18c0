// A circuit on the physics world: a switch, a logic gate, a timer and a piston whose joint is the
// bodies' slider between a static base and a dynamic block. The piston extends once the signal
// has passed the gate and the timer's delay.
#include "PartFixture.h"
#include "body/BodyPhysicsProxy.h"
#include "body/JointPhysicsProxy.h"
#include "support/PhysicsTestWorld.h"

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <json/value.h>

namespace circuit_physics_tests {

using namespace parttest;

namespace {

class CircuitPhysicsTest : public PartTest {
protected:
  void SetUp() override {
    PartTest::SetUp();
    m_pBase = m_scene.addBody(1, m_scene.box(0.125f, 0.125f, 0.125f), at(0, 0, 0), 0.0f, 0);
    // The block sits one cell above the base: the piston retracted.
    m_pTop = m_scene.addBody(2, m_scene.box(0.125f, 0.125f, 0.125f), at(0, 0, 0.25f), 5.0f);
    m_pJoint = std::make_shared<PistonJoint>(50, Uuid(), 0u);
    NetObj::setSelf(m_pJoint);
    m_pJoint->setChildShapeA(1);
    m_pJoint->setChildShapeB(2);
    m_pJoint->setLength(5);
    m_creations.addJoint(m_pJoint);
    m_pJointProxy = m_pJoint->createPhysicsProxy(m_pBase.get(), m_pTop.get());
    ASSERT_TRUE(m_pJointProxy);
    m_scene.physics().getDynamicsWorld()->addConstraint(m_pJointProxy->m_pConstraint.get(), true);
    m_scene.physics().m_preTickCallback = [this](int32_t) {
      m_frame.prePhysicsTick(1);
      m_pJoint->setMotorState(m_pJointProxy.get());
    };

    m_pSwitch = make<LeverController>(1);
    m_pGate = make<LogicController>(2);
    m_pTimer = make<TimerController>(3);
    m_pPiston = make<PistonController>(4);
    for (ControllerBase* p :
         {static_cast<ControllerBase*>(m_pSwitch.get()), static_cast<ControllerBase*>(m_pGate.get()),
          static_cast<ControllerBase*>(m_pTimer.get())})
      host(*p);
    m_pJoint->setBodyA(m_creations.getBody(1)); // the joint belongs to the parts' creation
    m_pPiston->m_uHostType = ControllerHost::Joint;
    m_pPiston->m_uHostId = 50;
    m_pJoint->m_uControllerId = 4;
    Json::Value definition;
    definition["length"] = 5;
    definition["defaultRange"] = 4; // extends to 5 cells
    ASSERT_TRUE(m_pPiston->loadDefinition(definition));
    m_pGate->m_uMode = 1;
    m_pTimer->m_uTicks = 10;
    ASSERT_TRUE(m_pSwitch->addChild(m_pGate));
    ASSERT_TRUE(m_pGate->addChild(m_pTimer));
    ASSERT_TRUE(m_pTimer->addChild(m_pPiston));
    m_frame.setControllers({m_pSwitch, m_pGate, m_pTimer, m_pPiston});
  }
  void TearDown() override {
    m_scene.physics().getDynamicsWorld()->removeConstraint(m_pJointProxy->m_pConstraint.get());
    PartTest::TearDown();
  }
  void frame() {
    m_frame.updateTick(1);
    m_frame.tick();
    m_scene.frame(1);
    m_frame.postTick();
    m_frame.frameUpdate(1);
  }
  float height() const { return m_pTop->m_pDynamicsWorldRigidBody->getCenterOfMassPosition().z(); }

  TestScene m_scene;
  std::shared_ptr<BodyPhysicsProxy> m_pBase, m_pTop;
  std::shared_ptr<PistonJoint> m_pJoint;
  std::shared_ptr<JointPhysicsProxy> m_pJointProxy;
  std::shared_ptr<LeverController> m_pSwitch;
  std::shared_ptr<LogicController> m_pGate;
  std::shared_ptr<TimerController> m_pTimer;
  std::shared_ptr<PistonController> m_pPiston;
};

TEST_F(CircuitPhysicsTest, ThePistonExtendsAfterTheGateAndTheTimersDelay) {
  for (int i = 0; i < 20; ++i)
    frame();
  const float fRest = height();
  EXPECT_NEAR(fRest, 0.25f, 0.02f);
  // The switch is used: the host toggles it between frames.
  m_pSwitch->onInteract(nullptr);
  ASSERT_TRUE(sendSettings(*m_pSwitch));
  ASSERT_TRUE(m_pSwitch->isActive());
  // The gate publishes at the end of tick 1; the timer reads it in tick 2 and publishes ten ticks
  // later, at the end of tick 12; the piston reads it in tick 13, and its joint latches the command
  // at the end of that tick.
  uint32_t uTicks = 0;
  while (m_pJoint->m_active.fTargetLength == 1.0f && uTicks < 100) {
    frame();
    ++uTicks;
  }
  EXPECT_EQ(uTicks, 13u);
  EXPECT_NEAR(height(), fRest, 0.01f); // nothing moved before the delay ran out
  EXPECT_FLOAT_EQ(m_pJoint->m_active.fTargetLength, 5.0f);
  for (int i = 0; i < 200; ++i)
    frame();
  // Five cells long: the block's cell is five cells above the base's.
  EXPECT_NEAR(height(), 1.25f, 0.05f);
  EXPECT_NEAR(m_pJoint->getCurrentLength(), 5.0f, 0.2f);
  // Off again: it retracts after the same delay.
  m_pSwitch->onInteract(nullptr);
  ASSERT_TRUE(sendSettings(*m_pSwitch));
  for (int i = 0; i < 200; ++i)
    frame();
  EXPECT_NEAR(height(), fRest, 0.05f);
}

} // namespace

} // namespace circuit_physics_tests
