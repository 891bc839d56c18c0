#include "creation/CreationManager.h"

#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/ProxyResolvers.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/task/ThreadContext.h"
#include "creation/ChildShape.h"
#include "creation/CreationContactMaterials.h"
#include "creation/ShapeGroup.h"
#include "creation/SplitCheckQueue.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
// Only for the controllers' NetObj base: the controller classes themselves live above this library.
#include "core/net/SharedCore.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"

#include <algorithm>
#include <deque>

CreationManager* g_rigworkCreationManager = nullptr;

namespace {

// Host: an object registered before anything marked it changed is new to every user.
void markNew(NetObj& object) {
  if (SharedCore::isServer() && object.getRevision() == 0) object.setChanged();
}

// Host: a removed object is destroyed for every user (unless it is being unloaded).
bool markRemoved(NetObj& object) {
  if (!SharedCore::isServer()) return false;
  if (!object.wantsDestroyOrUnload()) object.setWantsDestroy();
  return true;
}

} // namespace

namespace {
CreationContactMaterials s_contactMaterials;
} // namespace

CreationManager::CreationManager() {
  RW_ASSERT(g_rigworkCreationManager == nullptr);
  g_rigworkCreationManager = this;
  // Nothing in the program starts the creations yet: the contact callback gets its materials from
  // the creations as soon as there are creations.
  BodyHooks hooks;
  hooks.pContactMaterials = &s_contactMaterials;
  hooks.fnBodyBounds = [](const RigidBody& body) {
    return g_rigworkCreationManager ? g_rigworkCreationManager->getCreationBounds(body) : NullAabb;
  };
  hooks.fnBodyProxy = [](const RigidBody& body) -> BodyPhysicsProxy* {
    return g_rigworkCreationManager ? g_rigworkCreationManager->getBodyProxy(body.getBodyId()).get()
                                    : nullptr;
  };
  hooks.fnLinkJoint = [](Joint& joint, bool bAttach) {
    if (!g_rigworkCreationManager) return;
    if (bAttach)
      g_rigworkCreationManager->linkJoint(joint);
    else
      g_rigworkCreationManager->unlinkJoint(joint);
  };
  hooks.fnFindJoint = [](uint32_t uJointId) -> std::shared_ptr<Joint> {
    return g_rigworkCreationManager ? g_rigworkCreationManager->getJoint(uJointId) : nullptr;
  };
  hooks.fnConnectedBodies = [](int32_t iBodyId, std::set<int32_t>& setBodies, bool& bAnyStatic) {
    if (!g_rigworkCreationManager) return false;
    std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(iBodyId);
    if (!pBody || pBody->wantsDestroyOrUnload()) return false;
    std::set<std::shared_ptr<RigidBody>> setConnected;
    g_rigworkCreationManager->collectConnectedBodies(pBody, setConnected);
    for (const std::shared_ptr<RigidBody>& pConnected : setConnected) {
      setBodies.insert(pConnected->getBodyId());
      bAnyStatic |= pConnected->isStatic();
    }
    return true;
  };
  hooks.fnConvertBody = [](const std::shared_ptr<RigidBody>& pBody, bool bStatic, const Vec3& gridOrigin,
                           const Quat& gridRotation) -> std::shared_ptr<RigidBody> {
    return g_rigworkCreationManager
               ? g_rigworkCreationManager->convertBody(pBody, bStatic, gridOrigin, gridRotation)
               : nullptr;
  };
  hooks.fnDismantleBody = [](const std::shared_ptr<RigidBody>& pBody, std::set<int32_t>& setGroups,
                             const std::function<void(const Vec3i&, const Vec3i&)>& fnShapeGone) {
    if (g_rigworkCreationManager) g_rigworkCreationManager->dismantleBody(pBody, setGroups, fnShapeGone);
  };
  hooks.fnDestroyShapeGroup = [](int32_t iGroupId) {
    if (g_rigworkCreationManager && g_rigworkCreationManager->getShapeGroup(iGroupId))
      g_rigworkCreationManager->destroyShapeGroup(iGroupId);
  };
  hooks.fnCollectConnected = [](const std::shared_ptr<RigidBody>& pBody,
                                std::set<std::shared_ptr<RigidBody>>& setOut) {
    if (g_rigworkCreationManager) g_rigworkCreationManager->collectConnectedBodies(pBody, setOut);
  };
  hooks.fnShapeCells = [](int32_t iBodyId) {
    std::vector<std::pair<Vec3i, Vec3i>> vecCells;
    if (!g_rigworkCreationManager) return vecCells;
    for (const std::shared_ptr<ChildShape>& pShape : g_rigworkCreationManager->getBodyChildShapes(iBodyId)) {
      Vec3i min, max;
      pShape->getCellBounds(min, max);
      vecCells.emplace_back(min, max);
    }
    return vecCells;
  };
  setBodyHooks(hooks);
  // The physics layer finds body and joint proxies by id through us.
  ProxyResolver bodies;
  bodies.fnFind = [](uint32_t uBodyId) -> PhysicsProxy* {
    return g_rigworkCreationManager
               ? g_rigworkCreationManager->getBodyProxy(static_cast<int32_t>(uBodyId)).get()
               : nullptr;
  };
  setProxyResolver(PhysicsProxyType::Body, bodies);
  ProxyResolver joints;
  joints.fnFind = [](uint32_t uJointId) -> PhysicsProxy* {
    return g_rigworkCreationManager ? g_rigworkCreationManager->getJointProxy(uJointId).get() : nullptr;
  };
  setProxyResolver(PhysicsProxyType::Joint, joints);
}

