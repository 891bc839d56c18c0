/*
 * Turns block and part geometry, given in 0.25 m cells, into Bullet shapes and shares each one
 * between users whose parameters hash to the same key. An acquire call hashes its parameters, and
 * the pool of that kind either counts one more use of the stored shape or runs the lambda that
 * builds it. A failed build gives null, which reaches the caller as the empty handle. Users hold
 * bare pointers into the pools, so the manager must outlive them.
 */
#include "body/ShapeCollisionManager.h"

#include "body/CollisionMeshLoader.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/memory/MemoryManager.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

ShapeCollisionManager* g_rigworkShapeCollisionManager = nullptr;

namespace {

constexpr float kCellSize = 0.25f;
constexpr float kSpacing = 0.004f; // shaved off so that touching neighbours do not collide
constexpr float kEpsilon = 1.192092896e-07f;

// Hashes the raw bytes, so values count as equal only bit for bit: 0.0f and -0.0f are hashed as
// different input. T must have no padding bytes.
template <typename T> uint64_t hashOf(const T& value) { return XXH3_64bits(&value, sizeof(T)); }
template <typename T> uint64_t hashOf(const T& value, uint64_t uSeed) {
  return XXH3_64bits_withSeed(&value, sizeof(T), uSeed);
}
uint64_t hashOf(const Vec3i& v) {
  const int32_t arr[3] = {v.x, v.y, v.z};
  return XXH3_64bits(arr, sizeof(arr));
}

btVector3 axisCodeToVector(int32_t iCode) {
  switch (iCode) {
  case 0:
    return {1, 0, 0};
  case 1:
    return {0, 1, 0};
  case 2:
    return {0, 0, 1};
  case 3:
    return {-1, 0, 0};
  case 4:
    return {0, -1, 0};
  case 5:
    return {0, 0, -1};
  default:
    return {0, 0, 0};
  }
}

// Through the tracked allocation (Bullet's aligned allocator underneath, which throws when it
// fails): null after the allocator's line.
template <typename T, typename... Args> T* newShape(Args&&... args) {
  return MemoryManager::allocateSingle<T>(__FILE__, __LINE__, std::forward<Args>(args)...);
}

bool finite(float f) { return std::isfinite(f); }

// Refuses a shape whose bounds are flat or inside out on some axis. The comparisons are negated so
// that a NaN extent, for which > is false, is refused too. All three axes are tested before
// returning, so each bad one is reported.
bool hasExtent(btCollisionShape* pShape) {
  btVector3 mi, mx;
  pShape->getAabb(btTransform::getIdentity(), mi, mx);
  bool bGood = true;
  if (!((mx.x() - mi.x()) > kEpsilon))
    RW_ASSERT_TEXT("( mx.x() - mi.x() ) > 1.192092896e-07F"), bGood = false;
  if (!((mx.y() - mi.y()) > kEpsilon))
    RW_ASSERT_TEXT("( mx.y() - mi.y() ) > 1.192092896e-07F"), bGood = false;
  if (!((mx.z() - mi.z()) > kEpsilon))
    RW_ASSERT_TEXT("( mx.z() - mi.z() ) > 1.192092896e-07F"), bGood = false;
  return bGood;
}

void assertSize(const Vec3i& size) {
  if (size.x < 1) RW_ASSERT_TEXT("vSize.x >= 1");
  if (size.y < 1) RW_ASSERT_TEXT("vSize.y >= 1");
  if (size.z < 1) RW_ASSERT_TEXT("vSize.z >= 1");
}

} // namespace

// --- pool ---

ShapeCollisionPool::ShapeCollisionPool() {
  m_map.max_load_factor(1.0f);
  m_map.rehash(8);
}

ShapeCollisionPool::~ShapeCollisionPool() = default;

// The caller must hold m_lock, shared or exclusive. Raising the count under the lock keeps
// release() from erasing the entry in between, since erasing needs the exclusive lock.
btCollisionShape* ShapeCollisionPool::find(uint64_t uKey) {
  auto it = m_map.find(uKey);
  if (it == m_map.end()) return nullptr;
  it->second.uUses.fetch_add(1, std::memory_order_relaxed);
  return it->second.pShape.get();
}

