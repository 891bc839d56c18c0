/*
 * Answers what a ray or swept shape meets first, and what overlaps an object. A query builds a
 * callback with a filter group, a mask and perhaps objects to pass by, runs Bullet's test on the
 * chosen world and reads the answer from the callback. Short queries copy the closest hit into a
 * PhysicsHit; full ones go through raycastToResult or sweepToResult to fillRaycastResult, which
 * identifies the object by its proxy and adds local coordinates. Contact queries count or collect
 * penetrations instead. A range is the vector from start to end, and hit fractions are fractions
 * of it.
 */
#include "physics/PhysicsBase.h"

#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/Lift.h"
#include "body/ProxyResolvers.h"
#include "body/RigidBody.h"
#include "body/TerrainProxies.h"
#include "core/Assert.h"
#include "physics/TickDynamicsWorld.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace {

// Bullet's collision world stores the btCollisionObject as the client object when it makes the
// broadphase proxy, so the cast from void* gives back the same object.
const btCollisionObject* proxyObject(const btBroadphaseProxy* pProxy) {
  return static_cast<const btCollisionObject*>(pProxy->m_clientObject);
}

// A sweep takes a transform for each end. With the identity rotation at both, the shape moves
// along its path without turning.
btTransform at(const btVector3& origin) {
  btTransform frame = btTransform::getIdentity();
  frame.setOrigin(origin);
  return frame;
}

// Asserts on a range too short to give a direction: a length of 1e-8 gives a square of 1e-16,
// below the limit of about 1.4e-14. The negated comparison also catches NaN, which compares false
// with everything. Nothing is returned, so the caller does not learn of a bad range.
void checkRange(const btVector3& range) {
  if (!(range.length2() > 1.192092896e-07F * 1.192092896e-07F)) {
    RW_ASSERT_TEXT("vDirectionRange.length2() > 1.192092896e-07F * 1.192092896e-07F");
  }
}

