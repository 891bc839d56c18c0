// The survival sequence's levels: link limits, effects, the window's upgrade part and the switch
// to the next level when a state shows the next part.
#include "PartFixture.h"
#include "effect/EffectManager.h"
#include "gameplay/GameScript.h"

namespace survival_sequence_tests {

using namespace parttest;

namespace {

// Places survival sequence controllers under given part ids and checks what follows from the part:
// link limit, speed, effect name and the window's data. The tests go through place(), or through
// open(), which also sets the game's upgrade switch and opens the window. Results are read from
// the controller's fields, from the widgets and alerts the fixture records, and from an effect
// manager. The table is indexed by level minus one.
const char* const kLevelParts[5] = {
    "598d865c-324c-4129-9c57-21a6abd2cb2e", "1872d83a-d1a1-4cb7-ad46-9e4468d2548c",
    "6bb84152-c4d7-4644-bc37-a3becd79298d", "2354cd24-3dd3-4db5-84ab-df64c32d2c72",
    "a092359d-5cea-484d-a274-470d9a567632"};

class SurvivalSequence : public PartTest {
protected:
  std::shared_ptr<SurvivalSequenceController> place(const Uuid& part) {
    auto pSequence = make<SurvivalSequenceController>(m_uNext++);
    // The part is set before loadDefinition(), which receives a null definition, so the part id is
    // the one thing that tells the levels apart.
    host(*pSequence)->setUpgradedUuid(part);
    EXPECT_TRUE(pSequence->loadDefinition(Json::Value()));
    return pSequence;
  }
  std::shared_ptr<SurvivalSequenceController> open(const Uuid& part, bool bUpgrades) {
    m_game.m_gameClass.bEnableUpgrade = bUpgrades ? 1 : 0;
    auto pSequence = place(part);
    // Widgets of an earlier case would otherwise still be in the map and could satisfy a check
    // that this window did not fill.
    m_gui.mapWidgets.clear();
    EXPECT_TRUE(pSequence->onInteract(nullptr));
    return pSequence;
  }
  GameScript m_game;
  uint32_t m_uNext = 1;
};

TEST_F(SurvivalSequence, EachLevelSetsItsLinksAndEffect) {
  struct Case {
    const char* szPart;
    int32_t iConnections;
    int32_t iSpeed;
    const char* szEffect;
  };
  // The last row uses an id that is not in the table and expects the values of level 5, so an
  // unknown part counts as the highest level.
  const Case cases[] = {{kLevelParts[0], 1, 2, "Controller - Level 1"},
                        {kLevelParts[1], 2, 3, "Controller - Level 2"},
                        {kLevelParts[2], 4, 5, "Controller - Level 3"},
                        {kLevelParts[3], 8, 7, "Controller - Level 4"},
                        {kLevelParts[4], 10, 9, "Controller - Level 5"},
                        {"00000000-0000-0000-0000-0000000000aa", 10, 9, "Controller - Level 5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szPart);
    auto pSequence = place(Uuid::fromString(c.szPart));
    EXPECT_EQ(pSequence->m_iMaxConnections, c.iConnections);
    EXPECT_EQ(pSequence->m_pUpgradeLevel->iSpeed, c.iSpeed);
    EXPECT_EQ(pSequence->m_strEffectName, c.szEffect);
    EXPECT_FLOAT_EQ(pSequence->m_fTimePerFrame, 5.0f);
  }
}

TEST_F(SurvivalSequence, ALevelOnePartTakesOneLink) {
  auto pSequence = place(Uuid::fromString(kLevelParts[0]));
  EXPECT_EQ(pSequence->getAvailableChildConnectionCount(ConnectionType::Bearing, false), 1);
  auto pBearing = std::make_shared<RotationalJoint>(900, Uuid(), 0u);
  NetObj::setSelf(pBearing);
  ASSERT_TRUE(pSequence->addChildJoint(pBearing));
  EXPECT_EQ(pSequence->getAvailableChildConnectionCount(ConnectionType::Bearing, true), 0);
  ASSERT_EQ(m_gui.vecAlerts.size(), 1u);
  EXPECT_EQ(m_gui.vecAlerts[0].first, "#{ALERT_MAX_CONNECTIONS}");
  pSequence->removeAllChildJoints();
}

TEST_F(SurvivalSequence, TheWindowShowsWhatTheNextLevelAdds) {
  struct Case {
    int iLevel;
    bool bUpgrades;
    Json::Value info;
    bool bUpgrade;
  };
  // jsoncpp compares the type as well as the number, so these are unsigned literals: a signed 1
  // would not equal 1u.
  Json::Value one(Json::objectValue), two(Json::objectValue);
  one["Connections"] = 1u;
  one["Speed"] = 1u;
  two["Connections"] = 2u;
  two["Speed"] = 2u;
  // The data is the difference to the next level. From level 4 to 5 the links go from 8 to 10 and
  // the speed from 7 to 9, so both add 2. Level 5 has no next level and gives null; a game without
  // upgrades still gets the data but hides the upgrade part.
  const Case cases[] = {
      {1, true, one, true}, {4, true, two, true}, {5, true, Json::Value(), false}, {1, false, one, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.iLevel << (c.bUpgrades ? " paid" : " free"));
    open(Uuid::fromString(kLevelParts[c.iLevel - 1]), c.bUpgrades);
    EXPECT_EQ(m_gui.mapWidgets["UpgradeInfo.data"], c.info);
    EXPECT_EQ(m_gui.mapWidgets["Upgrade.visible"].asBool(), c.bUpgrade);
    EXPECT_EQ(m_gui.mapWidgets["UpgradeIcon.visible"].asBool(), c.iLevel != 5);
    EXPECT_EQ(m_gui.mapWidgets["SubTitle.text"].asString(), "#{LEVEL} " + std::to_string(c.iLevel));
    EXPECT_EQ(m_gui.mapWidgets["SpeedSlider.position"].asUInt(), 0u) << "5.0 s per frame";
  }
}

TEST_F(SurvivalSequence, AStateWithTheNextPartSwitchesTheLevel) {
  EffectManager effects;
  auto pSequence = place(Uuid::fromString(kLevelParts[1]));
  BitStream stream;
  // The state is written while the part is level 2 and read after the host has the level 3 part,
  // so readState() has to notice the change of part itself.
  pSequence->writeState(stream, false);
  pSequence->getHostShape()->setUpgradedUuid(Uuid::fromString(kLevelParts[2]));
  pSequence->readState(stream, false);
  EXPECT_EQ(pSequence->m_iMaxConnections, 4);
  EXPECT_EQ(pSequence->m_strEffectName, "Controller - Level 3");
  ASSERT_EQ(effects.getHostedEffects().size(), 1u);
  EXPECT_EQ(effects.getHostedEffects()[0].uNameHash, hashEffectName("Part - Upgrade"));
}

TEST_F(SurvivalSequence, TheUpgradeButtonWaitsForTheNextSettings) {
  auto pSequence = place(Uuid::fromString(kLevelParts[0]));
  EXPECT_FALSE(pSequence->hasSettingsChanged());
  pSequence->onUpgradeButton();
  ASSERT_TRUE(pSequence->hasSettingsChanged());
  BitStream stream;
  pSequence->writeSettings(stream);
  pSequence->clearSettingsChanged();
  EXPECT_FALSE(pSequence->m_bUpgradeRequested);
  SequenceSettings settings;
  bool bUpgrade = false;
  ASSERT_TRUE(SequenceSettings::read(stream, settings));
  // The upgrade bit follows the settings record in the stream, so the record must be read first.
  ASSERT_TRUE(stream.ReadBit(bUpgrade));
  EXPECT_TRUE(bUpgrade);
}

} // namespace

} // namespace survival_sequence_tests
