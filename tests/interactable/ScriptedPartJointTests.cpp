// A scripted part's child joints: their reversed flags, toggled on the host and
// carried by the part's state to every peer.
#include "PartFixture.h"

#include <json/reader.h>
#include <json/value.h>

namespace scripted_part_joint_tests {

using namespace parttest;

namespace {

// Supplies registered bearings to the tests below and to the steering fixture built on this one.
class ScriptedPartJoints : public PartTest {
protected:
  std::shared_ptr<RotationalJoint> bearing(uint32_t uId) {
    auto p = std::make_shared<RotationalJoint>(uId, Uuid(), 0u);
    // Gives the joint its own shared pointer before it is registered.
    NetObj::setSelf(p);
    m_creations.addJoint(p);
    return p;
  }
};

TEST_F(ScriptedPartJoints, ReversedFlagsAreToggledOnTheHostAndTravelInTheState) {
  auto pPart = make<ScriptController>(1);
  auto pFirst = bearing(10), pSecond = bearing(11), pLoose = bearing(12);
  ASSERT_TRUE(pPart->addChildJoint(pFirst));
  ASSERT_TRUE(pPart->addChildJoint(pSecond));
  EXPECT_FALSE(pPart->isChildJointReversed(pFirst.get())) << "linked forward";

  // The steps build on each other: each starts from the flags the one before left, and the last
  // two columns give both flags after the step.
  struct Step {
    const char* szName;
    std::shared_ptr<RotationalJoint> pJoint;
    bool bAnswer;
    bool bFirstAfter, bSecondAfter;
  } const steps[] = {
      {"the first turns round", pFirst, true, true, false},
      {"a joint the part does not drive", pLoose, false, true, false},
      {"the second too", pSecond, true, true, true},
      {"and the first back", pFirst, true, false, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.szName);
    const int32_t iRevision = pPart->getRevision();
    // For a joint that is no child the answer is false and both flags stay, though the revision
    // still rises.
    EXPECT_EQ(pPart->toggleChildJointReversed(step.pJoint), step.bAnswer);
    EXPECT_GT(pPart->getRevision(), iRevision) << "marked changed either way";
    EXPECT_EQ(pPart->isChildJointReversed(pFirst.get()), step.bFirstAfter);
    EXPECT_EQ(pPart->isChildJointReversed(pSecond.get()), step.bSecondAfter);
  }

  // Another peer's copy takes the flags from the state, for the save as for the
  // network.
  for (bool bDatabase : {false, true}) {
    SCOPED_TRACE(bDatabase ? "save" : "network");
    BitStream state;
    pPart->writeState(state, bDatabase);
    auto pCopy = make<ScriptController>(bDatabase ? 3 : 2);
    // Tells the reader which flags the saved part had, and so how its record is laid out. 1 is
    // what a part with an empty definition has.
    pCopy->m_uScriptCreateControllerFlagsFromDatabase = 1;
    pCopy->readState(state, bDatabase);
    EXPECT_EQ(pCopy->getChildJoints(), (std::vector<uint32_t>{10, 11}));
    // The copy was never given these joints; it knows them by the ids in the state, and that is
    // enough to look up the flags.
    EXPECT_FALSE(pCopy->isChildJointReversed(pFirst.get()));
    EXPECT_TRUE(pCopy->isChildJointReversed(pSecond.get()));
    // Bits left over or read too far would shift whatever follows in the same stream.
    EXPECT_EQ(state.GetReadOffset(), state.GetNumberOfBitsUsed()) << "read to its end";
  }

  // A joint that leaves and comes back starts forward again.
  ASSERT_TRUE(pPart->removeChildJoint(pSecond));
  // Removal drops the flag along with the link, so adding the joint again finds nothing to
  // restore.
  EXPECT_FALSE(pPart->isChildJointReversed(pSecond.get()));
  ASSERT_TRUE(pPart->addChildJoint(pSecond));
  EXPECT_FALSE(pPart->isChildJointReversed(pSecond.get()));
}

// A part whose definition has a "steering" object steers its bearings like a
// driver's seat: the keys travel in its settings, the flags in force in its
// tick data and state, each bearing's entry with its applied settings in the
// per-joint record.
class ScriptedPartSteering : public ScriptedPartJoints {
protected:
  // Loading the definition is what makes the component and sets the controller flags, so it has to
  // happen before any state or settings are read.
  std::shared_ptr<ScriptController> steeringPart(uint32_t uId, const char* szDefinition) {
    auto p = make<ScriptController>(uId);
    Json::Value definition;
    EXPECT_TRUE(Json::Reader().parse(szDefinition, definition));
    EXPECT_TRUE(p->loadDefinition(definition));
    return p;
  }
};

TEST_F(ScriptedPartSteering, TheDefinitionsSteeringObjectMakesTheComponent) {
  // The flags add up: steering gives 4 where a part without it has 1, and a seat adds 2. So
  // steering with a seat is 4 + 2 = 6, and a gyro with a seat is 1 + 2 = 3. The gyro shows only in
  // the tick data.
  struct Row {
    const char* szDefinition;
    bool bSteering;
    uint16_t uFlags;
    bool bTickData;
  } const rows[] = {
      {"{}", false, 1, false},
      {R"({"steering": {}})", true, 4, true},
      {R"({"steering": {"steerAngle": 30}, "seat": {}})", true, 6, true},
      {R"({"gyro": {}, "seat": {}})", false, 3, true},
  };
  uint32_t uId = 20;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szDefinition);
    auto p = steeringPart(uId++, row.szDefinition);
    EXPECT_EQ(p->getSteeringComponent() != nullptr, row.bSteering);
    EXPECT_EQ(p->m_uScriptCreateControllerFlags, row.uFlags);
    EXPECT_EQ(p->hasTickData(), row.bTickData);
  }
}

