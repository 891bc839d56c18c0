#include "Boltvale/ConnectTool.h"

#include "Boltvale/Client2ServerEvents.h"
#include "body/BodyPhysicsProxy.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartFrame.h"
#include "network/RequestRecords.h"
#include "request/RequestRules.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

#include <algorithm>

namespace {

constexpr uint8_t kConnectRestriction = 0x08;

std::shared_ptr<ControllerBase> controllerOf(int64_t iId) {
  return iId >= 1 && g_rigworkCreationManager != nullptr
             ? g_rigworkCreationManager->getController(uint32_t(iId))
             : nullptr;
}

bool hasChild(const ControllerBase& parent, uint32_t uChild) {
  const std::vector<uint32_t> vec = parent.getChildren();
  return std::find(vec.begin(), vec.end(), uChild) != vec.end();
}

// The creation a part's body belongs to; -1 without a body.
int32_t creationOf(const ControllerBase& controller) {
  const std::shared_ptr<RigidBody> pBody = controller.getBody();
  return pBody ? pBody->getCreationId() : -1;
}

bool connectRestricted(const RigidBody& body) {
  return RequestRules::restrictionsOn() && (body.m_uRestrictions & kConnectRestriction) != 0;
}

} // namespace

bool ConnectTool::controllerPoint(const ControllerBase& controller, Vec3& out) {
  const std::shared_ptr<RigidBody> pBody = controller.getBody();
  const std::shared_ptr<ChildShape>& pShape = controller.getHostShape();
  if (!pBody || !pShape || g_rigworkCreationManager == nullptr) return false;
  const std::shared_ptr<BodyPhysicsProxy> pProxy = g_rigworkCreationManager->getBodyProxy(pBody->getBodyId());
  const btTransform frame = pProxy && pProxy->m_pInterpolatedRaycastCollisionObject != nullptr
                                ? pProxy->m_pInterpolatedRaycastCollisionObject->getWorldTransform()
                                : pBody->getPhysicsTransform();
  const btVector3 point = frame * partLocalTransform(*pShape).getOrigin();
  out = Vec3(point.x(), point.y(), point.z());
  return true;
}

void ConnectTool::deactivate() {
  m_iSelectedController = m_iHoveredController = -1;
  m_vecAll.clear();
  m_vecCandidates.clear();
}

void ConnectTool::queue(uint8_t uFlags, uint32_t uParent, uint32_t uChild) {
  Client2ServerEvents* pQueues = m_pQueues != nullptr ? m_pQueues : g_rigworkClient2ServerEvents;
  if (pQueues == nullptr) return;
  ConnectRecord record;
  record.uFlags = uFlags;
  record.uSourceId = uParent;
  record.uTargetId = uChild;
  pQueues->pushConnect(record);
}

void ConnectTool::onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState, const Vec3& rayStart,
                                   const Vec3& rayVector, uint16_t uWorldId) {
  // The points of every part; narrowed to the selection's creation while one is held.
  m_vecAll.clear();
  if (g_rigworkCreationManager != nullptr)
    for (const auto& entry : g_rigworkCreationManager->getControllers())
      m_vecAll.push_back(entry.first);
  if (m_iSelectedController < 1) m_vecCandidates = m_vecAll;
  pickHover(rayStart, rayVector, uWorldId);
  // Both buttons at once drop the selection.
  const int32_t iPrimary = iPrimaryState != 0 && iSecondaryState != 0 ? 0 : iPrimaryState;
  switch (iPrimary) {
  case 1: {
    m_iSelectedController = m_iHoveredController;
    const std::shared_ptr<ControllerBase> pSelected = controllerOf(m_iSelectedController);
    if (!pSelected || (pSelected->getConnectionTypeIn() == 0 && pSelected->getConnectionTypeOut() == 0))
      m_iSelectedController = -1;
    computeCandidates();
    return;
  }
  case 3:
    if (m_iSelectedController >= 1 && m_iHoveredController >= 1)
      pairRule(uint32_t(m_iSelectedController), uint32_t(m_iHoveredController));
    m_iSelectedController = -1;
    return;
  case 2:
    return;
  default:
    m_iSelectedController = -1;
    m_vecCandidates = m_vecAll;
    return;
  }
}

