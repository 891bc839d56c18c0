/*
 * Runs the rigid-body simulation of one game world and keeps two further Bullet worlds for casts,
 * one holding tick poses and one holding poses interpolated for the frame. Proxies enter and leave
 * these worlds together through the add and remove methods. Other code queues impulses, torques
 * and gravity; flushRequestQueue hands them to the physics side and tick applies them before
 * stepping. updateInterpolatedWorld then moves the cast copies and refreshes their AABBs.
 * createWorlds must come before any of this, and destroyWorlds tears it down in reverse
 * dependency.
 */
#include "physics/PhysicsBase.h"

#include "body/AreaTrigger.h"
#include "body/AreaTriggerManager.h"
#include "body/BodyPhysicsProxy.h"
#include "body/CharacterPhysicsProxy.h"
#include "body/ContactCallback.h"
#include "body/JointPhysicsProxy.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/ProxyResolvers.h"
#include "body/TerrainProxies.h"
#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "core/GameSettings.h"
#include "core/task/ThreadContext.h"
#include "physics/DebrisManager.h"
#include "physics/ParallelLoop.h"
#include "physics/RagdollManager.h"
#include "physics/TickDynamicsWorld.h"
#include "physics/TunnelCatcherPhysicsProxy.h"
#include "shape/MaterialIdManager.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>

#include <algorithm>
#include <cmath>
#include <string>

extern ContactAddedCallback gContactAddedCallback;

concurrency::Event g_logicSyncEvent;

namespace {

// The fixed step: 0.025 s is 40 ticks per second.
constexpr float kTickSeconds = 0.025f;
constexpr int kPoolSize = 80000;

// Reports every non-finite component of a vector with the check's text; true when all are finite.
bool checkFinite(const btVector3& v, const std::string& sExpression, const char* szFile, int iLine) {
  static const char* const s_axes[] = {"x", "y", "z"};
  bool bFinite = true;
  for (int i = 0; i < 3; ++i) {
    // The reported text says isnan, but the test is isfinite, so an infinity is reported as well.
    // The loop goes on after a failure so that each bad component gets its own report.
    if (!std::isfinite(v[i])) {
      const std::string sText = "!isnan( " + sExpression + "." + s_axes[i] + "() )";
      ::UTILS::reportAssert(sText.c_str(), szFile, iLine);
      bFinite = false;
    }
  }
  return bFinite;
}

bool checkFinite(const btQuaternion& q, const std::string& sExpression, const char* szFile, int iLine) {
  static const char* const s_axes[] = {"x", "y", "z", "w"};
  bool bFinite = true;
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(q[i])) {
      const std::string sText = "!isnan( " + sExpression + "." + s_axes[i] + "() )";
      ::UTILS::reportAssert(sText.c_str(), szFile, iLine);
      bFinite = false;
    }
  }
  return bFinite;
}

// Pose (and, for rigid bodies, velocities) of an object that is about to enter a world.
bool checkObjectFinite(const btCollisionObject* pObject, const std::string& sName, bool bVelocities) {
  const btTransform& frame = pObject->getWorldTransform();
  const std::string sFrame = "(" + sName + "->getWorldTransform())";
  bool bFinite = checkFinite(frame.getRotation(), sFrame + ".getRotation()", __FILE__, __LINE__);
  // The &= form evaluates its right side even after a failure, unlike &&, so the origin is still
  // checked and reported when the rotation is bad.
  bFinite &= checkFinite(frame.getOrigin(), sFrame + ".getOrigin()", __FILE__, __LINE__);
  if (bVelocities) {
    // upcast gives null for ghosts and plain collision objects, which have no velocities to check.
    if (const btRigidBody* pBody = btRigidBody::upcast(pObject)) {
      bFinite &= checkFinite(pBody->getAngularVelocity(), "(" + sName + "->getAngularVelocity())", __FILE__,
                             __LINE__);
      bFinite &=
          checkFinite(pBody->getLinearVelocity(), "(" + sName + "->getLinearVelocity())", __FILE__, __LINE__);
    }
  }
  return bFinite;
}

// Checks the vectors and the local frame even for world-space requests, which do not use the
// frame; a non-finite frame therefore rejects those too.
bool requestIsFinite(const PhysicsRequest& request) {
  bool bFinite = checkFinite(request.vector, "(request.vector)", __FILE__, __LINE__);
  bFinite &= checkFinite(request.offset, "(request.offset)", __FILE__, __LINE__);
  bFinite &=
      checkFinite(request.localFrame.getOrigin(), "(request.localFrame.getOrigin())", __FILE__, __LINE__);
  bFinite &=
      checkFinite(request.localFrame.getRotation(), "(request.localFrame.getRotation())", __FILE__, __LINE__);
  return bFinite;
}

void removeAllObjects(btCollisionWorld* pWorld) {
  if (!pWorld) return;
  btCollisionObjectArray& objects = pWorld->getCollisionObjectArray();
  // Taking the last object each time needs no index that would shift while the array shrinks.
  while (objects.size() > 0)
    pWorld->removeCollisionObject(objects[objects.size() - 1]);
}

} // namespace

PhysicsBase::PhysicsBase() = default;

PhysicsBase::~PhysicsBase() { destroyWorlds(); }

