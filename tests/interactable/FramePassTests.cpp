// The frame's passes: each controller gets the calls of the passes its kind works in, once per
// pass, and the joints latched at the end of a tick follow the links as they change.
#include "PartFixture.h"

#include "body/Joint.h"

#include <functional>

namespace frame_pass_tests {

using namespace parttest;

namespace {

// A kind that says nothing about its passes: it must get every call.
class CountingPart : public ControllerBase {
public:
  explicit CountingPart(uint32_t uId) : ControllerBase(uId, ControllerType_Logic) {}
  // The overrides count and do nothing else, without calling the base, so a pass that is skipped
  // or made twice shows as a wrong number.
  void tick() override { ++uTicks; }
  void postTick() override { ++uPostTicks; }
  void prePhysicsTick() override { ++uPhysicsTicks; }
  void frameUpdate(uint32_t) override { ++uFrameUpdates; }
  uint32_t uTicks = 0, uPostTicks = 0, uPhysicsTicks = 0, uFrameUpdates = 0;
};

class FramePassTest : public PartTest {
public:
  ControllerFrame& frame() { return m_frame; }
  // Builds a motor through its definition, as a part would be. The single gear's velocity is in
  // degrees: 360 comes out as 6.2831855 (two pi) in the applied velocity that the first test
  // checks.
  std::shared_ptr<ElectricMotor> engine(uint32_t uId) {
    auto p = make<ElectricMotor>(uId);
    Json::Value definition, gear;
    gear["velocity"] = 360.0;
    gear["power"] = 10.0;
    definition["gears"].append(gear);
    p->loadDefinition(definition);
    return p;
  }
  // Static, so that the captureless lambdas in the case tables can call it. The joint is not made
  // through the fixture's make, so its self pointer is set by hand here.
  static std::shared_ptr<RotationalJoint> bearing(uint32_t uId) {
    auto p = std::make_shared<RotationalJoint>(uId, Uuid(), 0u);
    NetObj::setSelf(p);
    return p;
  }
  // Whether the bearing latched at the end of the last tick (its measured speed was copied).
  static bool latched(const RotationalJoint& joint) { return joint.m_fPreviousAngularVelocity == 2.5f; }
  // Gives the bearing a measured speed and wipes the stored one, so latched() is false until the
  // next copy. 2.5 is exact in a float, which lets latched() compare with ==. Call it again before
  // each tick that is to be checked, or an earlier latch would still answer true.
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
  // The counting part needs a body, because the physics call is expected through its world's list.
  // The switch, gate and timer are left without one.
  host(*pCounting);
  host(*pEngine);
  auto pBearing = bearing(100);
  ASSERT_TRUE(pSwitch->addChild(pGate));
  ASSERT_TRUE(pGate->addChild(pTimer));
  ASSERT_TRUE(pEngine->addChildJoint(pBearing));
  pSwitch->assignActive(true);
  // A delay of one tick. The gate turns on in tick 1, the timer could follow in tick 2, and the
  // delay moves that to tick 3, which is why the third step is the first to expect bTimer.
  pTimer->m_uTicks = 1;
  m_frame.setControllers({pSwitch, pGate, pTimer, pEngine, pCounting});