void ConnectTool::computeCandidates() {
  const std::shared_ptr<ControllerBase> pSelected = controllerOf(m_iSelectedController);
  const int32_t iCreation = pSelected ? creationOf(*pSelected) : -1;
  if (iCreation < 1) {
    m_vecCandidates = m_vecAll;
    return;
  }
  const uint32_t uIn = pSelected->getConnectionTypeIn(), uOut = pSelected->getConnectionTypeOut();
  m_vecCandidates.clear();
  for (uint32_t uId : m_vecAll) {
    const std::shared_ptr<ControllerBase> pOther = controllerOf(uId);
    if (!pOther || creationOf(*pOther) != iCreation) continue;
    const uint32_t uOtherIn = pOther->getConnectionTypeIn(), uOtherOut = pOther->getConnectionTypeOut();
    if ((uOtherIn | uOtherOut) == 0) continue;
    if ((uOtherIn & uOut) != 0 || (uIn & uOtherOut) != 0 || int32_t(uId) == m_iSelectedController)
      m_vecCandidates.push_back(uId);
  }
}

void ConnectTool::pickHover(const Vec3& rayStart, const Vec3& rayVector, uint16_t uWorldId) {
  m_iHoveredController = -1;
  const float fLength2 = rayVector.x * rayVector.x + rayVector.y * rayVector.y + rayVector.z * rayVector.z;
  if (!(fLength2 > 0.0f)) return;
  float fBest = kPickDistance2;
  for (uint32_t uId : m_vecCandidates) {
    const std::shared_ptr<ControllerBase> pController = controllerOf(uId);
    const std::shared_ptr<RigidBody> pBody = pController ? pController->getBody() : nullptr;
    if (!pBody || connectRestricted(*pBody) || pBody->getWorldId() != uWorldId) continue;
    Vec3 point;
    if (!controllerPoint(*pController, point)) continue;
    const Vec3 toPoint = point - rayStart;
    const float t = toPoint.x * rayVector.x + toPoint.y * rayVector.y + toPoint.z * rayVector.z;
    if (!(t > 0.0f && t <= fLength2)) continue;
    // The squared distance of the point from the ray's line.
    const Vec3 o = rayStart - point;
    const Vec3 c(o.y * rayVector.z - o.z * rayVector.y, o.z * rayVector.x - o.x * rayVector.z,
                 o.x * rayVector.y - o.y * rayVector.x);
    const float d2 = (c.x * c.x + c.y * c.y + c.z * c.z) / fLength2;
    if (d2 < fBest) {
      fBest = d2;
      m_iHoveredController = int32_t(uId);
    }
  }
}

void ConnectTool::pairRule(uint32_t uA, uint32_t uB) {
  const std::shared_ptr<ControllerBase> pA = controllerOf(uA), pB = controllerOf(uB);
  if (!pA || !pB || uA == uB) return;
  if (hasChild(*pA, uB) || pA->getAvailableChildConnectionCount(pB->getConnectionTypeIn(), true) > 0)
    link(*pA, *pB);
  else if (hasChild(*pB, uA) || pB->getAvailableChildConnectionCount(pA->getConnectionTypeIn(), true) > 0)
    link(*pB, *pA);
}

void ConnectTool::link(const ControllerBase& parent, const ControllerBase& child) {
  if (hasChild(parent, child.getId()))
    queue(kChildController | kDisconnect, parent.getId(), child.getId());
  else if (hasChild(child, parent.getId()))
    queue(kChildController | kDisconnect, child.getId(), parent.getId());
  else if (parent.getAvailableChildConnectionCount(child.getConnectionTypeIn(), true) >= 1)
    queue(kChildController | kConnect, parent.getId(), child.getId());
}
