/*
 * Turns a drag between parts and bearings into connection requests for the host; nothing is
 * rewired here. Each update gathers the ids, picks the part or bearing nearest to the ray and then
 * follows the buttons: a primary press selects and narrows the candidates, its release queues
 * requests, and the secondary button reverses a driven bearing. The hover has to be picked before
 * the buttons are read, since press and release both act on it. Ids are kept between updates and
 * looked up again at each use, so something that has vanished comes back as null and is skipped.
 */
#include "Boltvale/ConnectTool.h"

#include "Boltvale/Client2ServerEvents.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartFrame.h"
#include "network/RequestRecords.h"
#include "request/RequestRules.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

#include <glm/geometric.hpp>

#include <algorithm>

namespace {

constexpr uint8_t kConnectRestriction = 0x08;

// Ids start at 1, and -1 stands for "none". The wide parameter takes both the signed fields and
// the unsigned list ids without wrapping.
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

std::shared_ptr<Joint> jointOf(int64_t iId) {
  return iId >= 1 && g_rigworkCreationManager != nullptr ? g_rigworkCreationManager->getJoint(uint32_t(iId))
                                                         : nullptr;
}

// The controller that drives a joint; none when it is free.
std::shared_ptr<ControllerBase> driverOf(const Joint& joint) {
  // A connected object that isn't a ControllerBase gives null here too, so its joint counts as
  // free.
  return std::dynamic_pointer_cast<ControllerBase>(joint.getConnectedController());
}

int32_t creationOf(const Joint& joint) {
  const std::shared_ptr<RigidBody> pBody = joint.getBodyA();
  return pBody ? pBody->getCreationId() : -1;
}

// The bit on the body counts only while restrictions are switched on.
bool connectRestricted(const RigidBody& body) {
  return RequestRules::restrictionsOn() && (body.m_uRestrictions & kConnectRestriction) != 0;
}

// The frame a body is drawn in: its interpolated ray-test object's, else its physics transform.
btTransform drawnFrame(const RigidBody& body) {
  const std::shared_ptr<BodyPhysicsProxy> pProxy =
      g_rigworkCreationManager != nullptr ? g_rigworkCreationManager->getBodyProxy(body.getBodyId())
                                          : nullptr;
  return pProxy && pProxy->m_pInterpolatedRaycastCollisionObject != nullptr
             ? pProxy->m_pInterpolatedRaycastCollisionObject->getWorldTransform()
             : body.getPhysicsTransform();
}

Vec3 toVec3(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }

// The squared distance of a point from the ray's line when it lies ahead of the ray's start and
// within its length; a negative number otherwise.
float rayDistance2(const Vec3& point, const Vec3& rayStart, const Vec3& rayVector) {
  const float fLength2 = glm::dot(rayVector, rayVector);
  // Written as a negation so that NaN is turned away along with a ray of no length.
  if (!(fLength2 > 0.0f)) return -1.0f;
  // This is the distance along the ray times its length, so it is compared with the squared length
  // and no root is needed.
  const float t = glm::dot(point - rayStart, rayVector);
  if (!(t > 0.0f && t <= fLength2)) return -1.0f;
  // The cross product is as long as the distance times the ray's length. For a ray from the origin
  // along (0, 0, 4) and the point (1, 0, 2), t is 8 of 16, c is (0, 4, 0) and the result is 16 /
  // 16 = 1.
  const Vec3 c = glm::cross(rayStart - point, rayVector);
  return glm::dot(c, c) / fLength2;
}

} // namespace

// On false the output is left as it was. The point is the origin of the part's local transform,
// carried into the frame the body is drawn in.
bool ConnectTool::controllerPoint(const ControllerBase& controller, Vec3& out) {
  const std::shared_ptr<RigidBody> pBody = controller.getBody();
  const std::shared_ptr<ChildShape>& pShape = controller.getHostShape();
  if (!pBody || !pShape || g_rigworkCreationManager == nullptr) return false;
  out = toVec3(drawnFrame(*pBody) * partLocalTransform(*pShape).getOrigin());
  return true;
}

