// The host's lift requests: a player's one lift with the creation it carries, giving the creation
// back to its owner, the owner's input, and the lift targets of building and removing. Another
// player's lift is never touched.
#include "RequestTestWorld.h"
#include "support/NetworkFakes.h"
#include "support/PhysicsTestWorld.h"

#include "body/Joint.h"
#include "body/Lift.h"
#include "core/MessageManager.h"
#include "core/io/BitStream.h"
#include "creation/ShapeGroup.h"
#include "interactable/PartControllers.h"
#include "network/NetMessageId.h"
#include "network/NetObjManager.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace lift_request_tests {

namespace {

// Two players in the same world: kOwner owns the creation's lift in most tests, and kOther shows
// that a request from someone else is refused.
constexpr uint64_t kOwner = 0x3300003, kOther = 0x3300004;
constexpr uint16_t kWorld = 4;
constexpr int32_t kInventory = 300;
const Uuid kBlock = Uuid::fromString("c0000000-0000-4000-8000-000000000001");
const Uuid kBearing = Uuid::fromString("c0000000-0000-4000-8000-000000000002");
const Uuid kChestPart = Uuid::fromString("c0000000-0000-4000-8000-000000000003");
const Uuid kStack = Uuid::fromString("c0000000-0000-4000-8000-000000000004");
const Uuid kOre = Uuid::fromString("c0000000-0000-4000-8000-000000000005");
const Uuid kFiller = Uuid::fromString("c0000000-0000-4000-8000-000000000006");
// A container id, unlike the item ids above; both kinds of chest set up below hold their ore in
// this container.
constexpr int32_t kChest = 400;

// Gives each test two players, a small inventory for the owner and a creation of two blocks joined
// by a bearing. Tests put it on a lift, then act on that lift either through send, which takes the
// same path as a network message, or by calling the request functions directly. Members are public
// because the case lambdas further down reach them from outside the class.
class LiftRequestTest : public RequestTestWorld {
public:
  void SetUp() override {
    define(kBlock, ShapeFlag::Block, 0x102030FFu);
    // Collecting gives items back while this is on; one test turns it off to cover the other path.
    m_pGameScript->m_gameClass.bEnableLimitedInventory = 1;
    m_pWorlds->addWorld(std::make_shared<World>(kWorld));
    // A second world, so that bodies can be moved out of the owner's world into one that exists.
    m_pWorlds->addWorld(std::make_shared<World>(kWorld + 1));
    addPlayer(1, kOwner, 11, kWorld, kInventory);
    // The second player's inventory id is assigned here, but its container is made by the test
    // that needs it.
    addPlayer(2, kOther, 12, kWorld, kInventory + 1);
    // Four slots of 256 items are few enough for a test to fill completely.
    m_pInventory = m_pContainers->createContainer(kInventory, 4, 256);
    m_comm.addClient(kOwner);
    m_comm.addClient(kOther);
    // Keeps the text of each alert that is dispatched locally; takeAlerts makes the dispatch
    // happen and empties the list.
    m_messages.registerReceiver(MessageManager::Alert, [this](BitStream& payload) {
      std::string sText;
      if (payload.ReadString(sText)) m_vecAlerts.push_back(sText);
    });
    // A two-body creation standing free: body 70 hosts a bearing whose far side is body 71.
    m_pA = addBody(70, Vec3(2.0f, 2.0f, 0.0f));
    // 0.5 m above body 70 is two cells, so one cell between the blocks is left for the bearing, at
    // (0, 0, 1) of body 70's grid.
    m_pB = addBody(71, Vec3(2.0f, 2.0f, 0.5f));
    addBlock(m_pA, 700, Vec3i(0, 0, 0));
    addBlock(m_pB, 710, Vec3i(0, 0, 0));
    auto pJoint = std::make_shared<RotationalJoint>(77, kBearing, 0u);
    NetObj::setSelf(pJoint);
    // Body A and the two shape ids are all that is set; the far body is reached through shape 710,
    // so that shape has to be registered.
    pJoint->setBodyA(m_pA);
    pJoint->setChildShapeA(700);
    pJoint->setChildShapeB(710);
    m_pCreations->addJoint(pJoint);
    // Both shapes record the joint, as a built or imported joint is.
    m_pCreations->getChildShape(700)->addJoint(77, Vec3i(0, 0, 1));
    m_pCreations->getChildShape(710)->addJoint(77, Vec3i(0, 0, 0));
  }
  // Hides the base class's function of the same name, hence the qualified call inside; the world
  // is fixed to kWorld.
  std::shared_ptr<RigidBody> addBody(uint32_t uId, const Vec3& origin, bool bStatic = false) {
    return HostManagers::addBody(uId, kWorld, bStatic, origin);
  }
  std::shared_ptr<ChildShape> addBlock(const std::shared_ptr<RigidBody>& pBody, uint32_t uId,
                                       const Vec3i& position, const Uuid& uuid = kBlock) {
    return addChildShape(pBody, uId, uuid, position, Vec3i(1, 1, 1), 0u);
  }
  // A part of body A with a controller: a chest holding ore, or a stack of ten.
  void addChest(uint32_t uShapeId, uint32_t uControllerId, uint16_t uOre) {
    // Cell (1, 0, 0) lies beside block 700, so the chest is part of body 70 and travels with it
    // onto the lift.
    auto pShape = addBlock(m_pA, uShapeId, Vec3i(1, 0, 0), kChestPart);
    auto pController = std::make_shared<SimpleController>(uControllerId);
    NetObj::setSelf(pController);
    pController->m_iContainerId = kChest;
    // The container id is fixed, so a test can have one such chest. An amount of 0 gives a chest
    // that returns no ore.
    m_pContainers->createContainer(kChest, 2, 256)->setSlot(1, ContainerSlot{kOre, uOre});
    // Shape and controller have to be tied at both ends: the shape names the controller's id, and
    // the manager must know the controller under it.
    pShape->m_uControllerId = uControllerId;
    m_pCreations->addController(uControllerId, pController);
  }
  void addStack(uint32_t uShapeId, uint32_t uControllerId) {
    auto pShape = addBlock(m_pA, uShapeId, Vec3i(0, 1, 0), kStack);
    auto pStack = std::make_shared<ItemStackController>(uControllerId);
    NetObj::setSelf(pStack);
    // The amount lives in the controller itself; a stack has no container.
    pStack->m_uQuantity = 10;
    pShape->m_uControllerId = uControllerId;
    m_pCreations->addController(uControllerId, pStack);
  }
  // The alerts sent to a user since the last call.
  std::vector<std::string> takeAlerts(uint64_t uUser) {
    // The global is changed just while the messages are written and is restored before dispatch,
    // so receivers see the usual local user.
    const uint64_t uLocal = g_localUserId;
    g_localUserId = uUser; // that user's records stay on this machine
    m_messages.writeServerMessages(m_send);
    g_localUserId = uLocal;
    m_messages.dispatch(m_messages.getLocalStream());
    // The stream has to be emptied after dispatch, or the next call would deliver the same alerts
    // again.
    m_messages.getLocalStream().Reset();
    // Hands the texts out and leaves the member empty for the next call.
    return std::exchange(m_vecAlerts, {});
  }
  bool logged(const std::string& sText) const { return m_console.warned(sText); }
  static BitStream collectRequest(uint32_t uLiftId) {
    BitStream s;
    s.Write(uLiftId);
    return s;
  }
  // Cell (8, 8, 0) is (2, 2) m, right where the creation stands. A body id of 0 asks for an empty
  // lift.
  static CreateLiftRecord liftRecord(int32_t iBodyId) {
    CreateLiftRecord r;
    r.position = Vec3i(8, 8, 0);
    r.iHeight = 1;
    r.iBodyId = iBodyId;
    return r;
  }
  // Lifting and releasing put the shapes into other bodies while their ids stay, so a test asks
  // for the current body through a shape. The shape has to be registered, since the result is used
  // without a null check.
  std::shared_ptr<RigidBody> bodyOf(uint32_t uShapeId) const {
    return m_pCreations->getChildShape(uShapeId)->getBody();
  }
  std::shared_ptr<Lift> liftOf(uint64_t uUser) const { return m_pLifts->getLiftByOwner(uUser); }
  // Goes through the handler with a message id, so reading the payload is tested as well; direct
  // calls to LiftRequests skip that step.
  bool send(uint8_t uId, uint64_t uUser, BitStream& stream) {
    return m_handler.handleRequest(uId, uUser, stream);
  }