// Builds each world from the bottom up: configuration, dispatcher, broadphase, then the world
// itself, which keeps plain pointers to the others while the members here own them.
// applyPhysicsQuality uses the dynamics world and the solver pool, so it can be called after this
// and not before.
void PhysicsBase::createWorlds(uint16_t uWorldId, int32_t iGameMode, int32_t iCustomGameKind) {
  m_uWorldId = uWorldId;
  physics::installTaskScheduler();

  m_pNullPairCache = std::make_unique<btNullPairCache>();

  btDefaultCollisionConstructionInfo info;
  // With null pools the configuration allocates its own, here with room for 80000 manifolds and as
  // many collision algorithms, and frees them when it is destroyed.
  info.m_persistentManifoldPool = nullptr;
  info.m_collisionAlgorithmPool = nullptr;
  info.m_defaultMaxPersistentManifoldPoolSize = kPoolSize;
  info.m_defaultMaxCollisionAlgorithmPoolSize = kPoolSize;
  info.m_customCollisionAlgorithmMaxElementSize = 0;
  info.m_useEpaPenetrationAlgorithm = 1;
  m_pCollisionConfiguration = std::make_unique<btDefaultCollisionConfiguration>(info);
  m_pDispatcher = std::make_unique<ParallelDispatcher>(m_pCollisionConfiguration.get());
  // Without a pair cache argument the broadphase creates its own, which the simulation needs for
  // finding contacts. The two cast worlds below get the null cache instead.
  m_pBroadphase = std::make_unique<btDbvtBroadphase>();
  m_pSolverPool = std::make_unique<SolverPool>();
  m_pDynamicsWorld =
      std::make_unique<TickDynamicsWorld>(m_pDispatcher.get(), m_pBroadphase.get(), m_pSolverPool.get(),
                                          nullptr, m_pCollisionConfiguration.get());

  // Bullet then refreshes the AABBs of active objects only, which spares the sleeping ones. An
  // object moved by hand while asleep needs its AABB updated explicitly.
  m_pDynamicsWorld->setForceUpdateAllAabbs(false);
  m_pDynamicsWorld->setGravity(btVector3(0, 0, -10));
  // The callbacks are static functions and find their instance through the world's user info,
  // which these calls set to this. The last argument picks the slot: true runs before the step,
  // false after it.
  m_pDynamicsWorld->setInternalTickCallback(&PhysicsBase::onInternalPreTick, this, true);
  m_pDynamicsWorld->setInternalTickCallback(&PhysicsBase::onInternalTick, this, false);
  m_pDynamicsWorld->setWorldUserInfo(this);

  btContactSolverInfo& solverInfo = m_pDynamicsWorld->getSolverInfo();
  solverInfo.m_numIterations = 1440;
  solverInfo.m_erp = 0.5f;
  // Soft modes correct a smaller share of the position error per step and let constraints yield a
  // little more. Mode 15 with kind 3 gets 0.5 and 0.00001; mode 15 with kind 2 gets 0.8 and
  // 0.000001.
  const bool bSoft = iGameMode == 14 || (iGameMode == 15 && iCustomGameKind == 3);
  solverInfo.m_erp2 = bSoft ? 0.5f : 0.8f;
  solverInfo.m_globalCfm = bSoft ? 0.00001f : 0.000001f;
  // With split impulses off, penetration is corrected through the bodies' real velocities, so
  // pushing two bodies apart can leave them moving.
  solverInfo.m_splitImpulse = 0;
  solverInfo.m_timeStep = kTickSeconds;
  // A plain assignment replaces Bullet's default flags, so warm starting, which is among those
  // defaults, is switched off.
  solverInfo.m_solverMode = SOLVER_SIMD;
  solverInfo.m_minimumSolverBatchSize = 1;

  // This pointer is one global for the whole process, shared by any Bullet world in it. Bullet
  // calls it for contacts where an object carries the custom material callback flag.
  gContactAddedCallback = &onContactAdded;

  m_pGhostPairCallback = std::make_unique<btGhostPairCallback>();
  // Bullet tells pair-caching ghost objects about their overlaps through this callback. Without it
  // the area triggers' ghosts would list no overlapping objects.
  m_pBroadphase->getOverlappingPairCache()->setInternalGhostPairCallback(m_pGhostPairCallback.get());

  m_pTickRaycastCollisionConfiguration = std::make_unique<btDefaultCollisionConfiguration>();
  // The cast worlds answer queries and need no list of overlapping pairs. The null cache stores
  // none, which lets both broadphases share one instance; they do not own it, so it must outlive
  // them.
  m_pTickRaycastBroadphase = std::make_unique<btDbvtBroadphase>(m_pNullPairCache.get());
  m_pTickRaycastDispatcher =
      std::make_unique<btCollisionDispatcher>(m_pTickRaycastCollisionConfiguration.get());
  m_pTickRaycastWorld =
      std::make_unique<btCollisionWorld>(m_pTickRaycastDispatcher.get(), m_pTickRaycastBroadphase.get(),
                                         m_pTickRaycastCollisionConfiguration.get());

  m_pInterpolatedRaycastCollisionConfiguration = std::make_unique<btDefaultCollisionConfiguration>();
  m_pInterpolatedRaycastBroadphase = std::make_unique<btDbvtBroadphase>(m_pNullPairCache.get());
  m_pInterpolatedRaycastDispatcher =
      std::make_unique<btCollisionDispatcher>(m_pInterpolatedRaycastCollisionConfiguration.get());
  m_pInterpolatedRaycastWorld = std::make_unique<btCollisionWorld>(
      m_pInterpolatedRaycastDispatcher.get(), m_pInterpolatedRaycastBroadphase.get(),
      m_pInterpolatedRaycastCollisionConfiguration.get());
}

void PhysicsBase::destroyWorlds() {
  // Makes a second call harmless, such as the destructor's after an explicit teardown, and covers
  // an object whose createWorlds was never called.
  if (!m_pDynamicsWorld) return;
  // The catchers go first, while the worlds their boxes are in still exist.
  destroyWorldTunnelCatcher();
  for (auto& entry : m_mapCellTunnelCatchers)
    releaseTunnelCatcherBox(entry.second.get());
  m_mapCellTunnelCatchers.clear();

  // Whatever is still in a world leaves it now: the worlds' destructors would touch the objects,
  // which belong to proxies and callers that may go first.
  for (auto& pair : m_vecBodyProxyPairs) {
    if (pair.second->m_pTickRaycastCollisionObject)
      forgetTickObject(pair.second->m_pTickRaycastCollisionObject);
  }
  // Constraints refer to their two bodies, so they leave before the bodies do. Removing from the
  // end keeps the remaining indices valid.
  while (m_pDynamicsWorld->getNumConstraints() > 0) {
    m_pDynamicsWorld->removeConstraint(
        m_pDynamicsWorld->getConstraint(m_pDynamicsWorld->getNumConstraints() - 1));
  }
  removeAllObjects(m_pDynamicsWorld.get());
  removeAllObjects(m_pTickRaycastWorld.get());
  removeAllObjects(m_pInterpolatedRaycastWorld.get());

  // Each world is destroyed before the parts it points to, and the null pair cache goes last
  // because both cast broadphases still refer to it.
  m_pDynamicsWorld.reset();
  m_pGhostPairCallback.reset();
  m_pSolverPool.reset();
  m_pBroadphase.reset();
  m_pDispatcher.reset();
  m_pCollisionConfiguration.reset();
  m_pTickRaycastWorld.reset();
  m_pTickRaycastDispatcher.reset();
  m_pTickRaycastBroadphase.reset();
  m_pTickRaycastCollisionConfiguration.reset();
  m_pInterpolatedRaycastWorld.reset();
  m_pInterpolatedRaycastDispatcher.reset();
  m_pInterpolatedRaycastBroadphase.reset();
  m_pInterpolatedRaycastCollisionConfiguration.reset();
  m_pNullPairCache.reset();
}

