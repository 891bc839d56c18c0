/*
 * Adds terrain assets to the three Bullet worlds and removes them, and keeps static boxes under
 * the ground that catch objects which have fallen through it. Cell boxes and the world box are
 * both built by makeTunnelCatcher and taken out by releaseTunnelCatcherBox, which must run before
 * a catcher is dropped. rescueTunnelledObjects reads a catcher's contacts from the dynamics
 * world's pair cache, so it depends on an earlier collision pass having filled them. It then
 * sweeps a shape down from a fixed height and puts the body group or character where the sweep
 * lands. The caller passes in the set of handled body ids, which stops a group from being lifted
 * twice.
 */
#include "physics/PhysicsBase.h"

#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/memory/MemoryManager.h"
#include "physics/DebrisManager.h"
#include "physics/PhysicsHooks.h"
#include "physics/RagdollManager.h"
#include "physics/TickDynamicsWorld.h"
#include "physics/TunnelCatcherPhysicsProxy.h"

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cmath>
#include <string>

namespace {

constexpr int32_t kCellCatcherMask = 1573;
constexpr int32_t kWorldCatcherMask = 37;
// A catcher's centre lies this far below the requested top, so the top face is exactly at fTop.
// With fTop = -10 the centre is at -74 and the box spans -138 to -10.
constexpr float kCatcherHalfHeight = 64.0f;
// Rescue sweeps start at this height, and it is also where an object ends up when its sweep finds
// nothing to stand on.
constexpr float kRescueHeight = 512.0f;

// Tests every component without stopping at the first bad one, then makes a single report per
// object. The caller decides what to do with the verdict.
bool finitePose(const btCollisionObject* pObject, const char* szName) {
  const btTransform& frame = pObject->getWorldTransform();
  bool bFinite = true;
  // Bullet keeps the rotation as a matrix; the quaternion derived from it leaves four values to
  // test in place of nine.
  const btQuaternion rotation = frame.getRotation();
  for (int i = 0; i < 4; ++i)
    bFinite &= std::isfinite(rotation[i]);
  for (int i = 0; i < 3; ++i)
    bFinite &= std::isfinite(frame.getOrigin()[i]);
  // upcast gives null for a plain collision object, so the ray cast objects are judged by their
  // pose alone and only rigid bodies by their velocities too.
  if (const btRigidBody* pBody = btRigidBody::upcast(pObject)) {
    for (int i = 0; i < 3; ++i) {
      bFinite &=
          std::isfinite(pBody->getLinearVelocity()[i]) && std::isfinite(pBody->getAngularVelocity()[i]);
    }
  }
  if (!bFinite) {
    const std::string sText = std::string("!isnan( (") + szName + "->getWorldTransform()) )";
    ::UTILS::reportAssert(sText.c_str(), __FILE__, __LINE__);
  }
  return bFinite;
}

} // namespace

// Frees the box but does not take it out of the dynamics world, so a catcher still in the world
// has to pass through releaseTunnelCatcherBox first. After that both pointers are null and these
// deletes do nothing.
TunnelCatcherPhysicsProxy::~TunnelCatcherPhysicsProxy() {
  delete m_pCollisionObject;
  delete m_pBoxShape;
}

void PhysicsBase::addTerrainAssetObjects(btRigidBody* pRigidBody, btCollisionObject* pTick,
                                         btCollisionObject* pInterp) {
  // The results are joined with &=, which does not short-circuit, so each of the three objects is
  // tested and reported even when the first has already failed.
  bool bFinite = finitePose(pRigidBody, "pRigidBody");
  bFinite &= finitePose(pTick, "pCollisionObjectTick");
  bFinite &= finitePose(pInterp, "pCollisionObjectInterp");
  // A missing user pointer is only reported; unlike a non-finite pose it does not keep the objects
  // out of the worlds.
  if (!pRigidBody->getUserPointer()) RW_ASSERT_TEXT("pRigidBody->getUserPointer()");
  if (!pTick->getUserPointer()) RW_ASSERT_TEXT("pCollisionObjectTick->getUserPointer()");
  if (!pInterp->getUserPointer()) RW_ASSERT_TEXT("pCollisionObjectInterp->getUserPointer()");
  if (!bFinite) return; // a non-finite pose would poison all three worlds
  m_setTerrainRigidBodies.insert(pRigidBody);
  m_pDynamicsWorld->addRigidBody(pRigidBody, CollisionFilter::TerrainAsset, CollisionFilter::TerrainMask);
  m_pTickRaycastWorld->addCollisionObject(pTick, CollisionFilter::TerrainAsset, CollisionFilter::TerrainMask);
  m_pInterpolatedRaycastWorld->addCollisionObject(pInterp, CollisionFilter::TerrainAsset,
                                                  CollisionFilter::TerrainMask);
}

