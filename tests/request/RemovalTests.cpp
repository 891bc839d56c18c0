// Removal on the host beyond single blocks: a body that came apart is split, shape groups go as a
// whole, carry-capable parts go to the player's hands, part containers are emptied, and the joints
// of a cut block follow the pieces that stay.
#include "RequestTestWorld.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "creation/ShapeGroup.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllers.h"
#include "support/CaseNames.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace removal_tests {

namespace {

constexpr uint64_t kUser = 0x2200003;
constexpr uint16_t kWorld = 3;
// The fixture creates the inventory and carry containers. The chest id is free until a test
// creates that container and hangs it on a part's controller.
constexpr int32_t kInventory = 200, kCarry = 201, kChest = 202;
const Uuid kBlock = Uuid::fromString("c0000000-0000-4000-8000-000000000001");
const Uuid kCrate = Uuid::fromString("c0000000-0000-4000-8000-000000000002");
const Uuid kBearing = Uuid::fromString("c0000000-0000-4000-8000-000000000003");
const Uuid kOre = Uuid::fromString("c0000000-0000-4000-8000-000000000004");
const Uuid kFiller = Uuid::fromString("c0000000-0000-4000-8000-000000000005");
const Uuid kStack = Uuid::fromString("c0000000-0000-4000-8000-000000000006");
constexpr uint32_t kDefaultColor = 0x445566FFu, kGreen = 0x00FF00FFu;

// Gives each test one world, one player with an inventory and a carry container, and an empty body
// 70. Tests build shapes, joints, groups and controllers straight into the managers, call
// RemovePaintRequests directly with the player's context, then read the containers and managers to
// see what was paid and what is left.
class RemovalTest : public RequestTestWorld {
public:
  void SetUp() override {
    define(kBlock, ShapeFlag::Block, kDefaultColor);
    define(kCrate, ShapeFlag::CarryItem, kDefaultColor);
    define(kBearing, ShapeFlag::Bearing, kDefaultColor);
    // Most tests measure a removal by what lands in the player's containers, so this is set before
    // anything is built.
    m_pGameScript->m_gameClass.bEnableLimitedInventory = 1;
    m_pWorlds->addWorld(std::make_shared<World>(kWorld));
    m_pPlayer = addPlayer(1, kUser, 9, kWorld, kInventory, kCarry);
    // Four slots is a number the tests count on: filling three of them with 256 leaves exactly one
    // slot for everything a removal pays.
    m_pInventory = m_pContainers->createContainer(kInventory, 4, 256);
    m_pCarry = m_pContainers->createContainer(kCarry, 4, 256);
    m_comm.addClient(kUser);
    m_pBody = addBody(70);
  }

  // Hides the inherited addBody, so the base version has to be called by its qualified name; an
  // unqualified call with two arguments would not compile here.
  std::shared_ptr<RigidBody> addBody(uint32_t uId) { return HostManagers::addBody(uId, kWorld); }
  // The size is an extent in cells: size (5, 1, 1) at the origin covers x 0 to 4. Without a body
  // the shape goes on body 70.
  std::shared_ptr<ChildShape> addShape(uint32_t uId, const Uuid& uuid, const Vec3i& position,
                                       const Vec3i& size, const std::shared_ptr<RigidBody>& pBody = nullptr) {
    return addChildShape(pBody ? pBody : m_pBody, uId, uuid, position, size, kDefaultColor);
  }
  // Makes a bearing with only its A side attached, so it is incomplete until a test sets shape B.
  // The link is kept on both ends: the joint stores the host's id and cell, and the host lists the
  // joint's id and the same cell. A removal that cuts the host has to keep the two in step.
  std::shared_ptr<Joint> addBearing(uint32_t uId, const std::shared_ptr<ChildShape>& pHost,
                                    const Vec3i& cell) {
    auto p = std::make_shared<RotationalJoint>(uId, kBearing, kDefaultColor);
    NetObj::setSelf(p);
    p->setBodyA(pHost->getBody());
    p->setChildShapeA(pHost->getId());
    p->m_posA = cell;
    pHost->addJoint(uId, cell);
    m_pCreations->addJoint(p);
    return p;
  }
  // Ties a controller to its part in both directions: the controller holds the shape, its id and
  // the host type, while the shape holds only the controller's id. The controller has no container
  // until a test sets m_iContainerId.
  std::shared_ptr<ControllerBase> addController(uint32_t uId, const std::shared_ptr<ChildShape>& pHost) {
    auto p = std::make_shared<ControllerBase>(uId, 19);
    NetObj::setSelf(p);
    p->m_pHostShape = pHost;
    p->m_uHostId = pHost->getId();
    p->m_uHostType = ControllerHost::ChildShape;
    pHost->m_uControllerId = uId;
    m_pCreations->addController(uId, p);
    return p;
  }
  // Targets one whole shape by id and leaves the area fields at their defaults. The body id has to
  // be given when the shape is not on body 70.
  ShapeTargetRecord shape(uint32_t uShapeId, uint32_t uBodyId = 70) const {
    ShapeTargetRecord r;
    r.uBodyId = uBodyId;
    r.uShapeId = uShapeId;
    r.uTargetType = BuildTarget::Body;
    return r;
  }
  // Targets a box of cells on body 70 instead of a shape, hence shape id 0. The start is included
  // and the end is not: (2, 0, 0) to (3, 1, 1) is the single cell at x = 2.
  ShapeTargetRecord area(const Vec3i& start, const Vec3i& end) const {
    ShapeTargetRecord r = shape(0);
    r.areaStart = start;
    r.areaEnd = end;
    return r;
  }
  // Waits for the queued checks before ticking, so the tick that applies the splits does not
  // depend on how fast the checks ran.
  void runSplitChecks() {
    m_pCreations->waitForSplitChecks();
    m_pCreations->tick(1);
  }