// Follows the keys once round: the client's input goes to the host as settings, and the host's
// flags come back as tick data and as state.
TEST_F(ScriptedPartSteering, KeysGoToTheHostAndTheFlagsInForceToEveryPeer) {
  auto pClient = steeringPart(30, R"({"steering": {}})");
  auto pHost = steeringPart(31, R"({"steering": {}})");
  SteeringComponent& client = *pClient->getSteeringComponent();
  EXPECT_FALSE(pClient->hasSettingsChanged());
  // Differing from what was last sent is what makes the settings count as changed.
  client.m_uInputFlags = SteeringFlag::Forward | SteeringFlag::Left;
  ASSERT_TRUE(pClient->hasSettingsChanged());
  BitStream message;
  pClient->writeSettings(message);
  pClient->clearSettingsChanged();
  EXPECT_FALSE(pClient->hasSettingsChanged());
  ASSERT_TRUE(pHost->readSettings(message, 0));
  // The host keeps the received keys as the flags in force, a separate field from the client's
  // input.
  EXPECT_EQ(pHost->getSteeringComponent()->m_uSteeringFlags, SteeringFlag::Forward | SteeringFlag::Left);

  BitStream tick;
  pHost->writeTickData(tick);
  EXPECT_EQ(tick.GetNumberOfBytesUsed(), 1u) << "the flags alone without a gyro";
  pClient->readTickData(7, tick);
  uint8_t uFlags = 0;
  // The client files the flags under the tick they belong to, here 7, rather than only overwriting
  // a current value.
  ASSERT_TRUE(client.m_inputHistory.find(7, uFlags));
  EXPECT_EQ(uFlags, SteeringFlag::Forward | SteeringFlag::Left);

  BitStream state;
  pHost->writeState(state, false);
  auto pCopy = steeringPart(32, R"({"steering": {}})");
  pCopy->readState(state, false);
  EXPECT_EQ(pCopy->getSteeringComponent()->m_uSteeringFlags, SteeringFlag::Forward | SteeringFlag::Left);
  EXPECT_EQ(state.GetReadOffset(), state.GetNumberOfBitsUsed());

  // A record cut short changes nothing.
  BitStream cut;
  // The empty stream ends before the first flag, so reading fails and the earlier flags stay in
  // force.
  EXPECT_FALSE(pHost->readSettings(cut, 0));
  EXPECT_EQ(pHost->getSteeringComponent()->m_uSteeringFlags, SteeringFlag::Forward | SteeringFlag::Left);
}

