// Pistons and suspensions on their joints: the effect their definition or level names is made on
// the joint, the chosen stiffness level reaches the spring's constraint, and their windows show
// and send what the player picks.
#include "PartFixture.h"
#include "body/BodyPhysicsProxy.h"
#include "body/JointPhysicsProxy.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "renderer/CreationRendering.h"
#include "support/AssertCapture.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <json/reader.h>
#include <json/value.h>

#include <cmath>
#include <functional>
#include <limits>

namespace joint_part_tests {

using namespace parttest;

namespace {

// Survival parts take their level from the part id: a joint with kPiston1 gets "Piston - Level 1",
// and upgrading to kPiston2 gives "Piston - Level 2". These ids therefore have to stay the ones
// the survival controllers know; kPlain stands for a part whose values come from its definition
// alone.
const Uuid kPiston1 = Uuid::fromString("8c741785-5eae-4c48-9f99-d62bf522a83f");
const Uuid kPiston2 = Uuid::fromString("31f14f52-f4d8-4b9f-9d6e-7412497c9284");
const Uuid kSpringA1 = Uuid::fromString("67da25c9-3825-41f6-9724-4546a11cb2a5");
const Uuid kPlain = Uuid::fromString("00000000-0000-4000-8000-0000000000b1");

Json::Value parse(const char* szJson) {
  Json::Value v;
  Json::Reader().parse(szJson, v);
  return v;
}

// Holds one body, id 1 in world 3, on which onJoint hangs each new joint. A test creates a part
// with onJoint, then calls loadDefinition itself, because that step is part of what is tested.
class JointPartTest : public PartTest {
protected:
  void SetUp() override {
    PartTest::SetUp();
    m_drawn.world(3); // the joints' world is drawn too
    // onJoint looks this body up as getBody(1), so it must be registered before the first part is
    // made.
    auto pBody = std::make_shared<DynamicBody>(1u);
    pBody->setWorldId(3);
    NetObj::setSelf(pBody);
    m_creations.addBody(pBody, nullptr);
  }

public:
  // A controller hosted by a new joint of the part on body 1, its definition not yet loaded.
  template <typename T, typename J> std::shared_ptr<T> onJoint(const Uuid& part, uint32_t uId = 10) {
    // The joint's id is the controller's plus 100, so controller 10 sits on joint 110. Callers
    // that make several parts have to pass different ids, since all of them stay in the same
    // creation manager.
    auto pJoint = std::make_shared<J>(uId + 100, part, 0xFFFFFFFFu);
    NetObj::setSelf(pJoint);
    // Only end A is given a body, so the effect can take its world, 3, from nowhere else.
    pJoint->setBodyA(m_creations.getBody(1));
    pJoint->setChildShapeA(1);
    pJoint->setChildShapeB(2);
    m_creations.addJoint(pJoint);
    auto p = make<T>(uId);
    // The link runs both ways: the controller names its host by type and id, and the joint names
    // its controller. Both are set before loadDefinition, which is expected to leave an effect on
    // this joint.
    p->m_uHostType = ControllerHost::Joint;
    p->m_uHostId = pJoint->getId();
    pJoint->m_uControllerId = uId;
    m_pJoint = pJoint;
    return p;
  }
  // The joint of the latest onJoint call. A second call replaces it, so loops check it before they
  // make the next part.
  std::shared_ptr<Joint> m_pJoint;
  EffectManager m_effects;
};

TEST_F(JointPartTest, ThePartsDefinitionOrLevelNamesTheEffectItsJointMakes) {
  struct Case {
    const char* szName;
    // Wrapping onJoint in a function lets one table hold four controller types, each with the
    // joint type it needs.
    std::function<std::shared_ptr<ControllerBase>(JointPartTest&, uint32_t)> make;
    const char* szDefinition;
    const char* szEffect;
  };
  // A definition's "effect" wins; without one each kind falls back to its own default. The
  // survival rows load an empty definition as well, so their effect can only come from the part
  // id.
  const Case arrCases[] = {
      {"piston of a part",
       [](JointPartTest& t, uint32_t uId) { return t.onJoint<PistonController, PistonJoint>(kPlain, uId); },
       R"({"effect": "Piston - Heavy"})", "Piston - Heavy"},
      {"piston without an effect",
       [](JointPartTest& t, uint32_t uId) { return t.onJoint<PistonController, PistonJoint>(kPlain, uId); },
       "{}", "Piston - Default"},
      {"suspension of a part",
       [](JointPartTest& t, uint32_t uId) { return t.onJoint<SpringController, SpringJoint>(kPlain, uId); },
       R"({"effect": "Suspension - Soft"})", "Suspension - Soft"},
      {"suspension without an effect",
       [](JointPartTest& t, uint32_t uId) { return t.onJoint<SpringController, SpringJoint>(kPlain, uId); },
       "{}", "Suspension - Level 1"},
      {"survival piston, level 1",
       [](JointPartTest& t, uint32_t uId) {
         return t.onJoint<SurvivalPistonController, PistonJoint>(kPiston1, uId);
       },
       "{}", "Piston - Level 1"},
      {"survival suspension, level 1",
       [](JointPartTest& t, uint32_t uId) {
         return t.onJoint<SurvivalSpringController, SpringJoint>(kSpringA1, uId);
       },
       "{}", "Suspension - Level 1"},
  };
  uint32_t uId = 10;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    std::shared_ptr<ControllerBase> p = c.make(*this, uId);
    // Each row needs a fresh pair of ids: the six rows use controllers 10, 12 up to 20 and joints
    // 110, 112 up to 120.
    uId += 2;
    ASSERT_TRUE(p->loadDefinition(parse(c.szDefinition)));
    ASSERT_TRUE(m_pJoint->m_pEffect);
    EXPECT_EQ(m_pJoint->m_pEffect->getName(), c.szEffect);
    EXPECT_EQ(m_pJoint->m_pEffect->getWorldId(), 3) << "the world of end A's body";
    EXPECT_EQ(m_pJoint->m_pEffect->getHostKind(), EffectHost::None) << "the joint places it";
  }
}

// An upgrade gives the joint the next level's effect and lets go of the old one.
TEST_F(JointPartTest, AnUpgradedPistonsJointPlaysTheNextLevelsEffect) {
  auto pPiston = onJoint<SurvivalPistonController, PistonJoint>(kPiston1);
  ASSERT_TRUE(pPiston->loadDefinition(Json::Value()));
  // This second reference keeps the old effect alive after the joint drops it, so that isDestroyed
  // can still be asked below.
  std::shared_ptr<Effect> pOld = m_pJoint->m_pEffect;
  ASSERT_TRUE(pOld);
  // The upgrade alone has to swap the effect; the definition is not loaded again.
  ASSERT_TRUE(pPiston->setupUpgradable(kPiston2));
  EXPECT_TRUE(pOld->isDestroyed());
  ASSERT_TRUE(m_pJoint->m_pEffect);
  EXPECT_EQ(m_pJoint->m_pEffect->getName(), "Piston - Level 2");
}

// The spring's constraint as the creation manager would build it between two free bodies.
float builtStiffness(SpringJoint& joint, float& fDamping) {
  // The order of these locals matters: the constraint refers to the bodies and the bodies to the
  // box, and as pProxy is declared last it is destroyed first.
  btBoxShape box(btVector3(0.125f, 0.125f, 0.125f));
  BodyPhysicsProxy a(3, 1, &box, 0.0f, btTransform::getIdentity(), 0);
  BodyPhysicsProxy b(3, 2, &box, 1.0f, btTransform::getIdentity(), BodyPhysicsProxyFlags::Dynamic);
  std::shared_ptr<JointPhysicsProxy> pProxy = joint.createPhysicsProxy(&a, &b);
  // No row expects a negative stiffness, so a joint that builds nothing fails the comparison
  // instead of passing as a spring of 0.
  if (!pProxy) return -1.0f;
  // The cast is unchecked: it holds only as long as SpringJoint builds this constraint type, and
  // must change along with it.
  auto* pSpring = static_cast<btGeneric6DofSpring2Constraint*>(pProxy->m_pConstraint.get());
  // Index 2 is the z axis, the direction in which the spring works; the other axes are not looked
  // at.
  fDamping = float(pSpring->getTranslationalLimitMotor()->m_springDamping[2]);
  return float(pSpring->getTranslationalLimitMotor()->m_springStiffness[2]);
}

TEST_F(JointPartTest, TheChosenStiffnessLevelReachesTheSpringsConstraint) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Builds a definition from bare stiffness values: levels({0, 500, 900}, 1) has three levels and
  // starts at index 1, which is 500. Levels count from zero.
  auto levels = [&](std::initializer_list<double> values, int iDefault) {
    Json::Value d(Json::objectValue);
    d["length"] = 3;
    d["defaultStiffnessLevel"] = iDefault;
    for (double v : values) {
      Json::Value level(Json::objectValue);
      level["stiffness"] = v;
      d["stiffnessLevels"].append(level);
    }
    return d;
  };
  // A settings message is a single byte, the level. The level is captured by value because the
  // returned function runs long after this call has ended.
  auto settingsByte = [](uint8_t uLevel) {
    return [uLevel](SpringController& c) {
      BitStream stream;
      stream.Write(uLevel);
      c.readSettings(stream, 0);
    };
  };
  auto stateByte = [](uint8_t uLevel) {
    return [uLevel](SpringController& c) {
      // The host's record of the same part at that level.
      SpringController host(c.getId());
      // The field is set directly on a controller without a definition, so a level such as 200
      // goes out unclamped and the receiver has to limit it. Using writeState keeps the byte
      // layout out of this test.
      host.m_uStiffnessLevel = uLevel;
      BitStream stream;
      host.writeState(stream, false);
      c.readState(stream, false);
    };
  };
  struct Case {
    const char* szName;
    Json::Value definition;
    std::function<void(SpringController&)> then; // a later change, or none
    uint8_t uLevel;
    float fStiffness;
    // Only a default past the list in the definition asserts. Levels 40 and 200 arriving in a
    // message are limited to the last one silently, so their rows expect 0.
    uint32_t uAsserts; // the default level past the list
  };
  // With levels 0, 500 and 900, a default of 9 becomes index 2, hence 900 and one assert. NaN
  // falls back to 20000, while -50 is a number and is raised to 0.
  const Case arrCases[] = {
      {"the definition's default level", levels({0, 500, 900}, 1), nullptr, 1, 500.0f, 0},
      {"a default past the list takes the last", levels({0, 500, 900}, 9), nullptr, 2, 900.0f, 1},
      {"no levels: one of 20000", Json::Value(Json::objectValue), nullptr, 0, 20000.0f, 0},
      {"a stiffness that is no number reads as missing", levels({kNaN, 500}, 0), nullptr, 0, 20000.0f, 0},
      {"a negative stiffness pushes not at all", levels({-50, 500}, 0), nullptr, 0, 0.0f, 0},
      {"settings pick a level", levels({0, 500, 900}, 0), settingsByte(2), 2, 900.0f, 0},
      {"settings past the list take the last", levels({0, 500, 900}, 0), settingsByte(40), 2, 900.0f, 0},
      {"the host's state picks a level", levels({0, 500, 900}, 2), stateByte(1), 1, 500.0f, 0},
      {"a state past the list takes the last", levels({0, 500, 900}, 0), stateByte(200), 2, 900.0f, 0},
      {"a blueprint's level", levels({0, 500, 900}, 0),
       [](SpringController& c) {
         c.readJson(parse(R"({"stiffnessLevel": 1})"), 3, 0, BlueprintConnections{});
       },
       1, 500.0f, 0},
  };
  uint32_t uId = 10;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    // Made anew for each row, so the count starts at zero, and before loadDefinition, which is
    // where the assert is raised.
    LogCapture log(LogCapture::Asserts::Apart);
    auto pSpring = onJoint<SpringController, SpringJoint>(kPlain, uId++);
    ASSERT_TRUE(pSpring->loadDefinition(c.definition));
    if (c.then) c.then(*pSpring);
    // The text repeats the assert's condition, so rewording that condition means changing it here
    // too.
    EXPECT_EQ(
        log.exactAssertCount("uStiffnessLevel >= 0 && uStiffnessLevel < m_vecStiffnessLevelValues.size()"),
        c.uAsserts);
    EXPECT_EQ(pSpring->m_uStiffnessLevel, c.uLevel);
    auto& joint = static_cast<SpringJoint&>(*m_pJoint);
    EXPECT_FLOAT_EQ(joint.m_fStiffness, c.fStiffness);
    // Stiffness 0 is exempt: a row that ends there is not required to ask for a rebuild.
    EXPECT_TRUE(joint.needsPhysicsRebuild() || c.fStiffness == 0.0f) << "a new stiffness rebuilds the spring";
    float fDamping = 0.0f;
    // The joint's own field was checked above; this confirms that the same value gets into the
    // built constraint.
    EXPECT_FLOAT_EQ(builtStiffness(joint, fDamping), c.fStiffness);
    // Damping does not depend on the level: it is 2500 in each row, even where the stiffness is 0.
    EXPECT_FLOAT_EQ(fDamping, 2500.0f);
  }
}