bool ConnectTool::jointPoint(const Joint& joint, Vec3& out) {
  const std::shared_ptr<RigidBody> pBody = joint.getBodyA();
  if (!pBody || g_rigworkCreationManager == nullptr) return false;
  const btTransform local = joint.getLocalTransformA();
  // The point lies 0.125 back along the joint's own z axis: with an unrotated joint at (0, 0, 1)
  // it is (0, 0, 0.875).
  const btVector3 point = local.getOrigin() - local.getBasis().getColumn(2) * 0.125f;
  out = toVec3(drawnFrame(*pBody) * point);
  return true;
}

void ConnectTool::deactivate() {
  m_iSelectedController = m_iHoveredController = -1;
  m_iSelectedJoint = m_iHoveredJoint = m_iPressedJoint = -1;
  m_iPrimaryState = m_iSecondaryState = 0;
  // The candidate lists go too, so the next time the tool is used it starts from the full lists.
  m_working = Frame();
}

void ConnectTool::queue(uint8_t uFlags, uint32_t uParent, uint32_t uChild) {
  // A queue set on the tool itself comes before the global one; with neither, the request is
  // dropped.
  Client2ServerEvents* pQueues = m_pQueues != nullptr ? m_pQueues : g_rigworkClient2ServerEvents;
  if (pQueues == nullptr) return;
  ConnectRecord record;
  record.uFlags = uFlags;
  record.uSourceId = uParent;
  record.uTargetId = uChild;
  pQueues->pushConnect(record);
}

void ConnectTool::refreshPoints() {
  m_working.vecAllControllers.clear();
  m_working.vecAllJoints.clear();
  if (g_rigworkCreationManager == nullptr) return;
  CreationManager& creations = *g_rigworkCreationManager;
  for (const auto& entry : creations.getControllers())
    m_working.vecAllControllers.push_back(entry.first);
  for (int32_t iBody : creations.getBodyIds())
    for (const std::shared_ptr<Joint>& pJoint : creations.getBodyJoints(iBody))
      m_working.vecAllJoints.push_back(pJoint->getId());
  // Joints arrive grouped by body. Sorted by id, the lowest wins when two are equally near, as
  // pickHover replaces its best only with something strictly nearer.
  std::sort(m_working.vecAllJoints.begin(), m_working.vecAllJoints.end());
}

ConnectTool::Handled ConnectTool::onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState,
                                                   const Vec3& rayStart, const Vec3& rayVector,
                                                   uint16_t uWorldId) {
  refreshPoints();
  // While something is selected the candidates stay as computeCandidates left them at the press,
  // so the hover passes over parts that don't match.
  if (!hasSelection()) {
    m_working.vecCandidateJoints = m_working.vecAllJoints;
    m_working.vecCandidateControllers = m_working.vecAllControllers;
  }
  m_working.rayStart = rayStart;
  m_working.rayEnd = rayStart + rayVector;
  pickHover(uWorldId);

  if (iPrimaryState != 0 && iSecondaryState != 0) {
    // Both buttons at once drop the selection.
    m_iPrimaryState = m_iSecondaryState = 0;
    m_iPressedJoint = -1;
  } else {
    m_iPrimaryState = iPrimaryState;
    m_iSecondaryState = iSecondaryState;
    // States 1, 2 and 3 are handled as press, hold and release. They return at once, so the
    // secondary button never reaches the selection code below.
    switch (iSecondaryState) {
    case 1:
      m_iPressedJoint = m_iHoveredJoint;
      return {true, true};
    case 2:
      return {true, true};
    case 3:
      // The direction turns only if press and release were on the same bearing. With both on
      // nothing the ids are equal at -1, and toggleDirection finds no joint and does nothing.
      if (m_iPressedJoint == m_iHoveredJoint) toggleDirection();
      m_iPressedJoint = -1;
      return {true, true};
    default:
      m_iPressedJoint = -1;
      break;
    }
  }

  switch (m_iPrimaryState) {
  case 1: {
    // The hover holds a bearing or a part but not both, so the same is true of the selection.
    m_iSelectedJoint = m_iHoveredJoint;
    m_iSelectedController = m_iHoveredController;
    const std::shared_ptr<ControllerBase> pSelected = controllerOf(m_iSelectedController);
    // A part that neither takes nor gives connections can't be selected.
    if (pSelected && pSelected->getConnectionTypeIn() == 0 && pSelected->getConnectionTypeOut() == 0)
      m_iSelectedController = -1;
    computeCandidates();
    return {true, hasSelection()};
  }
  case 2:
    return {true, hasSelection()};
  case 3:
    if (!hasSelection()) {
      m_working.vecAllControllers.clear();
      m_working.vecAllJoints.clear();
      return {true, false};
    }
    // bearingRule answers whether it dealt with the release; generalRelease runs only if it
    // didn't. Both read the selection, so it is cleared after them.
    if (!bearingRule()) generalRelease();
    m_iSelectedJoint = m_iSelectedController = -1;
    return {true, true};
  default:
    m_iSelectedJoint = m_iSelectedController = -1;
    m_working.vecCandidateJoints = m_working.vecAllJoints;
    m_working.vecCandidateControllers = m_working.vecAllControllers;
    return {true, false};
  }
}

