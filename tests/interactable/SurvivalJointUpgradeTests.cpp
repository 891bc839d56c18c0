// Survival pistons and suspensions: each level's row (by the joint's part) sets the joint's effect,
// force and the window's limits; the window shows the next level's gains; a client takes the next
// level once its joint shows the next part, with "Part - Upgrade" on the part.
#include "PartFixture.h"
#include "effect/EffectManager.h"
#include "gameplay/GameScript.h"

#include <json/reader.h>
#include <json/value.h>

namespace survival_joint_upgrade_tests {

using namespace parttest;

namespace {

// Puts survival piston and suspension controllers on joints whose part id selects the upgrade
// level, then checks what that level does to the joint, the window, the settings and a client's
// state. onJoint creates the joint, ties it to the controller and loads the definition, which
// looks up the level through the joint. kNoLevel belongs to no level and exercises the fallback to
// the last one.
const Uuid kPiston1 = Uuid::fromString("8c741785-5eae-4c48-9f99-d62bf522a83f");
const Uuid kPiston2 = Uuid::fromString("31f14f52-f4d8-4b9f-9d6e-7412497c9284");
const Uuid kPiston5 = Uuid::fromString("2f004fdf-bfb0-46f3-a7ac-7711100bee0c");
const Uuid kSpringB4 = Uuid::fromString("4c3f6a7c-45c6-4ed8-bf13-c247c3db6b81");
const Uuid kSpringB5 = Uuid::fromString("73f838db-783e-4a41-bc0f-9008967780f3");
const Uuid kSpringA1 = Uuid::fromString("67da25c9-3825-41f6-9724-4546a11cb2a5");
const Uuid kNoLevel = Uuid::fromString("00000000-0000-4000-8000-0000000000aa");

class SurvivalJointTest : public PartTest {
protected:
  void SetUp() override {
    PartTest::SetUp();
    auto pBody = std::make_shared<DynamicBody>(1u);
    // The client test at the end expects the upgrade effect in this world.
    pBody->setWorldId(3);
    NetObj::setSelf(pBody);
    m_creations.addBody(pBody, nullptr);
  }
  // The controller on a joint of the given part, set up as the shape database would.
  template <typename T, typename J> std::shared_ptr<T> onJoint(const Uuid& part, uint32_t uId = 10) {
    // The joint's id is the controller's plus 100, so controller 10 sits on joint 110. Tests that
    // loop count uId up, which keeps the ids of earlier cases, still held by m_creations, from
    // being used twice.
    m_pJoint = std::make_shared<J>(uId + 100, part, 0xFFFFFFFFu);
    NetObj::setSelf(m_pJoint);
    m_pJoint->setBodyA(m_creations.getBody(1));
    m_creations.addJoint(m_pJoint);
    auto p = make<T>(uId);
    // Joint and controller must know each other before loadDefinition runs: the level is chosen
    // there from the host joint's part. The definition itself is a null value, so nothing in it
    // sets the level.
    p->m_uHostType = ControllerHost::Joint;
    p->m_uHostId = m_pJoint->getId();
    m_pJoint->m_uControllerId = uId;
    EXPECT_TRUE(p->loadDefinition(Json::Value()));
    return p;
  }
  // The joint of the latest onJoint call only. Tests cast it with static_cast, so the cast must
  // name the same joint type that was given to onJoint.
  std::shared_ptr<Joint> m_pJoint;
  EffectManager m_effects;
};

TEST_F(SurvivalJointTest, EachPistonLevelSetsItsEffectForceAndLimits) {
  struct Case {
    Uuid part;
    const char* szEffect;
    float fForce;
    uint32_t uRangeLimit;
    uint32_t uSpeedLimit;
  } cases[] = {
      {kPiston1, "Piston - Level 1", 50000.0f, 7, 2},
      {kPiston2, "Piston - Level 2", 100000.0f, 9, 4},
      {kPiston5, "Piston - Level 5", 250000.0f, 15, 10},
      {kNoLevel, "Piston - Level 5", 250000.0f, 15, 10}, // a part of no level counts as the last
  };
  uint32_t uId = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szEffect);
    auto pPiston = onJoint<SurvivalPistonController, PistonJoint>(c.part, uId++);
    auto& joint = static_cast<PistonJoint&>(*m_pJoint);
    EXPECT_EQ(joint.getEffectName(), c.szEffect);
    EXPECT_FLOAT_EQ(joint.getForce(), c.fForce);
    // Length and the number of speed levels are the same in each case; the limits are what differ.
    // Level 1 has a speed limit of 2 against ten entries, level 5 one of 10.
    EXPECT_EQ(joint.getLength(), 16u);
    EXPECT_EQ(pPiston->m_vecSpeedLevels.size(), 10u);
    ASSERT_TRUE(pPiston->m_pUpgradeLevel);
    EXPECT_EQ(pPiston->m_pUpgradeLevel->uRangeLimit, c.uRangeLimit);
    EXPECT_EQ(pPiston->m_pUpgradeLevel->uSpeedLimit, c.uSpeedLimit);
    // The free function works from the part id alone and must agree with the row the controller
    // loaded, also for a part of no level.
    EXPECT_EQ(survivalPistonRangeLimit(c.part), c.uRangeLimit);
  }
}