// ---- windows ----

TEST_F(JointPartTest, APistonsWindowShowsItsSlidersAndSendsAChoiceOnceItRests) {
  auto pPiston = onJoint<PistonController, PistonJoint>(kPlain);
  // Length 8 gives 7 slider positions. "defaultRange" counts from one, so 3 shows as position 2,
  // whereas "defaultSpeedLevel" counts from zero and 1 stays 1.
  ASSERT_TRUE(pPiston->loadDefinition(parse(
      R"({"length": 8, "defaultRange": 3, "defaultSpeedLevel": 1, "speedLevels": [{"speed": 1}, {"speed": 2}, {"speed": 3}]})")));
  ASSERT_TRUE(pPiston->onInteract(nullptr));
  ASSERT_EQ(m_gui.vecOpened.back().first, "InteractablePistonGui");
  // Reading a widget that was never set adds an empty entry, so checks that count a widget erase
  // it first.
  auto widget = [&](const char* sz) { return m_gui.mapWidgets[sz]; };
  EXPECT_EQ(widget("RangeSlider.range").asUInt(), 7u);
  EXPECT_EQ(widget("RangeSlider.rangeLimit").asUInt(), 7u);
  EXPECT_EQ(widget("RangeSlider.position").asUInt(), 2u);
  EXPECT_EQ(widget("SpeedSlider.range").asUInt(), 3u);
  EXPECT_EQ(widget("SpeedSlider.position").asUInt(), 1u);
  EXPECT_EQ(widget("Icon.icon").asString(), kPlain.toString());
  EXPECT_FALSE(widget("Upgrade.visible").asBool());

  // A dragged slider sends and shows where it rests, 0.1 s after its last step.
  pPiston->onRangeSlider(4);
  pPiston->updateVisuals(0.06f);
  pPiston->onRangeSlider(5);
  // By now 0.12 s have passed since the first step but only 0.06 s since the second, so nothing
  // may be sent yet.
  pPiston->updateVisuals(0.06f);
  EXPECT_FALSE(pPiston->hasSettingsChanged()) << "the last step restarted the timer";
  // Drops the position written when the window opened, so the 5 read below must have been shown by
  // the timer running out.
  m_gui.mapWidgets.erase("RangeSlider.position");
  pPiston->updateVisuals(0.06f);
  EXPECT_EQ(widget("RangeSlider.position").asUInt(), 5u);
  ASSERT_TRUE(pPiston->hasSettingsChanged());
  BitStream settings;
  pPiston->writeSettings(settings);
  // The range comes first, then the speed. Only the range was dragged, so the speed goes out as
  // 255, meaning unchanged.
  EXPECT_EQ(bytesOf(settings), (Bytes{5, 255}));

  // Another player's change shows; the host's own player's does not show twice.
  struct Change {
    uint64_t uSender;
    uint8_t uSpeed;
    bool bShown;
  };
  g_localUserId = 77;
  // With 77 as the local user, sender 12 updates the slider and sender 77 does not, yet the speed
  // level is taken over from both.
  for (const Change& change : {Change{12, 2, true}, Change{77, 0, false}}) {
    m_gui.mapWidgets.erase("SpeedSlider.position");
    BitStream stream;
    // 255 in the range's place leaves the range alone, so only the speed changes.
    stream.Write(uint8_t(255));
    stream.Write(change.uSpeed);
    ASSERT_TRUE(pPiston->readSettings(stream, change.uSender));
    EXPECT_EQ(pPiston->m_uSpeedLevel, change.uSpeed);
    EXPECT_EQ(m_gui.mapWidgets.count("SpeedSlider.position"), change.bShown ? 1u : 0u) << change.uSender;
  }
  // The id is a global, so it is put back for the tests that follow.
  g_localUserId = 0;

  // A slider position past a byte still names a range: 255 would read as "unchanged".
  pPiston->onRangeSlider(300);
  pPiston->updateVisuals(0.2f);
  BitStream far;
  pPiston->writeSettings(far);
  EXPECT_EQ(bytesOf(far).at(0), 254);
}