// Maps the setting to a solver and its iterations. Values 0 to 7 use sequential impulses with the
// table, so 3 gives 210. From 8 up the MLCP solver runs with 1440, as it does when no value is
// given. A negative value keeps sequential impulses but with 1440 iterations, which also keeps it
// from indexing the table.
void PhysicsBase::applyPhysicsQuality(std::optional<int32_t> quality) {
  static constexpr int32_t s_iterations[8] = {50, 80, 130, 210, 340, 550, 890, 1440};
  const int32_t iValue = quality.value_or(8);
  btContactSolverInfo& solverInfo = m_pDynamicsWorld->getSolverInfo();
  if (iValue >= 8) {
    m_pSolverPool->setSolverType(BT_MLCP_SOLVER);
    solverInfo.m_numIterations = 1440;
  } else {
    m_pSolverPool->setSolverType(BT_SEQUENTIAL_IMPULSE_SOLVER);
    solverInfo.m_numIterations = iValue < 0 ? 1440 : s_iterations[iValue];
  }
}

void PhysicsBase::applyPhysicsQuality() {
  int32_t iQuality = 0;
  if (g_rigworkGameSettings && g_rigworkGameSettings->getInt("PhysicsQuality", iQuality)) {
    applyPhysicsQuality(iQuality);
  } else {
    // Without a settings object or without the entry, no value is passed, which selects the same
    // branch as quality 8.
    applyPhysicsQuality(std::nullopt);
  }
}

btCollisionWorld* PhysicsBase::getCastWorld(EPhysicsCastWorld eWorld) const {
  switch (eWorld) {
  case EPhysicsCastWorld::DynamicsWorld:
    return m_pDynamicsWorld.get();
  case EPhysicsCastWorld::TickRaycastWorld:
    return m_pTickRaycastWorld.get();
  default:
    return m_pInterpolatedRaycastWorld.get();
  }
}

// ---------------------------------------------------------------------------------------------
// Proxies

bool PhysicsBase::addProxyToWorlds(PhysicsProxy* pProxy) {
  if (!pProxy) return false;
  btRigidBody* pBody = pProxy->m_pDynamicsWorldRigidBody;
  btCollisionObject* pTick = pProxy->m_pTickRaycastCollisionObject;
  btCollisionObject* pInterp = pProxy->m_pInterpolatedRaycastCollisionObject;

  // Non-finite values would poison the broadphase and every body they touch: such a proxy is
  // reported and kept out of all three worlds.
  bool bSound = true;
  // The tests add up in bSound instead of returning at the first failure, so one call reports
  // every problem of the three objects.
  if (pBody) {
    bSound &= checkObjectFinite(pBody, "p->m_pDynamicsWorldRigidBody", true);
    // A broadphase handle means the object is already in a world. Adding it again would replace
    // the handle and leave the first broadphase entry without an owner.
    if (pBody->getBroadphaseHandle() != nullptr) {
      RW_ASSERT_TEXT("p->m_pDynamicsWorldRigidBody->getBroadphaseHandle() == nullptr");
      bSound = false;
    }
    // A missing user pointer is reported but does not keep the proxy out, unlike the checks above.
    if (!pBody->getUserPointer()) RW_ASSERT_TEXT("p->m_pDynamicsWorldRigidBody->getUserPointer()");
  }
  if (pTick) {
    bSound &= checkObjectFinite(pTick, "p->m_pTickRaycastCollisionObject", false);
    if (pTick->getBroadphaseHandle() != nullptr) {
      RW_ASSERT_TEXT("p->m_pTickRaycastCollisionObject->getBroadphaseHandle() == nullptr");
      bSound = false;
    }
    if (!pTick->getUserPointer()) RW_ASSERT_TEXT("p->m_pTickRaycastCollisionObject->getUserPointer()");
  }
  if (pInterp) {
    bSound &= checkObjectFinite(pInterp, "p->m_pInterpolatedRaycastCollisionObject", false);
    if (pInterp->getBroadphaseHandle() != nullptr) {
      RW_ASSERT_TEXT("p->m_pInterpolatedRaycastCollisionObject->getBroadphaseHandle() == nullptr");
      bSound = false;
    }
    if (!pInterp->getUserPointer())
      RW_ASSERT_TEXT("p->m_pInterpolatedRaycastCollisionObject->getUserPointer()");
  }
  // Nothing has been added up to here, so a proxy enters with all of its objects or with none of
  // them.
  if (!bSound) return false;

  const int32_t iGroup = pProxy->getCollisionGroup();
  const int32_t iMask = pProxy->getCollisionMask();
  if (pBody) m_pDynamicsWorld->addRigidBody(pBody, iGroup, iMask);
  if (pTick) m_pTickRaycastWorld->addCollisionObject(pTick, iGroup, iMask);
  if (pInterp) m_pInterpolatedRaycastWorld->addCollisionObject(pInterp, iGroup, iMask);
  return true;
}

