// The neighbour lists and pipe links of a body's shapes as shapes enter and leave it, and the overlap
// records of a blueprint's pass.
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/BlockAndPipeShapes.h"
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

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace shape_neighbours_tests {

namespace {

const Uuid kBlock = Uuid::fromString("e2000000-0000-4000-8000-000000000001");
// A one-cell pipe open on both x faces.
const Uuid kPipe = Uuid::fromString("e2000000-0000-4000-8000-000000000002");

class ShapeNeighbours : public ::testing::Test {
public:
  void SetUp() override {
    registerBlockAndPipe(m_shapes, kBlock, kPipe);
    m_pBody = std::make_shared<StaticBody>(10);
    NetObj::setSelf(m_pBody);
    m_pCreations->addBody(m_pBody, nullptr);
  }
  std::shared_ptr<ChildShape> make(const Vec3i& position, const Uuid& uuid = kBlock,
                                   const Vec3i& zAxis = Vec3i(0, 0, 1), const Vec3i& xAxis = Vec3i(1, 0, 0)) {
    auto p = std::make_shared<ChildShape>(m_uNextId++, uuid, position, zAxis, xAxis, Vec3i(1, 1, 1), 0xFFu);
    m_pCreations->addChildShape(p);
    return p;
  }
  std::shared_ptr<ChildShape> add(const Vec3i& position, const Uuid& uuid = kBlock,
                                  const Vec3i& zAxis = Vec3i(0, 0, 1), const Vec3i& xAxis = Vec3i(1, 0, 0)) {
    auto p = make(position, uuid, zAxis, xAxis);
    m_pCreations->mergeIntoBody(p, m_pBody);
    return p;
  }
  const std::vector<std::shared_ptr<ChildShape>>& children() const {
    return m_pCreations->getBodyChildShapes(m_pBody->getBodyId());
  }
  // Each list sorted, so that cases name them regardless of the order of discovery.
  std::vector<std::vector<int32_t>> sortedNeighbours() const {
    std::vector<std::vector<int32_t>> lists = m_pBody->m_vecShapeNeighbours;
    for (auto& list : lists)
      std::sort(list.begin(), list.end());
    return lists;
  }
  // The lists and links must name each pair from both sides, every index of a child in place, and
  // the body's compound must hold child i's box at index i.
  void expectConsistent() const {
    const auto& lists = m_pBody->m_vecShapeNeighbours;
    ASSERT_EQ(lists.size(), children().size());
    ASSERT_EQ(m_pBody->m_compound.size(), int32_t(children().size()));
    for (size_t i = 0; i < children().size(); ++i) {
      btVector3 min, max;
      ASSERT_TRUE(m_pBody->m_compound.getChildBounds(int32_t(i), min, max));
      Vec3i cellMin, cellMax;
      children()[i]->getCellBounds(cellMin, cellMax);
      const btVector3 centre = (min + max) * 0.5f;
      EXPECT_NEAR(centre.x(), float(cellMin.x + cellMax.x) * 0.125f, 1e-4f) << i;
      EXPECT_NEAR(centre.y(), float(cellMin.y + cellMax.y) * 0.125f, 1e-4f) << i;
      EXPECT_NEAR(centre.z(), float(cellMin.z + cellMax.z) * 0.125f, 1e-4f) << i;
    }
    for (size_t i = 0; i < children().size(); ++i) {
      EXPECT_EQ(children()[i]->getChildIndex(), int32_t(i));
      for (int32_t j : lists[i])
        EXPECT_EQ(std::count(lists[size_t(j)].begin(), lists[size_t(j)].end(), int32_t(i)),
                  std::count(lists[i].begin(), lists[i].end(), j))
            << i << " and " << j;
      for (int32_t k : children()[i]->m_setPipeLinks)
        EXPECT_TRUE(children()[size_t(k)]->m_setPipeLinks.count(int32_t(i))) << i << " and " << k;
    }
  }

  AssertCapture m_asserts;
  std::unique_ptr<NetObjManager> m_pNetObjs = std::make_unique<NetObjManager>();
  std::unique_ptr<UniqueIdProvider> m_pIds = std::make_unique<UniqueIdProvider>();
  ShapeManager m_shapes;
  std::unique_ptr<CreationManager> m_pCreations = std::make_unique<CreationManager>();
  std::shared_ptr<RigidBody> m_pBody;
  uint32_t m_uNextId = 1;
};

struct NeighbourCase {
  const char* szName;
  std::vector<Vec3i> vecCells; // blocks added in this order
  std::vector<std::vector<int32_t>> lists;
};

class NeighbourLists : public ShapeNeighbours, public ::testing::WithParamInterface<NeighbourCase> {};

TEST_P(NeighbourLists, NameTheShapesEachTouchesFaceToFace) {
  for (const Vec3i& cell : GetParam().vecCells)
    add(cell);
  EXPECT_EQ(sortedNeighbours(), GetParam().lists);
  expectConsistent();
}

INSTANTIATE_TEST_SUITE_P(
    Body, NeighbourLists,
    ::testing::Values(NeighbourCase{"SideBySideAlongX", {{0, 0, 0}, {1, 0, 0}}, {{1}, {0}}},
                      NeighbourCase{"Stacked", {{0, 0, 0}, {0, 0, 1}}, {{1}, {0}}},
                      NeighbourCase{"OnlyAnEdge", {{0, 0, 0}, {1, 1, 0}}, {{}, {}}},
                      NeighbourCase{"OneCellApart", {{0, 0, 0}, {2, 0, 0}}, {{}, {}}},
                      NeighbourCase{"RowOfThree", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{1}, {0, 2}, {1}}},
                      NeighbourCase{"CornerOfFour",
                                    {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                                    {{1, 2}, {0, 3}, {0, 3}, {1, 2}}}),
    NameField<&NeighbourCase::szName>());

struct RemovalCase {
  const char* szName;
  std::vector<Vec3i> vecCells;
  uint32_t uRemovedId;
  std::vector<uint32_t> vecIdsAfter; // by child index
  std::vector<std::vector<int32_t>> lists;
};

class NeighbourRemoval : public ShapeNeighbours, public ::testing::WithParamInterface<RemovalCase> {};

// The last shape takes the gap, and every list that named it names its new index.
TEST_P(NeighbourRemoval, MovesTheLastShapeIntoTheGap) {
  const RemovalCase& c = GetParam();
  for (const Vec3i& cell : c.vecCells)
    add(cell, kPipe);
  m_pCreations->removeChildShape(c.uRemovedId);
  std::vector<uint32_t> vecIds;
  for (const auto& p : children())
    vecIds.push_back(p->getId());
  EXPECT_EQ(vecIds, c.vecIdsAfter);
  EXPECT_EQ(sortedNeighbours(), c.lists);
  // Pipes in a row link exactly as they touch.
  for (size_t i = 0; i < children().size(); ++i) {
    const std::set<int32_t> neighbours(c.lists[i].begin(), c.lists[i].end());
    EXPECT_EQ(children()[i]->m_setPipeLinks, neighbours) << i;
  }
  expectConsistent();
  EXPECT_TRUE(m_asserts.texts().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Body, NeighbourRemoval,
    ::testing::Values(RemovalCase{"FirstOfThree", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1, {3, 2}, {{1}, {0}}},
                      RemovalCase{"MiddleOfThree", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 2, {1, 3}, {{}, {}}},
                      RemovalCase{"LastOfThree", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 3, {1, 2}, {{1}, {0}}},
                      RemovalCase{"FirstOfFourInARow",
                                  {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
                                  1,
                                  {4, 2, 3},
                                  {{2}, {2}, {0, 1}}},
                      RemovalCase{"TheOnlyShape", {{0, 0, 0}}, 1, {}, {}}),
    NameField<&RemovalCase::szName>());

TEST_F(ShapeNeighbours, ShapesTakenOutAndMovedKeepTheListsInStep) {
  // Random-looking churn: adding, taking out and putting back in another order.
  std::vector<std::shared_ptr<ChildShape>> vecShapes;
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 3; ++y)
      vecShapes.push_back(add(Vec3i(x, y, 0), kPipe));
  for (size_t i : {5u, 0u, 11u, 7u}) {
    m_pCreations->takeOutOfBody(vecShapes[i]->getId());
    EXPECT_TRUE(vecShapes[i]->m_setPipeLinks.empty());
    expectConsistent();
  }
  for (size_t i : {7u, 5u}) {
    m_pCreations->mergeIntoBody(vecShapes[i], m_pBody);
    expectConsistent();
  }
  // Every shape's list holds exactly the shapes whose cells share a face with it.
  for (size_t i = 0; i < children().size(); ++i) {
    std::set<uint32_t> wanted, got;
    for (size_t j = 0; j < children().size(); ++j) {
      const Vec3i d = children()[i]->getPosition() - children()[j]->getPosition();
      if (std::abs(d.x) + std::abs(d.y) + std::abs(d.z) == 1) wanted.insert(children()[j]->getId());
    }
    for (int32_t j : m_pBody->m_vecShapeNeighbours[i])
      got.insert(children()[size_t(j)]->getId());
    EXPECT_EQ(got, wanted) << "shape " << children()[i]->getId();
  }
  EXPECT_TRUE(m_asserts.texts().empty());
}

// A body built on a worker (a cell's merged body) brings lists and a compound over its builder's
// child list, with the pairs both passes found standing twice; when its shapes register with the
// manager, the body starts afresh over the manager's list.
TEST_F(ShapeNeighbours, ABodyBuiltElsewhereStartsItsListsAfreshWhenItsShapesRegister) {
  std::vector<std::shared_ptr<ChildShape>> vecBuilt;
  std::deque<BuildUtil::OverlapRecord> queue;
  for (int x = 0; x < 3; ++x) {
    auto p = make(Vec3i(x, 0, 0));
    RigidBody::addChildShapeTo(m_pBody, vecBuilt, p);
    BuildUtil::updateShapeNeighboursReportingOverlaps(p, *m_pBody, vecBuilt, queue);
  }
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(sortedNeighbours(), (std::vector<std::vector<int32_t>>{{1, 1}, {0, 0, 2, 2}, {1, 1}}));
  EXPECT_EQ(m_pBody->m_compound.size(), 3);
  EXPECT_TRUE(children().empty()) << "the builder's list is its own";
  for (const auto& p : vecBuilt)
    m_pCreations->mergeIntoBody(p, m_pBody);
  EXPECT_EQ(sortedNeighbours(), (std::vector<std::vector<int32_t>>{{1}, {0, 2}, {1}}));
  expectConsistent();
  EXPECT_TRUE(m_asserts.texts().empty());
}

TEST_F(ShapeNeighbours, PipesLinkOnlyWhereTheirOpeningsMeet) {
  // Side by side along x the openings face each other; along y they do not, though the pipes touch.
  auto pA = add(Vec3i(0, 0, 0), kPipe);
  auto pB = add(Vec3i(1, 0, 0), kPipe);
  auto pC = add(Vec3i(0, 1, 0), kPipe);
  // Turned a quarter about z, the fourth pipe's openings point along y and meet nothing of pC's.
  // (It turns about its origin cell, so its origin stands one cell further along x.)
  auto pD = add(Vec3i(1, 2, 0), kPipe, Vec3i(0, 0, 1), Vec3i(0, 1, 0));
  EXPECT_EQ(pA->m_setPipeLinks, std::set<int32_t>{1});
  EXPECT_EQ(pB->m_setPipeLinks, std::set<int32_t>{0});
  EXPECT_TRUE(pC->m_setPipeLinks.empty());
  EXPECT_TRUE(pD->m_setPipeLinks.empty());
  EXPECT_EQ(sortedNeighbours(), (std::vector<std::vector<int32_t>>{{1, 2}, {0}, {0, 3}, {2}}));
}

TEST(PipeOpenings, MeetWithinAnEighthOfAMetre) {
  const BuildUtil::ShapeFrame frame;
  struct Case {
    const char* szName;
    std::vector<Vec3> vecA, vecB; // cells of the frame: 1 cell = 0.25 m
    bool bMeet;
  };
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  const Case arrCases[] = {
      {"same point", {Vec3(0.0f)}, {Vec3(0.0f)}, true},
      {"0.124 m apart", {Vec3(0.0f)}, {Vec3(0.496f, 0.0f, 0.0f)}, true},
      {"0.125 m apart", {Vec3(0.0f)}, {Vec3(0.5f, 0.0f, 0.0f)}, false},
      {"second pair meets", {Vec3(4.0f, 0.0f, 0.0f), Vec3(0.0f)}, {Vec3(0.0f, 0.2f, 0.0f)}, true},
      {"not a number counts", {Vec3(fNaN, 0.0f, 0.0f)}, {Vec3(8.0f)}, true},
      {"no openings", {}, {Vec3(0.0f)}, false},
  };
  for (const Case& c : arrCases)
    EXPECT_EQ(BuildUtil::pipeOpeningsMeet(c.vecA, frame, c.vecB, frame), c.bMeet) << c.szName;
  // The frames place the points: a frame moved by 1 m leaves nothing close.
  BuildUtil::ShapeFrame moved;
  moved.origin = Vec3(1.0f, 0.0f, 0.0f);
  EXPECT_FALSE(BuildUtil::pipeOpeningsMeet({Vec3(0.0f)}, frame, {Vec3(0.0f)}, moved));
  EXPECT_TRUE(BuildUtil::pipeOpeningsMeet({Vec3(4.0f, 0.0f, 0.0f)}, frame, {Vec3(0.0f)}, moved));
}

struct OverlapCase {
  const char* szName;
  Vec3i inBody; // the entering block covers the cells (0..2)^3
  int32_t iTagInBody, iTagEntering;
  bool bInBodyFirst;
};

class OverlapReports : public ShapeNeighbours, public ::testing::WithParamInterface<OverlapCase> {};

// A blueprint's second pass: overlapping shapes are reported with their common cells, touching
// ones become neighbours a second time.
TEST_P(OverlapReports, NameTheCommonCellsAndTheGreaterTagFirst) {
  const OverlapCase& c = GetParam();
  auto pOld = add(c.inBody);
  pOld->m_iImportTag = c.iTagInBody;
  auto pToucher = add(Vec3i(-1, 1, 1)); // touches only the entering block
  auto pNew = make(Vec3i(0, 0, 0));
  pNew->m_iImportTag = c.iTagEntering;
  pNew->setSize(Vec3i(2, 2, 2));
  m_pCreations->mergeIntoBody(pNew, m_pBody); // the first pass
  std::deque<BuildUtil::OverlapRecord> queue;
  BuildUtil::updateShapeNeighboursReportingOverlaps(pNew, queue);
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue.front().pFirst, c.bInBodyFirst ? pOld : pNew);
  EXPECT_EQ(queue.front().pSecond, c.bInBodyFirst ? pNew : pOld);
  // The old block's cell is the only one the two share.
  EXPECT_EQ(queue.front().min, c.inBody);
  EXPECT_EQ(queue.front().max, Vec3i(c.inBody + Vec3i(1, 1, 1)));
  // The entering block touches pToucher twice now: both passes found the pair.
  const auto& lists = m_pBody->m_vecShapeNeighbours;
  EXPECT_EQ(std::count(lists[2].begin(), lists[2].end(), 1), 2);
  EXPECT_EQ(std::count(lists[2].begin(), lists[2].end(), 0), 0);
  // Leaving, it takes both entries away again.
  m_pCreations->removeChildShape(pNew->getId());
  EXPECT_EQ(sortedNeighbours(), (std::vector<std::vector<int32_t>>{{}, {}}));
  EXPECT_TRUE(m_asserts.texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Blueprint, OverlapReports,
                         ::testing::Values(OverlapCase{"GreaterTagInTheBody", {1, 1, 1}, 5, 2, true},
                                           OverlapCase{"GreaterTagEntering", {0, 0, 0}, 2, 5, false},
                                           OverlapCase{
                                               "EqualTagsTheOneInTheBodyFirst", {1, 0, 1}, 3, 3, true}),
                         NameField<&OverlapCase::szName>());

} // namespace

namespace {

// The body holds its own children: a shape that leaves takes nothing of the body with it, a shape
// that is in a body cannot enter another without leaving first, and indices out of range give
// nothing.
TEST_F(ShapeNeighbours, TheBodyHoldsItsChildrenAndRefusesAShapeThatIsInABody) {
  auto pA = add(Vec3i(0, 0, 0));
  auto pB = add(Vec3i(1, 0, 0));
  auto pC = add(Vec3i(5, 0, 0));
  ASSERT_EQ(m_pBody->getShapeCount(), 3u);
  EXPECT_EQ(&m_pBody->getChildShapes(), &children()) << "the manager hands out the body's own list";
  EXPECT_EQ(m_pBody->getChildShape(2), pC);

  auto pOther = std::make_shared<StaticBody>(11);
  NetObj::setSelf(pOther);
  EXPECT_FALSE(pOther->addChildShape(pB));
  EXPECT_TRUE(m_asserts.saw("pChildShape->m_currentIdx == -1"));
  EXPECT_EQ(pOther->getShapeCount(), 0u);
  EXPECT_EQ(pB->getBody(), m_pBody);

  ASSERT_TRUE(m_pBody->removeChildShape(*pA));
  EXPECT_EQ(pA->getChildIndex(), -1);
  EXPECT_EQ(pA->getBody(), nullptr);
  EXPECT_EQ(m_pBody->getChildShape(0), pC) << "the last child takes the gap";
  EXPECT_EQ(pC->getChildIndex(), 0);
  expectConsistent();
  EXPECT_FALSE(m_pBody->removeChildShape(*pA)) << "a shape the body does not hold";
  EXPECT_TRUE(m_asserts.saw("pChildShape->getParentBody().get() == this"));

  EXPECT_EQ(m_pBody->getChildShape(2), nullptr);
  EXPECT_TRUE(m_asserts.saw("uShapeIndex < m_shapeVector.size()"));
  ASSERT_TRUE(pOther->addChildShape(pA));
  EXPECT_EQ(pA->getBody(), pOther);
  EXPECT_EQ(pA->getChildIndex(), 0);
}

// A registered shape that is removed leaves the body's list at once, but its last state to the
// users still names the body it left.
TEST_F(ShapeNeighbours, ARemovedShapeLeavesTheListButStillNamesItsBody) {
  auto pA = add(Vec3i(0, 0, 0));
  auto pB = add(Vec3i(1, 0, 0));
  m_pCreations->removeChildShape(pA->getId());
  EXPECT_EQ(m_pBody->getShapeCount(), 1u);
  EXPECT_EQ(m_pBody->getChildShape(0), pB);
  EXPECT_EQ(pA->getBody(), m_pBody);
  EXPECT_EQ(pA->getChildIndex(), -1);
  EXPECT_EQ(pA->getParentBodyId(), m_pBody->getBodyId());
  expectConsistent();
}

struct LocalBoxCase {
  const char* szName;
  std::vector<std::pair<Vec3i, Vec3i>> vecBlocks; // position, size
  Vec3i min, max;
};

class LocalBox : public ShapeNeighbours, public ::testing::WithParamInterface<LocalBoxCase> {};

// The compound's box in metres becomes cells by x 4 rounded half away from zero, so the collision
// margin never adds or loses a cell, below zero as above.
TEST_P(LocalBox, TheLocalBoxIsTheCompoundsBoxInCells) {
  for (const auto& [position, size] : GetParam().vecBlocks) {
    auto p = std::make_shared<ChildShape>(m_uNextId++, kBlock, position, Vec3i(0, 0, 1), Vec3i(1, 0, 0), size,
                                          0xFFu);
    m_pCreations->addChildShape(p);
    m_pCreations->mergeIntoBody(p, m_pBody);
  }
  m_pBody->recalculateLocalAabb();
  Vec3i min, max;
  m_pBody->getLocalAabb(min, max);
  EXPECT_EQ(min, GetParam().min);
  EXPECT_EQ(max, GetParam().max);
  EXPECT_TRUE(m_asserts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, LocalBox,
    ::testing::Values(
        LocalBoxCase{"OneCellAtTheOrigin", {{{0, 0, 0}, {1, 1, 1}}}, {0, 0, 0}, {1, 1, 1}},
        LocalBoxCase{"BelowZero", {{{-3, -1, -2}, {2, 1, 1}}}, {-3, -1, -2}, {-1, 0, -1}},
        LocalBoxCase{"TwoApart", {{{0, 0, 0}, {1, 1, 1}}, {{4, -2, 7}, {1, 3, 1}}}, {0, -2, 0}, {5, 1, 8}}),
    NameField<&LocalBoxCase::szName>());

// A body whose bounds were never computed reports it when they are read.
TEST_F(ShapeNeighbours, ReadingALocalBoxNeverComputedIsReported) {
  Vec3i min, max;
  m_pBody->getLocalAabb(min, max);
  EXPECT_TRUE(m_asserts.saw("m_localAabbMin != Vec3i::ZERO || m_localAabbMax != Vec3i::ZERO"));
  m_pBody->recalculateLocalAabb(); // no children: the box stays
  EXPECT_EQ(m_pBody->m_localAabbMax, Vec3i(0, 0, 0));
}

// A body drawn on its own: its parts in child order (blocks are in its grid), then the joints that
// leave it, each once, and only those whose part is known.
TEST_F(ShapeNeighbours, ABodysPartRecordsAreItsPartsThenTheJointsThatLeaveIt) {
  add(Vec3i(0, 0, 0)); // a block: in the grid, no record
  auto pPipe = add(Vec3i(2, 0, 0), kPipe, Vec3i(0, 0, 1), Vec3i(0, 1, 0));
  pPipe->setColor(0x112233FFu);
  auto pSlant = make(Vec3i(4, 0, 0), kPipe);
  pSlant->setShapeKind(40);
  m_pCreations->mergeIntoBody(pSlant, m_pBody);

  auto pOther = std::make_shared<StaticBody>(12);
  NetObj::setSelf(pOther);
  m_pCreations->addBody(pOther, nullptr);
  auto pFar = make(Vec3i(0, 0, 3));
  m_pCreations->mergeIntoBody(pFar, pOther);

  const Uuid kUnknown = Uuid::fromString("e2000000-0000-4000-8000-0000000000ff");
  struct JointCase {
    uint32_t uId;
    Uuid uuid;
    uint32_t uShapeB;
  } joints[] = {
      {101, kPipe, uint32_t(pFar->getId())},   // to another body: drawn
      {102, kPipe, 0},                         // free end: drawn
      {103, kPipe, uint32_t(pSlant->getId())}, // within the body: not
      {104, kUnknown, 0},                      // a part the shape database does not know: not
  };
  for (const JointCase& c : joints) {
    auto pJoint = std::make_shared<RotationalJoint>(c.uId, c.uuid, 0xABCDEFFFu);
    pJoint->setChildShapeA(pPipe->getId());
    pJoint->setChildShapeB(c.uShapeB);
    pJoint->m_posA = Vec3i(2, 0, 1);
    pJoint->setBodyA(m_pBody);
    ASSERT_TRUE(m_pCreations->addJoint(pJoint));
    pPipe->addJoint(c.uId, pJoint->m_posA);
    if (c.uShapeB != 0) m_pCreations->getChildShape(c.uShapeB)->addJoint(c.uId, Vec3i(0, 0, 0));
  }

  const PartRenderRecords records = m_pBody->collectPartRenderRecords();
  ASSERT_EQ(records.vecRecords.size(), 4u);
  const PartRenderRecord& pipe = records.vecRecords[0];
  EXPECT_EQ(pipe.uuid, kPipe);
  EXPECT_EQ(pipe.uKind, PartRenderRecord::Part);
  EXPECT_EQ(pipe.uColor, 0x112233FFu);
  // Its y axis is -X: the turned cell grows toward lower x, [1, 2).
  EXPECT_NEAR(pipe.position.x, 0.375f, 1e-6f);
  EXPECT_NEAR(pipe.position.z, 0.125f, 1e-6f);
  // x axis along +Y: a quarter turn about z carries +X onto +Y.
  const Vec3 turnedX = pipe.rotation * Vec3(1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(turnedX.y, 1.0f, 1e-5f);
  EXPECT_EQ(records.vecRecords[1].uKind, PartRenderRecord::Slant);
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(records.vecRecords[i].uKind, PartRenderRecord::Joint);
    EXPECT_EQ(records.vecRecords[i].uColor, 0xABCDEFFFu);
    EXPECT_EQ(records.vecRecords[i].size, Vec3i(1, 1, 1));
  }
  EXPECT_EQ(records.pShapeGrid, m_pBody->m_shapeGridData) << "the body's own grid";
  EXPECT_EQ(records.pShapeGrid->m_uChunkCount, 0u) << "no tick drew the blocks yet";
}

// A body's mass is the sum of its shapes' collision masses as shapes come and go (a 500 kg/m³
// block weighs 7.8125 kg a cell, whatever its index), and an empty body weighs exactly nothing.
TEST_F(ShapeNeighbours, ABodysMassFollowsItsShapes) {
  constexpr float kCell = 7.8125f;
  struct Step {
    const char* szName;
    int iRemove;    // index into the added shapes to take out, -1 to add
    Vec3i position; // of the added block
    Vec3i size;
    float fMass;
  };
  const Step steps[] = {
      {"one cell", -1, Vec3i(0, 0, 0), Vec3i(1, 1, 1), kCell},
      {"a 2x3x1 block", -1, Vec3i(5, 5, 5), Vec3i(2, 3, 1), 7.0f * kCell},
      {"a third, touching the first", -1, Vec3i(1, 0, 0), Vec3i(1, 1, 1), 8.0f * kCell},
      {"the middle one leaves: the last takes its index", 1, Vec3i(), Vec3i(), 2.0f * kCell},
      {"the first leaves", 0, Vec3i(), Vec3i(), kCell},
      {"the last leaves", 2, Vec3i(), Vec3i(), 0.0f},
      {"a new first shape", -1, Vec3i(-4, 0, 0), Vec3i(4, 1, 1), 4.0f * kCell},
  };
  std::vector<std::shared_ptr<ChildShape>> vecAdded;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.szName);
    if (step.iRemove < 0) {
      auto p = std::make_shared<ChildShape>(m_uNextId++, kBlock, step.position, Vec3i(0, 0, 1),
                                            Vec3i(1, 0, 0), step.size, 0xFFu);
      m_pCreations->addChildShape(p);
      m_pCreations->mergeIntoBody(p, m_pBody);
      vecAdded.push_back(p);
    } else {
      m_pCreations->takeOutOfBody(vecAdded[size_t(step.iRemove)]->getId());
    }
    EXPECT_FLOAT_EQ(m_pBody->getMass(), step.fMass);
    if (step.fMass == 0.0f) {
      EXPECT_EQ(m_pBody->getMass(), 0.0f) << "no rounding residue";
    }
  }
}

class BodyJointSet : public ShapeNeighbours {
public:
  void SetUp() override {
    ShapeNeighbours::SetUp();
    m_pOther = std::make_shared<DynamicBody>(11);
    NetObj::setSelf(m_pOther);
    m_pCreations->addBody(m_pOther, nullptr);
    m_pThird = std::make_shared<DynamicBody>(12);
    NetObj::setSelf(m_pThird);
    m_pCreations->addBody(m_pThird, nullptr);
  }
  std::shared_ptr<ChildShape> addTo(const std::shared_ptr<RigidBody>& pBody, const Vec3i& position) {
    auto p = make(position);
    m_pCreations->mergeIntoBody(p, pBody);
    return p;
  }
  // A joint hosted by shape A, ending on shape B (0: free), attached to both as the builders do.
  std::shared_ptr<Joint> join(uint32_t uId, const std::shared_ptr<ChildShape>& pA,
                              const std::shared_ptr<ChildShape>& pB, bool bRegister = true) {
    auto pJoint = std::make_shared<RotationalJoint>(uId, kPipe, 0xFFu);
    NetObj::setSelf(pJoint);
    pJoint->setChildShapeA(pA->getId());
    pJoint->setChildShapeB(pB ? pB->getId() : 0);
    pJoint->setBodyA(pA->getBody());
    if (bRegister) {
      EXPECT_TRUE(m_pCreations->addJoint(pJoint));
    }
    pA->addJoint(uId, pA->getPosition());
    if (pB) pB->addJoint(uId, pB->getPosition());
    return pJoint;
  }
  static std::vector<uint32_t> ids(const std::vector<std::shared_ptr<Joint>>& vecJoints) {
    std::vector<uint32_t> vecIds;
    for (const auto& p : vecJoints)
      vecIds.push_back(p->getId());
    return vecIds;
  }
  static std::vector<uint32_t> ids(const RigidBody& body) {
    std::vector<uint32_t> vecIds;
    for (const auto& p : body.m_joints)
      vecIds.push_back(p->getId());
    std::sort(vecIds.begin(), vecIds.end());
    return vecIds;
  }
  std::shared_ptr<RigidBody> m_pOther, m_pThird;
};

// Both ends' bodies hold a joint; a shape leaving takes its joints with it unless the other end
// stays on the body, and a joint moving with its shape goes to the new body.
TEST_F(BodyJointSet, AJointIsHeldByTheBodiesOfItsEnds) {
  auto pHost = addTo(m_pBody, Vec3i(0, 0, 0));
  auto pFar = addTo(m_pOther, Vec3i(0, 0, 0));
  auto pFree = addTo(m_pBody, Vec3i(0, 0, 4));
  join(201, pHost, pFar);
  join(202, pFree, nullptr);
  EXPECT_EQ(ids(*m_pBody), (std::vector<uint32_t>{201, 202}));
  EXPECT_EQ(ids(*m_pOther), (std::vector<uint32_t>{201}));
  // From body A's side both lead elsewhere; from end B's body the joint comes back to it.
  EXPECT_EQ(ids(m_pBody->collectJoints(true)), (std::vector<uint32_t>{201, 202}));
  EXPECT_TRUE(m_pOther->collectJoints(true).empty());
  EXPECT_EQ(ids(m_pOther->collectJoints(false)), (std::vector<uint32_t>{201}));

  // End B moves onto body A: one body holds both ends.
  m_pCreations->takeOutOfBody(pFar->getId());
  EXPECT_TRUE(ids(*m_pOther).empty());
  m_pCreations->mergeIntoBody(pFar, m_pBody);
  EXPECT_EQ(ids(*m_pBody), (std::vector<uint32_t>{201, 202}));
  EXPECT_EQ(ids(m_pBody->collectJoints(true)), (std::vector<uint32_t>{202}));
  // The host leaves, end B stays: the body still holds the joint, until end B lets go of it.
  m_pCreations->takeOutOfBody(pHost->getId());
  EXPECT_EQ(ids(*m_pBody), (std::vector<uint32_t>{201, 202}));
  pFar->removeJoint(201);
  EXPECT_EQ(ids(*m_pBody), (std::vector<uint32_t>{202}));
  // A joint being destroyed is held but no longer listed.
  m_pCreations->removeJoint(202);
  EXPECT_EQ(ids(*m_pBody), (std::vector<uint32_t>{202}));
  EXPECT_TRUE(m_pBody->collectJoints(false).empty());
}

// End B's body is looked up where end B's shape is now, not where it was when the joint was made.
TEST_F(BodyJointSet, EndBsBodyFollowsItsShape) {
  auto pHost = addTo(m_pBody, Vec3i(0, 0, 0));
  auto pFar = addTo(m_pOther, Vec3i(0, 0, 0));
  std::shared_ptr<Joint> pFree = join(251, pHost, nullptr);
  std::shared_ptr<Joint> pJoint = join(252, pHost, pFar);
  EXPECT_EQ(pFree->getBodyB(), nullptr) << "no end B";
  struct Step {
    const char* szWhat;
    std::function<void()> fnDo;
    std::shared_ptr<RigidBody> pExpected;
  } const steps[] = {
      {"on the other body", [] {}, m_pOther},
      {"taken out", [&] { m_pCreations->takeOutOfBody(pFar->getId()); }, nullptr},
      {"into the third body", [&] { m_pCreations->mergeIntoBody(pFar, m_pThird); }, m_pThird},
      {"removed", [&] { m_pCreations->removeChildShape(pFar->getId()); }, nullptr},
  };
  for (const Step& step : steps) {
    step.fnDo();
    EXPECT_EQ(pJoint->getBodyB(), step.pExpected) << step.szWhat;
    EXPECT_EQ(pJoint->getBodyA(), m_pBody) << step.szWhat;
  }
}

// A joint attached before it is registered (a received or imported joint) joins the bodies when
// it is registered, and moves with its host to another body.
TEST_F(BodyJointSet, LateRegistrationAndMovesKeepTheSet) {
  auto pHost = addTo(m_pBody, Vec3i(0, 0, 0));
  auto pFar = addTo(m_pOther, Vec3i(0, 0, 0));
  std::shared_ptr<Joint> pJoint = join(301, pHost, pFar, false);
  EXPECT_TRUE(ids(*m_pBody).empty());
  ASSERT_TRUE(m_pCreations->addJoint(pJoint));
  EXPECT_EQ(ids(*m_pBody), (std::vector<uint32_t>{301}));
  EXPECT_EQ(ids(*m_pOther), (std::vector<uint32_t>{301}));

  // Every shape of body A moves to the third body: the joint goes with its host.
  m_pCreations->moveAllShapesTo(*m_pBody, m_pThird);
  EXPECT_TRUE(ids(*m_pBody).empty());
  EXPECT_EQ(ids(*m_pThird), (std::vector<uint32_t>{301}));
  EXPECT_EQ(pJoint->getBodyA(), m_pThird);
  EXPECT_EQ(ids(m_pCreations->getBodyJoints(m_pThird->getBodyId())), (std::vector<uint32_t>{301}));
  EXPECT_TRUE(m_pCreations->getBodyJoints(m_pOther->getBodyId()).empty());
}

// The joint walk reaches every jointed body once, depth first in joint id order, whichever end
// it comes from; two joints between the same bodies visit them once.
TEST_F(BodyJointSet, TheJointWalkVisitsEachBodyOnce) {
  auto pA = addTo(m_pBody, Vec3i(0, 0, 0));
  auto pB = addTo(m_pOther, Vec3i(0, 0, 0));
  auto pB2 = addTo(m_pOther, Vec3i(0, 0, 4));
  auto pC = addTo(m_pThird, Vec3i(0, 0, 0));
  join(402, pA, pB);
  join(401, pA, pB2); // a second joint between the same two bodies
  join(403, pC, pB2); // hosted by the third body, ending on the second
  std::vector<std::pair<int32_t, uint32_t>> vecVisits;
  m_pBody->walkJointGraph([&](const std::shared_ptr<RigidBody>& pBody, const std::shared_ptr<Joint>& pVia) {
    vecVisits.emplace_back(pBody->getBodyId(), pVia ? pVia->getId() : 0u);
  });
  EXPECT_EQ(vecVisits, (std::vector<std::pair<int32_t, uint32_t>>{{10, 0}, {11, 401}, {12, 403}}));
  for (const auto& pStart : {m_pBody, m_pOther, m_pThird}) {
    std::set<std::shared_ptr<RigidBody>> setCreation;
    m_pCreations->collectConnectedBodies(pStart, setCreation);
    EXPECT_EQ(setCreation.size(), 3u) << pStart->getBodyId();
  }
  // Without joints a body is its own creation.
  m_pCreations->takeOutOfBody(pC->getId());
  std::set<std::shared_ptr<RigidBody>> setAlone;
  m_pCreations->collectConnectedBodies(m_pThird, setAlone);
  EXPECT_EQ(setAlone.size(), 1u);
}

} // namespace

} // namespace shape_neighbours_tests
