// The host's remove and paint requests: items come back only when they fit, areas cut blocks, and
// refusals change nothing.
#include "RequestTestWorld.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "core/io/BitStream.h"
#include "core/task/ThreadContext.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartControllers.h"
#include "network/NetMessageId.h"
#include "network/NetObjManager.h"
#include "request/RequestRules.h"
#include "support/CaseNames.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace remove_paint_request_tests {

namespace {

constexpr uint64_t kUser = 0x2200002;
constexpr uint16_t kWorld = 3;
// This id links the player to its container: SetUp passes it to addPlayer and then creates the
// container under it, so refunds and paint costs land in m_pInventory.
constexpr int32_t kInventory = 200;
const Uuid kBlock = Uuid::fromString("b0000000-0000-4000-8000-000000000001");
const Uuid kOther = Uuid::fromString("b0000000-0000-4000-8000-000000000002");
const Uuid kPaint = Uuid::fromString("c7322cd1-3158-41d9-b15a-eff2f2f8d9f7");
constexpr uint32_t kDefaultColor = 0x445566FFu, kRed = 0xFF0000FFu;

// Fixture for a player in world 3 facing dynamic body 70, which holds one four-cell bar, shape 80.
// Limited inventory is switched on, so a removal has to find room for the items it returns. The
// members are public because the parameterised cases below change the fixture from lambdas.
class RemovePaintTest : public RequestTestWorld {
public:
  void SetUp() override {
    define(kBlock, ShapeFlag::Block, kDefaultColor);
    m_pGameScript->m_gameClass.bEnableLimitedInventory = 1;
    m_pWorlds->addWorld(std::make_shared<World>(kWorld));
    addPlayer(1, kUser, 9, kWorld, kInventory);
    // Four slots with stacks of up to 256. The "inventory full" cases depend on exactly these
    // numbers when they fill the container.
    m_pInventory = m_pContainers->createContainer(kInventory, 4, 256);
    m_comm.addClient(kUser);
    m_pBody = addBody(70, kWorld);
    // The bar covers the cells x 0 to 3, with y and z 0. The expected volumes and cut positions in
    // the tests are worked out from this.
    m_pBar = addBlock(80, Vec3i(0, 0, 0), Vec3i(4, 1, 1));
  }

  std::shared_ptr<ChildShape> addBlock(uint32_t uId, const Vec3i& position, const Vec3i& size) {
    return addChildShape(m_pBody, uId, kBlock, position, size, kDefaultColor);
  }
  // Names a whole shape on body 70 and leaves the area fields at their defaults. Colour 0 matters
  // only to painting, where it means the definition's own colour.
  ShapeTargetRecord shape(uint32_t uShapeId, uint32_t uColor = 0) const {
    ShapeTargetRecord r;
    r.uBodyId = 70;
    r.uShapeId = uShapeId;
    r.uTargetType = BuildTarget::Body;
    r.uColor = uColor;
    return r;
  }
  // Names cells instead of a shape: the shape id is 0 and the box is half-open, so areaEnd is the
  // first cell outside it. Start (2,0,0) with end (4,1,1) is the two cells x 2 and 3.
  ShapeTargetRecord area(const Vec3i& start, const Vec3i& end, uint32_t uColor = 0) const {
    ShapeTargetRecord r = shape(0, uColor);
    r.areaStart = start;
    r.areaEnd = end;
    return r;
  }
  // Reads the manager's list afresh on each call, so tests see the shapes as they are after a
  // request. The order of the list is not something the tests rely on.
  const std::vector<std::shared_ptr<ChildShape>>& children() const {
    return m_pCreations->getBodyChildShapes(70);
  }

  Container* m_pInventory = nullptr;
  std::shared_ptr<RigidBody> m_pBody;
  std::shared_ptr<ChildShape> m_pBar;
};

TEST_F(RemovePaintTest, RemovingABlockGivesBackItsVolume) {
  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(80)));
  // The refund counts cells, not shapes: 4 x 1 x 1 gives 4 blocks.
  EXPECT_EQ(m_pInventory->count(kBlock), 4);
  EXPECT_FALSE(m_pCreations->getChildShape(80));
  EXPECT_TRUE(children().empty());
}

// The area spans x 2 to 5 while the bar ends at x 3. Only the overlap of two cells is cut and
// refunded, and the overhang gives nothing. The rest stays at x 0 with size 2.
TEST_F(RemovePaintTest, RemovingHalfABarCutsItAndGivesBackTheHalf) {
  ASSERT_TRUE(
      RemovePaintRequests::removeShape(m_handler.context(kUser), area(Vec3i(2, 0, 0), Vec3i(6, 1, 1))));
  EXPECT_EQ(m_pInventory->count(kBlock), 2);
  ASSERT_EQ(children().size(), 1u);
  EXPECT_EQ(children()[0]->getPosition(), Vec3i(0, 0, 0));
  EXPECT_EQ(children()[0]->getSize(), Vec3i(2, 1, 1));
}