// Debris and ragdoll contact pairs hold plain pointers to objects of the tick ray-cast world. This
// makes both managers drop the pairs of one object and must run while the object still exists.
void PhysicsBase::forgetTickObject(const btCollisionObject* pObject) {
  if (g_rigworkDebrisManager) g_rigworkDebrisManager->removeWorldObject(pObject);
  if (g_rigworkRagdollManager) g_rigworkRagdollManager->removeWorldObject(pObject);
}

void PhysicsBase::removeProxyFromWorlds(PhysicsProxy* pProxy) {
  if (!pProxy) return;
  // The handle tells whether the object is in a world. Bullet clears it on removal, so a proxy
  // that was refused, only partly present or already removed passes through without effect.
  if (btRigidBody* pBody = pProxy->m_pDynamicsWorldRigidBody; pBody && pBody->getBroadphaseHandle()) {
    m_pDynamicsWorld->removeRigidBody(pBody);
  }
  if (btCollisionObject* pTick = pProxy->m_pTickRaycastCollisionObject;
      pTick && pTick->getBroadphaseHandle()) {
    // The contact pairs go before the object leaves its world, so none of them can be processed
    // against an object that is no longer there.
    forgetTickObject(pTick);
    m_pTickRaycastWorld->removeCollisionObject(pTick);
  }
  if (btCollisionObject* pInterp = pProxy->m_pInterpolatedRaycastCollisionObject;
      pInterp && pInterp->getBroadphaseHandle()) {
    m_pInterpolatedRaycastWorld->removeCollisionObject(pInterp);
  }
}

void PhysicsBase::addBodyProxyPair(const std::shared_ptr<BodyPhysicsProxy>& pProxy) {
  if (!pProxy) return;
  const int32_t iBodyId = pProxy->getBodyId();
  auto itr = std::find_if(m_vecBodyProxyPairs.begin(), m_vecBodyProxyPairs.end(),
                          [iBodyId](const auto& pair) { return pair.first == iBodyId; });
  if (itr != m_vecBodyProxyPairs.end()) {
    RW_ASSERT_TEXT("itr == m_vecBodyProxyPairs.end()");
  } else {
    // A refused proxy is not recorded, so the list holds bodies that passed the checks.
    if (!addProxyToWorlds(pProxy.get())) return;
    PhysicsProxy* pJoint = pProxy->m_pJointPieceProxy;
    // The joint piece is added only if its tick object is in no world yet; addProxyToWorlds would
    // otherwise assert and refuse it.
    if (pJoint && pJoint->m_pTickRaycastCollisionObject &&
        pJoint->m_pTickRaycastCollisionObject->getBroadphaseHandle() == nullptr) {
      addProxyToWorlds(pJoint);
    }
    m_vecBodyProxyPairs.emplace_back(iBodyId, pProxy);
  }
  // Brings the proxy's derived poses up to the current frame at once instead of leaving them until
  // the next updateInterpolatedWorld.
  pProxy->updateAfterStep(float(g_rigworkFrameTime), g_uCurrentTick, g_uTickCount,
                          std::min(g_fTickRemainder, 0.05f));
}

void PhysicsBase::removeBodyProxyPair(const std::shared_ptr<BodyPhysicsProxy>& pProxy) {
  // Matches the pointer and not the id, so a different proxy that carries the same body id is left
  // alone.
  auto it = std::find_if(m_vecBodyProxyPairs.begin(), m_vecBodyProxyPairs.end(),
                         [&](const auto& pair) { return pair.second == pProxy; });
  if (it == m_vecBodyProxyPairs.end()) {
    RW_ASSERT_TEXT("it != m_vecBodyProxyPairs.end()");
    return;
  }
  // pProxy is used again after the erase, so it has to be the caller's own pointer and not a
  // reference to an element of this vector, whose contents shift here.
  m_vecBodyProxyPairs.erase(it);
  if (pProxy->m_pJointPieceProxy) removeProxyFromWorlds(pProxy->m_pJointPieceProxy);
  removeProxyFromWorlds(pProxy.get());
}

// A linear search that returns an empty pointer for an unknown id. Queued requests rely on that to
// drop out when their body has gone.
std::shared_ptr<BodyPhysicsProxy> PhysicsBase::findBodyProxy(int32_t iBodyId) const {
  for (const auto& pair : m_vecBodyProxyPairs) {
    if (pair.first == iBodyId) return pair.second;
  }
  return {};
}

void PhysicsBase::addCharacterProxyPair(const std::shared_ptr<CharacterPhysicsProxy>& pProxy) {
  if (!pProxy) return;
  const int32_t iId = pProxy->m_iObjectId;
  auto itr = std::find_if(m_vecCharacterProxyPairs.begin(), m_vecCharacterProxyPairs.end(),
                          [iId](const auto& pair) { return pair.first == iId; });
  if (itr != m_vecCharacterProxyPairs.end()) {
    RW_ASSERT_TEXT("itr == m_vecCharacterProxyPairs.end()");
    return;
  }
  // Only the record is kept here; unlike the body and harvestable versions, this touches no world.
  // The same holds for the removal below.
  m_vecCharacterProxyPairs.emplace_back(iId, pProxy);
}

void PhysicsBase::removeCharacterProxyPair(const std::shared_ptr<CharacterPhysicsProxy>& pProxy) {
  auto it = std::find_if(m_vecCharacterProxyPairs.begin(), m_vecCharacterProxyPairs.end(),
                         [&](const auto& pair) { return pair.second == pProxy; });
  if (it == m_vecCharacterProxyPairs.end()) {
    RW_ASSERT_TEXT("it != m_vecCharacterProxyPairs.end()");
    return;
  }
  m_vecCharacterProxyPairs.erase(it);
}