TEST_F(SurvivalJointTest, EachSuspensionLevelSetsItsEffectAndLimit) {
  struct Case {
    Uuid part;
    const char* szEffect;
    uint32_t uLevelLimit;
  } cases[] = {
      {kSpringA1, "Suspension - Level 1", 4},
      {kSpringB4, "Suspension - Level 4", 13},
      {kNoLevel, "Suspension - Level 5", 19},
  };
  uint32_t uId = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szEffect);
    auto pSpring = onJoint<SurvivalSpringController, SpringJoint>(c.part, uId++);
    EXPECT_EQ(static_cast<SpringJoint&>(*m_pJoint).getEffectName(), c.szEffect);
    EXPECT_EQ(static_cast<SpringJoint&>(*m_pJoint).m_uSpringLength, 2u);
    ASSERT_TRUE(pSpring->m_pUpgradeLevel);
    EXPECT_EQ(pSpring->m_pUpgradeLevel->uLevelLimit, c.uLevelLimit);
    // A new suspension starts at the second stiffness level.
    EXPECT_EQ(pSpring->m_uStiffnessLevel, 1);
    // The level is a zero-based index into the table, so 1 reads the second entry.
    EXPECT_FLOAT_EQ(pSpring->m_vecStiffnessLevels.at(pSpring->m_uStiffnessLevel), 7500.0f);
  }
}

// Without a joint the row falls back to the last level, with the missing host reported.
TEST_F(SurvivalJointTest, WithoutAJointTheLastLevelIsTaken) {
  LogCapture log(LogCapture::Asserts::Apart);
  auto pPiston = make<SurvivalPistonController>(10);
  // Loading still succeeds without a host: one assertion is reported and the level is set, not
  // left null.
  EXPECT_TRUE(pPiston->loadDefinition(Json::Value()));
  EXPECT_EQ(log.exactAssertCount("m_hostJoint"), 1u);
  ASSERT_TRUE(pPiston->m_pUpgradeLevel);
  EXPECT_EQ(pPiston->m_pUpgradeLevel->uuid, kPiston5);
}

TEST_F(SurvivalJointTest, TheWindowShowsTheNextLevelsGainsAndTheCostWhilePaid) {
  GameScript gameScript;
  g_rigworkGameScript = &gameScript;
  // The gains are the next level's limits minus the present ones. Piston level 1 to 2 gives range
  // 9 - 7 = 2 and speed 4 - 2 = 2; suspension level 4 to 5 gives stiffness 19 - 13 = 6. The last
  // level has no next one, so its data is null and no upgrade is shown. Switching upgrades off
  // hides the upgrade but leaves the gains in place.
  struct Case {
    const char* szName;
    bool bPiston;
    Uuid part;
    bool bEnableUpgrade;
    const char* szInfo; // "UpgradeInfo" data, as JSON text
    bool bUpgradeShown;
  } cases[] = {
      {"piston level 1", true, kPiston1, true, R"({"Force":1,"Range":2,"Speed":2})", true},
      {"piston level 1, upgrades off", true, kPiston1, false, R"({"Force":1,"Range":2,"Speed":2})", false},
      {"piston level 5", true, kPiston5, true, "null", false},
      {"suspension B 4", false, kSpringB4, true, R"({"Stiffness":6})", true},
      {"suspension B 5", false, kSpringB5, true, "null", false},
  };
  uint32_t uId = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    gameScript.m_gameClass.bEnableUpgrade = c.bEnableUpgrade ? 1 : 0;
    // Drops what the previous case wrote, so a value left over from it cannot satisfy this one.
    m_gui.mapWidgets.clear();
    const uint32_t uThis = uId++;
    // The window is opened under the id the controller is about to get, before updateUpgradeGui
    // fills it, and is closed under the same id before the next case.
    m_gui.openWindow("Piston", uThis);
    if (c.bPiston)
      onJoint<SurvivalPistonController, PistonJoint>(c.part, uThis)->updateUpgradeGui();
    else
      onJoint<SurvivalSpringController, SpringJoint>(c.part, uThis)->updateUpgradeGui();
    // Both sides are printed by jsoncpp, which sorts object keys, so spacing and key order in
    // szInfo do not matter.
    EXPECT_EQ(m_gui.mapWidgets["UpgradeInfo.data"].toStyledString(), [&] {
      Json::Value v;
      Json::Reader().parse(c.szInfo, v);
      return v.toStyledString();
    }());
    EXPECT_EQ(m_gui.mapWidgets["Upgrade.visible"].asBool(), c.bUpgradeShown);
    EXPECT_EQ(m_gui.mapWidgets["Icon.icon"].asString(), c.part.toString());
    if (c.bUpgradeShown) {
      EXPECT_EQ(m_gui.mapWidgets["Upgrade.data"]["cost"].asUInt(), c.bPiston ? 2u : 8u);
    }
    m_gui.closeWindow(uThis);
  }
  // gameScript is a local, so the global pointer must be cleared before it goes out of scope. The
  // loop uses only EXPECT checks, which do not return early, so this line is reached even when a
  // case fails.
  g_rigworkGameScript = nullptr;
}