CreationManager::~CreationManager() {
  // Cancelled checks never call back; none may run while the maps go.
  m_pSplitChecks.reset();
  RW_ASSERT(g_rigworkCreationManager == this);
  g_rigworkCreationManager = nullptr;
  BodyHooks hooks = getBodyHooks();
  hooks.fnBodyBounds = nullptr;
  hooks.fnBodyProxy = nullptr;
  hooks.fnLinkJoint = nullptr;
  hooks.fnFindJoint = nullptr;
  hooks.fnConnectedBodies = nullptr;
  hooks.fnConvertBody = nullptr;
  hooks.fnDismantleBody = nullptr;
  hooks.fnDestroyShapeGroup = nullptr;
  hooks.fnCollectConnected = nullptr;
  hooks.fnShapeCells = nullptr;
  setProxyResolver(PhysicsProxyType::Body, ProxyResolver{});
  setProxyResolver(PhysicsProxyType::Joint, ProxyResolver{});
  if (hooks.pContactMaterials == &s_contactMaterials) hooks.pContactMaterials = nullptr;
  setBodyHooks(hooks);
}

void CreationManager::dismantleBody(
    const std::shared_ptr<RigidBody>& pBody, std::set<int32_t>& setGroups,
    const std::function<void(const Vec3i& min, const Vec3i& max)>& fnShapeGone) {
  const std::vector<std::shared_ptr<ChildShape>> vecShapes = getBodyChildShapes(pBody->getBodyId());
  for (const std::shared_ptr<ChildShape>& pShape : vecShapes) {
    Vec3i min, max;
    pShape->getCellBounds(min, max);
    if (pShape->m_iShapeGroupId != -1 && pShape->m_bShapeGroupRoot) setGroups.insert(pShape->m_iShapeGroupId);
    // The joints the shape hosts go with it; one that merely ends on it waits for its own host.
    std::vector<std::shared_ptr<Joint>> vecHosted;
    for (const ChildShape::JointAttachment& attachment : pShape->getJoints()) {
      std::shared_ptr<Joint> pJoint = getJoint(attachment.uJointId);
      if (pJoint && pJoint->m_uShapeAId == pShape->getId()) vecHosted.push_back(pJoint);
    }
    std::vector<uint32_t> vecRemovedJoints;
    removeShapeWithJoints(pBody, pShape->getId(), vecRemovedJoints);
    for (const std::shared_ptr<Joint>& pJoint : vecHosted)
      if (!pJoint->wantsDestroyOrUnload()) pJoint->setWantsDestroy();
    if (!pShape->wantsDestroyOrUnload()) pShape->setWantsDestroy();
    if (fnShapeGone) fnShapeGone(min, max);
  }
  if (!pBody->wantsDestroyOrUnload()) pBody->setWantsDestroy();
}

void CreationManager::linkJoint(Joint& joint) {
  auto attach = [&](uint32_t uShapeId, const Vec3i& cell,
                    const char* szAssert) -> std::shared_ptr<ChildShape> {
    if (uShapeId == 0) return nullptr;
    std::shared_ptr<ChildShape> pShape = getChildShape(uShapeId);
    if (!pShape || pShape->getRevision() <= 0) RW_ASSERT_TEXT(szAssert);
    if (!pShape) return nullptr;
    const auto& vecJoints = pShape->getJoints();
    if (std::none_of(vecJoints.begin(), vecJoints.end(),
                     [&](const ChildShape::JointAttachment& a) { return a.uJointId == joint.getId(); }))
      pShape->addJoint(joint.getId(), cell);
    return pShape;
  };
  if (std::shared_ptr<ChildShape> pShapeA =
          attach(joint.m_uShapeAId, joint.m_posA, "m_childShapeA && m_childShapeA->getRevision() > 0"))
    joint.setBodyA(pShapeA->getBody());
  attach(joint.m_uShapeBId, joint.m_posB, "m_childShapeB && m_childShapeB->getRevision() > 0");
}

void CreationManager::unlinkJoint(Joint& joint) {
  for (uint32_t uShapeId : {joint.m_uShapeAId, joint.m_uShapeBId})
    if (std::shared_ptr<ChildShape> pShape = uShapeId != 0 ? getChildShape(uShapeId) : nullptr)
      pShape->removeJoint(joint.getId());
}

