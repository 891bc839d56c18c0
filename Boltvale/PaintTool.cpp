/*
 * Turns two button states and the frame's aim into queued paint requests. A press first tries
 * paintSingle, which takes parts and joints; a block is refused there and starts a BlockSelection
 * instead. While the button is held, drag recomputes the far corner from the aim ray, and the
 * release sends the box through paintArea. The selection is kept in the body's own space, so it
 * stays in place on a body that moves. A step that fails, or an idle button, drops the selection.
 */
#include "Boltvale/PaintTool.h"

#include "Boltvale/Client2ServerEvents.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/RequestRecords.h"
#include "physics/PhysicsTypes.h"
#include "request/RequestRules.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The bit that forbids painting, in a shape's restriction flags as well as in a body's.
constexpr uint8_t kPaintRestriction = 0x04;

Vec3 toVec3(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }

std::shared_ptr<ChildShape> aimedShape(const RaycastResult& target) {
  if (!target.valid || target.type != PhysicsProxyType::Body || g_rigworkCreationManager == nullptr)
    return nullptr;
  if (!g_rigworkCreationManager->getBody(int32_t(target.objectId))) return nullptr;
  const auto& vecShapes = g_rigworkCreationManager->getBodyChildShapes(int32_t(target.objectId));
  return target.childIndex < vecShapes.size() ? vecShapes[target.childIndex] : nullptr;
}

bool isBlock(const ChildShape& shape) {
  // Without a shape manager nothing counts as a block, so no box can be started.
  return g_rigworkShapeManager != nullptr && g_rigworkShapeManager->isBlock(shape.getUuid());
}

// Where the body is drawn (what the aim was cast against), else where it is simulated.
btTransform drawnTransform(int32_t iBodyId) {
  if (g_rigworkCreationManager == nullptr) return btTransform::getIdentity();
  if (std::shared_ptr<BodyPhysicsProxy> pProxy = g_rigworkCreationManager->getBodyProxy(iBodyId);
      pProxy && pProxy->m_pInterpolatedRaycastCollisionObject != nullptr)
    return pProxy->m_pInterpolatedRaycastCollisionObject->getWorldTransform();
  std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(iBodyId);
  return pBody ? pBody->getPhysicsTransform() : btTransform::getIdentity();
}

// Rounds down where a plain cast would go towards zero: -0.5 must give cell -1, not 0.
int32_t floorToInt(float f) { return int32_t(std::floor(f)); }

} // namespace

Vec3i PaintTool::faceAxis(const Vec3& normal) {
  const float ax = std::abs(normal.x), ay = std::abs(normal.y), az = std::abs(normal.z);
  if (ax == 0.0f && ay == 0.0f && az == 0.0f) return {1, 0, 0};
  // For example, (0.6, -0.8, 0) gives (0, -1, 0).
  if (ax >= ay && ax >= az) return {normal.x < 0.0f ? -1 : 1, 0, 0};
  if (ay >= az) return {0, normal.y < 0.0f ? -1 : 1, 0};
  return {0, 0, normal.z < 0.0f ? -1 : 1};
}

Vec3i PaintTool::hitCell(const Vec3& point, const Vec3& normal) {
  // Cells are a quarter of a unit, and half a cell against the normal moves the point off the face
  // into the block. At x = 0.5 a normal of +1 gives floor(1.5) = 1, while -1 gives floor(2.5) = 2,
  // the cell on the other side.
  return {floorToInt(4.0f * point.x - normal.x * 0.5f), floorToInt(4.0f * point.y - normal.y * 0.5f),
          floorToInt(4.0f * point.z - normal.z * 0.5f)};
}

Client2ServerEvents* PaintTool::queues() const {
  // Can still be null when neither is set, so both paint methods test it.
  return m_pQueues != nullptr ? m_pQueues : g_rigworkClient2ServerEvents;
}

void PaintTool::deactivate() {
  // A box in progress is dropped unpainted. A button still held can't resume it, since states 2
  // and 3 need an active selection.
  m_paint = {};
  m_erase = {};
  m_iPaintState = m_iEraseState = 0;
}

void PaintTool::onEquippedUpdate(int32_t iSecondaryState, int32_t iPrimaryState,
                                 const RaycastResult& lookTarget) {
  // Both buttons at once cancel both.
  const bool bBoth = iPrimaryState != 0 && iSecondaryState != 0;
  // Idle states make handleButton clear both selections. If one button is then let go, the other
  // is held without a selection, so nothing happens until a fresh press.
  m_iPaintState = bBoth ? 0 : iPrimaryState;
  m_iEraseState = bBoth ? 0 : iSecondaryState;
  if (handleButton(m_iPaintState, m_paint, m_uColor, lookTarget)) return;
  handleButton(m_iEraseState, m_erase, 0, lookTarget);
}

bool PaintTool::handleButton(int32_t iState, BlockSelection& selection, uint32_t uColor,
                             const RaycastResult& target) {
  if (iState == 1) {
    if (paintSingle(uColor, target)) return true;
    if (startSelection(selection, target)) return true;
  } else if ((iState == 2 || iState == 3) && selection.isActive()) {
    // The corner is also updated on release, so the box ends at the final aim. If the aim misses
    // the plane in that frame, the box is dropped and nothing is painted.
    if (drag(selection, target)) {
      if (iState == 3) {
        paintArea(selection, uColor);
        selection = {};
      }
      return true;
    }
  }
  selection = {};
  return false;
}

