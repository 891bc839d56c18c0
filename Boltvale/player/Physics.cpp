/*
 * Builds a Bullet collision world and casts rays through it together with the drawn world of a
 * PhysicsBase. The member overloads of rayTestIgnoring lock the weakly held PhysicsBase and pass
 * on to a static one; the static ones differ in the callback that skips objects and share
 * rayTestWith, which does the checks and the casting. A ray ends at start plus direction, so the
 * direction's length is its reach. createPhysics and destroyPhysics look after the
 * g_rigworkPhysics pointer.
 */
#include "Boltvale/player/Physics.h"

#include "core/Assert.h"
#include "physics/PhysicsBase.h"
#include "physics/PhysicsQueries.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>

#include <cmath>

Physics* g_rigworkPhysics = nullptr;

namespace {

// Infinities pass this test; rayTestWith turns an infinite direction away by its squared length.
bool isNumber(const Vec3& v) { return !std::isnan(v.x) && !std::isnan(v.y) && !std::isnan(v.z); }

} // namespace

Physics::Physics() {
  // Later objects take raw pointers to earlier ones, so the order is fixed: pair cache before
  // broadphase, configuration before dispatcher, world last. Ray tests walk the broadphase's trees
  // and need no overlapping pairs, so a null cache is enough.
  m_pPairCache = std::make_unique<btNullPairCache>();
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 4096;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
  info.m_useEpaPenetrationAlgorithm = 1;
  m_pConfiguration = std::make_unique<btDefaultCollisionConfiguration>(info);
  m_pDispatcher = std::make_unique<btCollisionDispatcher>(m_pConfiguration.get());
  m_pBroadphase = std::make_unique<btDbvtBroadphase>(m_pPairCache.get());
  m_pCollisionWorld =
      std::make_unique<btCollisionWorld>(m_pDispatcher.get(), m_pBroadphase.get(), m_pConfiguration.get());
}

Physics::~Physics() {
  // The world first: it still reaches the broadphase and dispatcher while it lets go.
  m_pCollisionWorld.reset();
  // The broadphase does not own the pair cache it was given, so the cache must outlive it, as the
  // configuration must outlive the dispatcher.
  m_pBroadphase.reset();
  m_pPairCache.reset();
  m_pDispatcher.reset();
  m_pConfiguration.reset();
}

bool Physics::rayTestIgnoring(const Vec3& from, const Vec3& direction, const btCollisionObject* pSkip,
                              RaycastResult& out) const {
  std::set<const btCollisionObject*> setSkip;
  // A null object leaves the set empty and the ray skips nothing.
  if (pSkip != nullptr) setSkip.insert(pSkip);
  return rayTestIgnoring(from, direction, std::move(setSkip), out);
}

bool Physics::rayTestIgnoring(const Vec3& from, const Vec3& direction,
                              std::set<const btCollisionObject*> setSkip, RaycastResult& out) const {
  // The local shared pointer keeps the physics alive until the ray is done. It is null when the
  // world has already gone, which rayTestWith answers with false.
  const std::shared_ptr<PhysicsBase> pPhysicsBase = getPhysicsBase();
  return rayTestIgnoring(pPhysicsBase.get(), m_pCollisionWorld.get(), from, direction, std::move(setSkip),
                         out);
}

namespace {

// The ray of rayTestIgnoring with the callback that skips what the caller skips, made by
// fnCallback(start, end).
template <class MakeCallback>
bool rayTestWith(PhysicsBase* pPhysicsBase, btCollisionWorld* pOwnWorld, const Vec3& from,
                 const Vec3& direction, RaycastResult& out, MakeCallback fnCallback) {
  if (pPhysicsBase == nullptr || pPhysicsBase->getInterpolatedRaycastWorld() == nullptr) return false;
  if (!isNumber(from) || !isNumber(direction)) return false;
  // A direction 1e-7 long gives 1e-14 and is refused, one 2e-7 long gives 4e-14 and passes. A
  // finite component of 1e20 overflows to infinity here and is refused too.
  const float fLength2 = direction.x * direction.x + direction.y * direction.y + direction.z * direction.z;
  // An infinite direction has no end point to aim at either.
  if (!(fLength2 >= Physics::kMinDirectionLength2) || std::isinf(fLength2)) return false;
  const btVector3 start(from.x, from.y, from.z);
  const btVector3 end = start + btVector3(direction.x, direction.y, direction.z);
  auto callback = fnCallback(start, end);
  // One callback through both worlds keeps the nearer hit of the two.
  if (pOwnWorld != nullptr) pOwnWorld->rayTest(start, end, callback);
  return pPhysicsBase->raycastToResult(EPhysicsCastWorld::InterpolatedRaycastWorld, start, end, out,
                                       callback);
}

} // namespace

bool Physics::rayTestIgnoring(PhysicsBase* pPhysicsBase, btCollisionWorld* pOwnWorld, const Vec3& from,
                              const Vec3& direction, std::set<const btCollisionObject*> setSkip,
                              RaycastResult& out) {
  return rayTestWith(pPhysicsBase, pOwnWorld, from, direction, out,
                     [&setSkip](const btVector3& start, const btVector3& end) {
                       // The set can be moved out because rayTestWith calls this lambda once per
                       // ray; a second call would find a moved-from set.
                       return ShapeIndexRayResultCallbackkWithIgnoreSet(start, end, -1, kRayMask,
                                                                        std::move(setSkip));
                     });
}

bool Physics::rayTestIgnoring(PhysicsBase* pPhysicsBase, btCollisionWorld* pOwnWorld, const Vec3& from,
                              const Vec3& direction, const std::array<const btCollisionObject*, 2>& arrSkip,
                              RaycastResult& out) {
  return rayTestWith(pPhysicsBase, pOwnWorld, from, direction, out,
                     [&arrSkip](const btVector3& start, const btVector3& end) {
                       return ShapeIndexRayResultCallbackWithIgnorePair(start, end, -1, kRayMask, arrSkip);
                     });
}

Physics* createPhysics() {
  if (g_rigworkPhysics != nullptr) {
    RW_ASSERT_TEXT("g_rigworkPhysics == nullptr");
    return nullptr;
  }
  g_rigworkPhysics = new Physics();
  return g_rigworkPhysics;
}

void destroyPhysics(Physics* pPhysics) {
  if (pPhysics == nullptr) return;
  // The global is cleared before the delete so that it does not point to a freed object;
  // destroying an object other than the registered one leaves it alone.
  if (g_rigworkPhysics == pPhysics) g_rigworkPhysics = nullptr;
  delete pPhysics;
}