// An object without a proxy counts as terrain surface, the same rule that fillRaycastResult
// applies. An object put into a cast world without a proxy would therefore be reported as ground.
PhysicsProxyType typeOf(const btCollisionObject* pObject) {
  const PhysicsProxy* pProxy = PhysicsProxy::fromObject(pObject);
  return pProxy ? pProxy->getType() : PhysicsProxyType::TerrainSurface;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Callbacks

ShapeIndexRayResultCallback::ShapeIndexRayResultCallback(const btVector3& from, const btVector3& to,
                                                         int32_t iGroup, int32_t iMask)
    : btCollisionWorld::ClosestRayResultCallback(from, to) {
  // Bullet accepts a pair only if each side's group is in the other's mask. Callers that pass -1
  // as the group set every bit, so an object is then chosen by iMask alone, unless its own mask is
  // zero.
  m_collisionFilterGroup = iGroup;
  m_collisionFilterMask = iMask;
  m_closestHitFraction = 1.0f;
}

// Adds the child index to Bullet's closest-hit record. For a compound shape Bullet puts the index
// of the child in m_triangleIndex, and fillRaycastResult later uses it to name the part of a body
// or the joint that was hit.
btScalar ShapeIndexRayResultCallback::addSingleResult(btCollisionWorld::LocalRayResult& result,
                                                      bool bNormalInWorldSpace) {
  if (result.m_localShapeInfo) m_iShapeIndex = result.m_localShapeInfo->m_triangleIndex;
  return ClosestRayResultCallback::addSingleResult(result, bNormalInWorldSpace);
}

// The set is taken by value and moved in, so the callback owns it and the caller's set may go away
// during the cast.
ShapeIndexRayResultCallbackkWithIgnoreSet::ShapeIndexRayResultCallbackkWithIgnoreSet(
    const btVector3& from, const btVector3& to, int32_t iGroup, int32_t iMask,
    std::set<const btCollisionObject*> setIgnore)
    : ShapeIndexRayResultCallback(from, to, iGroup, iMask), m_setIgnore(std::move(setIgnore)) {}

// Bullet asks this before it tests an object's shape, so an ignored object costs no narrow-phase
// work. The base call must stay, as it applies the group and mask.
bool ShapeIndexRayResultCallbackkWithIgnoreSet::needsCollision(btBroadphaseProxy* pProxy) const {
  if (m_setIgnore.count(proxyObject(pProxy))) return false;
  return ShapeIndexRayResultCallback::needsCollision(pProxy);
}

btScalar ShapeIndexRayResultCallbackkWithIgnoreSet::addSingleResult(btCollisionWorld::LocalRayResult& result,
                                                                    bool bNormalInWorldSpace) {
  // Returning without calling the base leaves the closest hit and its fraction as they were, so an
  // object behind the ignored one can still be found. With an ignored hit at 0.2 and a wall at
  // 0.6, the result is the wall at 0.6.
  if (m_setIgnore.count(result.m_collisionObject)) return 1.0f;
  return ShapeIndexRayResultCallback::addSingleResult(result, bNormalInWorldSpace);
}

ShapeIndexRayResultCallbackWithIgnorePair::ShapeIndexRayResultCallbackWithIgnorePair(
    const btVector3& from, const btVector3& to, int32_t iGroup, int32_t iMask,
    const std::array<const btCollisionObject*, 2>& arrIgnore)
    : ShapeIndexRayResultCallback(from, to, iGroup, iMask), m_arrIgnore(arrIgnore) {}

// Same two-stage filter as the ignore set, for at most two objects held in a fixed array, so
// building the callback allocates nothing for them.
bool ShapeIndexRayResultCallbackWithIgnorePair::needsCollision(btBroadphaseProxy* pProxy) const {
  if (isIgnored(proxyObject(pProxy))) return false;
  return ShapeIndexRayResultCallback::needsCollision(pProxy);
}

btScalar ShapeIndexRayResultCallbackWithIgnorePair::addSingleResult(btCollisionWorld::LocalRayResult& result,
                                                                    bool bNormalInWorldSpace) {
  // The index must not be taken from an ignored hit either, so this check comes before the base
  // stores it.
  if (isIgnored(result.m_collisionObject)) return 1.0f;
  return ShapeIndexRayResultCallback::addSingleResult(result, bNormalInWorldSpace);
}

ShapeIndexRayResultCallbackkWithIgnoreShape::ShapeIndexRayResultCallbackkWithIgnoreShape(
    const btVector3& from, const btVector3& to, int32_t iGroup, int32_t iMask,
    const btCollisionObject* pObject, int32_t iShapeIndex)
    : ShapeIndexRayResultCallback(from, to, iGroup, iMask), m_pIgnoreObject(pObject),
      m_iIgnoreShapeIndex(iShapeIndex) {}

// Passes by one child of one object. There is no needsCollision override, because the object has
// to reach the shape test for its other children to be hit: with child 2 ignored, a ray through
// children 2 and 3 reports child 3.
btScalar
ShapeIndexRayResultCallbackkWithIgnoreShape::addSingleResult(btCollisionWorld::LocalRayResult& result,
                                                             bool bNormalInWorldSpace) {
  // Both the object and the child index must match. A hit without shape info names no child and is
  // therefore kept, even on the ignored object.
  if (result.m_collisionObject == m_pIgnoreObject && result.m_localShapeInfo &&
      result.m_localShapeInfo->m_triangleIndex == m_iIgnoreShapeIndex) {
    return 1.0f;
  }
  return ShapeIndexRayResultCallback::addSingleResult(result, bNormalInWorldSpace);
}

ShapeIndexRayResultCallbackWithTargetSet::ShapeIndexRayResultCallbackWithTargetSet(
    const btVector3& from, const btVector3& to, int32_t iGroup, int32_t iMask,
    std::unordered_set<const btCollisionObject*> setTarget)
    : ShapeIndexRayResultCallback(from, to, iGroup, iMask), m_setTarget(std::move(setTarget)) {}

// The reverse of the ignore set: only listed objects can be hit, and the ray passes through
// everything else, even if it stands in front. An empty set hits nothing. A listed object must
// still pass the group and mask.
bool ShapeIndexRayResultCallbackWithTargetSet::needsCollision(btBroadphaseProxy* pProxy) const {
  if (!m_setTarget.count(proxyObject(pProxy))) return false;
  return ShapeIndexRayResultCallback::needsCollision(pProxy);
}

btScalar ShapeIndexRayResultCallbackWithTargetSet::addSingleResult(btCollisionWorld::LocalRayResult& result,
                                                                   bool bNormalInWorldSpace) {
  // An unlisted hit must not shorten the ray, or it would hide a target behind it.
  if (!m_setTarget.count(result.m_collisionObject)) return 1.0f;
  return ShapeIndexRayResultCallback::addSingleResult(result, bNormalInWorldSpace);
}

ShapeIndexConvexResultCallback::ShapeIndexConvexResultCallback(const btVector3& from, const btVector3& to,
                                                               int32_t iGroup, int32_t iMask)
    : btCollisionWorld::ClosestConvexResultCallback(from, to) {
  // The filter works as for rays. The starting fraction of 1 is the full path, and it stays 1 when
  // nothing is hit, which the sweep functions use as their sign of a miss.
  m_collisionFilterGroup = iGroup;
  m_collisionFilterMask = iMask;
  m_closestHitFraction = 1.0f;
}

// Sweep counterpart of the ray callback: keeps the child index that Bullet passes in
// m_triangleIndex for compound shapes, then lets the base record the hit.
btScalar ShapeIndexConvexResultCallback::addSingleResult(btCollisionWorld::LocalConvexResult& result,
                                                         bool bNormalInWorldSpace) {
  if (result.m_localShapeInfo) m_iShapeIndex = result.m_localShapeInfo->m_triangleIndex;
  return ClosestConvexResultCallback::addSingleResult(result, bNormalInWorldSpace);
}

ShapeIndexConvexResultCallbackWithIgnoreSet::ShapeIndexConvexResultCallbackWithIgnoreSet(
    const btVector3& from, const btVector3& to, int32_t iGroup, int32_t iMask,
    std::set<const btCollisionObject*> setIgnore)
    : ShapeIndexConvexResultCallback(from, to, iGroup, iMask), m_setIgnore(std::move(setIgnore)) {}

// Drops ignored objects before the shape test. This matters most for a sweep that starts inside an
// object, such as one cast from within a body, which would otherwise be stopped at once by that
// body.
bool ShapeIndexConvexResultCallbackWithIgnoreSet::needsCollision(btBroadphaseProxy* pProxy) const {
  if (m_setIgnore.count(proxyObject(pProxy))) return false;
  return ShapeIndexConvexResultCallback::needsCollision(pProxy);
}

btScalar
ShapeIndexConvexResultCallbackWithIgnoreSet::addSingleResult(btCollisionWorld::LocalConvexResult& result,
                                                             bool bNormalInWorldSpace) {
  // Convex results name their object m_hitCollisionObject, where ray results use
  // m_collisionObject; the rule is the same, and the closest hit stays untouched.
  if (m_setIgnore.count(result.m_hitCollisionObject)) return 1.0f;
  return ShapeIndexConvexResultCallback::addSingleResult(result, bNormalInWorldSpace);
}

ShapeIndexConvexResultCallbackkWithIgnoreShape::ShapeIndexConvexResultCallbackkWithIgnoreShape(
    const btVector3& from, const btVector3& to, int32_t iGroup, int32_t iMask,
    const btCollisionObject* pObject, int32_t iShapeIndex)
    : ShapeIndexConvexResultCallback(from, to, iGroup, iMask), m_pIgnoreObject(pObject),
      m_iIgnoreShapeIndex(iShapeIndex) {}

// Lets a sweep pass one child while the rest of the same object still blocks it; cameraSweep uses
// this for a seat in a static body.
btScalar
ShapeIndexConvexResultCallbackkWithIgnoreShape::addSingleResult(btCollisionWorld::LocalConvexResult& result,
                                                                bool bNormalInWorldSpace) {
  if (result.m_hitCollisionObject == m_pIgnoreObject && result.m_localShapeInfo &&
      result.m_localShapeInfo->m_triangleIndex == m_iIgnoreShapeIndex) {
    return 1.0f;
  }
  return ShapeIndexConvexResultCallback::addSingleResult(result, bNormalInWorldSpace);
}

// Ignore set without the child index, for callers that need only a PhysicsHit or a fraction. It
// derives straight from Bullet's callback, so the filter fields are set here and not by a shared
// base.
ClosestConvexResultCallbackWithIgnoreSet::ClosestConvexResultCallbackWithIgnoreSet(
    const btVector3& from, const btVector3& to, int32_t iGroup, int32_t iMask,
    std::set<const btCollisionObject*> setIgnore)
    : btCollisionWorld::ClosestConvexResultCallback(from, to), m_setIgnore(std::move(setIgnore)) {
  m_collisionFilterGroup = iGroup;
  m_collisionFilterMask = iMask;
  m_closestHitFraction = 1.0f;
}

bool ClosestConvexResultCallbackWithIgnoreSet::needsCollision(btBroadphaseProxy* pProxy) const {
  if (m_setIgnore.count(proxyObject(pProxy))) return false;
  return ClosestConvexResultCallback::needsCollision(pProxy);
}

btScalar
ClosestConvexResultCallbackWithIgnoreSet::addSingleResult(btCollisionWorld::LocalConvexResult& result,
                                                          bool bNormalInWorldSpace) {
  // Leaves the record of the closest hit as it was, so the sweep goes on past the ignored object.
  if (m_setIgnore.count(result.m_hitCollisionObject)) return 1.0f;
  return ClosestConvexResultCallback::addSingleResult(result, bNormalInWorldSpace);
}

// Distances are negative in penetration, while fThreshold is given as a positive depth. The group
// of -1 lets the mask alone choose what is tested in a contactTest.
PenetrationCountContactResultCallback::PenetrationCountContactResultCallback(
    float fThreshold, int32_t iMask, std::set<const btCollisionObject*> setIgnore)
    : m_fThreshold(fThreshold), m_setIgnore(std::move(setIgnore)) {
  m_collisionFilterGroup = -1;
  m_collisionFilterMask = iMask;
}

// Counts contact points, not objects: a box sunk into a floor at four corners can add four.
// Callers should compare the count with zero, or treat it as a rough measure.
btScalar PenetrationCountContactResultCallback::addSingleResult(btManifoldPoint& point,
                                                                const btCollisionObjectWrapper* pObject0, int,
                                                                int, const btCollisionObjectWrapper* pObject1,
                                                                int, int) {
  const btCollisionObject* pA = pObject0->getCollisionObject();
  const btCollisionObject* pB = pObject1->getCollisionObject();
  // Either side may be the query object, since Bullet can swap the order of a pair. Putting the
  // query object itself in the set would therefore suppress every contact.
  if (m_setIgnore.count(pA) || m_setIgnore.count(pB)) return 0;
  // The comparison is strict. With a threshold of 0.04, a distance of -0.05 counts and -0.03 does
  // not; with a threshold of 0, mere touching at distance 0 does not count.
  if (!(point.getDistance() < -m_fThreshold)) return 0;
  // The proxy's group is preferred; an object without a proxy falls back to its broadphase entry,
  // and one that is in no world has group 0, which matches no mask.
  auto groupOf = [](const btCollisionObject* pObject) {
    if (const PhysicsProxy* pProxy = PhysicsProxy::fromObject(pObject)) return pProxy->getCollisionGroup();
    return pObject->getBroadphaseHandle() ? pObject->getBroadphaseHandle()->m_collisionFilterGroup : 0;
  };
  // contactPairTest does not apply the filter itself, so the mask is checked again here. One
  // matching side is enough; a pair in which neither side matches is asserted on and left out of
  // the count.
  if ((groupOf(pA) & m_collisionFilterMask) == 0 && (groupOf(pB) & m_collisionFilterMask) == 0) {
    RW_ASSERT_TEXT("0");
    return 0;
  }
  ++m_uCount;
  return 0;
}

// The query object is remembered because the results do not say which side it is on.
BodyPenetrationListResultCallback::BodyPenetrationListResultCallback(const btCollisionObject* pQueryObject)
    : m_pQueryObject(pQueryObject) {
  m_collisionFilterGroup = -1;
  m_collisionFilterMask = CollisionFilter::DynamicBody;
}

btScalar BodyPenetrationListResultCallback::addSingleResult(btManifoldPoint& point,
                                                            const btCollisionObjectWrapper* pObject0, int,
                                                            int iIndex0,
                                                            const btCollisionObjectWrapper* pObject1, int,
                                                            int iIndex1) {
  // Overlaps of up to 0.04 are ignored, so objects that just rest against each other are not
  // listed.
  if (!(point.getDistance() < -0.04f)) return 0;
  // Takes the child index and the contact point from the side that is not the query object. Mixing
  // the sides would give the query object's own child index to the body that was found.
  if (pObject0->getCollisionObject() == m_pQueryObject) {
    addPenetration(pObject1->getCollisionObject(), iIndex1, point.getPositionWorldOnB());
  } else {
    addPenetration(pObject0->getCollisionObject(), iIndex0, point.getPositionWorldOnA());
  }
  return 0;
}

// Keeps hits on bodies only; objects without a proxy and proxies of other types are dropped. The
// type check must come before the static_cast, which does not check anything at run time.
void BodyPenetrationListResultCallback::addPenetration(const btCollisionObject* pObject, int iChildIndex,
                                                       const btVector3& point) {
  const PhysicsProxy* pProxy = PhysicsProxy::fromObject(pObject);
  if (!pProxy || pProxy->getType() != PhysicsProxyType::Body) return;
  const auto* pBody = static_cast<const BodyPhysicsProxy*>(pProxy);
  m_setPenetrations.insert(BodyPenetration{pBody->getBodyId(), int32_t(iChildIndex), point, pObject});
}

// With group and mask both -1, the query is not narrowed to a kind of object, unlike the body list
// above.
ProxyPenetrationListResultCallback::ProxyPenetrationListResultCallback(const btCollisionObject* pQueryObject)
    : m_pQueryObject(pQueryObject) {
  m_collisionFilterGroup = -1;
  m_collisionFilterMask = -1;
}

btScalar ProxyPenetrationListResultCallback::addSingleResult(btManifoldPoint& point,
                                                             const btCollisionObjectWrapper* pObject0, int,
                                                             int, const btCollisionObjectWrapper* pObject1,
                                                             int, int) {
  if (!(point.getDistance() < -0.04f)) return 0;
  const btCollisionObject* pOther = pObject0->getCollisionObject() == m_pQueryObject
                                        ? pObject1->getCollisionObject()
                                        : pObject0->getCollisionObject();
  // Objects without a proxy, which the casts report as terrain surface, do not appear in the list.
  if (PhysicsProxy* pProxy = PhysicsProxy::fromObject(pOther)) m_setProxies.insert(pProxy);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Queries

bool PhysicsBase::raycastHit(EPhysicsCastWorld eWorld, const btVector3& start, const btVector3& range,
                             PhysicsHit& hit) {
  checkRange(range);
  const btVector3 end = start + range;
  btCollisionWorld::ClosestRayResultCallback callback(start, end);
  callback.m_collisionFilterGroup = -1;
  callback.m_collisionFilterMask = CollisionFilter::Default;
  callback.m_closestHitFraction = 1.0f;
  getCastWorld(eWorld)->rayTest(start, end, callback);
  // On a miss, hit is left as the caller passed it, so it may be read only after a true result.
  if (!callback.m_collisionObject) return false;
  hit.fraction = callback.m_closestHitFraction;
  hit.pointWorld = callback.m_hitPointWorld;
  hit.normalWorld = callback.m_hitNormalWorld;
  hit.pProxy = PhysicsProxy::fromObject(callback.m_collisionObject);
  hit.type = typeOf(callback.m_collisionObject);
  return true;
}

// Shared end of the short sweeps. The callback must have been built with the same start and end,
// and its closest fraction must start at 1.
bool PhysicsBase::sweepToHit(EPhysicsCastWorld eWorld, const btConvexShape* pShape, const btVector3& start,
                             const btVector3& end, PhysicsHit& hit,
                             btCollisionWorld::ClosestConvexResultCallback& callback) {
  getCastWorld(eWorld)->convexSweepTest(pShape, at(start), at(end), callback, 0.0f);
  // A fraction still at 1 means that the path was free. Contact exactly at the end point counts as
  // a miss, and hit is then not written.
  if (callback.m_closestHitFraction >= 1.0f) return false;
  hit.fraction = callback.m_closestHitFraction;
  hit.pointWorld = callback.m_hitPointWorld;
  hit.normalWorld = callback.m_hitNormalWorld;
  hit.pProxy = PhysicsProxy::fromObject(callback.m_hitCollisionObject);
  hit.type = typeOf(callback.m_hitCollisionObject);
  return true;
}

bool PhysicsBase::convexSweepHit(EPhysicsCastWorld eWorld, const btConvexShape* pShape,
                                 const btVector3& start, const btVector3& range, PhysicsHit& hit,
                                 int32_t iMask) {
  checkRange(range);
  const btVector3 end = start + range;
  btCollisionWorld::ClosestConvexResultCallback callback(start, end);
  callback.m_collisionFilterGroup = -1;
  callback.m_collisionFilterMask = iMask;
  callback.m_closestHitFraction = 1.0f;
  return sweepToHit(eWorld, pShape, start, end, hit, callback);
}

// Here the caller also chooses the group, so objects whose own mask excludes that group are passed
// by as well as those in the set.
bool PhysicsBase::convexSweepHitIgnoring(EPhysicsCastWorld eWorld, const btConvexShape* pShape,
                                         const btVector3& start, const btVector3& range, PhysicsHit& hit,
                                         std::set<const btCollisionObject*> setIgnore, int32_t iGroup,
                                         int32_t iMask) {
  checkRange(range);
  const btVector3 end = start + range;
  ClosestConvexResultCallbackWithIgnoreSet callback(start, end, iGroup, iMask, std::move(setIgnore));
  return sweepToHit(eWorld, pShape, start, end, hit, callback);
}

// Runs the ray and fills the full result. directionWorld is the whole vector, not a unit one: from
// (0, 0, 5) to (0, 0, 1) it is (0, 0, -4), and a fraction of 0.25 puts the hit at (0, 0, 4). On a
// miss only the origin, direction, type and valid flag are written; the other fields keep their
// old values.
bool PhysicsBase::raycastToResult(EPhysicsCastWorld eWorld, const btVector3& start, const btVector3& end,
                                  RaycastResult& result, ShapeIndexRayResultCallback& callback) {
  btCollisionWorld* pWorld = m_pTickRaycastWorld.get();
  if (eWorld != EPhysicsCastWorld::TickRaycastWorld) {
    // The dynamics world is not accepted here. After the assertion the ray goes to the
    // interpolated world, and eWorld is changed with it so that fillRaycastResult takes a joint's
    // body frame from the world that was really cast into.
    if (eWorld != EPhysicsCastWorld::InterpolatedRaycastWorld) {
      RW_ASSERT_TEXT("eCastWorld == EPhysicsCastWorld::TickRaycastWorld || eCastWorld == "
                     "EPhysicsCastWorld::InterpolatedRaycastWorld");
      eWorld = EPhysicsCastWorld::InterpolatedRaycastWorld;
    }
    pWorld = m_pInterpolatedRaycastWorld.get();
  }
  pWorld->rayTest(start, end, callback);
  result.originWorld = start;
  result.directionWorld = end - start;
  result.type = PhysicsProxyType::None;
  result.valid = callback.m_collisionObject != nullptr;
  if (result.valid) {
    result.normalWorld = callback.m_hitNormalWorld;
    result.pointWorld = callback.m_hitPointWorld;
    result.fraction = callback.m_closestHitFraction;
    fillRaycastResult(eWorld, result, callback.m_collisionObject, callback.m_iShapeIndex);
  }
  // Reads the flag from the result and not from the callback, because fillRaycastResult clears it
  // for a joint hit whose joint or parent body cannot be found.
  return result.valid;
}

// Sweep counterpart of raycastToResult, but open to each world that getCastWorld knows. pointWorld
// is the contact point on the surface; the centre of the shape at that moment is start + range *
// fraction.
bool PhysicsBase::sweepToResult(EPhysicsCastWorld eWorld, const btConvexShape* pShape, const btVector3& start,
                                const btVector3& end, RaycastResult& result,
                                ShapeIndexConvexResultCallback& callback) {
  getCastWorld(eWorld)->convexSweepTest(pShape, at(start), at(end), callback, 0.0f);
  result.originWorld = start;
  result.directionWorld = end - start;
  result.type = PhysicsProxyType::None;
  result.valid = callback.m_hitCollisionObject != nullptr;
  // Without a hit there is no object to describe, so the result keeps type None and its remaining
  // fields are not written.
  if (callback.m_closestHitFraction >= 1.0f) return result.valid;
  result.fraction = callback.m_closestHitFraction;
  result.pointWorld = callback.m_hitPointWorld;
  result.normalWorld = callback.m_hitNormalWorld;
  fillRaycastResult(eWorld, result, callback.m_hitCollisionObject, callback.m_iShapeIndex);
  return result.valid;
}

// Turns the object that was hit into ids, frames and local coordinates. It needs normalWorld and
// pointWorld already set, since the local values at the end are computed from them.
void PhysicsBase::fillRaycastResult(EPhysicsCastWorld eWorld, RaycastResult& result,
                                    const btCollisionObject* pHitObject, int32_t iChildIndex) {
  // Types without a frame of their own keep the identity, which makes their local point and normal
  // equal to the world ones.
  result.hitObjectFrame = btTransform::getIdentity();
  result.hitObjectRenderFrame = btTransform::getIdentity();
  const PhysicsProxy* pProxy = PhysicsProxy::fromObject(pHitObject);
  if (!pProxy) {
    result.type = PhysicsProxyType::TerrainSurface;
  } else {
    result.type = pProxy->getType();
    switch (result.type) {
    case PhysicsProxyType::Limiter:
    case PhysicsProxyType::VoxelTerrain:
      // A bare pointer without ownership: it may be used only as long as the proxy lives.
      result.pProxy = pProxy;
      break;
    case PhysicsProxyType::Body: {
      const auto* pBody = static_cast<const BodyPhysicsProxy*>(pProxy);
      result.objectId = static_cast<uint32_t>(pBody->getBodyId());
      // The conversion to unsigned turns an index of -1 into 4294967295, so a caller must test for
      // that value and not for a negative one.
      result.childIndex = static_cast<uint32_t>(iChildIndex);
      // The frame comes from the object that was hit, so it has the pose of the world that was
      // cast into. m_localOffset leads from the Bullet object's frame to the body's; the render
      // frame is asked of the proxy separately.
      result.hitObjectFrame = pHitObject->getWorldTransform() * pBody->m_localOffset;
      result.hitObjectRenderFrame = pBody->computeBodyWorldMatrix();
      break;
    }
    case PhysicsProxyType::TerrainAsset:
      result.assetId = static_cast<const TerrainAssetPhysicsProxy*>(pProxy)->m_arrAssetId;
      break;
    case PhysicsProxyType::BodyJoint:
    case PhysicsProxyType::Joint: {
      // A joint hit names the joint and takes the frame of its parent body; without the joint,
      // that body or the body's proxy the hit names nothing.
      result.valid = 0;
      std::shared_ptr<Joint> pJoint;
      // A BodyJoint proxy stands for several joints and the child index picks one; a Joint proxy
      // carries its own id, which needs the hook to be looked up. If the hook is empty, the hit
      // stays invalid.
      if (result.type == PhysicsProxyType::BodyJoint) {
        pJoint = static_cast<const BodyJointPhysicsProxy*>(pProxy)->getJoint(iChildIndex);
      } else if (const auto fnFindJoint = getBodyHooks().fnFindJoint) {
        pJoint = fnFindJoint(static_cast<uint32_t>(pProxy->m_iObjectId));
      }
      std::shared_ptr<RigidBody> pBodyA = pJoint ? pJoint->getBodyA() : nullptr;
      std::shared_ptr<BodyPhysicsProxy> pBodyProxy = pBodyA ? findBodyProxy(pBodyA->getBodyId()) : nullptr;
      if (!pBodyProxy) break;
      // The body's object is taken from the same world as the hit. A tick pose combined with a
      // point from the drawn world would shift the local coordinates of a moving body.
      const btCollisionObject* pBodyObject =
          eWorld == EPhysicsCastWorld::DynamicsWorld      ? pBodyProxy->m_pDynamicsWorldRigidBody
          : eWorld == EPhysicsCastWorld::TickRaycastWorld ? pBodyProxy->m_pTickRaycastCollisionObject
                                                          : pBodyProxy->m_pInterpolatedRaycastCollisionObject;
      if (!pBodyObject) break;
      result.objectId = result.type == PhysicsProxyType::Joint ? static_cast<uint32_t>(pProxy->m_iObjectId)
                                                               : pJoint->getId();
      result.hitObjectFrame = pBodyObject->getWorldTransform() * pBodyProxy->m_localOffset;
      result.hitObjectRenderFrame = pBodyProxy->computeBodyWorldMatrix();
      // Set only once the joint, its body and the body's object have all been found. The earlier
      // breaks leave the type as a joint but valid at 0, so callers must check valid first.
      result.valid = 1;
      break;
    }
    case PhysicsProxyType::Lift:
      // The part hit: 0 the foot with its column, 1 the platform (only the platform takes builds).
      result.objectId = static_cast<uint32_t>(pProxy->m_iObjectId);
      result.childIndex = static_cast<const LiftPhysicsProxy*>(pProxy)->m_uPart;
      break;
    case PhysicsProxyType::Character:
    case PhysicsProxyType::Harvestable:
    case PhysicsProxyType::AreaTrigger:
      result.objectId = static_cast<uint32_t>(pProxy->m_iObjectId);
      break;
    // Other types report only their type; no id is written for them.
    default:
      break;
    }
  }
  // The point takes the full inverse, the normal only its rotation, because a direction must not
  // be moved. For an unrotated frame at (10, 0, 0), the world point (12, 0, 1) becomes (2, 0, 1)
  // and the normal stays the same. The render frame plays no part.
  const btTransform inverse = result.hitObjectFrame.inverse();
  result.normalLocal = inverse.getBasis() * result.normalWorld;
  result.pointLocal = inverse * result.pointWorld;
}

bool PhysicsBase::raycast(const btVector3& start, const btVector3& range, RaycastResult& result,
                          int32_t iMask) {
  checkRange(range);
  // The callback gets the same two points as the test, since Bullet computes the hit point by
  // interpolating between the points held in the callback.
  ShapeIndexRayResultCallback callback(start, start + range, -1, iMask);
  return raycastToResult(EPhysicsCastWorld::TickRaycastWorld, start, start + range, result, callback);
}

bool PhysicsBase::raycastIgnoring(const btVector3& start, const btVector3& range, RaycastResult& result,
                                  std::set<const btCollisionObject*> setIgnore, int32_t iMask) {
  checkRange(range);
  // setIgnore is moved from here and must not be read afterwards in this function.
  ShapeIndexRayResultCallbackkWithIgnoreSet callback(start, start + range, -1, iMask, std::move(setIgnore));
  return raycastToResult(EPhysicsCastWorld::TickRaycastWorld, start, start + range, result, callback);
}

bool PhysicsBase::raycastIgnoringShape(const btVector3& start, const btVector3& range, RaycastResult& result,
                                       const btCollisionObject* pObject, int32_t iChildIndex, int32_t iMask) {
  checkRange(range);
  // Only the pair of pObject and iChildIndex is passed by; the object's other children still stop
  // the ray.
  ShapeIndexRayResultCallbackkWithIgnoreShape callback(start, start + range, -1, iMask, pObject, iChildIndex);
  return raycastToResult(EPhysicsCastWorld::TickRaycastWorld, start, start + range, result, callback);
}

bool PhysicsBase::raycastTarget(const btVector3& start, const btVector3& range, RaycastResult& result,
                                std::unordered_set<const btCollisionObject*> setTarget, int32_t iMask) {
  checkRange(range);
  // The mask applies on top of the target set, so a target whose group is not in iMask is missed.
  ShapeIndexRayResultCallbackWithTargetSet callback(start, start + range, -1, iMask, std::move(setTarget));
  return raycastToResult(EPhysicsCastWorld::TickRaycastWorld, start, start + range, result, callback);
}

bool PhysicsBase::convexSweep(const btConvexShape* pShape, const btVector3& start, const btVector3& range,
                              RaycastResult& result, int32_t iMask) {
  checkRange(range);
  ShapeIndexConvexResultCallback callback(start, start + range, -1, iMask);
  // As with the rays without a world argument, the poses are those of the last tick, which suits
  // logic but not what is drawn.
  return sweepToResult(EPhysicsCastWorld::TickRaycastWorld, pShape, start, start + range, result, callback);
}

bool PhysicsBase::convexSweepIgnoring(EPhysicsCastWorld eWorld, const btConvexShape* pShape,
                                      const btVector3& start, const btVector3& range, RaycastResult& result,
                                      std::set<const btCollisionObject*> setIgnore, int32_t iGroup,
                                      int32_t iMask) {
  checkRange(range);
  ShapeIndexConvexResultCallbackWithIgnoreSet callback(start, start + range, iGroup, iMask,
                                                       std::move(setIgnore));
  return sweepToResult(eWorld, pShape, start, start + range, result, callback);
}

bool PhysicsBase::convexSweepIgnoringShape(const btConvexShape* pShape, const btVector3& start,
                                           const btVector3& range, RaycastResult& result,
                                           const btCollisionObject* pObject, int32_t iChildIndex,
                                           int32_t iMask) {
  checkRange(range);
  ShapeIndexConvexResultCallbackkWithIgnoreShape callback(start, start + range, -1, iMask, pObject,
                                                          iChildIndex);
  return sweepToResult(EPhysicsCastWorld::TickRaycastWorld, pShape, start, start + range, result, callback);
}

float PhysicsBase::sphereSweepStatic(float fRadius, const btVector3& start, const btVector3& range) {
  checkRange(range);
  btSphereShape sphere(fRadius);
  btCollisionWorld::ClosestConvexResultCallback callback(start, start + range);
  callback.m_collisionFilterGroup = CollisionFilter::Character;
  callback.m_collisionFilterMask = CollisionFilter::Static;
  callback.m_closestHitFraction = 1.0f;
  m_pInterpolatedRaycastWorld->convexSweepTest(&sphere, at(start), at(start + range), callback, 0.0f);
  return callback.m_closestHitFraction;
}

float PhysicsBase::cameraSweep(const btVector3& start, const btVector3& range, const CameraSeat& seat) {
  checkRange(range);
  constexpr float kCameraRadius = 0.2f;
  btSphereShape sphere(kCameraRadius);
  const btVector3 end = start + range;
  // Taking the base callback type lets one lambda serve all four cases. It sets the filter and the
  // starting fraction itself, so the values are the same whichever constructor was used.
  auto sweep = [&](btCollisionWorld::ConvexResultCallback& callback) {
    callback.m_collisionFilterGroup = CollisionFilter::Character;
    callback.m_collisionFilterMask = CollisionFilter::Static;
    callback.m_closestHitFraction = 1.0f;
    m_pInterpolatedRaycastWorld->convexSweepTest(&sphere, at(start), at(end), callback, 0.0f);
    return callback.m_closestHitFraction;
  };
  if (seat.bSeated) {
    // A negative id means no seat body. The shared pointer keeps the proxy alive until the sweep
    // has finished.
    std::shared_ptr<BodyPhysicsProxy> pProxy =
        seat.iSeatBodyId >= 0 ? findBodyProxy(seat.iSeatBodyId) : nullptr;
    if (pProxy && pProxy->isKinematic()) {
      ClosestConvexResultCallbackWithIgnoreSet callback(start, end, CollisionFilter::Character,
                                                        CollisionFilter::Static,
                                                        {pProxy->m_pInterpolatedRaycastCollisionObject});
      return sweep(callback);
    }
    // Only the seat's child is skipped here, so the walls of the static creation around it still
    // hold the camera back.
    if (pProxy && !pProxy->isDynamic()) {
      ShapeIndexConvexResultCallbackkWithIgnoreShape callback(
          start, end, CollisionFilter::Character, CollisionFilter::Static,
          pProxy->m_pInterpolatedRaycastCollisionObject, seat.iSeatChildIndex);
      return sweep(callback);
    }
    // Reached when no body was found or when it is dynamic. A dynamic body needs no entry of its
    // own in this chain; the search goes on to the harvestable and then to the plain sweep.
    const ProxyResolver& harvestables = getProxyResolver(PhysicsProxyType::Harvestable);
    const PhysicsProxy* pHarvestable = harvestables.fnFind && seat.iHarvestableId >= 0
                                           ? harvestables.fnFind(static_cast<uint32_t>(seat.iHarvestableId))
                                           : nullptr;
    if (pHarvestable) {
      ClosestConvexResultCallbackWithIgnoreSet callback(
          start, end, CollisionFilter::Character, CollisionFilter::Static,
          {pHarvestable->m_pInterpolatedRaycastCollisionObject});
      return sweep(callback);
    }
  }
  // The character is not seated, or nothing was found to pass through, so all static objects that
  // accept characters block the camera.
  btCollisionWorld::ClosestConvexResultCallback callback(start, end);
  return sweep(callback);
}

// Wakes bodies that overlap the object by more than the callback's 0.04; lighter contact leaves a
// sleeping body asleep. The query finishes before the first body is woken, so no activation state
// changes during the test.
void PhysicsBase::wakeBodiesTouching(btCollisionObject* pObject) {
  BodyPenetrationListResultCallback callback(pObject);
  m_pDynamicsWorld->contactTest(pObject, callback);
  for (const BodyPenetration& penetration : callback.m_setPenetrations) {
    // With false, Bullet leaves static and kinematic objects as they are. The const_cast is needed
    // because the list stores const pointers.
    const_cast<btCollisionObject*>(penetration.pObject)->activate(false);
  }
}

// Tests the proxy's rigid body against the registered terrain surfaces one by one and stops at the
// first overlap. A null proxy, or one without a rigid body in the dynamics world, gives false.
bool PhysicsBase::isPenetratingTerrain(const PhysicsProxy* pProxy) {
  if (!pProxy || !pProxy->m_pDynamicsWorldRigidBody) return false;
  btRigidBody* pBody = pProxy->m_pDynamicsWorldRigidBody;
  btVector3 minA, maxA;
  pBody->getCollisionShape()->getAabb(pBody->getWorldTransform(), minA, maxA);
  for (btRigidBody* pTerrain : m_setTerrainRigidBodies) {
    btVector3 minB, maxB;
    pTerrain->getCollisionShape()->getAabb(pTerrain->getWorldTransform(), minB, maxB);
    // Cheap rejection before the exact test: boxes that are apart on one axis cannot overlap.
    // Boxes that only touch go on to the exact test.
    if (minA.x() > maxB.x() || minB.x() > maxA.x() || minA.y() > maxB.y() || minB.y() > maxA.y() ||
        minA.z() > maxB.z() || minB.z() > maxA.z()) {
      continue;
    }
    // Any depth below the surface counts here, unlike the 0.04 allowed in penetrationCount.
    PenetrationCountContactResultCallback callback(0.0f, CollisionFilter::Terrain, {});
    m_pDynamicsWorld->contactPairTest(pBody, pTerrain, callback);
    if (callback.m_uCount > 0) return true;
  }
  return false;
}

// Counts the contact points deeper than 0.04 between pObject and the other objects of the chosen
// world, leaving out those in setIgnore.
uint32_t PhysicsBase::penetrationCount(EPhysicsCastWorld eWorld, btCollisionObject* pObject,
                                       bool bWithTerrain, bool bWithBit16, bool bWithBit65536,
                                       std::set<const btCollisionObject*> setIgnore) {
  // The first mask holds all the bits of the second, so bWithTerrain only widens the query. The
  // two flags below can only take bits away, and the order in which they do so does not matter.
  int32_t iMask = bWithTerrain ? 100247 : 67095;
  if (!bWithBit16) iMask &= ~CollisionFilter::Bit16;
  if (!bWithBit65536) iMask &= ~CollisionFilter::Bit65536;
  PenetrationCountContactResultCallback callback(0.04f, iMask, std::move(setIgnore));
  getCastWorld(eWorld)->contactTest(pObject, callback);
  return callback.m_uCount;
}