  std::shared_ptr<Player> m_pPlayer;
  // Both container pointers are borrowed from the container manager, which creates them in SetUp.
  Container* m_pInventory = nullptr;
  Container* m_pCarry = nullptr;
  std::shared_ptr<RigidBody> m_pBody;
};

TEST_F(RemovalTest, CuttingTheMiddleOfABarSplitsTheBodyOnTheNextTick) {
  // Cells x 0 to 4. Cutting x = 2 leaves x 0 to 1 and x 3 to 4, two pieces that no longer touch.
  addShape(80, kBlock, Vec3i(0, 0, 0), Vec3i(5, 1, 1));
  ASSERT_TRUE(
      RemovePaintRequests::removeShape(m_handler.context(kUser), area(Vec3i(2, 0, 0), Vec3i(3, 1, 1))));
  EXPECT_EQ(m_pInventory->count(kBlock), 1);
  // The removal itself only cuts the block; both pieces stay on body 70 until the split check has
  // been applied.
  ASSERT_EQ(m_pCreations->getBodyChildShapes(70).size(), 2u);
  runSplitChecks();
  const auto& vecLeft = m_pCreations->getBodyChildShapes(70);
  ASSERT_EQ(vecLeft.size(), 1u);
  std::shared_ptr<ChildShape> pOther;
  // The ids of the pieces are not known in advance, so low ids are searched for a live shape other
  // than the one still on body 70. The bound ends the search if there is none, and the assertion
  // below then fails.
  for (uint32_t uId = 1; uId < 100 && !pOther; ++uId)
    if (auto p = m_pCreations->getChildShape(uId); p && p != vecLeft[0]) pOther = p;
  ASSERT_TRUE(pOther);
  ASSERT_TRUE(pOther->getBody());
  EXPECT_NE(pOther->getBody(), m_pBody);
  EXPECT_EQ(pOther->getBody()->getWorldId(), kWorld);
}

TEST_F(RemovalTest, RemovingTheLastShapeMarksTheBodyForDestruction) {
  addShape(80, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1));
  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(80)));
  EXPECT_TRUE(m_pBody->wantsDestruction());
  // A body without shapes has nothing to split, so it must not be queued as well.
  EXPECT_EQ(m_pCreations->getQueuedSplitCheckCount(), 0u);
}