// Connection types are bit masks, and two things fit when what one gives shares a bit with what
// the other takes. If the selected part gives 6, another that takes 2 stays (6 & 2 = 2) and one
// that takes only 1 goes (6 & 1 = 0).
void ConnectTool::computeCandidates() {
  int32_t iCreation = -1;
  uint32_t uSelIn = 0, uSelOut = 0;
  const std::shared_ptr<Joint> pSelectedJoint = jointOf(m_iSelectedJoint);
  const std::shared_ptr<ControllerBase> pSelected = controllerOf(m_iSelectedController);
  if (pSelectedJoint) {
    iCreation = creationOf(*pSelectedJoint);
    // A bearing only takes, so its outgoing mask stays 0 and other bearings can get in only
    // through bDriven.
    uSelIn = pSelectedJoint->getConnectionType();
  } else if (pSelected) {
    iCreation = creationOf(*pSelected);
    uSelIn = pSelected->getConnectionTypeIn();
    uSelOut = pSelected->getConnectionTypeOut();
  }
  // Without a selection that belongs to a creation there is nothing to narrow by, so the full
  // lists are used.
  if (iCreation < 1) {
    m_working.vecCandidateJoints = m_working.vecAllJoints;
    m_working.vecCandidateControllers = m_working.vecAllControllers;
    return;
  }
  m_working.vecCandidateJoints.clear();
  m_working.vecCandidateControllers.clear();
  // A driven bearing may hand its drive to any bearing of its creation.
  const bool bDriven = pSelectedJoint && driverOf(*pSelectedJoint);
  for (uint32_t uId : m_working.vecAllJoints) {
    const std::shared_ptr<Joint> pJoint = jointOf(uId);
    if (!pJoint) continue;
    if (((uSelOut & pJoint->getConnectionType()) != 0 || int32_t(uId) == m_iSelectedJoint || bDriven) &&
        creationOf(*pJoint) == iCreation && pJoint->getBodyA())
      m_working.vecCandidateJoints.push_back(uId);
  }
  for (uint32_t uId : m_working.vecAllControllers) {
    const std::shared_ptr<ControllerBase> pOther = controllerOf(uId);
    if (!pOther || creationOf(*pOther) != iCreation) continue;
    const uint32_t uOtherIn = pOther->getConnectionTypeIn(), uOtherOut = pOther->getConnectionTypeOut();
    if ((uOtherIn | uOtherOut) == 0) continue;
    // The match is tried in both directions because a drag may start at either end of a wire. The
    // selected part itself stays in the list, so the hover can still find it.
    if ((uOtherIn & uSelOut) != 0 || (uSelIn & uOtherOut) != 0 || int32_t(uId) == m_iSelectedController)
      m_working.vecCandidateControllers.push_back(uId);
  }
}