btCollisionShape* ShapeCollisionPool::insert(uint64_t uKey, btCollisionShape* pShape) {
  auto [it, bInserted] = m_map.try_emplace(uKey);
  if (!bInserted) RW_ASSERT_TEXT("result.second");
  it->second.pShape.reset(pShape);
  it->second.uUses.store(1, std::memory_order_relaxed);
  return pShape;
}

// Looks up under the shared lock first, so that threads asking for existing shapes do not block
// each other. std::shared_mutex cannot be upgraded, so the lock is dropped and taken again
// exclusively, and the key must be looked up a second time. fnBuild runs with the exclusive lock
// held and must not call back into this pool, as the mutex is not recursive.
template <typename Build> btCollisionShape* ShapeCollisionPool::acquire(uint64_t uKey, Build&& fnBuild) {
  {
    std::shared_lock lock(m_lock);
    if (btCollisionShape* pShape = find(uKey)) return pShape;
  }
  std::unique_lock lock(m_lock);
  if (btCollisionShape* pShape = find(uKey)) return pShape; // another thread made it meanwhile
  btCollisionShape* pShape = fnBuild();
  if (!pShape) return nullptr; // refused: never stored as null
  return insert(uKey, pShape);
}

// The caller has no key to give, so the entry is found by comparing addresses, in time linear in
// the pool's size.
bool ShapeCollisionPool::release(const btCollisionShape* pShape) {
  uint64_t uKey = 0;
  {
    std::shared_lock lock(m_lock);
    auto it = std::find_if(m_map.begin(), m_map.end(),
                           [pShape](const auto& entry) { return entry.second.pShape.get() == pShape; });
    if (it == m_map.end()) return false;
    uKey = it->first;
    // fetch_sub returns the count before the subtraction: with two users it gives 2 and the shape
    // stays, with one it gives 1 and the entry may be removed below.
    if (it->second.uUses.fetch_sub(1, std::memory_order_acq_rel) > 1) return true;
  }
  std::unique_lock lock(m_lock);
  // Another thread may have acquired it again between the two locks.
  auto it = m_map.find(uKey);
  // A count above 0 means find() handed the shape out again in the gap, and erasing it would leave
  // that user with a dangling pointer. A missing key means another release erased it first.
  if (it != m_map.end() && it->second.uUses.load(std::memory_order_acquire) == 0) m_map.erase(it);
  return true;
}

uint32_t ShapeCollisionPool::getUseCount(const btCollisionShape* pShape) const {
  std::shared_lock lock(m_lock);
  for (const auto& [uKey, entry] : m_map)
    if (entry.pShape.get() == pShape) return entry.uUses.load();
  return 0;
}

size_t ShapeCollisionPool::size() const {
  std::shared_lock lock(m_lock);
  return m_map.size();
}

// --- manager ---

ShapeCollisionManager::ShapeCollisionManager() {
  if (g_rigworkShapeCollisionManager != nullptr) RW_ASSERT_TEXT("g_rigworkShapeCollisionManager == nullptr");
  g_rigworkShapeCollisionManager = this;
}

ShapeCollisionManager::~ShapeCollisionManager() {
  if (g_rigworkShapeCollisionManager == nullptr) RW_ASSERT_TEXT("g_rigworkShapeCollisionManager != nullptr");
  if (g_rigworkShapeCollisionManager == this) g_rigworkShapeCollisionManager = nullptr;
}

uint64_t ShapeCollisionManager::boxKey(const Vec3i& size) { return hashOf(size); }

uint64_t ShapeCollisionManager::cylinderKey(float fRadius, float fHalfDepth, float fMargin, int32_t iAxis) {
  uint64_t h = hashOf(fRadius);
  h = hashOf(fHalfDepth, h);
  h = hashOf(fMargin, h);
  return hashOf(iAxis, h);
}

uint64_t ShapeCollisionManager::slantKey(const Vec3i& size, int32_t iAxisA, int32_t iAxisB) {
  uint64_t h = hashOf(size);
  h = hashOf(iAxisA, h);
  return hashOf(iAxisB, h);
}

uint64_t ShapeCollisionManager::sphereKey(float fRadius) { return hashOf(fRadius); }