Aabb CreationManager::getCreationBounds(const RigidBody& body) const {
  Aabb bounds;
  auto addBody = [&](const RigidBody& member) {
    for (const std::shared_ptr<ChildShape>& pShape : getBodyChildShapes(member.getBodyId())) {
      Vec3i min, max;
      pShape->getCellBounds(min, max);
      // Cells are 0.25 m; the eight corners of the box, turned and placed by the body's grid.
      for (int i = 0; i < 8; ++i) {
        const Vec3 local((i & 1 ? max.x : min.x) * 0.25f, (i & 2 ? max.y : min.y) * 0.25f,
                         (i & 4 ? max.z : min.z) * 0.25f);
        const Vec3 world = member.m_gridRotation * local + member.m_gridOrigin;
        bounds.merge(Aabb::fromMinMax(world, world));
      }
    }
  };
  if (body.m_iCreationId < 0) {
    addBody(body);
  } else {
    for (const auto& [iId, entry] : m_mapBodies)
      if (entry.pBody->m_iCreationId == body.m_iCreationId) addBody(*entry.pBody);
  }
  return bounds;
}

bool CreationManager::addBody(const std::shared_ptr<RigidBody>& pBody,
                              const std::shared_ptr<BodyPhysicsProxy>& pProxy) {
  if (!pBody) return false;
  auto it = m_mapBodies.find(pBody->getBodyId());
  if (it != m_mapBodies.end()) {
    RW_ASSERT_TEXT("itr == m_mapBodyState.end()");
    const RigidBody& old = *it->second.pBody;
    RW_LOG_ERROR("Body id: ", old.getBodyId());
    RW_LOG_ERROR("Body revision: ", old.getRevision());
    RW_LOG_ERROR("Physics proxy exists: ", it->second.pProxy ? 1 : 0);
    RW_LOG_ERROR("Graphics exists: ", 0); // no render instances yet
    RW_LOG_ERROR("Creation ID: ", old.m_iCreationId);
    RW_LOG_ERROR("Shape count: ", getBodyChildShapes(old.getBodyId()).size());
    return false;
  }
  markNew(*pBody);
  m_mapBodies.emplace(pBody->getBodyId(), BodyEntry{pBody, pProxy});
  return true;
}

void CreationManager::logJointEndDump(const Joint& joint, bool bSideA) const {
  const uint32_t uShapeId = bSideA ? joint.m_uShapeAId : joint.m_uShapeBId;
  std::shared_ptr<ChildShape> pShape = uShapeId ? getChildShape(uShapeId) : nullptr;
  if (!pShape) return;
  const char* szSide = bSideA ? "A" : "B";
  RW_LOG_ERROR("Joint ", szSide, " Shape id: ", pShape->getId());
  RW_LOG_ERROR("Joint ", szSide, " Shape revision: ", pShape->getRevision());
  RW_LOG_ERROR("Joint ", szSide, " Shape current index in body: ", pShape->getChildIndex());
  if (!pShape->getUuid().isNil())
    RW_LOG_ERROR("Joint Shape ", szSide, " uuid: ", pShape->getUuid().toString());
  if (std::shared_ptr<RigidBody> pBody = pShape->getBody()) {
    RW_LOG_ERROR("Joint body ", szSide, " id: ", pBody->getBodyId());
    RW_LOG_ERROR("Joint body ", szSide, " revision: ", pBody->getRevision());
    RW_LOG_ERROR("Joint body ", szSide, " Creation ID: ", pBody->m_iCreationId);
    RW_LOG_ERROR("Joint body ", szSide, " shape count:", getBodyChildShapes(pBody->getBodyId()).size());
    RW_LOG_ERROR("Joint body ", szSide,
                 " exists in manager: ", m_mapBodies.count(pBody->getBodyId()) ? 1 : 0);
  }
}

void CreationManager::logParentBodyDump(const RigidBody& body, bool bShapeCount) const {
  RW_LOG_ERROR("Parent body id: ", body.getBodyId());
  RW_LOG_ERROR("Parent body revision: ", body.getRevision());
  RW_LOG_ERROR("Parent body Creation ID: ", body.m_iCreationId);
  if (bShapeCount) RW_LOG_ERROR("Parent body shape count: ", getBodyChildShapes(body.getBodyId()).size());
  RW_LOG_ERROR("Parent body exists in manager: ", m_mapBodies.count(body.getBodyId()) ? 1 : 0);
}

void CreationManager::removeBody(int32_t iBodyId) {
  m_mapBodies.erase(iBodyId);
  m_mapBodyChildren.erase(iBodyId);
}

std::shared_ptr<RigidBody> CreationManager::getBody(int32_t iBodyId) const {
  auto it = m_mapBodies.find(iBodyId);
  return it == m_mapBodies.end() ? nullptr : it->second.pBody;
}

std::shared_ptr<BodyPhysicsProxy> CreationManager::getBodyProxy(int32_t iBodyId) const {
  auto it = m_mapBodies.find(iBodyId);
  return it == m_mapBodies.end() ? nullptr : it->second.pProxy;
}

