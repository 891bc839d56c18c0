#include "body/BodyCompound.h"

#include "body/CompoundTreeQuery.h"
#include "body/Shape.h"
#include "core/Log.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>

#include <new>

namespace {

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

BodyCompound::BodyCompound() : m_pCompound(std::make_unique<btCompoundShape>(true, 0)) {}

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
    m_pCompound->addChildShape(frame, pCollision);
    if (pInCompound) pInCompound->setIsInCompound(true);
    // Children come in grid order; without a pass of rebalancing per insertion the tree grows
    // into a chain and every query walks most of it.
    if (btDbvt* pTree = m_pCompound->getDynamicAabbTree()) pTree->optimizeIncremental(1);
    return true;
  } catch (const std::bad_alloc&) {
    if (m_vecChildren.size() > size_t(m_pCompound->getNumChildShapes())) m_vecChildren.pop_back();
    RW_LOG_ERROR("No memory for a child of a body's compound shape");
    return false;
  }
}

void BodyCompound::removeSwapLast(int32_t i) {
  if (i < 0 || i >= size()) return;
  // The compound moves its last child into the gap and renames the tree leaf: the same here.
  m_pCompound->removeChildShapeByIndex(i);
  if (const std::shared_ptr<Shape>& pShape = m_vecChildren[size_t(i)].pShape) pShape->setIsInCompound(false);
  std::swap(m_vecChildren[size_t(i)], m_vecChildren.back());
  m_vecChildren.pop_back();
}

void BodyCompound::clear() {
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