  // The switch's output reaches the gate after one tick and the timer's output one tick later
  // plus its delay; the engine commands its bearing from the drive the last frame applied.
  struct Step {
    uint32_t uTicks;
    bool bGate, bTimer;
  };
  // Three steps of one tick, so the counters below must all end at 3. A step with more ticks would
  // still make one frame update and one physics step, and the four totals would then differ.
  for (const Step& step : {Step{1, true, false}, Step{1, true, false}, Step{1, true, true}}) {
    for (uint32_t i = 0; i < step.uTicks; ++i)
      m_frame.runTick();
    m_frame.frameUpdate(step.uTicks);
    // The argument picks the world whose physics list is walked; the counting part's body has to
    // be in world 1 for its count to rise.
    m_frame.prePhysicsTick(1);
    EXPECT_EQ(pGate->isActive(), step.bGate);
    EXPECT_EQ(pTimer->isActive(), step.bTimer);
  }
  EXPECT_EQ(pCounting->uTicks, 3u);
  EXPECT_EQ(pCounting->uPostTicks, 3u);
  EXPECT_EQ(pCounting->uFrameUpdates, 3u);
  EXPECT_EQ(pCounting->uPhysicsTicks, 3u) << "in its world's physics list";
  EXPECT_FLOAT_EQ(pEngine->m_fAppliedVelocity, 6.2831855f);
  // The bearing is linked without reversal, so it gets the engine's velocity with the sign turned.
  // The target is a double and is narrowed to float to compare it at the precision of the expected
  // value.
  EXPECT_FLOAT_EQ(float(pBearing->getMotorState().dTargetVelocity), -6.2831855f);
  // Compared exactly: the applied state has to be a copy of the commanded one, not a value
  // computed a second time.
  EXPECT_EQ(pBearing->getAppliedMotorState().dTargetVelocity, pBearing->getMotorState().dTargetVelocity)
      << "latched at the end of the tick";
  EXPECT_EQ(m_frame.getControllerCount(), 5u);
}

// Each case lets the frame tick once, changes the links behind its back and ticks again. A joint
// list kept from the first tick without noticing the change would latch a bearing that has left or
// miss one that has come.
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
         // The bearing is fetched before it is unlinked, since afterwards the engine's list no
         // longer leads to it. The cast holds because this test links nothing but RotationalJoint
         // objects.
         auto p = std::static_pointer_cast<RotationalJoint>(engine.getChildJointList().front());
         EXPECT_TRUE(engine.removeChildJoint(p));
         return p;
       },
       false},
      {"every joint unlinked at once",
       [](FramePassTest&, ElectricMotor& engine) {
         auto p = std::static_pointer_cast<RotationalJoint>(engine.getChildJointList().front());
         // The result is the number of joints dropped: the one bearing linked before the first
         // tick.
         EXPECT_EQ(engine.removeAllChildJoints(), 1u);
         return p;
       },
       false},
      {"on an engine that joins the walked list",
       [](FramePassTest& test, ElectricMotor& engine) {
         // The second engine takes the next id up. The main loop steps its ids by ten (40, 50, 60,
         // 70), so here 71 meets no other engine.
         auto pOther = test.engine(engine.getId() + 1);
         auto p = bearing(202);
         EXPECT_TRUE(pOther->addChildJoint(p));
         // The first engine stays in the new list and the second joins it with its bearing already
         // linked. No link changes after this call, so the new controller list alone must bring
         // the bearing into the latch.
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
    // This tick comes before the change so that whatever the frame keeps about joints is already
    // built when the links move.
    m_frame.runTick();
    std::shared_ptr<RotationalJoint> pJoint = c.change(*this, *pEngine);
    // Done after the change and right before the second tick: the first tick has already latched a
    // bearing that was linked then, and that result must not count.
    moveBearing(*pJoint);
    m_frame.runTick();
    EXPECT_EQ(latched(*pJoint), c.bLatched);
    m_vecOrder.clear();
  }
}

// A bearing of a class of its own, whose latch does more than a bearing's.
class CountingBearing : public RotationalJoint {
public:
  using RotationalJoint::RotationalJoint;
  // The base call keeps the copy that latched() looks for; the counter shows that this override
  // was reached, and how often. A frame that latched bearings by a direct call to the base version
  // would leave uLatches at 0.
  void storePreviousState() override {
    RotationalJoint::storePreviousState();
    ++uLatches;
  }
  uint32_t uLatches = 0;
};