bool CreationManager::addJoint(const std::shared_ptr<Joint>& pJoint,
                               const std::shared_ptr<JointPhysicsProxy>& pProxy) {
  if (!pJoint) return false;
  auto it = m_mapJoints.find(pJoint->getId());
  if (it != m_mapJoints.end()) {
    RW_ASSERT_TEXT("itr == m_mapJointState.end()");
    const Joint& old = *it->second.pJoint;
    RW_LOG_ERROR("Joint id: ", old.getId());
    RW_LOG_ERROR("Joint revision: ", old.getRevision());
    RW_LOG_ERROR("Joint Graphics revision: ", 0);
    RW_LOG_ERROR("Joint Physics proxy exists: ", it->second.pProxy ? 1 : 0);
    logJointEndDump(old, true);
    logJointEndDump(old, false);
    return false;
  }
  markNew(*pJoint);
  m_mapJoints.emplace(pJoint->getId(), JointEntry{pJoint, pProxy});
  return true;
}

void CreationManager::removeJoint(uint32_t uJointId) {
  auto it = m_mapJoints.find(uJointId);
  if (it == m_mapJoints.end()) return;
  if (markRemoved(*it->second.pJoint)) m_vecToQueue.push_back(it->second.pJoint);
  m_mapJoints.erase(it);
}

std::shared_ptr<Joint> CreationManager::getJoint(uint32_t uJointId) const {
  auto it = m_mapJoints.find(uJointId);
  return it == m_mapJoints.end() ? nullptr : it->second.pJoint;
}

std::shared_ptr<JointPhysicsProxy> CreationManager::getJointProxy(uint32_t uJointId) const {
  auto it = m_mapJoints.find(uJointId);
  return it == m_mapJoints.end() ? nullptr : it->second.pProxy;
}

bool CreationManager::addControllerObject(uint32_t uControllerId,
                                          const std::shared_ptr<ControllerBase>& pController,
                                          const std::shared_ptr<NetObj>& pObject) {
  if (!pController || !pObject) return false;
  if (m_mapControllers.count(uControllerId)) {
    RW_ASSERT_TEXT("itr == m_mapControllerState.end()");
    logControllerDump(uControllerId);
    return false;
  }
  m_mapControllers.emplace(uControllerId, pController);
  m_mapControllerObjects.emplace(uControllerId, pObject);
  markNew(*pObject);
  return true;
}

void CreationManager::removeController(uint32_t uControllerId) {
  auto it = m_mapControllerObjects.find(uControllerId);
  if (it == m_mapControllerObjects.end()) return;
  if (markRemoved(*it->second)) m_vecToQueue.push_back(it->second);
  m_mapControllerObjects.erase(it);
  m_mapControllers.erase(uControllerId);
}

void CreationManager::logControllerDump(uint32_t uControllerId) const {
  auto it = m_mapControllerObjects.find(uControllerId);
  if (it == m_mapControllerObjects.end()) return;
  RW_LOG_ERROR("Controller id: ", uControllerId);
  RW_LOG_ERROR("Controller revision: ", it->second->getRevision());
  RW_LOG_ERROR("Graphics revision: ", 0);
  // The host is found from the side that names the controller: a child shape or a joint.
  std::shared_ptr<ChildShape> pHostShape;
  for (const auto& [uId, pShape] : m_mapChildShapes)
    if (pShape->m_uControllerId == uControllerId) {
      pHostShape = pShape;
      break;
    }
  std::shared_ptr<Joint> pHostJoint;
  if (!pHostShape)
    for (const auto& [uId, entry] : m_mapJoints)
      if (entry.pJoint->m_uControllerId == uControllerId) {
        pHostJoint = entry.pJoint;
        break;
      }
  std::shared_ptr<RigidBody> pBody;
  if (pHostShape)
    pBody = pHostShape->getBody();
  else if (pHostJoint && pHostJoint->m_uShapeAId)
    if (std::shared_ptr<ChildShape> pShapeA = getChildShape(pHostJoint->m_uShapeAId))
      pBody = pShapeA->getBody();
  if (pBody) logParentBodyDump(*pBody, true);
  if (pHostShape) {
    RW_LOG_ERROR("Hosted shape id: ", pHostShape->getId());
    RW_LOG_ERROR("Hosted shape revision: ", pHostShape->getRevision());
    if (!pHostShape->getUuid().isNil()) RW_LOG_ERROR("Hosted shape uuid: ", pHostShape->getUuid().toString());
    RW_LOG_ERROR("Hosted shape current index in body: ", pHostShape->getChildIndex());
    RW_LOG_ERROR("Hosted shape exists in manager: ", m_mapChildShapes.count(pHostShape->getId()) ? 1 : 0);
  } else if (pHostJoint) {
    RW_LOG_ERROR("Hosted joint id: ", pHostJoint->getId());
    RW_LOG_ERROR("Hosted joint revision: ", pHostJoint->getRevision());
    RW_LOG_ERROR("Hosted joint uuid: ", pHostJoint->getUuid().toString());
    RW_LOG_ERROR("Hosted joint exists in manager: ", m_mapJoints.count(pHostJoint->getId()) ? 1 : 0);
  } else {
    RW_LOG_ERROR("Null host type");
  }
}