// In a game of unlimited items (creative) a removal takes the shape or the cut cells away and gives
// nothing back.
TEST_F(RemovePaintTest, InACreativeGameRemovalTakesItAwayWithoutGivingItems) {
  // Switched off after SetUp, so the request has to read the setting when it runs.
  m_pGameScript->m_gameClass.bEnableLimitedInventory = 0;
  ASSERT_TRUE(
      RemovePaintRequests::removeShape(m_handler.context(kUser), area(Vec3i(2, 0, 0), Vec3i(6, 1, 1))));
  ASSERT_EQ(children().size(), 1u);
  EXPECT_EQ(children()[0]->getSize(), Vec3i(2, 1, 1));
  // The id is read from the remaining piece, so the test does not depend on whether a cut bar
  // keeps id 80.
  ASSERT_TRUE(RemovePaintRequests::removeShape(m_handler.context(kUser), shape(children()[0]->getId())));
  EXPECT_TRUE(children().empty());
  EXPECT_EQ(m_pInventory->count(kBlock), 0);
  // A count of 0 alone could hide items added and taken out again. The unchanged flag and the
  // closed transaction show that the container was left alone.
  EXPECT_FALSE(m_pInventory->m_bChanged);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
}

// One refusal case. fnSetUp does two jobs: it brings the fixture into the state that must be
// refused, and it returns the record to send. The name becomes the test's name through NameField.
struct RemovalRefusal {
  const char* szName;
  std::function<ShapeTargetRecord(RemovePaintTest&)> fnSetUp;
};

class RemovalRefusalTest : public RemovePaintTest, public ::testing::WithParamInterface<RemovalRefusal> {};

// Checks that a refused removal has no side effect at all: same counts, same shape, same size, no
// open transaction. A new reason for refusal needs only a new entry in the list below.
TEST_P(RemovalRefusalTest, KeepsShapeAndInventory) {
  // The set-up has to run before the counts are taken, because the full-inventory case puts 4 x
  // 256 items into the container itself.
  const ShapeTargetRecord record = GetParam().fnSetUp(*this);
  const int64_t iBlocksBefore = m_pInventory->count(kBlock), iOtherBefore = m_pInventory->count(kOther);
  EXPECT_FALSE(RemovePaintRequests::removeShape(m_handler.context(kUser), record));
  EXPECT_EQ(m_pInventory->count(kBlock), iBlocksBefore);
  EXPECT_EQ(m_pInventory->count(kOther), iOtherBefore);
  EXPECT_FALSE(m_pInventory->m_bChanged);
  // Compares pointers, so a bar that was removed and recreated under id 80 would fail here even
  // with the same size.
  EXPECT_EQ(m_pCreations->getChildShape(80), m_pBar);
  EXPECT_EQ(m_pBar->getSize(), Vec3i(4, 1, 1));
  EXPECT_EQ(children().size(), 1u);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
}

using F = RemovePaintTest;
INSTANTIATE_TEST_SUITE_P(
    RemoveShape, RemovalRefusalTest,
    ::testing::Values(
        RemovalRefusal{"PartForbidsErasing",
                       [](F& t) {
                         // The definition's restriction and the game's bEnableRestrictions switch
                         // are set together; the case covers the two in combination.
                         t.forbidByDefinition(kBlock, ShapeRestriction::Erase);
                         t.m_pGameScript->m_gameClass.bEnableRestrictions = 1;
                         return t.shape(80);
                       }},
        RemovalRefusal{"BodyForbidsErasingTheShapeWithRestrictionsOn",
                       [](F& t) {
                         // Here the definition allows erasing and the body forbids it, so the
                         // refusal has to come from the body's own bits.
                         t.m_pBody->m_uRestrictions = ShapeRestriction::Erase;
                         t.m_pGameScript->m_gameClass.bEnableRestrictions = 1;
                         return t.shape(80);
                       }},
        RemovalRefusal{"AreaOverAShapeThatForbidsErasing",
                       [](F& t) {
                         t.forbidByDefinition(kBlock, ShapeRestriction::Erase);
                         t.m_pGameScript->m_gameClass.bEnableRestrictions = 1;
                         // The box covers just the first of the bar's four cells. The restriction
                         // must also stop a partial cut, not only the removal of a whole shape.
                         return t.area(Vec3i(0, 0, 0), Vec3i(1, 1, 1));
                       }},
        RemovalRefusal{"BodyInAnotherWorld",
                       [](F& t) {
                         // The sender stays in world 3 and the body moves to world 4, so the ids
                         // still match but the worlds do not.
                         t.m_pBody->setWorldId(kWorld + 1);
                         return t.shape(80);
                       }},
        RemovalRefusal{"InventoryFull",
                       [](F& t) {
                         // All four slots hold a full stack of another item. The four blocks fit
                         // nowhere, so the bar has to stay where it is instead of the refund being
                         // lost.
                         for (uint16_t u = 0; u < 4; ++u)
                           t.m_pInventory->setSlot(u, ContainerSlot{kOther, 256});
                         return t.shape(80);
                       }},
        RemovalRefusal{"InvertedArea", [](F& t) { return t.area(Vec3i(3, 0, 0), Vec3i(1, 1, 1)); }},
        RemovalRefusal{"EmptyArea", [](F& t) { return t.area(Vec3i(10, 0, 0), Vec3i(12, 1, 1)); }},
        RemovalRefusal{"ShapeOfAnotherBody",
                       [](F& t) {
                         ShapeTargetRecord r = t.shape(80);
                         // Shape 80 exists but hangs on body 70. The record's body id has to agree
                         // with the shape's real body, not merely the shape id be known.
                         r.uBodyId = 71;
                         return r;
                       }},
        RemovalRefusal{"LiftTarget",
                       [](F& t) {
                         ShapeTargetRecord r = t.shape(80);
                         r.uTargetType = BuildTarget::Lift;
                         return r;
                       }},
        RemovalRefusal{"BodyOnItsWayOut",
                       [](F& t) {
                         // The body and its shape are still registered at this point; the mark
                         // alone has to be enough for a refusal.
                         t.m_pBody->setWantsDestroy();
                         return t.shape(80);
                       }}),
    NameField<&RemovalRefusal::szName>());

