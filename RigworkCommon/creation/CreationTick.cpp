// The creation manager's tick and the passes around the physics steps and the frame: the host's
// fall check and unloading, the records brought up to date and queued for the users, the joints'
// stretching pieces.
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "creation/ShapeGroup.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "renderer/CreationRendering.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>

#include <algorithm>
#include <cmath>

namespace {
// Unique id kind of creation ids.
constexpr uint32_t kCreationIdKind = 13;

// On the host every object the tick visits goes to every user once it was ever marked changed.
template <typename Object> void queueForUsers(NetObjManager* pNet, const std::shared_ptr<Object>& pObject) {
  if (pNet && pObject && pObject->getRevision() != 0) pNet->queueForEveryUser(pObject);
}
} // namespace

Aabb CreationManager::computeBodyAabb(const RigidBody& body) const {
  Aabb bounds;
  for (const std::shared_ptr<ChildShape>& pShape : getBodyChildShapes(body.getBodyId())) {
    Vec3i min, max;
    pShape->getCellBounds(min, max);
    for (int i = 0; i < 8; ++i) {
      const Vec3 local((i & 1 ? max.x : min.x) * 0.25f, (i & 2 ? max.y : min.y) * 0.25f,
                       (i & 4 ? max.z : min.z) * 0.25f);
      const Vec3 world = body.getGridRotation() * local + body.getGridOrigin();
      bounds.merge(Aabb::fromMinMax(world, world));
    }
  }
  return bounds;
}

// ---- the tick -------------------------------------------------------------------------------

void CreationManager::tick(uint32_t uTickCount) {
  if (uTickCount == 0) RW_ASSERT_TEXT("uTickCount > 0");
  const bool bServer = SharedCore::isServer();
  NetObjManager* pNet = g_rigworkNetObjManager;

  // The regions reported by the last tick were there for the frame in between.
  for (auto& [uWorldId, vecRegions] : m_mapChangedStaticRegions)
    vecRegions.clear();
  if (g_rigworkCreationRendering)
    for (const auto& [uWorldId, pRendering] : g_rigworkCreationRendering->getWorldInstances())
      pRendering->clearChangedRegions();
  // 1-4: the host's periodic checks and the creations that left the loaded areas.
  if (bServer) {
    m_iFallCheckCountdown -= int32_t(uTickCount);
    if (m_iFallCheckCountdown < 1) {
      m_iFallCheckCountdown += 2400;
      destroyFallenBodies();
    }
    updateLoadedAreas();
    unloadCreations();
  }
  // 5: the split checks that finished.
  collectSplitChecks();

  // 6-9: the bodies whose physics is behind, and their creations.
  tickChangedBodies(bServer, pNet);
  // 10: the controllers.
  tickControllers(uTickCount, bServer, pNet);
  // 11: the joints' outdated constraints and instances; the joints that go.
  tickJointReleases(bServer, pNet);
  // 12-13: the bodies, and the creations they make up.
  tickBodies(bServer, pNet);
  // 14: the child shapes noted since the last tick, in id order.
  tickShapes(bServer, pNet);

  // 15: the joints' constraints and instances.
  for (auto& [uId, state] : m_mapJointState) {
    updateJointState(state);
    addJointCollision(state);
  }

  // 16: the stretching joint pieces follow the simulation.
  for (auto& [iId, state] : m_mapBodyState)
    if (state.pProxy && state.pProxy->m_pBodyJointProxy) stretchJointPieces(*state.pProxy);

  // 17: the shape groups.
  for (auto it = m_mapShapeGroups.begin(); it != m_mapShapeGroups.end();) {
    const std::shared_ptr<ShapeGroup> pGroup = it->second;
    if (bServer) queueForUsers(pNet, pGroup);
    it = pGroup->getRevision() < 0 ? m_mapShapeGroups.erase(it) : std::next(it);
  }
}