TEST_F(FramePassTest, PlainBearingsAndBearingsOfOtherClassesLatchOnceATickEach) {
  auto pEngine = engine(60);
  auto pPlain = bearing(300);
  auto pCounting = std::make_shared<CountingBearing>(301, Uuid(), 0u);
  NetObj::setSelf(pCounting);
  ASSERT_TRUE(pEngine->addChildJoint(pPlain));
  ASSERT_TRUE(pEngine->addChildJoint(pCounting));
  m_frame.setControllers({pEngine});
  // Counting from 1 makes the loop variable equal to the number of latches expected so far.
  for (uint32_t uTick = 1; uTick <= 2; ++uTick) {
    SCOPED_TRACE(uTick);
    // Both bearings are set back each round; otherwise the second round would pass on the copy
    // made in the first.
    moveBearing(*pPlain);
    moveBearing(*pCounting);
    m_frame.runTick();
    EXPECT_TRUE(latched(*pPlain));
    EXPECT_TRUE(latched(*pCounting));
    EXPECT_EQ(pCounting->uLatches, uTick) << "its own latch, once a tick";
  }
}

TEST_F(FramePassTest, AGateCountsTheParentsItHasAfterLinkChangesBetweenTicks) {
  // An "or" gate over switches a (on), b (off) and c (off), in that link order; the change comes
  // after a first tick, and the gate's output after two more.
  struct Case {
    const char* szName;
    std::function<void(LogicController&, std::vector<std::shared_ptr<LeverController>>&)> change;
    bool bActive;
  };
  using Switches = std::vector<std::shared_ptr<LeverController>>;
  // With a on, b off and c off the gate's output hangs on a alone, so losing a must turn it off.
  // Where b is unlinked, a is off and c is on: the gate must still find c, although c has moved up
  // one place in the link order.
  const Case cases[] = {
      {"nothing changes", [](LogicController&, Switches&) {}, true},
      {"the first parent unlinked",
       [](LogicController& gate, Switches& v) { EXPECT_TRUE(v[0]->removeChild(gate.getSharedSelf())); },
       false},
      {"the first parent gone without unlinking", [](LogicController&, Switches& v) { v[0].reset(); }, false},
      {"a later parent unlinked while the first is off",
       [](LogicController& gate, Switches& v) {
         v[0]->assignActive(false);
         v[2]->assignActive(true);
         EXPECT_TRUE(v[1]->removeChild(gate.getSharedSelf()));
       },
       true},
      {"every link dropped", [](LogicController& gate, Switches&) { gate.detachLinks(); }, false},
      {"the first parent unlinked and linked again last",
       [](LogicController& gate, Switches& v) {
         // Unlinking and linking again leaves the order b, c, a. The number of parents is the same
         // as before, so comparing counts would not reveal the change; the gate must still see
         // that a is on.
         EXPECT_TRUE(v[0]->removeChild(gate.getSharedSelf()));
         EXPECT_TRUE(v[0]->addChild(gate.getSharedSelf()));
       },
       true},
  };
  uint32_t uId = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    auto pGate = make<LogicController>(uId++);
    // Mode 1 is the "or" that the expected outputs are worked out for.
    pGate->m_uMode = 1;
    Switches vecSwitches;
    for (int i = 0; i < 3; ++i) {
      // Held by this list alone, so that resetting it destroys the switch.
      vecSwitches.push_back(std::make_shared<LeverController>(uId++));
      NetObj::setSelf(vecSwitches.back());
      // Switch a starts on, b and c off, and this is set before the link is made, so the gate
      // meets each parent in its final starting state.
      vecSwitches.back()->assignActive(i == 0);
      ASSERT_TRUE(vecSwitches.back()->addChild(pGate));
    }
    // The frame is given the gate without its switches. Their outputs are set directly by the
    // test, so no tick of theirs is needed.
    m_frame.setControllers({pGate});
    m_frame.runTick();
    c.change(*pGate, vecSwitches);
    m_frame.runTick();
    m_frame.runTick();
    EXPECT_EQ(pGate->isActive(), c.bActive);
    // The count must match the list in every case, including the one where a parent was destroyed
    // without being unlinked.
    EXPECT_EQ(pGate->getParentCount(), pGate->getParentControllers().size());
    m_vecOrder.clear();
  }
}