  MessageManager m_messages;
  RecordingSend m_send;
  std::vector<std::string> m_vecAlerts;
  Container* m_pInventory = nullptr;
  // The bodies as SetUp made them. Once the creation is lifted they are marked for destruction and
  // the shapes sit in others.
  std::shared_ptr<RigidBody> m_pA, m_pB;
};

TEST_F(LiftRequestTest, CreateLiftFromTheWireCarriesTheWholeCreation) {
  CreateLiftRecord record = liftRecord(71); // the far side of the bearing: the whole creation goes
  record.offset = Vec3i(0, 0, 0);
  uint8_t arrBytes[CreateLiftRecord::kSize];
  record.toBytes(arrBytes);
  // On the wire the record's bytes run in reverse order, so the test turns them round before
  // sending; the position and level checked below come out right if the handler turns them back.
  std::reverse(std::begin(arrBytes), std::end(arrBytes));
  BitStream stream(arrBytes, CreateLiftRecord::kSize, true);
  ASSERT_TRUE(send(ID_R_CREATE_LIFT_CLIENT2SERVER, kOwner, stream));

  std::shared_ptr<Lift> pLift = liftOf(kOwner);
  ASSERT_TRUE(pLift);
  EXPECT_EQ(pLift->getPosition(), Vec3i(8, 8, 0));
  EXPECT_EQ(pLift->getLevel(), 1);
  EXPECT_EQ(pLift->getWorldId(), kWorld);
  ASSERT_EQ(pLift->getBodies().size(), 2u);
  // The shapes keep their ids while their bodies are replaced, so both blocks can still be found
  // by the old numbers.
  for (uint32_t uShape : {700u, 710u}) {
    std::shared_ptr<RigidBody> pOnLift = bodyOf(uShape);
    EXPECT_TRUE(pOnLift->isStaticBody());
    EXPECT_EQ(pOnLift->m_iLiftId, int32_t(pLift->getId()));
  }
  // The named body's grid is the creation's grid: its cell (0, 0, 0) sits on the platform top.
  EXPECT_EQ(bodyOf(710)->getGridOrigin(), Vec3(2.0f, 2.0f, 0.75f));
  // Block 700's body hangs two cells below the named one: 0.75 - 0.5 = 0.25 m. Naming body 70
  // instead would put that body at 0.75 m.
  EXPECT_NEAR(bodyOf(700)->getGridOrigin().z, 0.25f, 1e-6f);
  EXPECT_TRUE(m_pA->wantsDestruction());
  EXPECT_TRUE(m_pB->wantsDestruction());
  // One check for each of the two bodies the shapes left.
  EXPECT_EQ(m_pCreations->getQueuedSplitCheckCount(), 2u);
}

TEST_F(LiftRequestTest, ASecondLiftReplacesTheFirstAndLetsItsCreationGo) {
  std::shared_ptr<Lift> pFirst = LiftRequests::createLift(m_handler.context(kOwner), liftRecord(70));
  ASSERT_TRUE(pFirst && pFirst->carriesCreation());
  // Body id 0 makes the new lift empty, so the creation has nowhere to go but back to the ground
  // as dynamic bodies.
  std::shared_ptr<Lift> pSecond = LiftRequests::createLift(m_handler.context(kOwner), liftRecord(0));
  ASSERT_TRUE(pSecond);
  EXPECT_NE(pSecond, pFirst);
  // A replaced lift is marked at once but stays registered until the lift manager's tick, which is
  // why the next request in the same tick may meet several lifts of one owner.
  EXPECT_TRUE(pFirst->wantsDestruction());
  EXPECT_TRUE(pFirst->getBodies().empty());
  EXPECT_FALSE(pSecond->carriesCreation());
  for (uint32_t uShape : {700u, 710u}) {
    EXPECT_TRUE(bodyOf(uShape)->isDynamicBody());
    EXPECT_FALSE(bodyOf(uShape)->isOnLift());
  }
  // A third in the same tick, while the first is still registered, leaves one live lift.
  std::shared_ptr<Lift> pThird = LiftRequests::createLift(m_handler.context(kOwner), liftRecord(0));
  ASSERT_TRUE(pThird);
  EXPECT_TRUE(pSecond->wantsDestruction());
  // The tick drops the first two lifts, both marked by now, and leaves the third as the one found
  // by owner.
  m_pLifts->tick();
  EXPECT_EQ(m_pLifts->getLifts().size(), 1u);
  EXPECT_EQ(liftOf(kOwner), pThird);
}

// The body named in the request stands on the lift that is about to be replaced, so it has to be
// carried over and not let go with the old lift.
TEST_F(LiftRequestTest, ACreationOnTheOldLiftMovesOntoTheNewOne) {
  std::shared_ptr<Lift> pFirst = LiftRequests::createLift(m_handler.context(kOwner), liftRecord(70));
  ASSERT_TRUE(pFirst && pFirst->carriesCreation());
  // The client names the body as it stands on the old lift.
  CreateLiftRecord again = liftRecord(int32_t(bodyOf(700)->getId()));
  again.position = Vec3i(-20, 4, 0);
  std::shared_ptr<Lift> pSecond = LiftRequests::createLift(m_handler.context(kOwner), again);
  ASSERT_TRUE(pSecond);
  EXPECT_TRUE(pFirst->wantsDestruction());
  EXPECT_EQ(pSecond->getBodies().size(), 2u);
  EXPECT_EQ(bodyOf(700)->m_iLiftId, int32_t(pSecond->getId()));
  // Cell -20 times 0.25 m is -5 m: the creation moved to the new lift's place.
  EXPECT_NEAR(bodyOf(700)->getGridOrigin().x, -5.0f, 1e-6f);
}

// One way for a lift to come out empty. fnSetUp runs after the fixture's SetUp, changes the world
// as needed and returns the id for the request; szName becomes part of the test's name, so it has
// to be unique and hold nothing but letters, digits and underscores.
struct EmptyLiftCase {
  const char* szName;
  std::function<int32_t(LiftRequestTest&)> fnSetUp; // gives the body id to name
};

class EmptyLiftTest : public LiftRequestTest, public ::testing::WithParamInterface<EmptyLiftCase> {};

// The request itself succeeds in these cases. The creation must be left untouched, which shows in
// both shapes still sitting in the very bodies SetUp made.
TEST_P(EmptyLiftTest, LiftIsCreatedButCarriesNothing) {
  const int32_t iBodyId = GetParam().fnSetUp(*this);
  std::shared_ptr<Lift> pLift = LiftRequests::createLift(m_handler.context(kOwner), liftRecord(iBodyId));
  ASSERT_TRUE(pLift);
  EXPECT_FALSE(pLift->carriesCreation());
  EXPECT_EQ(bodyOf(700), m_pA);
  EXPECT_EQ(bodyOf(710), m_pB);
  EXPECT_FALSE(m_pA->wantsDestruction());
}

using F = LiftRequestTest;
INSTANTIATE_TEST_SUITE_P(
    CreateLift, EmptyLiftTest,
    ::testing::Values(EmptyLiftCase{"NoBody", [](F&) { return 0; }},
                      EmptyLiftCase{"MissingBody", [](F&) { return 99; }},
                      EmptyLiftCase{"StandsOnTheGround",
                                    [](F& t) {
                                      // A static body joined to the creation keeps all of it where it is.
                                      std::shared_ptr<RigidBody> pGround = t.addBody(72, Vec3(0.0f), true);
                                      t.addBlock(pGround, 720, Vec3i(0, 0, 0));
                                      auto pJoint = std::make_shared<SpringJoint>(78, kBlock, 0u);
                                      NetObj::setSelf(pJoint);
                                      pJoint->setBodyA(pGround);
                                      pJoint->setChildShapeA(720);
                                      pJoint->setChildShapeB(700);
                                      t.m_pCreations->addJoint(pJoint);
                                      t.m_pCreations->getChildShape(720)->addJoint(78, Vec3i(0, 0, 1));
                                      t.m_pCreations->getChildShape(700)->addJoint(78, Vec3i(0, 0, 0));
                                      // The static body is two joints away from the named one: 71
                                      // to 70 over bearing 77, then 70 to 72 over spring 78.
                                      // Looking just at the direct neighbours of body 71 would
                                      // miss it.
                                      return 71;
                                    }},
                      EmptyLiftCase{"BodyInAnotherWorld",
                                    [](F& t) {
                                      // Both bodies move, so the creation is whole but stands in a
                                      // world other than the owner's.
                                      t.m_pA->setWorldId(kWorld + 1);
                                      t.m_pB->setWorldId(kWorld + 1);
                                      return 70;
                                    }},
                      EmptyLiftCase{"ShapeForbidsLifting",
                                    [](F& t) {
                                      // Restrictions are switched on before the flag is set; the
                                      // case is about what they do while enabled.
                                      t.m_pGameScript->m_gameClass.bEnableRestrictions = 1;
                                      // Set on the shape's definition, so it covers both blocks at
                                      // once.
                                      t.forbidByDefinition(kBlock, ShapeRestriction::Lift);
                                      return 70;
                                    }},
                      EmptyLiftCase{"BodyForbidsLiftingWithRestrictionsOn",
                                    [](F& t) {
                                      t.m_pGameScript->m_gameClass.bEnableRestrictions = 1;
                                      // The flag sits on body 71 while the request names 70: one
                                      // forbidding body keeps the whole creation down.
                                      t.m_pB->m_uRestrictions = ShapeRestriction::Lift;
                                      return 70;
                                    }}),
    NameField<&EmptyLiftCase::szName>());

TEST_F(LiftRequestTest, OutOfBoundsOrWorldlessRequestsCreateNoLift) {
  // Each of the four records differs from a working one in a single field, so the refusal can be
  // put down to that field. Level 1 works elsewhere; 21 and -1 lie outside the range.
  CreateLiftRecord tooHigh = liftRecord(70);
  tooHigh.iHeight = 21;
  CreateLiftRecord belowGround = liftRecord(70);
  belowGround.iHeight = -1;
  CreateLiftRecord farAway = liftRecord(70);
  // About 1.07 billion cells, far beyond any world but still a valid int32_t; the offset below
  // tests the same size in the negative direction.
  farAway.position.x = 1 << 30;
  CreateLiftRecord farOffset = liftRecord(70);
  farOffset.offset.z = -(1 << 30);
  for (const CreateLiftRecord& r : {tooHigh, belowGround, farAway, farOffset})
    EXPECT_FALSE(LiftRequests::createLift(m_handler.context(kOwner), r));
  EXPECT_FALSE(LiftRequests::createLift(m_handler.context(0x999), liftRecord(70))); // no client entry
  // Comes last because the owner's world is gone for the rest of the test; the player still refers
  // to it.
  m_pWorlds->removeWorld(kWorld);
  EXPECT_FALSE(LiftRequests::createLift(m_handler.context(kOwner), liftRecord(70)));
  // Covers all six refused requests together.
  EXPECT_TRUE(m_pLifts->getLifts().empty());
  EXPECT_TRUE(logged("A client tried to create a lift in a non-existent world: 4"));
  EXPECT_EQ(bodyOf(700), m_pA);
}

TEST_F(LiftRequestTest, OnlyTheOwnerSteersItsLift) {
  std::shared_ptr<Lift> pLift = LiftRequests::createLift(m_handler.context(kOwner), liftRecord(70));
  ASSERT_TRUE(pLift && pLift->carriesCreation());
  // The payload is the lift id followed by a signed step: 1 asks for up, -1 for down.
  const auto liftData = [&](int32_t iStep) {
    BitStream s;
    s.Write(uint32_t(pLift->getId()));
    s.Write(iStep);
    return s;
  };
  BitStream fromOther = liftData(1);
  EXPECT_FALSE(send(ID_R_LIFT_DATA_CLIENT2SERVER, kOther, fromOther));
  // Still 0, so the refused step was not stored before the owner check.
  EXPECT_EQ(pLift->getRequestedStep(), 0);
  BitStream fromOwner = liftData(-1);
  EXPECT_TRUE(send(ID_R_LIFT_DATA_CLIENT2SERVER, kOwner, fromOwner));
  EXPECT_EQ(pLift->getRequestedStep(), -1);
  // Ends after the lift id; with the step missing the request has to fail, although the sender is
  // the owner.
  BitStream cut;
  cut.Write(uint32_t(pLift->getId()));
  EXPECT_FALSE(send(ID_R_LIFT_DATA_CLIENT2SERVER, kOwner, cut));
}

TEST_F(LiftRequestTest, OnlyTheOwnerTakesItsCreationBackAndTheLiftStaysEmpty) {
  std::shared_ptr<Lift> pLift = LiftRequests::createLift(m_handler.context(kOwner), liftRecord(70));
  ASSERT_TRUE(pLift && pLift->carriesCreation());
  // A copy, not a reference: collecting empties the lift's own set, and the shared pointers here
  // keep the bodies readable afterwards.
  const std::set<std::shared_ptr<RigidBody>> setOnLift = pLift->getBodies();
  ASSERT_EQ(setOnLift.size(), 2u);
  // The joint and the shapes are held for the same reason. Once collected, the managers no longer
  // return them, but their destruction marks can still be checked.
  std::shared_ptr<Joint> pBearing = m_pCreations->getJoint(77);
  ASSERT_TRUE(pBearing);
  const std::vector<std::shared_ptr<ChildShape>> vecShapes = {m_pCreations->getChildShape(700),
                                                              m_pCreations->getChildShape(710)};
  // Gives the other player somewhere to put items, so that the refusal below cannot come from a
  // lack of inventory.
  Container* pOthersInventory = m_pContainers->createContainer(kInventory + 1, 4, 256);

  // Another player's request, and one naming no lift, change nothing and are logged by client.
  BitStream byOther = collectRequest(pLift->getId());
  EXPECT_FALSE(send(ID_R_LIFT_COLLECT_CLIENT2SERVER, kOther, byOther));
  EXPECT_TRUE(
      logged("Client " + std::to_string(kOther) + " asked for lift " + std::to_string(pLift->getId())));
  // No lift carries this id, as the test has created just one.
  BitStream missing = collectRequest(pLift->getId() + 100);
  EXPECT_FALSE(send(ID_R_LIFT_COLLECT_CLIENT2SERVER, kOwner, missing));
  EXPECT_TRUE(logged("Client " + std::to_string(kOwner) + " asked to collect the creation of lift"));
  // Nothing was taken off and put back: the lift holds the very same bodies as before the two
  // refused requests.
  EXPECT_EQ(pLift->getBodies(), setOnLift);
  for (const auto& pBody : setOnLift)
    EXPECT_FALSE(pBody->wantsDestroyOrUnload());
  EXPECT_EQ(bodyOf(700)->m_iLiftId, int32_t(pLift->getId()));
  EXPECT_TRUE(m_pCreations->getJoint(77));
  EXPECT_TRUE(m_pInventory->isEmpty());
  EXPECT_TRUE(pOthersInventory->isEmpty());

  BitStream byOwner = collectRequest(pLift->getId());
  ASSERT_TRUE(send(ID_R_LIFT_COLLECT_CLIENT2SERVER, kOwner, byOwner));
  // Two blocks and the bearing between them, to the owner only.
  EXPECT_EQ(m_pInventory->count(kBlock), 2);
  EXPECT_EQ(m_pInventory->count(kBearing), 1);
  EXPECT_TRUE(pOthersInventory->isEmpty());
  // An alert is sent when the items do not all fit, so success stays silent.
  EXPECT_TRUE(takeAlerts(kOwner).empty());
  // The creation is gone: every body, shape and joint marked for destruction, nothing left on the lift.
  EXPECT_TRUE(pLift->getBodies().empty());
  // The shapes have already left the bodies, although the bodies themselves wait for destruction.
  for (const auto& pBody : setOnLift) {
    EXPECT_TRUE(pBody->wantsDestruction());
    EXPECT_TRUE(m_pCreations->getBodyChildShapes(pBody->getBodyId()).empty());
  }
  for (const auto& pShape : vecShapes) {
    EXPECT_TRUE(pShape->wantsDestruction());
    // The id is free in the manager while the object lives on through vecShapes.
    EXPECT_FALSE(m_pCreations->getChildShape(pShape->getId()));
  }
  EXPECT_TRUE(pBearing->wantsDestruction());
  EXPECT_FALSE(m_pCreations->getJoint(77));
  // Not released: nothing of it is left standing as a dynamic body.
  for (const auto& pBody : m_pCreations->getBodiesInWorld(kWorld))
    EXPECT_TRUE(pBody->wantsDestruction());
  // Collecting takes the creation, not the lift, which can be used again.
  EXPECT_FALSE(pLift->wantsDestruction());
  EXPECT_EQ(m_pLifts->getLift(pLift->getId()), pLift);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
  EXPECT_TRUE(m_console.asserts().empty());
}

TEST_F(LiftRequestTest, ChestsAndStacksComeBackWithWhatTheyHold) {
  addChest(701, 300, 7);
  addStack(702, 301);
  m_pContainers->removeContainer(kInventory);
  // The creation breaks up into blocks, a bearing, the chest part, ore and the stack item, one
  // kind more than the usual four slots hold. The old pointer went with its container, so
  // m_pInventory is set again.
  m_pInventory = m_pContainers->createContainer(kInventory, 8, 256); // room for five kinds
  std::shared_ptr<Lift> pLift = LiftRequests::createLift(m_handler.context(kOwner), liftRecord(70));
  ASSERT_TRUE(pLift && pLift->carriesCreation());
  ASSERT_TRUE(LiftRequests::collectLift(m_handler.context(kOwner), pLift->getId()));
  EXPECT_EQ(m_pInventory->count(kChestPart), 1);
  EXPECT_EQ(m_pInventory->count(kOre), 7);
  // The stack counts as its quantity of ten, not as one placed part.
  EXPECT_EQ(m_pInventory->count(kStack), 10);
  EXPECT_EQ(m_pInventory->count(kBlock), 2);
  EXPECT_EQ(m_pInventory->count(kBearing), 1);
  // The ore has been moved, so the chest's container has to go too, and so do both controllers.
  EXPECT_FALSE(m_pContainers->getContainer(kChest));
  EXPECT_FALSE(m_pCreations->getController(300));
  EXPECT_FALSE(m_pCreations->getController(301));
}

// Differs from addChest in the controller: a ChestController, which holds its container id in
// m_uContainerId, where the SimpleController there uses m_iContainerId.
TEST_F(LiftRequestTest, AChestComesBackWithTheContainerItsRecordNames) {
  // A chest as the save or the host's records bring it: its container named by the chest itself.
  auto pShape = addBlock(m_pA, 701, Vec3i(1, 0, 0), kChestPart);
  auto pChest = std::make_shared<ChestController>(300);
  NetObj::setSelf(pChest);
  // Ore in slot 0 here and in slot 1 in addChest, so between them the tests read both slots of a
  // two-slot chest.
  m_pContainers->createContainer(kChest, 2, 256)->setSlot(0, ContainerSlot{kOre, 4});
  pChest->m_uContainerId = kChest;
  pShape->m_uControllerId = 300;
  m_pCreations->addController(300, pChest);
  std::shared_ptr<Lift> pLift = LiftRequests::createLift(m_handler.context(kOwner), liftRecord(70));
  ASSERT_TRUE(pLift && pLift->carriesCreation());
  ASSERT_TRUE(LiftRequests::collectLift(m_handler.context(kOwner), pLift->getId()));
  EXPECT_EQ(m_pInventory->count(kChestPart), 1);
  EXPECT_EQ(m_pInventory->count(kOre), 4);
  EXPECT_FALSE(m_pContainers->getContainer(kChest));
}

TEST_F(LiftRequestTest, AShapeGroupComesBackAsItsRootAlone) {
  // A kit placed as a chest with a block and the bearing to the upper block: worth the chest.
  addChest(701, 300, 0);
  auto pGroup = std::make_shared<ShapeGroup>(60);
  NetObj::setSelf(pGroup);
  // Membership is written at both ends: the group lists its shapes and joint, and each of them
  // carries the group's id. The root is marked by its flag and by m_iRootId.
  pGroup->m_iRootId = 701;
  pGroup->m_vecChildIds = {701, 700};
  pGroup->m_vecJointIds = {77};
  m_pCreations->getChildShape(701)->m_bShapeGroupRoot = true;
  for (uint32_t uShape : {701u, 700u})
    m_pCreations->getChildShape(uShape)->m_iShapeGroupId = 60;
  m_pCreations->getJoint(77)->m_iShapeGroupId = 60;
  m_pCreations->addShapeGroup(pGroup);
  std::shared_ptr<Lift> pLift = LiftRequests::createLift(m_handler.context(kOwner), liftRecord(70));
  ASSERT_TRUE(pLift && pLift->carriesCreation());

  ASSERT_TRUE(LiftRequests::collectLift(m_handler.context(kOwner), pLift->getId()));
  EXPECT_EQ(m_pInventory->count(kChestPart), 1);
  // Two blocks were lifted, but 700 is inside the group and is covered by the chest; 710 is paid
  // back as itself.
  EXPECT_EQ(m_pInventory->count(kBlock), 1); // the upper block, outside the group
  // Bearing 77 is one of the group's joints and is covered by the root too.
  EXPECT_EQ(m_pInventory->count(kBearing), 0);
  EXPECT_FALSE(m_pCreations->getShapeGroup(60));
  EXPECT_TRUE(pGroup->wantsDestruction());
  EXPECT_TRUE(pLift->getBodies().empty());
}

// One reason for a collect request to fail, with what the owner sees and what the console shows.
struct NotCollectedCase {
  const char* szName;
  std::function<void(LiftRequestTest&)> fnSetUp; // before the creation goes on the lift
  bool bAlert;                                   // "#{ALERT_UNABLE_TO_COLLECT_ALL}" to the owner
  // Cases about room or a missing inventory leave this at its default; the two about restrictions
  // replace it.
  const char* szLog = "could not take the creation of lift";
};

class NotCollectedTest : public LiftRequestTest, public ::testing::WithParamInterface<NotCollectedCase> {};

TEST_P(NotCollectedTest, TheCreationStaysOnTheLiftAndNoItemMoves) {
  // Has to run before the lift is made, since some cases add parts to body 70 that must be lifted
  // with it.
  GetParam().fnSetUp(*this);
  std::shared_ptr<Lift> pLift = LiftRequests::createLift(m_handler.context(kOwner), liftRecord(70));
  // Also shows that the case does not stop the lifting itself: a ban on erasing still lets a
  // creation be carried.
  ASSERT_TRUE(pLift && pLift->carriesCreation());
  const std::set<std::shared_ptr<RigidBody>> setOnLift = pLift->getBodies();
  // Slots are copied by value, so the later comparison is made against the state before the
  // request.
  std::vector<ContainerSlot> vecBefore;
  for (uint16_t u = 0; u < m_pInventory->getSize(); ++u)
    vecBefore.push_back(m_pInventory->getSlot(u));
  const Container* pChest = m_pContainers->getContainer(kChest);
  // Without a chest in the case there is no container 400, and the count stays 0.
  const int64_t iOre = pChest ? pChest->count(kOre) : 0;

  BitStream request = collectRequest(pLift->getId());
  EXPECT_FALSE(send(ID_R_LIFT_COLLECT_CLIENT2SERVER, kOwner, request));
  EXPECT_EQ(pLift->getBodies(), setOnLift);
  for (const auto& pBody : setOnLift) {
    // Being in the set is not enough: a body already marked would vanish later, and a dynamic one
    // would have been let go.
    EXPECT_FALSE(pBody->wantsDestroyOrUnload());
    EXPECT_TRUE(pBody->isStaticBody());
  }
  for (uint32_t uShape : {700u, 710u}) {
    ASSERT_TRUE(m_pCreations->getChildShape(uShape));
    EXPECT_FALSE(m_pCreations->getChildShape(uShape)->wantsDestroyOrUnload());
    EXPECT_TRUE(setOnLift.count(bodyOf(uShape)));
  }
  ASSERT_TRUE(m_pCreations->getJoint(77));
  EXPECT_FALSE(m_pCreations->getJoint(77)->wantsDestroyOrUnload());
  // Comparing slot by slot finds an item that was moved to another slot, or given and taken back
  // elsewhere, where totals would look the same.
  for (uint16_t u = 0; u < m_pInventory->getSize(); ++u) {
    EXPECT_EQ(m_pInventory->getSlot(u).uuid, vecBefore[u].uuid);
    EXPECT_EQ(m_pInventory->getSlot(u).uQuantity, vecBefore[u].uQuantity);
  }
  if (pChest) {
    EXPECT_EQ(m_pContainers->getContainer(kChest)->count(kOre), iOre);
  }
  EXPECT_EQ(takeAlerts(kOwner), GetParam().bAlert ? std::vector<std::string>{"#{ALERT_UNABLE_TO_COLLECT_ALL}"}
                                                  : std::vector<std::string>{});
  // The console line starts with the client's id, so a log from another player's request would not
  // match.
  EXPECT_TRUE(logged("Client " + std::to_string(kOwner) + " " + GetParam().szLog));
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
}

// The counterpart to paying back: with limited items off the creation is still destroyed and the
// empty inventory stays empty, without an alert.
TEST_F(LiftRequestTest, WithoutLimitedItemsTheCreationGoesAndNothingIsGiven) {
  m_pGameScript->m_gameClass.bEnableLimitedInventory = 0;
  std::shared_ptr<Lift> pLift = LiftRequests::createLift(m_handler.context(kOwner), liftRecord(70));
  ASSERT_TRUE(pLift && pLift->carriesCreation());
  const std::set<std::shared_ptr<RigidBody>> setOnLift = pLift->getBodies();

  BitStream byOwner = collectRequest(pLift->getId());
  ASSERT_TRUE(send(ID_R_LIFT_COLLECT_CLIENT2SERVER, kOwner, byOwner));
  EXPECT_TRUE(pLift->getBodies().empty());
  for (const auto& pBody : setOnLift)
    EXPECT_TRUE(pBody->wantsDestruction());
  EXPECT_FALSE(m_pCreations->getChildShape(700));
  EXPECT_FALSE(m_pCreations->getJoint(77));
  EXPECT_TRUE(m_pInventory->isEmpty());
  EXPECT_TRUE(takeAlerts(kOwner).empty());
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
}

INSTANTIATE_TEST_SUITE_P(
    CollectLift, NotCollectedTest,
    ::testing::Values(NotCollectedCase{"InventoryFull",
                                       [](F& t) {
                                         // All four slots hold a full stack of a foreign item, so
                                         // not even the first block fits.
                                         for (uint16_t u = 0; u < 4; ++u)
                                           t.m_pInventory->setSlot(u, ContainerSlot{kFiller, 256});
                                       },
                                       true},
                      NotCollectedCase{"RoomForTheBlocksButNotTheBearing",
                                       [](F& t) {
                                         for (uint16_t u = 0; u < 3; ++u)
                                           t.m_pInventory->setSlot(u, ContainerSlot{kFiller, 256});
                                         // The last slot has room for exactly the two blocks, 254
                                         // + 2 = 256, and then nothing is left for the bearing.
                                         // Blocks that were put in on the way have to be taken out
                                         // again.
                                         t.m_pInventory->setSlot(3, ContainerSlot{kBlock, 254});
                                       },
                                       true},
                      NotCollectedCase{"RoomForThePartsButNotTheChestsOre",
                                       [](F& t) {
                                         t.addChest(701, 300, 7);
                                         // Each part finds a started stack to join: two blocks on
                                         // one, the bearing and the chest part on theirs. The
                                         // seven ore have neither a stack nor a free slot, so what
                                         // lies inside a chest can refuse the whole request.
                                         t.m_pInventory->setSlot(0, ContainerSlot{kBlock, 1});
                                         t.m_pInventory->setSlot(1, ContainerSlot{kBearing, 1});
                                         t.m_pInventory->setSlot(2, ContainerSlot{kChestPart, 1});
                                         t.m_pInventory->setSlot(3, ContainerSlot{kFiller, 256});
                                       },
                                       true},
                      NotCollectedCase{"NoInventory",
                                       [](F& t) {
                                         // The player still names container 300, which no longer
                                         // exists.
                                         t.m_pContainers->removeContainer(kInventory);
                                         // A container with another id, so that the shared test
                                         // has slots to compare after the old pointer is gone.
                                         t.m_pInventory =
                                             t.m_pContainers->createContainer(kInventory + 50, 4, 256);
                                       },
                                       false},
                      // Taking it back erases every shape: what may not be erased keeps the whole creation.
                      NotCollectedCase{"AShapeForbidsErasing",
                                       [](F& t) {
                                         t.m_pGameScript->m_gameClass.bEnableRestrictions = 1;
                                         t.forbidByDefinition(kBlock, ShapeRestriction::Erase);
                                       },
                                       false, "may not take the creation of lift"},
                      NotCollectedCase{"ABodyForbidsErasingWithRestrictionsOn",
                                       [](F& t) {
                                         t.m_pGameScript->m_gameClass.bEnableRestrictions = 1;
                                         // Body 71 alone carries the flag, yet the whole creation
                                         // stays, as it is taken back entirely or not at all.
                                         t.m_pB->m_uRestrictions = ShapeRestriction::Erase;
                                       },
                                       false, "may not take the creation of lift"}),
    NameField<&NotCollectedCase::szName>());

TEST_F(LiftRequestTest, WhatTouchedADismantledShapeIsWoken) {
  TestScene scene(kWorld);
  // Connects the lift manager to this test's physics scene. The lambda holds the scene by
  // reference, so it may be called just while this test runs.
  m_pLifts->m_fnWakeBodiesTouching = [&](uint16_t uWorldId, btCollisionObject* pProbe) {
    if (uWorldId == kWorld) scene.physics().wakeBodiesTouching(pProbe);
  };
  std::shared_ptr<Lift> pLift = LiftRequests::createLift(m_handler.context(kOwner), liftRecord(70));
  ASSERT_TRUE(pLift && pLift->carriesCreation());
  // The lower block fills (2..2.25, 2..2.25, 0.75..1) m, the upper one 0.5 m above it. A box leans on
  // each side of the lower block and one rests on the upper; one more stands well away.
  ASSERT_EQ(bodyOf(700)->getGridOrigin(), Vec3(2.0f, 2.0f, 0.75f));
  auto pBeside = scene.addBody(501, scene.compoundBox(0.1f, 0.1f, 0.1f), at(2.4f, 2.125f, 0.875f), 1.0f);
  // The upper block spans z 1.25 to 1.5 m, which puts this box's centre 0.15 m above it; the box
  // beside the lower block has the same distance to its face at x = 2.25 m.
  auto pAbove = scene.addBody(502, scene.compoundBox(0.1f, 0.1f, 0.1f), at(2.125f, 2.125f, 1.65f), 1.0f);
  auto pAway = scene.addBody(503, scene.compoundBox(0.1f, 0.1f, 0.1f), at(5.0f, 5.0f, 0.875f), 1.0f);
  for (const auto& pBox : {pBeside, pAbove, pAway}) {
    // Put to sleep by hand, because a body that was awake from the start would pass the wake
    // checks without being woken.
    pBox->m_pDynamicsWorldRigidBody->setActivationState(ISLAND_SLEEPING);
    ASSERT_FALSE(pBox->m_pDynamicsWorldRigidBody->isActive());
  }
  ASSERT_TRUE(LiftRequests::collectLift(m_handler.context(kOwner), pLift->getId()));
  EXPECT_TRUE(pBeside->m_pDynamicsWorldRigidBody->isActive());
  EXPECT_TRUE(pAbove->m_pDynamicsWorldRigidBody->isActive());
  // Waking is limited to what touches the dismantled shapes; a call that woke the whole world
  // would fail here.
  EXPECT_FALSE(pAway->m_pDynamicsWorldRigidBody->isActive());
}

TEST_F(LiftRequestTest, RemovingALiftLetsGoOfItsCreationOnlyForItsOwner) {
  std::shared_ptr<Lift> pLift = LiftRequests::createLift(m_handler.context(kOwner), liftRecord(70));
  ASSERT_TRUE(pLift);
  ShapeTargetRecord record;
  // With the target type Lift this field carries the lift's id, not that of a body.
  record.uBodyId = pLift->getId();
  record.uTargetType = BuildTarget::Lift;
  EXPECT_FALSE(RemovePaintRequests::removeShape(m_handler.context(kOther), record));
  EXPECT_FALSE(pLift->wantsDestruction());
  // The refused request must not drop the creation either, so the bodies are counted as well as
  // the mark.
  EXPECT_EQ(pLift->getBodies().size(), 2u);
  EXPECT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kOwner), record));
  EXPECT_TRUE(pLift->wantsDestruction());
  EXPECT_TRUE(pLift->getBodies().empty());
  // Let go, not destroyed: the upper block is found in a body that moves freely again.
  EXPECT_TRUE(bodyOf(710)->isDynamicBody());
}

