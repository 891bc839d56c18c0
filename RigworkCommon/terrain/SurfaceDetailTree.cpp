/*
 * Keeps a quadtree of terrain patches in one flat array and works out which of them to draw as the
 * viewer moves. buildTree lays the nodes out once; afterwards update descends from the root while
 * nodes split, draws the node where that stops and clears drawn nodes beneath it. m_bDrawn carries
 * the result from one call to the next, so the output lists hold only differences. markDirty just
 * sets flags, which take effect in a later update.
 */
#include "terrain/SurfaceDetailTree.h"

#include <cmath>

namespace terrain {

namespace {
// Rounds down to a multiple of iStep, also for negative values.
int32_t floorToMultiple(int32_t iValue, int32_t iStep) {
  // Division truncates towards zero, so negative values need one step down: for -10 and 46 the
  // quotient is 0, 0 > -10 makes it -1, and the result is -46.
  const int32_t iQuotient = iValue / iStep;
  return (iQuotient * iStep > iValue ? iQuotient - 1 : iQuotient) * iStep;
}
} // namespace

void SurfaceDetailNode::build(SurfaceDetailNode& node, const SurfaceDetailNode& templateNode,
                              std::vector<SurfaceDetailNode>& vecNodes, size_t& uCounter) {
  node = SurfaceDetailNode{};
  node.m_iX = templateNode.m_iX;
  node.m_iY = templateNode.m_iY;
  node.m_iLevel = templateNode.m_iLevel;
  // Counting this node first makes uCounter the index of the next free slot. With a level-2 root,
  // the first child takes slot 1, its children 2 to 5, and the second child slot 6.
  ++uCounter;
  if (node.m_iLevel < 1) return;
  const int32_t iHalf = halfSide(node.m_iLevel);
  const int32_t arrOffsets[4][2] = {{0, 0}, {iHalf, 0}, {0, iHalf}, {iHalf, iHalf}};
  for (int i = 0; i < 4; ++i) {
    SurfaceDetailNode childTemplate;
    childTemplate.m_iX = node.m_iX + arrOffsets[i][0];
    childTemplate.m_iY = node.m_iY + arrOffsets[i][1];
    childTemplate.m_iLevel = node.m_iLevel - 1;
    SurfaceDetailNode& child = vecNodes[uCounter];
    // Children are raw pointers into vecNodes, so the array must have its full size beforehand and
    // must not be reallocated or copied for use elsewhere.
    node.m_arrChildren[i] = &child;
    build(child, childTemplate, vecNodes, uCounter);
  }
}

std::vector<SurfaceDetailNode> SurfaceDetailNode::buildTree(int32_t iX, int32_t iY, int32_t iLevel) {
  if (iLevel < 0) iLevel = 0;
  if (iLevel > kMaxLevel) iLevel = kMaxLevel;
  std::vector<SurfaceDetailNode> vecNodes(nodeCount(iLevel));
  SurfaceDetailNode root;
  root.m_iX = iX;
  root.m_iY = iY;
  root.m_iLevel = iLevel;
  size_t uCounter = 0;
  build(vecNodes[0], root, vecNodes, uCounter);
  return vecNodes;
}

float SurfaceDetailNode::squaredDistanceToCentre(float fX, float fY) const {
  const int32_t iHalf = halfSide(m_iLevel);
  const float fDx = fX - float(m_iX + iHalf);
  const float fDy = fY - float(m_iY + iHalf);
  return fDx * fDx + fDy * fDy;
}

bool SurfaceDetailNode::shouldSplit(float fX, float fY, int32_t iMode) const {
  if (iMode == 0) {
    if (m_iLevel < 1) return false;
    // The distance doubles with each level, from 160 at level 1 to 10240 at level 7. Both sides
    // are squared to avoid a root, and a viewer exactly at the distance does not split the node.
    const float fDistance = splitDistance(m_iLevel);
    return squaredDistanceToCentre(fX, fY) < fDistance * fDistance;
  }
  if (iMode == 1)
    return m_iLevel > 3 && squaredDistanceToCentre(fX, fY) < kCloseSplitDistance * kCloseSplitDistance;
  return false;
}

void SurfaceDetailNode::update(float fX, float fY, std::vector<SurfaceDetailNode*>& vecRemoved,
                               std::vector<SurfaceDetailNode*>& vecAdded,
                               std::vector<SurfaceDetailNode*>& vecEdgesChanged, int32_t iMode) {
  // A viewer position that is not a number splits nothing: the tree stays as coarse as it can.
  if (shouldSplit(fX, fY, iMode) && m_arrChildren[0] != nullptr) {
    for (SurfaceDetailNode* pChild : m_arrChildren)
      pChild->update(fX, fY, vecRemoved, vecAdded, vecEdgesChanged, iMode);
    if (m_bDrawn) {
      vecRemoved.push_back(this);
      m_bDrawn = false;
    }
    return;
  }

  if (m_iLevel < 4) {
    // Stitching looks at the parent-level cells around this patch's parent: an edge on the
    // parent's border borders a coarser neighbour unless that neighbour splits down to us.
    const int32_t iParentLevel = m_iLevel + 1;
    const int32_t iF = side(iParentLevel);
    // The parent is found by rounding, not by a pointer, so patch corners must lie on multiples of
    // the parent's side. At level 0 with x = 46, iF is 92 and iG is 0: the patch is the right
    // half, and its PlusX neighbour cell starts at 92.
    const int32_t iG = floorToMultiple(m_iX, iF);
    const int32_t iL = floorToMultiple(m_iY, iF);
    auto splitsAt = [&](int32_t iCellX, int32_t iCellY) {
      SurfaceDetailNode cell;
      cell.m_iX = iCellX;
      cell.m_iY = iCellY;
      cell.m_iLevel = iParentLevel;
      return cell.shouldSplit(fX, fY, iMode);
    };
    std::array<bool, 4> arrFlags{};
    arrFlags[PlusX] = iG < m_iX && !splitsAt(iG + iF, iL);
    arrFlags[PlusY] = iL < m_iY && !splitsAt(iG, iL + iF);
    arrFlags[MinusX] = m_iX == iG && !splitsAt(iG - iF, iL);
    arrFlags[MinusY] = m_iY == iL && !splitsAt(iG, iL - iF);
    if (arrFlags != m_arrNeighbourCoarser) {
      m_arrNeighbourCoarser = arrFlags;
      // A patch that is also drawn for the first time in this call can land in both this list and
      // vecAdded.
      vecEdgesChanged.push_back(this);
    }
  }

  if (!m_bDrawn) {
    m_bDrawn = true;
    vecAdded.push_back(this);
  } else if (m_bDirty) {
    vecRemoved.push_back(this);
    vecAdded.push_back(this);
    m_bDirty = false;
  }
  // When the viewer moves away, this patch replaces finer ones, which would otherwise stay drawn
  // on top of it.
  collectDrawnBelow(vecRemoved);
}

void SurfaceDetailNode::markDirty(const SurfaceDirtyRegion& region) {
  if (region.m_iMode == 0) return;
  if (region.m_iMode != 1) {
    const float fSide = float(side(m_iLevel));
    if (float(m_iX) + fSide < region.m_vMin.x || float(m_iX) > region.m_vMax.x ||
        float(m_iY) + fSide < region.m_vMin.y || float(m_iY) > region.m_vMax.y)
      return;
  }
  // Nothing below a drawn node is drawn after an update, so the descent can stop here.
  if (m_bDrawn) {
    m_bDirty = true;
    return;
  }
  if (m_iLevel < 1 || m_arrChildren[0] == nullptr) return;
  for (SurfaceDetailNode* pChild : m_arrChildren)
    pChild->markDirty(region);
}

void SurfaceDetailNode::collectDrawnBelow(std::vector<SurfaceDetailNode*>& vecRemoved) {
  if (m_arrChildren[0] == nullptr) return;
  for (SurfaceDetailNode* pChild : m_arrChildren) {
    if (pChild->m_bDrawn) {
      pChild->m_bDrawn = false;
      vecRemoved.push_back(pChild);
    }
    pChild->collectDrawnBelow(vecRemoved);
  }
}

} // namespace terrain