void ConnectTool::pickHover(uint16_t uWorldId) {
  m_iHoveredJoint = m_iHoveredController = -1;
  const Vec3 rayVector = m_working.rayEnd - m_working.rayStart;
  // Both searches start at the limit, so only points closer to the ray than that count. If nothing
  // is hit, the two are still equal and both ids remain -1.
  float fJointBest = kPickDistance2, fControllerBest = kPickDistance2;
  for (uint32_t uId : m_working.vecCandidateJoints) {
    const std::shared_ptr<Joint> pJoint = jointOf(uId);
    if (!pJoint || pJoint->getJointType() != JointType_Rotational) continue;
    const std::shared_ptr<RigidBody> pBody = pJoint->getBodyA();
    if (!pBody || pBody->isGhostBody() || connectRestricted(*pBody) || pBody->getWorldId() != uWorldId)
      continue;
    Vec3 point;
    if (!jointPoint(*pJoint, point)) continue;
    const float d2 = rayDistance2(point, m_working.rayStart, rayVector);
    // rayDistance2 answers a negative number for points behind the start or past the end, and
    // these must not pass as the nearest.
    if (d2 >= 0.0f && d2 < fJointBest) {
      fJointBest = d2;
      m_iHoveredJoint = int32_t(uId);
    }
  }
  for (uint32_t uId : m_working.vecCandidateControllers) {
    const std::shared_ptr<ControllerBase> pController = controllerOf(uId);
    const std::shared_ptr<RigidBody> pBody = pController ? pController->getBody() : nullptr;
    if (!pBody || connectRestricted(*pBody) || pBody->getWorldId() != uWorldId) continue;
    Vec3 point;
    if (!controllerPoint(*pController, point)) continue;
    const float d2 = rayDistance2(point, m_working.rayStart, rayVector);
    if (d2 >= 0.0f && d2 < fControllerBest) {
      fControllerBest = d2;
      m_iHoveredController = int32_t(uId);
    }
  }
  // Only the nearer stays; a tie goes to the controller.
  if (fJointBest >= fControllerBest)
    m_iHoveredJoint = -1;
  else
    m_iHoveredController = -1;
}

bool ConnectTool::bearingRule() {
  // Released over the bearing it started from, the drag finds no joint here, and generalRelease
  // has nothing to do either. A plain click on a driven bearing therefore keeps its drive,
  // although releasing over nothing lets it go.
  const std::shared_ptr<Joint> pJoint =
      m_iSelectedJoint != m_iHoveredJoint ? jointOf(m_iSelectedJoint) : nullptr;
  const std::shared_ptr<ControllerBase> pDriver = pJoint ? driverOf(*pJoint) : nullptr;
  if (!pDriver) return false;
  const uint32_t uDriver = pDriver->getId(), uJoint = pJoint->getId();
  if (m_iHoveredController > 0) {
    // Onto its own driver the drive is let go; onto another part the driver is wired to it.
    if (m_iHoveredController != int32_t(uDriver)) pairRule(uDriver, uint32_t(m_iHoveredController));
    // pairRule has queued its request by now, and it judged the wiring as it stood before this
    // release, since queuing changes nothing locally.
    queue(kChildJoint | kDisconnect, uDriver, uJoint);
    return true;
  }
  if (m_iHoveredJoint > 0) {
    // Onto a free bearing the drive moves there.
    const std::shared_ptr<Joint> pOther = jointOf(m_iHoveredJoint);
    // On false generalRelease takes over, but it has no rule for one bearing dropped on another,
    // so a bearing that is already driven keeps its driver.
    if (!pOther || driverOf(*pOther)) return false;
    // The old drive is let go before the new one is asked for; the queue keeps that order.
    queue(kChildJoint | kDisconnect, uDriver, uJoint);
    queue(kChildJoint | kConnect, uDriver, pOther->getId());
    return true;
  }
  // Onto nothing the drive is let go.
  queue(kChildJoint | kDisconnect, uDriver, uJoint);
  return true;
}

