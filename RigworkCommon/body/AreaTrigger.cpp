/*
 * Keeps a Bullet ghost object at a trigger's placement, finds what penetrates it and tells the
 * bound callbacks what left, stayed or came in. updateTransform moves the ghost, detectContents
 * writes its findings to pending members, and dispatchCallbacks compares those with the current
 * contents and then makes them current. Each dispatch therefore needs a detection before it, and a
 * second detection before the dispatch replaces the first. The ghost and the proxy's two raycast
 * objects share one shape, so a change of scaling reaches all three.
 */
#include "body/AreaTrigger.h"

#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/memory/MemoryManager.h"

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/BroadphaseCollision/btDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

namespace {
// The shape is borrowed, not copied, and has to outlive the object. The flag lets other bodies
// pass through without a collision response.
btCollisionObject* newCopy(btCollisionShape* pShape, const btTransform& frame, void* pUser) {
  auto* pObject = new btCollisionObject();
  pObject->setCollisionShape(pShape);
  pObject->setWorldTransform(frame);
  pObject->setUserPointer(pUser);
  pObject->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
  return pObject;
}
} // namespace

AreaTrigger::AreaTrigger(uint32_t uId, uint16_t uWorldId, const Vec3& halfExtents, const Vec3& position,
                         int32_t iMask, bool bWithProxy, bool bWater, AreaTriggerShapeKind eKind)
    : m_position(position), m_bWater(bWater), m_uId(uId), m_u16WorldId(uWorldId), m_iMask(iMask),
      m_eShapeKind(eKind), m_size(eKind == AreaTriggerShapeKind::Sphere ? Vec3(halfExtents.x) : halfExtents) {
  // A unit shape scaled to the size, so that a new size only changes the scaling.
  if (eKind == AreaTriggerShapeKind::Sphere)
    m_pShape = std::make_unique<btSphereShape>(1.0f);
  else
    m_pShape = std::make_unique<btBoxShape>(btVector3(1.0f, 1.0f, 1.0f));
  // The unit shapes have a radius or half extent of 1, so the scaling is the size itself. A box
  // given (2, 1, 3) measures 4 x 2 x 6; a sphere takes x alone, so the same input yields radius 2.
  m_pShape->setLocalScaling(btVector3(m_size.x, m_size.y, m_size.z));
  btTransform frame = btTransform::getIdentity();
  frame.setOrigin(btVector3(position.x, position.y, position.z));
  // The proxy and the ghost come from the tracked allocation; a trigger missing either is no
  // trigger, so its own tracked allocation yields null (members made so far go with it).
  if (bWithProxy) {
    m_pProxy.reset(bWater ? RW_NEW(WaterAreaTriggerProxy) : RW_NEW(AreaTriggerProxy));
    if (!m_pProxy) throw std::bad_alloc();
  }
  m_pGhostObject = RW_NEW(btPairCachingGhostObject);
  if (!m_pGhostObject) throw std::bad_alloc();
  m_pGhostObject->setCollisionShape(m_pShape.get());
  m_pGhostObject->setWorldTransform(frame);
  m_pGhostObject->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (m_pProxy) {
    m_pProxy->m_uWorldId = uWorldId;
    // This id is what another trigger's detectContents records when it finds this one.
    m_pProxy->m_iObjectId = static_cast<int32_t>(uId);
    m_pProxy->m_pTickRaycastCollisionObject = newCopy(m_pShape.get(), frame, m_pProxy.get());
    m_pProxy->m_pInterpolatedRaycastCollisionObject = newCopy(m_pShape.get(), frame, m_pProxy.get());
    m_pGhostObject->setUserPointer(m_pProxy.get());
  } else {
    m_pGhostObject->setUserPointer(nullptr);
  }
}

// The proxy and the ghost go first because their objects point at m_pShape, which as a member is
// destroyed only after this body has run. Nothing here takes the ghost out of a collision world,
// so that must have been done before.
AreaTrigger::~AreaTrigger() {
  m_pProxy.reset();
  delete m_pGhostObject;
}

namespace {
// One sink serves all triggers of the process; setting another replaces it, and null removes it.
AreaTrigger::ProjectileSink g_fnProjectileSink = nullptr;
}

void AreaTrigger::setProjectileSink(ProjectileSink fnSink) { g_fnProjectileSink = fnSink; }
bool AreaTrigger::hasProjectileSink() { return g_fnProjectileSink != nullptr; }