// The order of the points is part of the key, so the same hull with its points listed differently
// is built separately.
uint64_t ShapeCollisionManager::hullKey(float fMargin, const std::vector<Vec3>& vecPoints) {
  uint64_t h = hashOf(fMargin);
  for (const Vec3& p : vecPoints) {
    const float arr[3] = {p.x, p.y, p.z};
    h = XXH3_64bits_withSeed(arr, sizeof(arr), h);
  }
  return h;
}

PooledCollisionShape ShapeCollisionManager::acquireBox(const Vec3i& size) {
  btCollisionShape* pShape =
      m_arrPools[PooledShapeKind::Box].acquire(boxKey(size), [&]() -> btCollisionShape* {
        assertSize(size);
        // One cell gives 0.125 - 0.004 = 0.121 m of half extent, which leaves 0.008 m between
        // neighbouring boxes. The floor of 0.001 m catches a size of 0, which would otherwise give
        // -0.004.
        const btVector3 half(std::max(float(size.x) * 0.125f - kSpacing, 0.001f),
                             std::max(float(size.y) * 0.125f - kSpacing, 0.001f),
                             std::max(float(size.z) * 0.125f - kSpacing, 0.001f));
        btBoxShape* pBox = newShape<btBoxShape>(half);
        if (pBox) pBox->setMargin(0.04f);
        return pBox;
      });
  return pShape ? PooledCollisionShape{PooledShapeKind::Box, pShape} : PooledCollisionShape{};
}

PooledCollisionShape ShapeCollisionManager::acquireCylinder(float fRadius, float fHalfDepth, float fMargin,
                                                            int32_t iAxis) {
  if (!finite(fRadius) || !finite(fHalfDepth) || !finite(fMargin)) {
    RW_LOG_ERROR("Cylinder shape with a value that is not finite refused");
    return {};
  }
  btCollisionShape* pShape = m_arrPools[PooledShapeKind::Cylinder].acquire(
      cylinderKey(fRadius, fHalfDepth, fMargin, iAxis), [&]() -> btCollisionShape* {
        // Radius 1 and half depth 0.5 become r = 0.246 m and h = 0.121 m. Values below 0.016 cells
        // come out negative and are left to hasExtent() to refuse.
        const float r = fRadius * kCellSize - kSpacing, h = fHalfDepth * kCellSize - kSpacing;
        btCylinderShape* pCylinder = nullptr;
        switch (iAxis) {
        case 0:
          pCylinder = newShape<btCylinderShapeX>(btVector3(h, r, r));
          break;
        case 1:
          pCylinder = newShape<btCylinderShape>(btVector3(r, h, r));
          break;
        case 2:
          pCylinder = newShape<btCylinderShapeZ>(btVector3(r, r, h));
          break;
        default:
          RW_ASSERT_TEXT("0 && \"Cylinder axis error\"");
          return nullptr;
        }
        if (!pCylinder) return nullptr;
        // Bullet carves the margin out of the cylinder, so it is capped at the half depth: 0.16
        // cells is 0.04 m, but a disc with h = 0.021 m gets 0.021.
        pCylinder->setMargin(std::min(fMargin * kCellSize, h));
        if (!hasExtent(pCylinder)) {
          delete pCylinder;
          return nullptr;
        }
        return pCylinder;
      });
  return pShape ? PooledCollisionShape{PooledShapeKind::Cylinder, pShape} : PooledCollisionShape{};
}