// A piston read from a blueprint sends its range and speed once its echo timers ran out, whether
// or not anybody draws it (a blueprint's piston may never be drawn where it is loaded).
TEST_F(JointPartTest, ABlueprintsPistonSendsItsChoiceWhetherOrNotItIsDrawn) {
  for (const bool bDrawn : {false, true}) {
    SCOPED_TRACE(bDrawn ? "drawn" : "never drawn");
    auto pPiston = onJoint<PistonController, PistonJoint>(kPlain, bDrawn ? 20 : 10);
    ASSERT_TRUE(pPiston->loadDefinition(
        parse(R"({"length": 8, "speedLevels": [{"speed": 1}, {"speed": 2}, {"speed": 3}]})")));
    if (bDrawn) {
      // Marking the part changed and ticking once is what gives it a render id; the piston that
      // skips this keeps kNone, as checked below.
      pPiston->setChanged();
      m_creations.tick(1);
    }
    const CreationManager::ControllerState* pState = m_creations.findControllerState(pPiston->getId());
    ASSERT_NE(pState, nullptr);
    ASSERT_EQ(pState->uRenderId != CreationRendering::kNone, bDrawn);
    // Reading the blueprint starts the timers, so it comes after the drawing tick. Two pushes of
    // 0.06 s then pass the 0.1 s limit on the second.
    pPiston->readJson(parse(R"({"length": 4, "speed": 2})"), 3, 0, BlueprintConnections{});
    EXPECT_FALSE(pPiston->hasSettingsChanged()) << "held back for 0.1 s";
    // The frame is handed the piston directly, so its timers run even when it has no render id.
    m_frame.setControllers({pPiston});
    m_frame.pushVisuals(0.06f);
    EXPECT_FALSE(pPiston->hasSettingsChanged());
    m_frame.pushVisuals(0.06f);
    ASSERT_TRUE(pPiston->hasSettingsChanged());
    BitStream settings;
    pPiston->writeSettings(settings);
    EXPECT_EQ(bytesOf(settings), (Bytes{4, 2}));
  }
}

