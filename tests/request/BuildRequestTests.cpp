// The host's create-shape request: what it builds, what it costs, and that every refusal leaves
// the containers and the creations as they were.
#include "RequestTestWorld.h"
#include "body/Joint.h"
#include "core/RigworkException.h"
#include "core/io/BitStream.h"
#include "interactable/PartControllers.h"
#include "network/NetMessageId.h"
#include "request/WorldObjectRequests.h"
#include "support/CaseNames.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace build_request_tests {

namespace {

// The tests tell these ids apart by value: 100 and 101 are the player's inventory and hands, while
// kUser + 1 stands for a sender for whom no client is ever added.
constexpr uint64_t kUser = 0x1100001;
constexpr uint16_t kWorld = 1;
constexpr int32_t kInventory = 100, kCarry = 101;
const Uuid kBlock = Uuid::fromString("a0000000-0000-4000-8000-000000000001");
const Uuid kStack = Uuid::fromString("a0000000-0000-4000-8000-000000000002");
const Uuid kBearing = Uuid::fromString("a0000000-0000-4000-8000-000000000003");
// This uuid is never passed to define(), so a request for it meets a shape that the host does not
// know.
const Uuid kUnknown = Uuid::fromString("a0000000-0000-4000-8000-0000000000ff");

// Each test starts from one player in world 1 with empty inventory and hands, and one body that
// holds a single block. The tests fill containers through put(), build a record from onBody(),
// change the fields that matter and then look at the containers and the creations.
class BuildRequestTest : public RequestTestWorld {
protected:
  void SetUp() override {
    define(kBlock, ShapeFlag::Block, ControllerType_Null, 1);
    define(kStack, ShapeFlag::BoxCollision | ShapeFlag::Controller, ControllerType_ItemStack, 20);
    define(kBearing, ShapeFlag::Bearing | ShapeFlag::BoxCollision, ControllerType_Null, 1);

    // Limited inventory is the default for these tests, so blocks can be paid for from the
    // inventory. Tests of the other mode set this back to 0 themselves.
    m_pGameScript->m_gameClass.bEnableLimitedInventory = 1;
    m_pWorlds->addWorld(std::make_shared<World>(kWorld));
    m_pPlayer = addPlayer(1, kUser, 7, kWorld, kInventory, kCarry);
    // The carry colour differs from the definitions' 0x112233FF and from the white base shape, so
    // the colour of a built shape shows where it was taken from.
    m_pPlayer->m_uCarryColor = 0xFF00FF00u;
    // The inventory has ten slots, 0 to 9, and the hands have one. The refusal for slot 10 depends
    // on this count.
    m_pInventory = m_pContainers->createContainer(kInventory, 10, 256);
    m_pCarry = m_pContainers->createContainer(kCarry, 1, 256);
    m_comm.addClient(kUser);

    // Body 50 and shape 60 are the targets that onBody() names. The base fills just the cell at
    // the origin, which leaves the cell above it, (0, 0, 1), free to build in.
    m_pBody = addBody(50, kWorld);
    m_pBase = addChildShape(m_pBody, 60, kBlock, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0xFFFFFFFFu);
  }

  // Registers a shape and then sets the controller type and stack size on the returned definition.
  // This overload hides the inherited one inside the class, hence the qualified call. All shapes
  // share one colour, which the tests expect on anything that was not carried.
  void define(const Uuid& uuid, uint32_t uFlags, EControllerType eController, int32_t iStack) {
    ShapeDefinition& def = HostManagers::define(uuid, uFlags, 0x112233FFu);
    def.m_eControllerType = eController;
    def.m_iStackSize = iStack;
  }

  // A block placed on top of the base shape of the body.
  static CreateShapeRecord onBody(const Uuid& uuid) {
    // Fields not set here keep the record's defaults, so a test that needs a size, a quantity, a
    // slot or a joint position sets it on the returned copy.
    CreateShapeRecord r;
    r.uTargetId = 50;
    r.uTargetShapeId = 60;
    r.uTargetType = BuildTarget::Body;
    r.shapeUuid = uuid;
    r.position = Vec3i(0, 0, 1);
    return r;
  }

