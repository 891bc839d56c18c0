// A body's compound of child shapes: children in the body's child order, the last one taking the
// gap of a removed one, box queries through its tree, children entering as a batch and the table
// of cells that answers the same queries.
#include "body/BodyCompound.h"
#include "body/Shape.h"
#include "body/ShapeCollisionManager.h"
#include "support/AssertCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace body_compound_test {

namespace {

// One-cell children without a collision shape stand in as the boxes of their cells.
void addCell(BodyCompound& compound, int32_t x) {
  ASSERT_TRUE(compound.add(nullptr, btTransform::getIdentity(), Vec3i(x, 0, 0), Vec3i(x + 1, 1, 1)));
}

std::vector<int32_t> sortedQuery(const BodyCompound& compound, const btVector3& min, const btVector3& max) {
  std::vector<int32_t> vecFound;
  compound.query(min, max, vecFound);
  std::sort(vecFound.begin(), vecFound.end());
  return vecFound;
}

TEST(BodyCompound, RemovalMovesTheLastChildIntoTheGapAndTheTreeFollows) {
  struct Case {
    const char* szName;
    std::vector<int32_t> vecCells; // the x cell of each child, in order
    int32_t iRemoved;              // -1: nothing removed
    // The x cell whose metre box is queried (shrunk a little so neighbours stay out), and the
    // child index expected there; -1 for none.
    int32_t iQueryCell, iWanted;
  };
  const Case arrCases[] = {
      {"no removal", {0, 4, 8}, -1, 8, 2},
      {"first of three: the last takes index 0", {0, 4, 8}, 0, 8, 0},
      {"first of three: the removed one is gone", {0, 4, 8}, 0, 0, -1},
      {"middle of three", {0, 4, 8}, 1, 8, 1},
      {"last of three", {0, 4, 8}, 2, 8, -1},
      {"last of three leaves the first", {0, 4, 8}, 2, 0, 0},
      {"the only child", {3}, 0, 3, -1},
      {"out of range removes nothing", {0, 4}, 5, 4, 1},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    BodyCompound compound;
    for (int32_t x : c.vecCells)
      addCell(compound, x);
    compound.removeSwapLast(c.iRemoved);
    const int32_t iExpectedSize =
        int32_t(c.vecCells.size()) - (c.iRemoved >= 0 && c.iRemoved < int32_t(c.vecCells.size()) ? 1 : 0);
    EXPECT_EQ(compound.size(), iExpectedSize);
    const btVector3 min(c.iQueryCell * 0.25f + 0.01f, 0.01f, 0.01f);
    const btVector3 max(c.iQueryCell * 0.25f + 0.24f, 0.24f, 0.24f);
    const std::vector<int32_t> vecWanted =
        c.iWanted < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.iWanted};
    EXPECT_EQ(sortedQuery(compound, min, max), vecWanted);
  }
}

TEST(BodyCompound, AStandInChildCoversItsCellsAndNothingMore) {
  BodyCompound compound;
  ASSERT_TRUE(compound.add(nullptr, btTransform::getIdentity(), Vec3i(-2, 0, 4), Vec3i(2, 1, 6)));
  btVector3 min, max;
  ASSERT_TRUE(compound.getChildBounds(0, min, max));
  EXPECT_NEAR(min.x(), -0.5f, 1e-5f);
  EXPECT_NEAR(min.z(), 1.0f, 1e-5f);
  EXPECT_NEAR(max.x(), 0.5f, 1e-5f);
  EXPECT_NEAR(max.y(), 0.25f, 1e-5f);
  EXPECT_NEAR(max.z(), 1.5f, 1e-5f);
  EXPECT_FALSE(compound.getChildBounds(1, min, max));
  EXPECT_FALSE(compound.getChildBounds(-1, min, max));
  // boundsOf gives the same box without adding anything.
  btVector3 min2, max2;
  BodyCompound::boundsOf(nullptr, btTransform::getIdentity(), Vec3i(-2, 0, 4), Vec3i(2, 1, 6), min2, max2);
  EXPECT_EQ(min2, min);
  EXPECT_EQ(max2, max);
  // A box that only reaches its face finds it; one a hair short does not.
  EXPECT_EQ(sortedQuery(compound, btVector3(0.5f, 0, 1), btVector3(0.7f, 0.1f, 1.1f)),
            std::vector<int32_t>{0});
  EXPECT_TRUE(sortedQuery(compound, btVector3(0.51f, 0, 1), btVector3(0.7f, 0.1f, 1.1f)).empty());
  compound.clear();
  EXPECT_EQ(compound.size(), 0);
  EXPECT_TRUE(sortedQuery(compound, btVector3(-9, -9, -9), btVector3(9, 9, 9)).empty());
}