// The cut is the creation manager's: where it would refuse the change (inside the frame's physics
// or render tasks), nothing is given back for cells that stay.
TEST_F(RemovePaintTest, AreaCutOutsideTheSynchronisedPhaseGivesNothingBack) {
  for (ThreadContext eContext : {ThreadContext::Physics, ThreadContext::Render}) {
    // The context lasts as long as this object, so each pass of the loop makes its request under
    // one context and gives it up before the next.
    ThreadContextScope scope(eContext);
    EXPECT_FALSE(
        RemovePaintRequests::removeShape(m_handler.context(kUser), area(Vec3i(2, 0, 0), Vec3i(6, 1, 1))));
  }
  // Two refused requests, one assert each. This shows that the refusal came from the creation
  // manager and not from an earlier check on the record.
  EXPECT_EQ(m_console.exactAssertCount("Attempting to add shape to body in a non thread safe way!"), 2u);
  EXPECT_EQ(m_pInventory->count(kBlock), 0);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
  EXPECT_EQ(m_pCreations->getChildShape(80), m_pBar);
  EXPECT_EQ(m_pBar->getSize(), Vec3i(4, 1, 1));
  EXPECT_EQ(children().size(), 1u);
  {
    // The same request passes once the context is right, so the failures above were due to the
    // context alone.
    ThreadContextScope scope(ThreadContext::Synchronized);
    EXPECT_TRUE(
        RemovePaintRequests::removeShape(m_handler.context(kUser), area(Vec3i(2, 0, 0), Vec3i(6, 1, 1))));
  }
  // Two blocks from the one successful cut. A refund leaking from the two refused attempts would
  // make it 6.
  EXPECT_EQ(m_pInventory->count(kBlock), 2);
}

TEST_F(RemovePaintTest, PaintingHalfABarLeavesTwoBlocksOfDifferentColours) {
  ASSERT_TRUE(
      RemovePaintRequests::paintShape(m_handler.context(kUser), area(Vec3i(2, 0, 0), Vec3i(4, 1, 1), kRed)));
  // The area covers x 2 and 3, so the bar splits into an unpainted piece at x 0 and a red one at x
  // 2, each two cells long.
  ASSERT_EQ(children().size(), 2u);
  for (const auto& p : children()) {
    EXPECT_EQ(p->getSize(), Vec3i(2, 1, 1));
    // Pieces are told apart by position because the order of the child list is not assumed.
    EXPECT_EQ(p->getColor(), p->getPosition().x == 2 ? kRed : kDefaultColor);
  }
}

// The painted block and the pieces cut from it touch face to face, so the body holds together as
// it did: each piece names the painted block in its neighbour list and a split check finds one
// cluster.
TEST_F(RemovePaintTest, PaintingTheMiddleOfABarKeepsItsPiecesNeighbours) {
  // Painting x 1 and 2 of the bar leaves three pieces: x 0, x 1 to 2 and x 3.
  ASSERT_TRUE(
      RemovePaintRequests::paintShape(m_handler.context(kUser), area(Vec3i(1, 0, 0), Vec3i(3, 1, 1), kRed)));
  ASSERT_EQ(children().size(), 3u);
  // The neighbour lists run parallel to the child list: lists[i] belongs to children()[i]. The
  // loop below depends on that, and so does any code that adds or removes shapes.
  const std::vector<std::vector<int32_t>>& lists = m_pBody->m_vecShapeNeighbours;
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(m_pBody->m_compound.size(), 3);
  for (size_t i = 0; i < children().size(); ++i) {
    const bool bPainted = children()[i]->getColor() == kRed;
    // The red middle touches both ends and has two neighbours; each end touches only the middle
    // and has one. A piece with an empty list would count as loose.
    EXPECT_EQ(lists[i].size(), bPainted ? 2u : 1u) << "shape at x " << children()[i]->getPosition().x;
  }
  // Walking the lists from any piece reaches the other two through the middle, so no cluster
  // leaves the body.
  EXPECT_EQ(CreationManager::findSplit(lists).uLeavingClusters, 0u);
}

