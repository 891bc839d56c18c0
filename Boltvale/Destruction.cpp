/*
 * Turns the remove button and a raycast into removal requests, in one of two ways. Blocks are
 * removed by a box drag, which marks two corners and sends the area on release; parts, lifts and
 * joints are removed by holding on one target until its removal time has passed. update() chooses
 * between them each frame, and starting or continuing one resets the other. Both push to the
 * global client-to-server queues and report progress through send().
 */
#include "Boltvale/Destruction.h"

#include "Boltvale/Client2ServerEvents.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "network/RequestRecords.h"
#include "shape/ShapeManager.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstdlib>

namespace {

Vec3 toVec3(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }

// Null for anything but a body, and for a child index past the end of the body's current shapes.
std::shared_ptr<ChildShape> hitShape(const RaycastResult& hit) {
  if (g_rigworkCreationManager == nullptr || hit.type != PhysicsProxyType::Body) return nullptr;
  const auto& vecShapes = g_rigworkCreationManager->getBodyChildShapes(int32_t(hit.objectId));
  return hit.childIndex < vecShapes.size() ? vecShapes[hit.childIndex] : nullptr;
}

} // namespace

Destruction::Destruction() {
  m_drag.iBodyId = -1;
  m_removalTime = [this](const Uuid&) { return kDefaultRemovalTime; };
}

// Compares ids only; callers check that the kinds match. A body's id covers all its shapes, so the
// child index must agree too.
bool Destruction::isSameTarget(PhysicsProxyType eType, uint32_t uIdA, uint32_t uChildA, uint32_t uIdB,
                               uint32_t uChildB) {
  switch (eType) {
  case PhysicsProxyType::None:
  case PhysicsProxyType::TerrainSurface:
    return true;
  case PhysicsProxyType::Body:
  case PhysicsProxyType::Lift:
    return uIdA == uIdB && uChildA == uChildB;
  case PhysicsProxyType::Character:
  case PhysicsProxyType::Joint:
  case PhysicsProxyType::Harvestable:
  case PhysicsProxyType::AreaTrigger:
    return uIdA == uIdB;
  default:
    return false;
  }
}

// The None kind is what marks the hold as empty, so the old ids can stay behind.
void Destruction::resetHold() {
  m_fHeldTime = 0.0f;
  m_eHeldType = PhysicsProxyType::None;
  m_fRequiredTime = kIdleRequiredTime;
  m_fProgress = 0.0f;
}

void Destruction::endDrag() {
  m_drag.iValid = 0;
  m_drag.iBodyId = -1;
}

float Destruction::removalTimeOf(const Uuid& uuid) const {
  return m_removalTime ? m_removalTime(uuid) : kDefaultRemovalTime;
}

float Destruction::heldRemovalTime() const {
  if (m_eHeldType == PhysicsProxyType::Body && g_rigworkCreationManager != nullptr) {
    const auto& vecShapes = g_rigworkCreationManager->getBodyChildShapes(int32_t(m_uHeldId));
    if (m_uHeldChild < vecShapes.size() && vecShapes[m_uHeldChild])
      return removalTimeOf(vecShapes[m_uHeldChild]->getUuid());
  }
  // Joints, lifts and anything gone take the time of the nil uuid.
  return removalTimeOf(Uuid());
}

// Needs m_drag filled first, as without a valid drag the transform stays at identity. It is taken
// when a drag starts and then kept for the whole drag.
void Destruction::refreshBodyTransform() {
  m_bodyTransform = Mat4::identity;
  if (m_drag.iValid != 1 || g_rigworkCreationManager == nullptr) return;
  if (std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(m_drag.iBodyId))
    m_bodyTransform = Mat4(glm::translate(glm::mat4(1.0f), pBody->m_gridOrigin));
}