// Children added as a batch enter the tree at its end, and a table of cells answers queries with
// exactly the children the tree gives, in index order.
TEST(BodyCompound, ABatchAndTheCellTableAnswerAsTheTreeDoes) {
  struct Child {
    Vec3i min, max;
  };
  // Stand-in boxes: cells [min, max). Some touch, some lie at negative cells, one is long.
  const std::vector<Child> vecChildren = {
      {{0, 0, 0}, {1, 1, 1}},  {{1, 0, 0}, {2, 1, 1}}, {{-3, -2, 0}, {-2, -1, 1}}, {{-2, -2, 0}, {-1, -1, 1}},
      {{0, 1, 0}, {8, 2, 1}},  {{4, 4, 4}, {5, 5, 5}}, {{0, 0, -5}, {1, 1, -4}},   {{2, 0, 0}, {3, 1, 1}},
      {{-1, 0, 0}, {0, 1, 1}}, {{7, 0, 0}, {8, 1, 1}},
  };
  struct Query {
    const char* szName;
    btVector3 min, max;
  };
  const Query arrQueries[] = {
      {"a cell and its margin", btVector3(-0.1f, -0.1f, -0.1f), btVector3(0.35f, 0.35f, 0.35f)},
      {"a point inside the long one", btVector3(1.6f, 0.3f, 0.1f), btVector3(1.6f, 0.3f, 0.1f)},
      {"only a face", btVector3(0.5f, 0.0f, 0.0f), btVector3(0.6f, 0.2f, 0.2f)},
      {"negative cells", btVector3(-0.8f, -0.55f, -0.1f), btVector3(-0.3f, -0.2f, 0.1f)},
      {"below everything", btVector3(0.0f, 0.0f, -9.0f), btVector3(0.2f, 0.2f, -8.0f)},
      {"beyond the table", btVector3(-50.0f, -50.0f, -50.0f), btVector3(50.0f, 50.0f, 50.0f)},
      {"between cells", btVector3(1.3f, 1.3f, 1.3f), btVector3(1.4f, 1.4f, 1.4f)},
  };
  BodyCompound oneByOne, batch;
  for (const Child& child : vecChildren)
    ASSERT_TRUE(oneByOne.add(nullptr, btTransform::getIdentity(), child.min, child.max));
  batch.beginBatch();
  for (const Child& child : vecChildren)
    ASSERT_TRUE(batch.add(nullptr, btTransform::getIdentity(), child.min, child.max));
  EXPECT_TRUE(sortedQuery(batch, btVector3(-9, -9, -9), btVector3(9, 9, 9)).empty()) << "not in the tree yet";
  batch.endBatch();
  for (const Query& q : arrQueries) {
    SCOPED_TRACE(q.szName);
    const std::vector<int32_t> vecTree = sortedQuery(oneByOne, q.min, q.max);
    EXPECT_EQ(sortedQuery(batch, q.min, q.max), vecTree);
    ASSERT_TRUE(batch.keepCellIndex());
    std::vector<int32_t> vecCells;
    batch.query(q.min, q.max, vecCells);
    EXPECT_EQ(vecCells, vecTree) << "in index order";
    batch.dropCellIndex();
  }
  // Every child has its leaf and the tree its links: children leave as from the other, and the
  // queries still agree; then they all leave, the tree with them.
  ASSERT_TRUE(batch.keepCellIndex());
  for (int32_t i : {0, 3, 5}) {
    batch.removeSwapLast(i);
    oneByOne.removeSwapLast(i);
  }
  EXPECT_FALSE(batch.hasCellIndex()) << "a removal drops the table";
  for (const Query& q : arrQueries)
    EXPECT_EQ(sortedQuery(batch, q.min, q.max), sortedQuery(oneByOne, q.min, q.max)) << q.szName;
  while (batch.size() > 0)
    batch.removeSwapLast(batch.size() - 1);
  EXPECT_TRUE(sortedQuery(batch, btVector3(-50, -50, -50), btVector3(50, 50, 50)).empty());
  // Children too far apart for a table: declined, the tree answers.
  BodyCompound sparse;
  addCell(sparse, 0);
  addCell(sparse, 100000);
  EXPECT_FALSE(sparse.keepCellIndex());
  EXPECT_EQ(sortedQuery(sparse, btVector3(-1, -1, -1), btVector3(1, 1, 1)), std::vector<int32_t>{0});
}