  // Writes the slot directly, outside any transaction and without a request, so it replaces
  // whatever the slot held.
  void put(Container* pContainer, uint16_t uSlot, const Uuid& uuid, uint16_t uQuantity) {
    pContainer->setSlot(uSlot, ContainerSlot{uuid, uQuantity});
  }

  // The count includes the base shape, so it is 1 before anything is built.
  size_t shapesInBody() const { return m_pCreations->getBodyChildShapes(50).size(); }

  std::shared_ptr<Player> m_pPlayer;
  Container* m_pInventory = nullptr;
  Container* m_pCarry = nullptr;
  std::shared_ptr<RigidBody> m_pBody;
  std::shared_ptr<ChildShape> m_pBase;
};

// The block costs 2 * 3 * 4 = 24. Slot 2 is named and gives its 10 first, then slot 5 gives the
// other 14 of its 20, which leaves 6 in all and slot 2 empty.
TEST_F(BuildRequestTest, BlockSpendsItsVolumeFromTheNamedSlotThenTheOthers) {
  put(m_pInventory, 2, kBlock, 10);
  put(m_pInventory, 5, kBlock, 20);
  CreateShapeRecord r = onBody(kBlock);
  r.size = Vec3i(2, 3, 4);
  r.iInventorySlot = 2;
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser), r));
  EXPECT_EQ(m_pInventory->count(kBlock), 6);
  EXPECT_TRUE(m_pInventory->getSlot(2).isEmpty());
  EXPECT_TRUE(m_pInventory->m_bChanged);
  ASSERT_EQ(shapesInBody(), 2u);
  // The base shape is at index 0, so the new block is at index 1.
  const auto& pNew = m_pCreations->getBodyChildShapes(50)[1];
  EXPECT_EQ(pNew->getSize(), Vec3i(2, 3, 4));
  EXPECT_EQ(pNew->getColor(), 0x112233FFu); // not carried: the definition's colour
  // The body's list and the lookup by id must lead to the same object, not to two shapes that look
  // alike.
  EXPECT_EQ(m_pCreations->getChildShape(pNew->getId()), pNew);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
}

TEST_F(BuildRequestTest, CarriedStackBuildsWhatWasCarriedWhateverTheRequestAsks) {
  put(m_pCarry, 0, kStack, 7);
  CreateShapeRecord r = onBody(kStack);
  // The request asks for 50 while the hands hold 7. The result must follow the hands, or a client
  // could name any quantity it liked and have it built.
  r.uQuantity = 50;
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser), r));
  EXPECT_TRUE(m_pCarry->isEmpty());
  const auto& pNew = m_pCreations->getBodyChildShapes(50).back();
  EXPECT_EQ(pNew->getColor(), 0xFF00FF00u);
  // The cast gives null if the shape got no controller or one of another type, so the check below
  // it covers both before the quantity is read.
  auto pStack =
      std::dynamic_pointer_cast<ItemStackController>(m_pCreations->getController(pNew->m_uControllerId));
  ASSERT_TRUE(pStack);
  EXPECT_EQ(pStack->m_uQuantity, 7);
}

