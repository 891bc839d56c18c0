#include "creation/BuildUtil.h"

#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "core/Log.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace {

Vec3i add(const Vec3i& a, const Vec3i& b) { return Vec3i(a.x + b.x, a.y + b.y, a.z + b.z); }

bool boxesOverlap(const Vec3i& aMin, const Vec3i& aMax, const Vec3i& bMin, const Vec3i& bMax) {
  for (int i = 0; i < 3; ++i)
    if (!(aMin[i] < bMax[i] && bMin[i] < aMax[i])) return false;
  return true;
}

constexpr uint8_t kConvertToDynamicBit = 0x80;

} // namespace

namespace BuildUtil {

// The offset in cells from body b's grid to body a's grid, when the two grids line up.
bool gridOffset(const RigidBody* pA, const RigidBody* pB, Vec3i& offset) {
  const Quat rotationA = pA ? pA->getGridRotation() : Quat(1.0f, 0.0f, 0.0f, 0.0f);
  const Quat rotationB = pB ? pB->getGridRotation() : Quat(1.0f, 0.0f, 0.0f, 0.0f);
  if (std::abs(glm::dot(rotationA, rotationB)) < 0.9999f) return false;
  const Vec3 originA = pA ? pA->getGridOrigin() : Vec3(0.0f), originB = pB ? pB->getGridOrigin() : Vec3(0.0f);
  // Grid offsets are expressed in the shared rotation's frame.
  const Vec3 cells = glm::inverse(rotationA) * ((originB - originA) * 4.0f);
  for (int i = 0; i < 3; ++i) {
    const float fRounded = std::round(cells[i]);
    if (std::abs(cells[i] - fRounded) > 0.01f) return false;
    offset[i] = int32_t(fRounded);
  }
  return true;
}

int dominantAxis(const Vec3i& axis) {
  int a = std::abs(axis.x) >= std::abs(axis.y) ? 0 : 1;
  if (std::abs(axis.z) > std::abs(axis[a])) a = 2;
  return a;
}

void getAxisCellRange(const Joint& joint, Vec3i& min, Vec3i& max) {
  const int a = dominantAxis(joint.m_zAxisA);
  const int32_t iLength = joint.getLengthInCells();
  min = joint.m_posA;
  max = add(joint.m_posA, Vec3i(1, 1, 1));
  if (joint.m_zAxisA[a] >= 0) {
    max[a] = min[a] + iLength;
  } else {
    // Toward the negative side the box ends at the far face of the joint's own cell.
    max[a] = joint.m_posA[a] + 1;
    min[a] = max[a] - iLength;
  }
}

namespace {

bool isShapeFreeOnGrid(const std::shared_ptr<RigidBody>& pBody, const ChildShape& shape, uint16_t uWorldId) {
  if (!g_rigworkCreationManager) return true;
  const CreationManager& creations = *g_rigworkCreationManager;
  Vec3i min, max;
  shape.getCellBounds(min, max);
  auto blockedBy = [&](const RigidBody& other, const Vec3i& offset) {
    for (const std::shared_ptr<ChildShape>& pOther : creations.getBodyChildShapes(other.getBodyId())) {
      Vec3i otherMin, otherMax;
      pOther->getCellBounds(otherMin, otherMax);
      if (boxesOverlap(min, max, add(otherMin, offset), add(otherMax, offset))) return true;
    }
    return false;
  };
  if (pBody && blockedBy(*pBody, Vec3i(0, 0, 0))) return false;
  // Walked in place: the placement ghost asks this every frame.
  bool bFree = true;
  creations.forEachBody([&](const std::shared_ptr<RigidBody>& pOther) {
    // Only standing bodies keep their grid where it was placed; moving ones are not on it.
    if (!bFree || pOther->getWorldId() != uWorldId || pOther == pBody || pOther->wantsDestroyOrUnload() ||
        !pOther->isStaticBody())
      return;
    Vec3i offset;
    if (gridOffset(pBody.get(), pOther.get(), offset) && blockedBy(*pOther, offset)) bFree = false;
  });
  return bFree;
}

// Calls fn(joint, offset) for every joint with a free end on the bodies of pBody's creation that
// visit admits, the offset taking that body's cells onto pBody's grid.
template <class Visit, class Fn>
void forEachFreeJoint(const std::shared_ptr<RigidBody>& pBody, bool bWithOwnBody, Visit visit, Fn fn) {
  const CreationManager& creations = *g_rigworkCreationManager;
  std::set<std::shared_ptr<RigidBody>> setCreation;
  creations.collectConnectedBodies(pBody, setCreation);
  if (bWithOwnBody) setCreation.insert(pBody);
  for (const std::shared_ptr<RigidBody>& pVisited : setCreation) {
    if (!visit(pVisited)) continue;
    Vec3i offset(0, 0, 0);
    if (pVisited != pBody && !gridOffset(pBody.get(), pVisited.get(), offset)) continue;
    for (const std::shared_ptr<Joint>& pJoint : creations.getBodyJoints(pVisited->getBodyId()))
      if (pJoint && !pJoint->isComplete() && pJoint->m_uShapeAId != 0) fn(pJoint, offset);
  }
}

} // namespace

bool isShapeFree(const std::shared_ptr<RigidBody>& pBody, const ChildShape& shape, uint16_t uWorldId) {
  // The grid catches what lines up cell for cell; the world what does not, and what is no body.
  return isShapeFreeOnGrid(pBody, shape, uWorldId) && isShapeFreeInWorld(pBody, shape, uWorldId);
}

bool isPlacementFree(const std::shared_ptr<RigidBody>& pBody, const ChildShape& shape, uint16_t uWorldId) {
  return isShapeFreeOnGrid(pBody, shape, uWorldId) && isPlacementFreeInTickWorld(pBody, shape, uWorldId);
}

std::vector<std::shared_ptr<Joint>> collectTouchingDanglingJoints(const ChildShape& shape,
                                                                  const std::shared_ptr<RigidBody>& pBody) {
  std::vector<std::shared_ptr<Joint>> vecOut;
  if (!pBody || !g_rigworkCreationManager) return vecOut;
  Vec3i min, max;
  shape.getCellBounds(min, max);
  // A dynamic body offers only its own joints; static ones those of the static bodies they are
  // joined to, and a body on a lift those of its whole creation.
  auto visit = [&](const std::shared_ptr<RigidBody>& pVisited) {
    return pVisited == pBody || pBody->isOnLift() || (pBody->isStaticBody() && pVisited->isStaticBody());
  };
  forEachFreeJoint(pBody, false, visit, [&](const std::shared_ptr<Joint>& pJoint, const Vec3i& offset) {
    Vec3i jointMin, jointMax;
    getAxisCellRange(*pJoint, jointMin, jointMax);
    jointMin = add(jointMin, offset);
    jointMax = add(jointMax, offset);
    // Face contact across the joint's main axis, on its free side (the host fills the other),
    // with area on the other two axes.
    const int a = dominantAxis(pJoint->m_zAxisA);
    bool bTouch = pJoint->m_zAxisA[a] >= 0 ? min[a] == jointMax[a] : max[a] == jointMin[a];
    for (int i = 0; i < 3 && bTouch; ++i)
      if (i != a) bTouch = min[i] < jointMax[i] && jointMin[i] < max[i];
    if (bTouch) vecOut.push_back(pJoint);
  });
  return vecOut;
}

std::vector<std::shared_ptr<Joint>> findAttachJoints(const ChildShape& candidate,
                                                     const std::shared_ptr<RigidBody>& pBody) {
  std::vector<std::shared_ptr<Joint>> vecOut;
  if (!pBody || !g_rigworkCreationManager) return vecOut;
  Vec3i min, max;
  candidate.getCellBounds(min, max);
  auto everyBody = [](const std::shared_ptr<RigidBody>&) { return true; };
  forEachFreeJoint(pBody, true, everyBody, [&](const std::shared_ptr<Joint>& pJoint, const Vec3i& offset) {
    const Vec3i end = add(pJoint->getFreeEndCell(), offset);
    bool bInside = true;
    for (int i = 0; i < 3 && bInside; ++i)
      bInside = min[i] <= end[i] && end[i] < max[i];
    if (bInside) vecOut.push_back(pJoint);
  });
  std::sort(vecOut.begin(), vecOut.end(),
            [](const auto& a, const auto& b) { return a->getId() < b->getId(); });
  vecOut.erase(std::unique(vecOut.begin(), vecOut.end()), vecOut.end());
  return vecOut;
}

bool getGridOffset(const RigidBody* pA, const RigidBody* pB, Vec3i& offset) {
  return gridOffset(pA, pB, offset);
}

void countRequiredItems(const std::vector<std::shared_ptr<ChildShape>>& vecShapes,
                        std::map<Uuid, int64_t>& counts) {
  // Counted as the items they are paid with, as building them one by one spends.
  auto itemOf = [](const Uuid& uuid) {
    return g_rigworkShapeManager ? g_rigworkShapeManager->getItemUuid(uuid) : uuid;
  };
  std::set<uint32_t> setCounted;
  for (const std::shared_ptr<ChildShape>& pShape : vecShapes) {
    if (!pShape) continue;
    for (const ChildShape::JointAttachment& attachment : pShape->getJoints()) {
      std::shared_ptr<Joint> pJoint =
          g_rigworkCreationManager ? g_rigworkCreationManager->getJoint(attachment.uJointId) : nullptr;
      if (!pJoint || pJoint->m_uShapeBId == pShape->getId() || pJoint->m_iShapeGroupId != -1) continue;
      if (setCounted.insert(pJoint->getId()).second) counts[itemOf(pJoint->getUuid())] += 1;
    }
    // A group is worth its root: the kit it was placed from.
    if (pShape->m_iShapeGroupId != -1 && !pShape->m_bShapeGroupRoot) continue;
    const uint32_t uFlags =
        g_rigworkShapeManager ? g_rigworkShapeManager->getShapeFlags(pShape->getUuid()) : 0;
    const Vec3i& size = pShape->getSize();
    counts[itemOf(pShape->getUuid())] +=
        (uFlags & (ShapeFlag::Block | ShapeFlag::Slant)) ? int64_t(size.x) * size.y * size.z : 1;
  }
}

void mergeTouchingStaticBodies(std::shared_ptr<RigidBody>& pBody, const ChildShape& shape,
                               bool bRestrictionsOn) {
  if (!g_rigworkCreationManager || !pBody || !pBody->isStaticBody() || pBody->isOnLift()) return;
  CreationManager& creations = *g_rigworkCreationManager;
  // The world says what the new shape touches, whatever the other bodies' shapes are.
  std::set<int32_t> setIds;
  if (!collectPenetratingBodies(pBody, shape, setIds)) return;
  const uint8_t uCompared = bRestrictionsOn ? 0xFF : kConvertToDynamicBit;
  for (int32_t iId : setIds) {
    std::shared_ptr<RigidBody> pOther = creations.getBody(iId);
    if (!pOther || pOther == pBody || pOther->wantsDestroyOrUnload() || !pOther->isStaticBody() ||
        pOther->isOnLift())
      continue;
    if ((pOther->m_uRestrictions & uCompared) != (pBody->m_uRestrictions & uCompared)) continue;
    // Shapes only move between grids that meet cell for cell; a neighbour off the body's grid stays
    // apart.
    GridTransform grid;
    if (!gridTransformBetween(pBody.get(), pOther.get(), grid)) continue;
    if (creations.getBodyChildShapes(pOther->getBodyId()).size() <
        creations.getBodyChildShapes(pBody->getBodyId()).size()) {
      static_cast<StaticBody&>(*pBody).absorbCreation(pOther);
    } else {
      // The body that remains is the one that took the other in.
      if (static_cast<StaticBody&>(*pOther).absorbCreation(pBody)) pBody = pOther;
    }
  }
}

} // namespace BuildUtil