PooledCollisionShape ShapeCollisionManager::acquireSlant(const Vec3i& size, int32_t iAxisA, int32_t iAxisB) {
  btCollisionShape* pShape =
      m_arrPools[PooledShapeKind::Slant].acquire(slantKey(size, iAxisA, iAxisB), [&]() -> btCollisionShape* {
        assertSize(size);
        auto* pHull = newShape<btConvexHullShape>();
        if (!pHull) return nullptr;
        pHull->setMargin(0.004f);
        // The wedge's local x is its extrusion axis: u = -axisB, v = -axisA.
        const btVector3 u = -axisCodeToVector(iAxisB), v = -axisCodeToVector(iAxisA), w = u.cross(v);
        // Just under half a cell (0.125 m). It is multiplied by the size below, so the gap grows
        // with the block: four cells reach 0.492 m out of 0.5 m.
        constexpr float k = 0.123f;
        // Two triangles, one at each end of local x. The corners at local y = +k, z = +k are left
        // out; as u and v are negated, the edge cut away lies on the negative side of axes A and
        // B.
        const float arrPoints[6][3] = {{-k, -k, k}, {k, -k, k},  {-k, -k, -k},
                                       {k, -k, -k}, {-k, k, -k}, {k, k, -k}};
        // Applied after the turn, so each factor belongs to an axis of the block and not to the
        // wedge's local one.
        const btVector3 scale(float(size.x), float(size.y), float(size.z));
        for (const auto& p : arrPoints)
          pHull->addPoint((w * p[0] + u * p[1] + v * p[2]) * scale, false);
        pHull->recalcLocalAabb();
        return pHull;
      });
  return pShape ? PooledCollisionShape{PooledShapeKind::Slant, pShape} : PooledCollisionShape{};
}

PooledCollisionShape ShapeCollisionManager::acquireSphere(float fRadius) {
  if (!finite(fRadius)) {
    RW_LOG_ERROR("Sphere shape with a radius that is not finite refused");
    return {};
  }
  btCollisionShape* pShape =
      m_arrPools[PooledShapeKind::Sphere].acquire(sphereKey(fRadius), [&]() -> btCollisionShape* {
        // The limit is the spacing plus the epsilon, which keeps the radius built below positive.
        // One cell gives 0.246 m; a radius of 0.016 cells or less is refused.
        if (!(fRadius * kCellSize > 0.0040001194f)) {
          RW_ASSERT_TEXT("fRadius * SubdivideRatio - ShapeSpacing > 1.192092896e-07F");
          return nullptr;
        }
        return newShape<btSphereShape>(fRadius * kCellSize - kSpacing);
      });
  return pShape ? PooledCollisionShape{PooledShapeKind::Sphere, pShape} : PooledCollisionShape{};
}

PooledCollisionShape ShapeCollisionManager::acquireHull(float fMargin, const std::vector<Vec3>& vecPoints,
                                                        const std::string& sName) {
  const bool bFinite = finite(fMargin) && std::all_of(vecPoints.begin(), vecPoints.end(), [](const Vec3& p) {
                         return finite(p.x) && finite(p.y) && finite(p.z);
                       });
  if (!bFinite || vecPoints.empty()) {
    RW_LOG_ERROR("Hull shape without points or with a value that is not finite refused");
    return {};
  }
  // sName is left out of the key, so a hull shared by several parts keeps the name it was first
  // built with.
  btCollisionShape* pShape =
      m_arrPools[PooledShapeKind::Hull].acquire(hullKey(fMargin, vecPoints), [&]() -> btCollisionShape* {
        // Named, so that debug drawing tells the parts' hulls apart.
        auto* pHull = newShape<DebugConvexHullShape>(sName);
        if (!pHull) return nullptr;
        pHull->setMargin(fMargin * kCellSize);
        for (const Vec3& p : vecPoints)
          pHull->addPoint(btVector3(p.x, p.y, p.z) * kCellSize, false);
        pHull->recalcLocalAabb();
        if (!hasExtent(pHull)) {
          delete pHull;
          return nullptr;
        }
        return pHull;
      });
  return pShape ? PooledCollisionShape{PooledShapeKind::Hull, pShape} : PooledCollisionShape{};
}

void ShapeCollisionManager::releaseShape(const PooledCollisionShape& handle) {
  // The kind indexes the pool array, so a value above Hull (4) is turned away, None (5) included.
  if (handle.m_uKind > PooledShapeKind::Hull) {
    RW_ASSERT_TEXT("!\"Invalid shape type!\"");
    return;
  }
  if (handle.m_pShape) m_arrPools[handle.m_uKind].release(handle.m_pShape);
}

uint32_t ShapeCollisionManager::getUseCount(const btCollisionShape* pShape) const {
  for (const ShapeCollisionPool& pool : m_arrPools)
    if (uint32_t u = pool.getUseCount(pShape)) return u;
  return 0;
}

size_t ShapeCollisionManager::getShapeCount(uint32_t uKind) const {
  return uKind <= PooledShapeKind::Hull ? m_arrPools[uKind].size() : 0;
}