bool AreaTrigger::onProjectile(const ProjectileTriggerContact& contact) const {
  // The trigger's own handler has the final word: when it returns false, the sink is not asked.
  // The sink is reached only by triggers with projectile bindings.
  if (m_onProjectile) return m_onProjectile(contact);
  return !m_vecProjectileBindings.empty() && g_fnProjectileSink && g_fnProjectileSink(*this, contact);
}

// Both callers return before place() when this fails, so the ghost keeps its last good transform,
// while the members keep the rejected values.
bool AreaTrigger::placementIsFinite() const {
  const bool bFinite = std::isfinite(m_position.x) && std::isfinite(m_position.y) &&
                       std::isfinite(m_position.z) && std::isfinite(m_rotation.x) &&
                       std::isfinite(m_rotation.y) && std::isfinite(m_rotation.z) &&
                       std::isfinite(m_rotation.w) && std::isfinite(m_size.x) && std::isfinite(m_size.y) &&
                       std::isfinite(m_size.z);
  if (!bFinite)
    RW_LOG_ERROR("Area trigger ", m_uId,
                 " was given a placement or size that is not finite; it stays where it was");
  return bFinite;
}

btTransform AreaTrigger::ownTransform() const {
  btQuaternion rotation(m_rotation.x, m_rotation.y, m_rotation.z, m_rotation.w);
  // Normalising a zero quaternion would divide by zero, so a length below about 1e-6 counts as no
  // rotation. Other lengths are accepted: (0, 0, 0, 2) becomes (0, 0, 0, 1).
  if (rotation.length2() < 1e-12f) rotation = btQuaternion::getIdentity();
  rotation.normalize();
  return btTransform(rotation, btVector3(m_position.x, m_position.y, m_position.z));
}

// Expects values already checked as finite. It writes the scaling and the transforms only;
// bounding boxes held by a broadphase are not refreshed here.
void AreaTrigger::place(const btTransform& frame) {
  m_pShape->setLocalScaling(btVector3(m_size.x, m_size.y, m_size.z));
  m_pGhostObject->setWorldTransform(frame);
  if (m_pProxy) {
    for (btCollisionObject* pObject :
         {m_pProxy->m_pTickRaycastCollisionObject, m_pProxy->m_pInterpolatedRaycastCollisionObject})
      if (pObject) pObject->setWorldTransform(frame);
  }
}

void AreaTrigger::updateTransform() {
  // A host id of -1 marks a free-standing trigger, whose position and rotation are then world
  // values rather than an offset.
  if (m_iHostId != -1) {
    // A hosted trigger stands at its offset from its part, and moves while the part's body moves.
    const auto fnHost = getBodyHooks().fnTriggerHost;
    btTransform part;
    int32_t iBodyId = -1;
    bool bMoving = false;
    // Returning here leaves m_bTransformChanged set, so a change made while the host cannot be
    // placed is applied once it can.
    if (!fnHost || fnHost(uint32_t(m_iHostId), part, iBodyId, bMoving) != BodyHooks::TriggerHost::Placed)
      return;
    // A change of body counts even at rest: if the part passes from body 7 to a motionless body 9,
    // the trigger is placed once more and then left alone.
    if (!bMoving && !m_bTransformChanged && iBodyId == m_iHostBodyId) return;
    m_bTransformChanged = false;
    if (!placementIsFinite()) return;
    // The offset is applied in the part's frame, so the order of the product matters. With the
    // part at (10, 0, 0) turned 90 degrees about z, an offset of (1, 0, 0) ends at (10, 1, 0).
    place(part * ownTransform());
    // Remembered only after a successful placement, so a rejected one does not hide the change of
    // body.
    m_iHostBodyId = iBodyId;
    return;
  }
  if (!m_bTransformChanged) return;
  // Cleared before the check, so a bad placement of a free-standing trigger is logged once and not
  // on each call until the next change.
  m_bTransformChanged = false;
  if (!placementIsFinite()) return;
  place(ownTransform());
}

// The box follows the ghost's transform and the shape's scaling, so a new position or size shows
// only after updateTransform has applied it.
void AreaTrigger::getWorldAabb(Vec3& min, Vec3& max) const {
  btVector3 mi, mx;
  m_pShape->getAabb(m_pGhostObject->getWorldTransform(), mi, mx);
  min = Vec3(float(mi.x()), float(mi.y()), float(mi.z()));
  max = Vec3(float(mx.x()), float(mx.y()), float(mx.z()));
}