void CreationManager::tickChangedBodies(bool bServer, NetObjManager* pNet) {
  // 6: the bodies to make dynamic and the bodies whose physics is behind their revision.
  std::set<std::shared_ptr<RigidBody>> setMakeDynamic, setChanged;
  for (auto& [iId, state] : m_mapBodyState) {
    RigidBody& body = *state.pBody;
    if (body.isGhostBody()) continue;
    if (bServer && body.isStaticBody() && body.m_iLiftId == 0) {
      setMakeDynamic.insert(state.pBody);
      continue;
    }
    const bool bChanged =
        state.iProxyRevision != 0 ? state.iProxyRevision != body.getRevision() : body.getRevision() > 0;
    if (!bChanged) continue;
    setChanged.insert(state.pBody);
    if (!bServer) continue;
    body.setJointsChanged();
    auto itCreation = m_mapCreations.find(body.m_iCreationId);
    if (itCreation != m_mapCreations.end())
      for (int32_t iMember : itCreation->second.m_vecBodies)
        if (std::shared_ptr<RigidBody> pMember = getBody(iMember)) setChanged.insert(pMember);
  }
  // 7: a static body whose lift went becomes dynamic.
  for (const std::shared_ptr<RigidBody>& pBody : setMakeDynamic) {
    std::shared_ptr<RigidBody> pNew =
        convertBody(pBody, false, pBody->getGridOrigin(), pBody->getGridRotation());
    if (!pNew) continue;
    if (!pBody->wantsDestroyOrUnload()) pBody->setWantsDestroy();
    queueForUsers(pNet, pBody);
    auto it = m_mapBodyState.find(pBody->getBodyId());
    if (it != m_mapBodyState.end()) {
      releaseBodyPhysics(it->second);
      removeBodyState(pBody->getBodyId());
    }
    pBody->releaseChildShapes();
    setChanged.erase(pBody);
    setChanged.insert(pNew);
    pNew->setJointsChanged();
  }
  // 8: their bounds.
  for (const std::shared_ptr<RigidBody>& pBody : setChanged)
    if (pBody->getRevision() >= 0) {
      auto it = m_mapBodyState.find(pBody->getBodyId());
      if (it != m_mapBodyState.end()) it->second.worldAabb = computeBodyAabb(*pBody);
      pBody->recalculateLocalAabb();
    }
  // 9: one new creation id for every group of jointed bodies among them.
  while (!setChanged.empty()) {
    std::set<std::shared_ptr<RigidBody>> setConnected;
    collectConnectedBodies(*setChanged.begin(), setConnected);
    setConnected.insert(*setChanged.begin());
    const int32_t iCreationId = g_rigworkUniqueIdProvider
                                    ? g_rigworkUniqueIdProvider->getNextId(kCreationIdKind)
                                    : (*setChanged.begin())->getBodyId();
    for (const std::shared_ptr<RigidBody>& pBody : setConnected) {
      pBody->m_iCreationId = iCreationId;
      setChanged.erase(pBody);
    }
  }
}

void CreationManager::tickControllers(uint32_t uTickCount, bool bServer, NetObjManager* pNet) {
  const CreationControllerHooks& controllerHooks = getCreationControllerHooks();
  std::vector<uint32_t> vecGone;
  for (auto& [uId, state] : m_mapControllerState) {
    if (controllerHooks.fnUpdateTick) controllerHooks.fnUpdateTick(*state.pController, uTickCount);
    updateControllerState(state);
    const int32_t iRevision = state.pObject->getRevision();
    if (iRevision < 0) {
      if (controllerHooks.fnRelease) controllerHooks.fnRelease(*state.pController, state.uWorldId);
      vecGone.push_back(uId);
    }
    if (bServer) {
      if (iRevision != -2 && iRevision >= 0 && controllerHooks.fnCheckCreationChanged)
        controllerHooks.fnCheckCreationChanged(*state.pController);
      queueForUsers(pNet, state.pObject);
    }
  }
  for (uint32_t uId : vecGone) {
    if (m_mapControllerState.erase(uId) == 0) RW_ASSERT_TEXT("bRemoved");
    m_mapControllers.erase(uId);
    m_uControllersRevision = nextControllersRevision();
  }
}

void CreationManager::tickJointReleases(bool bServer, NetObjManager* pNet) {
  std::vector<uint32_t> vecGone;
  for (auto& [uId, state] : m_mapJointState) {
    removeJointCollision(state.pJoint);
    if (state.pJoint->getRevision() < 0) vecGone.push_back(uId);
    releaseJointState(state);
    if (bServer) queueForUsers(pNet, state.pJoint);
  }
  for (uint32_t uId : vecGone)
    removeJointState(uId);
}

