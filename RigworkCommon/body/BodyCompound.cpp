#include "body/BodyCompound.h"

#include "body/BalancedCompoundShape.h"
#include "body/CompoundTreeQuery.h"
#include "body/Shape.h"
#include "core/Log.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace {

// The compound with a way to append children outside its tree and to give them their leaves
// later, all together.
class BatchCompound : public btCompoundShape {
public:
  BatchCompound() : btCompoundShape(true, 0) {}

  // As addChildShape, without the tree leaf.
  void appendOutsideTree(const btTransform& local, btCollisionShape* pShape) {
    ++m_updateRevision;
    btCompoundShapeChild child;
    child.m_node = nullptr;
    child.m_transform = local;
    child.m_childShape = pShape;
    child.m_childShapeType = pShape->getShapeType();
    child.m_childMargin = pShape->getMargin();
    btVector3 min, max;
    pShape->getAabb(local, min, max);
    m_localAabbMin.setMin(min);
    m_localAabbMax.setMax(max);
    m_children.push_back(child);
  }

  // The children from iFirst on leave again (they have no leaves yet).
  void dropOutsideTree(int iFirst) {
    ++m_updateRevision;
    while (m_children.size() > iFirst)
      m_children.pop_back();
    recalculateLocalAabb();
  }

  // Leaves for the children from iFirst on: an empty tree is built top down, else they are
  // inserted median first. Everything it allocates comes before the first leaf is placed, so when
  // it throws no child has a leaf.
  void insertLeaves(int iFirst) {
    if (m_dynamicAabbTree == nullptr || iFirst >= m_children.size()) return;
    const int iCount = m_children.size() - iFirst;
    std::vector<btVector3> vecCentres(static_cast<size_t>(iCount));
    std::vector<btDbvtVolume> vecBounds(static_cast<size_t>(iCount));
    for (int i = 0; i < iCount; ++i) {
      const btCompoundShapeChild& child = m_children[iFirst + i];
      btVector3 min, max;
      child.m_childShape->getAabb(child.m_transform, min, max);
      vecBounds[size_t(i)] = btDbvtVolume::FromMM(min, max);
      vecCentres[size_t(i)] = (min + max) * btScalar(0.5);
    }
    if (m_dynamicAabbTree->m_root == nullptr) {
      std::vector<btDbvtNode*> vecLeaves;
      BalancedCompoundShape::buildTopDown(*m_dynamicAabbTree, vecBounds, iFirst, vecLeaves);
      for (int i = 0; i < iCount; ++i)
        m_children[iFirst + i].m_node = vecLeaves[size_t(i)];
      return;
    }
    for (int i : BalancedCompoundShape::balancedOrder(vecCentres))
      m_children[iFirst + i].m_node = m_dynamicAabbTree->insert(
          vecBounds[size_t(i)], reinterpret_cast<void*>(static_cast<intptr_t>(iFirst + i)));
  }
};