void AreaTrigger::detectContents(btCollisionWorld& world) {
  btDispatcher* pDispatcher = world.getDispatcher();
  btHashedOverlappingPairCache* pCache = m_pGhostObject->getOverlappingPairCache();
  // The ghost has a pair cache of its own, whose pairs only say that bounding boxes overlap. This
  // dispatch runs the narrow phase on them and fills the contact manifolds read below.
  pDispatcher->dispatchAllCollisionPairs(pCache, world.getDispatchInfo(), pDispatcher);
  // A set keeps an object once however many points touch it, and holds the entries in the sorted
  // order that the set algorithms in dispatchCallbacks need.
  std::set<AreaTriggerContent> setFresh;
  std::vector<AreaTriggerShapeContact> vecShapes;
  bool bTerrain = false;
  btManifoldArray arrManifolds;
  btBroadphasePairArray& arrPairs = pCache->getOverlappingPairArray();
  for (int i = 0; i < arrPairs.size(); ++i) {
    const btBroadphasePair& pair = arrPairs[i];
    auto* pObject0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* pObject1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    // The ghost can be on either side of a pair, so the other object is found by comparison.
    const btCollisionObject* pOther = pObject0 == m_pGhostObject ? pObject1 : pObject0;
    const PhysicsProxy* pProxy = PhysicsProxy::fromObject(pOther);
    if (!pProxy) continue;
    const PhysicsProxyType eType = pProxy->getType();
    // Two water triggers ignore each other; a water trigger and an ordinary one still detect one
    // another.
    if (eType == PhysicsProxyType::AreaTrigger && m_bWater &&
        static_cast<const AreaTriggerProxy*>(pProxy)->isWater())
      continue;
    // A pair for which the dispatcher made no algorithm has no contacts to read.
    if (!pair.m_algorithm) continue;
    // getAllContactManifolds appends, so manifolds of the previous pair would be counted for this
    // one without the reset.
    arrManifolds.resize(0);
    pair.m_algorithm->getAllContactManifolds(arrManifolds);
    bool bPenetrating = false;
    // With shape detection on, every penetrating point against a body names the child shape it
    // lies in; otherwise the first penetrating point is enough.
    const bool bShapes = m_bShapeDetection && eType == PhysicsProxyType::Body;
    for (int m = 0; m < arrManifolds.size() && (!bPenetrating || bShapes); ++m) {
      const btPersistentManifold& manifold = *arrManifolds[m];
      for (int c = 0; c < manifold.getNumContacts() && (!bPenetrating || bShapes); ++c) {
        const btManifoldPoint& point = manifold.getContactPoint(c);
        // Bullet also keeps points that are merely close, with a distance of zero or more; these
        // do not count as being inside. The negated test turns away NaN as well.
        if (!(point.getDistance() < 0.0f)) continue;
        bPenetrating = true;
        if (bShapes) {
          // The order of bodies in a manifold need not be that of the pair, so it is checked again
          // before the points on A and B are assigned to body and trigger.
          const bool bBodyIsA = manifold.getBody0() == pOther;
          recordShapeContact(*static_cast<const BodyPhysicsProxy*>(pProxy), *pOther,
                             bBodyIsA ? point.getPositionWorldOnA() : point.getPositionWorldOnB(),
                             bBodyIsA ? point.getPositionWorldOnB() : point.getPositionWorldOnA(), vecShapes);
        }
      }
    }
    if (!bPenetrating) continue;
    switch (eType) {
    case PhysicsProxyType::Body:
    case PhysicsProxyType::Lift:
    case PhysicsProxyType::Character:
    case PhysicsProxyType::Harvestable:
    case PhysicsProxyType::AreaTrigger:
      // The type is stored beside the id because the ids come from different kinds of proxy.
      setFresh.emplace(uint8_t(eType), pProxy->m_iObjectId);
      break;
    case PhysicsProxyType::VoxelTerrain:
      // Terrain is kept as a flag and not as an entry, so it causes no Exit, Stay or Enter call.
      bTerrain = true;
      break;
    default:
      break;
    }
  }
  m_setContentsPending = std::move(setFresh);
  m_vecShapesPending = std::move(vecShapes);
  m_bVoxelTerrainContactPending = bTerrain;
}