void CreationManager::tickBodies(bool bServer, NetObjManager* pNet) {
  m_mapCreations.clear();
  std::vector<int32_t> vecGoneBodies;
  for (auto& [iId, state] : m_mapBodyState) {
    RigidBody& body = *state.pBody;
    updateBodyState(state);
    if (body.getRevision() < 0) {
      vecGoneBodies.push_back(iId);
    } else if (!getBodyChildShapes(iId).empty()) {
      if (body.isDynamicBody() && !state.pProxy && getCreationPhysicsHooks().fnCreateBodyProxy)
        RW_ASSERT_TEXT("Proxy not found!");
      if (!body.isGhostBody()) {
        Creation& creation = m_mapCreations[body.m_iCreationId];
        creation.m_uWorldId = body.getWorldId();
        creation.m_aabb.merge(state.worldAabb);
        if (creation.m_aabb.m_uState == Aabb::Finite && (creation.m_aabb.m_min.x > creation.m_aabb.m_max.x ||
                                                         creation.m_aabb.m_min.y > creation.m_aabb.m_max.y ||
                                                         creation.m_aabb.m_min.z > creation.m_aabb.m_max.z))
          RW_ASSERT_TEXT("creation.m_aabb.m_vMin.x <= creation.m_aabb.m_vMax.x");
        creation.m_vecBodies.push_back(iId);
      }
    }
    if (bServer) queueForUsers(pNet, state.pBody);
  }
  for (int32_t iId : vecGoneBodies) {
    if (const BodyState* pState = findBodyState(iId)) pState->pBody->releaseChildShapes();
    removeBodyState(iId);
  }
}

void CreationManager::stretchJointPieces(BodyPhysicsProxy& proxy) const {
  BodyJointPhysicsProxy& pieces = *proxy.m_pBodyJointProxy;
  if (!pieces.m_pCompound) return;
  // A body's frame as the last tick left it.
  auto tickFrame = [](const BodyPhysicsProxy& p) {
    return p.m_pTickRaycastCollisionObject->getWorldTransform() * p.m_localOffset;
  };
  // Bullet cannot scale a shape to nothing: ends pushed through each other keep a thin piece.
  constexpr float kShortestPiece = 0.01f;
  btCompoundShape& compound = *pieces.m_pCompound;
  bool bMoved = false;
  for (int i = 0; i < compound.getNumChildShapes(); ++i) {
    std::shared_ptr<Joint> pJoint = pieces.getJoint(i);
    if (!pJoint || !pJoint->isStretchable()) continue;
    const int32_t iCells = pJoint->getLengthInCells();
    float fLength = float(iCells) * 0.25f;
    if (pJoint->isComplete() && proxy.m_pTickRaycastCollisionObject) {
      std::shared_ptr<ChildShape> pShapeB = getChildShape(pJoint->m_uShapeBId);
      std::shared_ptr<RigidBody> pBodyB = pShapeB ? pShapeB->getBody() : nullptr;
      std::shared_ptr<BodyPhysicsProxy> pProxyB = pBodyB ? getBodyProxy(pBodyB->getBodyId()) : nullptr;
      if (pProxyB && pProxyB->m_pTickRaycastCollisionObject) {
        const float fMeasured = pJoint->getCurrentLength(tickFrame(proxy), tickFrame(*pProxyB));
        if (std::isfinite(fMeasured)) fLength = fMeasured;
      }
    }
    fLength = std::max(fLength, kShortestPiece);
    compound.getChildShape(i)->setLocalScaling(btVector3(1.0f, 1.0f, 4.0f * fLength));
    btTransform local;
    if (!pJoint->getLocalTransform(local)) continue;
    const Vec3i& z = pJoint->m_zAxisA;
    local.setOrigin(local.getOrigin() + btVector3(float(z.x), float(z.y), float(z.z)) *
                                            ((fLength + 0.012f - float(iCells) * 0.25f) * 0.5f));
    compound.updateChildTransform(i, proxy.m_localOffset * local, false);
    bMoved = true;
  }
  if (bMoved) compound.recalculateLocalAabb();
}