// Without a limited inventory the host fills the hands from the held item: a block taken from the
// hotbar is built in its own colour, not the colour of the empty hands (white), while a block the
// hands already held (picked up painted) keeps the colour it was carried with.
TEST_F(BuildRequestTest, InAnUnlimitedGameAHeldBlockIsBuiltInItsOwnColourAndAPickedUpOneInItsCarriedColour) {
  m_pGameScript->m_gameClass.bEnableLimitedInventory = 0;
  // As the block list reads every block: a block with a box collision.
  define(kBlock, ShapeFlag::Block | ShapeFlag::BoxCollision, ControllerType_Null, 1);
  m_pPlayer->m_uCarryColor = 0xFFFFFFFFu;
  const RequestContext ctx = m_handler.context(kUser);
  // Looks the list up again on each call, because every successful build adds a shape at its end.
  auto newest = [&] { return m_pCreations->getBodyChildShapes(50).back(); };

  // The hands are empty here, so the held item fills them and the carry colour changes from white
  // to the definition's colour before the build reads it.
  ASSERT_TRUE(WorldObjectRequests::setHeldItem(ctx, 7, kBlock, 0));
  EXPECT_EQ(m_pCarry->getSlot(0).uuid, kBlock);
  EXPECT_EQ(m_pPlayer->m_uCarryColor, 0x112233FFu);
  ASSERT_TRUE(BuildRequests::createShape(ctx, onBody(kBlock)));
  EXPECT_EQ(newest()->getColor(), 0x112233FFu);

  // Puts the block in the hands directly together with a painted colour, as if it had been picked
  // up. The same setHeldItem call now finds the item already there and must leave the colour
  // alone.
  put(m_pCarry, 0, kBlock, 1);
  m_pPlayer->m_uCarryColor = 0xFF00FF00u;
  ASSERT_TRUE(WorldObjectRequests::setHeldItem(ctx, 7, kBlock, 0));
  EXPECT_EQ(m_pPlayer->m_uCarryColor, 0xFF00FF00u);
  CreateShapeRecord r = onBody(kBlock);
  // The first block already stands at (0, 0, 1), so the second goes one cell higher. In the same
  // cell it would be refused for collision.
  r.position = Vec3i(0, 0, 2);
  ASSERT_TRUE(BuildRequests::createShape(ctx, r));
  EXPECT_EQ(newest()->getColor(), 0xFF00FF00u);
}

TEST_F(BuildRequestTest, ShapeOnTerrainGetsAStaticBodyAtTheCutOrigin) {
  put(m_pInventory, 0, kBlock, 1);
  CreateShapeRecord r = onBody(kBlock);
  r.uTargetType = BuildTarget::TerrainSurface;
  r.uTargetId = 0;
  // The position is cut toward zero to multiples of 16 cells, and the rest stays as the shape's
  // own position. On x, -17 gives an origin of -16 and a rest of -1; on z, 33 gives 32 and 1.
  // Rounding down instead would give -32 and 15 on x, so the negative value tells the two apart.
  // With cells of 0.25 the origin is at -4.0 and 8.0.
  r.position = Vec3i(-17, 5, 33);
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser), r));
  EXPECT_EQ(m_pInventory->count(kBlock), 0);
  // The newest child shape is the one with the highest id.
  std::shared_ptr<ChildShape> pNew;
  // The scan climbs from id 0 and stops at the first shape other than the base. That is the new
  // one, because these two are the only shapes in the world. An id of 100 or more would not be
  // found.
  for (uint32_t u = 0; u < 100 && !pNew; ++u)
    if (auto p = m_pCreations->getChildShape(u); p && p != m_pBase) pNew = p;
  ASSERT_TRUE(pNew);
  EXPECT_EQ(pNew->getPosition(), Vec3i(-1, 5, 1));
  auto pNewBody = pNew->getBody();
  ASSERT_TRUE(pNewBody);
  EXPECT_TRUE(pNewBody->isStaticBody());
  EXPECT_EQ(pNewBody->getWorldId(), kWorld);
  EXPECT_FLOAT_EQ(pNewBody->getGridOrigin().x, -4.0f);
  EXPECT_FLOAT_EQ(pNewBody->getGridOrigin().z, 8.0f);
}

TEST_F(BuildRequestTest, JointIsAttachedToTheTargetShape) {
  put(m_pInventory, 0, kBearing, 1);
  CreateShapeRecord r = onBody(kBearing);
  r.jointPosition = Vec3i(0, 0, 1);
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser), r));
  // The joint is reached through the base shape's own list and then looked up by id, so the test
  // covers both the entry on the shape and the registered joint.
  ASSERT_EQ(m_pBase->getJoints().size(), 1u);
  auto pJoint = m_pCreations->getJoint(m_pBase->getJoints()[0].uJointId);
  ASSERT_TRUE(pJoint);
  EXPECT_EQ(pJoint->getBodyA(), m_pBody);
  EXPECT_EQ(m_pBase->getJoints()[0].position, Vec3i(0, 0, 1));
  EXPECT_EQ(m_pInventory->count(kBearing), 0);
}