TEST_F(RemovalTest, AnyMemberOfAShapeGroupRemovesTheWholeGroupPaidThroughItsRoot) {
  auto pRoot = addShape(80, kCrate, Vec3i(0, 0, 0), Vec3i(1, 1, 1));
  auto pMember = addShape(81, kBlock, Vec3i(1, 0, 0), Vec3i(2, 1, 1));
  // Touches the root but is in no group, so it shows that removal goes by membership and not by
  // contact.
  auto pOutsider = addShape(82, kBlock, Vec3i(0, 1, 0), Vec3i(1, 1, 1));
  auto pJoint = addBearing(5, pMember, Vec3i(1, 1, 0));
  auto pGroup = std::make_shared<ShapeGroup>(60);
  NetObj::setSelf(pGroup);
  // Membership is stored twice, as id lists in the group and as a group id on each shape and
  // joint, and both have to agree.
  pGroup->m_iRootId = 80;
  pGroup->m_vecChildIds = {80, 81};
  pGroup->m_vecJointIds = {5};
  for (const auto& p : {pRoot, pMember})
    p->m_iShapeGroupId = 60;
  pRoot->m_bShapeGroupRoot = true;
  pJoint->m_iShapeGroupId = 60;
  m_pCreations->addShapeGroup(pGroup);
  m_pShapes->setGameMode(5); // no carrying in challenges: the crate goes to the inventory

  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(81)));
  EXPECT_EQ(m_pInventory->count(kCrate), 1);
  // The member is two blocks long and carries a bearing, yet neither is paid: the single crate of
  // the root stands for the whole group.
  EXPECT_EQ(m_pInventory->count(kBlock), 0);
  EXPECT_EQ(m_pInventory->count(kBearing), 0);
  EXPECT_FALSE(m_pCreations->getChildShape(80));
  EXPECT_FALSE(m_pCreations->getChildShape(81));
  EXPECT_FALSE(m_pCreations->getJoint(5));
  EXPECT_EQ(m_pCreations->getChildShape(82), pOutsider);
  EXPECT_FALSE(m_pCreations->getShapeGroup(60));
}

TEST_F(RemovalTest, ARootThatForbidsErasingProtectsTheWholeGroup) {
  const Uuid kLocked = Uuid::fromString("c0000000-0000-4000-8000-000000000007");
  define(kLocked, ShapeFlag::Block, kDefaultColor);
  forbidByDefinition(kLocked, ShapeRestriction::Erase);
  // The definition's erase restriction is paired with this game switch, so the test sets both.
  m_pGameScript->m_gameClass.bEnableRestrictions = 1;
  auto pRoot = addShape(80, kLocked, Vec3i(0, 0, 0), Vec3i(1, 1, 1));
  auto pMember = addShape(81, kBlock, Vec3i(1, 0, 0), Vec3i(1, 1, 1));
  auto pGroup = std::make_shared<ShapeGroup>(60);
  NetObj::setSelf(pGroup);
  pGroup->m_iRootId = 80;
  pGroup->m_vecChildIds = {80, 81};
  pRoot->m_iShapeGroupId = pMember->m_iShapeGroupId = 60;
  m_pCreations->addShapeGroup(pGroup);
  // The request names the unrestricted member, so the refusal has to come from looking up the
  // root's restriction.
  EXPECT_FALSE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(81)));
  EXPECT_EQ(m_pCreations->getChildShape(81), pMember);
  EXPECT_EQ(m_pInventory->count(kBlock), 0);
}

TEST_F(RemovalTest, AGroupsBlocksLeaveOnlyWithTheWholeGroupEvenAfterAnAreaPaint) {
  auto pRoot = addShape(80, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1));
  // Four cells, x 0 to 3 at y = 1. The area used below covers x 0 to 1, half of it, and leaves the
  // root at y = 0 alone.
  auto pMember = addShape(81, kBlock, Vec3i(0, 1, 0), Vec3i(4, 1, 1));
  auto pGroup = std::make_shared<ShapeGroup>(60);
  NetObj::setSelf(pGroup);
  pGroup->m_iRootId = 80;
  pGroup->m_vecChildIds = {80, 81};
  pRoot->m_iShapeGroupId = pMember->m_iShapeGroupId = 60;
  pRoot->m_bShapeGroupRoot = true;
  m_pCreations->addShapeGroup(pGroup);

  // Cut out of an area, the member would be paid as blocks and again through the root.
  EXPECT_FALSE(
      RemovePaintRequests::removeShape(m_handler.context(kUser), area(Vec3i(0, 1, 0), Vec3i(2, 2, 1))));
  EXPECT_EQ(pMember->getSize(), Vec3i(4, 1, 1));
  EXPECT_EQ(m_pInventory->count(kBlock), 0);

  // Painting half the member cuts it; the half outside the area stays a member of the group.
  ShapeTargetRecord paint = area(Vec3i(0, 1, 0), Vec3i(2, 2, 1));
  paint.uColor = kGreen;
  ASSERT_TRUE(RemovePaintRequests::paintShape(m_handler.context(kUser), paint));
  // The root, the painted half at x 0 to 1 and the unpainted half at x 2 to 3.
  ASSERT_EQ(m_pCreations->getBodyChildShapes(70).size(), 3u);
  for (const auto& p : m_pCreations->getBodyChildShapes(70)) {
    // Each piece needs both the group id and an entry in the group's list. A half missing from
    // either could be left behind, or paid separately, when the group is removed.
    EXPECT_EQ(p->m_iShapeGroupId, 60);
    EXPECT_NE(std::find(pGroup->m_vecChildIds.begin(), pGroup->m_vecChildIds.end(), int32_t(p->getId())),
              pGroup->m_vecChildIds.end());
  }

  // So the group still goes whole, paid once through its root, and nothing is left to pay again.
  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(81)));
  EXPECT_TRUE(m_pCreations->getBodyChildShapes(70).empty());
  // Five cells of block are gone, but only the root's one is paid.
  EXPECT_EQ(m_pInventory->count(kBlock), 1);
}

