// The host's edits of a creation's bodies and shapes: shapes entering and leaving bodies (with
// the ground clutter index of static bodies), moved, upgraded, cut out of blocks or removed with
// their joints and controllers, bodies taken apart and shape groups destroyed.
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "body/TerraformingManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "core/task/ThreadContext.h"
#include "creation/BlockCut.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "creation/ShapeGroup.h"
#include "network/UniqueIdProvider.h"
#include "shape/ShapeManager.h"

#include <json/value.h>

#include <algorithm>
#include <string>

// Changes which shapes, joints and bodies make up a creation, keeping child lists, the ground box
// index, joint attachments and controllers in step. Shapes enter a body through mergeIntoBody and
// leave through eraseBodyChild or the fuller removeShapeWithJoints, on which the removal of single
// shapes, block boxes, groups and whole bodies is built. A shape in no body's list has child index
// -1. Edits of registered bodies are refused on certain threads, and mayChangeBodyShapes decides
// this. Cell bounds and hosted joints are gathered before a removal, because the removal cuts the
// ties they are found by.
void CreationManager::dismantleBody(
    const std::shared_ptr<RigidBody>& pBody, std::set<int32_t>& setGroups,
    const std::function<void(const Vec3i& min, const Vec3i& max)>& fnShapeGone) {
  // A copy, not the reference that getBodyChildShapes returns: each removal shortens the body's
  // own list, which would break a loop over it.
  const std::vector<std::shared_ptr<ChildShape>> vecShapes = getBodyChildShapes(pBody->getBodyId());
  for (const std::shared_ptr<ChildShape>& pShape : vecShapes) {
    Vec3i min, max;
    pShape->getCellBounds(min, max);
    if (pShape->m_iShapeGroupId != -1 && pShape->m_bShapeGroupRoot) setGroups.insert(pShape->m_iShapeGroupId);
    // The joints the shape hosts go with it; one that merely ends on it waits for its own host.
    std::vector<std::shared_ptr<Joint>> vecHosted;
    // Gathered before the removal, because removeShapeWithJoints takes the attachments off the
    // shape and clears both ends of a hosted joint. The shared pointers keep the joints alive for
    // the marking below.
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

// Takes a shape out of its body but leaves its registration, joints and controller alone, so it
// can be put back, as upgradeShape does. An unknown id or a shape without a body changes nothing.
void CreationManager::takeOutOfBody(uint32_t uShapeId) {
  const ShapeState* pState = shapeStateOf(uShapeId);
  if (!pState) return;
  std::shared_ptr<RigidBody> pBody = pState->pShape->getBody();
  if (!pBody) return;
  eraseBodyChild(*pBody, *pState->pShape);
  pState->pShape->setBody(nullptr, -1);
}

// Drops the ground box together with the list entry and marks the body's proxy as behind. A shape
// that is not in this body's list is left alone, so a box it has through another body survives.
// The shape still names its body and index afterwards; callers follow up with setBody(nullptr,
// -1).
void CreationManager::eraseBodyChild(RigidBody& body, const ChildShape& shape) {
  if (body.findChildIndex(shape) < 0) return;
  unindexGroundBox(shape.getId());
  body.removeChildShape(shape);
  markProxyBehind(body);
}

void CreationManager::indexGroundBox(const RigidBody& body, const ChildShape& shape) {
  // The old box goes first, even when the tests below then add no new one. This is what drops the
  // box of a shape that came straight from a static body into a dynamic one, and it keeps a shape
  // from being indexed twice.
  unindexGroundBox(shape.getId());
  if (!g_rigworkTerraformingManager || !body.isStaticBody() ||
      tls_threadContext != ThreadContext::Synchronized ||
      !g_rigworkTerraformingManager->hasWorld(body.getWorldId()))
    return;
  // Cell bounds are in quarter metres of the body's grid: cells (4, 0, 0) to (8, 4, 4) become 1 m
  // to 2 m along x and 0 m to 1 m along y and z, before the grid's rotation and origin place them
  // in the world.
  Vec3i min, max;
  shape.getCellBounds(min, max);
  const TerraformingManager::Box box = TerraformingManager::childShapeBounds(
      Vec3(min) * 0.25f, Vec3(max) * 0.25f, body.getGridOrigin(), body.getGridRotation());
  g_rigworkTerraformingManager->addChildShape(body.getWorldId(), int32_t(shape.getId()), box);
  // The exact box and world are remembered, so that unindexGroundBox can pass the same values on
  // removal even if the shape or its body has moved or changed since.
  m_mapGroundBoxes[shape.getId()] = GroundBox{body.getWorldId(), box.min, box.max};
}

void CreationManager::unindexGroundBox(uint32_t uShapeId) {
  auto it = m_mapGroundBoxes.find(uShapeId);
  if (it == m_mapGroundBoxes.end()) return;
  // A world that lost its index took the boxes with it.
  if (g_rigworkTerraformingManager && g_rigworkTerraformingManager->hasWorld(it->second.uWorldId))
    g_rigworkTerraformingManager->removeStaticShape(it->second.uWorldId, int32_t(uShapeId),
                                                    TerraformingManager::Box{it->second.min, it->second.max});
  m_mapGroundBoxes.erase(it);
}

// Moves a shape into a body from wherever it is now. Null arguments are ignored, and there is no
// result: a caller that must know looks at the shape's body and index, as addShapeToBody does.
void CreationManager::mergeIntoBody(const std::shared_ptr<ChildShape>& pShape,
                                    const std::shared_ptr<RigidBody>& pBody) {
  if (!pShape || !pBody) return;
  // Read before anything is detached, since entering the new body changes what getBody answers.
  const bool bMoved = pShape->getBody() != pBody;
  // A shape another list placed (a body built elsewhere, or one it was carried over from) is in no
  // body's children until it enters here.
  if (pShape->getChildIndex() != -1) {
    const std::shared_ptr<RigidBody> pHolder = pShape->getBody();
    // The holder is asked first whether it really lists the shape, because a shape can carry an
    // index and a body without being among that body's children.
    if (pHolder && pHolder->findChildIndex(*pShape) >= 0) pHolder->removeChildShape(*pShape);
    // Resets only the index; the body the shape names stays as it was until the new one takes it.
    pShape->setBody(pShape->getBody(), -1);
  }
  if (!pBody->getSelf()) NetObj::setSelf(pBody);
  // If the body refuses the shape, no ground box is made, no proxy is marked and nothing is sent.
  // By then the shape has already left its former list.
  if (!pBody->addChildShape(pShape)) return;
  indexGroundBox(*pBody, *pShape);
  markProxyBehind(*pBody);
  // A registered shape that lands in another body has a new state for everybody; a new shape is
  // sent once it is registered.
  if (bMoved && SharedCore::isServer() && getChildShape(pShape->getId()) == pShape) pShape->setChanged();
}

// Does the same for many shapes, with a single addChildShapes call and one proxy mark for the
// whole batch instead of one for each shape.
void CreationManager::mergeIntoBody(const std::vector<std::shared_ptr<ChildShape>>& vecShapes,
                                    const std::shared_ptr<RigidBody>& pBody) {
  if (!pBody || vecShapes.empty()) return;
  std::vector<std::shared_ptr<ChildShape>> vecEntering;
  std::vector<bool> vecMoved;
  vecEntering.reserve(vecShapes.size());
  vecMoved.reserve(vecShapes.size());
  for (const std::shared_ptr<ChildShape>& pShape : vecShapes) {
    if (!pShape) continue;
    // The flags run parallel to vecEntering, not to vecShapes, because nulls are skipped in both.
    // From {A, null, B} come two entries and two flags, and index 1 means B in each.
    vecMoved.push_back(pShape->getBody() != pBody);
    if (pShape->getChildIndex() != -1) {
      const std::shared_ptr<RigidBody> pHolder = pShape->getBody();
      if (pHolder && pHolder->findChildIndex(*pShape) >= 0) pHolder->removeChildShape(*pShape);
      pShape->setBody(pShape->getBody(), -1);
    }
    vecEntering.push_back(pShape);
  }
  if (!pBody->getSelf()) NetObj::setSelf(pBody);
  if (pBody->addChildShapes(vecEntering) == 0) return;
  for (size_t i = 0; i < vecEntering.size(); ++i) {
    const std::shared_ptr<ChildShape>& pShape = vecEntering[i];
    // The body may take only part of the batch, so each shape is asked whether it really arrived
    // before it is indexed or sent.
    if (pShape->getBody() != pBody || pShape->getChildIndex() == -1) continue;
    indexGroundBox(*pBody, *pShape);
    if (vecMoved[i] && SharedCore::isServer() && getChildShape(pShape->getId()) == pShape)
      pShape->setChanged();
  }
  markProxyBehind(*pBody);
}

namespace {
// The checks both host edits of a body's shapes report before they go on.
bool reportShapeEdit(const std::shared_ptr<ChildShape>& pShape, const std::shared_ptr<RigidBody>& pBody,
                     bool bAdding) {
  // Only a missing body or shape stops the edit. The other conditions are reported and the
  // function still returns true, so the caller carries on. A body that gains a shape may have
  // revision 0, while one that loses a shape is expected to be above 0.
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  if (!pBody) {
    RW_ASSERT_TEXT("pBody");
    return false;
  }
  if (pBody->getWorldId() == 0xFFFF) RW_ASSERT_TEXT("pBody->getWorldId() != 0xffffui16");
  if (bAdding && pBody->getRevision() < 0) RW_ASSERT_TEXT("pBody->getRevision() >= 0");
  if (!bAdding && pBody->getRevision() <= 0) RW_ASSERT_TEXT("pBody->getRevision() > 0");
  if (!pShape) {
    RW_ASSERT_TEXT("pChildShape");
    return false;
  }
  if (bAdding && pShape->getChildIndex() != -1) RW_ASSERT_TEXT("pChildShape->getCurrentIndex() == -1");
  if (!bAdding && pShape->getChildIndex() == -1) RW_ASSERT_TEXT("pChildShape->getCurrentIndex() != -1");
  return true;
}
} // namespace

bool CreationManager::addShapeToBody(const std::shared_ptr<ChildShape>& pShape,
                                     const std::shared_ptr<RigidBody>& pBody) {
  if (!reportShapeEdit(pShape, pBody, true) || !mayChangeBodyShapes(*pBody)) return false;
  // Runs before the shape enters, so the merging works against the children the body already has.
  BuildUtil::mergeBlocks(pShape, pBody);
  mergeIntoBody(pShape, pBody);
  return pShape->getBody() == pBody && pShape->getChildIndex() != -1;
}

// Only detaches: unlike removeShapeWithJoints, it leaves joints, controller and registration as
// they are. The result is false, with nothing changed, when the body does not list the shape.
bool CreationManager::removeShapeFromBody(const std::shared_ptr<ChildShape>& pShape,
                                          const std::shared_ptr<RigidBody>& pBody) {
  if (!reportShapeEdit(pShape, pBody, false) || !mayChangeBodyShapes(*pBody)) return false;
  if (pBody->findChildIndex(*pShape) < 0) return false;
  eraseBodyChild(*pBody, *pShape);
  pShape->setBody(nullptr, -1);
  return true;
}

// Returns a reference to the body's live list, or to one shared empty list when the id is unknown.
// Code that adds or removes children while looping must copy it first.
const std::vector<std::shared_ptr<ChildShape>>& CreationManager::getBodyChildShapes(int32_t iBodyId) const {
  static const std::vector<std::shared_ptr<ChildShape>> s_vecNone;
  auto it = m_mapBodyState.find(iBodyId);
  return it == m_mapBodyState.end() ? s_vecNone : it->second.pBody->getChildShapes();
}

void CreationManager::moveAllShapesTo(RigidBody& from, const std::shared_ptr<RigidBody>& pTo,
                                      const std::function<void(ChildShape&)>& fnBetween) {
  if (!pTo || pTo.get() == &from) return;
  // Both bodies are checked before the first shape moves, so a refusal leaves both as they were.
  if (!mayChangeBodyShapes(from) || !mayChangeBodyShapes(*pTo)) {
    RW_LOG_ERROR("Shapes of body ", from.getBodyId(), " not moved to body ", pTo->getBodyId(),
                 ": bodies in the world change only in the synchronised phase");
    return;
  }
  // Shapes are taken from the end of the list, so those still waiting keep their places. With
  // three children the order is 2, 1, 0, which means they enter the other body in reverse.
  while (from.getShapeCount() > 0) {
    const uint32_t uCount = from.getShapeCount();
    const std::shared_ptr<ChildShape> pShape = from.getChildShape(uCount - 1);
    eraseBodyChild(from, *pShape);
    // A shape the body's list does not let go of would be taken forever.
    if (from.getShapeCount() != uCount - 1) {
      RW_ASSERT_TEXT("pChildShape == m_shapeVector[shapeIndex]");
      return;
    }
    pShape->setBody(nullptr, -1);
    // Called while the shape is in neither body, so the callback can change its position before
    // mergeIntoBody reads its cells for the ground index.
    if (fnBetween) fnBetween(*pShape);
    mergeIntoBody(pShape, pTo);
    // A joint follows the shape that hosts it. One that only ends on this shape keeps its body A,
    // because its host has not moved here.
    for (const ChildShape::JointAttachment& attachment : pShape->getJoints())
      if (std::shared_ptr<Joint> pJoint = getJoint(attachment.uJointId))
        if (pJoint->m_uShapeAId == pShape->getId()) pJoint->setBodyA(pTo);
  }
}

void CreationManager::moveChildShapes(int32_t iFromBodyId, const std::shared_ptr<RigidBody>& pTo, int32_t iDx,
                                      int32_t iDy, int32_t iDz) {
  std::shared_ptr<RigidBody> pFrom = getBody(iFromBodyId, true);
  if (!pFrom || !pTo || pTo->getBodyId() == iFromBodyId) return;
  const std::vector<std::shared_ptr<ChildShape>> vecMoved = pFrom->getChildShapes();
  // The copied list keeps the shapes alive while the body drops its children. The neighbour data
  // and the compound are emptied in the same step, as they describe those children.
  pFrom->releaseChildShapes();
  pFrom->m_vecShapeNeighbours.clear();
  pFrom->m_compound.clear();
  for (const auto& pShape : vecMoved) {
    pShape->setBody(nullptr, -1);
    // Shifted before entering, because mergeIntoBody derives the ground box from the shape's
    // cells. A shape at (5, 0, 2) with a shift of (-3, 0, 1) enters at (2, 0, 3).
    pShape->setPosition(
        Vec3i(pShape->getPosition().x + iDx, pShape->getPosition().y + iDy, pShape->getPosition().z + iDz));
    mergeIntoBody(pShape, pTo);
  }
}

// Lists the joints whose A side is this shape, in attachment order. A joint attached twice to the
// same shape is listed once, and joints that getJoint does not find are left out.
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
  // The pointers are compared, not just the ids: a body not registered with the manager may be
  // changed from any thread context, which lets bodies be built before they join the world.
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

// Swaps a part's definition in place. All checks come before the first change, so a refused
// upgrade leaves the shape in its body with its old uuid.
bool CreationManager::upgradeShape(uint32_t uShapeId, const Uuid& uuid) {
  const ShapeManager* pShapes = g_rigworkShapeManager;
  // Without a shape manager the flags are 0 and the first test below refuses, so the later uses of
  // pShapes need no null check of their own.
  const uint32_t uNewFlags = pShapes ? pShapes->getShapeFlags(uuid) : 0;
  // A collision kind and none of block, slant or the joint kinds make a part.
  constexpr uint32_t kKindBits = 0x3Eu, kNotPartBits = 0x1F40u;
  // The first mask needs at least one bit set and the second allows none. Flags 0x04 pass, 0x44
  // fail because 0x40 is in the second mask, and 0 fails for want of a kind.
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
    // A missing or non-text entry reads as an empty string, so two definitions that both lack a
    // class name count as equal, while one with and one without do not.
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
  // The shape leaves the body before its uuid changes and enters again afterwards, so what the
  // body keeps for the child is removed under the old definition and built under the new one.
  // pBody holds the body meanwhile. The child index may differ afterwards.
  takeOutOfBody(uShapeId);
  pShape->replaceUuid(uuid);
  mergeIntoBody(pShape, pBody);
  if (SharedCore::isServer()) pShape->setChanged();
  return true;
}

// Removes a shape for good, along with the joints it hosts and its controller. On false nothing
// has been touched. Ids of removed joints are appended to vecRemovedJoints without duplicates, so
// one list can collect over several calls, as destroyShapeGroup does.
bool CreationManager::removeShapeWithJoints(const std::shared_ptr<RigidBody>& pBody, uint32_t uShapeId,
                                            std::vector<uint32_t>& vecRemovedJoints) {
  std::shared_ptr<ChildShape> pShape = getChildShape(uShapeId);
  if (!pShape || !pBody || pShape->getBody() != pBody) return false;
  if (!mayChangeBodyShapes(*pBody)) return false;
  // A copy, because removeJoint below changes the shape's own attachment list during the loop.
  const std::vector<ChildShape::JointAttachment> vecAttachments = pShape->getJoints();
  for (const ChildShape::JointAttachment& attachment : vecAttachments) {
    std::shared_ptr<Joint> pJoint = getJoint(attachment.uJointId);
    // The attachment goes even when its joint can no longer be found, so no stale entry stays
    // behind.
    pShape->removeJoint(attachment.uJointId);
    if (!pJoint) continue;
    if (pJoint->m_uShapeAId == uShapeId) {
      // A hosted joint goes with its host; the shape at its far end lets go of it.
      if (pJoint->m_uShapeBId != 0)
        if (std::shared_ptr<ChildShape> pShapeB = getChildShape(pJoint->m_uShapeBId))
          pShapeB->removeJoint(pJoint->getId());
      if (pJoint->m_uControllerId != 0) removeController(pJoint->m_uControllerId);
      pJoint->setChildShapeA(0);
      pJoint->setChildShapeB(0);
      removeJoint(pJoint->getId());
      if (std::find(vecRemovedJoints.begin(), vecRemovedJoints.end(), pJoint->getId()) ==
          vecRemovedJoints.end())
        vecRemovedJoints.push_back(pJoint->getId());
    } else if (pJoint->m_uShapeBId == uShapeId) {
      // The joint stays on its host, free at this end again.
      pJoint->setChildShapeB(0);
      // The B end goes back to position zero with z axis (0, 0, 1) and x axis (1, 0, 0), so
      // nothing of the lost shape's placement remains, and the joint is marked as changed.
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

// Removes the group's shapes first and settles their bodies afterwards, so each body is judged
// once, by what it finally has left. pRemovedJoints may be null; otherwise the removed joint ids
// are appended to it.
void CreationManager::destroyShapeGroup(int32_t iGroupId, std::vector<uint32_t>* pRemovedJoints) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  auto it = m_mapShapeGroups.find(iGroupId);
  if (it == m_mapShapeGroups.end()) return;
  std::shared_ptr<ShapeGroup> pGroup = it->second;
  std::vector<std::shared_ptr<RigidBody>> vecBodies;
  std::vector<uint32_t> vecJoints;
  for (int32_t iChildId : pGroup->m_vecChildIds) {
    // Ids of 0 or below are skipped before the cast, which would turn a negative one into a large
    // unsigned id.
    std::shared_ptr<ChildShape> pShape = iChildId > 0 ? getChildShape(uint32_t(iChildId)) : nullptr;
    std::shared_ptr<RigidBody> pBody = pShape ? pShape->getBody() : nullptr;
    if (!pBody) continue;
    if (std::find(vecBodies.begin(), vecBodies.end(), pBody) == vecBodies.end()) vecBodies.push_back(pBody);
    removeShapeWithJoints(pBody, uint32_t(iChildId), vecJoints);
  }
  // A body the group leaves with shapes is checked for pieces that came apart; one it empties
  // goes. On a lift, the bodies the lift no longer holds up are let go (and checked, unless the
  // group emptied the body they stood on through).
  for (const std::shared_ptr<RigidBody>& pBody : vecBodies) {
    if (pBody->wantsDestruction()) continue;
    std::shared_ptr<Lift> pLift = pBody->isOnLift() && g_rigworkLiftManager
                                      ? g_rigworkLiftManager->getLift(uint32_t(pBody->m_iLiftId))
                                      : nullptr;
    if (!getBodyChildShapes(pBody->getBodyId()).empty()) {
      queueBodySplit(pBody, true);
      if (pLift)
        for (const std::shared_ptr<RigidBody>& pReleased : pLift->releaseUnsupportedBodies())
          if (pReleased && !pReleased->wantsDestroyOrUnload()) queueBodySplit(pReleased, true);
    } else {
      if (pLift) {
        pLift->removeBody(pBody);
        pLift->releaseUnsupportedBodies();
      }
      pBody->setWantsDestroy();
    }
  }
  if (pRemovedJoints) pRemovedJoints->insert(pRemovedJoints->end(), vecJoints.begin(), vecJoints.end());
  // The group's root and child ids are cleared before it is marked, so it no longer names shapes
  // that are gone.
  pGroup->m_iRootId = -1;
  pGroup->m_vecChildIds.clear();
  pGroup->setWantsDestroy();
}

// Removes one shape and wakes what rested against it. The joints it hosts are handed to the caller
// in setJoints, even if the removal itself then fails.
bool CreationManager::removeShape(const std::shared_ptr<RigidBody>& pBody, uint32_t uShapeId,
                                  std::set<std::shared_ptr<Joint>>& setJoints) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  std::shared_ptr<ChildShape> pShape = getChildShape(uShapeId);
  if (!pShape || !pBody) return false;
  // Refused by the thread rule: nothing is dropped, nothing marked, the caller hears of it.
  if (pShape->getBody() != pBody || !mayChangeBodyShapes(*pBody)) return false;
  Vec3i min, max;
  pShape->getCellBounds(min, max);
  // Collected while the shape still has its attachments; the shared pointers let the caller read
  // the joints after the manager has removed them.
  for (uint32_t uJointId : getHostedJoints(*pShape))
    if (std::shared_ptr<Joint> pJoint = getJoint(uJointId)) setJoints.insert(pJoint);
  std::vector<uint32_t> vecRemoved;
  if (!removeShapeWithJoints(pBody, uShapeId, vecRemoved)) return false;
  wakeAroundCells(*pBody, min, max);
  return true;
}

void CreationManager::wakeAroundCells(const RigidBody& body, const Vec3i& min, const Vec3i& max) const {
  const CreationPhysicsHooks& physics = getCreationPhysicsHooks();
  const uint16_t uWorldId = body.getWorldId();
  if (!physics.fnHasPhysics || !physics.fnHasPhysics(uWorldId) || !physics.fnWakeBodiesTouching) return;
  // The cells' box grown by 0.125 m on every side.
  const Vec3 localMin = Vec3(min) * 0.25f - Vec3(0.125f), localMax = Vec3(max) * 0.25f + Vec3(0.125f);
  const Vec3 centre = body.getGridRotation() * ((localMin + localMax) * 0.5f) + body.getGridOrigin();
  physics.fnWakeBodiesTouching(uWorldId, centre, body.getGridRotation(), (localMax - localMin) * 0.5f);
}

namespace {

// The upper bound is exclusive: (0, 0, 0) to (4, 2, 3) gives 24 cells. Each edge is widened to 64
// bits before multiplying, so a large box does not overflow the product.
int64_t cellCount(const Vec3i& min, const Vec3i& max) {
  return int64_t(max.x - min.x) * int64_t(max.y - min.y) * int64_t(max.z - min.z);
}

} // namespace

// Tells what removeBlocksInBox would take without changing the body. Cell counts are added to
// mapRemoved for each uuid, so totals already in the map grow, and only joints hosted by the cut
// block are listed.
void CreationManager::previewBlockRemoval(const std::shared_ptr<RigidBody>& pBody, const Vec3i& min,
                                          const Vec3i& max, std::map<Uuid, int64_t>& mapRemoved,
                                          std::set<std::shared_ptr<Joint>>& setJoints) const {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  if (!pBody) return;
  for (const std::shared_ptr<ChildShape>& pShape : getBodyChildShapes(pBody->getBodyId())) {
    if (pShape->getSubType() != NetObjSubType::Block || !BlockCut::overlaps(*pShape, min, max)) continue;
    // The cut is only computed: the block keeps its cells and joints.
    const BlockCut::CutBlock cut = BlockCut::cutBlock(pShape, min, max);
    int64_t& iCount = mapRemoved[pShape->getUuid()];
    iCount += cellCount(cut.insideMin, cut.insideMax);
    for (const ChildShape::JointAttachment& attachment : cut.vecInsideJoints)
      if (std::shared_ptr<Joint> pJoint = getJoint(attachment.uJointId))
        if (pJoint->m_uShapeAId == pShape->getId()) setJoints.insert(pJoint);
  }
}

bool CreationManager::removeBlocksInBox(const std::shared_ptr<RigidBody>& pBody, const Vec3i& min,
                                        const Vec3i& max, std::map<Uuid, int64_t>& mapRemoved,
                                        std::set<std::shared_ptr<Joint>>& setJoints) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  // Refused by the thread rule, or with no ids for the pieces: nothing is cut, counted or woken.
  if (!pBody || !g_rigworkUniqueIdProvider || !mayChangeBodyShapes(*pBody)) return false;
  // The blocks are picked out first, because cutting adds pieces to the body and removes the
  // blocks from it, which would upset a loop over its live list.
  std::vector<std::shared_ptr<ChildShape>> vecBlocks;
  for (const std::shared_ptr<ChildShape>& pShape : getBodyChildShapes(pBody->getBodyId()))
    if (pShape->getSubType() == NetObjSubType::Block && BlockCut::overlaps(*pShape, min, max))
      vecBlocks.push_back(pShape);
  bool bCut = false;
  for (const std::shared_ptr<ChildShape>& pBlock : vecBlocks) {
    // An earlier cut in this loop may have taken the block out of the body, so that is asked again
    // here.
    if (pBlock->getBody() != pBody) continue;
    const BlockCut::CutBlock cut = BlockCut::cutBlock(pBlock, min, max);
    // The pieces take the joints on their side first; the block leaves with those inside the box.
    BlockCut::addOutsidePieces(cut, pBody);
    mapRemoved[pBlock->getUuid()] += cellCount(cut.insideMin, cut.insideMax);
    // Read after addOutsidePieces, when the joints outside the box have moved to the pieces, so
    // those still hosted by the block are the ones that go with it.
    for (uint32_t uJointId : getHostedJoints(*pBlock))
      if (std::shared_ptr<Joint> pJoint = getJoint(uJointId)) setJoints.insert(pJoint);
    std::vector<uint32_t> vecRemoved;
    removeShapeWithJoints(pBody, pBlock->getId(), vecRemoved);
    bCut = true;
  }
  // Reached even when no block overlapped the box, in which case bodies nearby are woken and the
  // result is false.
  wakeAroundCells(*pBody, min, max);
  return bCut;
}