// A gate that shows the count of its parents that are on, which its tick combines.
class CountingGate : public LogicController {
public:
  using ControllerBase::countActiveParents;
  using ControllerBase::isFirstParentActive;
  using LogicController::LogicController;
};

// A logic parent whose output is a plain field: it does not report its changes.
class PlainOutputPart : public ControllerBase {
public:
  // Logic output and isActive are all that the gate needs from this parent. Writing bOn changes
  // the answer of isActive without any call that could tell the children about it.
  explicit PlainOutputPart(uint32_t uId) : ControllerBase(uId, ControllerType_Logic) {}
  uint32_t getConnectionTypeOut() const override { return ConnectionType::Logic; }
  bool isActive() const override { return bOn; }
  bool bOn = false;
};

TEST_F(FramePassTest, AChildsCountOfParentsThatAreOnFollowsEveryChange) {
  // Switches a (on) and b (off) feed the gate, in that link order. After each change the kept
  // count must be the number of live parents that are on, asked one by one.
  using Parents = std::vector<std::shared_ptr<ControllerBase>>;
  struct Case {
    const char* szName;
    std::function<void(FramePassTest&, CountingGate&, Parents&)> change;
    // Checked twice: against a fresh count over the parents, which proves the table right, and
    // against the count the gate gives.
    uint32_t uOn;
  };
  // An unchecked downcast, valid for the entries that newLever made. The case that adds a
  // PlainOutputPart must not use it on that entry.
  auto lever = [](Parents& v, size_t i) { return std::static_pointer_cast<LeverController>(v[i]); };
  uint32_t uNextId = 500;
  // Takes ids from 500 up, clear of the gates, which start at 400. The switch is set before it has
  // any child, so a gate first learns its state when the link is made. The table's lambdas hold
  // this helper and uNextId by reference, so both are declared ahead of the table.
  auto newLever = [&uNextId](bool bOn) {
    auto p = std::make_shared<LeverController>(uNextId++);
    NetObj::setSelf(p);
    p->assignActive(bOn);
    return p;
  };
  const Case cases[] = {
      {"nothing changes", [](FramePassTest&, CountingGate&, Parents&) {}, 1},
      {"a parent that is on connected",
       [&](FramePassTest&, CountingGate& gate, Parents& v) {
         // The switch is on before it is linked, so making the link must itself raise the count
         // from 1 to 2; no later change would do it.
         v.push_back(newLever(true));
         EXPECT_TRUE(v.back()->addChild(gate.getSharedSelf()));
       },
       2},
      {"a parent switched on",
       [&](FramePassTest&, CountingGate&, Parents& v) { lever(v, 1)->setActive(true); }, 2},
      {"a parent that is on disconnected",
       [](FramePassTest&, CountingGate& gate, Parents& v) {
         EXPECT_TRUE(v[0]->removeChild(gate.getSharedSelf()));
       },
       0},
      {"disconnected on the child's side only, then switched off and on",
       [&](FramePassTest&, CountingGate& gate, Parents& v) {
         // The link is removed on the gate's side while the switch may still hold the gate as a
         // child. Switching it off and on must then leave the count at 0, neither taken below zero
         // nor raised by a parent the gate no longer has.
         EXPECT_TRUE(gate.removeParent(v[0].get()));
         lever(v, 0)->setActive(false);
         lever(v, 0)->setActive(true);
       },
       0},
      {"a parent that is on gone without unlinking",
       [](FramePassTest&, CountingGate&, Parents& v) { v[0].reset(); }, 0},
      {"every link dropped", [](FramePassTest&, CountingGate& gate, Parents&) { gate.detachLinks(); }, 0},
      {"a state record read turns a parent on",
       [&](FramePassTest&, CountingGate&, Parents& v) {
         BitStream stream;
         // Turned on to write the record and off again before reading it, so the read is what
         // turns b on. With a still on, that gives 2.
         lever(v, 1)->assignActive(true);
         v[1]->writeState(stream, false);
         lever(v, 1)->assignActive(false);
         v[1]->readState(stream, false);
       },
       2},
      {"the active bit read turns the first parent off",
       [&](FramePassTest&, CountingGate&, Parents& v) {
         BitStream stream;
         // The stream holds a single false bit for switch a, the first parent, so this case also
         // makes isFirstParentActive go from true to false.
         stream.WriteBool(false);
         v[0]->readActiveBit(stream);
       },
       0},
      {"a blueprint turns a parent on",
       [&](FramePassTest&, CountingGate&, Parents& v) {
         Json::Value object;
         object["active"] = true;
         v[1]->readJson(object, 1, 0, {});
       },
       2},
      {"a parent linked from the child's side only, then switched off",
       [&](FramePassTest&, CountingGate& gate, Parents& v) {
         // Here the gate lists the switch, but the switch was never told of a child through
         // addChild. Turning it off must still lower the count from 2 to 1, so reports cannot
         // depend on addChild having been called.
         v.push_back(newLever(true));
         EXPECT_TRUE(gate.addParent(v.back()));
         lever(v, 2)->setActive(false);
       },
       1},
      {"a parent that does not report, switched on and off",
       [&](FramePassTest&, CountingGate& gate, Parents& v) {
         auto p = std::make_shared<PlainOutputPart>(uNextId++);
         NetObj::setSelf(p);
         p->bOn = true;
         v.push_back(p);
         EXPECT_TRUE(p->addChild(gate.getSharedSelf()));
         // Asked in the middle of the change, so that a count of 2 has really been given out
         // before the silent write below. An answer kept from this call would be stale at the
         // check after the change.
         EXPECT_EQ(gate.countActiveParents(), 2u);
         p->bOn = false;
       },
       1},
  };
  uint32_t uId = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    auto pGate = make<CountingGate>(uId++);
    Parents vecParents{newLever(true), newLever(false)};
    for (const auto& p : vecParents)
      ASSERT_TRUE(p->addChild(pGate));
    // No tick runs in this test: the count is asked for straight after the change, so it has to be
    // right at once.
    c.change(*this, *pGate, vecParents);
    uint32_t uOn = 0;
    // The reference count. Parents that have been destroyed fail to lock and are passed over.
    for (const std::weak_ptr<ControllerBase>& wp : pGate->getParentControllers())
      if (std::shared_ptr<ControllerBase> p = wp.lock(); p && p->isActive()) ++uOn;
    EXPECT_EQ(uOn, c.uOn) << "the parents as they are";
    EXPECT_EQ(pGate->countActiveParents(), c.uOn);
    // Null when the gate has no live first parent, as after every link is dropped; the gate must
    // then answer false.
    std::shared_ptr<ControllerBase> pFirst = pGate->getFirstParent();
    EXPECT_EQ(pGate->isFirstParentActive(), pFirst && pFirst->isActive());
    m_vecOrder.clear();
  }
}

