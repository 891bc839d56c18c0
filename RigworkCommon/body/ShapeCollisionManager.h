#pragma once
// Pooled physics collision shapes of blocks and parts, one pool per kind: a 64-bit key hashed from
// the geometry names one shape and its use count, so equal geometries share one physics shape,
// which is freed when its last user gives it back. Any thread may acquire and release: lookups take
// a pool's lock shared and counts change atomically, insertion and removal take it exclusive.
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

class btCollisionShape;

// Kind codes of pooled shapes (not the numbering of CollisionShapeType).
namespace PooledShapeKind {
enum : uint32_t { Box = 0, Cylinder = 1, Slant = 2, Sphere = 3, Hull = 4, None = 5 };
}

// One use of a pooled shape: the pool it came from and the shape, which the pool owns; {None, null}
// holds nothing.
struct PooledCollisionShape {
  uint32_t m_uKind = PooledShapeKind::None;
  btCollisionShape* m_pShape = nullptr;
};

class ShapeCollisionPool {
public:
  ShapeCollisionPool();
  ~ShapeCollisionPool();
  ShapeCollisionPool(const ShapeCollisionPool&) = delete;
  ShapeCollisionPool& operator=(const ShapeCollisionPool&) = delete;

  // The shape of the key with one more use; fnBuild makes it for a new key (under the exclusive
  // lock). A shape that could not be built is not stored: null, and nothing is held.
  template <typename Build> btCollisionShape* acquire(uint64_t uKey, Build&& fnBuild);
  // One use less; the last one removes and deletes the shape. False when no entry holds it.
  bool release(const btCollisionShape* pShape);
  uint32_t getUseCount(const btCollisionShape* pShape) const;
  size_t size() const;

private:
  struct Entry {
    std::unique_ptr<btCollisionShape> pShape;
    std::atomic<uint32_t> uUses{0};
  };
  btCollisionShape* find(uint64_t uKey);
  btCollisionShape* insert(uint64_t uKey, btCollisionShape* pShape);

  mutable std::shared_mutex m_lock;
  std::unordered_map<uint64_t, Entry> m_map;
};

class ShapeCollisionManager {
public:
  ShapeCollisionManager();
  ~ShapeCollisionManager();
  ShapeCollisionManager(const ShapeCollisionManager&) = delete;
  ShapeCollisionManager& operator=(const ShapeCollisionManager&) = delete;

  // Sizes, radii, depths and margins in cells (0.25 m). Parameters that are not finite, or a
  // cylinder axis other than 0-2, get no shape ({None, null}).
  PooledCollisionShape acquireBox(const Vec3i& size);
  PooledCollisionShape acquireCylinder(float fRadius, float fHalfDepth, float fMargin, int32_t iAxis);
  PooledCollisionShape acquireSlant(const Vec3i& size, int32_t iAxisA, int32_t iAxisB);
  PooledCollisionShape acquireSphere(float fRadius);
  PooledCollisionShape acquireHull(float fMargin, const std::vector<Vec3>& vecPoints,
                                   const std::string& sName);
  void releaseShape(const PooledCollisionShape& handle);
  void releaseShape(uint32_t uKind, btCollisionShape* pShape) { releaseShape({uKind, pShape}); }

  // The pool keys (XXH3 of the parameters' bytes, chained through the seed).
  static uint64_t boxKey(const Vec3i& size);
  static uint64_t cylinderKey(float fRadius, float fHalfDepth, float fMargin, int32_t iAxis);
  static uint64_t slantKey(const Vec3i& size, int32_t iAxisA, int32_t iAxisB);
  static uint64_t sphereKey(float fRadius);
  static uint64_t hullKey(float fMargin, const std::vector<Vec3>& vecPoints);

  // Users of a pooled shape (0 when no pool holds it); shapes held by a kind's pool.
  uint32_t getUseCount(const btCollisionShape* pShape) const;
  size_t getShapeCount(uint32_t uKind) const;

private:
  ShapeCollisionPool m_arrPools[5]; // box, cylinder, slant, sphere, hull
};

extern ShapeCollisionManager* g_rigworkShapeCollisionManager;