void ConnectTool::generalRelease() {
  // Reached for a free bearing dropped on a part; a driven one has been dealt with by bearingRule.
  if (m_iSelectedJoint > 0 && m_iHoveredController > 0) {
    connectToJoint(uint32_t(m_iHoveredController), uint32_t(m_iSelectedJoint));
    return;
  }
  if (m_iSelectedController < 1) return;
  if (m_iHoveredController > 0) {
    pairRule(uint32_t(m_iSelectedController), uint32_t(m_iHoveredController));
  } else if (m_iHoveredJoint > 0) {
    const std::shared_ptr<Joint> pOther = jointOf(m_iHoveredJoint);
    const std::shared_ptr<ControllerBase> pDriver = pOther ? driverOf(*pOther) : nullptr;
    // Dragging a part to a bearing works as a switch: if part 5 drives bearing 9 the drag
    // disconnects it, and once the host has done so the same drag asks to connect it again.
    if (pDriver && int32_t(pDriver->getId()) == m_iSelectedController)
      queue(kChildJoint | kDisconnect, uint32_t(m_iSelectedController), pOther->getId());
    else
      connectToJoint(uint32_t(m_iSelectedController), uint32_t(m_iHoveredJoint));
  }
}

void ConnectTool::toggleDirection() {
  const std::shared_ptr<Joint> pJoint = jointOf(m_iPressedJoint);
  const std::shared_ptr<ControllerBase> pDriver = pJoint ? driverOf(*pJoint) : nullptr;
  // A free bearing has no driver to name as the parent, so no request is made.
  if (pDriver) queue(kReverse | kChildJoint, pDriver->getId(), pJoint->getId());
}

void ConnectTool::connectToJoint(uint32_t uController, uint32_t uJoint) {
  const std::shared_ptr<ControllerBase> pController = controllerOf(uController);
  const std::shared_ptr<Joint> pJoint = jointOf(uJoint);
  // A bearing another part drives stays with it.
  if (!pController || !pJoint || driverOf(*pJoint)) return;
  // The part needs a free connection of the bearing's type, or nothing is queued.
  if (pController->getAvailableChildConnectionCount(pJoint->getConnectionType(), true) > 0)
    queue(kChildJoint | kConnect, uController, uJoint);
}

void ConnectTool::pairRule(uint32_t uA, uint32_t uB) {
  const std::shared_ptr<ControllerBase> pA = controllerOf(uA), pB = controllerOf(uB);
  if (!pA || !pB || uA == uB) return;
  // The first part is tried as the parent before the second, so the direction of the drag decides
  // where both would do. An existing child is let through even with no connection left: a part
  // whose single output is already wired to the other has 0 available, yet the drag must still
  // reach link to undo that wire.
  if (hasChild(*pA, uB) || pA->getAvailableChildConnectionCount(pB->getConnectionTypeIn(), true) > 0)
    link(*pA, *pB);
  else if (hasChild(*pB, uA) || pB->getAvailableChildConnectionCount(pA->getConnectionTypeIn(), true) > 0)
    link(*pB, *pA);
}

void ConnectTool::link(const ControllerBase& parent, const ControllerBase& child) {
  // A wire in either direction is removed before a new one is considered, so two parts are never
  // asked to be wired both ways. If A already feeds B and the user drags from B to A, the second
  // test finds the wire and disconnects A from B.
  if (hasChild(parent, child.getId()))
    queue(kChildController | kDisconnect, parent.getId(), child.getId());
  else if (hasChild(child, parent.getId()))
    queue(kChildController | kDisconnect, child.getId(), parent.getId());
  else if (parent.getAvailableChildConnectionCount(child.getConnectionTypeIn(), true) >= 1)
    queue(kChildController | kConnect, parent.getId(), child.getId());
}