// A client's open window follows the range the host's state brings, unless its own choice is
// still waiting to be sent.
TEST_F(JointPartTest, APistonsWindowFollowsTheHostsStateUnlessItsOwnChoiceWaits) {
  auto pPiston = onJoint<PistonController, PistonJoint>(kPlain);
  ASSERT_TRUE(pPiston->loadDefinition(parse(R"({"length": 8, "defaultRange": 1})")));
  ASSERT_TRUE(pPiston->onInteract(nullptr));
  auto stateWithRange = [&](uint8_t uRange) {
    PistonController host(pPiston->getId());
    host.m_uRange = uRange;
    // The speed is copied from the client, so the range is the only difference the state can
    // bring.
    host.m_uSpeedLevel = pPiston->m_uSpeedLevel;
    BitStream stream;
    host.writeState(stream, false);
    return stream;
  };
  struct Row {
    const char* szWhat;
    bool bOwnChoiceWaiting;
    uint8_t uRange;
    bool bShown;
  } const rows[] = {
      {"another range arrives", false, 4, true},
      {"the same range again", false, 4, false},
      {"a range while a choice waits", true, 6, false},
  };
  // The rows share one piston and depend on their order: the second repeats the 4 that the first
  // brought, so nothing is new to show.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    // updateVisuals is not called in this test, so the choice keeps waiting while the state
    // arrives.
    if (row.bOwnChoiceWaiting) pPiston->onRangeSlider(2);
    m_gui.mapWidgets.erase("RangeSlider.position");
    BitStream stream = stateWithRange(row.uRange);
    pPiston->readState(stream, false);
    // The host's range is taken over even while a choice waits; only the slider is left alone.
    EXPECT_EQ(pPiston->m_uRange, row.uRange);
    ASSERT_EQ(m_gui.mapWidgets.count("RangeSlider.position"), row.bShown ? 1u : 0u);
    if (row.bShown) {
      EXPECT_EQ(m_gui.mapWidgets["RangeSlider.position"].asUInt(), row.uRange);
    }
  }
}