std::shared_ptr<ControllerBase> CreationManager::getController(uint32_t uControllerId) const {
  auto it = m_mapControllers.find(uControllerId);
  return it == m_mapControllers.end() ? nullptr : it->second;
}

bool CreationManager::addChildShape(const std::shared_ptr<ChildShape>& pShape) {
  if (!pShape) return false;
  auto it = m_mapChildShapes.find(pShape->getId());
  if (it != m_mapChildShapes.end()) {
    RW_ASSERT_TEXT("itr == m_mapShapeState.end()");
    const ChildShape& old = *it->second;
    RW_LOG_ERROR("Shape id: ", old.getId());
    RW_LOG_ERROR("Shape revision: ", old.getRevision());
    RW_LOG_ERROR("Shape current index in body: ", old.getChildIndex());
    RW_LOG_ERROR("Graphics revisions (blocks/parts): ", 0, " ", 0);
    if (!old.getUuid().isNil()) RW_LOG_ERROR("Shape uuid: ", old.getUuid().toString());
    if (std::shared_ptr<RigidBody> pBody = old.getBody()) logParentBodyDump(*pBody, false);
    return false;
  }
  m_mapChildShapes.emplace(pShape->getId(), pShape);
  if (pShape->getRevision() == 0)
    markNew(*pShape); // noted through ChildShape::setChanged
  else
    noteChildShapeChanged(pShape->getId());
  return true;
}

void CreationManager::noteChildShapeChanged(uint32_t uShapeId) {
  auto it = m_mapChildShapes.find(uShapeId);
  if (it == m_mapChildShapes.end()) return;
  // A client keeps only what it must let go of.
  if (SharedCore::isServer() || it->second->wantsDestroyOrUnload()) m_vecToQueue.push_back(it->second);
}

void CreationManager::removeChildShape(uint32_t uShapeId) {
  auto it = m_mapChildShapes.find(uShapeId);
  if (it == m_mapChildShapes.end()) return;
  if (std::shared_ptr<RigidBody> pBody = it->second->getBody()) {
    auto& vecChildren = m_mapBodyChildren[pBody->getBodyId()];
    vecChildren.erase(std::remove(vecChildren.begin(), vecChildren.end(), it->second), vecChildren.end());
    for (size_t i = 0; i < vecChildren.size(); ++i)
      vecChildren[i]->setBody(pBody, int32_t(i));
  }
  if (SharedCore::isServer()) {
    if (it->second->wantsDestroyOrUnload())
      m_vecToQueue.push_back(it->second);
    else
      it->second->setWantsDestroy(); // which notes it for the tick's queueing
  }
  m_mapChildShapes.erase(it);
}

std::shared_ptr<ChildShape> CreationManager::getChildShape(uint32_t uShapeId) const {
  auto it = m_mapChildShapes.find(uShapeId);
  return it == m_mapChildShapes.end() ? nullptr : it->second;
}

void CreationManager::collectChildShapes(std::vector<std::shared_ptr<NetObj>>& vecOut) const {
  vecOut.reserve(vecOut.size() + m_mapChildShapes.size());
  for (const auto& [uId, pShape] : m_mapChildShapes)
    vecOut.push_back(pShape);
}

void CreationManager::takeOutOfBody(uint32_t uShapeId) {
  auto it = m_mapChildShapes.find(uShapeId);
  if (it == m_mapChildShapes.end()) return;
  std::shared_ptr<RigidBody> pBody = it->second->getBody();
  if (!pBody) return;
  auto& vecChildren = m_mapBodyChildren[pBody->getBodyId()];
  vecChildren.erase(std::remove(vecChildren.begin(), vecChildren.end(), it->second), vecChildren.end());
  for (size_t i = 0; i < vecChildren.size(); ++i)
    vecChildren[i]->setBody(pBody, int32_t(i));
  it->second->setBody(nullptr, -1);
}

void CreationManager::mergeIntoBody(const std::shared_ptr<ChildShape>& pShape,
                                    const std::shared_ptr<RigidBody>& pBody) {
  if (!pShape || !pBody) return;
  auto& vecChildren = m_mapBodyChildren[pBody->getBodyId()];
  const bool bMoved = pShape->getBody() != pBody;
  pShape->setBody(pBody, int32_t(vecChildren.size()));
  vecChildren.push_back(pShape);
  // A registered shape that lands in another body has a new state for everybody; a new shape is
  // sent once it is registered.
  if (bMoved && SharedCore::isServer() && getChildShape(pShape->getId()) == pShape) pShape->setChanged();
}

const std::vector<std::shared_ptr<ChildShape>>& CreationManager::getBodyChildShapes(int32_t iBodyId) const {
  static const std::vector<std::shared_ptr<ChildShape>> s_vecNone;
  auto it = m_mapBodyChildren.find(iBodyId);
  return it == m_mapBodyChildren.end() ? s_vecNone : it->second;
}