// Classes below kinds that override the kind's pass calls: the frame must reach the overrides,
// not the kind's own members.
struct PassCounts {
  uint32_t uTicks = 0, uLaterCalls = 0; // ticks; end-of-tick calls, or an engine's frame updates
};
// The counters sit in a base of their own, apart from the controller classes, so the test can read
// them the same way whatever the kind. The overrides do not call Kind's versions, so a count of 0
// means the frame went to the kind's member instead.
template <class Kind> class OverridingLogic : public Kind, public PassCounts {
public:
  explicit OverridingLogic(uint32_t uId) : Kind(uId) {}
  void tick() override { ++uTicks; }
  void postTick() override { ++uLaterCalls; }
};
// Has no tick override, so uTicks stays 0 by construction, and the switch and button rows expect
// that.
template <class Kind> class OverridingSwitch : public Kind, public PassCounts {
public:
  explicit OverridingSwitch(uint32_t uId) : Kind(uId) {}
  void postTick() override { ++uLaterCalls; }
};
class OverridingEngine : public ElectricMotor, public PassCounts {
public:
  explicit OverridingEngine(uint32_t uId) : ElectricMotor(uId) {}
  void tick() override { ++uTicks; }
  void frameUpdate(uint32_t) override { ++uLaterCalls; }
};

