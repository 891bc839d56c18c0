/*
 * Builds shallow bounding trees by splitting a set of box centres at the median, again and again,
 * along the axis where they spread widest. buildTree collects the child boxes of a compound and
 * hands them to buildTopDown, which links the nodes itself instead of inserting leaves one at a
 * time. balancedOrder applies the same idea to trees that already hold leaves, giving an order for
 * ordinary insertion. Both work on index ranges of one shuffled array, so the input is never
 * reordered.
 */
#include "body/BalancedCompoundShape.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <numeric>
#include <utility>

// Centres at x = 0, 1, 2, 3, 4 give the order 2, 1, 4, 0, 3: first the middle of all, then the
// middles of the two halves, then what is left.
std::vector<int> BalancedCompoundShape::balancedOrder(const std::vector<btVector3>& vecCentres) {
  const int iCount = int(vecCentres.size());
  std::vector<int> vecIndices(static_cast<size_t>(iCount));
  std::iota(vecIndices.begin(), vecIndices.end(), 0);
  std::vector<int> vecOrder;
  vecOrder.reserve(size_t(iCount));
  std::vector<std::pair<int, int>> vecParts{{0, iCount}}, vecNext;
  while (!vecParts.empty()) {
    vecNext.clear();
    for (const auto& [iBegin, iEnd] : vecParts) {
      // A part of one index leaves two empty parts behind, and one of two leaves an empty right
      // side; they end here.
      if (iEnd <= iBegin) continue;
      btVector3 min = vecCentres[size_t(vecIndices[size_t(iBegin)])], max = min;
      for (int i = iBegin + 1; i < iEnd; ++i) {
        min.setMin(vecCentres[size_t(vecIndices[size_t(i)])]);
        max.setMax(vecCentres[size_t(vecIndices[size_t(i)])]);
      }
      const int iAxis = (max - min).maxAxis();
      const int iMiddle = iBegin + (iEnd - iBegin) / 2;
      // Ties keep index order, so that the same children always give the same tree.
      std::nth_element(vecIndices.begin() + iBegin, vecIndices.begin() + iMiddle, vecIndices.begin() + iEnd,
                       [&](int a, int b) {
                         const btScalar fA = vecCentres[size_t(a)][iAxis], fB = vecCentres[size_t(b)][iAxis];
                         return fA < fB || (fA == fB && a < b);
                       });
      vecOrder.push_back(vecIndices[size_t(iMiddle)]);
      // The middle index is already in the order, so it belongs to neither half. Each pass thus
      // shrinks the parts, and the loop ends.
      vecNext.emplace_back(iBegin, iMiddle);
      vecNext.emplace_back(iMiddle + 1, iEnd);
    }
    std::swap(vecParts, vecNext);
  }
  return vecOrder;
}