TEST_F(BuildRequestTest, UnknownShapeThrowsBeforeAnythingIsSpent) {
  put(m_pInventory, 0, kBlock, 5);
  // An unknown shape is the one case here that leaves by an exception instead of a false result,
  // so the caller gets no return value. The log line must be written before the throw, and no
  // transaction may be open at that point.
  EXPECT_THROW(BuildRequests::createShape(m_handler.context(kUser), onBody(kUnknown)), InvalidShapeException);
  EXPECT_TRUE(m_console.contains("could not build {" + kUnknown.toString() + "}: the shape is unknown here"))
      << m_console.all();
  EXPECT_EQ(m_pInventory->count(kBlock), 5);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
}

TEST_F(BuildRequestTest, DecodesTheReversedRecordOfTheWire) {
  put(m_pInventory, 0, kBlock, 8);
  CreateShapeRecord r = onBody(kBlock);
  r.size = Vec3i(2, 2, 2);
  // The negative coordinate shows that the sign survives the trip over the wire. On a body the
  // position is kept as sent, without the cut that terrain applies.
  r.position = Vec3i(-3, 0, 1);
  uint8_t arrBytes[CreateShapeRecord::kSize];
  r.toBytes(arrBytes);
  // The wire carries the whole record back to front, not each field by itself, so the full byte
  // array is reversed after it is written out.
  std::reverse(std::begin(arrBytes), std::end(arrBytes));
  BitStream stream;
  stream.WriteBytes(arrBytes, CreateShapeRecord::kSize);
  ASSERT_TRUE(m_handler.handleRequest(ID_R_CREATE_SHAPE_CLIENT2SERVER, kUser, stream));
  // The block costs 2 * 2 * 2 = 8, exactly what the slot held, so a size decoded wrongly would
  // leave a remainder or fail for want of items.
  EXPECT_EQ(m_pInventory->count(kBlock), 0);
  EXPECT_EQ(m_pCreations->getBodyChildShapes(50).back()->getPosition(), Vec3i(-3, 0, 1));
}

TEST_F(BuildRequestTest, ATransactionLeftOpenIsReportedAndDroppedAfterTheRequest) {
  put(m_pInventory, 0, kBlock, 3);
  // The test opens the transaction itself and spends all three blocks in it without ending it. The
  // request that follows must fail, and dropping the transaction must bring the three back.
  ASSERT_TRUE(m_pContainers->beginTransaction());
  m_pContainers->spend(kInventory, kBlock, 3, true);
  CreateShapeRecord r = onBody(kBlock);
  uint8_t arrBytes[CreateShapeRecord::kSize];
  r.toBytes(arrBytes);
  std::reverse(std::begin(arrBytes), std::end(arrBytes));
  BitStream stream;
  stream.WriteBytes(arrBytes, CreateShapeRecord::kSize);
  EXPECT_FALSE(m_handler.handleRequest(ID_R_CREATE_SHAPE_CLIENT2SERVER, kUser, stream));
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
  EXPECT_EQ(m_pInventory->count(kBlock), 3);
  const std::vector<std::string>& vecAsserts = m_console.asserts();
  // The assertion is found by the exact text of its expression, so rewording that expression in
  // the host means changing this string as well.
  EXPECT_NE(std::find(vecAsserts.begin(), vecAsserts.end(),
                      std::string("!g_rigworkContainerManager2->isTransactionOpen()")),
            vecAsserts.end());
}

// Every refusal: nothing built, nothing spent, no transaction left open, and the host's log says
// why.
struct Refusal {
  // Becomes part of the test's name through NameField. Googletest wants these names unique and
  // made of letters, digits and underscores.
  const char* szName;
  // Part of the log line that gives the reason. It makes sure that a case is refused on its own
  // ground and not by some other check that comes earlier.
  const char* szLogged;
  // Changes the valid starting request into one that must be refused. The two slots are local
  // copies which the test writes into slot 0 of each container afterwards, so a change made there
  // directly would be overwritten.
  std::function<void(BuildRequestTest&, CreateShapeRecord&, ContainerSlot& inventorySlot0,
                     ContainerSlot& carry)>
      fnSetUp;
};

// The using declarations make these protected members public, because the set-up lambdas stand
// outside the class. The lambdas receive the base fixture and cast it down, which holds since each
// parameterised test is an instance of this class.
class BuildRefusalTest : public BuildRequestTest, public ::testing::WithParamInterface<Refusal> {
public:
  using BuildRequestTest::m_pBase;
  using BuildRequestTest::m_pBody;
  using BuildRequestTest::m_pCharacters;
  using BuildRequestTest::m_pGameScript;
};