// Follows the paint count through the whole sequence: 2, then 1 after the first red, still 1 after
// two refusals and a reset to colour 0, then 0 after the second red, after which painting is
// refused.
TEST_F(RemovePaintTest, ColourZeroResetsAndSurvivalSpendsPaintOnlyWhenItPaints) {
  // Painting costs an item in this mode. The painting tests above run without it and succeed
  // although the inventory holds no paint.
  m_pShapes->setGameMode(14);
  m_pInventory->setSlot(0, ContainerSlot{kPaint, 2});
  ASSERT_TRUE(RemovePaintRequests::paintShape(m_handler.context(kUser), shape(80, kRed)));
  EXPECT_EQ(m_pBar->getColor(), kRed);
  EXPECT_EQ(m_pInventory->count(kPaint), 1);
  // Refused by the restriction: no paint spent.
  m_pGameScript->m_gameClass.bEnableRestrictions = 1;
  forbidByDefinition(kBlock, ShapeRestriction::Paint);
  EXPECT_FALSE(RemovePaintRequests::paintShape(m_handler.context(kUser), shape(80, kDefaultColor)));
  EXPECT_EQ(m_pInventory->count(kPaint), 1);
  // Lifts the definition's restriction first, so the next refusal can come only from the body's
  // bits.
  forbidByDefinition(kBlock, 0);
  m_pBody->m_uRestrictions = ShapeRestriction::Paint;
  EXPECT_FALSE(RemovePaintRequests::paintShape(m_handler.context(kUser), shape(80, kDefaultColor)))
      << "the body's restriction holds for its shapes";
  EXPECT_EQ(m_pInventory->count(kPaint), 1);
  m_pBody->m_uRestrictions = 0;
  m_pGameScript->m_gameClass.bEnableRestrictions = 0;
  // Colour 0 is the definition's colour and costs nothing.
  ASSERT_TRUE(RemovePaintRequests::paintShape(m_handler.context(kUser), shape(80, 0)));
  EXPECT_EQ(m_pBar->getColor(), kDefaultColor);
  EXPECT_EQ(m_pInventory->count(kPaint), 1);
  ASSERT_TRUE(RemovePaintRequests::paintShape(m_handler.context(kUser), shape(80, kRed)));
  EXPECT_FALSE(RemovePaintRequests::paintShape(m_handler.context(kUser), shape(80, kRed))); // out of paint
  EXPECT_EQ(m_pInventory->count(kPaint), 0);
}

// Sends a joint paint through the request handler, which covers the byte layout as well as the
// painting, then checks the world rule with a direct call.
TEST_F(RemovePaintTest, JointPaintThroughTheWireRecord) {
  auto pJoint = std::make_shared<RotationalJoint>(5, kBlock, kDefaultColor);
  // setSelf takes the finished shared_ptr, so it has to follow make_shared. Every joint and
  // controller built by hand in these tests gets it before being registered with the creation
  // manager.
  NetObj::setSelf(pJoint);
  // The joint has no world of its own here: moving body A to another world further down is what
  // makes the second paint request fail.
  pJoint->setBodyA(m_pBody);
  m_pCreations->addJoint(pJoint);
  uint8_t arrBytes[8];
  const uint32_t uId = 5, uColor = kRed;
  std::memcpy(arrBytes, &uId, 4);
  std::memcpy(arrBytes + 4, &uColor, 4);
  // Reversing the whole buffer turns both the byte order and the field order around. On a
  // little-endian machine id 5 and colour FF0000FF become FF 00 00 FF 00 00 00 05: the colour
  // first, then the id, both with the high byte in front.
  std::reverse(std::begin(arrBytes), std::end(arrBytes));
  BitStream stream;
  stream.WriteBytes(arrBytes, 8);
  // The direct calls in the tests above set no held item. This request goes through handleRequest,
  // so the character is given the paint tool first.
  m_pCharacters->getCharacter(9)->m_uidHeldItem = RequestRules::kPaintTool;
  ASSERT_TRUE(m_handler.handleRequest(ID_R_PAINT_JOINT_CLIENT2SERVER, kUser, stream));
  EXPECT_EQ(pJoint->getColor(), kRed);
  m_pBody->setWorldId(kWorld + 1);
  EXPECT_FALSE(RemovePaintRequests::paintJoint(m_handler.context(kUser), 5, kDefaultColor));
  EXPECT_EQ(pJoint->getColor(), kRed);
}

} // namespace

