// The terrain surface's detail tree: its array layout, when nodes split, what one update reports,
// the stitching flags toward coarser neighbours and dirty marking.
#include "terrain/SurfaceDetailTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace surface_detail_tree_test {

using terrain::SurfaceDetailNode;
using terrain::SurfaceDirtyRegion;

namespace {

using NodeList = std::vector<SurfaceDetailNode*>;

struct Update {
  NodeList removed, added, edges;
};

Update runUpdate(SurfaceDetailNode& root, float fX, float fY, int32_t iMode = 0) {
  Update result;
  root.update(fX, fY, result.removed, result.added, result.edges, iMode);
  return result;
}

size_t drawnCount(const std::vector<SurfaceDetailNode>& vecNodes) {
  return size_t(std::count_if(vecNodes.begin(), vecNodes.end(), [](const auto& n) { return n.m_bDrawn; }));
}

SurfaceDetailNode* find(std::vector<SurfaceDetailNode>& vecNodes, int32_t iX, int32_t iY, int32_t iLevel) {
  for (SurfaceDetailNode& node : vecNodes)
    if (node.m_iX == iX && node.m_iY == iY && node.m_iLevel == iLevel) return &node;
  return nullptr;
}

TEST(SurfaceDetailTree, TreeIsLaidOutDepthFirstInOneArray) {
  EXPECT_EQ(SurfaceDetailNode::side(0), 46);
  EXPECT_EQ(SurfaceDetailNode::side(7), 5888);
  EXPECT_EQ(SurfaceDetailNode::nodeCount(2), 21u);
  std::vector<SurfaceDetailNode> vecNodes = SurfaceDetailNode::buildTree(-184, 368, 2);
  ASSERT_EQ(vecNodes.size(), 21u);
  const SurfaceDetailNode& root = vecNodes[0];
  EXPECT_EQ(root.m_iLevel, 2);
  // Pre-order: the first level-1 child right after the root, its four leaves after it.
  EXPECT_EQ(root.m_arrChildren[0], &vecNodes[1]);
  EXPECT_EQ(vecNodes[1].m_arrChildren[0], &vecNodes[2]);
  EXPECT_EQ(vecNodes[1].m_arrChildren[3], &vecNodes[5]);
  EXPECT_EQ(root.m_arrChildren[1], &vecNodes[6]);
  EXPECT_EQ(root.m_arrChildren[3], &vecNodes[16]);
  const int32_t iHalf = SurfaceDetailNode::halfSide(2);
  const int32_t arrExpected[4][2] = {
      {-184, 368}, {-184 + iHalf, 368}, {-184, 368 + iHalf}, {-184 + iHalf, 368 + iHalf}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(root.m_arrChildren[i]->m_iX, arrExpected[i][0]) << i;
    EXPECT_EQ(root.m_arrChildren[i]->m_iY, arrExpected[i][1]) << i;
    EXPECT_EQ(root.m_arrChildren[i]->m_iLevel, 1);
  }
  for (const SurfaceDetailNode& node : vecNodes) {
    EXPECT_EQ(node.m_iLevel == 0, node.m_arrChildren[0] == nullptr);
    EXPECT_FALSE(node.m_bDrawn);
  }
}

TEST(SurfaceDetailTree, SplitDependsOnLevelDistanceAndMode) {
  struct Case {
    int32_t iLevel;
    float fDistance; // from the node's centre along x
    int32_t iMode;
    bool bSplit;
  };
  const Case cases[] = {
      {0, 0.0f, 0, false},     {1, 159.0f, 0, true}, {1, 161.0f, 0, false}, {7, 10239.0f, 0, true},
      {7, 10241.0f, 0, false}, {3, 0.0f, 1, false},  {4, 0.0f, 1, true},    {4, 1599.0f, 1, true},
      {7, 1601.0f, 1, false},  {0, 0.0f, 1, false},  {5, 0.0f, 2, false},   {5, 0.0f, -1, false},
  };
  for (const Case& c : cases) {
    SurfaceDetailNode node;
    node.m_iX = -1000;
    node.m_iY = 500;
    node.m_iLevel = c.iLevel;
    const float fCx = float(node.m_iX + SurfaceDetailNode::halfSide(c.iLevel));
    const float fCy = float(node.m_iY + SurfaceDetailNode::halfSide(c.iLevel));
    EXPECT_EQ(node.shouldSplit(fCx + c.fDistance, fCy, c.iMode), c.bSplit)
        << "level " << c.iLevel << " distance " << c.fDistance << " mode " << c.iMode;
  }
  SurfaceDetailNode node;
  node.m_iLevel = 7;
  EXPECT_FALSE(node.shouldSplit(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0));
}

TEST(SurfaceDetailTree, UpdateReportsEachChangeOnce) {
  std::vector<SurfaceDetailNode> vecNodes = SurfaceDetailNode::buildTree(0, 0, 2);
  SurfaceDetailNode& root = vecNodes[0];

  // Far away: only the root is drawn.
  Update far = runUpdate(root, 5000.0f, 5000.0f);
  EXPECT_EQ(far.added, NodeList{&root});
  EXPECT_TRUE(far.removed.empty());
  EXPECT_EQ(drawnCount(vecNodes), 1u);

  // Nothing moved: nothing to report.
  Update same = runUpdate(root, 5000.0f, 5000.0f);
  EXPECT_TRUE(same.added.empty() && same.removed.empty() && same.edges.empty());

  // At the centre every node splits down to the sixteen leaves; the root goes once.
  Update close = runUpdate(root, 92.0f, 92.0f);
  EXPECT_EQ(close.removed, NodeList{&root});
  ASSERT_EQ(close.added.size(), 16u);
  for (const SurfaceDetailNode* pNode : close.added) {
    EXPECT_EQ(pNode->m_iLevel, 0);
    EXPECT_TRUE(pNode->m_bDrawn);
  }
  EXPECT_EQ(drawnCount(vecNodes), 16u);

  // Back away: the leaves go, the root comes back.
  Update back = runUpdate(root, 5000.0f, 5000.0f);
  EXPECT_EQ(back.removed.size(), 16u);
  EXPECT_EQ(back.added, NodeList{&root});
  EXPECT_EQ(drawnCount(vecNodes), 1u);
}

TEST(SurfaceDetailTree, LeavesBesideACoarserPatchAreStitched) {
  std::vector<SurfaceDetailNode> vecNodes = SurfaceDetailNode::buildTree(0, 0, 2);
  SurfaceDetailNode& root = vecNodes[0];
  // Near the root's corner three level-1 quarters split and the far one stays coarse.
  Update update = runUpdate(root, 10.0f, 10.0f);
  SurfaceDetailNode* pCoarse = find(vecNodes, 92, 92, 1);
  ASSERT_NE(pCoarse, nullptr);
  EXPECT_TRUE(pCoarse->m_bDrawn);
  EXPECT_EQ(drawnCount(vecNodes), 13u);

  struct Case {
    int32_t iX, iY;
    std::array<bool, 4> arrFlags; // +x, +y, -x, -y
  };
  const Case cases[] = {
      {138, 46, {true, true, false, false}}, // below the coarse quarter, on the root's right border
      {92, 46, {false, true, false, false}}, // below the coarse quarter; its left neighbour splits
      {46, 138, {true, true, false, false}}, // left of the coarse quarter
      {0, 0, {false, false, false, false}},  // its neighbours across the root's border split too
      {46, 46, {false, false, false, false}},
  };
  for (const Case& c : cases) {
    SurfaceDetailNode* pLeaf = find(vecNodes, c.iX, c.iY, 0);
    ASSERT_NE(pLeaf, nullptr);
    EXPECT_TRUE(pLeaf->m_bDrawn);
    EXPECT_EQ(pLeaf->m_arrNeighbourCoarser, c.arrFlags) << c.iX << ", " << c.iY;
    const bool bAnyFlag = std::find(c.arrFlags.begin(), c.arrFlags.end(), true) != c.arrFlags.end();
    EXPECT_EQ(std::count(update.edges.begin(), update.edges.end(), pLeaf), bAnyFlag ? 1 : 0)
        << c.iX << ", " << c.iY;
  }
  // The same position again changes no edge.
  EXPECT_TRUE(runUpdate(root, 10.0f, 10.0f).edges.empty());
}

TEST(SurfaceDetailTree, DirtyPatchesAreRebuiltOnTheNextUpdate) {
  std::vector<SurfaceDetailNode> vecNodes = SurfaceDetailNode::buildTree(0, 0, 2);
  SurfaceDetailNode& root = vecNodes[0];
  runUpdate(root, 92.0f, 92.0f);
  ASSERT_EQ(drawnCount(vecNodes), 16u);
  auto dirtyCount = [&] {
    return std::count_if(vecNodes.begin(), vecNodes.end(), [](const auto& n) { return n.m_bDirty; });
  };

  root.markDirty(SurfaceDirtyRegion{{0, 0, 0}, {1000, 1000, 0}, 0});
  EXPECT_EQ(dirtyCount(), 0);

  // A box over the first leaf's corner reaches that leaf only (its edges touch no other leaf).
  root.markDirty(SurfaceDirtyRegion{{1.0f, 1.0f, -50.0f}, {10.0f, 10.0f, 50.0f}, 2});
  EXPECT_EQ(dirtyCount(), 1);
  EXPECT_TRUE(find(vecNodes, 0, 0, 0)->m_bDirty);

  // A box outside the tree reaches nothing.
  root.markDirty(SurfaceDirtyRegion{{500.0f, 500.0f, 0}, {600.0f, 600.0f, 0}, 2});
  EXPECT_EQ(dirtyCount(), 1);

  root.markDirty(SurfaceDirtyRegion{{5000, 5000, 0}, {5001, 5001, 0}, 1});
  EXPECT_EQ(dirtyCount(), 16);
  for (const SurfaceDetailNode& node : vecNodes)
    EXPECT_EQ(node.m_bDirty, node.m_bDrawn);

  Update rebuilt = runUpdate(root, 92.0f, 92.0f);
  EXPECT_EQ(rebuilt.removed.size(), 16u);
  EXPECT_EQ(rebuilt.added.size(), 16u);
  EXPECT_EQ(dirtyCount(), 0);
  EXPECT_TRUE(runUpdate(root, 92.0f, 92.0f).added.empty());
}

} // namespace

} // namespace surface_detail_tree_test
