// Links between controllers and joints: both sides, types, limits, clean-up and records.
#include "PartFixture.h"

namespace connection_tests {

using namespace parttest;

namespace {

// Checks that a link between a parent and its child or joint is kept, refused or dropped as a
// whole, so that the two ends agree. Most tests build a few parts, link them through addChild or
// addChildJoint and look at both sides after each change. Others go through the net state record,
// which lists children before joints and has to match the links in both content and order. Limits
// are asked for through the free-connection counts, and validation and the creation check are run
// on links that have become illegal since they were made.
class ConnectionTest : public PartTest {};

// A switch whose parent limit a test may move, as a part whose definition changed would.
class LooseSwitch : public LeverController {
public:
  using LeverController::LeverController;
  // Changes only the number and leaves existing links alone, which lets a test reach a state with
  // more parents than allowed.
  void setMaxParents(uint32_t uCount) { m_uMaxParentCount = uCount; }
};

TEST_F(ConnectionTest, LinksAreKeptOnBothSidesAndRemovedFromBoth) {
  auto pSwitch = make<LeverController>(1);
  auto pGate = make<LogicController>(2);
  auto pTimer = make<TimerController>(3);
  ASSERT_TRUE(pSwitch->addChild(pGate));
  ASSERT_TRUE(pGate->addChild(pTimer));
  EXPECT_TRUE(pGate->hasParent(pSwitch.get()));
  EXPECT_EQ(pTimer->getFirstParent(), pGate);
  // The links are also reported as plain ids, here the gate's id 2.
  EXPECT_EQ(pSwitch->getChildren(), std::vector<uint32_t>{2});
  EXPECT_TRUE(pSwitch->removeChild(pGate));
  EXPECT_FALSE(pGate->hasParent(pSwitch.get()));
  // Removing a link that is already gone reports false and does no harm.
  EXPECT_FALSE(pSwitch->removeChild(pGate));
  // A controller leaving alone takes every link with it, on both sides.
  ASSERT_TRUE(pSwitch->addChild(pGate));
  // The gate is a child of the switch and the parent of the timer, so both neighbours have to lose
  // their half of the link.
  pGate->detachLinks();
  EXPECT_TRUE(pSwitch->getChildControllers().empty());
  EXPECT_EQ(pTimer->getParentCount(), 0u);
}

TEST_F(ConnectionTest, RefusedLinksChangeNeitherSide) {
  auto pGateA = make<LogicController>(1);
  auto pGateB = make<LogicController>(2);
  auto pSwitch = make<LeverController>(3);
  auto pTimer = make<TimerController>(4);
  auto pLight = make<LightController>(5);
  // This link is what makes the first two cases illegal: B to A would close a loop of two, and A
  // to B would be a duplicate.
  ASSERT_TRUE(pGateA->addChild(pGateB));
  struct Case {
    const char* szName;
    std::shared_ptr<ControllerBase> pParent, pChild;
  } cases[] = {
      {"two-way link", pGateB, pGateA},
      {"the same child twice", pGateA, pGateB},
      {"no common type (logic into a switch's seated input)", pGateA, pSwitch},
      {"no input at all (a point light)", pGateA, pLight},
      {"itself", pGateA, pGateA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    // Counted before the attempt, because some of these parts already have links. A refusal that
    // came after one side was written would show as a count that is off by one.
    const size_t uChildren = c.pParent->getChildControllers().size();
    const size_t uParents = c.pChild->getParentCount();
    EXPECT_FALSE(c.pParent->addChild(c.pChild));
    EXPECT_EQ(c.pParent->getChildControllers().size(), uChildren);
    EXPECT_EQ(c.pChild->getParentCount(), uParents);
  }
  // A timer takes one parent.
  ASSERT_TRUE(pGateA->addChild(pTimer));
  EXPECT_FALSE(pGateB->addChild(pTimer));
  // The timer's one parent place is shared by both input types, so a logic parent uses up the
  // power place too.
  EXPECT_EQ(pTimer->getAvailableParentConnectionCount(ConnectionType::Logic), 0);
  EXPECT_EQ(pTimer->getAvailableParentConnectionCount(ConnectionType::Power), 0);
}

TEST_F(ConnectionTest, TheTwoHundredFiftySixthChildIsRefusedAndTheAlertShows) {
  auto pGate = make<LogicController>(1);
  for (uint32_t u = 0; u < 255; ++u)
    ASSERT_TRUE(pGate->addChild(make<LogicController>(100 + u)));
  // The second argument decides whether a full part tells the player. Without it the count is 0
  // and no alert appears; with it the same 0 comes with one alert.
  EXPECT_EQ(pGate->getAvailableChildConnectionCount(ConnectionType::Logic, false), 0);
  EXPECT_TRUE(m_gui.vecAlerts.empty());
  EXPECT_EQ(pGate->getAvailableChildConnectionCount(ConnectionType::Logic, true), 0);
  ASSERT_EQ(m_gui.vecAlerts.size(), 1u);
  EXPECT_EQ(m_gui.vecAlerts[0].first, "#{ALERT_MAX_CONNECTIONS}");
  EXPECT_FLOAT_EQ(m_gui.vecAlerts[0].second, 4.0f);
  auto pLast = make<LogicController>(999);
  EXPECT_FALSE(pGate->addChild(pLast));
  EXPECT_EQ(pLast->getParentCount(), 0u);
  // The state record counts 255 children and no joints.
  BitStream state;
  pGate->writeNetState(state, false, false, 0);
  // One count byte, then 255 ids of four bytes each, so the joint count is at offset 1 + 1020 =
  // 1021. The child count fills its byte, which is why one more child has to be refused.
  EXPECT_EQ(state.GetData()[0], 255);
  EXPECT_EQ(state.GetData()[1 + 255 * 4], 0);
}

// The limits each part has for each kind of child, as the host's connect request asks them.
TEST_F(ConnectionTest, PartLimitsPerChildType) {
  auto pEngine = make<ElectricMotor>(1);
  auto pSeat = make<SeatController>(2);
  auto pDriver = make<SteeringController>(3);
  auto pSequence = make<SequenceController>(4);
  auto pGate = make<LogicController>(5);
  // A free count of 0 stands both for a kind the part does not accept and for one that is used up;
  // the rows here are all asked of parts without links.
  struct Row {
    const char* szName;
    ControllerBase* pPart;
    uint32_t uType;
    int32_t iFree;
  } rows[] = {
      {"engine, bearing", pEngine.get(), ConnectionType::Bearing, 5},
      {"engine, logic", pEngine.get(), ConnectionType::Logic, 0},
      {"seat, seated", pSeat.get(), ConnectionType::Seated, 10},
      {"seat, logic", pSeat.get(), ConnectionType::Logic, 0},
      {"driver's seat, bearing", pDriver.get(), ConnectionType::Bearing, 255},
      {"driver's seat, power", pDriver.get(), ConnectionType::Power, 255},
      {"driver's seat, seated", pDriver.get(), ConnectionType::Seated, 10},
      {"sequence, piston", pSequence.get(), ConnectionType::Piston, 10},
      {"sequence, logic", pSequence.get(), ConnectionType::Logic, 0},
      {"logic gate, logic", pGate.get(), ConnectionType::Logic, 255},
      {"logic gate, bearing", pGate.get(), ConnectionType::Bearing, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.szName);
    // Asked without an alert, so the single alert expected further down can come only from the
    // full seat.
    EXPECT_EQ(r.pPart->getAvailableChildConnectionCount(r.uType, false), r.iFree);
  }
  // Filling a seat's ten places leaves none.
  for (uint32_t u = 0; u < 10; ++u)
    ASSERT_TRUE(pSeat->addChild(make<LeverController>(100 + u)));
  EXPECT_EQ(pSeat->getAvailableChildConnectionCount(ConnectionType::Seated, true), 0);
  EXPECT_EQ(m_gui.vecAlerts.size(), 1u);
  // An engine counts bearings and controllers together.
  for (uint32_t u = 0; u < 5; ++u)
    ASSERT_TRUE(pEngine->addChildJoint(std::make_shared<RotationalJoint>(200 + u, Uuid(), 0u)));
  // Five bearings use up the five places the table shows for an engine.
  EXPECT_EQ(pEngine->getAvailableChildConnectionCount(ConnectionType::Bearing, false), 0);
  // A sequence's children are pistons only.
  EXPECT_FALSE(pSequence->addChild(make<ThrusterController>(300)));
  EXPECT_TRUE(pSequence->addChild(make<PistonController>(301)));
}

TEST_F(ConnectionTest, JointLinksSetAndClearTheConnectedController) {
  auto pEngine = make<ElectricMotor>(1);
  auto pBearing = std::make_shared<RotationalJoint>(20, Uuid(), 0u);
  auto pOther = std::make_shared<RotationalJoint>(21, Uuid(), 0u);
  ASSERT_TRUE(pEngine->addChildJoint(pBearing));
  ASSERT_TRUE(pEngine->addChildJoint(pOther));
  EXPECT_EQ(pBearing->getConnectedController(), pEngine);
  // Linking the same bearing twice trips an assertion as well as returning false. Capturing
  // assertions apart lets the test count it by its text.
  LogCapture log(LogCapture::Asserts::Apart);
  EXPECT_FALSE(pEngine->addChildJoint(pBearing));
  EXPECT_EQ(log.assertCount("findJoint( pJoint ) == false"), 1u);
  // Gives the bearing a speed to lose; without it the zero velocity checked after the removal
  // would prove nothing.
  pBearing->setMotorVelocity(3.0, 10.0f);
  EXPECT_TRUE(pEngine->removeChildJoint(pBearing));
  EXPECT_FALSE(pBearing->getConnectedController());
  // A bearing let go of rests.
  EXPECT_EQ(pBearing->getMotorState().dTargetVelocity, 0.0);
  // Returns how many were removed: one, as the first bearing has already gone.
  EXPECT_EQ(pEngine->removeAllChildJoints(), 1u);
  EXPECT_FALSE(pOther->getConnectedController());
}

TEST_F(ConnectionTest, ValidationDropsMismatchedTypesAndKeepsTheNewestParents) {
  auto pSwitch = make<LooseSwitch>(1);
  auto pSeatA = make<SeatController>(2);
  auto pSeatB = make<SeatController>(3);
  ASSERT_TRUE(pSeatA->addChild(pSwitch));
  // The switch takes one parent at a time, so the limit is raised to let the second seat in and
  // then lowered again. That leaves two parents under a limit of one, which validation has to
  // repair.
  pSwitch->setMaxParents(2);
  ASSERT_TRUE(pSeatB->addChild(pSwitch));
  pSwitch->setMaxParents(1);
  LogCapture log;
  pSwitch->validateConnections();
  // Seat B was linked last and stays. Seat A, the older parent, loses its side of the link too,
  // and the log names the dropped link as parent id, then child id.
  EXPECT_EQ(pSwitch->getFirstParent(), pSeatB);
  EXPECT_EQ(pSwitch->getParentCount(), 1u);
  EXPECT_TRUE(pSeatA->getChildControllers().empty());
  EXPECT_EQ(log.count("Removed illegal connection: 2 -> 1"), 1u);

  // A gate that drives a joint (as a broken record could hold) loses the joint.
  auto pGate = make<LogicController>(4);
  auto pBearing = std::make_shared<RotationalJoint>(20, Uuid(), 0u);
  // The qualified call runs the base class's version directly, past any override in the gate, to
  // plant a link that validation must then find.
  pGate->ControllerBase::addChildJoint(pBearing);
  pGate->validateConnections();
  EXPECT_TRUE(pGate->getChildJointList().empty());
  EXPECT_EQ(log.count("Removed illegal joint connection: 4 (1) -> 20 (4)"), 1u);
}

TEST_F(ConnectionTest, ACreationSplitDropsLinksIntoTheOtherCreation) {
  auto pSwitch = make<LeverController>(1);
  auto pGate = make<LogicController>(2);
  auto pNear = make<LogicController>(3);
  // The arguments after the part are its body and that body's creation: the switch and the near
  // gate share body 1, the other gate is on body 2, and both bodies start in creation 7.
  host(*pSwitch, 1, 7);
  host(*pGate, 2, 7);
  host(*pNear, 1, 7);
  ASSERT_TRUE(pSwitch->addChild(pGate));
  ASSERT_TRUE(pSwitch->addChild(pNear));
  // A first check while all parts are in one creation must leave both links alone.
  pSwitch->checkCreationChanged();
  pGate->checkCreationChanged();
  EXPECT_EQ(pSwitch->getChildControllers().size(), 2u);
  // Body 2 now forms a creation of its own.
  m_creations.getBody(2)->m_iCreationId = 8;
  // Both ends run the check, and the link across the split must be gone from each. The near gate
  // stays linked because body 1 is still in creation 7.
  pSwitch->checkCreationChanged();
  pGate->checkCreationChanged();
  EXPECT_FALSE(pSwitch->findController(pGate.get()));
  EXPECT_TRUE(pSwitch->findController(pNear.get()));
  EXPECT_EQ(pGate->getParentCount(), 0u);
}

TEST_F(ConnectionTest, ReceivedLinksBecomeTheHostsAndRecordsNameThemInOrder) {
  auto pB = make<LogicController>(0x0B);
  auto pC = make<LogicController>(0x0C);
  auto pA = make<LogicController>(0x0A);
  auto pHost = make<LogicController>(1, false);
  ASSERT_TRUE(pHost->addChild(pB));
  ASSERT_TRUE(pHost->addChild(pC));
  pHost->m_uMode = 2;
  BitStream state;
  pHost->writeNetState(state, false, false, 0);
  // Child count 2, the ids 0x0B and 0x0C with the high byte first and in link order, joint count
  // 0, then the gate's mode 2.
  EXPECT_EQ(bytesOf(state), (Bytes{2, 0, 0, 0, 0x0B, 0, 0, 0, 0x0C, 0, 0x02}));

  auto pClient = make<LogicController>(1, false);
  // The client starts with A and B while the host has B and C. Reading the record must drop A,
  // keep B and add C, and A must also forget the client as its parent.
  ASSERT_TRUE(pClient->addChild(pA));
  ASSERT_TRUE(pClient->addChild(pB));
  pClient->readState(state, false);
  EXPECT_EQ(pClient->getChildren(), (std::vector<uint32_t>{0x0B, 0x0C}));
  EXPECT_FALSE(pA->hasParent(pClient.get()));
  EXPECT_EQ(pClient->m_uMode, 2);
}

// A part that links to anything, with no record fields of its own.
class LinkHub : public ControllerBase {
public:
  explicit LinkHub(uint32_t uId) : ControllerBase(uId, 0) {}
  // Accepts children and joints alike, so a refused link in the tests below cannot be put down to
  // a type mismatch.
  uint32_t getConnectionTypeOut() const override { return ConnectionType::All; }
};

// Children and joints share one id block that moves to the heap past a few links; the ids and the
// record must follow every add and remove, in link order, on both sides of that move.
TEST_F(ConnectionTest, LinkIdsFollowAddsAndRemovesAcrossTheInlineRoom) {
  auto pHost = make<LinkHub>(1);
  std::vector<std::shared_ptr<LogicController>> vecChildren;
  std::vector<std::shared_ptr<RotationalJoint>> vecJoints;
  // Children get the ids 10 to 15 and joints 50 to 55, so an id that slips into the wrong list is
  // easy to spot.
  for (uint32_t i = 0; i < 6; ++i) {
    vecChildren.push_back(make<LogicController>(10 + i));
    vecJoints.push_back(std::make_shared<RotationalJoint>(50 + i, Uuid(), 0u));
  }
  // Adds and removes are mixed so that a change in one list has to shift the other within the
  // block. Children go from 10, 11, 12, 13 to 10, 12, 13, then to none, to 14 and to none; joints
  // go from 50, 51 to 51, then 51, 52, 53, then none, and end with 55.
  struct Step {
    const char* szName;
    char cOp; // c/C add/remove child, j/J add/remove joint, x clear children, y clear joints
    uint32_t uIndex;
  } steps[] = {
      {"a joint first", 'j', 0},
      {"a child before it in the record", 'c', 0},
      {"a second child", 'c', 1},
      {"past the inline room", 'j', 1},
      {"more children", 'c', 2},
      {"and more", 'c', 3},
      {"a middle child goes", 'C', 1},
      {"the first joint goes", 'J', 0},
      {"more joints", 'j', 2},
      {"and more", 'j', 3},
      {"every child goes", 'x', 0},
      {"a child again", 'c', 4},
      {"every joint goes", 'y', 0},
      {"back to inline", 'C', 4},
      {"a joint on an empty list", 'j', 5},
  };
  // Plain vectors that repeat the steps and say what the ids should be, in link order.
  std::vector<uint32_t> vecChildModel, vecJointModel;
  // The id has to be in the list, since erasing at end() is undefined. The steps call this only
  // after the hub has confirmed the removal.
  auto drop = [](std::vector<uint32_t>& vec, uint32_t uId) {
    vec.erase(std::find(vec.begin(), vec.end(), uId));
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.szName);
    switch (step.cOp) {
    case 'c':
      ASSERT_TRUE(pHost->addChild(vecChildren[step.uIndex]));
      vecChildModel.push_back(10 + step.uIndex);
      break;
    case 'C':
      ASSERT_TRUE(pHost->removeChild(vecChildren[step.uIndex]));
      drop(vecChildModel, 10 + step.uIndex);
      break;
    case 'j':
      ASSERT_TRUE(pHost->addChildJoint(vecJoints[step.uIndex]));
      vecJointModel.push_back(50 + step.uIndex);
      break;
    case 'J':
      ASSERT_TRUE(pHost->removeChildJoint(vecJoints[step.uIndex]));
      drop(vecJointModel, 50 + step.uIndex);
      break;
    case 'x':
      // Removes every child but must leave the joints 51, 52 and 53 as they were.
      pHost->removeAllChildren();
      vecChildModel.clear();
      break;
    case 'y':
      pHost->removeAllChildJoints();
      vecJointModel.clear();
      break;
    }
    EXPECT_EQ(pHost->getChildren(), vecChildModel);
    EXPECT_EQ(pHost->getChildJoints(), vecJointModel);
    // The record: the children's ids, then the joints' ids.
    BitStream record;
    pHost->writeNetState(record, false, false, 0);
    BitStream expected;
    // After the third step this is 2, 10, 11, 1, 50: children come first although joint 50 was
    // linked before them.
    expected.Write(uint8_t(vecChildModel.size()));
    for (uint32_t uId : vecChildModel)
      expected.Write(uId);
    expected.Write(uint8_t(vecJointModel.size()));
    for (uint32_t uId : vecJointModel)
      expected.Write(uId);
    EXPECT_EQ(bytesOf(record), bytesOf(expected));
  }
}

// A record counts joints in a byte: a 256th joint link is refused rather than lost on the way.
TEST_F(ConnectionTest, TheTwoHundredFiftySixthJointIsRefused) {
  auto pSequence = make<LinkHub>(1);
  // Fills the hub to its limit with ids from 1000 up; the extra joint's id, 5000, lies well clear
  // of them.
  for (uint32_t i = 0; i < ControllerBase::kMaxLinks; ++i)
    ASSERT_TRUE(pSequence->addChildJoint(std::make_shared<RotationalJoint>(1000 + i, Uuid(), 0u)));
  auto pLast = std::make_shared<RotationalJoint>(5000, Uuid(), 0u);
  EXPECT_FALSE(pSequence->addChildJoint(pLast));
  // The refused joint must not be left pointing at a controller that does not list it.
  EXPECT_FALSE(pLast->getConnectedController());
  EXPECT_EQ(pSequence->getChildJoints().size(), ControllerBase::kMaxLinks);
}

// An engine's direction bits stay with their bearing whatever order links come and go in.
TEST_F(ConnectionTest, EngineDirectionsFollowTheirBearings) {
  auto pEngine = make<ElectricMotor>(1);
  // The ids 90, 20 and 50 are linked out of numeric order, so directions kept by sorted id would
  // end up on the wrong bearing.
  auto pHigh = std::make_shared<RotationalJoint>(90, Uuid(), 0u);
  auto pLow = std::make_shared<RotationalJoint>(20, Uuid(), 0u);
  auto pMid = std::make_shared<RotationalJoint>(50, Uuid(), 0u);
  ASSERT_TRUE(pEngine->addChildJoint(pHigh));
  ASSERT_TRUE(pEngine->addChildJoint(pLow));
  ASSERT_TRUE(pEngine->toggleChildJointReversed(pHigh));
  ASSERT_TRUE(pEngine->addChildJoint(pMid));
  ASSERT_TRUE(pEngine->toggleChildJointReversed(pMid));
  // Taking out the middle link moves bearing 50 from the third place to the second. Its reversed
  // flag has to move with it, where the forward bearing 20 used to be.
  ASSERT_TRUE(pEngine->removeChildJoint(pLow));
  EXPECT_TRUE(pEngine->isChildJointReversed(pHigh.get()));
  EXPECT_TRUE(pEngine->isChildJointReversed(pMid.get()));
  // A bearing that is no longer linked reads as not reversed.
  EXPECT_FALSE(pEngine->isChildJointReversed(pLow.get()));
  // Re-linked, a bearing starts forward.
  ASSERT_TRUE(pEngine->removeChildJoint(pHigh));
  ASSERT_TRUE(pEngine->addChildJoint(pHigh));
  EXPECT_FALSE(pEngine->isChildJointReversed(pHigh.get()));
  BitStream record;
  pEngine->writeNetState(record, false, false, 0);
  BitStream expected; // link order: the middle bearing (reversed), then the re-linked one
  // No children, then two joints, each written as its id followed by its direction.
  expected.Write(uint8_t(0));
  expected.Write(uint8_t(2));
  expected.Write(uint32_t(50));
  expected.WriteBool(true);
  expected.Write(uint32_t(90));
  expected.WriteBool(false);
  expected.Write(uint8_t(0));
  EXPECT_EQ(bytesOf(record), bytesOf(expected));
}

} // namespace

} // namespace connection_tests