TEST(BodyCompound, AShapeCountsAsInTheCompoundFromItsAdditionUntilItLeaves) {
  ShapeCollisionManager pools;
  AssertCapture asserts;
  const Uuid uuid = Uuid::fromString("c0000000-0000-4000-8000-000000000002");
  auto block = [&] { return std::make_shared<BoxShape>(uuid, 0u, Vec3i(1, 1, 1), 640.0f, true, 0.0f, 1.0f); };
  const std::shared_ptr<Shape> pA = block(), pB = block(), pC = block();
  // A cylinder on no axis has no physics shape: a stand-in box takes its place, not the shape.
  const auto pNoCollision = std::make_shared<CylinderShape>(uuid, 0u, 2, 1, 0.16f, 3, 640.0f, 0.0f, 1.0f);
  {
    BodyCompound compound;
    for (const auto& pShape : {pA, pB, pC})
      ASSERT_TRUE(compound.add(pShape, btTransform::getIdentity(), Vec3i(0, 0, 0), Vec3i(1, 1, 1)));
    ASSERT_TRUE(compound.add(pNoCollision, btTransform::getIdentity(), Vec3i(0, 0, 0), Vec3i(1, 1, 1)));
    EXPECT_TRUE(pA->getIsInCompound() && pB->getIsInCompound() && pC->getIsInCompound());
    EXPECT_FALSE(pNoCollision->getIsInCompound());

    // A leaves; the last child (the stand-in) takes its index and B and C stay in.
    compound.removeSwapLast(0);
    EXPECT_FALSE(pA->getIsInCompound());
    EXPECT_TRUE(pB->getIsInCompound() && pC->getIsInCompound());
    compound.clear();
    EXPECT_FALSE(pB->getIsInCompound() || pC->getIsInCompound());

    ASSERT_TRUE(compound.add(pA, btTransform::getIdentity(), Vec3i(0, 0, 0), Vec3i(1, 1, 1)));
    EXPECT_TRUE(pA->getIsInCompound());
  }
  // The compound went with A in it: A is out, so neither a new ask nor its end is reported.
  EXPECT_FALSE(pA->getIsInCompound());
  EXPECT_TRUE(pA->getCollisionShape());
  EXPECT_EQ(asserts.exactCount("!getIsInCompound()"), 0u);
}

TEST(BodyCompound, AShapeStillInACompoundIsReportedWhenItHasNoPhysicsShapeOrEnds) {
  ShapeCollisionManager pools;
  AssertCapture asserts;
  const Uuid uuid = Uuid::fromString("c0000000-0000-4000-8000-000000000003");
  {
    BoxShape block(uuid, 0u, Vec3i(1, 1, 1), 640.0f, true, 0.0f, 1.0f);
    block.setIsInCompound(true);
    // It holds no physics shape yet: reported, and it still gets one.
    EXPECT_TRUE(block.getCollisionShape());
    EXPECT_EQ(asserts.exactCount("!getIsInCompound()"), 1u);
    // Holding one, a second ask is not reported.
    EXPECT_TRUE(block.getCollisionShape());
    EXPECT_EQ(asserts.exactCount("!getIsInCompound()"), 1u);
  }
  // Its end with the flag still set is reported too.
  EXPECT_EQ(asserts.exactCount("!getIsInCompound()"), 2u);
  EXPECT_EQ(pools.getShapeCount(PooledShapeKind::Box), 0u); // given back all the same
}

} // namespace

} // namespace body_compound_test