TEST_F(LiftRequestTest, ABlockOnAnEmptyOwnLiftStartsACreationThere) {
  std::shared_ptr<Lift> pLift = LiftRequests::createLift(m_handler.context(kOwner), liftRecord(0));
  ASSERT_TRUE(pLift);
  // Three blocks, so that later refusals can be told apart from a lack of items.
  m_pInventory->setSlot(0, ContainerSlot{kBlock, 3});
  CreateShapeRecord build;
  build.uTargetId = pLift->getId();
  build.uTargetType = BuildTarget::Lift;
  build.shapeUuid = kBlock;
  // The cell is split into a body origin on a multiple of 16 and a local rest: 33 = 32 + 1, -17 =
  // -16 - 1, 12 = 0 + 12. Rounding down would turn -17 into -32 + 15, so the negative value shows
  // which way the cut goes.
  build.position = Vec3i(33, -17, 12);
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kOwner), build));
  ASSERT_EQ(pLift->getBodies().size(), 1u);
  std::shared_ptr<RigidBody> pBody = *pLift->getBodies().begin();
  EXPECT_TRUE(pBody->isStaticBody());
  EXPECT_EQ(pBody->m_iLiftId, int32_t(pLift->getId()));
  EXPECT_EQ(pBody->getGridOrigin(), Vec3(32.0f, -16.0f, 0.0f) * 0.25f); // cut toward zero to 16 cells
  // Has to hold before index 0 is read below.
  ASSERT_EQ(m_pCreations->getBodyChildShapes(pBody->getBodyId()).size(), 1u);
  EXPECT_EQ(m_pCreations->getBodyChildShapes(pBody->getBodyId())[0]->getPosition(), Vec3i(1, -1, 12));
  EXPECT_EQ(m_pInventory->count(kBlock), 2);

  // The lift now carries a creation: a second start there is refused and costs nothing; so is
  // a start on another player's lift.
  EXPECT_FALSE(BuildRequests::createShape(m_handler.context(kOwner), build));
  // Made by the other player and left empty, so its owner is the reason for the refusal.
  std::shared_ptr<Lift> pOthers = LiftRequests::createLift(m_handler.context(kOther), liftRecord(0));
  ASSERT_TRUE(pOthers);
  build.uTargetId = pOthers->getId();
  EXPECT_FALSE(BuildRequests::createShape(m_handler.context(kOwner), build));
  EXPECT_FALSE(pOthers->carriesCreation());
  EXPECT_EQ(m_pInventory->count(kBlock), 2);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
}