// Answers 0 when no drag was started, 1 when the drag used this frame, and -1 when a running drag
// ended without a removal.
int32_t Destruction::boxDrag(int32_t iPhase, const RaycastResult& hit) {
  if (m_drag.iValid != 1) {
    if (iPhase != Pressed || !getHitBlockCell(m_drag, hit)) return 0;
    refreshBodyTransform();
    return 1;
  }
  if (iPhase == Held || iPhase == Released) {
    const Mat4 toLocal(glm::inverse(glm::mat4(m_bodyTransform)));
    // The w of 1 lets the translation move the point, and the 0 keeps it off the direction.
    const Vec3 origin = Vec3(toLocal * glm::vec4(toVec3(hit.originWorld), 1.0f));
    const Vec3 direction = Vec3(toLocal * glm::vec4(toVec3(hit.directionWorld), 0.0f));
    Vec3 point(0.0f);
    const float t = rayPlaneIntersect(m_drag.hitPoint, Vec3(m_drag.normal), origin, direction, point);
    if (t > 0.0f) {
      // adjacentCell gives the cell outside the face, so taking the normal off steps back to the
      // block's own cell.
      Vec3i end = adjacentCell(Vec3(m_drag.normal), point) - m_drag.normal;
      for (int i = 0; i < 3; ++i) {
        const int32_t iStart = getVec3iComponent(m_drag.firstCorner, i);
        getVec3iComponent(end, i) =
            std::clamp(getVec3iComponent(end, i), iStart - kBoxReach, iStart + kBoxReach);
      }
      m_drag.secondCorner = end;
      if (iPhase == Held) return 1;
      const bool bBodyExists =
          g_rigworkCreationManager != nullptr && g_rigworkCreationManager->getBody(m_drag.iBodyId) != nullptr;
      if (bBodyExists && g_rigworkClient2ServerEvents != nullptr) {
        ShapeTargetRecord record;
        record.uBodyId = uint32_t(m_drag.iBodyId);
        record.uShapeId = 0;
        record.uTargetType = uint8_t(PhysicsProxyType::Body);
        record.areaStart = m_drag.getMin();
        // The end is one past the last cell. Corners at x = 5 and x = 2 give a start of 2, a span
        // of -3 and an end of 2 + 3 + 1 = 6, covering cells 2 to 5.
        const Vec3i span = m_drag.secondCorner - m_drag.firstCorner;
        record.areaEnd =
            record.areaStart + Vec3i(std::abs(span.x) + 1, std::abs(span.y) + 1, std::abs(span.z) + 1);
        g_rigworkClient2ServerEvents->pushRemoveShape(record);
      }
      endDrag();
      send(LongHoldStarted);
      send(ShortHoldCompleted);
      return 1;
    }
  }
  // Reached when the ray no longer meets the drag plane ahead of it, or in a phase other than held
  // or released.
  endDrag();
  return -1;
}

// The hold of the hit's kind: a new target starts a hold, the same one grows it until its removal
// time has passed, when the request goes.
bool Destruction::hold(const RaycastResult& hit, float fDt) {
  const bool bSame = m_eHeldType == hit.type &&
                     isSameTarget(hit.type, m_uHeldId, m_uHeldChild, hit.objectId, hit.childIndex);
  const bool bLongKind = hit.type == PhysicsProxyType::Body || hit.type == PhysicsProxyType::Joint ||
                         hit.type == PhysicsProxyType::BodyJoint;
  if (!bSame) {
    m_eHeldType = hit.type;
    m_uHeldId = hit.objectId;
    m_uHeldChild = hit.childIndex;
    m_fHeldTime = 0.0f;
    // heldRemovalTime reads the held kind, id and child, so those must be set before this call.
    m_fRequiredTime = heldRemovalTime();
    if (bLongKind && m_fRequiredTime >= 1.0f) send(LongHoldStarted);
    m_fProgress = 0.0f;
    return true;
  }
  // Tested before this frame's time is added. With 0.25 seconds required and frames of 0.1, the
  // calls leave 0, 0.1, 0.2 and 0.3, and the fifth sends the request.
  if (m_fHeldTime > m_fRequiredTime) {
    const bool bLong = m_fRequiredTime >= 1.0f;
    if (g_rigworkClient2ServerEvents != nullptr) {
      switch (hit.type) {
      case PhysicsProxyType::Body: {
        ShapeTargetRecord record;
        record.uBodyId = hit.objectId;
        std::shared_ptr<ChildShape> pShape = hitShape(hit);
        record.uShapeId = pShape ? pShape->getId() : 0;
        record.uTargetType = uint8_t(PhysicsProxyType::Body);
        g_rigworkClient2ServerEvents->pushRemoveShape(record);
        break;
      }
      case PhysicsProxyType::Lift: {
        ShapeTargetRecord record;
        record.uBodyId = hit.objectId;
        record.uTargetType = uint8_t(PhysicsProxyType::Lift);
        g_rigworkClient2ServerEvents->pushRemoveShape(record);
        break;
      }
      default:
        g_rigworkClient2ServerEvents->pushRemoveJoint(hit.objectId);
        break;
      }
    }
    if (bLongKind) send(bLong ? LongHoldCompleted : ShortHoldCompleted);
    // With the button still down on the same target, the next frame begins a new hold from zero.
    resetHold();
    return true;
  }
  m_fHeldTime += fDt;
  // A required time of zero counts as full progress, which avoids dividing by zero.
  m_fProgress = m_fRequiredTime > 0.0f ? m_fHeldTime / m_fRequiredTime : 1.0f;
  return true;
}

