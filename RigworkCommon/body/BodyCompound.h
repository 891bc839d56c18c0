#pragma once
// The child shapes of a body as one compound collision shape, child i standing for the body's
// child shape i at its place in the body's grid. Its dynamic tree of child boxes answers which
// shapes lie near a box without visiting every shape, which is how a shape entering the body finds
// the shapes it may touch. The children follow the body's child list: appended at the end, and a
// removal moves the last child into the gap. Many children entering at once (an imported
// creation's) go into the tree together, and their many queries can be answered from a table of
// the children by grid cell instead (keepCellIndex).
//
// Threads: the body's; the creation manager edits it with the body's children.
#include "core/math/Vec3.h"

#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include <cstdint>
#include <memory>
#include <vector>

class Shape;
class btCompoundShape;
class btCollisionShape;

class BodyCompound {
public:
  BodyCompound();
  ~BodyCompound();
  BodyCompound(const BodyCompound&) = delete;
  BodyCompound& operator=(const BodyCompound&) = delete;

  // Appends a child at the local transform: the shape's physics shape, or, for a shape that has
  // none (no shape database, an unknown definition), a box of the cells [cellMin, cellMax) of the
  // grid, so that every child shape still has its place in the tree. False when memory ran out
  // (nothing is added then).
  bool add(std::shared_ptr<Shape> pShape, const btTransform& local, const Vec3i& cellMin,
           const Vec3i& cellMax);
  // The children added from beginBatch to endBatch enter the tree together at its end, in an order
  // that keeps it balanced (one by one, children in grid order grow it into a chain, and each
  // insertion pays a pass of rebalancing). Until endBatch, queries do not see them, and nothing
  // may leave. A batch over no children does nothing.
  void beginBatch();
  void endBatch();
  // While kept, query answers from a table of the children's boxes by 0.25 m grid cell: the same
  // children as the tree gives, in index order. Worth it for many queries in a row (each child of a
  // batch finding its neighbours). False, and the tree goes on answering, when the children are
  // too spread out for a table of their cells. Any add or removal drops it.
  bool keepCellIndex();
  void dropCellIndex();
  bool hasCellIndex() const { return m_pCellIndex != nullptr; }

  // Child i leaves; the last child takes its index. Nothing for an index out of range.
  void removeSwapLast(int32_t i);
  void clear();
  int32_t size() const;
  // The mass of child i's shape as it was when the child entered (kg); 0 for a stand-in box or an
  // index out of range. Kept per child so that a shape resized in place cannot change what its
  // removal takes off the body's mass.
  float getChildMass(int32_t i) const;
  // The physics shape of child i; null for a stand-in box or an index out of range.
  const Shape* getChildShape(int32_t i) const;
  // Where child i stands in the body's frame; false for an index out of range.
  bool getChildTransform(int32_t i, btTransform& out) const;
  // The box of child i in the body's frame (metres); false for an index out of range.
  bool getChildBounds(int32_t i, btVector3& min, btVector3& max) const;
  // The box of all children together under a transform of the body's frame (metres, margins
  // included); false without children.
  bool getBounds(const btTransform& transform, btVector3& min, btVector3& max) const;
  // Appends the index of every child whose box overlaps [min, max], in tree order.
  void query(const btVector3& min, const btVector3& max, std::vector<int32_t>& outIndices) const;
  // The first index query would append, or -1; allocates nothing.
  int32_t findFirst(const btVector3& min, const btVector3& max) const;

  // The box the shape would take in the tree at that local transform (as add would place it).
  static void boundsOf(const Shape* pShape, const btTransform& local, const Vec3i& cellMin,
                       const Vec3i& cellMax, btVector3& min, btVector3& max);

private:
  struct Child {
    std::shared_ptr<Shape> pShape;
    std::unique_ptr<btCollisionShape> pStandIn;
    float fMass = 0.0f;
  };
  struct CellIndex;
  void queryCells(const btVector3& min, const btVector3& max, std::vector<int32_t>& outIndices) const;
  std::unique_ptr<btCompoundShape> m_pCompound;
  std::vector<Child> m_vecChildren;
  // The first child of the open batch; -1 without one.
  int32_t m_iBatchStart = -1;
  std::unique_ptr<CellIndex> m_pCellIndex;
};
