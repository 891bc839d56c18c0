// The host's create-shape request where it meets the creations: a shape whose cells are taken is
// refused without spending, and a shape at the free end of a joint hangs on it as a body of its own.
#include "RequestTestWorld.h"
#include "body/Joint.h"
#include "creation/BuildUtil.h"
#include "support/CaseNames.h"

#include <functional>
#include <memory>
#include <string>

namespace create_placement_tests {

namespace {

constexpr uint64_t kUser = 0x1100007;
constexpr uint16_t kWorld = 1;
constexpr int32_t kInventory = 100, kCarry = 101;
const Uuid kBlock = Uuid::fromString("d0000000-0000-4000-8000-000000000001");
const Uuid kBearing = Uuid::fromString("d0000000-0000-4000-8000-000000000003");

// Body 50 with its single base block in cell (0, 0, 0) is the common start, together with a player
// who pays from a counted inventory. The helpers are public because the lambdas in the case table
// call them from outside the class.
class CreatePlacementTest : public RequestTestWorld {
public:
  void SetUp() override {
    // New blocks get this default colour, while addShape() gives its shapes colour 0. Blocks merge
    // only with their own kind and colour, so a placed block never grows into the base.
    define(kBlock, ShapeFlag::Block, 0x112233FFu);
    define(kBearing, ShapeFlag::Bearing | ShapeFlag::BoxCollision, 0x112233FFu);
    // Without counted items, the number of blocks left could not show whether a request was paid
    // for.
    m_pGameScript->m_gameClass.bEnableLimitedInventory = 1;
    m_pWorlds->addWorld(std::make_shared<World>(kWorld));
    addPlayer(1, kUser, 7, kWorld, kInventory, kCarry);
    m_pInventory = m_pContainers->createContainer(kInventory, 10, 256);
    // All 100 blocks lie in one slot, which the stack limit of 256 allows. The tests read what was
    // spent as the distance from 100.
    m_pInventory->setSlot(0, ContainerSlot{kBlock, 100});
    m_pInventory->setSlot(1, ContainerSlot{kBearing, 5});
    m_pContainers->createContainer(kCarry, 1, 256);
    m_comm.addClient(kUser);

    m_pBody = makeBody(50, false, Vec3(0.0f));
    m_pBase = addShape(60, m_pBody, Vec3i(0, 0, 0), Vec3i(1, 1, 1));
  }

  std::shared_ptr<RigidBody> makeBody(uint32_t uId, bool bStatic, const Vec3& origin) {
    return addBody(uId, kWorld, bStatic, origin);
  }
  std::shared_ptr<ChildShape> addShape(uint32_t uId, const std::shared_ptr<RigidBody>& pBody,
                                       const Vec3i& position, const Vec3i& size) {
    return addChildShape(pBody, uId, kBlock, position, size, 0u);
  }
  // Hangs a joint on the base block by its A end and leaves the B end open, which makes it a
  // dangling joint. The base's own list and the creation manager both learn of it, so whoever
  // removes such a joint has to remove it from both.
  std::shared_ptr<Joint> addJoint(std::shared_ptr<Joint> p, const Vec3i& cell, const Vec3i& zAxis) {
    NetObj::setSelf(p);
    p->setBodyA(m_pBody);
    p->setChildShapeA(60);
    p->m_posA = cell;
    p->m_zAxisA = zAxis;
    m_pBase->addJoint(p->getId(), cell);
    m_pCreations->addJoint(p);
    return p;
  }
  static CreateShapeRecord block(uint8_t uTargetType, uint32_t uTargetId, const Vec3i& position,
                                 const Vec3i& size = Vec3i(1, 1, 1)) {
    CreateShapeRecord r;
    r.uTargetType = uTargetType;
    r.uTargetId = uTargetId;
    // Just a body target names a shape, and it is always base block 60. Joint and terrain targets
    // carry 0 there.
    r.uTargetShapeId = uTargetType == BuildTarget::Body ? 60 : 0;
    r.shapeUuid = kBlock;
    r.position = position;
    r.size = size;
    return r;
  }