// Can be called for objects that were never added, for example after addTerrainAssetObjects turned
// down a non-finite pose: erasing an absent body does nothing, and each removal is guarded by its
// own broadphase handle.
void PhysicsBase::removeTerrainAssetObjects(btRigidBody* pRigidBody, btCollisionObject* pTick,
                                            btCollisionObject* pInterp) {
  m_setTerrainRigidBodies.erase(pRigidBody);
  // Bullet gives an object a broadphase handle when it enters a world and clears it on removal, so
  // the handle tells whether there is anything to remove.
  if (pRigidBody->getBroadphaseHandle()) m_pDynamicsWorld->removeRigidBody(pRigidBody);
  forgetTickObject(pTick);
  if (pTick->getBroadphaseHandle()) m_pTickRaycastWorld->removeCollisionObject(pTick);
  if (pInterp->getBroadphaseHandle()) m_pInterpolatedRaycastWorld->removeCollisionObject(pInterp);
}

// Builds the box and adds it to the dynamics world only, so queries on the two ray cast worlds do
// not meet it. The returned proxy owns the shape and the object through raw pointers. Null comes
// back only when the proxy cannot be allocated.
std::shared_ptr<TunnelCatcherPhysicsProxy> PhysicsBase::makeTunnelCatcher(const btVector3& halfExtents,
                                                                          const btVector3& centre,
                                                                          int32_t iGroup, int32_t iMask) {
  std::shared_ptr<TunnelCatcherPhysicsProxy> pCatcher = RW_NEW_SHARED(TunnelCatcherPhysicsProxy);
  if (!pCatcher) return nullptr; // logged by the allocator
  pCatcher->m_uWorldId = m_uWorldId;
  pCatcher->m_pBoxShape = new btBoxShape(halfExtents);
  pCatcher->m_pCollisionObject = new btCollisionObject();
  pCatcher->m_pCollisionObject->setCollisionShape(pCatcher->m_pBoxShape);
  // With no contact response Bullet still records contacts but the solver pushes nothing back, so
  // a falling object sinks into the box and can be found there.
  pCatcher->m_pCollisionObject->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                                  btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                                  btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT);
  btTransform frame = btTransform::getIdentity();
  frame.setOrigin(centre);
  pCatcher->m_pCollisionObject->setWorldTransform(frame);
  // This is a raw pointer to the proxy, so the object must leave the world before the last shared
  // pointer goes.
  pCatcher->m_pCollisionObject->setUserPointer(pCatcher.get());
  m_pDynamicsWorld->addCollisionObject(pCatcher->m_pCollisionObject, iGroup, iMask);
  return pCatcher;
}

// Does nothing for a null proxy or one whose box is already gone, so it may be called repeatedly.
// The proxy itself stays alive with null pointers.
void PhysicsBase::releaseTunnelCatcherBox(TunnelCatcherPhysicsProxy* pCatcher) {
  if (!pCatcher || !pCatcher->m_pCollisionObject) return;
  // The world and its pair cache hold raw pointers to the object, so removal has to come before
  // the delete. The shape goes last because the object refers to it.
  if (m_pDynamicsWorld) m_pDynamicsWorld->removeCollisionObject(pCatcher->m_pCollisionObject);
  delete pCatcher->m_pCollisionObject;
  pCatcher->m_pCollisionObject = nullptr;
  delete pCatcher->m_pBoxShape;
  pCatcher->m_pBoxShape = nullptr;
}