// One game mode and where the crate should end up: in the carry container if bCarried is set,
// otherwise in the inventory.
struct CarryCase {
  const char* szName;
  uint32_t uGameMode;
  bool bCarried;
};

class CarryTest : public RemovalTest, public ::testing::WithParamInterface<CarryCase> {};

TEST_P(CarryTest, CarryItemsGoToTheHandsWithColourAndContentsExceptInChallenges) {
  m_pShapes->setGameMode(GetParam().uGameMode);
  auto pCrate = addShape(80, kCrate, Vec3i(0, 0, 0), Vec3i(1, 1, 1));
  pCrate->setColor(kGreen);
  auto pController = addController(300, pCrate);
  Container* pChest = m_pContainers->createContainer(kChest, 2, 256);
  // Slot 0 is left empty, so the ore is found only if emptying the chest goes on past an empty
  // slot.
  pChest->setSlot(1, ContainerSlot{kOre, 7});
  pController->m_iContainerId = kChest;

  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(80)));
  EXPECT_FALSE(m_pCreations->getChildShape(80));
  // The controller and its container must go with the part, or they would remain with no shape
  // referring to them.
  EXPECT_FALSE(m_pCreations->getController(300));
  EXPECT_FALSE(m_pContainers->getContainer(kChest));
  Container* pGot = GetParam().bCarried ? m_pCarry : m_pInventory;
  Container* pNot = GetParam().bCarried ? m_pInventory : m_pCarry;
  EXPECT_EQ(pGot->count(kCrate), 1);
  EXPECT_EQ(pGot->count(kOre), 7);
  // Crate and ore travel together; nothing may be divided between hands and inventory.
  EXPECT_TRUE(pNot->isEmpty());
  if (GetParam().bCarried) {
    EXPECT_EQ(m_pCarry->getSlot(0).uuid, kCrate);
    // The colour is kept on the player, so it is checked there and not in the slot.
    EXPECT_EQ(m_pPlayer->m_uCarryColor, kGreen);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, CarryTest,
                         ::testing::Values(CarryCase{"Creative", 1, true}, CarryCase{"Survival", 14, true},
                                           CarryCase{"Challenge", 5, false},
                                           CarryCase{"ChallengeBuilder", 6, false}),
                         NameField<&CarryCase::szName>());

TEST_F(RemovalTest, FullHandsOrAnInventoryWithoutRoomForThePartsContentsKeepThePart) {
  auto pCrate = addShape(80, kCrate, Vec3i(0, 0, 0), Vec3i(1, 1, 1));
  auto pController = addController(300, pCrate);
  Container* pChest = m_pContainers->createContainer(kChest, 1, 256);
  pChest->setSlot(0, ContainerSlot{kOre, 7});
  pController->m_iContainerId = kChest;

  // One block in one of four slots already counts as full hands: the three empty slots do not
  // help. No mode has been set yet, so this half relies on the default mode being one with
  // carrying.
  m_pCarry->setSlot(0, ContainerSlot{kBlock, 1});
  EXPECT_FALSE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(80)));
  EXPECT_EQ(m_pCreations->getChildShape(80), pCrate);
  EXPECT_EQ(m_pCarry->count(kBlock), 1);

  // In a challenge the crate would go to the inventory, but its ore does not fit there.
  m_pShapes->setGameMode(5);
  // Slots 0 to 2 are full, which leaves slot 3. The crate alone would fit there, but then the 7
  // ore have no slot.
  for (uint16_t u = 0; u < 3; ++u)
    m_pInventory->setSlot(u, ContainerSlot{kFiller, 256});
  EXPECT_FALSE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(80)));
  EXPECT_EQ(m_pCreations->getChildShape(80), pCrate);
  // A refusal must undo everything: the ore is still in the chest, no crate was paid, and no
  // transaction stays open to block or swallow later changes.
  EXPECT_EQ(m_pContainers->getContainer(kChest)->count(kOre), 7);
  EXPECT_EQ(m_pInventory->count(kCrate), 0);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
}