TEST_F(FramePassTest, AClassBelowAKindGetsItsOwnPassCalls) {
  struct Case {
    const char* szName;
    // Builds the part inside the loop, one per case. The lambdas capture this because make is a
    // member of the fixture.
    std::function<std::shared_ptr<ControllerBase>(FramePassTest&, uint32_t)> make;
    uint32_t uTicks, uLaterCalls; // over two frames of one tick each
  };
  const Case cases[] = {
      {"below a logic gate",
       [this](FramePassTest&, uint32_t u) { return make<OverridingLogic<LogicController>>(u); }, 2, 2},
      {"below a timer",
       [this](FramePassTest&, uint32_t u) { return make<OverridingLogic<TimerController>>(u); }, 2, 2},
      {"below a switch",
       [this](FramePassTest&, uint32_t u) { return make<OverridingSwitch<LeverController>>(u); }, 0, 2},
      {"below a button",
       [this](FramePassTest&, uint32_t u) { return make<OverridingSwitch<ButtonController>>(u); }, 0, 2},
      {"below an electric engine", [this](FramePassTest&, uint32_t u) { return make<OverridingEngine>(u); },
       2, 2},
  };
  uint32_t uId = 700;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    std::shared_ptr<ControllerBase> p = c.make(*this, uId++);
    m_frame.setControllers({p});
    // Two frames of one tick. End-of-tick calls and frame updates both come once a frame here,
    // which is why every row expects 2 later calls, whichever of the two its class counts.
    for (int i = 0; i < 2; ++i) {
      m_frame.runTick();
      m_frame.frameUpdate(1);
    }
    // A cast sideways, from the controller base to the unrelated counter base, which needs
    // dynamic_cast. It gives null for a class without counters, hence the assertion before use.
    const auto* pCounts = dynamic_cast<const PassCounts*>(p.get());
    ASSERT_NE(pCounts, nullptr);
    EXPECT_EQ(pCounts->uTicks, c.uTicks);
    EXPECT_EQ(pCounts->uLaterCalls, c.uLaterCalls);
    m_vecOrder.clear();
  }
}

TEST_F(FramePassTest, AnEngineDrivesTheBearingsItHasAfterLinkChangesBetweenTicks) {
  // An engine without a parent drives forwards; a bearing turns the other way unless reversed.
  // The engine drives bearing 300, reversed; the change comes after a first frame.
  struct Case {
    const char* szName;
    std::function<void(FramePassTest&, ElectricMotor&, std::vector<std::shared_ptr<RotationalJoint>>&)>
        change;
    // The expected sign of each bearing's target velocity (0: not driven), bearing 300 first.
    std::vector<int> vecSigns;
  };
  using Bearings = std::vector<std::shared_ptr<RotationalJoint>>;
  const Case cases[] = {
      {"nothing changes", [](FramePassTest&, ElectricMotor&, Bearings&) {}, {1}},
      {"a bearing of a lower id linked before it",
       [](FramePassTest&, ElectricMotor& engine, Bearings& v) {
         // The new bearing has the lower id but comes second in the link order. Whichever way the
         // engine walks them, the reversal must stay with bearing 300 (+1) and not pass to 250
         // (-1).
         v.push_back(bearing(250));
         EXPECT_TRUE(engine.addChildJoint(v.back()));
       },
       {1, -1}},
      {"it unlinked and another linked",
       [](FramePassTest&, ElectricMotor& engine, Bearings& v) {
         EXPECT_TRUE(engine.removeChildJoint(v[0]));
         // Clears whatever target the first frame left on the unlinked bearing, so that a value
         // other than zero at the end would mean the engine still drives it.
         v[0]->setMotorVelocity(0.0, 0.0f);
         v.push_back(bearing(350));
         EXPECT_TRUE(engine.addChildJoint(v.back()));
       },
       {0, -1}},
      {"its reversal toggled",
       [](FramePassTest&, ElectricMotor& engine, Bearings& v) {
         // Bearing 300 was reversed before the first frame, so a second toggle makes it an
         // ordinary one again and its sign goes from +1 to -1.
         EXPECT_TRUE(engine.toggleChildJointReversed(v[0]));
       },
       {-1}},
  };
  uint32_t uId = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    auto pEngine = engine(uId++);
    Bearings vecBearings{bearing(300)};
    ASSERT_TRUE(pEngine->addChildJoint(vecBearings[0]));
    ASSERT_TRUE(pEngine->toggleChildJointReversed(vecBearings[0]));
    m_frame.setControllers({pEngine});
    m_frame.runTick();
    m_frame.frameUpdate(1);
    c.change(*this, *pEngine, vecBearings);
    m_frame.runTick();
    m_frame.frameUpdate(1);
    // The engine commands its bearings in a tick, from the drive that the last frame update
    // applied. This closing tick carries the update made after the link change to the bearings.
    m_frame.runTick();
    // Stops a case whose sign list does not match its bearings before the loop indexes past the
    // end.
    ASSERT_EQ(vecBearings.size(), c.vecSigns.size());
    for (size_t i = 0; i < vecBearings.size(); ++i) {
      const double dVelocity = vecBearings[i]->getMotorState().dTargetVelocity;
      EXPECT_EQ(dVelocity > 0.0 ? 1 : dVelocity < 0.0 ? -1 : 0, c.vecSigns[i]) << "bearing " << i;
    }
    m_vecOrder.clear();
  }
}