TEST_F(LiftRequestTest, AShapeAimedAtALiftThatCarriesACreationIsRefusedWithNothingSpent) {
  std::shared_ptr<Lift> pLift = LiftRequests::createLift(m_handler.context(kOwner), liftRecord(70));
  ASSERT_TRUE(pLift && pLift->carriesCreation());
  m_pInventory->setSlot(0, ContainerSlot{kBlock, 3});
  // Well clear of the creation's cells: only the lift's load refuses it.
  m_pCharacters->getCharacter(11)->m_position = Vec3(22.0f, 22.0f, 10.0f); // by the lift
  CreateShapeRecord build;
  build.uTargetId = pLift->getId();
  build.uTargetType = BuildTarget::Lift;
  build.shapeUuid = kBlock;
  build.position = Vec3i(90, 90, 40);
  EXPECT_FALSE(BuildRequests::createShape(m_handler.context(kOwner), build));
  EXPECT_EQ(pLift->getBodies().size(), 2u);
  EXPECT_EQ(m_pInventory->count(kBlock), 3);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
  EXPECT_TRUE(m_console.contains("Failed to create shape {" + kBlock.toString() + "}"));
}

TEST_F(LiftRequestTest, AShapeAtAFreeJointEndOfALiftedCreationStaysOnTheLift) {
  // Building at a joint end needs the bearing's shape data, which the other tests get along
  // without.
  define(kBearing, ShapeFlag::Bearing | ShapeFlag::BoxCollision, 0x102030FFu);
  std::shared_ptr<Lift> pLift = LiftRequests::createLift(m_handler.context(kOwner), liftRecord(70));
  ASSERT_TRUE(pLift && pLift->carriesCreation());
  // Looked up after lifting, because the new joint has to hang on the body that stands on the lift
  // and not on the replaced m_pA.
  std::shared_ptr<RigidBody> pLifted = bodyOf(700);
  ASSERT_TRUE(pLifted->isStaticBody());
  // A second bearing on the lifted body whose far side is still free.
  auto pFree = std::make_shared<RotationalJoint>(78, kBearing, 0u);
  NetObj::setSelf(pFree);
  // Side A alone is filled in, which leaves the joint incomplete until a shape is built at its far
  // end.
  pFree->setBodyA(pLifted);
  pFree->setChildShapeA(700);
  // The joint sits in the cell next to block 700 and points away from it along +X.
  pFree->m_posA = Vec3i(1, 0, 0);
  pFree->m_zAxisA = Vec3i(1, 0, 0);
  // The shape records the joint at its cell, as in SetUp; here there is no second shape yet to
  // record it too.
  m_pCreations->getChildShape(700)->addJoint(78, Vec3i(1, 0, 0));
  m_pCreations->addJoint(pFree);
  m_pInventory->setSlot(0, ContainerSlot{kBlock, 3});
  CreateShapeRecord build;
  build.uTargetType = BuildTarget::Body;
  build.uTargetId = uint32_t(pLifted->getBodyId());
  build.uTargetShapeId = 700;
  build.shapeUuid = kBlock;
  // The same cell as the joint's, and the target is the lifted body rather than the lift, so the
  // load on the lift does not refuse this request.
  build.position = Vec3i(1, 0, 0);
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kOwner), build));
  // The request has filled in side B, whose shape id leads to the new block below.
  ASSERT_TRUE(pFree->isComplete());
  std::shared_ptr<ChildShape> pHung = m_pCreations->getChildShape(pFree->m_uShapeBId);
  ASSERT_TRUE(pHung);
  std::shared_ptr<RigidBody> pHanging = pHung->getBody();
  ASSERT_TRUE(pHanging);
  // A shape behind a joint gets a body of its own instead of joining the one that hosts the joint.
  EXPECT_NE(pHanging, pLifted);
  // Carried with the rest, not falling off the lift as a dynamic body.
  EXPECT_TRUE(pHanging->isStaticBody());
  EXPECT_EQ(pHanging->m_iLiftId, int32_t(pLift->getId()));
  // The link has to exist in both directions: the body names the lift, and the lift lists the
  // body, or it would be left behind when the lift lets its creation go.
  EXPECT_EQ(pLift->getBodies().count(pHanging), 1u);
  EXPECT_EQ(m_pInventory->count(kBlock), 2);
}

} // namespace

} // namespace lift_request_tests