bool PaintTool::startSelection(BlockSelection& selection, const RaycastResult& target) {
  std::shared_ptr<ChildShape> pShape = aimedShape(target);
  if (!pShape || !isBlock(*pShape)) return false;
  selection.iBodyId = int32_t(target.objectId);
  selection.startPoint = toVec3(target.pointLocal);
  // The axis stays as it was at the press, so the drag keeps to the plane of the first face even
  // when the aim crosses other faces.
  selection.axis = faceAxis(toVec3(target.normalLocal));
  selection.startCell = selection.endCell = hitCell(selection.startPoint, toVec3(target.normalLocal));
  return true;
}

bool PaintTool::drag(BlockSelection& selection, const RaycastResult& target) const {
  // The start point is body-local, so the ray is brought into that space too; the direction takes
  // the rotation only, without the translation.
  const btTransform inverse = drawnTransform(selection.iBodyId).inverse();
  const Vec3 o = toVec3(inverse * target.originWorld);
  Vec3 d = toVec3(inverse.getBasis() * target.directionWorld);
  const float fLength = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // Written this way round, the test refuses NaN as well as zero.
  if (!(fLength > 0.0f)) return false;
  d = d * (1.0f / fLength);
  const Vec3 axis(float(selection.axis.x), float(selection.axis.y), float(selection.axis.z));
  const Vec3 toStart = selection.startPoint - o;
  const float fAcross = d.x * axis.x + d.y * axis.y + d.z * axis.z;
  if (fAcross == 0.0f) return false;
  // Distance along the ray to the plane. With the plane at z = 1 and the eye at z = 3 looking
  // straight down, it is -2 / -1 = 2.
  const float t = (toStart.x * axis.x + toStart.y * axis.y + toStart.z * axis.z) / fAcross;
  if (!(t > 0.0f)) return false;
  const Vec3 q = o + d * t;
  Vec3i end = hitCell(q, axis);
  // From start cell 10 a reach of 15 allows end cells -5 to 25, so the box is at most 16 cells
  // wide.
  const int32_t iReach = m_bBuilder ? kBuilderBoxReach : kBoxReach;
  for (int i = 0; i < 3; ++i)
    end[i] = std::clamp(end[i], selection.startCell[i] - iReach, selection.startCell[i] + iReach);
  selection.endCell = end;
  return true;
}

bool PaintTool::paintSingle(uint32_t uColor, const RaycastResult& target) {
  Client2ServerEvents* pQueues = queues();
  if (!target.valid || pQueues == nullptr || g_rigworkCreationManager == nullptr) return false;
  if (target.type == PhysicsProxyType::Body) {
    std::shared_ptr<ChildShape> pShape = aimedShape(target);
    // Blocks are painted through boxes.
    if (!pShape || (pShape->getRestrictionFlags() & kPaintRestriction) != 0 || isBlock(*pShape)) return false;
    ShapeTargetRecord record;
    record.uBodyId = target.objectId;
    record.uShapeId = pShape->getId();
    record.uTargetType = BuildTarget::Body;
    record.uColor = uColor;
    pQueues->pushPaintShape(record);
    return true;
  }
  if (target.type == PhysicsProxyType::Joint) {
    std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->getJoint(target.objectId);
    if (!pJoint || !pJoint->getBodyA()) return false;
    pQueues->pushPaintJoint(target.objectId, uColor);
    return true;
  }
  return false;
}

bool PaintTool::paintArea(const BlockSelection& selection, uint32_t uColor) {
  Client2ServerEvents* pQueues = queues();
  if (!selection.isActive() || pQueues == nullptr || g_rigworkCreationManager == nullptr) return false;
  // Looked up anew because the body may have gone during the drag.
  std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(selection.iBodyId);
  if (!pBody || (RequestRules::restrictionsOn() && (pBody->m_uRestrictions & kPaintRestriction) != 0))
    return false;
  Vec3i boundsA, boundsB;
  pBody->getLocalAabb(boundsA, boundsB);
  ShapeTargetRecord record;
  record.uBodyId = uint32_t(selection.iBodyId);
  record.uTargetType = BuildTarget::Body;
  record.uColor = uColor;
  for (int i = 0; i < 3; ++i) {
    const int32_t iLow = std::min(selection.startCell[i], selection.endCell[i]);
    // The end is exclusive. Start cell 5 and end cell 2 give 2 to 6, which covers cells 2, 3, 4
    // and 5 whichever way the drag went.
    const int32_t iHigh = iLow + 1 + std::abs(selection.endCell[i] - selection.startCell[i]);
    // Trims the box to the body's bounds, as a drag can run past its edge.
    record.areaStart[i] = std::max(iLow, std::min(boundsA[i], boundsB[i]));
    record.areaEnd[i] = std::min(iHigh, std::max(boundsA[i], boundsB[i]));
  }
  pQueues->pushPaintShape(record);
  return true;
}
