/*
 * Turns the look ray's hit and the input phase into removal requests and hold events. update drops
 * a hold whose target changed, carries on a running box drag, and otherwise goes by the hit's kind
 * to boxDrag or hold. A consumed drag step resets the hold, so the two do not run together.
 * boxDrag works in the frame kept in m_bodyTransform, which updateVisualization also uses to draw
 * the box. Bodies and shapes are looked up again by id at each use, not kept from one update to
 * the next.
 */
#include "Boltvale/player/Destruction.h"

#include "Boltvale/net/Client2ServerEvents.h"
#include "body/Joint.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "interactable/ControllerBase.h"
#include "network/RequestRecords.h"
#include "request/RequestRules.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "visualization/Visualization.h"

#include <json/value.h>

#include <glm/matrix.hpp>

#include <algorithm>
#include <cstdlib>

namespace {

Vec3 toVec3(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }

// Null for a hit that is not a body and for a child index the body's list does not reach, so
// callers must test the result.
std::shared_ptr<ChildShape> hitShape(const RaycastResult& hit) {
  if (g_rigworkCreationManager == nullptr || hit.type != PhysicsProxyType::Body) return nullptr;
  const auto& vecShapes = g_rigworkCreationManager->getBodyChildShapes(int32_t(hit.objectId));
  return hit.childIndex < vecShapes.size() ? vecShapes[hit.childIndex] : nullptr;
}

std::shared_ptr<ControllerBase> controllerOf(const ChildShape& shape) {
  if (g_rigworkCreationManager == nullptr || shape.m_uControllerId == 0) return nullptr;
  return g_rigworkCreationManager->getController(shape.m_uControllerId);
}

bool isJointHit(PhysicsProxyType eType) {
  return eType == PhysicsProxyType::Joint || eType == PhysicsProxyType::BodyJoint;
}

} // namespace

Destruction::Destruction() {
  m_drag.iBodyId = -1;
  // The shape manager is read on each call and not captured, so this object may be built before
  // the manager exists.
  m_removalTime = [](const Uuid& uuid) {
    const ShapeDefinition* pDefinition =
        g_rigworkShapeManager != nullptr ? g_rigworkShapeManager->findDefinition(uuid) : nullptr;
    return pDefinition != nullptr ? pDefinition->m_fDestroyTime : kDefaultRemovalTime;
  };
  // The sound is made only here. Without an audio manager at this moment it stays null, and
  // updateVisualization draws the box silently.
  if (g_rigworkAudioManager != nullptr)
    m_pRemovalSound =
        g_rigworkAudioManager->createEventInstance("Destruction - Resize", AudioEvent::kEveryWorld);
}

Destruction::~Destruction() {
  // getRemovalSound shares ownership, so dropping this pointer alone need not end the sound.
  if (m_pRemovalSound) m_pRemovalSound->stopImmediately();
}

