/*
 * Turns the held item and a raycast into a previewed placement and, on release, into a queued
 * create request. Each frame update() moves a press state machine, takes the ray into the frame of
 * the object it struck, and runs setTarget, then computePlacement, which picks placeBlock or
 * placePart and ends with testCollision. The results stay in members that makeRequest copies on
 * release, so the request describes the placement of an earlier frame. Blocks grow as they are
 * dragged, while parts keep their size and slide along the face.
 */
#include "Boltvale/Construction.h"

#include "Boltvale/Client2ServerEvents.h"
#include "Boltvale/MyPlayer.h"
#include "body/PhysicsProxy.h"
#include "body/RigidBody.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <algorithm>
#include <cmath>

namespace {

// Hits on terrain and lifts are pulled this far back along the normal before a cell is chosen;
// hits on a body are used as they are.
constexpr float kSurfaceOffset = 0.094f;
constexpr float kEpsilon = 1.1920929e-7f;
// Largest cell offset per axis from the start cell. The start cell counts too, so a side reaches
// 15 + 1 = 16 cells, or 64 for the builder character.
constexpr int32_t kDragLimit = 15;
// The builder character drags further.
constexpr int32_t kBuilderDragLimit = 63;

// Null until both globals exist; placeBlock then falls back to the ordinary drag limit and
// testCollision answers None.
std::shared_ptr<Character> localCharacter() {
  if (g_rigworkMyPlayer == nullptr || g_rigworkCharacterManager == nullptr) return nullptr;
  return g_rigworkCharacterManager->getCharacter(g_rigworkMyPlayer->getCharacterId());
}

Vec3 toVec3(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
Vec3 toVec3(const Vec3i& v) { return Vec3(float(v.x), float(v.y), float(v.z)); }
Vec3i cross(const Vec3i& a, const Vec3i& b) {
  return Vec3i(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
uint32_t flagsOf(const Uuid& uuid) {
  return g_rigworkShapeManager != nullptr ? g_rigworkShapeManager->getShapeFlags(uuid) : 0u;
}

} // namespace

Construction::Construction() {
  if (g_rigworkAudioManager != nullptr)
    m_pResizeSound = g_rigworkAudioManager->createEventInstance("Construction - Resize", -1);
}

Construction::~Construction() {
  if (m_pResizeSound) m_pResizeSound->stopImmediately();
}

// Adding n before the last modulo keeps a backward step out of the negatives, since % keeps the
// sign in C++. With a count of 4, index 0 backward gives (4 + -1) % 4 = 3, and index 3 forward
// gives (4 + 0) % 4 = 0.
int32_t Construction::stepRotation(int32_t iIndex, bool bForward, int32_t iCount) {
  const int32_t n = iCount > 0 ? iCount : kRotationCount;
  const int32_t s = bForward ? 1 : -1;
  return (n + (iIndex + s) % n) % n;
}

// Blocks and parts each remember their own rotation. It is restored only when the item really
// changes and the last rotated shape is buildable; otherwise the current rotation carries over.
void Construction::setItem(const ItemStack& stack) {
  if (stack.uuid != m_itemUuid && isBuildable(flagsOf(stack.uuid)) &&
      isBuildable(flagsOf(m_lastRotatedShape))) {
    const bool bBlock = (flagsOf(stack.uuid) & ShapeFlag::Block) != 0;
    m_iRotation = bBlock ? m_iBlockRotation : m_iPartRotation;
  }
  m_itemUuid = stack.uuid;
  m_iItemInstanceId = stack.iInstanceId;
  m_uItemQuantity = stack.uQuantity;
  clearAttachJoints();
}

// Works on m_shapeUuid, which setTarget fills, so a newly held item can be rotated only once it
// has been aimed at a target.
void Construction::rotate(bool bForward) {
  if (m_shapeUuid.isNil() || !isBuildable(flagsOf(m_shapeUuid))) return;
  m_lastRotatedShape = m_shapeUuid;
  if ((flagsOf(m_shapeUuid) & ShapeFlag::Block) != 0) {
    m_iRotation = stepRotation(m_iRotation, bForward, kRotationCount);
    m_iBlockRotation = m_iRotation;
  } else {
    m_iRotation = stepRotation(m_iRotation, bForward, kRotationCount);
    m_iPartRotation = m_iRotation;
  }
}

void Construction::clearAttachJoints() { m_fHoldTime = 0.0f; }

// A joint hit counts as a body target as well. The body is looked up on each call, so one that has
// disappeared answers false.
bool Construction::hasBody() const {
  return (m_uHitKind == uint8_t(PhysicsProxyType::Body) || m_uHitKind == uint8_t(PhysicsProxyType::Joint)) &&
         g_rigworkCreationManager != nullptr && g_rigworkCreationManager->getBody(m_iTargetId) != nullptr;
}

bool Construction::update(int32_t iPhase, const RaycastResult& hit, float fDt) {
  // 1.
  if (!isBuildable(flagsOf(m_itemUuid))) return false;
  // 2.
  if (m_iState != Released) {
    // A press that finds a surface becomes Dragging further down in this same call.
    // BlockedUntilRelease ignores the held button and returns to Idle on release or when there is
    // no input.
    switch (iPhase) {
    case NoInput:
      m_iState = Idle;
      m_fHoldTime = 0.0f;
      break;
    case KeyPressed:
      m_iState = Pressed;
      m_fHoldTime = 0.0f;
      m_dragStart = hit;
      break;
    case KeyHeld:
      m_fHoldTime += fDt;
      break;
    case KeyReleased:
      if (m_iState == Pressed || m_iState == Dragging) {
        m_iState = Released;
        m_fHoldTime = 0.0f;
      } else if (m_iState == BlockedUntilRelease) {
        m_iState = Idle;
      }
      break;
    default:
      break;
    }
  }
  // 3. The hit in the frame of what it hit.
  btTransform frame = btTransform::getIdentity();
  // While aiming, the frame follows whatever is hit. A drag keeps the frame stored when it began,
  // so looking across another object does not move the placement.
  if (hit.valid && (m_iState == Idle || m_iState == Pressed))
    frame = hit.hitObjectFrame;
  else if (m_iValidity != None && m_iState == Dragging)
    frame = m_targetTransform;
  const btTransform inverse = frame.inverse();
  const Vec3 origin = toVec3(inverse * hit.originWorld);
  // Directions go through the basis alone, because the frame's translation must move points only.
  const Vec3 direction = toVec3(inverse.getBasis() * hit.directionWorld);
  const Vec3 point = toVec3(inverse * hit.pointWorld);
  const Vec3 normal = toVec3(inverse.getBasis() * hit.normalWorld);
  bool bRequested = false;
  // 5.
  if (hit.valid && (m_iState == Idle || m_iState == Pressed) && hit.type != PhysicsProxyType::Limiter) {
    if (!setTarget(hit)) {
      m_iState = BlockedUntilRelease;
      return false;
    }
    // Stored on every aiming frame, so a drag that starts now keeps its first hit point and normal
    // as the ray moves on.
    m_targetTransform = frame;
    m_hitPoint = point;
    m_normal = dominantAxis(normal);
    if (computePlacement(origin, direction, point, normal) && m_iState == Pressed) m_iState = Dragging;
  } else {
    // 6.
    if (m_iState == Dragging && g_rigworkShapeManager != nullptr) {
      // Asked for again on each dragged frame, so a rotate() during the drag takes effect. The
      // drag itself needs only the ray and the stored hit point, not a new hit.
      const auto axes =
          g_rigworkShapeManager->getShapeRotationAxes(m_shapeUuid, uint32_t(m_iRotation), m_normal);
      m_zAxis = axes.first;
      m_xAxis = axes.second;
      computePlacement(origin, direction, m_hitPoint, toVec3(m_normal));
    } else if (m_iState == Released) {
      // Validity is the one left by the last placement, as the release frame computes none. A
      // Blocked placement is dropped without a request.
      if (m_iValidity == Valid) {
        requestCreateShape();
        bRequested = true;
      }
      m_iState = Idle;
    }
    if (m_iState != Dragging) {
      m_iValidity = None;
      m_iComputed = 0;
      clearAttachJoints();
    }
    // A press that met no usable surface is forgotten, so sweeping onto one with the button still
    // held does not start a drag.
    if (m_iState == Pressed) m_iState = Idle;
  }
  // 7.
  m_iQuantity = 1;
  return bRequested;
}

// Answers false when the item's shape is unknown, which makes update() wait for the button to be
// let go.
bool Construction::setTarget(const RaycastResult& hit) {
  m_uHitKind = uint8_t(hit.type);
  if (hit.type == PhysicsProxyType::Lift) {
    // Child 0 of a lift is not taken as a target: the hit kind becomes 0.
    if (hit.childIndex != 0)
      m_iTargetId = int32_t(hit.objectId);
    else
      m_uHitKind = 0;
  } else if (hit.type == PhysicsProxyType::Body && g_rigworkCreationManager != nullptr) {
    const auto& vecShapes = g_rigworkCreationManager->getBodyChildShapes(int32_t(hit.objectId));
    if (hit.childIndex < vecShapes.size() && vecShapes[hit.childIndex]) {
      m_iTargetId = int32_t(hit.objectId);
      m_iTargetShapeId = int32_t(vecShapes[hit.childIndex]->getId());
    }
  } else if (hit.type == PhysicsProxyType::TerrainSurface || hit.type == PhysicsProxyType::TerrainAsset) {
    m_iTargetId = 0;
    m_iTargetShapeId = -1;
  }
  m_uItemFlags = flagsOf(m_itemUuid);
  if (g_rigworkShapeManager == nullptr || !g_rigworkShapeManager->exists(m_itemUuid)) return false;
  // The size is reset only on a change of shape. For a block, placeBlock compares against the
  // stored size to notice a resize, so a reset on each frame would disturb that.
  if (m_shapeUuid != m_itemUuid) {
    m_shapeUuid = m_itemUuid;
    m_size = (m_uItemFlags & (ShapeFlag::Block | ShapeFlag::Slant)) != 0
                 ? Vec3i(1, 1, 1)
                 : g_rigworkShapeManager->getShapeCellSize(m_shapeUuid);
  }
  m_normal = dominantAxis(toVec3(hit.normalLocal));
  const auto axes = g_rigworkShapeManager->getShapeRotationAxes(m_shapeUuid, uint32_t(m_iRotation), m_normal);
  m_zAxis = axes.first;
  m_xAxis = axes.second;
  return true;
}

bool Construction::computePlacement(const Vec3& origin, const Vec3& direction, const Vec3& point,
                                    const Vec3& normal) {
  (void)point;
  (void)normal;
  // A lift takes builds only on its top face.
  if (m_uHitKind == uint8_t(PhysicsProxyType::Lift) && m_normal != Vec3i(0, 0, 1)) {
    // The press state is left alone here, unlike on a failed placement below, so a press held on a
    // lift's side can still become a drag once the hit reaches the top face.
    m_iValidity = None;
    m_iComputed = 0;
    return false;
  }
  const bool bBlock = (m_uItemFlags & ShapeFlag::Block) != 0;
  const bool bPlaced = bBlock ? placeBlock(origin, direction) : placePart(origin, direction);
  if (!bPlaced) {
    m_iState = BlockedUntilRelease;
    clearAttachJoints();
    m_iComputed = 0;
    m_iValidity = None;
    return false;
  }
  m_iComputed = 1;
  // Must follow the placement, since the test reads the position, axes and size it has just set.
  m_iValidity = testCollision();
  return true;
}

bool Construction::placeBlock(const Vec3& origin, const Vec3& direction) {
  const Vec3 offset = hasBody() ? Vec3(0.0f) : toVec3(m_normal) * -kSurfaceOffset;
  Vec3i position = adjacentCell(toVec3(m_normal), m_hitPoint + offset);
  // Keeps the cell where the drag began, even when position moves to a lower corner below; it is
  // sent as the request's jointPosition.
  m_attach = position;
  // The drag plane passes through the hit point and holds both shape axes. With z (0,0,1) and x
  // (1,0,0) the normal is (0,1,0), so the block grows in x and z.
  const Vec3 planeNormal = toVec3(cross(m_zAxis, m_xAxis));
  Vec3 q;
  const float fLength = glm::length(direction);
  const float t =
      rayPlaneIntersect(m_hitPoint, planeNormal, origin, fLength > 0.0f ? direction / fLength : direction, q);
  // The plane must lie ahead of the ray's start; the negated test also rejects a NaN.
  if (!(t > kEpsilon)) {
    m_iState = BlockedUntilRelease;
    return false;
  }
  const Vec3i c2 = adjacentCell(toVec3(m_normal), q + offset);
  std::shared_ptr<Character> pCharacter = localCharacter();
  const int32_t iLimit = pCharacter && pCharacter->m_uidCharacterType == Character::kBuilderType
                             ? kBuilderDragLimit
                             : kDragLimit;
  Vec3i size(1, 1, 1);
  for (int i = 0; i < 3; ++i) {
    // Position ends as the lowest corner and size counts both end cells. From start 5 to cell 2, d
    // is -3, position becomes 2 and size 4, covering cells 2 to 5. With the limit of 15, a d of
    // -20 is cut to -15 and gives size 16.
    int32_t d = getVec3iComponent(const_cast<Vec3i&>(c2), i) - getVec3iComponent(position, i);
    d = std::clamp(d, -iLimit, iLimit);
    if (d < 0) getVec3iComponent(position, i) += d;
    getVec3iComponent(size, i) = std::abs(d) + 1;
  }
  m_position = position;
  if (size != m_size && m_pResizeSound) {
    // The resize sound sits at the new block's centre (the target's basis left out) and plays
    // while a drag grows the block past one cell.
    const int32_t iVolume = size.x * size.y * size.z;
    // A 5 by 3 block with the limit of 15 sends 15 / 225, about 0.067; the builder's larger limit
    // gives a lower value for the same block.
    m_pResizeSound->setParameter("size", float(iVolume) / float(iLimit * iLimit));
    const btVector3& origin = m_targetTransform.getOrigin();
    m_pResizeSound->set3DAttributes(Vec3(origin.x(), origin.y(), origin.z()) + toVec3(position) * 0.25f +
                                        toVec3(size) * 0.125f,
                                    Vec3(0.0f), Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
    if (iVolume > 1 && m_iState == Dragging) m_pResizeSound->start();
  }
  m_size = size;
  return true;
}

bool Construction::placePart(const Vec3& origin, const Vec3& direction) {
  // These targets offer no body to attach to, which is why joint parts are refused on them.
  const bool bFree = m_uHitKind == uint8_t(PhysicsProxyType::TerrainSurface) ||
                     m_uHitKind == uint8_t(PhysicsProxyType::TerrainAsset) ||
                     m_uHitKind == uint8_t(PhysicsProxyType::Lift);
  if (!bFree && m_uHitKind != uint8_t(PhysicsProxyType::Body) &&
      m_uHitKind != uint8_t(PhysicsProxyType::Joint))
    return false;
  if (bFree && (m_uItemFlags & ShapeFlag::Joint) != 0) return false;
  const Vec3 n = toVec3(m_normal);
  Vec3 s;
  const float t = rayPlaneIntersect(m_hitPoint, n, origin, direction, s);
  // Zero is accepted here, unlike in placeBlock; a NaN fails.
  if (!(t >= 0.0f)) return false;
  if (bFree) {
    m_position = gridPositionOnSurface(n, s - n * kSurfaceOffset, m_size, m_zAxis, m_xAxis);
    m_attach = adjacentCell(n, m_hitPoint - n * kSurfaceOffset);
  } else {
    // The position follows the ray over the face, while the attach cell stays at the first hit
    // point.
    m_position = gridPositionOnSurface(n, s, m_size, m_zAxis, m_xAxis);
    m_attach = adjacentCell(n, m_hitPoint);
  }
  return true;
}

// None means there is nothing to test, Blocked that the shape does not fit, and Valid that it may
// be requested.
int32_t Construction::testCollision() const {
  if (m_shapeUuid.isNil()) return None;
  switch (PhysicsProxyType(m_uHitKind)) {
  case PhysicsProxyType::TerrainSurface:
  case PhysicsProxyType::TerrainAsset:
  case PhysicsProxyType::Body:
  case PhysicsProxyType::Lift:
  case PhysicsProxyType::Joint:
    break;
  default:
    return None;
  }
  std::shared_ptr<Character> pCharacter = localCharacter();
  if (!pCharacter) return None;
  const bool bBlock = (m_uItemFlags & ShapeFlag::Block) != 0;
  // A temporary shape with id 0 stands for the build. Blocks take fixed axes here and in
  // makeRequest, so the tested shape and the requested one agree.
  ChildShape candidate(0, m_shapeUuid, m_position, bBlock ? Vec3i(0, 0, 1) : m_zAxis,
                       bBlock ? Vec3i(1, 0, 0) : m_xAxis, m_size, 0);
  std::shared_ptr<RigidBody> pBody = hasBody() ? g_rigworkCreationManager->getBody(m_iTargetId) : nullptr;
  return BuildUtil::isShapeFree(pBody, candidate, pCharacter->getWorldId()) ? Valid : Blocked;
}

// Which ids are filled depends on the hit kind; terrain leaves both at 0.
CreateShapeRecord Construction::makeRequest() const {
  CreateShapeRecord record;
  record.uTargetType = m_uHitKind;
  record.uTargetId = 0;
  record.uTargetShapeId = 0;
  if (m_uHitKind == uint8_t(PhysicsProxyType::Lift)) record.uTargetId = uint32_t(m_iTargetId);
  if (m_uHitKind == uint8_t(PhysicsProxyType::Body)) {
    record.uTargetId = uint32_t(m_iTargetId);
    record.uTargetShapeId = uint32_t(m_iTargetShapeId);
  }
  if (m_uHitKind == uint8_t(PhysicsProxyType::Joint)) record.uTargetId = uint32_t(m_iJointId);
  record.shapeUuid = m_shapeUuid;
  record.selectedItemUuid = m_itemUuid;
  record.position = m_position;
  record.jointPosition = m_attach;
  const bool bBlock = (m_uItemFlags & ShapeFlag::Block) != 0;
  const bool bSlant = (m_uItemFlags & ShapeFlag::Slant) != 0;
  if (bBlock) {
    record.xAxis = Vec3i(1, 0, 0);
    record.zAxis = Vec3i(0, 0, 1);
  } else if ((m_uItemFlags & ShapeFlag::Joint) != 0) {
    record.zAxis = m_normal;
    // Any axis at right angles to the normal will do: a normal along x takes y, and the others
    // take x.
    record.xAxis = m_normal.x != 0 ? Vec3i(0, 1, 0) : Vec3i(1, 0, 0);
  } else {
    record.xAxis = m_xAxis;
    record.zAxis = m_zAxis;
  }
  // Only blocks and slants send a size; other parts send zeros.
  record.size = bBlock || bSlant ? m_size : Vec3i(0, 0, 0);
  record.uQuantity = uint32_t(m_iQuantity);
  record.iInventorySlot = m_iHotbarSlot;
  return record;
}

void Construction::requestCreateShape() {
  if (m_uHitKind == uint8_t(PhysicsProxyType::Body) && g_rigworkCreationManager != nullptr) {
    // Bit 0x02 on the target shape forbids building onto it, so nothing is queued.
    std::shared_ptr<ChildShape> pShape = g_rigworkCreationManager->getChildShape(uint32_t(m_iTargetShapeId));
    if (pShape && (pShape->getRestrictionFlags() & 0x02) != 0) return;
  }
  Client2ServerEvents* pQueues = m_pQueues != nullptr ? m_pQueues : g_rigworkClient2ServerEvents;
  if (pQueues == nullptr) return;
  // Called only once a queue is known to exist, so the listener does not hear of builds that stop
  // above.
  if (m_buildListener) m_buildListener(1);
  pQueues->pushCreateShape(makeRequest());
}
