// Blocks of one body that touch, and a new block swallowing its aligned neighbours of the same
// kind and colour.
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/AssertCapture.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace block_merge_tests {

namespace {

// kWood and kMetal are registered as blocks in SetUp while kPart is not, which is what lets one
// helper build both mergeable and unmergeable shapes.
const Uuid kWood = Uuid::fromString("e1000000-0000-4000-8000-000000000001");
const Uuid kMetal = Uuid::fromString("e1000000-0000-4000-8000-000000000002");
const Uuid kPart = Uuid::fromString("e1000000-0000-4000-8000-000000000003");
constexpr uint32_t kColor = 0x804020FFu;

// Gives each test a fresh static body and the managers around it. Members are destroyed in reverse
// order, so the body pointer and the creation manager go before the shape definitions and id
// provider they were set up with, and the assert capture goes last. The helpers are public because
// the lambdas in the case table call add from outside the class.
class BlockMergeTest : public ::testing::Test {
public:
  void SetUp() override {
    for (const Uuid& uuid : {kWood, kMetal, kPart}) {
      ShapeDefinition definition;
      definition.m_uuid = uuid;
      if (uuid != kPart) definition.m_uFlags |= ShapeFlag::Block;
      m_shapes.registerDefinition(definition);
    }
    m_pBody = std::make_shared<StaticBody>(10);
    NetObj::setSelf(m_pBody);
    m_pCreations->addBody(m_pBody, nullptr);
  }
  // Registers a shape with the creation manager but leaves it out of the body, which is the state
  // mergeBlocks and blocksTouch are given a new block in. Every shape gets the same two axes, so
  // sizes can be read straight as x, y and z extents.
  std::shared_ptr<ChildShape> make(uint32_t uId, const Vec3i& position, const Vec3i& size,
                                   const Uuid& uuid = kWood, uint32_t uColor = kColor) {
    auto p = std::make_shared<ChildShape>(uId, uuid, position, Vec3i(0, 0, 1), Vec3i(1, 0, 0), size, uColor);
    m_pCreations->addChildShape(p);
    return p;
  }
  // Places a shape in the body with mergeIntoBody, after which it counts in shapeCount. The
  // returned pointer lets a test change the shape or look at it after it has been swallowed.
  std::shared_ptr<ChildShape> add(uint32_t uId, const Vec3i& position, const Vec3i& size = Vec3i(1, 1, 1),
                                  const Uuid& uuid = kWood, uint32_t uColor = kColor) {
    auto p = make(uId, position, size, uuid, uColor);
    m_pCreations->mergeIntoBody(p, m_pBody);
    return p;
  }
  // Counts what the body holds, so a shape that has been through make alone is not included.
  size_t shapeCount() const { return m_pCreations->getBodyChildShapes(m_pBody->getBodyId()).size(); }

  AssertCapture m_asserts;
  std::unique_ptr<NetObjManager> m_pNetObjs = std::make_unique<NetObjManager>();
  std::unique_ptr<UniqueIdProvider> m_pIds = std::make_unique<UniqueIdProvider>();
  ShapeManager m_shapes;
  std::unique_ptr<CreationManager> m_pCreations = std::make_unique<CreationManager>();
  std::shared_ptr<RigidBody> m_pBody;
};

TEST_F(BlockMergeTest, NeighboursShareAFace) {
  auto pA = add(1, Vec3i(0, 0, 0));
  struct Case {
    Vec3i position;
    bool bTouch;
  };
  // The first two positions share a full face along x and z. The others fail in different ways:
  // (1, 1, 0) meets the block at an edge, (2, 0, 0) leaves a one-cell gap, and (0, 0, 0) is the
  // same cell, which is overlap and not touching.
  for (const Case& c : {Case{{1, 0, 0}, true}, Case{{0, 0, 1}, true}, Case{{1, 1, 0}, false},
                        Case{{2, 0, 0}, false}, Case{{0, 0, 0}, false}})
    EXPECT_EQ(BuildUtil::blocksTouch(*pA, *make(100, c.position, Vec3i(1, 1, 1))), c.bTouch)
        << c.position.x << c.position.y << c.position.z;
  // A shape already in the body is not asked for its neighbours.
  BuildUtil::collectTouchingBlocks(*pA, *m_pBody);
  // pA went through add and so already has an index in the body, which breaks the condition quoted
  // here. The capture keeps the text of the failed assert so it can be compared.
  EXPECT_EQ(m_asserts.texts().back(), "cs->getCurrentIndex() == -1");
}

// One row of the merge table: what is in the body beforehand, the new block, and how many shapes
// and what box must result.
struct MergeCase {
  const char* szName;
  // Runs on the fixture before the shapes are counted, so its blocks are part of the starting
  // count.
  std::function<void(BlockMergeTest&)> fnExisting;
  Vec3i position, size;
  Uuid uuid;
  uint32_t uColor;
  size_t uShapesAfter; // in the body, the new block not yet counted
  // The box of the new block afterwards; when no merge is expected it repeats the position and
  // size it started with.
  Vec3i grownPosition, grownSize;
};

class MergeBlocks : public BlockMergeTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeBlocks, GrowsIntoAlignedBlocksOfItsKind) {
  const MergeCase& c = GetParam();
  // The order matters: existing blocks first, then the count, then the new block, which stays
  // outside the body and so does not disturb the count.
  c.fnExisting(*this);
  const size_t uBefore = shapeCount();
  auto pNew = make(50, c.position, c.size, c.uuid, c.uColor);
  // The return value must say whether anything was swallowed. With one block before and none
  // after, 0 != 1 expects true; with one before and one after it expects false.
  EXPECT_EQ(BuildUtil::mergeBlocks(pNew, m_pBody), c.uShapesAfter != uBefore);
  EXPECT_EQ(shapeCount(), c.uShapesAfter);
  EXPECT_EQ(pNew->getPosition(), c.grownPosition);
  EXPECT_EQ(pNew->getSize(), c.grownSize);
}

INSTANTIATE_TEST_SUITE_P(
    Build, MergeBlocks,
    ::testing::Values(MergeCase{"RowGrowsAlongX",
                                [](BlockMergeTest& t) {
                                  // The old block covers x 0 and 1, the new one x 2, and both are
                                  // one cell in y and z. The result starts at the old block's
                                  // corner, so the new block's position drops from 2 to 0 and its
                                  // length becomes 2 + 1 = 3.
                                  t.add(1, {0, 0, 0}, {2, 1, 1});
                                },
                                {2, 0, 0},
                                {1, 1, 1},
                                kWood,
                                kColor,
                                0,
                                {0, 0, 0},
                                {3, 1, 1}},
                      MergeCase{"BesideWithAnotherExtent",
                                [](BlockMergeTest& t) {
                                  // The two share a face across y, but one is two cells long in x
                                  // and the other one, so together they would not form a box.
                                  t.add(1, {0, 0, 0}, {2, 1, 1});
                                },
                                {0, 1, 0},
                                {1, 1, 1},
                                kWood,
                                kColor,
                                1,
                                {0, 1, 0},
                                {1, 1, 1}},
                      MergeCase{"AnotherColour",
                                [](BlockMergeTest& t) {
                                  // Position and kind would allow a merge here; the colour alone
                                  // differs.
                                  t.add(1, {0, 0, 0});
                                },
                                {1, 0, 0},
                                {1, 1, 1},
                                kWood,
                                0x112233FFu,
                                1,
                                {1, 0, 0},
                                {1, 1, 1}},
                      MergeCase{"AnotherKind",
                                [](BlockMergeTest& t) {
                                  t.add(1, {0, 0, 0});
                                },
                                {1, 0, 0},
                                {1, 1, 1},
                                kMetal,
                                kColor,
                                1,
                                {1, 0, 0},
                                {1, 1, 1}},
                      MergeCase{"APartNeverMerges",
                                [](BlockMergeTest& t) {
                                  // Both have the same uuid, colour and extents, so the missing
                                  // Block flag is what keeps them apart.
                                  t.add(1, {0, 0, 0}, {1, 1, 1}, kPart);
                                },
                                {1, 0, 0},
                                {1, 1, 1},
                                kPart,
                                kColor,
                                1,
                                {1, 0, 0},
                                {1, 1, 1}},
                      // The missing middle of a row of three: one block is left.
                      MergeCase{"MiddleOfARow",
                                [](BlockMergeTest& t) {
                                  // Both neighbours are swallowed in one call, so the count goes
                                  // from 2 to 0 and the length is 1 + 1 + 1.
                                  t.add(1, {0, 0, 0});
                                  t.add(2, {2, 0, 0});
                                },
                                {1, 0, 0},
                                {1, 1, 1},
                                kWood,
                                kColor,
                                0,
                                {0, 0, 0},
                                {3, 1, 1}},
                      // Row first, then the row and the slab beside it line up: a 2 x 2 square.
                      MergeCase{"GrowsAgainAfterAMerge",
                                [](BlockMergeTest& t) {
                                  // Against the one-cell block the slab is too long to line up;
                                  // once the new block has taken its x neighbour and is 2 x 1, it
                                  // fits. A neighbour that was refused has to be looked at again
                                  // after each growth.
                                  t.add(1, {1, 0, 0});
                                  t.add(2, {0, 1, 0}, {2, 1, 1});
                                },
                                {0, 0, 0},
                                {1, 1, 1},
                                kWood,
                                kColor,
                                0,
                                {0, 0, 0},
                                {2, 2, 1}},
                      // A block of another import keeps to its own.
                      MergeCase{"AnotherImportTag",
                                [](BlockMergeTest& t) {
                                  // The tag is set after the block is in the body. The new block
                                  // keeps its default tag, so the two differ in nothing else that
                                  // would stop them.
                                  t.add(1, {0, 0, 0})->m_iImportTag = 7;
                                },
                                {1, 0, 0},
                                {1, 1, 1},
                                kWood,
                                kColor,
                                1,
                                {1, 0, 0},
                                {1, 1, 1}},
                      MergeCase{"OnlyAnEdgeInCommon",
                                [](BlockMergeTest& t) {
                                  // The blocks are diagonal in the xy plane and meet along one
                                  // edge, with no face in common.
                                  t.add(1, {1, 1, 0});
                                },
                                {0, 0, 0},
                                {1, 1, 1},
                                kWood,
                                kColor,
                                1,
                                {0, 0, 0},
                                {1, 1, 1}}),
    NameField<&MergeCase::szName>());

// A swallowed block may carry joints, and these have to follow into the block that replaces it.
// Both records are checked: the shape's list of joints and the joint's own shape id.
TEST_F(BlockMergeTest, GroupBlocksStayAndJointsMoveToTheGrownBlock) {
  auto pHost = add(1, Vec3i(0, 0, 0));
  auto pJoint = std::make_shared<RotationalJoint>(70, kPart, 0u);
  NetObj::setSelf(pJoint);
  pJoint->setBodyA(m_pBody);
  pJoint->setChildShapeA(1);
  pJoint->m_posA = Vec3i(0, 0, 1);
  // The link is kept on both sides, so the test fills in the joint's shape id above and the host's
  // joint list here.
  pHost->addJoint(70, pJoint->m_posA);
  m_pCreations->addJoint(pJoint);

  auto pGrouped = make(50, Vec3i(1, 0, 0), Vec3i(1, 1, 1));
  // This block has the same cell, kind and colour as pNew below, which does merge, so the group id
  // is the one thing that stops it. It never enters the body and leaves the cell free for pNew.
  pGrouped->m_iShapeGroupId = 3;
  EXPECT_FALSE(BuildUtil::mergeBlocks(pGrouped, m_pBody));

  auto pNew = make(51, Vec3i(1, 0, 0), Vec3i(1, 1, 1));
  ASSERT_TRUE(BuildUtil::mergeBlocks(pNew, m_pBody));
  // The swallowed block is marked for destruction, and pHost still holds it, so its emptied joint
  // list can be read.
  EXPECT_TRUE(pHost->wantsDestruction());
  EXPECT_TRUE(pHost->getJoints().empty());
  ASSERT_EQ(pNew->getJoints().size(), 1u);
  // The joint stays where it was although its block now starts at a different cell: pNew was made
  // at (1, 0, 0), and the position is carried over unchanged.
  EXPECT_EQ(pNew->getJoints()[0].position, Vec3i(0, 0, 1));
  // The id moves from 1 to 51; left at 1, the joint would name a shape that is about to be
  // destroyed.
  EXPECT_EQ(pJoint->m_uShapeAId, 51u);
}

} // namespace

} // namespace block_merge_tests