void PhysicsBase::addCellTunnelCatcher(const physics::TerrainCellKey& cell, float fTop) {
  // A cell keeps one box: a second call replaces the first, never leaving an orphan in the world.
  removeCellTunnelCatcher(cell);
  // Cells are 64 units wide and counted from the origin: cell.x = 2 gives a centre of 160 and
  // covers 128 to 192, while cell.x = -1 gives -32 and covers -64 to 0.
  const btVector3 centre(static_cast<float>(cell.x) * 64.0f + 32.0f,
                         static_cast<float>(cell.y) * 64.0f + 32.0f, fTop - kCatcherHalfHeight);
  // A box that could not be allocated is not kept: the cell goes without one.
  if (std::shared_ptr<TunnelCatcherPhysicsProxy> pCatcher =
          makeTunnelCatcher(btVector3(32.0f, 32.0f, kCatcherHalfHeight), centre, CollisionFilter::AreaTrigger,
                            kCellCatcherMask))
    m_mapCellTunnelCatchers[cell] = std::move(pCatcher);
}

void PhysicsBase::removeCellTunnelCatcher(const physics::TerrainCellKey& cell) {
  auto it = m_mapCellTunnelCatchers.find(cell);
  if (it == m_mapCellTunnelCatchers.end()) return;
  // Has to precede the erase, which may destroy the proxy, and its destructor would leave the
  // world pointing at a deleted object.
  releaseTunnelCatcherBox(it->second.get());
  m_mapCellTunnelCatchers.erase(it);
}

// Replaces the earlier world box. Bounds of -128 to 256 in x give a half extent of 192 around a
// centre of 64. If allocation fails the pointer becomes null, which destroyWorldTunnelCatcher
// accepts.
void PhysicsBase::createWorldTunnelCatcher(float fMinX, float fMaxX, float fMinY, float fMaxY, float fTop) {
  destroyWorldTunnelCatcher();
  m_pWorldTunnelCatcher =
      makeTunnelCatcher(btVector3((fMaxX - fMinX) / 2.0f, (fMaxY - fMinY) / 2.0f, kCatcherHalfHeight),
                        btVector3((fMinX + fMaxX) / 2.0f, (fMinY + fMaxY) / 2.0f, fTop - kCatcherHalfHeight),
                        CollisionFilter::AreaTrigger, kWorldCatcherMask);
}

// Only the box is released: m_pWorldTunnelCatcher keeps its proxy, now with a null collision
// object, until the next create.
void PhysicsBase::destroyWorldTunnelCatcher() { releaseTunnelCatcherBox(m_pWorldTunnelCatcher.get()); }

// A body is rescued with every body joined to it, so that a jointed creation is moved as one
// piece; a body the creations no longer hold (or destroyed) is left alone. Without a creation
// manager (physics used on its own) a body stands alone.
bool PhysicsBase::collectRescuedBodies(int32_t iBodyId, std::set<int32_t>& setBodies,
                                       bool& bAnyStatic) const {
  // When the hook is set its answer is final, and findBodyProxy is not consulted here.
  if (const auto fnConnected = getBodyHooks().fnConnectedBodies)
    return fnConnected(iBodyId, setBodies, bAnyStatic);
  if (!findBodyProxy(iBodyId)) return false;
  // bAnyStatic is left as it was for a lone body; the caller adds the body's own state when it
  // measures the group.
  setBodies.insert(iBodyId);
  return true;
}