void CreationManager::moveChildShapes(int32_t iFromBodyId, const std::shared_ptr<RigidBody>& pTo, int32_t iDx,
                                      int32_t iDy, int32_t iDz) {
  auto it = m_mapBodyChildren.find(iFromBodyId);
  if (it == m_mapBodyChildren.end() || !pTo || pTo->getBodyId() == iFromBodyId) return;
  std::vector<std::shared_ptr<ChildShape>> vecMoved = std::move(it->second);
  m_mapBodyChildren.erase(it);
  for (const auto& pShape : vecMoved) {
    pShape->setPosition(
        Vec3i(pShape->getPosition().x + iDx, pShape->getPosition().y + iDy, pShape->getPosition().z + iDz));
    mergeIntoBody(pShape, pTo);
  }
}

std::vector<uint32_t> CreationManager::getHostedJoints(const ChildShape& shape) const {
  std::vector<uint32_t> vecJoints;
  for (const ChildShape::JointAttachment& attachment : shape.getJoints()) {
    std::shared_ptr<Joint> pJoint = getJoint(attachment.uJointId);
    if (pJoint && pJoint->m_uShapeAId == shape.getId() &&
        std::find(vecJoints.begin(), vecJoints.end(), attachment.uJointId) == vecJoints.end())
      vecJoints.push_back(attachment.uJointId);
  }
  return vecJoints;
}

bool CreationManager::mayChangeBodyShapes(const RigidBody& body) const {
  if (getBody(body.getBodyId()).get() != &body) return true;
  switch (tls_threadContext) {
  case ThreadContext::Physics:
  case ThreadContext::Audio:
  case ThreadContext::Trigger:
  case ThreadContext::PreRend:
  case ThreadContext::Render:
    RW_ASSERT_TEXT("Attempting to add shape to body in a non thread safe way!");
    return false;
  default:
    return true;
  }
}

bool CreationManager::upgradeShape(uint32_t uShapeId, const Uuid& uuid) {
  const ShapeManager* pShapes = g_rigworkShapeManager;
  const uint32_t uNewFlags = pShapes ? pShapes->getShapeFlags(uuid) : 0;
  // A collision kind and none of block, slant or the joint kinds make a part.
  constexpr uint32_t kKindBits = 0x3Eu, kNotPartBits = 0x1F40u;
  if ((uNewFlags & kKindBits) == 0 || (uNewFlags & kNotPartBits) != 0) {
    RW_LOG_ERROR("Failed to upgrade shape is not a part {", uuid.toString(), "}");
    return false;
  }
  std::shared_ptr<ChildShape> pShape = getChildShape(uShapeId);
  if (!pShape) return false;
  std::shared_ptr<RigidBody> pBody = pShape->getBody();
  if (!pBody) return false;
  const Uuid oldUuid = pShape->getUuid();
  if (pShapes->getShapeCellSize(uuid) != pShapes->getShapeCellSize(oldUuid)) {
    RW_LOG_ERROR("Failed to upgrade shape to {", uuid.toString(), "}: Bounds do not match.");
    return false;
  }
  if ((uNewFlags & kKindBits) != (pShapes->getShapeFlags(oldUuid) & kKindBits)) {
    RW_LOG_ERROR("Failed to upgrade shape to {", uuid.toString(), "}: Mismatching shape type.");
    return false;
  }
  const EControllerType eType = pShapes->getControllerType(uuid);
  if (eType != pShapes->getControllerType(oldUuid)) {
    RW_LOG_ERROR("Failed to upgrade shape to {", uuid.toString(), "}: Mismatching interactable type.");
    return false;
  }
  if (eType == ControllerType_Script) {
    Json::Value newData, oldData;
    pShapes->getShapeScriptData(uuid, newData);
    pShapes->getShapeScriptData(oldUuid, oldData);
    auto member = [](const Json::Value& data, const char* szKey) {
      return data.isObject() && data[szKey].isString() ? data[szKey].asString() : std::string();
    };
    if (member(newData, "filename") != member(oldData, "filename") ||
        member(newData, "classname") != member(oldData, "classname")) {
      RW_LOG_ERROR("Failed to upgrade shape to {", uuid.toString(), "}: Mismatching shape type.");
      return false;
    }
  }
  if (!mayChangeBodyShapes(*pBody)) return false;
  takeOutOfBody(uShapeId);
  pShape->replaceUuid(uuid);
  mergeIntoBody(pShape, pBody);
  if (SharedCore::isServer()) pShape->setChanged();
  return true;
}