void BalancedCompoundShape::buildTopDown(btDbvt& tree, const std::vector<btDbvtVolume>& vecBounds,
                                         int iFirstData, std::vector<btDbvtNode*>& outLeaves) {
  const size_t uCount = vecBounds.size();
  // On this early return outLeaves is left untouched, not cleared.
  if (uCount == 0 || tree.m_root != nullptr) return;
  std::vector<btVector3> vecCentres(uCount);
  for (size_t i = 0; i < uCount; ++i)
    vecCentres[i] = vecBounds[i].Center();
  // A binary tree in which each inner node has two children needs n - 1 inner nodes for n leaves:
  // 5 boxes take 9 nodes.
  std::vector<btDbvtNode*> vecNodes(2 * uCount - 1, nullptr);
  outLeaves.assign(uCount, nullptr);
  for (btDbvtNode*& pNode : vecNodes) {
    void* pMemory = btAlignedAlloc(sizeof(btDbvtNode), 16);
    if (pMemory == nullptr) {
      // Entries not reached yet are still null from the vector's construction, and btAlignedFree
      // skips null.
      for (btDbvtNode* pMade : vecNodes)
        btAlignedFree(pMade);
      throw std::bad_alloc();
    }
    // The empty parentheses zero the node. A leaf is recognised by its null second child, so
    // leftover memory there would make it look like an inner node.
    pNode = new (pMemory) btDbvtNode();
  }
  std::vector<int> vecIndices(uCount);
  std::iota(vecIndices.begin(), vecIndices.end(), 0);
  struct Part {
    int iBegin, iEnd;
    btDbvtNode* pParent;
    int iSide; // which child of the parent it becomes
  };
  std::vector<Part> vecOpen{{0, int(uCount), nullptr, 0}};
  std::vector<btDbvtNode*> vecInternal;
  size_t uNextNode = 0;
  while (!vecOpen.empty()) {
    const Part part = vecOpen.back();
    vecOpen.pop_back();
    // Nodes are handed out in the order parts are opened, and the splits below use up exactly the
    // number allocated.
    btDbvtNode* pNode = vecNodes[uNextNode++];
    pNode->parent = part.pParent;
    if (part.pParent)
      part.pParent->childs[part.iSide] = pNode;
    else
      tree.m_root = pNode;
    if (part.iEnd - part.iBegin == 1) {
      const int i = vecIndices[size_t(part.iBegin)];
      pNode->volume = vecBounds[size_t(i)];
      // The index itself is stored in the pointer field, not the address of anything; a compound
      // reads it back as the child's index.
      pNode->data = reinterpret_cast<void*>(static_cast<intptr_t>(iFirstData + i));
      outLeaves[size_t(i)] = pNode;
      continue;
    }
    btVector3 min = vecCentres[size_t(vecIndices[size_t(part.iBegin)])], max = min;
    for (int k = part.iBegin + 1; k < part.iEnd; ++k) {
      min.setMin(vecCentres[size_t(vecIndices[size_t(k)])]);
      max.setMax(vecCentres[size_t(vecIndices[size_t(k)])]);
    }
    const int iAxis = (max - min).maxAxis();
    // With at least two indices the middle lies strictly inside the part, so neither side is
    // empty. Unlike in balancedOrder, the middle index stays in the right side: 5 indices split
    // into 2 and 3.
    const int iMiddle = part.iBegin + (part.iEnd - part.iBegin) / 2;
    // Ties keep index order, so that the same boxes always give the same tree.
    std::nth_element(vecIndices.begin() + part.iBegin, vecIndices.begin() + iMiddle,
                     vecIndices.begin() + part.iEnd, [&](int a, int b) {
                       const btScalar fA = vecCentres[size_t(a)][iAxis], fB = vecCentres[size_t(b)][iAxis];
                       return fA < fB || (fA == fB && a < b);
                     });
    vecInternal.push_back(pNode);
    // The right side is pushed first so that the left one is taken off the stack next.
    vecOpen.push_back({iMiddle, part.iEnd, pNode, 1});
    vecOpen.push_back({part.iBegin, iMiddle, pNode, 0});
  }
  // A parent comes before its children in the list: the boxes are merged from the last back.
  for (auto it = vecInternal.rbegin(); it != vecInternal.rend(); ++it)
    Merge((*it)->childs[0]->volume, (*it)->childs[1]->volume, (*it)->volume);
  // Inserting would have counted each leaf; nodes linked by hand have to be added to the tree's
  // count here.
  tree.m_leaves += int(uCount);
}

// Call it once the children are in. A compound without children gets an empty tree, which later
// additions then fill.
void BalancedCompoundShape::buildTree() {
  if (m_dynamicAabbTree != nullptr) return;
  const int iCount = m_children.size();
  std::vector<btDbvtVolume> vecBounds(static_cast<size_t>(iCount));
  for (int i = 0; i < iCount; ++i) {
    btVector3 min, max;
    // The box is taken in the compound's frame, the one its tree works in.
    m_children[i].m_childShape->getAabb(m_children[i].m_transform, min, max);
    vecBounds[size_t(i)] = btDbvtVolume::FromMM(min, max);
  }
  // Allocated as the compound's own destructor frees it.
  void* pMemory = btAlignedAlloc(sizeof(btDbvt), 16);
  if (pMemory == nullptr) throw std::bad_alloc();
  auto* pTree = new (pMemory) btDbvt();
  std::vector<btDbvtNode*> vecLeaves;
  try {
    // Starting at 0 makes leaf i stand for child i.
    buildTopDown(*pTree, vecBounds, 0, vecLeaves);
  } catch (const std::bad_alloc&) {
    pTree->~btDbvt();
    btAlignedFree(pTree);
    throw;
  }
  // Set only after the build has succeeded, so a failed one leaves the compound without a tree and
  // buildTree can be called again.
  m_dynamicAabbTree = pTree;
  // Each child needs its leaf so that the compound can find it in the tree when the child is moved
  // or removed.
  for (int i = 0; i < iCount; ++i)
    m_children[i].m_node = vecLeaves[size_t(i)];
}