namespace {

const Uuid kBearing = Uuid::fromString("b0000000-0000-4000-8000-000000000003");

// Adds a bearing, joint 5, to the bar with nothing on its far side, which is the state in which it
// can be removed. Tests that need a refusal start from here and change one thing.
class JointBodyTest : public RemovePaintTest {
public:
  void SetUp() override {
    RemovePaintTest::SetUp();
    ShapeDefinition& def = m_pShapes->m_shapeMap[kBearing];
    def.m_uuid = kBearing;
    def.m_uFlags = ShapeFlag::Bearing;
    m_pJoint = std::make_shared<RotationalJoint>(5, kBearing, kDefaultColor);
    NetObj::setSelf(m_pJoint);
    m_pJoint->setBodyA(m_pBody);
    m_pJoint->setChildShapeA(80);
    // The link is kept on both ends: the joint names shape 80 and the bar lists joint 5. Removing
    // the joint has to clear both, or the bar would go on naming a joint that is gone.
    m_pBar->addJoint(5, Vec3i(0, 0, 1));
    m_pCreations->addJoint(m_pJoint);
  }
  std::shared_ptr<Joint> m_pJoint;
};

TEST_F(JointBodyTest, BearingComesOffOnlyWithNothingOnItsFarSide) {
  // Shape 81 does not exist in this fixture. A far-side id other than 0 is enough for the refusal,
  // and 0 means that nothing is attached.
  m_pJoint->setChildShapeB(81);
  EXPECT_FALSE(RemovePaintRequests::removeJoint(m_handler.context(kUser), 5));
  EXPECT_EQ(m_pInventory->count(kBearing), 0);
  m_pJoint->setChildShapeB(0);
  ASSERT_TRUE(RemovePaintRequests::removeJoint(m_handler.context(kUser), 5));
  EXPECT_EQ(m_pInventory->count(kBearing), 1);
  EXPECT_FALSE(m_pCreations->getJoint(5));
  EXPECT_TRUE(m_pBar->getJoints().empty());
}

TEST_F(JointBodyTest, JointRemovalRefusalsKeepTheJoint) {
  // The cases run in order on one fixture, and the loop undoes what each of them changed. The
  // destroy mark is not undone, so a new case belongs before the last one.
  const std::pair<const char*, std::function<void()>> arrCases[] = {
      {"inventory full",
       [&] {
         for (uint16_t u = 0; u < 4; ++u)
           m_pInventory->setSlot(u, ContainerSlot{kOther, 256});
       }},
      {"erase forbidden",
       [&] {
         m_pGameScript->m_gameClass.bEnableRestrictions = 1;
         m_pBody->m_uRestrictions = ShapeRestriction::Erase;
       }},
      {"another world", [&] { m_pBody->setWorldId(kWorld + 1); }},
      {"body on its way out (last: it stays so)", [&] { m_pBody->setWantsDestroy(); }},
  };
  for (const auto& [szName, fnSetUp] : arrCases) {
    SCOPED_TRACE(szName);
    fnSetUp();
    EXPECT_FALSE(RemovePaintRequests::removeJoint(m_handler.context(kUser), 5));
    // Compares with the original pointer, so the joint has to be the same object and not a
    // replacement under id 5.
    EXPECT_EQ(m_pCreations->getJoint(5), m_pJoint);
    EXPECT_EQ(m_pInventory->count(kBearing), 0);
    // Back to the removable state for the next case.
    m_pGameScript->m_gameClass.bEnableLimitedInventory = 1;
    m_pGameScript->m_gameClass.bEnableRestrictions = 0;
    m_pBody->m_uRestrictions = 0;
    m_pBody->setWorldId(kWorld);
    for (uint16_t u = 0; u < 4; ++u)
      m_pInventory->setSlot(u, ContainerSlot{});
  }
}

TEST_F(JointBodyTest, InACreativeGameAJointComesOffWithoutGivingItBack) {
  m_pGameScript->m_gameClass.bEnableLimitedInventory = 0;
  ASSERT_TRUE(RemovePaintRequests::removeJoint(m_handler.context(kUser), 5));
  EXPECT_FALSE(m_pCreations->getJoint(5));
  EXPECT_TRUE(m_pBar->getJoints().empty());
  EXPECT_EQ(m_pInventory->count(kBearing), 0);
}

// Several objects refer to a joint by id: the shapes at both ends and, for a piston, its
// controller. Each of them has to let go when the joint is removed.
TEST_F(JointBodyTest, ARemovedJointLeavesNothingNamingIt) {
  const Uuid kPiston = Uuid::fromString("b0000000-0000-4000-8000-000000000004");
  define(kPiston, ShapeFlag::Piston, kDefaultColor);
  // A piston on the bar pushing a block of another body, driven by its own controller.
  auto pFar = addChildShape(addBody(71, kWorld), 81, kBlock, Vec3i(0, 0, 2), Vec3i(1, 1, 1), 0);
  auto pPiston = std::make_shared<PistonJoint>(6, kPiston, kDefaultColor);
  NetObj::setSelf(pPiston);
  pPiston->setBodyA(m_pBody);
  pPiston->setChildShapeA(80);
  // The far side is occupied, yet the removal below succeeds. The rule that the far side must be
  // empty, tested above for the bearing, does not hold for a piston.
  pPiston->setChildShapeB(81);
  pPiston->m_uControllerId = 400;
  m_pBar->addJoint(6, Vec3i(1, 0, 1));
  pFar->addJoint(6, Vec3i(0, 0, 2));
  m_pCreations->addJoint(pPiston);
  auto pController = std::make_shared<ControllerBase>(400, 22);
  NetObj::setSelf(pController);
  // Joint and controller name each other: the joint stores controller id 400, the controller
  // stores host id 6 with the host type Joint. The type says that 6 is a joint id and not a shape
  // id.
  pController->m_uHostId = 6;
  pController->m_uHostType = ControllerHost::Joint;
  m_pCreations->addController(400, pController);

  ASSERT_TRUE(RemovePaintRequests::removeJoint(m_handler.context(kUser), 6));
  EXPECT_EQ(m_pInventory->count(kPiston), 1);
  EXPECT_FALSE(m_pCreations->getJoint(6));
  EXPECT_FALSE(m_pCreations->getController(400)) << "the piston's controller went with it";
  // The test's own shared_ptrs keep the joint and its controller alive after the manager has
  // dropped them, so the marks can still be read.
  EXPECT_TRUE(pPiston->wantsDestroyOrUnload());
  EXPECT_TRUE(pController->wantsDestroyOrUnload());
  EXPECT_TRUE(pFar->getJoints().empty()) << "the pushed block still named the piston";
  // The bar carried joints 5 and 6. Only the removed one may vanish from its list; the bearing
  // stays.
  ASSERT_EQ(m_pBar->getJoints().size(), 1u);
  EXPECT_EQ(m_pBar->getJoints()[0].uJointId, 5u);
}

// Attaching body 91 to body 90 moves its shapes into another grid. Whatever stores a cell position
// or a body pointer for them has to be moved along: hosted joints, joints that end on them, the
// shapes' attachment lists and the lift.
TEST_F(JointBodyTest, AnAbsorbedBodysJointsAndLiftPlaceFollowTheReceivingBody) {
  NetObjManager netObjs; // lifts exist on the host only
  auto pA = addBody(90, kWorld, true, Vec3(0.0f));
  auto pB = addBody(91, kWorld, true, Vec3(1.0f, 0.0f, -0.5f)); // 4, 0, -2 cells from A
  auto pShape = addChildShape(pB, 95, kBlock, Vec3i(1, 1, 1), Vec3i(1, 1, 1), 0);
  // A bearing hosted on the absorbed block, and the bar's bearing ending on it.
  auto pHosted = std::make_shared<RotationalJoint>(6, kBearing, kDefaultColor);
  NetObj::setSelf(pHosted);
  pHosted->setBodyA(pB);
  pHosted->setChildShapeA(95);
  pHosted->m_posA = Vec3i(1, 1, 2);
  pShape->addJoint(6, Vec3i(1, 1, 2));
  m_pCreations->addJoint(pHosted);
  m_pJoint->setChildShapeB(95);
  m_pJoint->m_posB = Vec3i(1, 1, 0);
  pShape->addJoint(5, Vec3i(1, 1, 0));
  std::shared_ptr<Lift> pLift = m_pLifts->createLift(kUser, kWorld, Vec3(0.0f), 1);
  ASSERT_TRUE(pLift);
  pLift->placeBody(pB);

  // The first id is the receiving body and the second the absorbed one, which is marked for
  // destruction afterwards.
  ASSERT_TRUE(WeldRequests::attachBodies(m_handler.context(kUser), 90, 91));
  EXPECT_EQ(pShape->getBody(), pA);
  EXPECT_EQ(pHosted->getBodyA(), pA);
  // The offset (4,0,-2) is added to the old cell: (1,1,2) becomes (5,1,0).
  EXPECT_EQ(pHosted->m_posA, Vec3i(5, 1, 0));
  EXPECT_EQ(m_pJoint->getBodyA(), m_pBody) << "a joint hosted elsewhere keeps its host";
  // Only the end on the absorbed block moves, from (1,1,0) to (5,1,-2). Body A of this joint is
  // the bar's body, which took no part in the attach.
  EXPECT_EQ(m_pJoint->m_posB, Vec3i(5, 1, -2));
  const auto& vecAttachments = pShape->getJoints();
  ASSERT_EQ(vecAttachments.size(), 2u);
  // The shape's own list repeats the joints' positions, so both copies have to shift by the same
  // offset or they would disagree.
  for (const ChildShape::JointAttachment& attachment : vecAttachments)
    EXPECT_EQ(attachment.position, attachment.uJointId == 6 ? Vec3i(5, 1, 0) : Vec3i(5, 1, -2));
  EXPECT_FALSE(pLift->getBodies().count(pB)) << "the lift still carried the absorbed body";
  EXPECT_TRUE(pB->wantsDestroyOrUnload());

  // The absorbed body gone for good, its bearing is still the receiving body's to take off.
  m_pCreations->removeBody(91);
  // Drops the test's own reference too, which would otherwise keep the old body alive. The removal
  // that follows then has to work through the receiving body alone.
  pB.reset();
  ASSERT_TRUE(RemovePaintRequests::removeJoint(m_handler.context(kUser), 6));
  EXPECT_EQ(m_pInventory->count(kBearing), 1);
}

// Tries one wrong condition at a time on the same pair of bodies. The final success shows that the
// refused requests left both bodies fit to be joined.
TEST_F(JointBodyTest, StaticBodiesAttachOnlyWithinTheSendersWorld) {
  auto pA = addBody(90, kWorld, true, Vec3(0.0f));
  auto pB = addBody(91, kWorld, true, Vec3(1.0f, 0.0f, -0.5f));
  auto pShape = addChildShape(pB, 95, kBlock, Vec3i(1, 1, 1), Vec3i(1, 1, 1), 0);
  // A body cannot absorb itself.
  EXPECT_FALSE(WeldRequests::attachBodies(m_handler.context(kUser), 90, 90));
  EXPECT_FALSE(WeldRequests::attachBodies(m_handler.context(kUser), 90, 70));     // dynamic
  EXPECT_FALSE(WeldRequests::attachBodies(m_handler.context(kUser + 5), 90, 91)); // no client
  pB->setWorldId(kWorld + 1);
  EXPECT_FALSE(WeldRequests::attachBodies(m_handler.context(kUser), 90, 91));
  EXPECT_EQ(pShape->getBody(), pB);
  pB->setWorldId(kWorld);
  ASSERT_TRUE(WeldRequests::attachBodies(m_handler.context(kUser), 90, 91));
  EXPECT_EQ(pShape->getBody(), pA);
  // Cell (1,1,1) shifted by the offset (4,0,-2) between the two bodies.
  EXPECT_EQ(pShape->getPosition(), Vec3i(5, 1, -1));
  EXPECT_TRUE(pB->wantsDestroyOrUnload());
}

// Two conditions have to hold: both bodies carry the same restrictions, and these forbid neither
// building nor erasing. The first two cases break the first condition, the last two the second.
TEST_F(JointBodyTest, AttachingBodiesNeitherStripsNorGrantsTheirProtection) {
  auto pA = addBody(90, kWorld, true, Vec3(0.0f));
  auto pB = addBody(91, kWorld, true, Vec3(1.0f, 0.0f, -0.5f));
  auto pShape = addChildShape(pB, 95, kBlock, Vec3i(1, 1, 1), Vec3i(1, 1, 1), 0);
  m_pGameScript->m_gameClass.bEnableRestrictions = 1;
  struct Case {
    const char* szName;
    uint8_t uReceiving, uAbsorbed;
  };
  const Case arrCases[] = {
      {"a protected build would lose its protection", 0, ShapeRestriction::Paint | ShapeRestriction::Destroy},
      {"an open build would gain protection", ShapeRestriction::Paint, 0},
      {"the receiving body forbids building", ShapeRestriction::Build, ShapeRestriction::Build},
      {"the absorbed body forbids erasing", ShapeRestriction::Erase, ShapeRestriction::Erase},
  };
  // All cases share one pair of bodies, which works because a refusal changes nothing. If one case
  // did join them, those after it would fail as well.
  for (const Case& c : arrCases) {
    pA->m_uRestrictions = c.uReceiving;
    pB->m_uRestrictions = c.uAbsorbed;
    EXPECT_FALSE(WeldRequests::attachBodies(m_handler.context(kUser), 90, 91)) << c.szName;
    EXPECT_EQ(pShape->getBody(), pB) << c.szName;
    EXPECT_FALSE(pB->wantsDestroyOrUnload()) << c.szName;
  }
  // Alike and open to both: joined.
  pA->m_uRestrictions = pB->m_uRestrictions = ShapeRestriction::Paint;
  ASSERT_TRUE(WeldRequests::attachBodies(m_handler.context(kUser), 90, 91));
  EXPECT_EQ(pShape->getBody(), pA);
}

} // namespace

