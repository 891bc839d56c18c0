// The sequence window: its grid of linked bearings and pistons, the speed slider and loop button,
// edits that wait 0.1 s before they are sent, and settings or state from elsewhere that move the
// window only while no edit of this player waits.
#include "PartFixture.h"

#include <json/reader.h>

namespace sequence_window_tests {

using namespace parttest;

namespace {

class SequenceWindow : public PartTest {
protected:
  void SetUp() override {
    PartTest::SetUp();
    m_pSequence = make<SequenceController>(1);
    host(*m_pSequence);
  }
  std::shared_ptr<RotationalJoint> bearing(uint32_t uId) {
    auto p = std::make_shared<RotationalJoint>(uId, Uuid(), 0u);
    NetObj::setSelf(p);
    EXPECT_TRUE(m_pSequence->addChildJoint(p));
    return p;
  }
  const std::vector<Json::Value>& grid() { return m_gui.mapGrids["SequenceGrid"]; }
  // Frames of the window's clock until the edit's wait ran out.
  void waitFrames(int iFrames, float fDt = 0.03f) {
    for (int i = 0; i < iFrames; ++i)
      m_pSequence->updateVisuals(fDt);
  }
  std::shared_ptr<SequenceController> m_pSequence;
};

Json::Value parse(const std::string& sJson) {
  Json::Value value;
  EXPECT_TRUE(Json::Reader().parse(sJson, value));
  return value;
}

} // namespace

TEST_F(SequenceWindow, TheGridShowsEachLinkAtItsRow) {
  auto pPiston = make<PistonController>(60);
  bearing(50);
  ASSERT_TRUE(m_pSequence->addChild(pPiston));
  bearing(51);
  SequenceSettings settings;
  settings.mapBearingRows[50] = {90, 0, 90, 0, 0, 0, 0, 0, 0, 0, 0};
  settings.mapPistonRows[60] = {2, 2, 5};
  m_pSequence->applyReceivedSettings(settings);
  ASSERT_TRUE(m_pSequence->onInteract(nullptr));
  ASSERT_EQ(grid().size(), 10u);
  EXPECT_EQ(grid()[0],
            parse(R"({"type": "bearing", "id": 50, "sequence": [90, 0, 90, 0, 0, 0, 0, 0, 0, 0, 0]})"));
  EXPECT_EQ(grid()[1],
            parse(R"({"type": "piston", "id": 60, "sequence": [2, 2, 5, 0, 0, 0, 0, 0, 0, 0, 0]})"));
  EXPECT_EQ(grid()[2]["id"].asUInt(), 51u);
  EXPECT_TRUE(grid()[3].isNull());
  // A removed link empties its row and moves the rest up.
  m_pSequence->removeChild(pPiston);
  EXPECT_EQ(grid()[1]["id"].asUInt(), 51u);
  EXPECT_TRUE(grid()[2].isNull());
  // A grid of one row shows only the first link.
  m_pSequence->m_iMaxConnections = 1;
  m_pSequence->refreshSequenceGrid();
  ASSERT_EQ(grid().size(), 1u);
  EXPECT_EQ(grid()[0]["id"].asUInt(), 50u);
}

TEST_F(SequenceWindow, SpeedAndLoopEditTheSettingsAndWait) {
  ASSERT_TRUE(m_pSequence->onInteract(nullptr));
  EXPECT_EQ(m_gui.mapWidgets["SpeedSlider.position"].asUInt(), 8u) << "1.0 s per frame";
  struct Edit {
    const char* szName;
    uint32_t uPosition; // 99: press "Loop"
    float fTimePerFrame;
    uint8_t uPlayMode;
  } edits[] = {{"slider at 0", 0, 5.0f, 0},
               {"slider at 8", 8, 1.0f, 0},
               {"slider past its end", 40, 1.0f, 0},
               {"loop", 99, 1.0f, 2},
               {"loop again", 99, 1.0f, 0}};
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.szName);
    if (edit.uPosition == 99)
      m_pSequence->onLoopButton();
    else
      m_pSequence->onSpeedSlider(edit.uPosition);
    EXPECT_FLOAT_EQ(m_pSequence->m_settings.fTimePerFrame, edit.fTimePerFrame);
    EXPECT_EQ(m_pSequence->m_settings.uPlayMode, edit.uPlayMode);
    EXPECT_FALSE(m_pSequence->hasSettingsChanged()) << "not before 0.1 s";
    waitFrames(4);
    EXPECT_TRUE(m_pSequence->hasSettingsChanged());
  }
  EXPECT_FLOAT_EQ(m_pSequence->m_fTimePerFrame, 1.0f) << "the running sequence waits for the host";
}