// A piston a sequence drives refuses its window and tells the player why; a survival piston opens
// (its window hides the sliders instead).
TEST_F(JointPartTest, APistonASequenceDrivesRefusesItsWindowUnlessItIsASurvivalOne) {
  struct Case {
    const char* szName;
    bool bSurvival;
    bool bSequence;
    bool bCan;
  };
  const Case arrCases[] = {
      {"free piston", false, false, true},
      {"sequenced piston", false, true, false},
      {"sequenced survival piston", true, true, true},
  };
  uint32_t uId = 10;
  auto pCharacter = std::make_shared<Character>(1);
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    std::shared_ptr<PistonController> pPiston;
    if (c.bSurvival)
      pPiston = onJoint<SurvivalPistonController, PistonJoint>(kPiston1, uId);
    else
      pPiston = onJoint<PistonController, PistonJoint>(kPlain, uId);
    ASSERT_TRUE(pPiston->loadDefinition(Json::Value(Json::objectValue)));
    if (c.bSequence) {
      // The sequence takes the id after the piston's, which is why uId moves on by 2 for each row.
      auto pSequence = make<SequenceController>(uId + 1);
      ASSERT_TRUE(pSequence->addChild(pPiston));
    }
    uId += 2;
    // Alerts pile up in the recording window manager, so one from an earlier row would spoil the
    // checks below.
    m_gui.vecAlerts.clear();
    // Asking without a player must not allow a window the row forbids; for the other rows either
    // answer passes.
    EXPECT_FALSE(pPiston->canInteract(nullptr) && !c.bCan);
    EXPECT_TRUE(m_gui.vecAlerts.empty()) << "no player asked";
    // With a player the same question also posts the alert, so a refusal leaves exactly the
    // message checked next.
    EXPECT_EQ(pPiston->canInteract(pCharacter), c.bCan);
    EXPECT_EQ(m_gui.vecAlerts.empty(), c.bCan);
    if (!c.bCan) {
      EXPECT_EQ(m_gui.vecAlerts.back().first, "#{ALERT_CONTROL_OVERRIDE}");
    }
    if (c.bSurvival) {
      ASSERT_TRUE(pPiston->onInteract(pCharacter));
      EXPECT_FALSE(m_gui.mapWidgets["RangeSlider.visible"].asBool());
      EXPECT_EQ(m_gui.mapWidgets["SubTitle.text"].asString(), "#{LEVEL} 1");
    }
  }
}