bool Destruction::update(int32_t iPhase, const RaycastResult& hit, float fDt) {
  // A running drag stays active without input or a valid hit, so that boxDrag can finish or cancel
  // it.
  const bool bActive = (iPhase != NoInput && hit.valid) || m_drag.iValid == 1;
  if (bActive) {
    // 2. Another target abandons the hold.
    if (m_eHeldType != PhysicsProxyType::None &&
        (hit.type != m_eHeldType ||
         !isSameTarget(hit.type, m_uHeldId, m_uHeldChild, hit.objectId, hit.childIndex))) {
      // Only holds of a second or more announced their start, so only those report being
      // abandoned.
      if (m_fRequiredTime >= 1.0f &&
          (m_eHeldType == PhysicsProxyType::Body || m_eHeldType == PhysicsProxyType::Joint ||
           m_eHeldType == PhysicsProxyType::BodyJoint))
        send(LongHoldAbandoned);
      resetHold();
      return false;
    }
    // 3. A drag goes on.
    if (m_drag.iBodyId > 0 && m_drag.iValid == 1) {
      if (boxDrag(iPhase, hit) == 1) {
        resetHold();
        return true;
      }
    } else {
      switch (hit.type) {
      case PhysicsProxyType::Body: {
        std::shared_ptr<ChildShape> pShape = hitShape(hit);
        // Bit 0x01 on the shape forbids removal, so neither a drag nor a hold may begin on it.
        if (pShape && (pShape->getRestrictionFlags() & 0x01) != 0) return false;
        // The drag is tried first; a 0 means the hit gave no block cell on a press, and the shape
        // may be held instead.
        if (boxDrag(iPhase, hit) == 1) {
          resetHold();
          return true;
        }
        if (iPhase != Pressed && iPhase != Held) break;
        // A block is removed by the box drag only.
        if (pShape && g_rigworkShapeManager != nullptr && g_rigworkShapeManager->isBlock(pShape->getUuid())) {
          resetHold();
          return false;
        }
        if (!pShape) break;
        if (hold(hit, fDt)) {
          endDrag();
          return true;
        }
        break;
      }
      case PhysicsProxyType::Lift:
      case PhysicsProxyType::Joint:
      case PhysicsProxyType::BodyJoint:
        if ((iPhase == Pressed || iPhase == Held) && hold(hit, fDt)) {
          endDrag();
          return true;
        }
        break;
      default:
        break;
      }
    }
  }
  // 6.
  if (m_eHeldType != PhysicsProxyType::None && m_fRequiredTime >= 1.0f &&
      (m_eHeldType == PhysicsProxyType::Body || m_eHeldType == PhysicsProxyType::Joint ||
       m_eHeldType == PhysicsProxyType::BodyJoint))
    send(LongHoldAbandoned);
  // Letting go or looking at nothing ends up here, so time gathered on a target is lost and does
  // not carry over to the next press.
  resetHold();
  return false;
}