bool CreationManager::removeShapeWithJoints(const std::shared_ptr<RigidBody>& pBody, uint32_t uShapeId,
                                            std::vector<uint32_t>& vecRemovedJoints) {
  std::shared_ptr<ChildShape> pShape = getChildShape(uShapeId);
  if (!pShape || !pBody || pShape->getBody() != pBody) return false;
  if (!mayChangeBodyShapes(*pBody)) return false;
  const std::vector<ChildShape::JointAttachment> vecAttachments = pShape->getJoints();
  for (const ChildShape::JointAttachment& attachment : vecAttachments) {
    std::shared_ptr<Joint> pJoint = getJoint(attachment.uJointId);
    pShape->removeJoint(attachment.uJointId);
    if (!pJoint) continue;
    if (pJoint->m_uShapeAId == uShapeId) {
      // A hosted joint goes with its host; the shape at its far end lets go of it.
      if (pJoint->m_uShapeBId != 0)
        if (std::shared_ptr<ChildShape> pShapeB = getChildShape(pJoint->m_uShapeBId))
          pShapeB->removeJoint(pJoint->getId());
      if (pJoint->m_uControllerId != 0) removeController(pJoint->m_uControllerId);
      pJoint->m_uShapeAId = pJoint->m_uShapeBId = 0;
      removeJoint(pJoint->getId());
      if (std::find(vecRemovedJoints.begin(), vecRemovedJoints.end(), pJoint->getId()) ==
          vecRemovedJoints.end())
        vecRemovedJoints.push_back(pJoint->getId());
    } else if (pJoint->m_uShapeBId == uShapeId) {
      // The joint stays on its host, free at this end again.
      pJoint->m_uShapeBId = 0;
      pJoint->m_posB = Vec3i(0, 0, 0);
      pJoint->m_zAxisB = Vec3i(0, 0, 1);
      pJoint->m_xAxisB = Vec3i(1, 0, 0);
      pJoint->setChanged();
    }
  }
  if (pShape->m_uControllerId != 0) {
    removeController(pShape->m_uControllerId);
    pShape->m_uControllerId = 0;
  }
  removeChildShape(uShapeId);
  pBody->setChanged();
  return true;
}

std::vector<std::shared_ptr<RigidBody>> CreationManager::getBodiesInWorld(uint16_t uWorldId) const {
  std::vector<std::shared_ptr<RigidBody>> vecBodies;
  for (const auto& [iId, entry] : m_mapBodies)
    if (entry.pBody->getWorldId() == uWorldId) vecBodies.push_back(entry.pBody);
  return vecBodies;
}

void CreationManager::prePhysicsTick(uint16_t uWorldId, uint32_t uClientTick) const {
  if (SharedCore::isServer()) return;
  for (const auto& [iId, entry] : m_mapBodies) {
    if (entry.pBody->getWorldId() != uWorldId || !entry.pBody->isDynamicBody()) continue;
    static_cast<DynamicBody&>(*entry.pBody).applyTickState(uClientTick);
  }
}

std::vector<std::shared_ptr<Joint>> CreationManager::getBodyJoints(int32_t iBodyId) const {
  std::vector<std::shared_ptr<Joint>> vecJoints;
  for (const auto& [uId, entry] : m_mapJoints) {
    std::shared_ptr<RigidBody> pBodyA = entry.pJoint->getBodyA();
    if (pBodyA && pBodyA->getBodyId() == iBodyId) vecJoints.push_back(entry.pJoint);
  }
  return vecJoints;
}

void CreationManager::collectConnectedBodies(const std::shared_ptr<RigidBody>& pBody,
                                             std::set<std::shared_ptr<RigidBody>>& setOut) const {
  if (!pBody) return;
  // Each joint links body A (its host's body) with the body of the shape at its far end.
  std::multimap<int32_t, int32_t> mapLinks;
  for (const auto& [uId, entry] : m_mapJoints) {
    std::shared_ptr<RigidBody> pBodyA = entry.pJoint->getBodyA();
    std::shared_ptr<ChildShape> pShapeB =
        entry.pJoint->m_uShapeBId ? getChildShape(entry.pJoint->m_uShapeBId) : nullptr;
    std::shared_ptr<RigidBody> pBodyB = pShapeB ? pShapeB->getBody() : nullptr;
    if (!pBodyA || !pBodyB || pBodyA == pBodyB) continue;
    mapLinks.emplace(pBodyA->getBodyId(), pBodyB->getBodyId());
    mapLinks.emplace(pBodyB->getBodyId(), pBodyA->getBodyId());
  }
  std::vector<std::shared_ptr<RigidBody>> vecOpen{pBody};
  setOut.insert(pBody);
  while (!vecOpen.empty()) {
    const int32_t iId = vecOpen.back()->getBodyId();
    vecOpen.pop_back();
    auto [itBegin, itEnd] = mapLinks.equal_range(iId);
    for (auto it = itBegin; it != itEnd; ++it) {
      std::shared_ptr<RigidBody> pNext = getBody(it->second);
      if (pNext && setOut.insert(pNext).second) vecOpen.push_back(pNext);
    }
  }
}