TEST_F(SequenceWindow, EditedGridRowsGoIntoTheSettings) {
  bearing(50);
  auto pPiston = make<PistonController>(60);
  ASSERT_TRUE(m_pSequence->addChild(pPiston));
  ASSERT_TRUE(m_pSequence->onInteract(nullptr));
  struct Row {
    const char* szRow;
    bool bBearing;
    int32_t iId;
    std::vector<int32_t> values; // empty: nothing stored for that id
  } rows[] = {
      {R"({"type": "bearing", "id": 50, "sequence": [45, 45]})", true, 50, {45, 45}},
      {R"({"type": "piston", "id": 60, "sequence": [1, 3.7, -2]})", false, 60, {1, 3, -2}},
      {R"({"type": "bearing", "id": 50, "sequence": [5e12, -5e12, "x"]})",
       true,
       50,
       {2147483647, -2147483648, 0}},
      {R"({"type": "wheel", "id": 70, "sequence": [1]})", true, 70, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szRow);
    m_pSequence->onSequenceGridChanged(parse(row.szRow));
    const auto& rowsOf =
        row.bBearing ? m_pSequence->m_settings.mapBearingRows : m_pSequence->m_settings.mapPistonRows;
    if (row.values.empty()) {
      EXPECT_EQ(rowsOf.count(row.iId), 0u);
      EXPECT_EQ(m_pSequence->m_settings.mapPistonRows.count(row.iId), 0u);
    } else {
      EXPECT_EQ(rowsOf.at(row.iId), row.values);
    }
  }
  // Sent after the wait, the host plays them.
  m_pSequence->onSequenceGridChanged(parse(R"({"type": "bearing", "id": 50, "sequence": [45, 45]})"));
  waitFrames(4);
  ASSERT_TRUE(m_pSequence->hasSettingsChanged());
  ASSERT_TRUE(sendSettings(*m_pSequence));
  EXPECT_EQ(m_pSequence->m_mapJointEntries.at(50).arrFrames[1].iAngle, 90);
}

// Settings another player sent, or a state, move the window only while no edit here waits.
TEST_F(SequenceWindow, OtherPlayersSettingsWaitForTheLocalEdit) {
  bearing(50);
  ASSERT_TRUE(m_pSequence->onInteract(nullptr));
  g_localUserId = 5;
  auto settingsOf = [](float fTimePerFrame, uint8_t uMode) {
    SequenceSettings settings;
    settings.fTimePerFrame = fTimePerFrame;
    settings.uPlayMode = uMode;
    settings.mapBearingRows[50] = {30};
    BitStream stream;
    settings.write(stream);
    return stream;
  };
  m_pSequence->onSpeedSlider(0); // 5.0 s here, not sent yet
  BitStream other = settingsOf(2.0f, 2);
  ASSERT_TRUE(m_pSequence->readSettings(other, 6));
  EXPECT_EQ(m_gui.mapWidgets["SpeedSlider.position"].asUInt(), 8u) << "the window keeps what it showed";
  EXPECT_EQ(m_gui.mapWidgets["Loop.state"].asBool(), false);
  waitFrames(4);
  EXPECT_EQ(m_gui.mapWidgets["SpeedSlider.position"].asUInt(), 6u) << "then it shows the settings";
  EXPECT_EQ(m_gui.mapWidgets["Loop.state"].asBool(), true);

  // With no edit waiting another player's settings show at once, the grid with them.
  BitStream again = settingsOf(1.0f, 0);
  ASSERT_TRUE(m_pSequence->readSettings(again, 6));
  EXPECT_EQ(m_gui.mapWidgets["SpeedSlider.position"].asUInt(), 8u);
  EXPECT_EQ(grid()[0]["sequence"][0].asInt(), 30);

  // A state while an edit waits: the running sequence takes it, the settings keep the edit.
  m_pSequence->onLoopButton();
  SequenceController writer(2);
  writer.m_uPlayMode = 0;
  writer.m_fTimePerFrame = 3.0f;
  BitStream state;
  writer.writeNetState(state, false, false, 0);
  m_pSequence->readState(state, false);
  EXPECT_FLOAT_EQ(m_pSequence->m_fTimePerFrame, 3.0f);
  EXPECT_EQ(m_pSequence->m_settings.uPlayMode, 2);
  waitFrames(4);
  m_pSequence->clearSettingsChanged();
  BitStream later;
  writer.writeNetState(later, false, false, 0);
  m_pSequence->readState(later, false);
  EXPECT_FLOAT_EQ(m_pSequence->m_settings.fTimePerFrame, 3.0f);
  EXPECT_EQ(m_pSequence->m_settings.uPlayMode, 0);
  EXPECT_EQ(m_gui.mapWidgets["SpeedSlider.position"].asUInt(), 4u);
  g_localUserId = 0;
}

// A survival piston's row tells the window how far its level lets it reach.
TEST_F(SequenceWindow, ASurvivalPistonsRowCarriesItsRangeLimit) {
  struct Case {
    const char* szPart;
    uint32_t uRangeLimit;
  } cases[] = {{"8c741785-5eae-4c48-9f99-d62bf522a83f", 7},
               {"31f14f52-f4d8-4b9f-9d6e-7412497c9284", 9},
               {"2f004fdf-bfb0-46f3-a7ac-7711100bee0c", 15},
               {"00000000-0000-0000-0000-0000000000aa", 15}};
  uint32_t uId = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szPart);
    auto pJoint = std::make_shared<RotationalJoint>(uId + 100, Uuid::fromString(c.szPart), 0u);
    NetObj::setSelf(pJoint);
    m_creations.addJoint(pJoint);
    auto pPiston = make<SurvivalPistonController>(uId);
    pPiston->m_uHostType = ControllerHost::Joint;
    pPiston->m_uHostId = pJoint->getId();
    ASSERT_TRUE(m_pSequence->addChild(pPiston));
    EXPECT_EQ(m_pSequence->controllerGridRow(uId)["rangeLimit"].asUInt(), c.uRangeLimit);
    m_pSequence->removeChild(pPiston);
    ++uId;
  }
  auto pPlain = make<PistonController>(90);
  ASSERT_TRUE(m_pSequence->addChild(pPlain));
  EXPECT_FALSE(m_pSequence->controllerGridRow(90).isMember("rangeLimit"));
}

} // namespace sequence_window_tests
