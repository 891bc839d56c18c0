// The frame's passes: each controller gets the calls of the passes its kind works in, once per
// pass, and the joints latched at the end of a tick follow the links as they change.
#include "PartFixture.h"

#include "body/Joint.h"

#include <functional>

using namespace parttest;

namespace {

// A kind that says nothing about its passes: it must get every call.
class CountingPart : public ControllerBase {
public:
  explicit CountingPart(uint32_t uId) : ControllerBase(uId, ControllerType_Logic) {}
  void tick() override { ++uTicks; }
  void postTick() override { ++uPostTicks; }
  void prePhysicsTick() override { ++uPhysicsTicks; }
  void frameUpdate(uint32_t) override { ++uFrameUpdates; }
  uint32_t uTicks = 0, uPostTicks = 0, uPhysicsTicks = 0, uFrameUpdates = 0;
};

class FramePassTest : public PartTest {
public:
  ControllerFrame& frame() { return m_frame; }
  std::shared_ptr<ElectricMotor> engine(uint32_t uId) {
    auto p = make<ElectricMotor>(uId);
    Json::Value definition, gear;
    gear["velocity"] = 360.0;
    gear["power"] = 10.0;
    definition["gears"].append(gear);
    p->loadDefinition(definition);
    return p;
  }
  static std::shared_ptr<RotationalJoint> bearing(uint32_t uId) {
    auto p = std::make_shared<RotationalJoint>(uId, Uuid(), 0u);
    NetObj::setSelf(p);
    return p;
  }
  // Whether the bearing latched at the end of the last tick (its measured speed was copied).
  static bool latched(const RotationalJoint& joint) { return joint.m_fPreviousAngularVelocity == 2.5f; }
  static void moveBearing(RotationalJoint& joint) {
    joint.m_fAngularVelocity = 2.5f;
    joint.m_fPreviousAngularVelocity = 0.0f;
  }
};

TEST_F(FramePassTest, EveryControllerGetsThePassesItsKindWorksIn) {
  auto pSwitch = make<LeverController>(1);
  auto pGate = make<LogicController>(2);
  auto pTimer = make<TimerController>(3);
  auto pEngine = engine(4);
  auto pCounting = make<CountingPart>(5);
  host(*pCounting);
  host(*pEngine);
  auto pBearing = bearing(100);
  ASSERT_TRUE(pSwitch->addChild(pGate));
  ASSERT_TRUE(pGate->addChild(pTimer));
  ASSERT_TRUE(pEngine->addChildJoint(pBearing));
  pSwitch->m_bActive = true;
  pTimer->m_uTicks = 1;
  m_frame.setControllers({pSwitch, pGate, pTimer, pEngine, pCounting});

  // The switch's output reaches the gate after one tick and the timer's output one tick later
  // plus its delay; the engine commands its bearing from the drive the last frame applied.
  struct Step {
    uint32_t uTicks;
    bool bGate, bTimer;
  };
  for (const Step& step : {Step{1, true, false}, Step{1, true, false}, Step{1, true, true}}) {
    for (uint32_t i = 0; i < step.uTicks; ++i)
      m_frame.runTick();
    m_frame.frameUpdate(step.uTicks);
    m_frame.prePhysicsTick(1);
    EXPECT_EQ(pGate->m_bActive, step.bGate);
    EXPECT_EQ(pTimer->m_bActive, step.bTimer);
  }
  EXPECT_EQ(pCounting->uTicks, 3u);
  EXPECT_EQ(pCounting->uPostTicks, 3u);
  EXPECT_EQ(pCounting->uFrameUpdates, 3u);
  EXPECT_EQ(pCounting->uPhysicsTicks, 3u) << "in its world's physics list";
  EXPECT_FLOAT_EQ(pEngine->m_fAppliedVelocity, 6.2831855f);
  EXPECT_FLOAT_EQ(float(pBearing->getMotorState().dTargetVelocity), -6.2831855f);
  EXPECT_EQ(pBearing->getAppliedMotorState().dTargetVelocity, pBearing->getMotorState().dTargetVelocity)
      << "latched at the end of the tick";
  EXPECT_EQ(m_frame.getControllerCount(), 5u);
}

TEST_F(FramePassTest, TheLatchedJointsFollowLinkChangesBetweenTicks) {
  struct Case {
    const char* szName;
    // Changes the links after the first tick; gives the bearing that must (or must not) latch.
    std::function<std::shared_ptr<RotationalJoint>(FramePassTest&, ElectricMotor&)> change;
    bool bLatched;
  };
  const Case cases[] = {
      {"linked after the frame's list was made",
       [](FramePassTest&, ElectricMotor& engine) {
         auto p = bearing(201);
         EXPECT_TRUE(engine.addChildJoint(p));
         return p;
       },
       true},
      {"unlinked after the frame's list was made",
       [](FramePassTest&, ElectricMotor& engine) {
         auto p = std::static_pointer_cast<RotationalJoint>(engine.getChildJointList().front());
         EXPECT_TRUE(engine.removeChildJoint(p));
         return p;
       },
       false},
      {"every joint unlinked at once",
       [](FramePassTest&, ElectricMotor& engine) {
         auto p = std::static_pointer_cast<RotationalJoint>(engine.getChildJointList().front());
         EXPECT_EQ(engine.removeAllChildJoints(), 1u);
         return p;
       },
       false},
      {"on an engine that joins the walked list",
       [](FramePassTest& test, ElectricMotor& engine) {
         auto pOther = test.engine(engine.getId() + 1);
         auto p = bearing(202);
         EXPECT_TRUE(pOther->addChildJoint(p));
         test.frame().setControllers({engine.getSharedSelf(), pOther});
         return p;
       },
       true},
  };
  uint32_t uId = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    auto pEngine = engine(uId += 10);
    auto pFirst = bearing(200);
    ASSERT_TRUE(pEngine->addChildJoint(pFirst));
    m_frame.setControllers({pEngine});
    m_frame.runTick();
    std::shared_ptr<RotationalJoint> pJoint = c.change(*this, *pEngine);
    moveBearing(*pJoint);
    m_frame.runTick();
    EXPECT_EQ(latched(*pJoint), c.bLatched);
    m_vecOrder.clear();
  }
}

} // namespace