void PhysicsBase::addKinematicHarvestableProxyPair(const std::shared_ptr<HarvestablePhysicsProxy>& pProxy) {
  if (!pProxy) return;
  const int32_t iId = pProxy->m_iObjectId;
  auto itr =
      std::find_if(m_vecKinematicHarvestableProxyPairs.begin(), m_vecKinematicHarvestableProxyPairs.end(),
                   [iId](const auto& pair) { return pair.first == iId; });
  if (itr != m_vecKinematicHarvestableProxyPairs.end()) {
    RW_ASSERT_TEXT("itr == m_vecKinematicHarvestableProxyPairs.end()");
    return;
  }
  // Entering the worlds comes before recording, so a refused harvestable leaves no entry behind.
  if (!addProxyToWorlds(pProxy.get())) return;
  m_vecKinematicHarvestableProxyPairs.emplace_back(iId, pProxy);
}

void PhysicsBase::removeKinematicHarvestableProxyPair(
    const std::shared_ptr<HarvestablePhysicsProxy>& pProxy) {
  // A null proxy searches for id -1, which normally finds nothing and ends in the assert.
  const int32_t iId = pProxy ? pProxy->m_iObjectId : -1;
  auto itr =
      std::find_if(m_vecKinematicHarvestableProxyPairs.begin(), m_vecKinematicHarvestableProxyPairs.end(),
                   [iId](const auto& pair) { return pair.first == iId; });
  if (itr == m_vecKinematicHarvestableProxyPairs.end()) {
    RW_ASSERT_TEXT("itr != m_vecKinematicHarvestableProxyPairs.end()");
    return;
  }
  *itr = std::move(m_vecKinematicHarvestableProxyPairs.back());
  // The last entry has been moved into the gap, which avoids shifting the rest but does not keep
  // the list's order.
  m_vecKinematicHarvestableProxyPairs.pop_back();
  removeProxyFromWorlds(pProxy.get());
}

void PhysicsBase::addAreaTrigger(AreaTrigger* pAreaTrigger) {
  if (!pAreaTrigger) return;
  btPairCachingGhostObject* pGhost = pAreaTrigger->getGhostObject();
  // The ghost is checked here because addProxyToWorlds sees the proxy's own objects and not the
  // trigger's ghost.
  const bool bFinite = checkObjectFinite(pGhost, "pAreaTrigger->getGhostObject()", false);
  if (!pGhost->getUserPointer()) RW_ASSERT_TEXT("pAreaTrigger->getGhostObject()->getUserPointer()");
  AreaTriggerProxy* pProxy = pAreaTrigger->getProxy();
  if (!pProxy || !bFinite) return;
  const int32_t iId = pProxy->m_iObjectId;
  auto itr = std::find_if(m_vecAreaTriggerProxyPairs.begin(), m_vecAreaTriggerProxyPairs.end(),
                          [iId](const auto& pair) { return pair.first == iId; });
  if (itr != m_vecAreaTriggerProxyPairs.end()) {
    RW_ASSERT_TEXT("itr == m_vecAreaTriggerProxyPairs.end()");
    return;
  }
  if (!addProxyToWorlds(pProxy)) return;
  // The ghost joins the dynamics world, where its overlaps are collected, while the proxy has just
  // been added through the common path. With the proxy first, a refusal returns before the ghost
  // is in any world.
  m_pDynamicsWorld->addCollisionObject(pGhost, CollisionFilter::AreaTrigger, pAreaTrigger->getMask());
  m_vecAreaTriggerProxyPairs.emplace_back(iId, pAreaTrigger);
}

void PhysicsBase::removeAreaTrigger(AreaTrigger* pAreaTrigger) {
  if (!pAreaTrigger || !pAreaTrigger->getProxy()) return;
  const int32_t iId = pAreaTrigger->getProxy()->m_iObjectId;
  auto itr = std::find_if(m_vecAreaTriggerProxyPairs.begin(), m_vecAreaTriggerProxyPairs.end(),
                          [iId](const auto& pair) { return pair.first == iId; });
  if (itr == m_vecAreaTriggerProxyPairs.end()) {
    RW_ASSERT_TEXT("itr != m_vecAreaTriggerProxyPairs.end()");
    return;
  }
  *itr = m_vecAreaTriggerProxyPairs.back();
  m_vecAreaTriggerProxyPairs.pop_back();
  removeProxyFromWorlds(pAreaTrigger->getProxy());
  // The ghost is not one of the proxy's objects, so removeProxyFromWorlds does not take it out.
  if (pAreaTrigger->getGhostObject()->getBroadphaseHandle()) {
    m_pDynamicsWorld->removeCollisionObject(pAreaTrigger->getGhostObject());
  }
}