TEST_F(RemovalTest, JointsOfACutBlockFollowThePiecesAndOnlyTheCutOnesArePaid) {
  auto pBar = addShape(80, kBlock, Vec3i(0, 0, 0), Vec3i(4, 1, 1));
  auto pKept = addBearing(5, pBar, Vec3i(0, 1, 0));
  // Sits above x = 2, inside the part that is cut away (x 2 to 3), while joint 5 sits above x = 0
  // on the part that stays.
  auto pCut = addBearing(6, pBar, Vec3i(2, 1, 0));
  ASSERT_TRUE(
      RemovePaintRequests::removeShape(m_handler.context(kUser), area(Vec3i(2, 0, 0), Vec3i(4, 1, 1))));
  EXPECT_EQ(m_pInventory->count(kBlock), 2);
  EXPECT_EQ(m_pInventory->count(kBearing), 1);
  EXPECT_FALSE(m_pCreations->getJoint(6));
  ASSERT_EQ(m_pCreations->getJoint(5), pKept);
  // The remaining piece is found through the joint, since it need not have kept id 80. This also
  // proves that the joint was pointed at a live shape.
  std::shared_ptr<ChildShape> pPiece = m_pCreations->getChildShape(pKept->m_uShapeAId);
  ASSERT_TRUE(pPiece);
  EXPECT_EQ(pPiece->getSize(), Vec3i(2, 1, 1));
  ASSERT_EQ(pPiece->getJoints().size(), 1u);
  EXPECT_EQ(pPiece->getJoints()[0].uJointId, 5u);
}

TEST_F(RemovalTest, RemovingTheShapeOnABearingsFarSideLeavesTheBearingFree) {
  auto pBase = addShape(80, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1));
  auto pWheelBody = addBody(71);
  auto pWheel = addShape(81, kBlock, Vec3i(0, 1, 0), Vec3i(1, 1, 1), pWheelBody);
  auto pJoint = addBearing(5, pBase, Vec3i(0, 1, 0));
  // addBearing fills in side A only, so the far side is linked by hand, again on both the joint
  // and the shape.
  pJoint->setChildShapeB(81);
  pWheel->addJoint(5, Vec3i(0, 1, 0));
  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(81, 71)));
  EXPECT_EQ(m_pInventory->count(kBlock), 1);
  // The bearing belongs to its A side, the base, so losing the B side frees it without paying for
  // it.
  EXPECT_EQ(m_pInventory->count(kBearing), 0);
  ASSERT_EQ(m_pCreations->getJoint(5), pJoint);
  EXPECT_FALSE(pJoint->isComplete());
  EXPECT_EQ(pBase->getJoints().size(), 1u);
  EXPECT_TRUE(pWheelBody->wantsDestruction());

  // The base takes its bearing along, paid back.
  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(80)));
  EXPECT_EQ(m_pInventory->count(kBearing), 1);
  EXPECT_FALSE(m_pCreations->getJoint(5));
}

TEST_F(RemovalTest, AControllerThatRefusesErasingKeepsItsPart) {
  struct BusyController : ControllerBase {
    using ControllerBase::ControllerBase;
    // The only difference from a plain controller, so the refusal can come from nothing else.
    bool canErase() const override { return false; }
  };
  auto pPart = addShape(80, kCrate, Vec3i(0, 0, 0), Vec3i(1, 1, 1));
  auto pController = std::make_shared<BusyController>(300, 19);
  NetObj::setSelf(pController);
  // Only the shape's id for the controller is set here; that is the link by which the removal
  // reaches canErase.
  pPart->m_uControllerId = 300;
  m_pCreations->addController(300, pController);
  EXPECT_FALSE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(80)));
  EXPECT_EQ(m_pCreations->getChildShape(80), pPart);
  EXPECT_TRUE(m_pCarry->isEmpty());
}