TEST_F(ScriptedPartSteering, EachBearingsRecordCarriesItsEntryWithSettings) {
  auto pHost = steeringPart(40, R"({"steering": {}})");
  auto pFirst = bearing(50), pSecond = bearing(51);
  ASSERT_TRUE(pHost->addChildJoint(pFirst));
  ASSERT_TRUE(pHost->addChildJoint(pSecond));
  ASSERT_TRUE(pHost->toggleChildJointReversed(pSecond));
  EXPECT_TRUE(pHost->isChildJointReversed(pSecond.get()));
  // With a steering component the reversed flag lives in the joint's steering entry. The plain map
  // stays empty, so the two cannot disagree.
  EXPECT_TRUE(pHost->m_mapChildJointReversed.empty()) << "the steering keeps the flags";
  // at() relies on addChildJoint having made the entry and throws if it did not.
  SteeringJointEntry& entry = pHost->getSteeringComponent()->m_mapJoints.at(50);
  entry.applied.fLeftAngleLimit = 12.0f;
  entry.applied.bUnlocked = false;
  entry.dTargetAngle = 0.25;

  for (bool bDatabase : {false, true}) {
    SCOPED_TRACE(bDatabase ? "save" : "network");
    BitStream state;
    pHost->writeState(state, bDatabase);
    auto pCopy = steeringPart(bDatabase ? 42 : 41, R"({"steering": {}})");
    // 4 marks a record written by a steering part, as the definition test above shows, so the
    // reader expects steering records per joint.
    pCopy->m_uScriptCreateControllerFlagsFromDatabase = 4;
    pCopy->readState(state, bDatabase);
    EXPECT_EQ(state.GetReadOffset(), state.GetNumberOfBitsUsed()) << "read to its end";
    const SteeringJointEntry& copied = pCopy->getSteeringComponent()->m_mapJoints.at(50);
    EXPECT_EQ(copied.applied.fLeftAngleLimit, 12.0f);
    EXPECT_FALSE(copied.applied.bUnlocked);
    EXPECT_DOUBLE_EQ(copied.dTargetAngle, 0.25);
    EXPECT_TRUE(pCopy->isChildJointReversed(pSecond.get()));
    EXPECT_FALSE(pCopy->isChildJointReversed(pFirst.get()));
  }

  // A save written while the part steered, read by a part that no longer does:
  // the seat-less, steering-less part passes over the steering byte and each
  // steering record.
  BitStream save;
  pHost->writeState(save, true);
  auto pPlain = make<ScriptController>(43);
  // The layout follows the flags of the part that wrote the save, not those of the reader. Without
  // the 4 this part would take steering bytes for the next joint's data.
  pPlain->m_uScriptCreateControllerFlagsFromDatabase = 4;
  pPlain->readState(save, true);
  EXPECT_EQ(save.GetReadOffset(), save.GetNumberOfBitsUsed());
  // Both ids come out right only if the steering record of joint 50 was passed over in full.
  EXPECT_EQ(pPlain->getChildJoints(), (std::vector<uint32_t>{50, 51}));
  // Joint 51 was reversed when saved, but that flag was part of its steering record and is dropped
  // with it.
  EXPECT_FALSE(pPlain->isChildJointReversed(pSecond.get()));
}

} // namespace

} // namespace scripted_part_joint_tests