// Starts from a request with 20 blocks in slot 0 and empty hands, lets the case spoil one thing,
// and compares the state before and after.
TEST_P(BuildRefusalTest, LeavesEverythingAsItWas) {
  CreateShapeRecord r = onBody(kBlock);
  ContainerSlot inventory{kBlock, 20};
  ContainerSlot carry;
  GetParam().fnSetUp(*this, r, inventory, carry);
  m_pInventory->setSlot(0, inventory);
  m_pCarry->setSlot(0, carry);
  // Taken after the set-up has run, so that only what the request itself does can change the
  // count.
  const size_t uShapesBefore = shapesInBody();
  // The target shape id 0xDEAD is a signal to this line: the request is then sent as kUser + 1,
  // who has no client entry. The other cases are sent by the real player.
  EXPECT_FALSE(
      BuildRequests::createShape(m_handler.context(r.uTargetShapeId == 0xDEAD ? kUser + 1 : kUser), r));
  EXPECT_EQ(m_pInventory->getSlot(0).uQuantity, inventory.uQuantity);
  EXPECT_EQ(m_pCarry->getSlot(0).uQuantity, carry.uQuantity);
  // Filling the slots above must not raise this flag, so a raised flag here means that the request
  // touched the container, even if the quantities were put back.
  EXPECT_FALSE(m_pInventory->m_bChanged);
  EXPECT_FALSE(m_pCarry->m_bChanged);
  EXPECT_EQ(shapesInBody(), uShapesBefore);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
  EXPECT_TRUE(m_console.contains(GetParam().szLogged)) << m_console.all();
  // Whatever else it writes, a refusal is found in the host's log by the sender and the shape.
  EXPECT_TRUE(m_console.contains("could not build {" + r.shapeUuid.toString() + "}: ")) << m_console.all();
}