void AreaTrigger::recordShapeContact(const BodyPhysicsProxy& proxy, const btCollisionObject& object,
                                     const btVector3& onBody, const btVector3& onTrigger,
                                     std::vector<AreaTriggerShapeContact>& vecShapes) const {
  const auto fnShapeId = getBodyHooks().fnChildShapeId;
  if (!fnShapeId) return;
  // The object stands at the centre of mass; the body's frame is the proxy's local frame away.
  const btVector3 inBody = proxy.m_localOffset.inverse() * object.getWorldTransform().invXform(onBody);
  const uint32_t uShapeId = fnShapeId(proxy.getBodyId(), proxy.findShapeIndexAt(inBody));
  // A shape id of 0 means no shape, and the point is dropped; the body itself is still recorded as
  // content.
  if (uShapeId == 0) return;
  const btVector3 inTrigger = m_pGhostObject->getWorldTransform().invXform(onTrigger);
  const auto toVec = [](const btVector3& v) { return Vec3(float(v.x()), float(v.y()), float(v.z())); };
  // Entries are matched by shape id alone, so all points of one shape merge into one record,
  // whichever manifold they came from.
  auto it = std::find_if(vecShapes.begin(), vecShapes.end(),
                         [uShapeId](const AreaTriggerShapeContact& c) { return c.uShapeId == uShapeId; });
  if (it == vecShapes.end()) {
    vecShapes.push_back({uShapeId, toVec(onTrigger), toVec(inTrigger), toVec(onBody), toVec(inBody), 1});
    return;
  }
  // A running average over the points of the shape.
  const float n = float(it->uPointCount);
  // n is the count before this point. With two points averaging 4 and a next value of 10, the
  // result is (4 * 2 + 10) / 3 = 6. The count is raised only after all four positions have been
  // averaged with the same n.
  const auto average = [n](Vec3& value, const Vec3& next) { value = (value * n + next) / (n + 1.0f); };
  average(it->triggerWorldPosition, toVec(onTrigger));
  average(it->triggerLocalPosition, toVec(inTrigger));
  average(it->shapeWorldPosition, toVec(onBody));
  average(it->shapeLocalPosition, toVec(inBody));
  ++it->uPointCount;
}

void AreaTrigger::dispatchCallbacks(CallbackSink fnCall) {
  const auto call = [&](AreaTriggerEvent eEvent, const std::vector<AreaTriggerBinding>& vecBindings,
                        const std::vector<AreaTriggerContent>& vecObjects) {
    if (vecBindings.empty() || vecObjects.empty() || !fnCall) return;
    // The loop walks the trigger's own binding list, so the sink must not add or remove bindings
    // of the same event on this trigger while it runs.
    for (const AreaTriggerBinding& binding : vecBindings)
      fnCall(*this, eEvent, binding, vecObjects);
  };
  // With old contents {1, 2} and pending {2, 3}, 1 exits, 2 stays and 3 enters. Exits are reported
  // first and entries last.
  std::vector<AreaTriggerContent> vecExit, vecStay, vecEnter;
  std::set_difference(m_setContents.begin(), m_setContents.end(), m_setContentsPending.begin(),
                      m_setContentsPending.end(), std::back_inserter(vecExit));
  std::set_intersection(m_setContents.begin(), m_setContents.end(), m_setContentsPending.begin(),
                        m_setContentsPending.end(), std::back_inserter(vecStay));
  std::set_difference(m_setContentsPending.begin(), m_setContentsPending.end(), m_setContents.begin(),
                      m_setContents.end(), std::back_inserter(vecEnter));
  call(AreaTriggerEvent::Exit, m_vecExitBindings, vecExit);
  call(AreaTriggerEvent::Stay, m_vecStayBindings, vecStay);
  call(AreaTriggerEvent::Enter, m_vecEnterBindings, vecEnter);
  // Taken over only after the calls, so a callback that reads the trigger's contents, shapes or
  // terrain contact still sees those of the previous dispatch.
  m_setContents = std::move(m_setContentsPending);
  // A moved-from set has no guaranteed content, hence the explicit clear. Pending is empty from
  // here on: another dispatch without a detection would report everything as exited.
  m_setContentsPending.clear();
  m_vecShapes = std::move(m_vecShapesPending);
  m_vecShapesPending.clear();
  m_bVoxelTerrainContact = m_bVoxelTerrainContactPending;
  m_bVoxelTerrainContactPending = false;
}
