// A compound filled first and given its bounding tree after: the tree stays shallow for children in
// grid order, finds every child, and keeps working for children added and removed later.
#include "body/BalancedCompoundShape.h"
#include "body/CompoundTreeQuery.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace balanced_compound_test {

namespace {

// A plate of side x side blocks of 0.25 m in grid order, as a creation lists them.
void fillPlate(btCompoundShape& compound, btBoxShape& block, int iSide) {
  for (int iY = 0; iY < iSide; ++iY)
    for (int iX = 0; iX < iSide; ++iX)
      compound.addChildShape(
          btTransform(btQuaternion::getIdentity(), btVector3(float(iX) * 0.25f, float(iY) * 0.25f, 0.0f)),
          &block);
}

std::vector<int32_t> childrenIn(btCompoundShape& compound, const btVector3& min, const btVector3& max) {
  std::vector<int32_t> vecFound;
  queryCompoundTree(compound.getDynamicAabbTree()->m_root, min, max, vecFound);
  std::sort(vecFound.begin(), vecFound.end());
  return vecFound;
}

TEST(BalancedCompoundShape, TheOrderIsAPermutationForEveryShapeOfInput) {
  struct Case {
    const char* szName;
    std::vector<btVector3> vecCentres;
  };
  const Case arrCases[] = {
      {"none", {}},
      {"one", {btVector3(1, 2, 3)}},
      {"all at one point", std::vector<btVector3>(9, btVector3(0.5f, 0.5f, 0.5f))},
      {"a line along z", {btVector3(0, 0, 3), btVector3(0, 0, 1), btVector3(0, 0, 2), btVector3(0, 0, 0)}},
      {"two of each", {btVector3(1, 0, 0), btVector3(1, 0, 0), btVector3(-1, 0, 0), btVector3(-1, 0, 0)}},
  };
  for (const Case& c : arrCases) {
    std::vector<int> vecOrder = BalancedCompoundShape::balancedOrder(c.vecCentres);
    std::sort(vecOrder.begin(), vecOrder.end());
    std::vector<int> vecAll(c.vecCentres.size());
    std::iota(vecAll.begin(), vecAll.end(), 0);
    EXPECT_EQ(vecOrder, vecAll) << c.szName;
  }
  // Median first: the middle of a line comes first, its ends last.
  const std::vector<int> vecLine =
      BalancedCompoundShape::balancedOrder({btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(2, 0, 0)});
  EXPECT_EQ(vecLine, (std::vector<int>{1, 0, 2}));
}

TEST(BalancedCompoundShape, APlateInGridOrderGetsAShallowTree) {
  btBoxShape block(btVector3(0.125f, 0.125f, 0.125f));
  constexpr int kSide = 100;
  btCompoundShape inserted(true, kSide * kSide);
  fillPlate(inserted, block, kSide);
  BalancedCompoundShape balanced(kSide * kSide);
  fillPlate(balanced, block, kSide);
  balanced.buildTree();
  btDbvt* pTree = balanced.getDynamicAabbTree();
  ASSERT_NE(pTree, nullptr);
  EXPECT_EQ(pTree->countLeaves(pTree->m_root), kSide * kSide);
  // log2(10,000) is 13.3; one by one in grid order the tree is about 200 deep.
  EXPECT_LE(btDbvt::maxdepth(pTree->m_root), 32);
  EXPECT_GT(btDbvt::maxdepth(inserted.getDynamicAabbTree()->m_root), 100);
  // The same children are found for the same boxes either way.
  const btVector3 arrBoxes[][2] = {{btVector3(-1, -1, -1), btVector3(30, 30, 1)},
                                   {btVector3(2.4f, 3.1f, -0.1f), btVector3(2.6f, 3.2f, 0.1f)},
                                   {btVector3(12.0f, 0.0f, 0.0f), btVector3(13.0f, 24.0f, 0.0f)},
                                   {btVector3(0.0f, 0.0f, 0.5f), btVector3(30.0f, 30.0f, 1.0f)}};
  for (const auto& box : arrBoxes)
    EXPECT_EQ(childrenIn(balanced, box[0], box[1]), childrenIn(inserted, box[0], box[1]));
  EXPECT_EQ(childrenIn(balanced, btVector3(-1, -1, -1), btVector3(30, 30, 1)).size(), size_t(kSide * kSide));
}

TEST(BalancedCompoundShape, ChildrenAddedAndRemovedAfterTheTreeKeepItTrue) {
  btBoxShape block(btVector3(0.125f, 0.125f, 0.125f));
  BalancedCompoundShape compound(16);
  fillPlate(compound, block, 4);
  compound.buildTree();
  // A second build changes nothing.
  compound.buildTree();
  EXPECT_EQ(compound.getDynamicAabbTree()->countLeaves(compound.getDynamicAabbTree()->m_root), 16);
  // One more block far off, found through the tree; then the first child goes (the last one takes
  // its index, as the compound does).
  compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(10, 10, 10)), &block);
  EXPECT_EQ(childrenIn(compound, btVector3(9.9f, 9.9f, 9.9f), btVector3(10.1f, 10.1f, 10.1f)),
            std::vector<int32_t>{16});
  compound.removeChildShapeByIndex(0);
  EXPECT_EQ(compound.getNumChildShapes(), 16);
  EXPECT_EQ(childrenIn(compound, btVector3(9.9f, 9.9f, 9.9f), btVector3(10.1f, 10.1f, 10.1f)),
            std::vector<int32_t>{0});
  EXPECT_TRUE(
      childrenIn(compound, btVector3(-0.05f, -0.05f, -0.05f), btVector3(0.05f, 0.05f, 0.05f)).empty());
  // An empty compound gets an empty tree.
  BalancedCompoundShape empty(0);
  empty.buildTree();
  ASSERT_NE(empty.getDynamicAabbTree(), nullptr);
  EXPECT_TRUE(empty.getDynamicAabbTree()->empty());
}

} // namespace

} // namespace balanced_compound_test