void CreationManager::destroyFallenBodies() {
  std::vector<std::shared_ptr<RigidBody>> vecFallen;
  for (const auto& [iId, state] : m_mapBodyState) {
    const RigidBody& body = *state.pBody;
    if (body.getRevision() < 0 || !body.isDynamicBody()) continue;
    const float fZ = state.pProxy ? state.pProxy->getWorldMatrix().getOrigin().z() : body.getGridOrigin().z;
    if (fZ < -512.0f) vecFallen.push_back(state.pBody);
  }
  for (const std::shared_ptr<RigidBody>& pBody : vecFallen) {
    const std::vector<std::shared_ptr<ChildShape>> vecShapes = getBodyChildShapes(pBody->getBodyId());
    for (const std::shared_ptr<ChildShape>& pShape : vecShapes) {
      std::set<std::shared_ptr<Joint>> setJoints;
      removeShape(pBody, pShape->getId(), setJoints);
    }
    if (!pBody->wantsDestroyOrUnload()) pBody->setWantsDestroy();
  }
}

void CreationManager::updateLoadedAreas() {
  if (m_uLoadedAreasTick >= g_uCurrentTick) return;
  m_uLoadedAreasTick = g_uCurrentTick;
  m_vecLoadedAreas = LoadedAreas::build(m_vecLoadedCells);
  // Only worlds whose cells are streamed (that ever had entries) unload their creations: a world
  // the world code never entered would otherwise lose everything at once. A world whose last cell
  // went keeps unloading them: their ground is gone with the cells.
  for (const LoadedCell& cell : m_vecLoadedCells)
    m_setStreamedWorlds.insert(cell.uWorldId);
  for (const auto& [iCreationId, creation] : m_mapCreations) {
    if (!m_setStreamedWorlds.count(creation.m_uWorldId)) continue;
    if (LoadedAreas::keepsLoaded(m_vecLoadedAreas, creation.m_uWorldId, creation.m_aabb)) continue;
    bool bKept = false;
    for (int32_t iBodyId : creation.m_vecBodies) {
      std::shared_ptr<RigidBody> pBody = getBody(iBodyId, true);
      if (pBody && (pBody->isOnLift() || pBody->wantsDestruction())) {
        bKept = true;
        break;
      }
    }
    if (bKept) continue;
    m_vecUnloadCreations.push_back(iCreationId);
    // A creation made where no cell is loaded (a script's placement beside a cell that has not
    // loaded yet) goes at once: it is not there when that cell loads later, so it is told.
    bool bJustMade = false;
    for (int32_t iBodyId : creation.m_vecBodies) {
      auto it = m_mapBodyState.find(iBodyId);
      if (it != m_mapBodyState.end() && it->second.uAddedTick + 1 >= g_uCurrentTick) bJustMade = true;
    }
    if (bJustMade)
      RW_LOG_WARNING("Creation ", iCreationId, " made at (", creation.m_aabb.m_min.x, ", ",
                     creation.m_aabb.m_min.y, ", ", creation.m_aabb.m_min.z, ") in world ",
                     creation.m_uWorldId,
                     " lies outside the loaded cells and is unloaded the tick it was made");
  }
}

void CreationManager::unloadObject(const std::shared_ptr<NetObj>& pObject) {
  if (!pObject || pObject->wantsDestroyOrUnload()) return;
  pObject->setWantsUnload();
  if (g_rigworkNetObjManager) g_rigworkNetObjManager->writeUnloadedObject(pObject);
}

void CreationManager::unloadController(uint32_t uControllerId) {
  auto it = m_mapControllerState.find(uControllerId);
  if (it == m_mapControllerState.end() || it->second.pObject->wantsDestroyOrUnload()) return;
  unloadObject(it->second.pObject);
  const CreationControllerHooks& hooks = getCreationControllerHooks();
  if (hooks.fnUnload) hooks.fnUnload(*it->second.pController);
}