namespace {

// Fixture for wiring controllers through the request handler. Source 300 sits on the bar and
// target 301 on a second block of the same body, so one change to m_pBody's world or restrictions
// affects both ends of the link.
class ConnectTest : public JointBodyTest {
public:
  void SetUp() override {
    JointBodyTest::SetUp();
    m_pCharacters->getCharacter(9)->m_uidHeldItem = RequestRules::kConnectTool;
    m_pOtherShape = addBlock(81, Vec3i(0, 0, 2), Vec3i(1, 1, 1));
    m_pSource = makeController(300, m_pBar);
    m_pTarget = makeController(301, m_pOtherShape);
  }
  // The source is a driver's seat (it feeds engines and drives bearings), the target an engine.
  std::shared_ptr<ControllerBase> makeController(uint32_t uId, const std::shared_ptr<ChildShape>& pHost) {
    // The id picks the type: 300 is the steering seat, any other id a motor. The cast on the first
    // branch is needed because shared_ptrs to two unrelated derived types have no common type for
    // the conditional operator.
    std::shared_ptr<ControllerBase> p =
        uId == 300 ? std::shared_ptr<ControllerBase>(std::make_shared<SteeringController>(uId))
                   : std::make_shared<ElectricMotor>(uId);
    NetObj::setSelf(p);
    p->m_pHostShape = pHost;
    p->m_uHostType = ControllerHost::ChildShape;
    m_pCreations->addController(uId, p);
    return p;
  }
  // Another part on the bar.
  template <typename T> std::shared_ptr<T> addPart(uint32_t uId) {
    auto p = std::make_shared<T>(uId);
    NetObj::setSelf(p);
    p->m_pHostShape = m_pBar;
    p->m_uHostType = ControllerHost::ChildShape;
    m_pCreations->addController(uId, p);
    return p;
  }
  // Registers a joint whose A side is the bar, so that a connect request can find it by id. The
  // bar's attachment list is not filled as it is in JointBodyTest::SetUp, so a removal test would
  // have to add that entry itself.
  std::shared_ptr<Joint> addJointOnBar(const std::shared_ptr<Joint>& pJoint) {
    NetObj::setSelf(pJoint);
    pJoint->setBodyA(m_pBody);
    pJoint->setChildShapeA(80);
    m_pCreations->addJoint(pJoint);
    return pJoint;
  }
  // Builds the wire record and sends it. In the flags, the low bits give the target's kind, 1 for
  // a controller and 2 for a joint; 0x10 connects, 0x20 disconnects and 0x40 toggles. The target
  // comes before the source in the parameters, as it is the one that varies more often.
  bool connect(uint8_t uFlags, uint32_t uTarget = 301, uint32_t uSource = 300) {
    uint8_t arrBytes[9] = {uFlags};
    std::memcpy(arrBytes + 1, &uSource, 4);
    std::memcpy(arrBytes + 5, &uTarget, 4);
    // As in the joint paint record, the reversal puts the last field first. For 0x31 from 300 to
    // 301 the wire holds 00 00 01 2D, 00 00 01 2C, 31: target, source, flags.
    std::reverse(std::begin(arrBytes), std::end(arrBytes));
    BitStream stream;
    stream.WriteBytes(arrBytes, 9);
    return m_handler.handleRequest(ID_R_CONNECT_INTERACTABLE_CLIENT2SERVER, kUser, stream);
  }
  std::shared_ptr<ChildShape> m_pOtherShape;
  std::shared_ptr<ControllerBase> m_pSource, m_pTarget;
};

// 0x31 asks to connect and disconnect a controller at once, so the result depends on the link that
// is there. The first request finds none and leaves 301 linked; the second finds it and takes it
// away.
TEST_F(ConnectTest, ConnectAndDisconnectInOneRequestOnlyEverRemoves) {
  EXPECT_TRUE(connect(0x31));
  EXPECT_TRUE(m_pSource->isChild(301));
  EXPECT_TRUE(connect(0x31));
  EXPECT_FALSE(m_pSource->isChild(301));
  EXPECT_FALSE(connect(0x41)); // toggles are inert here
  EXPECT_FALSE(m_pSource->isChild(301));
}

TEST_F(ConnectTest, JointsConnectAndMissingJointsAreIgnored) {
  EXPECT_TRUE(connect(0x12, 5));
  EXPECT_TRUE(m_pSource->isChildJoint(5));
  // Joint 5 comes from JointBodyTest::SetUp, while no joint 6 exists. The source must not keep an
  // id that leads nowhere.
  EXPECT_FALSE(connect(0x12, 6));
  EXPECT_FALSE(m_pSource->isChildJoint(6));
}

// The parts' own limits are the host's to keep: a client asking past them is refused and the
// links stay as they were.
TEST_F(ConnectTest, LinksPastAPartsLimitAreRefused) {
  struct Case {
    const char* szName;
    uint32_t uSource;
    uint32_t uLimit;
    std::function<uint32_t(uint32_t)> fnTarget; // makes the i-th target, gives its id and flags
  };
  auto pEngine = addPart<ElectricMotor>(310);
  auto pSeat = addPart<SeatController>(311);
  auto pSequence = addPart<SequenceController>(312);
  pSequence->m_iMaxConnections = 3; // a survival level's limit
  // Shared by the lambdas: each fnTarget call sets the flags that fit the kind of target it has
  // just made.
  uint32_t uFlags = 0;
  const Case arrCases[] = {
      {"engine: five bearings", 310, 5,
       [&](uint32_t i) {
         uFlags = 0x12;
         return addJointOnBar(std::make_shared<RotationalJoint>(400 + i, kBearing, kDefaultColor))->getId();
       }},
      {"seat: ten seated parts", 311, 10,
       [&](uint32_t i) {
         uFlags = 0x11;
         return addPart<LeverController>(500 + i)->getId();
       }},
      {"sequence: its level's links", 312, 3,
       [&](uint32_t i) {
         uFlags = 0x12;
         return addJointOnBar(std::make_shared<RotationalJoint>(600 + i, kBearing, kDefaultColor))->getId();
       }},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    std::shared_ptr<ControllerBase> pSource = m_pCreations->getController(c.uSource);
    for (uint32_t i = 0; i < c.uLimit; ++i) {
      // Kept as a separate statement because fnTarget also writes uFlags. Nested in the connect
      // call, the order of evaluating the arguments would be unspecified and the old flags could
      // be sent.
      const uint32_t uTarget = c.fnTarget(i);
      ASSERT_TRUE(connect(uint8_t(uFlags), uTarget, c.uSource)) << i;
    }
    // The extra target really exists, for the engine it is joint 405, so the refusal is due to the
    // limit and not to an unknown id.
    const uint32_t uPast = c.fnTarget(c.uLimit);
    EXPECT_FALSE(connect(uint8_t(uFlags), uPast, c.uSource));
    // Links are split between a controller list and a joint list. Adding the two sizes lets one
    // check serve both kinds, for example 0 + 5 for the engine.
    EXPECT_EQ(pSource->getChildControllers().size() + pSource->getChildJointList().size(), c.uLimit);
    EXPECT_FALSE(pSource->isChild(uPast) || pSource->isChildJoint(uPast));
  }
  // Toggling a bearing's direction through the request reaches the engine's own flag (host only).
  NetObjManager netObjs;
  // Joint 400 is the first bearing linked to engine 310 in the loop above. The toggle changes the
  // direction of that existing link.
  EXPECT_TRUE(connect(0x42, 400, 310));
  EXPECT_TRUE(pEngine->isChildJointReversed(m_pCreations->getJoint(400).get()));
}

TEST_F(ConnectTest, RestrictedOrForeignControllersAreNotWired) {
  m_pGameScript->m_gameClass.bEnableRestrictions = 1;
  // The restriction sits on the body that carries both parts, so neither part needs one in its own
  // definition.
  m_pBody->m_uRestrictions = ShapeRestriction::Connect;
  EXPECT_FALSE(connect(0x11));
  m_pBody->m_uRestrictions = 0;
  m_pGameScript->m_gameClass.bEnableRestrictions = 0;
  m_pBody->setWorldId(kWorld + 1);
  EXPECT_FALSE(connect(0x11));
  // One check for both refusals above: neither the restricted nor the foreign request may have
  // left a link behind.
  EXPECT_FALSE(m_pSource->isChild(301));
  m_pBody->setWorldId(kWorld);
  EXPECT_FALSE(connect(0x10)); // neither controller nor joint target
}

} // namespace

} // namespace remove_paint_request_tests