// A piston driven by a sequence (a parent with a piston output) hides its sliders.
TEST_F(SurvivalJointTest, APistonOutputParentHidesTheSliders) {
  auto pPiston = onJoint<SurvivalPistonController, PistonJoint>(kPiston1);
  auto pSequence = make<SequenceController>(20);
  m_gui.openWindow("Piston", pPiston->getId());
  // This first refresh shows the sliders visible with the limits of level 1, so the change after
  // addChild can only come from the new parent.
  pPiston->updateUpgradeGui();
  EXPECT_TRUE(m_gui.mapWidgets["RangeSlider.visible"].asBool());
  EXPECT_EQ(m_gui.mapWidgets["RangeSlider.rangeLimit"].asUInt(), 7u);
  EXPECT_EQ(m_gui.mapWidgets["SpeedSlider.rangeLimit"].asUInt(), 2u);
  ASSERT_TRUE(pSequence->addChild(pPiston));
  pPiston->updateUpgradeGui();
  EXPECT_FALSE(m_gui.mapWidgets["RangeSlider.visible"].asBool());
  EXPECT_FALSE(m_gui.mapWidgets["SpeedSlider.visible"].asBool());
}

// An upgrade request leaves with the next settings flush without waiting for the sliders, and
// once sent it is not sent again.
TEST_F(SurvivalJointTest, AnUpgradeRequestIsSentOnce) {
  auto pPiston = onJoint<SurvivalPistonController, PistonJoint>(kPiston1);
  EXPECT_FALSE(pPiston->hasSettingsChanged());
  pPiston->onUpgradeButton();
  EXPECT_TRUE(pPiston->hasSettingsChanged());
  BitStream stream;
  // Written first and cleared after, as a flush does: the clear also drops the upgrade request,
  // which is why nothing is pending afterwards.
  pPiston->writeSettings(stream);
  pPiston->clearSettingsChanged();
  EXPECT_FALSE(pPiston->hasSettingsChanged());
  uint8_t uRange = 0, uSpeed = 0;
  bool bUpgrade = false;
  // The fields are read in the order they were written: range byte, speed byte, upgrade bit. No
  // slider was moved, and both bytes then read 255. The variables start at other values, so an
  // unread field cannot pass for an expected one.
  ASSERT_TRUE(stream.Read(uRange) && stream.Read(uSpeed) && stream.ReadBit(bUpgrade));
  EXPECT_EQ(uRange, 255);
  EXPECT_EQ(uSpeed, 255);
  EXPECT_TRUE(bUpgrade);
}

// A client takes the next level once the joint it replicates shows the next level's part.
TEST_F(SurvivalJointTest, AClientFollowsTheHostsUpgradeFromItsState) {
  struct Case {
    bool bPiston;
    Uuid part;
    Uuid next;
    const char* szEffect;
  } cases[] = {
      {true, kPiston1, kPiston2, "Piston - Level 2"},
      {false, kSpringB4, kSpringB5, "Suspension - Level 5"},
  };
  uint32_t uId = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szEffect);
    // Empties the list of the previous case, so the single effect expected below belongs to this
    // one.
    m_effects.takeHostedEffects();
    std::shared_ptr<ControllerBase> p =
        c.bPiston
            ? std::shared_ptr<ControllerBase>(onJoint<SurvivalPistonController, PistonJoint>(c.part, uId++))
            : onJoint<SurvivalSpringController, SpringJoint>(c.part, uId++);
    BitStream same;
    p->writeState(same, false);
    p->readState(same, false);
    EXPECT_TRUE(m_effects.getHostedEffects().empty()) << "no upgrade while the part is the same";
    // The controller reads back its own state in both rounds, so the joint's new part is the only
    // difference between them. With kPiston1 replaced by kPiston2, the next readState moves the
    // joint to "Piston - Level 2" and plays the effect once.
    m_pJoint->setShapeUuid(c.next);
    BitStream state;
    p->writeState(state, false);
    p->readState(state, false);
    const std::string sEffect = c.bPiston ? static_cast<PistonJoint&>(*m_pJoint).getEffectName()
                                          : static_cast<SpringJoint&>(*m_pJoint).getEffectName();
    EXPECT_EQ(sEffect, c.szEffect);
    const std::vector<HostedEffect>& played = m_effects.getHostedEffects();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].uNameHash, hashEffectName("Part - Upgrade"));
    EXPECT_EQ(played[0].uHostKind, EffectHost::Interactable);
    // The effect hangs on the controller, not on its joint: id 10 in the first case, where the
    // joint is 110.
    EXPECT_EQ(played[0].iHostId, int32_t(p->getId()));
    EXPECT_EQ(played[0].uWorldId, 3);
  }
}

} // namespace

} // namespace survival_joint_upgrade_tests