using R = CreateShapeRecord;
using S = ContainerSlot;
using T = BuildRequestTest;
// Several cases guard arithmetic. A size of -1 * -1 * 1 has the volume 1, so each edge must be
// checked and not just the product. 2^20 * 2^20 is 2^40, whose low 32 bits are zero, so a 32-bit
// cost would come out as nothing. The position 0x7FFFFFFF leaves no room to add a size. Slot 10 is
// one past the last of the ten slots, and -2 lies below the lowest value the request may carry.
INSTANTIATE_TEST_SUITE_P(
    CreateShape, BuildRefusalTest,
    ::testing::Values(Refusal{"NotEnoughItems", "the inventory does not hold 27",
                              [](T&, R& r, S& inv, S&) {
                                // 3 * 3 * 3 = 27 blocks are needed and 20 are there, so a partial
                                // spend would show in the slot.
                                r.size = Vec3i(3, 3, 3);
                                inv.uQuantity = 20;
                              }},
                      Refusal{"SenderWithoutClientEntry", "came without its client",
                              [](T&, R& r, S&, S&) { r.uTargetShapeId = 0xDEAD; }},
                      Refusal{"WorldNotLoaded", "in a non-existent world: 9",
                              [](T& t, R&, S&, S&) {
                                // Only world 1 was added, so the character now stands in a world
                                // the host has not loaded.
                                static_cast<BuildRefusalTest&>(t).m_pCharacters->getCharacter(7)->m_uWorldId =
                                    9;
                              }},
                      Refusal{"TargetShapeForbidsBuilding", "its target shape 60 may not be built on",
                              [](T& t, R&, S&, S&) {
                                auto& u = static_cast<BuildRefusalTest&>(t);
                                // The base shape is a kBlock too, so a restriction on that
                                // definition applies to the target as well as to the shape being
                                // built.
                                u.forbidByDefinition(kBlock, ShapeRestriction::Build);
                                u.m_pGameScript->m_gameClass.bEnableRestrictions = 1;
                              }},
                      Refusal{"BodyForbidsBuilding", "may not be built on",
                              [](T& t, R&, S&, S&) {
                                auto& u = static_cast<BuildRefusalTest&>(t);
                                // Here the restriction sits on the body itself while the shape
                                // definitions stay free of it, so the body has to be checked
                                // separately.
                                u.m_pBody->m_uRestrictions = ShapeRestriction::Build;
                                u.m_pGameScript->m_gameClass.bEnableRestrictions = 1;
                              }},
                      Refusal{"BodyInAnotherWorld", "its target body is in world 2, the player in 1",
                              [](T& t, R&, S&, S&) {
                                static_cast<BuildRefusalTest&>(t).m_pBody->setWorldId(kWorld + 1);
                              }},
                      Refusal{"OverlapsAShape", "failed due to collision",
                              [](T&, R& r, S&, S&) { r.position = Vec3i(0, 0, 0); }},
                      Refusal{"OnALift", "Failed to create shape",
                              [](T&, R& r, S&, S&) { r.uTargetType = BuildTarget::Lift; }},
                      Refusal{"MissingBody", "its target body 999 does not exist",
                              [](T&, R& r, S&, S&) {
                                // The target shape is cleared too, so the request names nothing
                                // that exists and the log speaks of the body.
                                r.uTargetId = 999;
                                r.uTargetShapeId = 0;
                              }},
                      Refusal{"MissingJoint", "its target joint 999 does not exist",
                              [](T&, R& r, S&, S&) {
                                r.uTargetType = BuildTarget::Joint;
                                r.uTargetId = 999;
                              }},
                      Refusal{"AxesNotPerpendicular", "create-shape request out of bounds",
                              [](T&, R& r, S&, S&) { r.xAxis = Vec3i(0, 0, 1); }},
                      Refusal{"AxisNotAUnitVector", "create-shape request out of bounds",
                              [](T&, R& r, S&, S&) { r.zAxis = Vec3i(0, 2, 0); }},
                      Refusal{"BlockOfNoSize", "asked for a block of size 0 1 1",
                              [](T&, R& r, S&, S&) { r.size = Vec3i(0, 1, 1); }},
                      Refusal{"BlockOfNegativeSize", "asked for a block of size -1 -1 1",
                              [](T&, R& r, S&, S&) { r.size = Vec3i(-1, -1, 1); }},
                      Refusal{"HugeBlock", "asked for a block of size 1048576 1048576 1",
                              [](T&, R& r, S&, S&) { r.size = Vec3i(1 << 20, 1 << 20, 1); }},
                      Refusal{"PositionOffTheGrid", "create-shape request out of bounds",
                              [](T&, R& r, S&, S&) { r.position = Vec3i(0x7FFFFFFF, 0, 0); }},
                      Refusal{"SlotBeyondTheInventory", "inventory slot 10 does not exist",
                              [](T&, R& r, S&, S&) { r.iInventorySlot = 10; }},
                      Refusal{"SlotBelowMinusOne", "create-shape request out of bounds",
                              [](T&, R& r, S&, S&) { r.iInventorySlot = -2; }},
                      Refusal{"CarriedItemOfAnotherKind",
                              "the hands hold {a0000000-0000-4000-8000-000000000002}",
                              [](T&, R&, S&, S& carry) {
                                // The inventory still holds 20 blocks that could pay for the
                                // build. Items in the hands take precedence, so the wrong kind
                                // there refuses the request.
                                carry = ContainerSlot{kStack, 3};
                              }},
                      Refusal{"UnlimitedInventoryNothingCarried", "the hands hold nothing",
                              [](T& t, R&, S&, S&) {
                                // With limited inventory off, the 20 blocks in slot 0 do not count
                                // and only the hands can supply the shape.
                                static_cast<BuildRefusalTest&>(t)
                                    .m_pGameScript->m_gameClass.bEnableLimitedInventory = 0;
                              }},
                      Refusal{"JointWithoutTargetShape", "a joint needs a shape of a body to stand on",
                              [](T&, R& r, S& inv, S&) {
                                // The bearing is in the inventory and the body still exists, so
                                // the lack of a target shape is what remains to refuse.
                                r.shapeUuid = kBearing;
                                r.uTargetShapeId = 0;
                                inv = ContainerSlot{kBearing, 1};
                              }}),
    NameField<&Refusal::szName>());

} // namespace

} // namespace build_request_tests