  Container* m_pInventory = nullptr;
  std::shared_ptr<RigidBody> m_pBody;
  std::shared_ptr<ChildShape> m_pBase;
};

struct CollisionCase {
  const char* szName;
  // Does two jobs: it may put more bodies into the world first, and it returns the request to be
  // made.
  std::function<CreateShapeRecord(CreatePlacementTest&)> fnSetUp;
  bool bBuilt;
};

class CollisionTest : public CreatePlacementTest, public ::testing::WithParamInterface<CollisionCase> {};

TEST_P(CollisionTest, TakenCellsRefuseWithoutSpending) {
  const CreateShapeRecord r = GetParam().fnSetUp(*this);
  // The outcome is checked from three sides against one flag: the return value, the blocks spent
  // and the log line. A request that is refused but still paid for, or built without payment,
  // fails one of them.
  EXPECT_EQ(BuildRequests::createShape(m_handler.context(kUser), r), GetParam().bBuilt);
  // Compares two truth values, so it covers both directions: fewer than 100 blocks when built,
  // exactly the full 100 when refused.
  EXPECT_EQ(m_pInventory->count(kBlock) < 100, GetParam().bBuilt);
  EXPECT_EQ(m_console.contains("Create shape {" + kBlock.toString() + "} failed due to collision"),
            !GetParam().bBuilt);
  EXPECT_FALSE(m_pContainers->isTransactionOpen());
}

using C = CreatePlacementTest;
// IntoTheBase covers cells -1 and 0 along x, and the second of them is the base's. A shape is thus
// refused as soon as one of its cells is taken.
INSTANTIATE_TEST_SUITE_P(
    Placement, CollisionTest,
    ::testing::Values(
        CollisionCase{"OnTopOfTheBase", [](C&) { return C::block(BuildTarget::Body, 50, Vec3i(0, 0, 1)); },
                      true},
        CollisionCase{"IntoTheBase",
                      [](C&) { return C::block(BuildTarget::Body, 50, Vec3i(-1, 0, 0), Vec3i(2, 1, 1)); },
                      false},
        // A static body standing on the terrain 4 m away, its grid 16 cells from the world's.
        CollisionCase{"TerrainIntoAStandingBody",
                      [](C& t) {
                        // The body's grid starts at world cell 16 and its block sits in local cell
                        // 2, so it fills world cell 18. A shape of two cells placed at 17 covers
                        // 17 and 18 and runs into it.
                        t.addShape(61, t.makeBody(51, true, Vec3(4.0f, 0.0f, 0.0f)), Vec3i(2, 0, 0),
                                   Vec3i(1, 1, 1));
                        return C::block(BuildTarget::TerrainSurface, 0, Vec3i(17, 0, 0), Vec3i(2, 1, 1));
                      },
                      false},
        CollisionCase{"TerrainBesideAStandingBody",
                      [](C& t) {
                        t.addShape(61, t.makeBody(51, true, Vec3(4.0f, 0.0f, 0.0f)), Vec3i(2, 0, 0),
                                   Vec3i(1, 1, 1));
                        // One cell lower, the shape covers 16 and 17 and ends right beside the
                        // block in 18. Touching is allowed, overlapping is not.
                        return C::block(BuildTarget::TerrainSurface, 0, Vec3i(16, 0, 0), Vec3i(2, 1, 1));
                      },
                      true},
        CollisionCase{"StandingBodyOfAnotherWorld",
                      [](C& t) {
                        auto pOther = t.makeBody(51, true, Vec3(4.0f, 0.0f, 0.0f));
                        // The cells are the same as in the refused case, 17 and 18 against 18. The
                        // world alone makes the difference here, so the collision check has to
                        // compare worlds before cells count.
                        pOther->setWorldId(kWorld + 1);
                        t.addShape(61, pOther, Vec3i(2, 0, 0), Vec3i(1, 1, 1));
                        return C::block(BuildTarget::TerrainSurface, 0, Vec3i(17, 0, 0), Vec3i(2, 1, 1));
                      },
                      true}),
    NameField<&CollisionCase::szName>());

TEST_F(CreatePlacementTest, ABlockBesideABlockOfItsKindAndColourGrowsIntoIt) {
  // The base has another colour than new blocks: the first block stays a block of its own.
  ASSERT_TRUE(
      BuildRequests::createShape(m_handler.context(kUser), block(BuildTarget::Body, 50, Vec3i(1, 0, 0))));
  ASSERT_EQ(m_pCreations->getBodyChildShapes(50).size(), 2u);
  // Index 0 is the base, so index 1 is the block just placed. Its id is kept to see later whether
  // that shape still exists.
  const uint32_t uFirst = m_pCreations->getBodyChildShapes(50)[1]->getId();
  // The second, beside it in a row, takes it in.
  ASSERT_TRUE(
      BuildRequests::createShape(m_handler.context(kUser), block(BuildTarget::Body, 50, Vec3i(2, 0, 0))));
  const auto& vecShapes = m_pCreations->getBodyChildShapes(50);
  ASSERT_EQ(vecShapes.size(), 2u);
  // The grown block starts at the first one's cell and is two cells long, so it covers 1 and 2.
  // The first shape's id is gone: a merged shape replaces the old one, and an id held from before
  // no longer finds anything.
  EXPECT_EQ(vecShapes[1]->getPosition(), Vec3i(1, 0, 0));
  EXPECT_EQ(vecShapes[1]->getSize(), Vec3i(2, 1, 1));
  EXPECT_FALSE(m_pCreations->getChildShape(uFirst));
  EXPECT_TRUE(m_pCreations->getChildShape(60));
  // Two blocks were placed one at a time, 100 - 1 - 1 = 98. Paying again for the whole merged
  // shape would have left 97.
  EXPECT_EQ(m_pInventory->count(kBlock), 98); // each cell paid for once
}

TEST_F(CreatePlacementTest, ABlockAtABearingsFreeEndBecomesABodyHangingOnIt) {
  // block() fills the record for a plain block, and the two lines after it turn it into a bearing
  // request standing on top of the base.
  CreateShapeRecord bearing = block(BuildTarget::Body, 50, Vec3i(0, 0, 1));
  bearing.shapeUuid = kBearing;
  bearing.jointPosition = Vec3i(0, 0, 1);
  ASSERT_TRUE(BuildRequests::createShape(m_handler.context(kUser), bearing));
  ASSERT_EQ(m_pBase->getJoints().size(), 1u);
  std::shared_ptr<Joint> pJoint = m_pCreations->getJoint(m_pBase->getJoints()[0].uJointId);
  ASSERT_TRUE(pJoint);
  // The new bearing has just its A end taken. This open B end is what the next request aims at.
  EXPECT_FALSE(pJoint->isComplete());

  // Aimed at the joint itself: the wheel covers the joint's cell.
  ASSERT_TRUE(BuildRequests::createShape(
      m_handler.context(kUser), block(BuildTarget::Joint, pJoint->getId(), Vec3i(0, 0, 1), Vec3i(2, 2, 1))));
  // The wheel measures 2 x 2 x 1 cells, so it costs 4 blocks. The bearing was paid from its own
  // slot and does not show in this count.
  EXPECT_EQ(m_pInventory->count(kBlock), 96);
  // Still the base alone: the bearing is kept as a joint and not as a child shape, and the wheel
  // went to another body.
  EXPECT_EQ(m_pCreations->getBodyChildShapes(50).size(), 1u);
  ASSERT_TRUE(pJoint->isComplete());
  // From here the new body is reached through the joint: its B end names the wheel, and the wheel
  // knows its body. That body must be dynamic and in the player's world.
  std::shared_ptr<ChildShape> pWheel = m_pCreations->getChildShape(pJoint->m_uShapeBId);
  ASSERT_TRUE(pWheel);
  std::shared_ptr<RigidBody> pWheelBody = pWheel->getBody();
  ASSERT_TRUE(pWheelBody);
  EXPECT_NE(pWheelBody, m_pBody);
  EXPECT_TRUE(pWheelBody->isDynamicBody());
  EXPECT_EQ(pWheelBody->getWorldId(), kWorld);
  EXPECT_EQ(pJoint->m_posB, Vec3i(0, 0, 1));
  // The wheel must list the joint just as the joint names the wheel, since either side may be the
  // start of a search.
  ASSERT_EQ(pWheel->getJoints().size(), 1u);
  EXPECT_EQ(pWheel->getJoints()[0].uJointId, pJoint->getId());

  // Away from any free end a block joins the body it is built on as before.
  ASSERT_TRUE(
      BuildRequests::createShape(m_handler.context(kUser), block(BuildTarget::Body, 50, Vec3i(1, 0, 0))));
  EXPECT_EQ(m_pCreations->getBodyChildShapes(50).size(), 2u);
}

TEST_F(CreatePlacementTest, APistonsFreeEndIsOneCellOut) {
  // The piston sits in cell (0, 0, 1) and points up, so its free end lies in (0, 0, 2). A bearing
  // in the same place would take a block at (0, 0, 1), as the test before this one shows.
  auto pPiston = addJoint(std::make_shared<PistonJoint>(900, kBearing, 0u), Vec3i(0, 0, 1), Vec3i(0, 0, 1));
  // Right on the piston's own cell: no free end there, so the block joins the base's body.
  ASSERT_TRUE(
      BuildRequests::createShape(m_handler.context(kUser), block(BuildTarget::Body, 50, Vec3i(0, 0, 1))));
  EXPECT_FALSE(pPiston->isComplete());
  EXPECT_EQ(m_pCreations->getBodyChildShapes(50).size(), 2u);
}

TEST_F(CreatePlacementTest, DanglingJointsFaceOnlyTheirFreeSide) {
  // The free end lies at the joint's cell plus the axis times the length. The joint is always in
  // (0, 0, 0), so a length of 3 along x gives (3, 0, 0) and 2 along minus y gives (0, -2, 0). A
  // length of 0 leaves the end in the joint's own cell, which is how the rows stand in for a
  // bearing.
  struct Case {
    const char* szName;
    Vec3i zAxis;
    int32_t iLength;
    Vec3i position, size;
    bool bTouches;
  };
  const Case arrCases[] = {
      // A bearing's far end is its own cell: the shape covers it, against the host's face.
      {"BearingUp", {0, 0, 1}, 0, {0, 0, 0}, {1, 1, 1}, true},
      {"BearingUpWideShape", {0, 0, 1}, 0, {-1, -1, 0}, {3, 3, 2}, true},
      {"BearingUpOffToTheSide", {0, 0, 1}, 0, {1, 0, 0}, {1, 1, 1}, false},
      {"BearingUpOneCellHigher", {0, 0, 1}, 0, {0, 0, 1}, {1, 1, 1}, false},
      {"BearingDown", {0, 0, -1}, 0, {0, 0, 0}, {1, 1, 1}, true},
      {"BearingDownBelowTheCell", {0, 0, -1}, 0, {0, 0, -1}, {1, 1, 1}, false},
      {"SpringOfThreeAlongX", {1, 0, 0}, 3, {3, 0, 0}, {1, 1, 1}, true},
      {"SpringOfThreeAlongXTooClose", {1, 0, 0}, 3, {2, 0, 0}, {1, 1, 1}, false},
      {"SpringOfTwoAlongMinusY", {0, -1, 0}, 2, {0, -2, 0}, {1, 1, 1}, true},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    auto pSpring = std::make_shared<SpringJoint>(901, kBearing, 0u);
    pSpring->m_uSpringLength = uint32_t(c.iLength);
    addJoint(pSpring, Vec3i(0, 0, 0), c.zAxis);
    // A loose shape that belongs to no body and is not registered. The search works from its
    // position and size alone, so nothing has to be built or paid for.
    const ChildShape shape(999, kBlock, c.position, Vec3i(0, 0, 1), Vec3i(1, 0, 0), c.size, 0u);
    const auto vecJoints = BuildUtil::collectTouchingDanglingJoints(shape, m_pBody);
    EXPECT_EQ(vecJoints.size(), c.bTouches ? 1u : 0u);
    // Any shape id closes the B end, even the base's own. The geometry stays as it was, so a row
    // that matched a moment ago now gives nothing purely because the joint is complete.
    pSpring->setChildShapeB(60); // complete joints never count
    EXPECT_TRUE(BuildUtil::collectTouchingDanglingJoints(shape, m_pBody).empty());
    // Each round uses id 901 again. If the joint stayed in either place, the next round would find
    // it beside the new one.
    m_pBase->removeJoint(901);
    m_pCreations->removeJoint(901);
  }
}

TEST_F(CreatePlacementTest, AShapeAimedAtAJointButNotAtItsFreeEndIsRefused) {
  // The free end is in (0, 0, 1), and the block aims at (3, 0, 0). A request that names a joint
  // must meet that joint's end: it is refused and does not fall back to building on the base's
  // body.
  auto pBearing =
      addJoint(std::make_shared<RotationalJoint>(900, kBearing, 0u), Vec3i(0, 0, 1), Vec3i(0, 0, 1));
  EXPECT_FALSE(
      BuildRequests::createShape(m_handler.context(kUser), block(BuildTarget::Joint, 900, Vec3i(3, 0, 0))));
  EXPECT_FALSE(pBearing->isComplete());
  EXPECT_EQ(m_pInventory->count(kBlock), 100);
  EXPECT_TRUE(m_console.contains("Failed to create shape {"));
}

} // namespace

} // namespace create_placement_tests