TEST_F(JointPartTest, ASuspensionsWindowShowsItsLevelAndSendsEachStep) {
  struct Case {
    const char* szName;
    bool bSurvival;
    uint32_t uRange, uLimit, uPosition;
    const char* szSubTitle;
  };
  // The plain suspension's slider follows the definition's three levels. The survival one has 19
  // positions of which level 1 may use 4, whatever the list holds; both start at the definition's
  // default, 1.
  const Case arrCases[] = {
      {"suspension", false, 3, 3, 1, ""},
      {"survival suspension, level 1", true, 19, 4, 1, "#{LEVEL} 1"},
  };
  uint32_t uId = 10;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    std::shared_ptr<SpringController> pSpring;
    if (c.bSurvival)
      pSpring = onJoint<SurvivalSpringController, SpringJoint>(kSpringA1, uId++);
    else
      pSpring = onJoint<SpringController, SpringJoint>(kPlain, uId++);
    ASSERT_TRUE(pSpring->loadDefinition(parse(
        R"({"defaultStiffnessLevel": 1, "stiffnessLevels": [{"stiffness": 1}, {"stiffness": 2}, {"stiffness": 3}]})")));
    // Without this the second row could pass on values left over from the first row's window.
    m_gui.mapWidgets.clear();
    ASSERT_TRUE(pSpring->onInteract(nullptr));
    EXPECT_EQ(m_gui.vecOpened.back().first, "Engine") << "the engine window's layout";
    auto widget = [&](const char* sz) { return m_gui.mapWidgets[sz]; };
    EXPECT_EQ(widget("Name.text").asString(), "#{CONTROLLER_SUSPENSION_TITLE}");
    EXPECT_EQ(widget("Interaction.text").asString(), "#{CONTROLLER_SUSPENSION_INTERACTION}");
    EXPECT_EQ(widget("Setting.range").asUInt(), c.uRange);
    EXPECT_EQ(widget("Setting.rangeLimit").asUInt(), c.uLimit);
    EXPECT_EQ(widget("Setting.position").asUInt(), c.uPosition);
    EXPECT_EQ(widget("SubTitle.text").asString(), c.szSubTitle);
    EXPECT_EQ(widget("Icon.icon").asString(), m_pJoint->getUuid().toString());
    // Clears whatever loading or opening may have marked, so the flag checked below can only come
    // from the slider.
    pSpring->clearSettingsChanged();
    pSpring->onSettingSlider(2);
    ASSERT_TRUE(pSpring->hasSettingsChanged()) << "no timer: each step leaves";
    ASSERT_TRUE(sendSettings(*pSpring));
    EXPECT_EQ(pSpring->m_uStiffnessLevel, 2);
  }
}

// Without a window manager nothing opens.
TEST_F(JointPartTest, WithoutWindowsNeitherPartOpens) {
  auto pPiston = onJoint<PistonController, PistonJoint>(kPlain, 10);
  auto pSpring = onJoint<SpringController, SpringJoint>(kPlain, 11);
  // Cleared only after both parts exist, so onInteract itself has to notice the null pointer and
  // return false.
  g_rigworkPartGui = nullptr;
  EXPECT_FALSE(pPiston->onInteract(nullptr));
  EXPECT_FALSE(pSpring->onInteract(nullptr));
}

} // namespace

} // namespace joint_part_tests