int32_t cellOf(btScalar f) { return int32_t(std::floor(f * btScalar(4.0))); }
Vec3i cellsOf(const btVector3& v) { return Vec3i(cellOf(v.x()), cellOf(v.y()), cellOf(v.z())); }
Vec3i lower(const Vec3i& a, const Vec3i& b) {
  return Vec3i(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}
Vec3i upper(const Vec3i& a, const Vec3i& b) {
  return Vec3i(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// A box over the cells, centred in the local frame, without the margin a box shape adds.
std::unique_ptr<btCollisionShape> standInBox(const Vec3i& cellMin, const Vec3i& cellMax) {
  const btVector3 half(btScalar(cellMax.x - cellMin.x), btScalar(cellMax.y - cellMin.y),
                       btScalar(cellMax.z - cellMin.z));
  auto pBox = std::make_unique<btBoxShape>(half * 0.125f);
  pBox->setMargin(0.0f);
  return pBox;
}

btTransform cellBoxFrame(const Vec3i& cellMin, const Vec3i& cellMax) {
  const btVector3 centre(btScalar(cellMin.x + cellMax.x), btScalar(cellMin.y + cellMax.y),
                         btScalar(cellMin.z + cellMax.z));
  return btTransform(btMatrix3x3::getIdentity(), centre * 0.125f);
}

} // namespace

// The children's boxes by grid cell: each child is listed in every cell its box touches (a cell
// of each point of the box, so two boxes that meet share at least one listed cell).
struct BodyCompound::CellIndex {
  Vec3i min{0, 0, 0}, size{0, 0, 0};
  std::vector<uint32_t> vecStart; // per cell, where its children start in vecChildren; one more at the end
  std::vector<int32_t> vecChildren;
  std::vector<btDbvtVolume> vecBoxes;    // per child, its box as its tree leaf has it
  mutable std::vector<uint32_t> vecSeen; // per child, the last query that listed it
  mutable uint32_t uQuery = 0;

  size_t cellAt(int32_t x, int32_t y, int32_t z) const {
    return (size_t(z - min.z) * size_t(size.y) + size_t(y - min.y)) * size_t(size.x) + size_t(x - min.x);
  }
};

BodyCompound::BodyCompound() : m_pCompound(std::make_unique<BatchCompound>()) {}

BodyCompound::~BodyCompound() {
  // The compound only points at the children's shapes: it goes first, and the shapes are out of it.
  m_pCompound.reset();
  for (Child& child : m_vecChildren)
    if (child.pShape) child.pShape->setIsInCompound(false);
}

bool BodyCompound::add(std::shared_ptr<Shape> pShape, const btTransform& local, const Vec3i& cellMin,
                       const Vec3i& cellMax) {
  try {
    Child child;
    btCollisionShape* pCollision = pShape ? pShape->getCollisionShape() : nullptr;
    btTransform frame = local;
    if (!pCollision) {
      child.pStandIn = standInBox(cellMin, cellMax);
      pCollision = child.pStandIn.get();
      frame = cellBoxFrame(cellMin, cellMax);
    }
    if (pShape) child.fMass = pShape->getMass();
    Shape* pInCompound = child.pStandIn ? nullptr : pShape.get();
    child.pShape = std::move(pShape);
    m_vecChildren.push_back(std::move(child));
    m_pCellIndex.reset();
    if (m_iBatchStart >= 0) {
      static_cast<BatchCompound&>(*m_pCompound).appendOutsideTree(frame, pCollision);
    } else {
      m_pCompound->addChildShape(frame, pCollision);
      // Children come in grid order; without a pass of rebalancing per insertion the tree grows
      // into a chain and every query walks most of it.
      if (btDbvt* pTree = m_pCompound->getDynamicAabbTree()) pTree->optimizeIncremental(1);
    }
    if (pInCompound) pInCompound->setIsInCompound(true);
    return true;
  } catch (const std::bad_alloc&) {
    if (m_vecChildren.size() > size_t(m_pCompound->getNumChildShapes())) m_vecChildren.pop_back();
    RW_LOG_ERROR("No memory for a child of a body's compound shape");
    return false;
  }
}

void BodyCompound::beginBatch() {
  if (m_iBatchStart < 0) m_iBatchStart = size();
}

void BodyCompound::endBatch() {
  if (m_iBatchStart < 0) return;
  const int32_t iFirst = m_iBatchStart;
  m_iBatchStart = -1;
  try {
    static_cast<BatchCompound&>(*m_pCompound).insertLeaves(iFirst);
  } catch (const std::bad_alloc&) {
    // Without their leaves the children could not leave the compound again: they go now.
    RW_LOG_ERROR("No memory for the tree of a body's compound shape; ", size() - iFirst, " children left it");
    static_cast<BatchCompound&>(*m_pCompound).dropOutsideTree(iFirst);
    while (m_vecChildren.size() > size_t(iFirst)) {
      if (const std::shared_ptr<Shape>& pShape = m_vecChildren.back().pShape) pShape->setIsInCompound(false);
      m_vecChildren.pop_back();
    }
  }
}

bool BodyCompound::keepCellIndex() {
  m_pCellIndex.reset();
  const int32_t iCount = size();
  if (iCount == 0 || m_iBatchStart >= 0) return false;
  auto pIndex = std::make_unique<CellIndex>();
  pIndex->vecBoxes.resize(size_t(iCount));
  std::vector<std::pair<Vec3i, Vec3i>> vecCells(static_cast<size_t>(iCount));
  Vec3i min(INT32_MAX, INT32_MAX, INT32_MAX), max(INT32_MIN, INT32_MIN, INT32_MIN);
  uint64_t uListed = 0;
  for (int32_t i = 0; i < iCount; ++i) {
    btVector3 boxMin, boxMax;
    getChildBounds(i, boxMin, boxMax);
    pIndex->vecBoxes[size_t(i)] = btDbvtVolume::FromMM(boxMin, boxMax);
    auto& [lo, hi] = vecCells[size_t(i)];
    lo = cellsOf(boxMin);
    hi = cellsOf(boxMax);
    min = lower(min, lo);
    max = upper(max, hi);
    uListed += uint64_t(hi.x - lo.x + 1) * uint64_t(hi.y - lo.y + 1) * uint64_t(hi.z - lo.z + 1);
  }
  const uint64_t uCells = uint64_t(int64_t(max.x) - min.x + 1) * uint64_t(int64_t(max.y) - min.y + 1) *
                          uint64_t(int64_t(max.z) - min.z + 1);
  // A table much larger than the children (a sparse creation, or one of a few huge blocks) costs
  // more to fill than the tree's queries.
  const uint64_t uBudget = 16 * uint64_t(iCount) + 65536;
  if (uCells > uBudget || uListed > uBudget) return false;
  try {
    pIndex->min = min;
    pIndex->size = Vec3i(max - min) + Vec3i(1, 1, 1);
    pIndex->vecStart.assign(size_t(uCells) + 1, 0);
    for (const auto& [lo, hi] : vecCells)
      for (int32_t z = lo.z; z <= hi.z; ++z)
        for (int32_t y = lo.y; y <= hi.y; ++y)
          for (int32_t x = lo.x; x <= hi.x; ++x)
            ++pIndex->vecStart[pIndex->cellAt(x, y, z) + 1];
    for (size_t c = 1; c < pIndex->vecStart.size(); ++c)
      pIndex->vecStart[c] += pIndex->vecStart[c - 1];
    pIndex->vecChildren.resize(size_t(uListed));
    std::vector<uint32_t> vecNext(pIndex->vecStart.begin(), pIndex->vecStart.end() - 1);
    for (int32_t i = 0; i < iCount; ++i) {
      const auto& [lo, hi] = vecCells[size_t(i)];
      for (int32_t z = lo.z; z <= hi.z; ++z)
        for (int32_t y = lo.y; y <= hi.y; ++y)
          for (int32_t x = lo.x; x <= hi.x; ++x)
            pIndex->vecChildren[vecNext[pIndex->cellAt(x, y, z)]++] = i;
    }
    pIndex->vecSeen.assign(size_t(iCount), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_pCellIndex = std::move(pIndex);
  return true;
}

void BodyCompound::dropCellIndex() { m_pCellIndex.reset(); }

void BodyCompound::queryCells(const btVector3& min, const btVector3& max,
                              std::vector<int32_t>& outIndices) const {
  const CellIndex& index = *m_pCellIndex;
  const btDbvtVolume box = btDbvtVolume::FromMM(min, max);
  const Vec3i lo = upper(cellsOf(min), index.min);
  const Vec3i hi = lower(cellsOf(max), Vec3i(index.min + index.size) - Vec3i(1, 1, 1));
  if (++index.uQuery == 0) {
    std::fill(index.vecSeen.begin(), index.vecSeen.end(), 0u);
    index.uQuery = 1;
  }
  const size_t uFirst = outIndices.size();
  for (int32_t z = lo.z; z <= hi.z; ++z)
    for (int32_t y = lo.y; y <= hi.y; ++y)
      for (int32_t x = lo.x; x <= hi.x; ++x) {
        const size_t uCell = index.cellAt(x, y, z);
        for (uint32_t k = index.vecStart[uCell]; k < index.vecStart[uCell + 1]; ++k) {
          const int32_t c = index.vecChildren[k];
          if (index.vecSeen[size_t(c)] == index.uQuery) continue;
          index.vecSeen[size_t(c)] = index.uQuery;
          if (Intersect(index.vecBoxes[size_t(c)], box)) outIndices.push_back(c);
        }
      }
  std::sort(outIndices.begin() + std::ptrdiff_t(uFirst), outIndices.end());
}

void BodyCompound::removeSwapLast(int32_t i) {
  if (i < 0 || i >= size()) return;
  if (m_iBatchStart >= 0) {
    RW_LOG_ERROR("A child cannot leave a body's compound while children are entering it");
    return;
  }
  m_pCellIndex.reset();
  // The compound moves its last child into the gap and renames the tree leaf: the same here.
  m_pCompound->removeChildShapeByIndex(i);
  if (const std::shared_ptr<Shape>& pShape = m_vecChildren[size_t(i)].pShape) pShape->setIsInCompound(false);
  std::swap(m_vecChildren[size_t(i)], m_vecChildren.back());
  m_vecChildren.pop_back();
}

void BodyCompound::clear() {
  m_pCellIndex.reset();
  endBatch();
  while (m_pCompound->getNumChildShapes() > 0)
    m_pCompound->removeChildShapeByIndex(m_pCompound->getNumChildShapes() - 1);
  for (Child& child : m_vecChildren)
    if (child.pShape) child.pShape->setIsInCompound(false);
  m_vecChildren.clear();
}

int32_t BodyCompound::size() const { return m_pCompound->getNumChildShapes(); }

float BodyCompound::getChildMass(int32_t i) const {
  return i >= 0 && size_t(i) < m_vecChildren.size() ? m_vecChildren[size_t(i)].fMass : 0.0f;
}

const Shape* BodyCompound::getChildShape(int32_t i) const {
  return i >= 0 && size_t(i) < m_vecChildren.size() ? m_vecChildren[size_t(i)].pShape.get() : nullptr;
}

bool BodyCompound::getChildTransform(int32_t i, btTransform& out) const {
  if (i < 0 || i >= size()) return false;
  out = m_pCompound->getChildTransform(i);
  return true;
}

bool BodyCompound::getChildBounds(int32_t i, btVector3& min, btVector3& max) const {
  if (i < 0 || i >= size()) return false;
  m_pCompound->getChildShape(i)->getAabb(m_pCompound->getChildTransform(i), min, max);
  return true;
}

bool BodyCompound::getBounds(const btTransform& transform, btVector3& min, btVector3& max) const {
  if (size() == 0) return false;
  m_pCompound->getAabb(transform, min, max);
  return true;
}

void BodyCompound::query(const btVector3& min, const btVector3& max, std::vector<int32_t>& outIndices) const {
  if (m_pCellIndex) {
    queryCells(min, max, outIndices);
    return;
  }
  const btDbvt* pTree = m_pCompound->getDynamicAabbTree();
  if (pTree) queryCompoundTree(pTree->m_root, min, max, outIndices);
}

int32_t BodyCompound::findFirst(const btVector3& min, const btVector3& max) const {
  const btDbvt* pTree = m_pCompound->getDynamicAabbTree();
  return pTree ? findFirstInCompoundTree(pTree->m_root, min, max) : -1;
}

void BodyCompound::boundsOf(const Shape* pShape, const btTransform& local, const Vec3i& cellMin,
                            const Vec3i& cellMax, btVector3& min, btVector3& max) {
  if (btCollisionShape* pCollision = pShape ? pShape->getCollisionShape() : nullptr) {
    pCollision->getAabb(local, min, max);
    return;
  }
  min = btVector3(btScalar(cellMin.x), btScalar(cellMin.y), btScalar(cellMin.z)) * 0.25f;
  max = btVector3(btScalar(cellMax.x), btScalar(cellMax.y), btScalar(cellMax.z)) * 0.25f;
}