TEST_F(FramePassTest, TheCreationManagersPhysicsStepsAndFrameUpdatesWalkTheFramesLists) {
  // The frame takes its list from the creation manager at collect and is the manager's caller of
  // the physics step and frame update; each controller gets each call once.
  struct Case {
    const char* szName;
    bool bAfterCollect; // registered after the frame's collect
    int32_t iBodyId, iWorldId;
    // The physics calls expected before the frame update, the frame update calls, and the physics
    // calls expected after it.
    uint32_t uStepsBeforeFrameUpdate, uFrameUpdates, uStepsAfterFrameUpdate;
  };
  // The second row pins the timing: a part registered after collect misses the first physics step,
  // is taken in by the frame update and gets the next step. The third row's body is in world 2, so
  // the steps of world 1 pass it by while the frame update still reaches it.
  const Case cases[] = {
      {"listed at collect", false, 1, 1, 1, 1, 1},
      {"registered after collect", true, 1, 1, 0, 1, 1},
      {"in another world", false, 2, 2, 0, 1, 0},
  };
  uint32_t uId = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    ControllerFrame frame;
    m_creations.setControllerPasses(&frame);
    std::shared_ptr<CountingPart> pPart;
    auto makePart = [&] {
      pPart = make<CountingPart>(uId++);
      // host goes first, because the next line uses the body found by this id without a check.
      host(*pPart, c.iBodyId);
      m_creations.getBody(c.iBodyId)->setWorldId(uint16_t(c.iWorldId));
    };
    if (!c.bAfterCollect) makePart();
    frame.collect();
    if (c.bAfterCollect) makePart();
    m_creations.prePhysicsTick(1, 0);
    EXPECT_EQ(pPart->uPhysicsTicks, c.uStepsBeforeFrameUpdate);
    m_creations.frameUpdate(0.025, 1);
    EXPECT_EQ(pPart->uFrameUpdates, c.uFrameUpdates);
    m_creations.prePhysicsTick(1, 0);
    // Takes off the expected earlier calls to leave those made since. In the first row that is 2 -
    // 1 = 1.
    EXPECT_EQ(pPart->uPhysicsTicks - c.uStepsBeforeFrameUpdate, c.uStepsAfterFrameUpdate);
    // The manager was given the address of the local frame, so it is taken back before the frame
    // goes out of scope.
    m_creations.setControllerPasses(nullptr);
  }
}

} // namespace

} // namespace frame_pass_tests