std::shared_ptr<RigidBody> CreationManager::convertBody(const std::shared_ptr<RigidBody>& pBody, bool bStatic,
                                                        const Vec3& gridOrigin, const Quat& gridRotation) {
  if (!pBody || pBody->wantsDestroyOrUnload() || !g_rigworkUniqueIdProvider) return nullptr;
  const uint32_t uId = uint32_t(g_rigworkUniqueIdProvider->getNextId(0));
  std::shared_ptr<RigidBody> pNew = makeRigidBody(uId, bStatic);
  pNew->setWorldId(pBody->getWorldId());
  pNew->m_iCreationId = pBody->m_iCreationId;
  pNew->m_uRestrictions = pBody->m_uRestrictions;
  pNew->m_gridOrigin = gridOrigin;
  pNew->m_gridRotation = gridRotation;
  addBody(pNew, nullptr);
  moveChildShapes(pBody->getBodyId(), pNew, 0, 0, 0);
  for (auto& [uJointId, entry] : m_mapJoints)
    if (entry.pJoint->getBodyA() == pBody) entry.pJoint->setBodyA(pNew);
  pNew->setChanged();
  return pNew;
}

bool CreationManager::addShapeGroup(const std::shared_ptr<ShapeGroup>& pGroup) {
  if (!pGroup) return false;
  if (!m_mapShapeGroups.emplace(int32_t(pGroup->getId()), pGroup).second) return false;
  markNew(*pGroup);
  return true;
}

std::shared_ptr<ShapeGroup> CreationManager::getShapeGroup(int32_t iGroupId) const {
  auto it = m_mapShapeGroups.find(iGroupId);
  if (it == m_mapShapeGroups.end() || it->second->wantsDestroyOrUnload()) return nullptr;
  return it->second;
}

void CreationManager::destroyShapeGroup(int32_t iGroupId, std::vector<uint32_t>* pRemovedJoints) {
  auto it = m_mapShapeGroups.find(iGroupId);
  if (it == m_mapShapeGroups.end()) return;
  std::shared_ptr<ShapeGroup> pGroup = it->second;
  std::vector<std::shared_ptr<RigidBody>> vecBodies;
  std::vector<uint32_t> vecJoints;
  for (int32_t iChildId : pGroup->m_vecChildIds) {
    std::shared_ptr<ChildShape> pShape = iChildId > 0 ? getChildShape(uint32_t(iChildId)) : nullptr;
    std::shared_ptr<RigidBody> pBody = pShape ? pShape->getBody() : nullptr;
    if (!pBody) continue;
    if (std::find(vecBodies.begin(), vecBodies.end(), pBody) == vecBodies.end()) vecBodies.push_back(pBody);
    removeShapeWithJoints(pBody, uint32_t(iChildId), vecJoints);
  }
  for (const std::shared_ptr<RigidBody>& pBody : vecBodies) {
    if (pBody->wantsDestruction()) continue;
    if (getBodyChildShapes(pBody->getBodyId()).empty())
      pBody->setWantsDestroy();
    else
      queueBodySplit(pBody, true);
  }
  if (pRemovedJoints) pRemovedJoints->insert(pRemovedJoints->end(), vecJoints.begin(), vecJoints.end());
  pGroup->m_iRootId = -1;
  pGroup->m_vecChildIds.clear();
  pGroup->setWantsDestroy();
}

void CreationManager::tick(uint32_t /*uTickCount*/) {
  collectSplitChecks();
  queueReplication();
}

void CreationManager::queueReplication() {
  // Only the host has users; a client lets go of what the host removed all the same.
  queueHolderObjects(m_mapBodies, [this](const BodyEntry& entry) -> const std::shared_ptr<RigidBody>& {
    // The shapes of a body that goes are no longer its children.
    if (entry.pBody && entry.pBody->wantsDestroyOrUnload()) m_mapBodyChildren.erase(entry.pBody->getBodyId());
    return entry.pBody;
  });
  queueHolderObjects(m_mapJoints,
                     [](const JointEntry& entry) -> const std::shared_ptr<Joint>& { return entry.pJoint; });
  queueHolderObjects(m_mapControllerObjects);
  // Controllers that went are let go of under their class too.
  if (m_mapControllers.size() != m_mapControllerObjects.size())
    std::erase_if(m_mapControllers,
                  [this](const auto& entry) { return m_mapControllerObjects.count(entry.first) == 0; });
  queueHolderObjects(m_mapShapeGroups);
  std::vector<std::shared_ptr<NetObj>> vecNoted;
  vecNoted.swap(m_vecToQueue);
  NetObjManager* pManager = g_rigworkNetObjManager;
  for (const std::shared_ptr<NetObj>& pObject : vecNoted) {
    if (pManager) pManager->queueForEveryUser(pObject);
    // A destroyed child shape still registered (a client's, removed by the host) is let go of.
    if (pObject->getType() != NetObjType::ChildShape || !pObject->wantsDestroyOrUnload()) continue;
    auto it = m_mapChildShapes.find(pObject->getId());
    if (it != m_mapChildShapes.end() && it->second == pObject) removeChildShape(pObject->getId());
  }
  // Keeps the list's room for the next tick.
  vecNoted.clear();
  if (m_vecToQueue.empty()) m_vecToQueue.swap(vecNoted);
}
