// Sequence playback: settings rows into frames, the frame position in each play mode, bearing
// targets and their unwrapped drive in the physics step, pistons, links keeping rows in step, the
// bearings' sounds and the blueprint object.
#include "PartFixture.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "support/EffectTestSupport.h"

#include <json/reader.h>

#include <cmath>
#include <stdexcept>

namespace sequence_tests {

using namespace parttest;

namespace {

// A parent whose published output a test sets.
class FakeParent : public ActiveBitController {
public:
  explicit FakeParent(uint32_t uId) : ActiveBitController(uId, ControllerType_Logic) {}
  uint32_t getConnectionTypeOut() const override { return m_uOut; }
  float getPower() const override { return m_fPower; }
  uint32_t m_uOut = ConnectionType::Power;
  float m_fPower = 0.0f;
};

class SequenceTest : public PartTest {
protected:
  void SetUp() override {
    PartTest::SetUp();
    m_pSequence = make<SequenceController>(1);
    m_pParent = make<FakeParent>(2);
    ASSERT_TRUE(m_pParent->addChild(m_pSequence));
  }
  std::shared_ptr<RotationalJoint> bearing(uint32_t uId) {
    auto p = std::make_shared<RotationalJoint>(uId, Uuid(), 0u);
    EXPECT_TRUE(m_pSequence->addChildJoint(p));
    return p;
  }
  void setRows(std::map<int32_t, std::vector<int32_t>> bearings,
               std::map<int32_t, std::vector<int32_t>> pistons, float fTimePerFrame = 1.0f,
               uint8_t uMode = 0) {
    SequenceSettings settings;
    settings.uPlayMode = uMode;
    settings.fTimePerFrame = fTimePerFrame;
    settings.mapBearingRows = std::move(bearings);
    settings.mapPistonRows = std::move(pistons);
    m_pSequence->applyReceivedSettings(settings);
  }
  std::shared_ptr<SequenceController> m_pSequence;
  std::shared_ptr<FakeParent> m_pParent;
};

TEST_F(SequenceTest, RowsBecomeFramesAndTheLengthIsTheLastChange) {
  auto pBearing = bearing(50);
  auto pPiston = make<PistonController>(60);
  ASSERT_TRUE(m_pSequence->addChild(pPiston));
  setRows({{50, {90, 0, 90, 0, 0, 0, 0, 0, 0, 0, 0}}}, {{60, {2, 2, 5, 5, 5, 5, 5, 5, 5, 5, 5}}});
  const SequenceJointEntry& entry = m_pSequence->m_mapJointEntries.at(50);
  const int32_t arrAngles[] = {90, 90, 180, 180, 180};
  const float fHalfPi = 1.5707964f, fTwoPi = 6.2831855f;
  const float arrSpeeds[] = {fHalfPi, fTwoPi, fHalfPi, fTwoPi, fTwoPi};
  for (uint32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(entry.arrFrames[i].iAngle, arrAngles[i]) << i;
    EXPECT_NEAR(entry.arrFrames[i].fSpeed, arrSpeeds[i], 1e-5f) << i;
  }
  EXPECT_EQ(entry.iStartAngle, 90);
  EXPECT_EQ(entry.iEndAngle, 180);
  EXPECT_EQ(m_pSequence->m_iFrameCount, 3);
  EXPECT_EQ(m_pSequence->getJointSettingsRow(50), (std::vector<int32_t>{90, 0, 90, 0, 0, 0, 0, 0, 0, 0, 0}));
  // A piston that changes late lengthens the sequence; all zero rows leave one frame.
  setRows({}, {{60, {2, 2, 5, 5, 5, 0, 0, 0, 0, 0, 0}}});
  EXPECT_EQ(m_pSequence->m_iFrameCount, 6);
  setRows({{50, std::vector<int32_t>(11, 0)}}, {{60, std::vector<int32_t>(11, 0)}});
  EXPECT_EQ(m_pSequence->m_iFrameCount, 1);
  // Rows for ids the sequence is not linked to are not kept.
  setRows({{51, {10}}}, {{61, {1}}});
  EXPECT_EQ(m_pSequence->m_settings.mapBearingRows.count(51), 0u);
  EXPECT_EQ(m_pSequence->m_settings.mapPistonRows.count(61), 0u);
}

TEST_F(SequenceTest, TheFramePositionInEachPlayMode) {
  bearing(50);
  setRows({{50, {10, 10, 10, 10, 10}}}, {}, 1.0f);
  ASSERT_EQ(m_pSequence->m_iFrameCount, 5);
  struct Row {
    const char* szName;
    uint8_t uMode;
    double dTime;
    float fPower;
    bool bActive;
    double dTimeAfter;
    int32_t iCurrent, iFrom, iLoops;
  } rows[] = {
      {"forwards at 1.2", 0, 1.2 - 0.025, 1.0f, true, 1.2, 2, 1, 0},
      {"backwards at 1.2", 0, 1.2 + 0.025, -1.0f, true, 1.2, 1, 2, 0},
      {"once, past the end", 0, 4.0, 1.0f, true, 4.0, 4, 3, 0},
      {"once, below the start", 0, 0.0, -1.0f, true, 0.0, 0, 1, 0},
      {"power 0 holds", 0, 2.5, 0.0f, true, 2.5, 2, 3, 0},
      {"loop, second round", 2, 5.0, 1.0f, true, 5.025, 2, 1, 1},
      {"loop below zero", 2, -0.5, -1.0f, true, -0.525, 3, 4, -1},
      {"loop, parent off: frozen", 2, 1.5, 1.0f, false, 1.5, 2, 1, 0},
      {"mode 1 clamps to twice the length", 1, 7.99, 1.0f, true, 8.0, 7, 7, 0},
      {"mode 3 clamps below zero", 3, 0.01, -1.0f, true, 0.0, 7, 7, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.szName);
    m_pSequence->m_uPlayMode = r.uMode;
    m_pSequence->m_dTime = r.dTime;
    m_pSequence->m_iCurrentFrame = m_pSequence->m_iFromFrame = 7;
    m_pParent->m_fPower = r.fPower;
    m_pParent->assignActive(r.bActive);
    m_pSequence->tick();
    EXPECT_NEAR(m_pSequence->m_dTime, r.dTimeAfter, 1e-9);
    EXPECT_EQ(m_pSequence->m_iCurrentFrame, r.iCurrent);
    EXPECT_EQ(m_pSequence->m_iFromFrame, r.iFrom);
    EXPECT_EQ(m_pSequence->m_iLoopCount, r.iLoops);
  }
}

// A row a client sent may sweep past what 32 bits hold: the bearing's target is the angle the row
// describes, not one wrapped around.
TEST_F(SequenceTest, ARowSweepingPastThirtyTwoBitsGivesItsTrueTarget) {
  bearing(50);
  setRows({{50, {-2000000000, 2000000000, 2000000000}}}, {});
  const SequenceJointEntry& entry = m_pSequence->m_mapJointEntries.at(50);
  ASSERT_EQ(entry.iStartAngle, -2000000000);
  ASSERT_EQ(entry.iEndAngle, 2000000000);
  m_pSequence->m_iLoopCount = 1;
  m_pSequence->m_iCurrentFrame = 2;
  m_pSequence->driveChildJoints();
  // One loop of 4e9 degrees, then frame 2 at 2e9.
  EXPECT_DOUBLE_EQ(m_pSequence->m_mapJointEntries.at(50).dTargetAngle, -6.0e9 * 0.017453292519943295);
  m_pSequence->m_iLoopCount = -2147483647;
  m_pSequence->driveChildJoints();
  EXPECT_DOUBLE_EQ(m_pSequence->m_mapJointEntries.at(50).dTargetAngle,
                   -(4.0e9 * -2147483647.0 + 2.0e9) * 0.017453292519943295);
}

TEST_F(SequenceTest, ALogicParentPlaysForwardWhileOnAndBackWhenOff) {
  m_pParent->m_uOut = ConnectionType::Logic;
  bearing(50);
  setRows({{50, {0, 45}}}, {}, 1.0f);
  m_pParent->assignActive(true);
  m_pParent->m_fPower = 1.0f;
  for (int i = 0; i < 80; ++i)
    m_pSequence->tick();
  EXPECT_NEAR(m_pSequence->m_dTime, 1.0, 1e-9);
  // Frame 1 is 45 degrees; a positive angle turns the bearing the negative way.
  EXPECT_NEAR(m_pSequence->m_mapJointEntries.at(50).dTargetAngle, -45.0 * M_PI / 180.0, 1e-9);
  m_pParent->assignActive(false); // a logic parent that is off plays backwards
  for (int i = 0; i < 20; ++i)
    m_pSequence->tick();
  EXPECT_NEAR(m_pSequence->m_dTime, 0.5, 1e-9);
  EXPECT_EQ(m_pSequence->m_iCurrentFrame, 0);
  EXPECT_DOUBLE_EQ(m_pSequence->m_mapJointEntries.at(50).dTargetAngle, 0.0);
}

TEST_F(SequenceTest, LoopsAddTheWholeSweepAndReverseTurnsTheOtherWay) {
  bearing(50);
  bearing(51);
  setRows({{50, {0, 180, 180}}, {51, {0, 180, 180}}}, {}, 1.0f, 2);
  ASSERT_TRUE(m_pSequence->toggleChildJointReversed(m_pSequence->getChildJointList()[1]));
  m_pParent->assignActive(true);
  m_pParent->m_fPower = 1.0f;
  m_pSequence->m_dTime = 2.0 + 0.5 - 0.025; // second loop, half way to frame 1
  m_pSequence->tick();
  ASSERT_EQ(m_pSequence->m_iLoopCount, 1);
  ASSERT_EQ(m_pSequence->m_iCurrentFrame, 1);
  // (end - start) x loops + frame 1: 360 + 180 degrees.
  EXPECT_NEAR(m_pSequence->m_mapJointEntries.at(50).dTargetAngle, -3.0 * M_PI, 1e-9);
  EXPECT_NEAR(m_pSequence->m_mapJointEntries.at(51).dTargetAngle, 3.0 * M_PI, 1e-9);
  // Two toggles restore the first direction.
  ASSERT_TRUE(m_pSequence->toggleChildJointReversed(m_pSequence->getChildJointList()[1]));
  EXPECT_FALSE(m_pSequence->isChildJointReversed(m_pSequence->getChildJointList()[1].get()));
}

TEST_F(SequenceTest, ThePhysicsStepUnwrapsTheHingeAndSteersAtTheAppliedSpeed) {
  auto pBearing = bearing(50);
  m_pSequence->m_mapJointEntries.at(50).dTargetAngle = 10.0;
  m_pSequence->m_mapJointEntries.at(50).dSpeed = 2.0;
  // Not applied until the frame hands it over.
  m_pSequence->prePhysicsTick();
  EXPECT_DOUBLE_EQ(pBearing->getAppliedMotorState().dTargetVelocity, 0.0);
  m_pSequence->frameUpdate(1);
  // The hinge passes through +-pi: the measured angle stays continuous.
  const float arrAngles[] = {3.0f, 3.1f, -3.1f, -3.0f, 3.0f};
  const double arrMeasured[] = {3.0, 3.1, -3.1 + 2 * M_PI, -3.0 + 2 * M_PI, 3.0};
  for (uint32_t i = 0; i < 5; ++i) {
    pBearing->m_dAngle = arrAngles[i];
    m_pSequence->prePhysicsTick();
    const SequenceController::PhysicsJoint& joint = m_pSequence->getPhysicsJoints()[0];
    EXPECT_NEAR(joint.dMeasuredAngle, arrMeasured[i], 1e-5) << i;
    EXPECT_NEAR(joint.dCommandedAngle, 2.0 * 0.025 * (i + 1), 1e-12) << i;
    // The physics step's own copy takes the command at once.
    EXPECT_NEAR(pBearing->getAppliedMotorState().dTargetVelocity,
                (joint.dCommandedAngle - joint.dMeasuredAngle) * 40.0, 1e-3);
    EXPECT_FLOAT_EQ(pBearing->getAppliedMotorState().fMaxImpulse, 4000.0f);
  }
  EXPECT_EQ(m_pSequence->getPhysicsJoints()[0].iRevolutions, 0);
  // The tracking goes back to the entry with the frame.
  m_pSequence->frameUpdate(1);
  EXPECT_NEAR(m_pSequence->m_mapJointEntries.at(50).dCommandedAngle, 0.25, 1e-12);
}

// A connect request handled while the physics task runs changes only the entries: the list the
// physics step walks keeps its joints until the next frame.
TEST_F(SequenceTest, LinksMadeDuringThePhysicsStepWaitForTheNextFrame) {
  auto pFirst = bearing(50);
  m_pSequence->frameUpdate(1);
  ASSERT_EQ(m_pSequence->getPhysicsJoints().size(), 1u);
  ASSERT_TRUE(m_pSequence->removeChildJoint(pFirst));
  bearing(51);
  bearing(52);
  EXPECT_EQ(m_pSequence->getPhysicsJoints().size(), 1u);
  EXPECT_EQ(m_pSequence->getPhysicsJoints()[0].uJointId, 50u);
  m_pSequence->prePhysicsTick();
  m_pSequence->frameUpdate(1);
  ASSERT_EQ(m_pSequence->getPhysicsJoints().size(), 2u);
  EXPECT_EQ(m_pSequence->getPhysicsJoints()[0].uJointId, 51u);
}

TEST_F(SequenceTest, LinksTakeWindowRowsAndRemovalsMoveTheRestUp) {
  std::vector<std::shared_ptr<RotationalJoint>> vecBearings;
  for (uint32_t u = 0; u < 5; ++u)
    vecBearings.push_back(bearing(50 + u));
  for (uint32_t u = 0; u < 5; ++u)
    EXPECT_EQ(m_pSequence->m_mapJointEntries.at(50 + u).iIndex, int32_t(u));
  ASSERT_TRUE(m_pSequence->removeChildJoint(vecBearings[2]));
  EXPECT_EQ(m_pSequence->m_mapJointEntries.count(52), 0u);
  EXPECT_EQ(m_pSequence->m_settings.mapBearingRows.count(52), 0u);
  EXPECT_EQ(m_pSequence->m_mapJointEntries.at(53).iIndex, 2);
  EXPECT_EQ(m_pSequence->m_mapJointEntries.at(54).iIndex, 3);
  // An eleventh link has no place.
  for (uint32_t u = 0; u < 6; ++u)
    bearing(60 + u);
  EXPECT_EQ(m_pSequence->getAvailableChildConnectionCount(ConnectionType::Bearing, true), 0);
  EXPECT_EQ(m_gui.vecAlerts.back().first, "#{ALERT_MAX_CONNECTIONS}");
}

TEST_F(SequenceTest, PistonsTakeTheFramesSettingAtItsSpeed) {
  auto pPiston = make<PistonController>(60);
  ASSERT_TRUE(m_pSequence->addChild(pPiston));
  setRows({}, {{60, {0, 4, 4}}}, 0.5f);
  m_pParent->assignActive(true);
  m_pParent->m_fPower = 1.0f;
  m_pSequence->tick(); // t = 0.025: heading for frame 1 from frame 0
  EXPECT_EQ(m_pSequence->getJointInteger(pPiston.get()), 4);
  // (4 + 2) / 4 x 4 / 0.5: the distance plus two steps per frame time.
  EXPECT_FLOAT_EQ(m_pSequence->getJointFloat(pPiston.get()), 12.0f);
  EXPECT_FLOAT_EQ(pPiston->getCommandedLength(), 5.0f);
  EXPECT_FLOAT_EQ(pPiston->getCommandedSpeed(), 12.0f);
}

TEST_F(SequenceTest, ATimePerFrameThatIsNotAPositiveNumberIsNeverUsed) {
  bearing(50);
  for (float f : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
    SCOPED_TRACE(f);
    SequenceSettings settings;
    settings.fTimePerFrame = f;
    settings.mapBearingRows[50] = {90, 90};
    m_pSequence->applyReceivedSettings(settings);
    EXPECT_TRUE(std::isfinite(m_pSequence->m_fTimePerFrame));
    EXPECT_GT(m_pSequence->m_fTimePerFrame, 0.0f);
    m_pParent->m_fPower = 1.0f;
    m_pParent->assignActive(true);
    m_pSequence->tick();
    EXPECT_TRUE(std::isfinite(m_pSequence->m_mapJointEntries.at(50).dSpeed));
  }
  // A received state with a zero time per frame plays without dividing by it.
  m_pSequence->m_fTimePerFrame = 0.0f;
  m_pSequence->tick();
  EXPECT_TRUE(std::isfinite(m_pSequence->m_dTime));
  EXPECT_TRUE(std::isfinite(m_pSequence->m_mapJointEntries.at(50).dSpeed));
}

} // namespace

// Each bearing's sound plays while it turns faster than 0.01 turns a second, with its speed and
// load, at the bearing; it stops when the bearing rests or is unlinked.
TEST_F(SequenceTest, EachBearingHasASoundWhileItTurns) {
  EffectManager effects;
  defineEffects(effects, {"Controller - Level 2"});
  host(*m_pSequence);
  m_pSequence->m_strEffectName = "Controller - Level 2";
  auto pBearing = bearing(50);
  struct Step {
    float fVelocity;
    float fImpulse;
    bool bPlaying;
    float fTurns;
    float fLoad;
  } steps[] = {{6.2831853f, 4000.0f, true, 1.0f, 0.0f},
               {-3.1415927f, -4000.0f, true, 0.5f, 1.0f},
               {0.06f, 0.0f, false, 0.5f, 1.0f}};
  for (const Step& step : steps) {
    pBearing->m_fPreviousAngularVelocity = step.fVelocity;
    pBearing->m_fPreviousAppliedImpulse = step.fImpulse;
    m_pSequence->tick();
    const std::shared_ptr<Effect>& pEffect = m_pSequence->m_mapJointEntries.at(50).pEffect;
    ASSERT_TRUE(pEffect);
    EXPECT_EQ(pEffect->getName(), "Controller - Level 2");
    EXPECT_EQ(pEffect->isPlaying(), step.bPlaying);
    EXPECT_NEAR(pEffect->getParameters().at(nameHash("velocity")).asFloat(), step.fTurns, 1e-5f);
    EXPECT_NEAR(pEffect->getParameters().at(nameHash("load")).asFloat(), step.fLoad, 1e-5f);
  }
  pBearing->m_fPreviousAngularVelocity = 6.2831853f;
  m_pSequence->tick();
  std::shared_ptr<Effect> pEffect = m_pSequence->m_mapJointEntries.at(50).pEffect;
  ASSERT_TRUE(pEffect->isPlaying()) << "turning again restarts it";
  ASSERT_TRUE(m_pSequence->removeChildJoint(pBearing));
  EXPECT_FALSE(pEffect->isPlaying());
  EXPECT_EQ(pEffect->getParameters().at(nameHash("velocity")).asFloat(), 0.0f);
  EXPECT_EQ(pEffect->getParameters().at(nameHash("load")).asFloat(), 0.5f);
}

// A blueprint carries the play mode, the time per frame and each link's entry and row; read back,
// the rows wait as settings and play once the host applied them.
TEST_F(SequenceTest, BlueprintRoundTrip) {
  bearing(50);
  setRows({{50, {45, 45, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}, {}, 2.0f, 2);
  Json::Value written;
  written["joints"].append(Json::Value(Json::objectValue)); // the writer's list of the links
  m_pSequence->writeJson(written);
  EXPECT_EQ(written["playMode"].asInt(), 2);
  EXPECT_DOUBLE_EQ(written["timePerFrame"].asDouble(), 2.0);
  const Json::Value& frames = written["joints"][0]["frames"];
  ASSERT_EQ(frames.size(), 11u);
  EXPECT_EQ(frames[0]["targetAngle"].asInt(), 45);
  EXPECT_EQ(frames[1]["targetAngle"].asInt(), 45);
  EXPECT_EQ(frames[2]["targetAngle"].asInt(), 0);

  // The import made joint 70 from the blueprint's joint 50.
  auto pCopy = make<SequenceController>(3);
  auto pJoint = std::make_shared<RotationalJoint>(70, Uuid(), 0u);
  ASSERT_TRUE(pCopy->addChildJoint(pJoint));
  BlueprintConnections connections;
  connections.mapIdToJoint[50] = pJoint;
  pCopy->readJson(written, 1, 0, connections);
  EXPECT_TRUE(pCopy->m_bSettingsPending);
  EXPECT_EQ(pCopy->m_settings.uPlayMode, 2);
  EXPECT_EQ(pCopy->m_settings.mapBearingRows.at(70).size(), 11u);
  ASSERT_TRUE(sendSettings(*pCopy));
  const SequenceJointEntry& entry = pCopy->m_mapJointEntries.at(70);
  EXPECT_EQ(entry.arrFrames[0].iAngle, 45);
  EXPECT_EQ(entry.arrFrames[1].iAngle, 90);
  EXPECT_EQ(entry.arrFrames[2].iAngle, 90);
}

TEST_F(SequenceTest, BlueprintValuesAreBounded) {
  BlueprintConnections connections;
  connections.mapIdToJoint[50] = bearing(50);
  struct Case {
    const char* szJson;
    uint8_t uPlayMode;
    float fTimePerFrame;
    size_t uRowValues; // values kept for bearing 50; 0: its row is not read
    bool bThrows;
  } cases[] = {
      {R"({})", 0, 0.0001f, 0, false},
      {R"({"playMode": 300, "timePerFrame": 0})", 44, 0.0001f, 0, false},
      {R"({"playMode": 5e9, "timePerFrame": 1.5})", 255, 1.5f, 0, false},
      {R"({"joints": [{"id": 50, "frames": [{"targetAngle": 1e12}, {}]}]})", 0, 0.0001f, 2, false},
      {R"({"joints": [{"id": 50}, {}]})", 0, 0.0001f, 0, false},
      {R"({"joints": 5})", 0, 0.0f, 0, true},
      {R"({"timePerFrame": "slow"})", 0, 0.0f, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szJson);
    Json::Value object;
    ASSERT_TRUE(Json::Reader().parse(c.szJson, object));
    if (c.bThrows) {
      EXPECT_THROW(m_pSequence->readJson(object, 1, 0, connections), std::invalid_argument);
      continue;
    }
    m_pSequence->readJson(object, 1, 0, connections);
    EXPECT_EQ(m_pSequence->m_settings.uPlayMode, c.uPlayMode);
    EXPECT_FLOAT_EQ(m_pSequence->m_settings.fTimePerFrame, c.fTimePerFrame);
    auto it = m_pSequence->m_settings.mapBearingRows.find(50);
    EXPECT_EQ(it == m_pSequence->m_settings.mapBearingRows.end() ? 0u : it->second.size(), c.uRowValues);
  }
  EXPECT_EQ(m_pSequence->m_mapJointEntries.at(50).arrFrames[0].iAngle, 2147483647);
  // A blueprint's row is held to what a settings record can carry; the entry keeps its 11 frames.
  Json::Value object;
  object["joints"][0]["id"] = 50;
  for (int i = 0; i < 1000; ++i)
    object["joints"][0]["frames"][i]["targetAngle"] = 1;
  m_pSequence->readJson(object, 1, 0, connections);
  EXPECT_EQ(m_pSequence->m_settings.mapBearingRows.at(50).size(), size_t(SequenceSettings::kMaxRowValues));

  // "reverse" is a boolean, or a number that is true when not zero; anything else is refused.
  const struct {
    const char* szReverse;
    bool bReverse;
  } arrReverse[] = {{"true", true}, {"1", true}, {"0", false}, {"-2.5", true}, {"false", false}};
  for (const auto& r : arrReverse) {
    Json::Value reversed;
    ASSERT_TRUE(Json::Reader().parse(
        std::string(R"({"joints": [{"id": 50, "reverse": )") + r.szReverse + "}]}", reversed));
    m_pSequence->readJson(reversed, 1, 0, connections);
    EXPECT_EQ(m_pSequence->m_mapJointEntries.at(50).bReverse, r.bReverse) << r.szReverse;
  }
  Json::Value text;
  ASSERT_TRUE(Json::Reader().parse(R"({"joints": [{"id": 50, "reverse": "yes"}]})", text));
  EXPECT_THROW(m_pSequence->readJson(text, 1, 0, connections), std::invalid_argument);
}

// Blueprint elements name their links by the blueprint's ids: the import's maps find what it made.
// An element naming nothing the import made, nothing at all, or a part this sequence is not linked
// to is reported and skipped; the others are still read.
TEST_F(SequenceTest, BlueprintElementsFindTheirLinksThroughTheImportIds) {
  LogCapture log(LogCapture::Asserts::Apart);
  auto pBearing = bearing(50);
  auto pPiston = make<PistonController>(60);
  ASSERT_TRUE(m_pSequence->addChild(pPiston));
  auto pLoneJoint = std::make_shared<RotationalJoint>(80, Uuid(), 0u);
  auto pLonePiston = make<PistonController>(90);
  BlueprintConnections connections;
  connections.mapIdToJoint = {{5, pBearing}, {8, pLoneJoint}};
  connections.mapIdToController = {{6, pPiston}, {9, pLonePiston}};
  Json::Value object;
  ASSERT_TRUE(Json::Reader().parse(R"({
      "joints": [{"id": 7, "frames": [{"targetAngle": 20}]}, {"frames": [{"targetAngle": 40}]},
                 {"id": 8, "frames": [{"targetAngle": 30}]}, {"id": 5, "index": 1, "frames": [{"targetAngle": 10}]}],
      "controllers": [{"id": 99}, {"id": 6, "index": 2, "frames": [{"setting": 3}]}, {}, {"id": 9}]})",
                                   object));
  m_pSequence->readJson(object, 1, 0, connections);

  struct Report {
    const char* szText;
    size_t uCount;
  } reports[] = {
      {"Missing joint!", 2},
      {"SequenceController connected to non existing joint", 1},
      {"Missing controller!", 2},
      {"SequenceController connected to non existing controller", 1},
  };
  for (const Report& r : reports)
    EXPECT_EQ(log.exactAssertCount(r.szText), r.uCount) << r.szText;
  EXPECT_EQ(log.errors().size(), 2u) << "the two elements naming parts it is not linked to";

  const SequenceSettings& settings = m_pSequence->m_settings;
  EXPECT_EQ(settings.mapBearingRows, (std::map<int32_t, std::vector<int32_t>>{{50, {10}}}));
  EXPECT_EQ(settings.mapPistonRows, (std::map<int32_t, std::vector<int32_t>>{{60, {3}}}));
  EXPECT_EQ(m_pSequence->m_mapJointEntries.at(50).iIndex, 1);
  EXPECT_EQ(m_pSequence->m_mapJointEntries.at(50).arrFrames[0].iAngle, 10);
  EXPECT_EQ(m_pSequence->m_mapControllerEntries.at(60).iIndex, 2);
  EXPECT_EQ(m_pSequence->m_mapControllerEntries.at(60).arrSettings[0], 3);
  EXPECT_FALSE(m_pSequence->m_mapJointEntries.count(80));
  EXPECT_FALSE(m_pSequence->m_mapControllerEntries.count(90));
}

// Per-link records carry 11 frames; another count is reported and the stream stays aligned: the
// first 11 values fill the frames, further ones are dropped, and the fields after them still read.
TEST_F(SequenceTest, PerLinkRecordsWithAnotherFrameCountStayAligned) {
  struct Case {
    uint8_t uCount;
    bool bReported;
  } cases[] = {{11, false}, {3, true}, {14, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.uCount));
    LogCapture log(LogCapture::Asserts::Apart);
    BitStream stream;
    stream.Write(c.uCount);
    for (int32_t i = 0; i < c.uCount; ++i)
      stream.Write(int32_t(100 + i));
    stream.Write(int32_t(7));  // first setting
    stream.Write(int32_t(4));  // index
    stream.Write(int32_t(-9)); // what follows the record
    SequenceControllerEntry entry;
    entry.read(stream);
    EXPECT_EQ(log.exactAssertCount("m_sequenceFrameList.size() == frameCount"), c.bReported ? 1u : 0u);
    EXPECT_EQ(entry.arrSettings[2], 102);
    EXPECT_EQ(entry.arrSettings[10], c.uCount > 10 ? 110 : 0);
    EXPECT_EQ(entry.iFirstSetting, 7);
    EXPECT_EQ(entry.iIndex, 4);
    int32_t iNext = 0;
    ASSERT_TRUE(stream.Read(iNext));
    EXPECT_EQ(iNext, -9);
  }
}

} // namespace sequence_tests