bool PhysicsBase::addNonCollidingRigidBody(btRigidBody* pBody) {
  if (!pBody) return false;
  bool bSound = checkObjectFinite(pBody, "rb", true);
  if (pBody->getBroadphaseHandle() != nullptr) {
    RW_ASSERT_TEXT("rb->getBroadphaseHandle() == nullptr");
    bSound = false;
  }
  if (!pBody->getUserPointer()) RW_ASSERT_TEXT("rb->getUserPointer()");
  if (!bSound) return false;
  // With group 0 and mask 0, Bullet's default filter accepts no pair with this body, so it
  // collides with nothing but still moves under gravity and constraints. It is not recorded in any
  // list here.
  m_pDynamicsWorld->addRigidBody(pBody, 0, 0);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Requests

void PhysicsBase::queueImpulse(const PhysicsRequest& request) {
  if (!requestIsFinite(request)) return;
  // The queue depends on the calling thread's context. Trigger code gets a queue of its own, which
  // flushRequestQueue merges later; a call from any other context asserts and the impulse is
  // dropped.
  switch (tls_threadContext) {
  case ThreadContext::Synchronized:
  case ThreadContext::Logic:
  case ThreadContext::LogicSync:
    m_requestQueue_l.impulse.push_back(request);
    break;
  case ThreadContext::Trigger:
    m_triggerImpulseQueue.push_back(request);
    break;
  default:
    RW_ASSERT_TEXT("!\"Unsupported thread\"");
    break;
  }
}

void PhysicsBase::queueTorque(const PhysicsRequest& request) {
  // Near-zero torques are dropped as well: applying one would turn nothing but would still wake
  // the body.
  if (!requestIsFinite(request) || request.vector.fuzzyZero()) return;
  m_requestQueue_l.torque.push_back(request);
}

void PhysicsBase::queueGravity(float fGravity) {
  if (!std::isfinite(fGravity)) return;
  m_requestQueue_l.gravityChange.push_back(fGravity);
}

// Gravity is passed around as a positive downward strength: 10 is stored as (0, 0, -10), and the
// sign is turned back here.
float PhysicsBase::getGravity() const { return -m_pDynamicsWorld->getGravity().z(); }

// Hands over what was queued since the last call by swapping containers instead of copying. There
// is no lock, so it has to run while neither the queueing side nor tick is using the queues.
// Requests still waiting on the physics side are discarded by the clears.
void PhysicsBase::flushRequestQueue() {
  m_requestQueue_p.gravityChange.clear();
  // The physics-side list was just emptied, so the swap leaves the logic side empty, which the
  // asserts at the end confirm.
  m_requestQueue_p.gravityChange.swap(m_requestQueue_l.gravityChange);
  m_requestQueue_p.impulse.clear();
  m_requestQueue_p.impulse.swap(m_requestQueue_l.impulse);
  m_requestQueue_p.torque.clear();
  m_requestQueue_p.torque.swap(m_requestQueue_l.torque);
  // Trigger impulses are appended after the logic ones and so are applied after them.
  for (const PhysicsRequest& request : m_triggerImpulseQueue)
    m_requestQueue_p.impulse.push_back(request);
  m_triggerImpulseQueue.clear();
  RW_ASSERT(m_requestQueue_l.gravityChange.empty());
  RW_ASSERT(m_requestQueue_l.impulse.empty());
  RW_ASSERT(m_requestQueue_l.torque.empty());
}

void PhysicsBase::applyQueuedImpulse(const PhysicsRequest& request) {
  std::shared_ptr<BodyPhysicsProxy> pProxy = findBodyProxy(request.iTargetBodyId);
  // The body may have gone between queueing and now; its request is then dropped silently.
  if (!pProxy || !pProxy->m_pDynamicsWorldRigidBody) return;
  btVector3 impulse = request.vector;
  btVector3 point = request.offset;
  // World-space requests are used as they are, with the offset taken from the centre of mass.
  // Others are given in a frame attached to the body and are converted here.
  if (!request.worldSpace) {
    const btTransform body = pProxy->getWorldMatrix();
    const btMatrix3x3 rotation = body.getBasis() * request.localFrame.getBasis();
    const btVector3 centre = pProxy->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin();
    impulse = rotation * request.vector;
    // The point is found in world space, then made relative to the centre of mass. For an
    // unrotated body at (10,0,0) with its centre at (10,0,1), a frame origin of (0,0,2) and an
    // offset of (1,0,0) give (11,0,2) - (10,0,1) = (1,0,1).
    point = (body.getBasis() * request.localFrame.getOrigin() + body.getOrigin()) +
            rotation * request.offset - centre;
  }
  pProxy->applyImpulse(impulse, point);
}

void PhysicsBase::applyQueuedTorque(const PhysicsRequest& request) {
  std::shared_ptr<BodyPhysicsProxy> pProxy = findBodyProxy(request.iTargetBodyId);
  if (!pProxy || !pProxy->m_pDynamicsWorldRigidBody) return;
  btVector3 torque = request.vector;
  if (!request.worldSpace) {
    // A torque has no point of application, so the two rotations are enough and the offset is not
    // used.
    torque = pProxy->getWorldMatrix().getBasis() * request.localFrame.getBasis() * request.vector;
  }
  pProxy->m_pDynamicsWorldRigidBody->applyTorqueImpulse(torque);
  // Applying the torque impulse does not wake a sleeping body by itself. The false leaves static
  // and kinematic bodies as they are.
  pProxy->m_pDynamicsWorldRigidBody->activate(false);
}

// ---------------------------------------------------------------------------------------------
// Tick

void PhysicsBase::onInternalPreTick(btDynamicsWorld* pWorld, float) {
  // Bullet passes just the world, so the instance comes from its user info and the sub-step index
  // from m_currentSubStep, which tick sets before each step.
  auto* pPhysics = static_cast<PhysicsBase*>(pWorld->getWorldUserInfo());
  if (pPhysics && pPhysics->m_preTickCallback) pPhysics->m_preTickCallback(pPhysics->m_currentSubStep);
}

void PhysicsBase::onInternalTick(btDynamicsWorld* pWorld, float) {
  auto* pPhysics = static_cast<PhysicsBase*>(pWorld->getWorldUserInfo());
  if (pPhysics && pPhysics->m_postTickCallback) pPhysics->m_postTickCallback(pPhysics->m_currentSubStep);
}

// Reports non-finite poses and velocities but changes nothing: the results are ignored and the
// bodies stay in the world. tick calls it before and after its steps, which shows whether a bad
// value came in from outside or arose while stepping.
void PhysicsBase::assertNoNaNInPairs() const {
  for (const auto& pair : m_vecBodyProxyPairs) {
    if (pair.second->m_pDynamicsWorldRigidBody) {
      checkObjectFinite(pair.second->m_pDynamicsWorldRigidBody, "p->m_pDynamicsWorldRigidBody", true);
    }
  }
  for (const auto& pair : m_vecCharacterProxyPairs) {
    if (pair.second->m_pDynamicsWorldRigidBody) {
      checkObjectFinite(pair.second->m_pDynamicsWorldRigidBody, "p->m_pDynamicsWorldRigidBody", true);
    }
    if (pair.second->m_pTumbleBody) checkObjectFinite(pair.second->m_pTumbleBody, "p->m_pTumbleBody", true);
  }
}

void PhysicsBase::tick(float fFrameSeconds) {
  ThreadContextScope context(ThreadContext::Physics);
  if (m_physicsFrameHook) m_physicsFrameHook(fFrameSeconds);
  assertNoNaNInPairs();

  // The count is read once, so the loop length stays fixed for this call. With a count of 0
  // nothing is stepped and the queued requests are not touched.
  const uint32_t uTicks = g_uTickCount;
  for (uint32_t i = 0; i < uTicks; ++i) {
    m_currentSubStep = static_cast<int32_t>(i);
    // Each request is popped once applied, so with several ticks in a frame an impulse acts in one
    // sub-step and is not repeated in the next.
    while (!m_requestQueue_p.impulse.empty()) {
      applyQueuedImpulse(m_requestQueue_p.impulse.front());
      m_requestQueue_p.impulse.pop_front();
    }
    while (!m_requestQueue_p.torque.empty()) {
      applyQueuedTorque(m_requestQueue_p.torque.front());
      m_requestQueue_p.torque.pop_front();
    }
    // Changes are applied in the order queued, so the last one decides the gravity of the coming
    // step.
    for (float fGravity : m_requestQueue_p.gravityChange)
      m_pDynamicsWorld->setGravity(btVector3(0, 0, -fGravity));
    m_requestQueue_p.gravityChange.clear();

    m_pDynamicsWorld->stepFixed(kTickSeconds);

    // With more than one tick, the first step is announced through m_tickEvent and this thread
    // then blocks until g_logicSyncEvent is set; the remaining steps wait for that. A frame with a
    // single tick skips the exchange.
    if (i == 0 && uTicks > 1) {
      m_tickEvent.set();
      g_logicSyncEvent.wait();
      m_tickEvent.reset();
    }

    if (m_pWorldTunnelCatcher && m_pWorldTunnelCatcher->m_pCollisionObject) {
      std::set<int32_t> setHandled;
      rescueTunnelledObjects(m_pWorldTunnelCatcher.get(), setHandled);
    }
    // One set is passed to all cell catchers of this sub-step, so what one of them records is
    // visible to the next. The world catcher has a separate set, and both start empty in each
    // sub-step.
    std::set<int32_t> setHandledByCells;
    for (auto& entry : m_mapCellTunnelCatchers) {
      if (entry.second && entry.second->m_pCollisionObject) {
        rescueTunnelledObjects(entry.second.get(), setHandledByCells);
      }
    }
  }
  assertNoNaNInPairs();
}

// ---------------------------------------------------------------------------------------------
// Interpolation

void PhysicsBase::updateInterpolatedWorld() {
  const double dFrameSeconds = g_rigworkFrameTime;
  const uint32_t uTickCounter = g_uCurrentTick;
  const uint32_t uTicks = g_uTickCount;
  // The cap equals two ticks, so after a long stall a remainder of 0.08 s counts as 0.05 s and
  // poses are not carried further ahead.
  const float fLeftover = std::min(g_fTickRemainder, 0.05f);

  // A grain of 1 makes each proxy its own chunk. A chunk touches its own entry, and the list must
  // not change until the loop returns.
  physics::parallelRange(0, static_cast<int>(m_vecBodyProxyPairs.size()), 1, [&](int iBegin, int iEnd) {
    for (int i = iBegin; i < iEnd; ++i) {
      m_vecBodyProxyPairs[static_cast<size_t>(i)].second->updateAfterStep(float(dFrameSeconds), uTickCounter,
                                                                          uTicks, fLeftover);
    }
  });
  physics::parallelRange(
      0, static_cast<int>(m_vecKinematicHarvestableProxyPairs.size()), 1, [&](int iBegin, int iEnd) {
        for (int i = iBegin; i < iEnd; ++i) {
          HarvestablePhysicsProxy* pProxy =
              m_vecKinematicHarvestableProxyPairs[static_cast<size_t>(i)].second.get();
          if (!pProxy->m_pInterpolatedRaycastCollisionObject) continue;
          btTransform drawn;
          // The pose is moved along its velocities by the leftover minus one tick. A leftover of
          // 0.01 s gives -0.015 s, a pose behind the tick's; the capped 0.05 s gives 0.025 s, one
          // tick ahead.
          btTransformUtil::integrateTransform(pProxy->m_currentTransform, pProxy->m_linearVelocity,
                                              pProxy->m_angularVelocity, fLeftover - kTickSeconds, drawn);
          pProxy->m_pInterpolatedRaycastCollisionObject->setWorldTransform(drawn);
          pProxy->m_pInterpolatedRaycastCollisionObject->setWorldTransform(
              drawn); // bumps its update revision
        }
      });
  // Characters update their tumble bodies and ray-cast copies themselves, as the synchronised
  // side would, through their holder; a character already removed this frame still gets its update.
  const ProxyResolver& characters = getProxyResolver(PhysicsProxyType::Character);
  const ProxyFrame frame{dFrameSeconds, uTickCounter, uTicks, fLeftover};
  physics::parallelRange(0, static_cast<int>(m_vecCharacterProxyPairs.size()), 1, [&](int iBegin, int iEnd) {
    for (int i = iBegin; i < iEnd; ++i) {
      if (!characters.fnInterpolate) return;
      // The context belongs to the thread, and workers do not inherit it from the caller, so it is
      // set inside the loop body.
      ThreadContextScope context(ThreadContext::Synchronized);
      characters.fnInterpolate(m_vecCharacterProxyPairs[static_cast<size_t>(i)].second->m_iObjectId, frame);
    }
  });
  // The AABBs are computed from the poses written above, so this waits until those loops have
  // returned. The two jobs work on different worlds and can run at the same time.
  physics::parallelInvoke([this] { refreshTickRaycastAabbs(); },
                          [this] { refreshInterpolatedRaycastAabbs(); });
}

void PhysicsBase::refreshTickRaycastAabbs() {
  // Without a tick in this frame the tick poses have not moved and their AABBs still hold. The
  // interpolated world has no such shortcut because its poses change with the leftover time too.
  if (g_uTickCount == 0) return;
  btCollisionWorld* pWorld = m_pTickRaycastWorld.get();
  auto refresh = [pWorld](btCollisionObject* pObject) {
    // An object outside the world has no broadphase handle, and updateSingleAabb would follow that
    // null pointer.
    if (pObject && pObject->getBroadphaseHandle()) pWorld->updateSingleAabb(pObject);
  };
  for (auto& pair : m_vecBodyProxyPairs) {
    refresh(pair.second->m_pTickRaycastCollisionObject);
    if (pair.second->m_pJointPieceProxy) {
      refresh(pair.second->m_pJointPieceProxy->m_pTickRaycastCollisionObject);
    }
  }
  for (auto& pair : m_vecCharacterProxyPairs) {
    if (pair.second->m_pTickRaycastCollisionObject &&
        pair.second->m_pTickRaycastCollisionObject->getBroadphaseHandle()) {
      // The second object is looked at only when the first is in the world.
      refresh(pair.second->m_pTickRaycastCollisionObject);
      refresh(pair.second->m_pTickRaycastCollisionObject2);
    }
  }
  for (auto& pair : m_vecKinematicHarvestableProxyPairs)
    refresh(pair.second->m_pTickRaycastCollisionObject);
  for (auto& pair : m_vecAreaTriggerProxyPairs) {
    if (pair.second->getProxy()) refresh(pair.second->getProxy()->m_pTickRaycastCollisionObject);
  }
}

void PhysicsBase::refreshInterpolatedRaycastAabbs() {
  btCollisionWorld* pWorld = m_pInterpolatedRaycastWorld.get();
  auto refresh = [pWorld](btCollisionObject* pObject) {
    if (pObject && pObject->getBroadphaseHandle()) pWorld->updateSingleAabb(pObject);
  };
  for (auto& pair : m_vecBodyProxyPairs)
    refresh(pair.second->m_pInterpolatedRaycastCollisionObject);
  for (auto& pair : m_vecCharacterProxyPairs) {
    if (pair.second->m_pInterpolatedRaycastCollisionObject &&
        pair.second->m_pInterpolatedRaycastCollisionObject->getBroadphaseHandle()) {
      refresh(pair.second->m_pInterpolatedRaycastCollisionObject);
      refresh(pair.second->m_pInterpolatedRaycastCollisionObject2);
    }
  }
  for (auto& pair : m_vecKinematicHarvestableProxyPairs)
    refresh(pair.second->m_pInterpolatedRaycastCollisionObject);
}

// ---------------------------------------------------------------------------------------------
// Object keys

void PhysicsObjectKey::fromProxy(PhysicsObjectKey& key, const PhysicsProxy* pProxy) {
  // Only the fields that identify the given type are written, so the caller should pass a freshly
  // initialised key, or old values remain in the others. A null proxy leaves the key as it was.
  if (!pProxy) return;
  switch (pProxy->getType()) {
  case PhysicsProxyType::Limiter:
  case PhysicsProxyType::VoxelTerrain:
    // These two types are identified by their address. findProxy has no case for them and returns
    // null, so such a key serves for comparison and not for lookup.
    key.pProxy = pProxy;
    break;
  case PhysicsProxyType::TerrainSurface: {
    const auto* pSurface = static_cast<const TerrainSurfacePhysicsProxy*>(pProxy);
    // Cell coordinates can be negative and wrap in the cast: -1 becomes 4294967295. Cells repeat
    // between worlds, so the world id is part of the key.
    key.objectId = static_cast<uint32_t>(pSurface->m_iCellX);
    key.childIndex = static_cast<uint32_t>(pSurface->m_iCellY);
    key.worldId = pProxy->m_uWorldId;
    break;
  }
  case PhysicsProxyType::TerrainAsset:
    key.assetId = static_cast<const TerrainAssetPhysicsProxy*>(pProxy)->m_arrAssetId;
    break;
  case PhysicsProxyType::Lift: {
    const auto* pLift = static_cast<const LiftPhysicsProxy*>(pProxy);
    key.objectId = pLift->m_uLiftId;
    key.childIndex = pLift->m_uPart;
    break;
  }
  case PhysicsProxyType::Body:
  case PhysicsProxyType::Character:
  case PhysicsProxyType::Harvestable:
  case PhysicsProxyType::AreaTrigger:
  case PhysicsProxyType::Joint:
    key.objectId = static_cast<uint32_t>(pProxy->m_iObjectId);
    break;
  default:
    break;
  }
}

// The reverse of fromProxy: looks the object up again by its id, so a key kept after the object
// has gone gives null instead of a stale pointer. The result is a plain pointer that does not keep
// the proxy alive.
PhysicsProxy* PhysicsObjectKey::findProxy(const PhysicsObjectKey& key, PhysicsProxyType type) {
  switch (type) {
  case PhysicsProxyType::TerrainAsset:
    return g_rigworkMaterialIdManager
               ? g_rigworkMaterialIdManager->findAssetMaterial(Uuid::fromBytes(key.assetId.data())).get()
               : nullptr;
  case PhysicsProxyType::TerrainSurface: {
    // The surface of the key's cell in the key's world; worlds sit above physics.
    const ProxyResolver& resolver = getProxyResolver(type);
    // A type whose holder has registered no lookup function gives null, the same answer as an
    // unknown cell.
    return resolver.fnFindInWorld ? resolver.fnFindInWorld(key.worldId, key.objectId, key.childIndex)
                                  : nullptr;
  }
  case PhysicsProxyType::Lift: {
    const std::shared_ptr<Lift> pLift =
        g_rigworkLiftManager ? g_rigworkLiftManager->getLift(key.objectId) : nullptr;
    if (!pLift) return nullptr;
    // Any non-zero child index means the platform, and 0 means the base.
    return key.childIndex != 0 ? pLift->getPlatformProxy().get() : pLift->getBaseProxy().get();
  }
  case PhysicsProxyType::AreaTrigger: {
    AreaTrigger* pTrigger =
        g_rigworkAreaTriggerManager ? g_rigworkAreaTriggerManager->findAreaTrigger(key.objectId) : nullptr;
    return pTrigger ? pTrigger->getProxy() : nullptr;
  }
  case PhysicsProxyType::Body:
  case PhysicsProxyType::Character:
  case PhysicsProxyType::Joint:
  case PhysicsProxyType::Harvestable: {
    // Held above physics: found through the row their holder registered.
    const ProxyResolver& resolver = getProxyResolver(type);
    return resolver.fnFind ? resolver.fnFind(key.objectId) : nullptr;
  }
  default:
    return nullptr;
  }
}