bool Destruction::isSameTarget(PhysicsProxyType eType, uint32_t uIdA, uint32_t uChildA, uint32_t uIdB,
                               uint32_t uChildB) {
  switch (eType) {
  case PhysicsProxyType::None:
  case PhysicsProxyType::TerrainSurface:
    return true;
  case PhysicsProxyType::Body:
  case PhysicsProxyType::Lift:
    // The child index counts too: looking from child 2 to child 3 of body 7 is a change of target
    // and loses the time held so far.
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

void Destruction::resetHold() {
  m_fHeldTime = 0.0f;
  m_eHeldType = PhysicsProxyType::None;
  m_fRequiredTime = kIdleRequiredTime;
  m_fProgress = 0.0f;
}

// Corners, normal and hit point stay behind, so readers of getDrag must check iValid first. The
// next successful getHitBlockCell overwrites them.
void Destruction::endDrag() {
  m_drag.iValid = 0;
  m_drag.iBodyId = -1;
}

float Destruction::removalTimeOf(const Uuid& uuid) const {
  return m_removalTime ? m_removalTime(uuid) : kDefaultRemovalTime;
}

// Works from the held fields, not from a hit. A lookup that fails falls through to the next test
// and in the end to the nil uuid.
float Destruction::getRemovalTime() const {
  if (m_eHeldType == PhysicsProxyType::Body && g_rigworkCreationManager != nullptr) {
    const auto& vecShapes = g_rigworkCreationManager->getBodyChildShapes(int32_t(m_uHeldId));
    if (m_uHeldChild < vecShapes.size() && vecShapes[m_uHeldChild])
      return removalTimeOf(vecShapes[m_uHeldChild]->getUuid());
  }
  if (isJointHit(m_eHeldType) && g_rigworkCreationManager != nullptr)
    if (std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->getJoint(m_uHeldId))
      return removalTimeOf(pJoint->getUuid());
  if (float fTime = 0.0f;
      m_eHeldType == PhysicsProxyType::Harvestable && harvestableRemovalTime(m_uHeldId, fTime))
    return fTime;
  // Lifts, characters and anything gone take the time of the nil uuid.
  return removalTimeOf(Uuid());
}

bool Destruction::isTakeableCharacter(const RaycastResult& hit) {
  if (g_rigworkCharacterManager == nullptr) return false;
  std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager->getCharacter(int32_t(hit.objectId));
  if (!pCharacter) return false;
  const CharacterDefinition* pDefinition =
      g_rigworkCharacterManager->getCharacterDefinition(pCharacter->m_uidCharacterType);
  return pDefinition != nullptr && !pDefinition->characterShape.isNil();
}

// fTime is written only when the result is true. A missing harvestable, one not marked removable
// and one without a numeric time all give false, and update then refuses the hit.
bool Destruction::harvestableRemovalTime(uint32_t uHarvestableId, float& fTime) {
  if (g_rigworkHarvestableManager == nullptr) return false;
  std::shared_ptr<Harvestable> pHarvestable =
      g_rigworkHarvestableManager->getHarvestable(int32_t(uHarvestableId));
  if (!pHarvestable || !pHarvestable->m_bRemovable) return false;
  // JsonCpp's lookup by key is an error on a number or an array, hence the isObject test. A
  // missing key gives a null value, which isNumeric turns away.
  const Json::Value& time =
      pHarvestable->m_data.isObject() ? pHarvestable->m_data["removalTime"] : Json::Value();
  if (!time.isNumeric()) return false;
  // A definition's time is content: it is kept to what a hold can take.
  fTime = std::clamp(time.asFloat(), 0.0f, 10.0f);
  return true;
}

void Destruction::refreshBodyTransform() {
  m_bodyTransform = Mat4::identity;
  if (m_drag.iValid != 1 || g_rigworkCreationManager == nullptr) return;
  // The frame the look ray's hit is given in: the body as drawn, turned as it stands, so that the
  // dragged cells are the body's own and the box is drawn along its grid.
  if (std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(m_drag.iBodyId)) {
    btScalar arrMatrix[16];
    pBody->getInterpolatedTransform().getOpenGLMatrix(arrMatrix);
    // The OpenGL layout runs column by column: c = 3, r = 0 reads element 12, the x of the body's
    // origin.
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        m_bodyTransform[c][r] = float(arrMatrix[c * 4 + r]);
  }
}

void Destruction::updateVisualization() {
  std::shared_ptr<RigidBody> pBody;
  if (m_drag.iBodyId != -1 && g_rigworkCreationManager != nullptr)
    pBody = g_rigworkCreationManager->getBody(m_drag.iBodyId);
  // A body the rules keep shows no change.
  if (pBody && RequestRules::restrictionsOn() && (pBody->m_uRestrictions & 0x01) != 0) return;
  if (m_drag.iValid != 1) {
    if (g_rigworkVisualization != nullptr) g_rigworkVisualization->clearRemovalBox();
    return;
  }
  // Both corners are cells of the box, hence the + 1. Corners (0,0,0) and (1,0,0) give size
  // (2,1,1) and, at 0.25 m a cell, a local centre of (0.25, 0.125, 0.125).
  const Vec3i span = m_drag.secondCorner - m_drag.firstCorner;
  const Vec3i size(std::abs(span.x) + 1, std::abs(span.y) + 1, std::abs(span.z) + 1);
  const Vec3 centreLocal = (Vec3(size) * 0.5f + Vec3(m_drag.getMin())) * 0.25f;
  const Vec3 centreWorld = Vec3(m_bodyTransform * glm::vec4(centreLocal, 1.0f));
  Mat4 boxTransform = m_bodyTransform;
  boxTransform[3] = glm::vec4(centreWorld, 1.0f);
  if (g_rigworkVisualization != nullptr)
    g_rigworkVisualization->setRemovalBox(m_drag.iValid, m_drag.iBodyId, size, boxTransform);
  if (!m_pRemovalSound) return;
  m_pRemovalSound->set3DAttributes(centreWorld, Vec3(0.0f), Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
  const int32_t iVolume = size.x * size.y * size.z;
  // Without this test the sound would start again every frame. The last volume begins at 1, so a
  // first drag of one cell triggers nothing; growing it to 3 by 2 cells gives volume 6 and a size
  // of 6 / 225, about 0.027.
  if (iVolume != m_iLastVolume) {
    m_iLastVolume = iVolume;
    m_pRemovalSound->setParameter("size", float(iVolume) / 225.0f);
    m_pRemovalSound->start();
  }
}

// Pressed on a block opens the drag, Held moves the far corner, and Released moves it once more
// and queues the request. While a drag runs, any other phase ends it without a request.
int32_t Destruction::boxDrag(int32_t iPhase, const RaycastResult& hit) {
  if (m_drag.iValid != 1) {
    if (iPhase != Pressed || !getHitBlockCell(m_drag, hit)) return 0;
    // Must follow getHitBlockCell, which sets iValid to 1; without that the frame would come out
    // as the identity.
    refreshBodyTransform();
    return 1;
  }
  if (iPhase == Held || iPhase == Released) {
    // hitPoint and normal are in the body's frame, so the world ray is brought there too. A w of 1
    // applies the translation to the origin; a w of 0 only turns the direction.
    const Mat4 toLocal(glm::inverse(glm::mat4(m_bodyTransform)));
    const Vec3 origin = Vec3(toLocal * glm::vec4(toVec3(hit.originWorld), 1.0f));
    const Vec3 direction = Vec3(toLocal * glm::vec4(toVec3(hit.directionWorld), 0.0f));
    Vec3 point(0.0f);
    const float t = rayPlaneIntersect(m_drag.hitPoint, Vec3(m_drag.normal), origin, direction, point);
    // The ray is met with the plane of the face first pressed, so the corner follows the look even
    // past the body's edge. At t of 0 or less the plane is not ahead of the look, and the drag
    // ends below.
    if (t > 0.0f) {
      // Stepping back by the normal gives the cell under the face, not the one outside it, so a
      // drag along a face on the grid stays one cell thick.
      Vec3i end = adjacentCell(Vec3(m_drag.normal), point) - m_drag.normal;
      for (int i = 0; i < 3; ++i) {
        const int32_t iStart = getVec3iComponent(m_drag.firstCorner, i);
        const int32_t iReach = m_bBuilderCharacter ? kBuilderBoxReach : kBoxReach;
        // With a start of 2 and a reach of 15 the end stays within -13 and 17, so the box has at
        // most 16 cells along an axis.
        getVec3iComponent(end, i) = std::clamp(getVec3iComponent(end, i), iStart - iReach, iStart + iReach);
      }
      m_drag.secondCorner = end;
      if (iPhase == Held) return 1;
      // The body can vanish while the drag runs; the release then ends the drag but queues no
      // request.
      const bool bBodyExists =
          g_rigworkCreationManager != nullptr && g_rigworkCreationManager->getBody(m_drag.iBodyId) != nullptr;
      if (bBodyExists && g_rigworkClient2ServerEvents != nullptr) {
        ShapeTargetRecord record;
        record.uBodyId = uint32_t(m_drag.iBodyId);
        record.uShapeId = 0;
        record.uTargetType = uint8_t(PhysicsProxyType::Body);
        record.areaStart = m_drag.getMin();
        const Vec3i span = m_drag.secondCorner - m_drag.firstCorner;
        // The end is exclusive: corners at x 2 and x 5 give a start of 2, a size of 4 and an end
        // of 6.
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
  endDrag();
  return -1;
}

// The hold of the hit's kind: a new target starts a hold, the same one grows it until its removal
// time has passed, when the request goes.
bool Destruction::hold(const RaycastResult& hit, float fDt) {
  const bool bSame = m_eHeldType == hit.type &&
                     isSameTarget(hit.type, m_uHeldId, m_uHeldChild, hit.objectId, hit.childIndex);
  // Only parts and joints report hold events; lifts, characters and harvestables send none.
  const bool bLongKind = hit.type == PhysicsProxyType::Body || isJointHit(hit.type);
  if (!bSame) {
    m_eHeldType = hit.type;
    m_uHeldId = hit.objectId;
    m_uHeldChild = hit.childIndex;
    m_fHeldTime = 0.0f;
    // Must come after the three held fields are stored, because getRemovalTime reads them. The
    // time is then fixed for the whole hold.
    m_fRequiredTime = getRemovalTime();
    if (bLongKind && m_fRequiredTime >= 1.0f) send(LongHoldStarted);
    m_fProgress = 0.0f;
    return true;
  }
  // A removal time of 0 goes on the update after the one that started the hold.
  if (m_fHeldTime > m_fRequiredTime || m_fRequiredTime <= 0.0f) {
    const bool bLong = m_fRequiredTime >= 1.0f;
    bool bReport = bLongKind;
    if (g_rigworkClient2ServerEvents != nullptr) {
      switch (hit.type) {
      case PhysicsProxyType::Body: {
        ShapeTargetRecord record;
        record.uBodyId = hit.objectId;
        std::shared_ptr<ChildShape> pShape = hitShape(hit);
        record.uShapeId = pShape ? pShape->getId() : 0;
        record.uTargetType = uint8_t(PhysicsProxyType::Body);
        g_rigworkClient2ServerEvents->pushRemoveShape(record);
        // A part that goes into the hands of a player with a limited inventory is carried away,
        // not destroyed.
        if (std::shared_ptr<ControllerBase> pController = pShape ? controllerOf(*pShape) : nullptr;
            pController && pController->canCarry() && RequestRules::limitedInventory())
          bReport = false;
        break;
      }
      case PhysicsProxyType::Lift: {
        ShapeTargetRecord record;
        record.uBodyId = hit.objectId;
        record.uTargetType = uint8_t(PhysicsProxyType::Lift);
        g_rigworkClient2ServerEvents->pushRemoveShape(record);
        break;
      }
      case PhysicsProxyType::Character:
        g_rigworkClient2ServerEvents->pushTakeUnitItem(hit.objectId);
        break;
      case PhysicsProxyType::Harvestable:
        g_rigworkClient2ServerEvents->pushRemoveHarvestable(hit.objectId);
        break;
      default:
        g_rigworkClient2ServerEvents->pushRemoveJoint(hit.objectId);
        break;
      }
    }
    if (bReport) send(bLong ? LongHoldCompleted : ShortHoldCompleted);
    // Back to None, so an input that stays down begins a new hold from zero on a later update.
    resetHold();
    return true;
  }
  // Time is added after the limit was tested. With 0.35 s and steps of 0.1 s, the first call
  // starts the hold, the next four reach 0.4 s and the sixth sends the request; progress stands at
  // about 1.14 in between.
  m_fHeldTime += fDt;
  m_fProgress = m_fRequiredTime > 0.0f ? m_fHeldTime / m_fRequiredTime : 1.0f;
  return true;
}

bool Destruction::update(int32_t iPhase, const RaycastResult& hit, float fDt) {
  // A running drag stays active without a valid hit, so the box can be pulled off the body, and
  // without input, so that boxDrag gets to end it.
  const bool bActive = (iPhase != NoInput && hit.valid) || m_drag.iValid == 1;
  if (bActive) {
    // 2. Another target abandons the hold.
    if (m_eHeldType != PhysicsProxyType::None &&
        (hit.type != m_eHeldType ||
         !isSameTarget(hit.type, m_uHeldId, m_uHeldChild, hit.objectId, hit.childIndex))) {
      // Matches the condition under which hold announced the start, so a short hold is dropped
      // without an event.
      if (m_fRequiredTime >= 1.0f && (m_eHeldType == PhysicsProxyType::Body || isJointHit(m_eHeldType)))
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
        if (pShape && (pShape->getRestrictionFlags() & 0x01) != 0) return false;
        if (std::shared_ptr<ControllerBase> pController = pShape ? controllerOf(*pShape) : nullptr;
            pController && !pController->canErase())
          return false;
        // The drag is tried before the hold. getHitBlockCell refuses parts that are not blocks, so
        // for those boxDrag returns 0 and the hold below takes over.
        if (boxDrag(iPhase, hit) == 1) {
          resetHold();
          return true;
        }
        if (iPhase != Pressed && iPhase != Held) break;
        // A block is removed by the box drag only.
        if (pShape && g_rigworkShapeManager != nullptr && g_rigworkShapeManager->isBlock(pShape->getUuid())) {
          // A look that slides onto a block with the input already down ends here, since a drag
          // opens on Pressed only.
          resetHold();
          return false;
        }
        if (!pShape) break;
        // A shape on its way out (or whose body is) is not held.
        if (!pShape->canBeRemovedNow()) {
          resetHold();
          return false;
        }
        if (hold(hit, fDt)) {
          endDrag();
          return true;
        }
        break;
      }
      case PhysicsProxyType::Joint:
      case PhysicsProxyType::BodyJoint: {
        // A restricted body keeps its joints.
        std::shared_ptr<Joint> pJoint =
            g_rigworkCreationManager != nullptr ? g_rigworkCreationManager->getJoint(hit.objectId) : nullptr;
        std::shared_ptr<RigidBody> pBody = pJoint ? pJoint->getBodyA() : nullptr;
        if (pBody && RequestRules::restrictionsOn() && (pBody->m_uRestrictions & 0x01) != 0) return false;
        if ((iPhase == Pressed || iPhase == Held) && hold(hit, fDt)) {
          endDrag();
          return true;
        }
        break;
      }
      case PhysicsProxyType::Character:
        if (!isTakeableCharacter(hit)) break;
        if ((iPhase == Pressed || iPhase == Held) && hold(hit, fDt)) {
          endDrag();
          return true;
        }
        break;
      case PhysicsProxyType::Harvestable: {
        float fTime = 0.0f;
        if (!harvestableRemovalTime(hit.objectId, fTime)) return false;
        if ((iPhase == Pressed || iPhase == Held) && hold(hit, fDt)) {
          endDrag();
          return true;
        }
        break;
      }
      case PhysicsProxyType::Lift:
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
      (m_eHeldType == PhysicsProxyType::Body || isJointHit(m_eHeldType)))
    send(LongHoldAbandoned);
  // Reached on a release, without input or a valid hit, and when a drag has ended: the time held
  // so far is lost.
  resetHold();
  return false;
}