// pCatcher must not be null and must still hold its collision object. Contacts are gathered first
// and handled afterwards, so the pair array is not being walked while bodies are moved.
void PhysicsBase::rescueTunnelledObjects(TunnelCatcherPhysicsProxy* pCatcher, std::set<int32_t>& setHandled) {
  btCollisionObject* pCatcherObject = pCatcher->m_pCollisionObject;
  btOverlappingPairCache* pPairCache = m_pBroadphase->getOverlappingPairCache();
  btBroadphaseProxy* pCatcherHandle = pCatcherObject->getBroadphaseHandle();
  // No handle means the catcher is not in the world and so can have no pairs.
  if (!pCatcherHandle) return;

  // The catcher is a plain static object, so its overlaps are read from the dynamics pair cache.
  btManifoldArray manifolds;
  btBroadphasePairArray& pairs = pPairCache->getOverlappingPairArray();
  for (int p = 0; p < pairs.size(); ++p) {
    btBroadphasePair& pair = pairs[p];
    if (pair.m_pProxy0 != pCatcherHandle && pair.m_pProxy1 != pCatcherHandle) continue;
    // The algorithm is null until the narrow phase has processed the pair. Each call appends, so
    // the array ends up with the manifolds of every matching pair.
    if (pair.m_algorithm) pair.m_algorithm->getAllContactManifolds(manifolds);
  }

  for (int m = 0; m < manifolds.size(); ++m) {
    btPersistentManifold* pManifold = manifolds[m];
    // Bullet may store the catcher as either body of a manifold.
    const btCollisionObject* pOther =
        pManifold->getBody0() == pCatcherObject ? pManifold->getBody1() : pManifold->getBody0();
    for (int c = 0; c < pManifold->getNumContacts(); ++c) {
      // Bullet also keeps contacts for shapes that are merely close; a negative distance means
      // real overlap. The negated test skips a NaN distance as well.
      if (!(pManifold->getContactPoint(c).getDistance() < 0.0f)) continue;
      PhysicsProxy* pProxy = PhysicsProxy::fromObject(pOther);
      if (pProxy && pProxy->getType() == PhysicsProxyType::Body) {
        const int32_t iBodyId = static_cast<BodyPhysicsProxy*>(pProxy)->getBodyId();
        std::set<int32_t> setBodies;
        bool bAnyStatic = false;
        // If bodies 4, 5 and 6 are joined and both 4 and 6 touch the catcher, the first contact
        // marks all three and the later ones stop here, so the group rises once.
        if (!setHandled.count(iBodyId) && collectRescuedBodies(iBodyId, setBodies, bAnyStatic)) {
          // The box starts inside out, so the first body's bounds replace both corners.
          btVector3 boxMin(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
          btVector3 boxMax = -boxMin;
          for (int32_t iId : setBodies) {
            setHandled.insert(iId);
            std::shared_ptr<BodyPhysicsProxy> pBody = findBodyProxy(iId);
            if (!pBody) continue;
            btVector3 lo, hi;
            pBody->m_pDynamicsWorldRigidBody->getAabb(lo, hi);
            boxMin.setMin(lo);
            boxMax.setMax(hi);
            // One body that is not dynamic keeps the whole group where it is, since a group is
            // moved as a unit or not at all.
            bAnyStatic |= !pBody->isDynamic();
          }
          if (!bAnyStatic) {
            const btVector3 centre = (boxMin + boxMax) * 0.5f;
            btBoxShape box((boxMax - boxMin) * 0.5f);
            btTransform from = btTransform::getIdentity();
            btTransform to = btTransform::getIdentity();
            from.setOrigin(btVector3(centre.x(), centre.y(), kRescueHeight));
            to.setOrigin(centre);
            btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
            // Group -1 has every bit set, so the sweep passes any object's non-zero mask; the mask
            // below then limits hits to objects whose group includes Default.
            callback.m_collisionFilterGroup = -1;
            callback.m_collisionFilterMask = CollisionFilter::Default;
            m_pDynamicsWorld->convexSweepTest(&box, from, to, callback, 0.0f);
            float fHeight = kRescueHeight;
            if (callback.hasHit()) {
              // Gives the height of the box centre at first contact. With the centre at -88 the
              // sweep is 600 long, so a fraction of 0.75 yields 512 - 450 = 62.
              fHeight = kRescueHeight + (centre.z() - kRescueHeight) * callback.m_closestHitFraction;
            } else {
              RW_ASSERT_TEXT("callback.hasHit()");
            }
            for (int32_t iId : setBodies) {
              std::shared_ptr<BodyPhysicsProxy> pBody = findBodyProxy(iId);
              if (!pBody) continue;
              btRigidBody* pRigid = pBody->m_pDynamicsWorldRigidBody;
              btTransform frame = pRigid->getWorldTransform();
              // Every body gets the same shift, so the group keeps its shape. Moving a centre from
              // -88 to 62 adds 62 + 88 + 1 = 151, the last unit being clearance above the surface.
              frame.getOrigin().setZ(frame.getOrigin().z() + (fHeight - centre.z() + 1.0f));
              pRigid->setWorldTransform(frame);
              // Bullet derives motion state poses from the interpolation transform, so leaving the
              // old one would show the body at its former place.
              pRigid->setInterpolationWorldTransform(frame);
              pRigid->setLinearVelocity(btVector3(0, 0, 0));
              pRigid->setAngularVelocity(btVector3(0, 0, 0));
              // A sleeping body would otherwise hang at its new height instead of settling.
              pRigid->activate(true);
            }
          }
        }
      }
      for (auto& characterPair : m_vecCharacterProxyPairs) {
        CharacterPhysicsProxy* pCharacter = characterPair.second.get();
        // Characters are matched by object pointer rather than proxy type, because either the
        // controller or the tumble body may be what touches the catcher.
        if (pCharacter->m_pControllerObject != pOther && pCharacter->m_pTumbleBody != pOther) continue;
        if (!pCharacter->m_pControllerObject) continue;
        // A capsule that does not meet the ground has not fallen through it: a seated character's
        // goes where its seat goes, and a seat on the ground holds it with its feet below.
        const btBroadphaseProxy* pHandle = pOther->getBroadphaseHandle();
        if (pHandle && (pHandle->m_collisionFilterMask & CollisionFilter::TerrainSurface) == 0) continue;
        const auto* pShape =
            dynamic_cast<const btConvexShape*>(pCharacter->m_pControllerObject->getCollisionShape());
        const btVector3 position = pOther->getWorldTransform().getOrigin();
        btTransform from = btTransform::getIdentity();
        btTransform to = btTransform::getIdentity();
        from.setOrigin(btVector3(position.x(), position.y(), kRescueHeight));
        to.setOrigin(btVector3(position.x(), position.y(), -kRescueHeight));
        // Stays at the start height if the controller's shape is not convex or the sweep hits
        // nothing.
        btVector3 target = from.getOrigin();
        if (pShape) {
          btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
          callback.m_collisionFilterGroup = -1;
          callback.m_collisionFilterMask = CollisionFilter::Default;
          m_pDynamicsWorld->convexSweepTest(pShape, from, to, callback, 0.0f);
          if (callback.hasHit()) {
            // The sweep runs from 512 down to -512, so a fraction of 0.5 puts the target at height
            // 0.
            target = from.getOrigin() + (to.getOrigin() - from.getOrigin()) * callback.m_closestHitFraction;
            if (pCharacter->m_pTumbleBody && pCharacter->m_pTumbleBody->getBroadphaseHandle()) {
              // The offset taken off here is added back, turned by the body's basis, when the
              // tumble body is placed below.
              target -= pCharacter->m_tumbleOffset;
              pCharacter->m_pTumbleBody->setLinearVelocity(btVector3(0, 0, 0));
              pCharacter->m_pTumbleBody->setAngularVelocity(btVector3(0, 0, 0));
            }
          }
        }
        for (btCollisionObject* pObject :
             {pCharacter->m_pControllerObject, pCharacter->m_pTickRaycastCollisionObject,
              pCharacter->m_pInterpolatedRaycastCollisionObject}) {
          // Only the origin changes, so facing is kept. The ray cast objects move along with the
          // controller, so that queries find the character at its new place.
          if (pObject) pObject->getWorldTransform().setOrigin(target);
        }
        if (pCharacter->m_pTumbleBody) {
          btTransform& tumble = pCharacter->m_pTumbleBody->getWorldTransform();
          tumble.setOrigin(target + tumble.getBasis() * pCharacter->m_tumbleOffset);
        }
        pCharacter->m_position = target;
        if (getPhysicsHooks().fnPlayerWarning)
          getPhysicsHooks().fnPlayerWarning(pCharacter->m_iObjectId, "WARNING_TUNNELING");
      }
    }
  }
}