TEST_F(RemovalTest, OnALiftAnEmptiedBodyComesOffAndAChangedOneHasEveryBodyOfTheLiftChecked) {
  auto pLift = std::make_shared<Lift>(77, kWorld, kUser);
  NetObj::setSelf(pLift);
  ASSERT_TRUE(m_pLifts->addLift(pLift));
  auto pOther = addBody(71);
  // Being on a lift is recorded on both sides, in the lift's set of bodies and as the lift's id on
  // the body.
  for (const auto& pBody : {m_pBody, pOther}) {
    pLift->placeBody(pBody);
    pBody->m_iLiftId = 77;
  }
  addShape(80, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1));
  addShape(81, kBlock, Vec3i(1, 0, 0), Vec3i(1, 1, 1));
  addShape(90, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), pOther);
  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(81)));
  // One shape left: on its own it could not come apart, but the lift's bodies are all checked.
  EXPECT_EQ(m_pCreations->getQueuedSplitCheckCount(), 2u);
  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(90, 71)));
  EXPECT_TRUE(pOther->wantsDestruction());
  // The emptied body leaves the lift's set at once, together with being marked for destruction,
  // while the other body stays on.
  EXPECT_EQ(pLift->getBodies().count(pOther), 0u);
  EXPECT_EQ(pLift->getBodies().count(m_pBody), 1u);
  pLift->removeBody(m_pBody);
}

// The room set up for a stack of ten and its one bearing, and the outcome expected from it.
struct StackCase {
  const char* szName;
  uint16_t uRoom;     // free room for the stack's item in the inventory
  uint16_t uBearings; // bearings already in the inventory's bearing slot (room up to 256)
  // Compared only when the shape stays, because the controller goes with the shape otherwise.
  uint16_t uLeftInStack;
  // True also when only some of the stack was given back, so success does not mean that the part
  // is gone.
  bool bResult;
  bool bShapeStays;
  int64_t iBearingsPaid;
};

class ItemStackTest : public RemovalTest, public ::testing::WithParamInterface<StackCase> {};

TEST_P(ItemStackTest, AStackGivesBackWhatFitsAndStaysWithItsJointsUntilItIsEmpty) {
  const StackCase& c = GetParam();
  auto pPart = addShape(80, kStack, Vec3i(0, 0, 0), Vec3i(1, 1, 1));
  auto pStack = std::make_shared<ItemStackController>(300);
  NetObj::setSelf(pStack);
  // Room for 4 leaves 6 in the stack, and room for 10 just empties it.
  pStack->m_uQuantity = 10;
  pPart->m_uControllerId = 300;
  m_pCreations->addController(300, pStack);
  addBearing(5, pPart, Vec3i(0, 1, 0));
  // Filler, a slot of bearings, and a slot for the stack's item with the given room (none free).
  for (uint16_t u = 0; u < 2; ++u)
    m_pInventory->setSlot(u, ContainerSlot{kFiller, 256});
  // With 256 the slot is full, and as no other slot is free the bearing cannot be paid; with 5
  // there is room.
  m_pInventory->setSlot(2, ContainerSlot{kBearing, c.uBearings});
  // A room of 4 gives a slot holding 252, and a room of 0 gives a full one.
  m_pInventory->setSlot(3, ContainerSlot{kStack, uint16_t(256 - c.uRoom)});

  EXPECT_EQ(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(80)), c.bResult);
  EXPECT_EQ(m_pCreations->getChildShape(80) != nullptr, c.bShapeStays);
  // Bearings that were there before are subtracted, so only the payment is compared.
  EXPECT_EQ(m_pInventory->count(kBearing) - c.uBearings, c.iBearingsPaid);
  if (c.bShapeStays) {
    EXPECT_EQ(pStack->m_uQuantity, c.uLeftInStack);
    EXPECT_TRUE(m_pCreations->getJoint(5));
  }
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
}

// The third case is the subtle one: all ten items fit, but emptying the stack would also remove
// the part and its bearing, which has no room. The whole removal is refused and the stack keeps
// its ten.
INSTANTIATE_TEST_SUITE_P(
    Room, ItemStackTest,
    ::testing::Values(StackCase{"PartlyFitsAndTheJointIsNotPaidWhileItStays", 4, 5, 6, true, true, 0},
                      StackCase{"NothingFits", 0, 5, 10, false, true, 0},
                      StackCase{"StackFitsButItsJointDoesNot", 10, 256, 10, false, true, 0},
                      StackCase{"StackAndJointFit", 10, 5, 0, true, false, 1}),
    NameField<&StackCase::szName>());

} // namespace

} // namespace removal_tests
