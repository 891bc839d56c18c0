#include "body/BalancedCompoundShape.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <numeric>
#include <utility>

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
      vecNext.emplace_back(iBegin, iMiddle);
      vecNext.emplace_back(iMiddle + 1, iEnd);
    }
    std::swap(vecParts, vecNext);
  }
  return vecOrder;
}

void BalancedCompoundShape::buildTree() {
  if (m_dynamicAabbTree != nullptr) return;
  const int iCount = m_children.size();
  std::vector<btVector3> vecCentres(static_cast<size_t>(iCount));
  std::vector<btDbvtVolume> vecBounds(static_cast<size_t>(iCount));
  for (int i = 0; i < iCount; ++i) {
    btVector3 min, max;
    m_children[i].m_childShape->getAabb(m_children[i].m_transform, min, max);
    vecBounds[size_t(i)] = btDbvtVolume::FromMM(min, max);
    vecCentres[size_t(i)] = (min + max) * btScalar(0.5);
  }
  // Allocated as the compound's own destructor frees it.
  void* pMemory = btAlignedAlloc(sizeof(btDbvt), 16);
  if (pMemory == nullptr) throw std::bad_alloc();
  m_dynamicAabbTree = new (pMemory) btDbvt();
  for (int i : balancedOrder(vecCentres))
    m_children[i].m_node =
        m_dynamicAabbTree->insert(vecBounds[size_t(i)], reinterpret_cast<void*>(static_cast<intptr_t>(i)));
}