void CreationManager::unloadCreations() {
  for (int32_t iCreationId : m_vecUnloadCreations) {
    auto itCreation = m_mapCreations.find(iCreationId);
    if (itCreation == m_mapCreations.end()) {
      RW_ASSERT_TEXT("itr != m_mapCreations.end()");
      continue;
    }
    for (int32_t iBodyId : itCreation->second.m_vecBodies) {
      std::shared_ptr<RigidBody> pBody = getBody(iBodyId);
      if (!pBody) {
        RW_ASSERT_TEXT("Unloaded creation body not found");
        continue;
      }
      unloadObject(pBody);
      for (const std::shared_ptr<ChildShape>& pShape : getBodyChildShapes(iBodyId)) {
        unloadObject(pShape);
        if (pShape->m_uControllerId != 0) unloadController(pShape->m_uControllerId);
        for (uint32_t uJointId : getHostedJoints(*pShape)) {
          std::shared_ptr<Joint> pJoint = getJoint(uJointId);
          if (!pJoint) continue;
          unloadObject(pJoint);
          if (pJoint->m_uControllerId != 0) unloadController(pJoint->m_uControllerId);
        }
        if (pShape->m_bShapeGroupRoot && pShape->m_iShapeGroupId != -1)
          if (std::shared_ptr<ShapeGroup> pGroup = getShapeGroup(pShape->m_iShapeGroupId))
            unloadObject(pGroup);
      }
    }
  }
  m_vecUnloadCreations.clear();
}

void CreationManager::prePhysicsTick(uint16_t uWorldId, uint32_t uClientTick) {
  if (!SharedCore::isServer())
    for (const auto& [iId, state] : m_mapBodyState) {
      if (state.pBody->getWorldId() != uWorldId || !state.pBody->isDynamicBody()) continue;
      static_cast<DynamicBody&>(*state.pBody).applyTickState(uClientTick);
    }
  const CreationControllerHooks& controllers = getCreationControllerHooks();
  if (m_pControllerPasses)
    m_pControllerPasses->prePhysicsTick(uWorldId);
  else if (controllers.fnPrePhysicsTick)
    for (auto& [uId, state] : m_mapControllerState)
      if (state.uWorldId == uWorldId) controllers.fnPrePhysicsTick(*state.pController);
  const CreationPhysicsHooks& physics = getCreationPhysicsHooks();
  if (physics.fnJointPreStep)
    for (auto& [uId, state] : m_mapJointState)
      if (state.uWorldId == uWorldId) physics.fnJointPreStep(*state.pJoint);
}

void CreationManager::postPhysicsTick(uint16_t uWorldId) {
  const CreationPhysicsHooks& physics = getCreationPhysicsHooks();
  if (!physics.fnJointPostStep) return;
  for (auto& [uId, state] : m_mapJointState) {
    std::shared_ptr<RigidBody> pBodyA = state.pJoint->getBodyA();
    if (pBodyA && pBodyA->getWorldId() == uWorldId) physics.fnJointPostStep(*state.pJoint);
  }
}

void CreationManager::frameUpdate(double dFrameSeconds, uint32_t uTickCount) {
  // On the host a moving body's grid frame follows its physics after the frame's steps, so that
  // what is placed, removed or woken around it between the steps lands where the body now is.
  // Only where proxies are made at all: without a physics side no body has one.
  // A body added since the last tick has no physics to follow yet: its proxy comes with the next.
  if (SharedCore::isServer() && uTickCount != 0 && getCreationPhysicsHooks().fnCreateBodyProxy)
    for (auto& [iId, state] : m_mapBodyState)
      if (state.pBody->getRevision() >= 0 && state.pProxy) state.pBody->syncFromPhysics();
  const CreationControllerHooks& controllers = getCreationControllerHooks();
  if (m_pControllerPasses)
    m_pControllerPasses->frameUpdate(uTickCount);
  else if (controllers.fnFrameUpdate)
    for (auto& [uId, state] : m_mapControllerState)
      controllers.fnFrameUpdate(*state.pController, uTickCount);
  // What the joints show and sound like, on the drawn poses of their bodies.
  for (auto& [uId, state] : m_mapJointState) {
    Joint& joint = *state.pJoint;
    const std::shared_ptr<RigidBody> pBodyA = joint.getBodyA();
    const std::shared_ptr<RigidBody> pBodyB = joint.getBodyB();
    const std::shared_ptr<BodyPhysicsProxy> pProxyA = pBodyA ? getBodyProxy(pBodyA->getBodyId()) : nullptr;
    const std::shared_ptr<BodyPhysicsProxy> pProxyB = pBodyB ? getBodyProxy(pBodyB->getBodyId()) : nullptr;
    joint.frameUpdate(float(dFrameSeconds), state.pProxy.get(), pProxyA.get(), pProxyB.get());
  }
}
