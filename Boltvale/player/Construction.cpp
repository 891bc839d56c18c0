/*
 * Turns the player's aim into a candidate placement of a block, slant or part, draws it, and
 * queues a build record when the button is released. Each update() brings the ray hit into the
 * target's frame, lets setTarget() choose target and shape while no drag runs, and has
 * computePlacement() call the placer for the shape's type and then the collision test. Cells are
 * integers, a quarter of a unit wide, in the target's frame; m_targetTransform times
 * m_candidateTransform gives the world pose. updateVisualization() and makeRequest() place nothing
 * themselves but read the members the last placement left, so they depend on update() having run.
 * A drag keeps the target, normal and frame of its press until it ends.
 */
#include "Boltvale/player/Construction.h"

#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/player/MyPlayer.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/PhysicsProxy.h"
#include "body/RigidBody.h"
#include "body/Shape.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"
#include "core/net/SharedCore.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/AudioManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/UniqueIdProvider.h"
#include "request/CreationImporter.h"
#include "request/RequestRules.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "visualization/Visualization.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Without a target body, hit points are moved this far against the normal before they become
// cells. It is less than half a cell (0.125).
constexpr float kSurfaceOffset = 0.094f;
// Ray distances must exceed this for a drag plane to count as hit in front of the eye.
constexpr float kEpsilon = 1.1920929e-7f;
// Largest cell difference along one axis between the first cell and the dragged one, so 15 allows
// a box 16 cells long.
constexpr int32_t kDragLimit = 15;
// The builder character drags further.
constexpr int32_t kBuilderDragLimit = 63;
// A slant reaches 4 x 8 x 8 cells in its own frame.
constexpr int32_t kSlantReachX = 3;
constexpr int32_t kSlantReachYZ = 7;
// A full slant has 4 * 8 * 8 = 256 cells, so the resize sound's parameter reaches 1 at the largest
// slant.
constexpr float kSlantVolumeScale = 1.0f / 256.0f;
// Below this squared length the eye looks along the normal: no vertical drag plane.
constexpr float kParallelSquared = 1.4210855e-14f;

// The player's character as its frame pass looked it up (once a pass), else from the manager.
std::shared_ptr<Character> localCharacter() {
  if (g_rigworkMyPlayer == nullptr || g_rigworkCharacterManager == nullptr) return nullptr;
  return g_rigworkMyPlayer->getCharacter();
}

// The same for a use within the caller's scope, held in `hold` only outside a frame pass.
Character* localCharacter(std::shared_ptr<Character>& hold) {
  // The caller has to keep `hold` alive for as long as it uses the returned pointer, and has to
  // expect null.
  if (g_rigworkMyPlayer == nullptr || g_rigworkCharacterManager == nullptr) return nullptr;
  return g_rigworkMyPlayer->characterFor(hold);
}

Vec3 toVec3(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
Vec3 toVec3(const Vec3i& v) { return Vec3(float(v.x), float(v.y), float(v.z)); }
// Stays exact in integers. For two perpendicular unit axes the result is the third: z (0, 0, 1)
// with x (1, 0, 0) gives y (0, 1, 0).
Vec3i cross(const Vec3i& a, const Vec3i& b) {
  return Vec3i(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
int32_t dot(const Vec3i& a, const Vec3i& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
btVector3 toBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
// Rounds both signs alike: 2.5 becomes 3 and -2.5 becomes -3, so a shift and its opposite move by
// the same number of cells.
int32_t roundHalfAway(float f) { return int32_t(f < 0.0f ? -std::floor(-f + 0.5f) : std::floor(f + 0.5f)); }
// The rotation whose columns are x, z x x and z.
btMatrix3x3 basisOf(const Vec3i& zAxis, const Vec3i& xAxis) {
  const Vec3i y = cross(zAxis, xAxis);
  // The Bullet constructor takes its values row by row, so each row collects one component of the
  // three axes.
  return btMatrix3x3(float(xAxis.x), float(y.x), float(zAxis.x), float(xAxis.y), float(y.y), float(zAxis.y),
                     float(xAxis.z), float(y.z), float(zAxis.z));
}
// A body-frame axis seen from a shape turned by z and x.
Vec3i toShapeFrame(const Vec3i& v, const Vec3i& zAxis, const Vec3i& xAxis) {
  // Projecting on the shape's three perpendicular unit axes undoes its rotation. With z (1, 0, 0)
  // and x (0, 0, 1), the body's (0, 0, 1) is the shape's (1, 0, 0).
  return Vec3i(dot(v, xAxis), dot(v, cross(zAxis, xAxis)), dot(v, zAxis));
}
// The unit axis of an axis code (1 +x, 2 +y, 3 +z, negative for the opposite side).
Vec3i axisVector(int8_t iCode) {
  Vec3i v(0, 0, 0);
  // Code -3 gives index 2 and (0, 0, -1). Code 0 gives index -1 and, like codes past 3, leaves the
  // zero vector.
  const int iIndex = std::abs(iCode) - 1;
  if (iIndex >= 0 && iIndex < 3) getVec3iComponent(v, iIndex) = iCode > 0 ? 1 : -1;
  return v;
}
// Without a shape manager no flag is set, so every mask test on the result fails.
uint32_t flagsOf(const Uuid& uuid) {
  return g_rigworkShapeManager != nullptr ? g_rigworkShapeManager->getShapeFlags(uuid) : 0u;
}

// A slot of a container; the empty stack past its ends or without a container.
ContainerSlot slotOf(const Container* pContainer, int32_t iSlot) {
  // The range is checked on the 32-bit value, before the cast to 16 bits could wrap a negative or
  // too large index onto an existing slot.
  if (pContainer == nullptr || iSlot < 0 || iSlot >= int32_t(pContainer->getSize())) return ContainerSlot();
  return pContainer->getSlot(uint16_t(iSlot));
}

} // namespace

Construction::Construction() {
  // Without an audio manager the pointer stays empty, which the destructor and retuneResizeSound()
  // check for.
  if (g_rigworkAudioManager != nullptr)
    m_pResizeSound =
        g_rigworkAudioManager->createEventInstance("Construction - Resize", AudioEvent::kEveryWorld);
}

Construction::~Construction() {
  if (m_pResizeSound) m_pResizeSound->stopImmediately();
}

// Steps one rotation and wraps at both ends; a count of zero or less falls back to kRotationCount.
// With 4 rotations, 0 backward gives (4 + -1) % 4 = 3 and 3 forward gives 0.
int32_t Construction::stepRotation(int32_t iIndex, bool bForward, int32_t iCount) {
  const int32_t n = iCount > 0 ? iCount : kRotationCount;
  const int32_t s = bForward ? 1 : -1;
  return (n + (iIndex + s) % n) % n;
}

// Takes over the held stack and, when the item changes, picks the rotation to go on with. Blocks
// and shapes with variants return to the last rotation of their own kind; other parts are turned
// to resemble the shape rotated last.
void Construction::setItem(const ItemStack& stack) {
  // Compared before m_itemUuid is overwritten below, or a change of item would go unnoticed. The
  // last rotated shape is tested too, since without one there is no stance to carry over.
  if (stack.uuid != m_itemUuid && isBuildable(flagsOf(stack.uuid)) &&
      isBuildable(flagsOf(m_lastRotatedShape))) {
    if ((flagsOf(stack.uuid) & ShapeFlag::Block) != 0)
      m_iRotation = m_iBlockRotation;
    else if (hasRotationVariants(stack.uuid))
      m_iRotation = m_iVariantRotation;
    else
      m_iRotation = nearestRotation(stack.uuid);
  }
  m_itemUuid = stack.uuid;
  m_iItemInstanceId = stack.iInstanceId;
  m_uItemQuantity = stack.uQuantity;
  // Runs even when the same item is set again, so a call during a drag restarts the hold time and
  // hides the drag preview.
  clearAttachJoints();
}

bool Construction::hasRotationVariants(const Uuid& uuid) {
  return g_rigworkShapeManager != nullptr && g_rigworkShapeManager->hasRotationVariants(uuid);
}

int32_t Construction::nearestRotation(const Uuid& uuid) const {
  if (g_rigworkShapeManager == nullptr) return m_iPartRotation;
  // The new part turned as near as it gets to how the last rotated shape stood.
  const auto wanted =
      g_rigworkShapeManager->getShapeRotationAxes(m_lastRotatedShape, uint32_t(m_iPartRotation), m_normal);
  // The cut to an integer leaves three grades between unit axes: 0 for the same, 1 for a quarter
  // turn (1.41) and 2 for opposite ones.
  auto distance = [](const Vec3i& a, const Vec3i& b) {
    const Vec3i d = a - b;
    return int32_t(std::sqrt(float(dot(d, d))));
  };
  int32_t iBest = 0, iBestZ = INT32_MAX, iBestX = INT32_MAX;
  for (int32_t i = 0; i < kRotationCount; ++i) {
    const auto axes = g_rigworkShapeManager->getShapeRotationAxes(uuid, uint32_t(i), m_normal);
    const int32_t iZ = distance(axes.first, wanted.first), iX = distance(axes.second, wanted.second);
    // The z axis decides and the x axis breaks ties. Full ties keep the lowest index, as both
    // comparisons are strict.
    if (iZ < iBestZ || (iZ == iBestZ && iX < iBestX)) {
      iBest = i;
      iBestZ = iZ;
      iBestX = iX;
    }
  }
  return iBest;
}

// A variant already has its rotation built into its own uuid, so its axes are those of rotation 0;
// using m_iRotation as well would turn it twice.
int32_t Construction::axesRotation() const { return hasRotationVariants(m_itemUuid) ? 0 : m_iRotation; }

Vec3 Construction::getCandidateWorldPosition() const {
  const btVector3 origin = (m_targetTransform * m_candidateTransform).getOrigin();
  return Vec3(float(origin.x()), float(origin.y()), float(origin.z()));
}

// Steps the rotation of the shape last chosen by setTarget(), and remembers it per kind for
// setItem(). A drag picks up the new axes in its next update().
void Construction::rotate(bool bForward) {
  if (m_shapeUuid.isNil() || !isBuildable(flagsOf(m_shapeUuid))) return;
  m_lastRotatedShape = m_shapeUuid;
  if ((flagsOf(m_shapeUuid) & ShapeFlag::Block) != 0) {
    // Blocks step through the "SquareBlock" set. If it is not found the count is 0, which
    // stepRotation() replaces with kRotationCount.
    const RotationSet* pSet = g_rigworkShapeManager != nullptr
                                  ? g_rigworkShapeManager->getRotationSet(
                                        g_rigworkShapeManager->getRotationSetIndex("SquareBlock", -1))
                                  : nullptr;
    m_iRotation = stepRotation(m_iRotation, bForward, pSet ? int32_t(pSet->m_vecRotations.size()) : 0);
    m_iBlockRotation = m_iRotation;
  } else if (hasRotationVariants(m_shapeUuid)) {
    m_iRotation = stepRotation(m_iRotation, bForward,
                               int32_t(g_rigworkShapeManager->getRotationVariantCount(m_shapeUuid)));
    m_iVariantRotation = m_iRotation;
  } else {
    m_iRotation = stepRotation(m_iRotation, bForward, kRotationCount);
    m_iPartRotation = m_iRotation;
  }
}

// Resets the hold time and drag preview along with the joints. Code that must keep a drag going
// empties m_vecAttachJoints directly instead, as computePlacement() does.
void Construction::clearAttachJoints() {
  m_vecAttachJoints.clear();
  m_fHoldTime = 0.0f;
  m_bDragPreview = false;
}

// The id is looked up again on each call, because the body may have gone since it was aimed at.
bool Construction::hasBody() const {
  return (m_uHitKind == uint8_t(PhysicsProxyType::Body) || m_uHitKind == uint8_t(PhysicsProxyType::Joint)) &&
         g_rigworkCreationManager != nullptr && g_rigworkCreationManager->getBody(m_iTargetId) != nullptr;
}

// Advances the button state, then the placement. A press with a usable hit goes from Pressed to
// Dragging within one call; a release goes to Released, asks for the build and is back at Idle
// before returning. True means that requestCreateShape() was called, not that a record was queued.
bool Construction::update(int32_t iPhase, const RaycastResult& hit, float fDt) {
  // 1.
  if (!isBuildable(flagsOf(m_itemUuid))) return false;
  // 2.
  if (m_iState != Released) {
    switch (iPhase) {
    // Also lifts BlockedUntilRelease, so a refused aim while no button is down holds back just
    // until the next update without input.
    case NoInput:
      m_iState = Idle;
      m_fHoldTime = 0.0f;
      m_bDragPreview = false;
      break;
    case KeyPressed:
      m_iState = Pressed;
      m_fHoldTime = 0.0f;
      m_dragStart = hit;
      break;
    case KeyHeld:
      m_fHoldTime += fDt;
      // Held a moment: the drag is shown from where it started.
      if (m_fHoldTime >= 0.1f) m_bDragPreview = true;
      break;
    case KeyReleased:
      // Only a running press or drag may build on release. A blocked one merely returns to Idle,
      // so letting go of the button builds nothing.
      if (m_iState == Pressed || m_iState == Dragging) {
        m_iState = Released;
        m_fHoldTime = 0.0f;
        m_bDragPreview = false;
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
  if (hit.valid && (m_iState == Idle || m_iState == Pressed))
    frame = hit.hitObjectFrame;
  else if (m_iValidity != None && m_iState == Dragging)
    frame = m_targetTransform;
  // During a drag the frame is the one stored at the press, so a ray that has moved onto another
  // object is still expressed in the first target's cells.
  const btTransform inverse = frame.inverse();
  LocalHit local;
  local.origin = toVec3(inverse * hit.originWorld);
  // Directions and normals take just the rotation; the translation applies to points.
  local.direction = toVec3(inverse.getBasis() * hit.directionWorld);
  local.point = toVec3(inverse * hit.pointWorld);
  local.normal = toVec3(inverse.getBasis() * hit.normalWorld);
  local.bValid = hit.valid != 0;
  // 4. The Shift drag's marker lives in the local character's world.
  std::shared_ptr<Character> pHold;
  Character* pCharacter = localCharacter(pHold);
  if (m_pArrow && (!pCharacter || m_pArrow->getWorldId() != pCharacter->getWorldId())) {
    m_pArrow->destroy();
    m_pArrow.reset();
  }
  if (!m_pArrow && pCharacter && g_rigworkEffectManager != nullptr)
    m_pArrow =
        g_rigworkEffectManager->createEffect("Arrow", pCharacter->getWorldId(), false, EffectHost::None, -1);
  bool bRequested = false;
  // 5.
  if (hit.valid && (m_iState == Idle || m_iState == Pressed) && hit.type != PhysicsProxyType::Limiter) {
    // Runs on every update while Idle, so the candidate follows the aim, and once more on the
    // press. After that the target stays fixed until the drag ends.
    if (!setTarget(hit)) {
      // Nothing is placed at this aim: the last aim's candidate does not stand for it, or the frame
      // would show a valid placement that a click does not build.
      m_iState = BlockedUntilRelease;
      m_iValidity = None;
      m_iComputed = 0;
      clearAttachJoints();
      return false;
    }
    m_targetTransform = frame;
    // Replaces the point setTarget() took from the hit, and has to precede computePlacement(),
    // whose placers start from m_hitPoint.
    m_hitPoint = local.point;
    computePlacement(local);
    if (m_iState == Pressed) m_iState = Dragging;
  } else {
    // 6.
    if (m_iState == Dragging && g_rigworkShapeManager != nullptr) {
      // The axes are read again on each drag update so that a rotate() during the drag shows. This
      // also undoes a turn that alignPipeOpenings() left in them.
      const auto axes =
          g_rigworkShapeManager->getShapeRotationAxes(m_shapeUuid, uint32_t(axesRotation()), m_normal);
      m_zAxis = axes.first;
      m_xAxis = axes.second;
      computePlacement(local);
    } else if (m_iState == Released) {
      // The release places nothing anew: it builds what the previous update computed and judged
      // Valid.
      if (m_iValidity == Valid) {
        requestCreateShape();
        bRequested = true;
      }
      m_iState = Idle;
    }
    // Has to follow the release above, because requestCreateShape() still reads the attach joints
    // that are cleared here.
    if (m_iState != Dragging) {
      m_iValidity = None;
      m_iComputed = 0;
      clearAttachJoints();
    }
    if (m_iState == Pressed) m_iState = Idle;
  }
  // 7.
  updateQuantity();
  // The held part's arrows: the cells beside its placement it could be built in instead.
  m_arrLockArrowsValid = {};
  if (isPlacementLocked() && m_iValidity == Valid) {
    const std::array<Vec3i, 4> arrOffsets = lockArrowOffsets(m_normal);
    for (size_t i = 0; i < 4; ++i)
      m_arrLockArrowsValid[i] = testCollisionAt(m_position + arrOffsets[i]) == Valid;
  }
  return bRequested;
}

void Construction::updateQuantity() {
  // Sets the slot a build is paid from and how many items it may use. The collision test compares
  // that number with the shape's cell count.
  const Inventory* pInventory = g_rigworkMyPlayer != nullptr ? &g_rigworkMyPlayer->getInventory() : nullptr;
  // Something in the hands is what gets built, from the hands.
  if (pInventory != nullptr && pInventory->isCarrying()) {
    m_iQuantity = pInventory->getCarriedItem().uQuantity;
    m_iRequestSlot = 0;
    return;
  }
  // The inventory's selection, as this frame applied it.
  const int32_t iSlot = pInventory != nullptr ? pInventory->getSelectedSlot() : 0;
  m_iQuantity = 1;
  m_iRequestSlot = iSlot;
  // With an unlimited inventory the quantity of 1 stands and testCollisionAt() does not look at
  // it.
  if (!RequestRules::limitedInventory()) return;
  // The selected slot of the hotbar row shown, in the inventory container.
  const Container* pHotbar = pInventory != nullptr ? pInventory->getContainer() : nullptr;
  // An empty slot or a missing container yields quantity 0, which blocks any shape that has cells.
  // For blocks, stacks of 100 and 50 of the same item count as 150; a part has just the selected
  // stack.
  const ContainerSlot slot =
      pHotbar != nullptr ? slotOf(pHotbar, int32_t(pInventory->getHotbarContainerSlot(uint32_t(iSlot))))
                         : ContainerSlot();
  // Blocks and slants are built cell by cell from every stack of them in the container.
  if (pHotbar != nullptr && !slot.isEmpty() &&
      (flagsOf(slot.uuid) & (ShapeFlag::Block | ShapeFlag::Slant)) != 0)
    m_iQuantity = int32_t(std::min<int64_t>(pHotbar->count(slot.uuid), INT32_MAX));
  else
    m_iQuantity = slot.isEmpty() ? 0 : slot.uQuantity;
}

// Records what was hit and prepares shape, size and axes for the placers. False means nothing can
// be placed at this aim: the item has no definition, its shape could not be made, or its kit
// blueprint failed to import.
bool Construction::setTarget(const RaycastResult& hit) {
  // 1.
  m_uHitKind = uint8_t(hit.type);
  if (hit.type == PhysicsProxyType::Lift) {
    if (hit.childIndex != 0)
      m_iTargetId = int32_t(hit.objectId);
    else
      m_uHitKind = 0;
  } else if (hit.type == PhysicsProxyType::Joint && g_rigworkCreationManager != nullptr) {
    // Only a joint whose far end is free, aimed at along its own axis, takes a shape.
    std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->getJoint(hit.objectId);
    if (pJoint && !pJoint->isComplete() && pJoint->m_zAxisA == dominantAxis(toVec3(hit.normalLocal))) {
      std::shared_ptr<RigidBody> pBodyA = pJoint->getBodyA();
      m_iTargetId = pBodyA ? int32_t(pBodyA->getBodyId()) : 0;
      // A joint without a shape on side A is stored as -1; later code reads a negative id as no
      // target shape.
      m_iTargetShapeId = pJoint->m_uShapeAId != 0 ? int32_t(pJoint->m_uShapeAId) : -1;
      m_iJointId = int32_t(hit.objectId);
    }
  } else if (hit.type == PhysicsProxyType::Body && g_rigworkCreationManager != nullptr) {
    const auto& vecShapes = g_rigworkCreationManager->getBodyChildShapes(int32_t(hit.objectId));
    // The child index comes from the ray cast and is checked against the body's present list
    // before it is used.
    if (hit.childIndex < vecShapes.size() && vecShapes[hit.childIndex]) {
      m_iTargetId = int32_t(hit.objectId);
      m_iTargetShapeId = int32_t(vecShapes[hit.childIndex]->getId());
    }
  } else if (hit.type == PhysicsProxyType::TerrainSurface || hit.type == PhysicsProxyType::TerrainAsset) {
    m_iTargetId = 0;
    m_iTargetShapeId = -1;
  }
  // A new target starts a new slant drag; with the old anchor kept, a Shift drag would begin from
  // a cell of the former target.
  m_bSlantAnchorSet = false;
  // 2. The item's definition, looked up once for its flags and for whether it exists.
  const ShapeDefinition* pItem =
      g_rigworkShapeManager != nullptr ? g_rigworkShapeManager->findDefinition(m_itemUuid) : nullptr;
  m_uItemFlags = pItem != nullptr ? pItem->m_uFlags : 0u;
  m_hitPoint = toVec3(hit.pointLocal);
  // Snapped to one axis of the target's frame. The cell arithmetic, the drag planes and the lock
  // arrows rely on the normal being a unit axis.
  m_normal = dominantAxis(toVec3(hit.normalLocal));
  // 3. A block or slant keeps the size of its last drag until the item changes.
  if (pItem == nullptr) return false;
  // A part with rotation variants is built as the variant of its rotation.
  const bool bVariants = hasRotationVariants(m_itemUuid);
  // Variants are made anew at each aim, since m_iRotation may have moved on to another variant
  // while the item stayed the same.
  if (!m_pShape || m_shapeUuid != m_itemUuid || bVariants) {
    m_shapeUuid = m_itemUuid;
    if (bVariants) {
      const uint32_t uCount = g_rigworkShapeManager->getRotationVariantCount(m_itemUuid);
      // The modulo keeps a rotation carried over from an item with more rotations in range:
      // rotation 9 with 4 variants picks variant 1.
      m_shapeUuid = g_rigworkShapeManager->getRotationVariant(m_itemUuid, uint32_t(m_iRotation) % uCount);
    }
    if ((m_uItemFlags & ShapeFlag::Block) != 0)
      m_pShape = g_rigworkShapeManager->createBlockShape(m_shapeUuid, 0, Vec3i(1, 1, 1));
    else if ((m_uItemFlags & ShapeFlag::Slant) != 0)
      m_pShape = g_rigworkShapeManager->createSlantShape(m_shapeUuid, 0, Vec3i(1, 1, 1));
    else
      m_pShape = g_rigworkShapeManager->createPartShape(m_shapeUuid, 0);
    // The preview on hand belonged to the former shape; clearing its id makes loadPreview() read
    // the blueprint again and previewFits() ignore the old one.
    m_previewUuid = Uuid();
  }
  if (!m_pShape) {
    m_shapeUuid = Uuid();
    return false;
  }
  m_size = m_pShape->getSizeInCells();
  // 4.
  const auto axes = g_rigworkShapeManager->getShapeRotationAxes(
      m_shapeUuid, uint32_t(bVariants ? 0 : m_iRotation), m_normal);
  m_zAxis = axes.first;
  m_xAxis = axes.second;
  // 5.
  if ((m_uItemFlags & ShapeFlag::Blueprint) != 0) return loadPreview();
  return true;
}

// True means that the aim may go on, with or without a preview; false is returned just for a
// blueprint that was read but failed to import.
bool Construction::loadPreview() {
  if (m_previewUuid == m_shapeUuid && m_pPreview) return true;
  // A kit whose blueprint cannot be used has no preview; it is built as the part it also is.
  const KitBlueprint kit = g_rigworkShapeManager->getKitBlueprint(m_shapeUuid);
  if (!kit.bValid) return true;
  Json::Value blueprint;
  if (!loadJsonFile(kit.sPath, blueprint) || blueprint.isNull()) return true;
  std::shared_ptr<Character> pCharacter = localCharacter();
  // The preview's objects take ids that real ones never have, and are never registered.
  TempUniqueIdProvider ids(int32_t(0x80000000u));
  CreationImporter importer(pCharacter ? pCharacter->getWorldId() : uint16_t(0xFFFE), 0xFF, ids);
  auto pPreview = std::make_unique<CreationImport>();
  // Imported at the origin without rotation, so the shapes' cells are in the kit's own frame,
  // which previewFits() then turns and moves.
  if (!importer.importFromJson(blueprint, Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), *pPreview)) {
    RW_LOG_ERROR("The blueprint '", kit.sPath, "' of kit {", m_shapeUuid.toString(), "} cannot be shown");
    m_pPreview.reset();
    m_pPreviewBlueprint.reset();
    m_previewUuid = Uuid();
    return false;
  }
  // The ghost draws the kit's blueprint in the kit's own cells, as the import reads it.
  m_pPreviewBlueprint = std::make_shared<const Json::Value>(std::move(blueprint));
  // The blueprint was moved out just above, which is why the import, which reads it, has to come
  // first.
  m_pPreview = std::move(pPreview);
  m_previewUuid = m_shapeUuid;
  return true;
}

bool Construction::previewFits(const std::shared_ptr<RigidBody>& pBody, uint16_t uWorldId,
                               const Vec3i& position) const {
  // Without a loaded preview for this shape the kit is judged as the single part alone, which the
  // caller has already tested.
  if (!m_pPreview || m_previewUuid != m_shapeUuid) return true;
  // The kit is built turned by the candidate's axes at its cell: each of its shapes is tested there.
  const Vec3i yAxis = cross(m_zAxis, m_xAxis);
  // Maps kit cells to the target's frame. With z (1, 0, 0) and x (0, 1, 0), y is (0, 0, 1) and the
  // cell (2, 0, 1) becomes (1, 2, 0).
  auto turn = [&](const Vec3i& v) { return m_xAxis * v.x + yAxis * v.y + m_zAxis * v.z; };
  for (const std::shared_ptr<ChildShape>& pShape : m_pPreview->vecChildShapes) {
    if (!pShape) continue;
    // The candidate's cell is added to the position but not to the axes, which are directions. The
    // size stays in the shape's own frame, as those axes already turn it.
    ChildShape placed(0, pShape->getUuid(), position + turn(pShape->getPosition()), turn(pShape->getZAxis()),
                      turn(pShape->getXAxis()), pShape->getSize(), 0);
    if (!BuildUtil::isPlacementFree(pBody, placed, uWorldId)) return false;
  }
  return true;
}

// Applies to parts alone: holding the button with a block or slant resizes it, while a held part
// is offered the neighbouring cells.
bool Construction::isPlacementLocked() const {
  return m_bDragPreview && m_iState == Dragging && m_iValidity != None && m_pShape &&
         m_pShape->getShapeType() == Shape::ShapeType_Part;
}

// Copies the state left by update() into the visualization and works out no placement, so it can
// run between updates without moving the candidate.
void Construction::updateVisualization() {
  if (g_rigworkVisualization == nullptr) return;
  Visualization& visualization = *g_rigworkVisualization;
  // The drag preview as the last logic update left it.
  if (m_bDragPreview)
    visualization.showDragPreview(m_iRotation, toVec3(m_dragStart.pointWorld),
                                  toVec3(m_dragStart.normalWorld));
  else
    visualization.hideDragPreview();
  // 1. Nothing is shown over a shape that forbids building on it.
  if (m_uHitKind == uint8_t(PhysicsProxyType::Body) && g_rigworkCreationManager != nullptr &&
      m_iTargetShapeId >= 0) {
    std::shared_ptr<ChildShape> pTarget = g_rigworkCreationManager->getChildShape(uint32_t(m_iTargetShapeId));
    // requestCreateShape() tests the same bit, so what is not shown here is not asked for either.
    if (pTarget && (pTarget->getRestrictionFlags() & 0x02) != 0) {
      visualization.hideShapePreview();
      return;
    }
  }
  Visualization::ShapePreview preview;
  preview.bShown = true;
  // 2.
  if (!m_pShape || !isBuildable(flagsOf(m_itemUuid)) || m_iValidity == None) {
    visualization.setShapePreview(preview);
    visualization.setJointHighlight(false, {});
    return;
  }
  // 3.
  preview.iState = m_iComputed;
  preview.shapeUuid = m_shapeUuid;
  preview.box = m_size;
  preview.bBlocked = m_iValidity == Blocked;
  preview.bLocked = isPlacementLocked();
  if (preview.bLocked) {
    // Each arrow stands at the centre of the held part's cell, on the face's own axes, turned a
    // quarter turn further for each one so that it points along its offset.
    const std::array<Vec3i, 4> arrOffsets = lockArrowOffsets(m_normal);
    // b, a and the normal become the matrix columns. As b x a gives the normal back, they form a
    // proper rotation whose Z axis is the face normal.
    const Vec3i b = arrOffsets[1], a = arrOffsets[2];
    const btMatrix3x3 face(btScalar(b.x), btScalar(a.x), btScalar(m_normal.x), btScalar(b.y), btScalar(a.y),
                           btScalar(m_normal.y), btScalar(b.z), btScalar(a.z), btScalar(m_normal.z));
    // Half a cell is added on each axis: cell 2 spans 0.5 to 0.75, so its centre is at 0.625.
    const btVector3 centre =
        m_targetTransform * (toBt(toVec3(m_position) * 0.25f) + btVector3(0.125, 0.125, 0.125));
    for (size_t i = 0; i < 4; ++i) {
      if (!m_arrLockArrowsValid[i]) continue;
      btMatrix3x3 turn;
      // The third angle turns about Z, here the face normal. Arrow 0 stands for -a, and i = 2
      // gives a half turn, matching offset 2, which is a.
      turn.setEulerZYX(0.0, 0.0, btScalar(0.5 * M_PI * double(i)));
      btQuaternion rotation;
      (m_targetTransform.getBasis() * face * turn).getRotation(rotation);
      ShapeVisualization::Arrow& arrow = preview.arrArrows[i];
      arrow.bShown = true;
      arrow.position = toVec3(centre);
      arrow.rotation = Quat(rotation.w(), rotation.x(), rotation.y(), rotation.z());
    }
  }
  const btTransform world = m_targetTransform * m_candidateTransform;
  preview.position = toVec3(world.getOrigin());
  btQuaternion rotation;
  world.getBasis().getRotation(rotation);
  // Quat takes w first, while Bullet keeps it as the last component.
  preview.rotation = Quat(rotation.w(), rotation.x(), rotation.y(), rotation.z());
  preview.xAxis = toVec3(m_xAxis);
  preview.yAxis = toVec3(cross(m_zAxis, m_xAxis));
  preview.zAxis = toVec3(m_zAxis);
  preview.bBlueprint = getPreview() != nullptr;
  if (preview.bBlueprint) preview.pBlueprint = m_pPreviewBlueprint;
  visualization.setShapePreview(preview);
  std::vector<uint32_t> vecJointIds;
  for (const std::shared_ptr<Joint>& pJoint : m_vecAttachJoints)
    vecJointIds.push_back(pJoint->getId());
  // Lists the joints the shape would complete. A blocked candidate highlights none, since
  // releasing it would build nothing.
  const bool bHighlight = !vecJointIds.empty() && m_iValidity != Blocked;
  visualization.setJointHighlight(bHighlight, bHighlight ? vecJointIds : std::vector<uint32_t>{});
}

// Null for ground and lifts, which the placers take to mean free building: hit points get the
// surface offset and no fit against a body is tested.
std::shared_ptr<RigidBody> Construction::targetBody() const {
  if (m_uHitKind != uint8_t(PhysicsProxyType::Body) && m_uHitKind != uint8_t(PhysicsProxyType::Joint))
    return nullptr;
  return g_rigworkCreationManager != nullptr ? g_rigworkCreationManager->getBody(m_iTargetId) : nullptr;
}

// Runs the placer for the shape's type and, if it succeeds, stores cell, size, joints and validity
// together. A refused lift leaves the button state alone, whereas a failed placer blocks until the
// button is released.
bool Construction::computePlacement(const LocalHit& hit) {
  // 1. A lift takes builds only on its top face, and only while it carries nothing; a lift that is
  // gone is built on like the ground.
  if (m_uHitKind == uint8_t(PhysicsProxyType::Lift)) {
    std::shared_ptr<Lift> pLift =
        g_rigworkLiftManager != nullptr ? g_rigworkLiftManager->getLift(uint32_t(m_iTargetId)) : nullptr;
    if (pLift && (pLift->carriesCreation() || m_normal != Vec3i(0, 0, 1))) {
      m_iValidity = None;
      m_iComputed = 0;
      return false;
    }
  }
  if (!m_pShape) return false;
  // 2.
  Vec3i position = m_position, attach = m_attach;
  // The placers work on copies of the position and attach cell. m_position has to keep the last
  // accepted cell meanwhile, because fitToBody() grows a resized shape from there.
  bool bPlaced = false;
  switch (m_pShape->getShapeType()) {
  case Shape::ShapeType_Block:
    bPlaced = placeBlock(hit, position, attach);
    break;
  case Shape::ShapeType_Slant:
    bPlaced = placeSlant(hit, position, attach);
    break;
  default:
    bPlaced = placePart(hit, position, attach);
    break;
  }
  // Read again because the placer may have swapped or resized the shape; the joint search and the
  // collision test below use this size.
  m_size = m_pShape->getSizeInCells();
  // 3.
  if (!bPlaced) {
    m_iState = BlockedUntilRelease;
    clearAttachJoints();
    m_iComputed = 0;
    m_iValidity = None;
    return false;
  }
  // 4.
  m_position = position;
  m_attach = attach;
  // The attach joints are gathered anew; the hold time and the drag preview stay, or a drag, which
  // places again every update, would never show its preview.
  m_vecAttachJoints.clear();
  if (std::shared_ptr<RigidBody> pBody = targetBody()) {
    const bool bBlock = m_pShape->getShapeType() == Shape::ShapeType_Block;
    // Built with id 0 as a stand-alone description for the joint search. Blocks use the body's own
    // axes, since their rotation serves just to choose the drag plane.
    const ChildShape candidate(0, m_shapeUuid, position, bBlock ? Vec3i(0, 0, 1) : m_zAxis,
                               bBlock ? Vec3i(1, 0, 0) : m_xAxis, m_size, 0);
    m_vecAttachJoints = BuildUtil::findAttachJoints(candidate, pBody);
  }
  m_iComputed = 1;
  // Comes last because the test reads m_position and m_size, and because fitting the target body
  // says nothing about the rest of the world.
  m_iValidity = testCollision();
  return true;
}

void Construction::retuneResizeSound(const Vec3i& position, const Vec3i& size, float fScale) {
  if (!m_pResizeSound) return;
  // The sound sits at the new box's centre (the target's basis left out) and plays while a drag
  // grows the box past one cell.
  const int32_t iVolume = size.x * size.y * size.z;
  // fScale is the share of one cell. A 4 x 4 x 1 block under the 15 cell limit gives 16 / 225,
  // about 0.07.
  m_pResizeSound->setParameter("size", float(iVolume) * fScale);
  const btVector3& origin = m_targetTransform.getOrigin();
  // Cells count 0.25 and half sizes 0.125: a box 4 cells long from cell 0 has its centre at 0.5
  // along that axis.
  m_pResizeSound->set3DAttributes(Vec3(origin.x(), origin.y(), origin.z()) + toVec3(position) * 0.25f +
                                      toVec3(size) * 0.125f,
                                  Vec3(0.0f), Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f));
  if (iVolume > 1 && m_iState == Dragging) m_pResizeSound->start();
}

// Spans a box from the cell at the first hit to the cell where the aim now meets the drag plane,
// resizes the shape to it, and then fits it to the target body.
bool Construction::placeBlock(const LocalHit& hit, Vec3i& position, Vec3i& attach) {
  // 1.-2.
  const std::shared_ptr<RigidBody> pBody = targetBody();
  const Vec3 offset = pBody ? Vec3(0.0f) : toVec3(m_normal) * -kSurfaceOffset;
  position = adjacentCell(toVec3(m_normal), m_hitPoint + offset);
  // The attach cell stays at the first hit, so it is taken before a drag in the negative direction
  // moves the box's corner.
  attach = position;
  // 3. The drag plane is the block's own, through the first hit.
  const Vec3 planeNormal = toVec3(cross(m_zAxis, m_xAxis));
  Vec3 q;
  const float fLength = glm::length(hit.direction);
  // The direction is normalised so that t is a distance; a zero direction is passed on as it is,
  // to avoid dividing by zero.
  const float t = rayPlaneIntersect(m_hitPoint, planeNormal, hit.origin,
                                    fLength > 0.0f ? hit.direction / fLength : hit.direction, q);
  // The negated test also refuses a NaN distance, which a plain t <= kEpsilon would let through.
  if (!(t > kEpsilon)) {
    m_iState = BlockedUntilRelease;
    return false;
  }
  // 4.
  Vec3i c2 = adjacentCell(toVec3(m_normal), q + offset);
  std::shared_ptr<Character> pHold;
  const int32_t iLimit = isBuilderCharacter(localCharacter(pHold)) ? kBuilderDragLimit : kDragLimit;
  Vec3i size(1, 1, 1);
  for (int i = 0; i < 3; ++i) {
    int32_t d = getVec3iComponent(c2, i) - getVec3iComponent(position, i);
    // From cell 10 to cell 7, d is -3: the corner moves to 7 and the size becomes 4, covering 7 to
    // 10. To cell 40, d is cut to 15 and the size is 16.
    d = std::clamp(d, -iLimit, iLimit);
    if (d < 0) getVec3iComponent(position, i) += d;
    getVec3iComponent(size, i) = std::abs(d) + 1;
  }
  // 5.
  const Vec3i oldSize = m_pShape->getSizeInCells();
  // A shape is made just when the size changes, in the present colour. If none comes back the old
  // one stays in use.
  if (size != oldSize) {
    if (std::shared_ptr<Shape> pResized =
            g_rigworkShapeManager->createBlockShape(m_shapeUuid, m_pShape->getColor(), size))
      m_pShape = pResized;
    retuneResizeSound(position, size, 1.0f / float(iLimit * iLimit));
  }
  // 6.-7.
  m_candidateTransform = localTransform(position, Vec3i(0, 0, 1), Vec3i(1, 0, 0), m_pShape->getLocalCenter());
  // The target size and the former size are both passed, because a box that does not fit is grown
  // again from the former one, axis by axis.
  return fitToBody(pBody, position, Vec3i(1, 0, 0), Vec3i(0, 0, 1), attach, oldSize, size);
}

// Keeps one corner at the first hit and moves the opposite one, the anchor: across the surface on
// a plain drag, along the normal while Shift is held. Their difference in the slant's own frame
// gives the size.
bool Construction::placeSlant(const LocalHit& hit, Vec3i& position, Vec3i& attach) {
  // 1.-2.
  const std::shared_ptr<RigidBody> pBody = targetBody();
  const Vec3 n = toVec3(m_normal);
  const Vec3 offset = pBody ? Vec3(0.0f) : n * -kSurfaceOffset;
  const Vec3i unit(1, 1, 1);
  attach = adjacentCell(n, m_hitPoint + offset);
  position = gridPositionOnSurface(n, m_hitPoint + offset, unit, m_zAxis, m_xAxis);
  const bool bShift = g_rigworkInputManager != nullptr && g_rigworkInputManager->isKeyDown(VirtualKey::Shift);
  // The anchor of the previous update is the start, so pressing Shift in mid-drag keeps the extent
  // already drawn across the surface.
  Vec3i anchor = m_bSlantAnchorSet ? m_slantAnchor : position;
  if (bShift && m_iState == Dragging) {
    // 3. Upward along the normal: the drag stays where it was across the surface, and a plane that
    // holds the normal and faces the camera gives the height.
    const Vec3i extent = rotateBoxSize(m_pShape->getSizeInCells(), m_zAxis, m_xAxis);
    Vec3i d = anchor - position;
    for (int i = 0; i < 3; ++i) {
      int32_t& c = getVec3iComponent(d, i);
      const int32_t iExtent = std::abs(extent[i]);
      // The offset along the normal restarts at 0 and is measured again below. The others are held
      // to the present extent, since the stored anchor may lie beyond the slant's reach.
      c = m_normal[i] != 0 ? 0 : std::clamp(c, -iExtent, iExtent);
    }
    anchor = position + d;
    const Vec3 p0 = toVec3(anchor) * 0.25f;
    const Vec3 toEye = hit.origin - p0;
    const float fEye = glm::length(toEye);
    // Perpendicular to both view and normal; crossed with the normal again it gives the plane's
    // normal. For normal (0, 0, 1) and an eye along (1, 0, 0), side is (0, -1, 0) and the plane's
    // normal is (-1, 0, 0).
    const Vec3 side = glm::cross(fEye > 0.0f ? toEye / fEye : toEye, n);
    if (glm::dot(side, side) > kParallelSquared) {
      Vec3 q;
      const float t = rayPlaneIntersect(p0, glm::cross(side, n), hit.origin, hit.direction, q);
      // Points level with the start or under it leave the anchor at the surface, so a Shift drag
      // does not grow into the target.
      if (t > kEpsilon && glm::dot(q - p0, n) > 0.0f) {
        const Vec3i lifted = gridPositionOnSurface(n, q, unit, m_zAxis, m_xAxis);
        const int iAxis = dominantAxisIndex(m_normal);
        // Just the height is taken over; moving the aim sideways does not change the extent across
        // the surface.
        getVec3iComponent(anchor, iAxis) = lifted[iAxis];
      }
    }
  } else {
    // 4. Across the surface: where the aim is now, or on the first hit's plane when the aim left it.
    anchor =
        gridPositionOnSurface(toVec3(dominantAxis(hit.normal)), hit.point + offset, unit, m_zAxis, m_xAxis);
    // A hit at the start's level or above it along the normal is kept, so the drag may follow
    // raised ground; one below it falls back to the first hit's plane.
    if (!hit.bValid || glm::dot(toVec3(anchor - position), n) < 0.0f) {
      Vec3 q;
      const float t = rayPlaneIntersect(m_hitPoint, n, hit.origin, hit.direction, q);
      // If the ray misses that plane too, the anchor returns to the first cell and the slant is
      // one cell in size.
      anchor = t > kEpsilon ? gridPositionOnSurface(n, q + offset, unit, m_zAxis, m_xAxis) : position;
    }
  }
  m_slantAnchor = anchor;
  m_bSlantAnchorSet = true;
  // 5. The drag in the slant's own frame: 4 x 8 x 8 cells at most.
  const Vec3i yAxis = cross(m_zAxis, m_xAxis);
  const Vec3i d = anchor - position;
  // With z (1, 0, 0), x (0, 1, 0) and y (0, 0, 1), a drag of (5, -2, 1) becomes (-2, 1, 5) here;
  // it is within reach and yields the size (3, 2, 6).
  const Vec3i dLocal(dot(d, m_xAxis), dot(d, yAxis), dot(d, m_zAxis));
  const Vec3i clamped(std::clamp(dLocal.x, -kSlantReachX, kSlantReachX),
                      std::clamp(dLocal.y, -kSlantReachYZ, kSlantReachYZ),
                      std::clamp(dLocal.z, -kSlantReachYZ, kSlantReachYZ));
  // The position names the lowest corner in the slant's own frame, so just the negative parts move
  // it: in that example (-2, 0, 0), turned back into the target's frame.
  const Vec3i negative(std::min(clamped.x, 0), std::min(clamped.y, 0), std::min(clamped.z, 0));
  position = position + rotateBoxSize(negative, m_zAxis, m_xAxis);
  const Vec3i size(std::abs(clamped.x) + 1, std::abs(clamped.y) + 1, std::abs(clamped.z) + 1);
  // 6.
  const Vec3i oldSize = m_pShape->getSizeInCells();
  if (size != oldSize) {
    if (std::shared_ptr<Shape> pResized =
            g_rigworkShapeManager->createSlantShape(m_shapeUuid, m_pShape->getColor(), size))
      m_pShape = pResized;
    retuneResizeSound(position, size, kSlantVolumeScale);
  }
  // 7.
  m_candidateTransform = localTransform(position, m_zAxis, m_xAxis, m_pShape->getLocalCenter());
  // Has to precede the marker, because fitting may shrink the slant and move m_candidateTransform,
  // from which the marker takes its place.
  const bool bFits = fitToBody(pBody, position, m_xAxis, m_zAxis, attach, oldSize, size);
  // 8.
  updateArrow(bShift && bFits);
  return bFits;
}

void Construction::updateArrow(bool bShow) {
  if (!m_pArrow) return;
  if (!bShow) {
    m_pArrow->stop();
    return;
  }
  const btTransform world = m_targetTransform * m_candidateTransform;
  m_pArrow->setPosition(toVec3(world.getOrigin()));
  // The marker's Z axis is set along the normal, the direction in which a Shift drag grows; the
  // other axis is any perpendicular one.
  const btMatrix3x3 marker = m_targetTransform.getBasis() * basisOf(m_normal, perpendicularAxis(m_normal));
  btQuaternion rotation;
  marker.getRotation(rotation);
  m_pArrow->setRotation(Quat(rotation.w(), rotation.x(), rotation.y(), rotation.z()));
  // The marker is drawn a cell wide.
  m_pArrow->setScale(Vec3(0.25f));
  m_pArrow->setParameter("marker", 1.0f);
  // Started after its pose is set and not restarted while it plays, as this runs on each update of
  // a Shift drag.
  if (!m_pArrow->isPlaying()) m_pArrow->start(0.0f);
}

// Gathers what BuildUtil needs to judge a placement. The attach shape and joint are filled in for
// a body target alone and otherwise stay at their defaults.
BuildUtil::PlacementQuery Construction::placementQuery(const std::shared_ptr<RigidBody>& pBody,
                                                       const Vec3i& position, const Vec3i& xAxis,
                                                       const Vec3i& zAxis, const Vec3i& attach) const {
  BuildUtil::PlacementQuery query;
  query.body = pBody;
  if (pBody && g_rigworkCreationManager != nullptr) {
    if (m_iTargetShapeId >= 0)
      query.attachShape = g_rigworkCreationManager->getChildShape(uint32_t(m_iTargetShapeId));
    if (m_uHitKind == uint8_t(PhysicsProxyType::Joint))
      query.attachJoint = g_rigworkCreationManager->getJoint(uint32_t(m_iJointId));
  }
  query.targetCell = attach;
  query.position = position;
  query.xAxis = xAxis;
  query.zAxis = zAxis;
  // The query shares m_pShape, so a size that fitToBody() sets on it is the one tested next.
  query.shape = m_pShape;
  query.definitionFlags = m_uItemFlags;
  query.buildAxis = dominantAxisIndex(m_normal);
  return query;
}

bool Construction::canPlaceAt(const std::shared_ptr<RigidBody>& pBody, const Vec3i& position,
                              const Vec3i& xAxis, const Vec3i& zAxis, const Vec3i& attach) const {
  return BuildUtil::canPlace(placementQuery(pBody, position, xAxis, zAxis, attach));
}

bool Construction::findPlacementNear(const std::shared_ptr<RigidBody>& pBody, Vec3i& position,
                                     const Vec3i& attach) const {
  // The position is both the cell the search starts from and the place where its result is
  // written.
  return BuildUtil::findPlacement(placementQuery(pBody, position, m_xAxis, m_zAxis, attach), position);
}

// Tests the resized shape against the target body and, if it does not fit, keeps as much of the
// growth as does. Expects m_pShape at the new size and m_position at the last accepted cell.
// Without a body it succeeds, leaving the verdict to the collision test.
bool Construction::fitToBody(const std::shared_ptr<RigidBody>& pBody, Vec3i& position, const Vec3i& xAxis,
                             const Vec3i& zAxis, const Vec3i& attach, const Vec3i& oldSize,
                             const Vec3i& newSize) {
  // 1.-2.
  if (!pBody) return true;
  bool bFits = canPlaceAt(pBody, position, xAxis, zAxis, attach);
  // With an unchanged size there is no growth to take back, so the first answer stands.
  if (bFits || oldSize == newSize) return bFits;
  // 3. Grow one world axis at a time from the last size that fitted, keeping each growth that
  // still fits.
  const Vec3i yAxis = cross(zAxis, xAxis);
  const Vec3i target = position;
  Vec3i size = oldSize;
  Vec3i current = m_position;
  bool bAny = false;
  for (int i = 0; i < 3; ++i) {
    // Finds which of the shape's own axes runs along body axis i: 0 for x, 1 for y, 2 for z. With
    // z (1, 0, 0) and x (0, 1, 0), i = 0, 1, 2 give k = 2, 0, 1.
    const int k = std::abs(yAxis[i] + 2 * zAxis[i]);
    const int32_t iOldSize = getVec3iComponent(size, k), iOldPos = getVec3iComponent(current, i);
    // Size and corner change together, since growth in the negative direction moves the corner as
    // well. From 1 x 1 x 1 towards 3 x 2 x 1, a blocked second axis leaves 3 x 1 x 1.
    getVec3iComponent(size, k) = newSize[k];
    getVec3iComponent(current, i) = target[i];
    m_pShape->setSize(size);
    bFits = canPlaceAt(pBody, current, xAxis, zAxis, attach);
    if (bFits) {
      bAny = true;
    } else {
      getVec3iComponent(size, k) = iOldSize;
      getVec3iComponent(current, i) = iOldPos;
    }
  }
  // The shape may still carry the last rejected size, so the kept one is set again; the transform
  // follows because the centre depends on the size.
  m_pShape->setSize(size);
  position = current;
  m_candidateTransform = localTransform(position, zAxis, xAxis, m_pShape->getLocalCenter());
  // False when no step fitted, upon which computePlacement() drops the candidate and blocks until
  // release.
  return bAny || bFits;
}

// Places a shape of fixed size on a body or joint, and hands ground and lifts to placeFreePart().
// Other kinds of target are refused.
bool Construction::placePart(const LocalHit& hit, Vec3i& position, Vec3i& attach) {
  // 1.
  if (m_uHitKind == uint8_t(PhysicsProxyType::TerrainSurface) ||
      m_uHitKind == uint8_t(PhysicsProxyType::TerrainAsset) || m_uHitKind == uint8_t(PhysicsProxyType::Lift))
    return placeFreePart(hit, position, attach);
  if (m_uHitKind != uint8_t(PhysicsProxyType::Body) && m_uHitKind != uint8_t(PhysicsProxyType::Joint))
    return false;
  // 2.
  const Vec3 n = toVec3(m_normal);
  Vec3 s;
  // The present aim is met with the plane of the first hit, so a held part slides along that face
  // while its attach cell stays under the first hit.
  const float t = rayPlaneIntersect(m_hitPoint, n, hit.origin, hit.direction, s);
  if (!(t >= 0.0f)) return false;
  position = gridPositionOnSurface(n, s, m_size, m_zAxis, m_xAxis);
  attach = adjacentCell(n, m_hitPoint);
  // 3.-4.
  bool bPlaced = alignPipeOpenings(s, position);
  // A pipe aligned to an opening keeps its exact cell and skips the search; the collision test in
  // computePlacement() still judges it.
  if (!bPlaced) bPlaced = findPlacementNear(targetBody(), position, attach);
  // 5.
  if (bPlaced) m_candidateTransform = localTransform(position, m_zAxis, m_xAxis, m_pShape->getLocalCenter());
  return bPlaced;
}

// Moves a pipe so that one of its openings meets an opening on the aimed side of another pipe. On
// false, neither the position nor the axes have been changed, so the ordinary search can go on
// from them.
bool Construction::alignPipeOpenings(const Vec3& surfacePoint, Vec3i& position) {
  if ((m_uItemFlags & ShapeFlag::Pipe) == 0 || g_rigworkCreationManager == nullptr || m_iTargetShapeId < 0)
    return false;
  const std::shared_ptr<ChildShape> pTarget =
      g_rigworkCreationManager->getChildShape(uint32_t(m_iTargetShapeId));
  if (!pTarget || (flagsOf(pTarget->getUuid()) & ShapeFlag::Pipe) == 0) return false;
  const std::vector<PipeOpening>& vecTargetOpenings =
      g_rigworkShapeManager->getPipeOpenings(pTarget->getUuid());
  const std::vector<PipeOpening>& vecOwnOpenings = g_rigworkShapeManager->getPipeOpenings(m_shapeUuid);
  const int8_t iTargetAxis = Vec3i::toAxis(toShapeFrame(m_normal, pTarget->getZAxis(), pTarget->getXAxis()));
  if (iTargetAxis == 0) RW_ASSERT_TEXT("iParentShapeLocalAxis != 0");
  // The new pipe touches the target with the side that looks against the normal, hence the minus
  // sign.
  const int8_t iOwnAxis = Vec3i::toAxis(toShapeFrame(-m_normal, m_zAxis, m_xAxis));
  if (iOwnAxis == 0) RW_ASSERT_TEXT("iNewShapeLocalAxis != 0");
  const btTransform targetLocal = localTransform(pTarget->getPosition(), pTarget->getZAxis(),
                                                 pTarget->getXAxis(), toVec3(pTarget->getSize()) * 0.125f);
  const Vec3 offset = m_pShape->getLocalCenter();
  const btTransform ownLocal = localTransform(position, m_zAxis, m_xAxis, offset);

  // The turned candidate: the opening its rotation picks set against the surface.
  Vec3i turnedZ = m_zAxis, turnedX = m_xAxis, turnedPosition = position;
  size_t uTurnedOpening = 0;
  btTransform turnedLocal = ownLocal;
  if (!vecOwnOpenings.empty()) {
    // Four successive rotations share an opening and differ by a turn about the normal. With 2
    // openings, rotation 5 picks opening 1 and rotation 9 wraps back to opening 0.
    uTurnedOpening = size_t(m_iRotation / 4) % vecOwnOpenings.size();
    reorientToOpening(axisVector(vecOwnOpenings[uTurnedOpening].m_iSide), m_normal, m_iRotation, turnedZ,
                      turnedX);
    // The turned axes change which cells the part covers, so its cell on the surface is worked out
    // again.
    turnedPosition = gridPositionOnSurface(toVec3(m_normal), surfacePoint, m_size, turnedZ, turnedX);
    turnedLocal = localTransform(turnedPosition, turnedZ, turnedX, offset);
  }

  int32_t iBest = INT32_MAX;
  const PipeOpening* pBestTarget = nullptr;
  const PipeOpening* pBestOwn = nullptr;
  bool bBestTurned = false, bMatched = false;
  for (const PipeOpening& target : vecTargetOpenings) {
    if (target.m_iSide != iTargetAxis) continue;
    for (const PipeOpening& own : vecOwnOpenings) {
      if (own.m_iSide != iOwnAxis) continue;
      bMatched = true;
      const int32_t iScore = pipeOpeningDistance(target, targetLocal, own, ownLocal);
      if (iScore < iBest) {
        iBest = iScore;
        pBestTarget = &target;
        pBestOwn = &own;
        bBestTurned = false;
      }
    }
    // Whether an own opening faces the surface does not depend on the target's opening, so the
    // turned pose is tried just when none of them does.
    if (!bMatched && !vecOwnOpenings.empty()) {
      const PipeOpening& own = vecOwnOpenings[uTurnedOpening];
      const int32_t iScore = pipeOpeningDistance(target, targetLocal, own, turnedLocal);
      if (iScore < iBest) {
        iBest = iScore;
        pBestTarget = &target;
        pBestOwn = &own;
        bBestTurned = true;
      }
    }
  }
  if (pBestTarget == nullptr) return false;
  // The axes are written to the members here, after a match is certain; the record, the preview
  // and the joint search read them from there.
  if (bBestTurned) {
    m_zAxis = turnedZ;
    m_xAxis = turnedX;
    position = turnedPosition;
  }
  // The candidate's opening moves onto the target's.
  const btTransform chosenLocal = bBestTurned ? turnedLocal : ownLocal;
  const Vec3 targetAt = toVec3(targetLocal * toBt(pBestTarget->m_position * 0.25f));
  const Vec3 ownAt = toVec3(chosenLocal * toBt(pBestOwn->m_position * 0.25f));
  const Vec3 shift = (targetAt - ownAt) * 4.0f;
  // The difference in units times 4 is the shift in cells: 0.5 apart moves the pipe 2 cells.
  // Rounding removes float noise from the turned positions.
  position = position + Vec3i(roundHalfAway(shift.x), roundHalfAway(shift.y), roundHalfAway(shift.z));
  return true;
}

bool Construction::placeFreePart(const LocalHit& hit, Vec3i& position, Vec3i& attach) {
  // Joints need something to be fixed to, so they are refused on ground and lifts.
  if ((m_uItemFlags & ShapeFlag::Joint) != 0) return false;
  const Vec3 n = toVec3(m_normal);
  Vec3 s;
  const float t = rayPlaneIntersect(m_hitPoint, n, hit.origin, hit.direction, s);
  if (!(t >= 0.0f)) return false;
  // The sliding point and the attach cell are both pushed against the normal, as there is no body
  // surface to snap to.
  position = gridPositionOnSurface(n, s - n * kSurfaceOffset, m_size, m_zAxis, m_xAxis);
  attach = adjacentCell(n, m_hitPoint - n * kSurfaceOffset);
  if (!findPlacementNear(nullptr, position, attach)) return false;
  m_candidateTransform = localTransform(position, m_zAxis, m_xAxis, m_pShape->getLocalCenter());
  return true;
}

int32_t Construction::pipeOpeningDistance(const PipeOpening& target, const btTransform& targetLocal,
                                          const PipeOpening& candidate, const btTransform& candidateLocal) {
  const Vec3 d =
      toVec3(targetLocal * toBt(target.m_position)) - toVec3(candidateLocal * toBt(candidate.m_position));
  const int32_t x = roundHalfAway(d.x), y = roundHalfAway(d.y), z = roundHalfAway(d.z);
  return x * x + y * y + z * z;
}

void Construction::reorientToOpening(const Vec3i& openingAxis, const Vec3i& normal, int32_t iRotation,
                                     Vec3i& zAxis, Vec3i& xAxis) {
  // The incoming axes are overwritten: the turn starts from this fixed pose, so the result depends
  // on opening, normal and rotation alone.
  zAxis = Vec3i(0, 1, 0);
  xAxis = Vec3i(-1, 0, 0);
  const Vec3i yAxis = cross(zAxis, xAxis);
  // Where the opening points with those axes, and the quarter turns that set it against the normal.
  const Vec3i facing = xAxis * openingAxis.x + yAxis * openingAxis.y + zAxis * openingAxis.z;
  const Vec3i against = -normal;
  // The opposite case is handled by itself because facing and against are then parallel, and their
  // cross product would be a zero pivot.
  if (facing == normal) {
    zAxis = rotateQuarterTurns(zAxis, perpendicularAxis(normal), 2);
    xAxis = rotateQuarterTurns(xAxis, perpendicularAxis(normal), 2);
  } else if (facing != against) {
    // A quarter turn about this pivot carries facing onto against: facing (0, 1, 0) with normal
    // (0, 0, 1) gives pivot (-1, 0, 0), and the opening ends at (0, 0, -1).
    const Vec3i pivot = cross(facing, against);
    zAxis = rotateQuarterTurns(zAxis, pivot, 1);
    xAxis = rotateQuarterTurns(xAxis, pivot, 1);
  }
  // Turning about the normal leaves the opening against the surface and changes just the roll
  // around it; 5 quarter turns come out like 1.
  zAxis = rotateQuarterTurns(zAxis, normal, iRotation);
  xAxis = rotateQuarterTurns(xAxis, normal, iRotation);
}

btTransform Construction::localTransform(const Vec3i& position, const Vec3i& zAxis, const Vec3i& xAxis,
                                         const Vec3& offset) {
  const btMatrix3x3 basis = basisOf(zAxis, xAxis);
  // The offset is in the shape's own frame and is turned before it is added. Cell (4, 0, 0) with
  // unturned axes and offset (0.25, 0.125, 0.125) puts the origin at (1.25, 0.125, 0.125).
  return btTransform(basis, toBt(toVec3(position) * 0.25f) + basis * toBt(offset));
}

std::array<Vec3i, 4> Construction::lockArrowOffsets(const Vec3i& normal) {
  // The face's X axis: along world X on a top or bottom face, else the horizontal one that turns
  // the normal a quarter turn about Z.
  const Vec3i b = normal.z != 0 ? Vec3i(1, 0, 0) : Vec3i(normal.y, -normal.x, 0);
  const Vec3i a = cross(normal, b);
  // Each entry is the previous one a quarter turn further about the normal, an order that
  // updateVisualization() relies on. For normal (1, 0, 0) they are (0, 0, 1), (0, -1, 0), (0, 0,
  // -1) and (0, 1, 0).
  return {-a, b, a, -b};
}

int32_t Construction::testCollision() const { return testCollisionAt(m_position); }

// Judges the current shape at any cell, which lets update() try the lock arrows' cells without
// moving the candidate. None means there is nothing to judge, Blocked that the shape may not go
// there.
int32_t Construction::testCollisionAt(const Vec3i& position) const {
  if (m_shapeUuid.isNil() || !m_pShape) return None;
  // A block of 3 x 2 x 1 needs 6 items, so with 5 it is Blocked wherever it stands.
  if (RequestRules::limitedInventory() && m_iQuantity < m_pShape->getCellCount()) return Blocked;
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
  std::shared_ptr<Character> pHold;
  const Character* pCharacter = localCharacter(pHold);
  // The character supplies the world to test in; without one there is no verdict.
  if (!pCharacter) return None;
  const bool bBlock = (m_uItemFlags & ShapeFlag::Block) != 0;
  ChildShape candidate(0, m_shapeUuid, position, bBlock ? Vec3i(0, 0, 1) : m_zAxis,
                       bBlock ? Vec3i(1, 0, 0) : m_xAxis, m_size, 0);
  // Null for ground and lifts, and also for a body that has gone since the aim.
  std::shared_ptr<RigidBody> pBody = hasBody() ? g_rigworkCreationManager->getBody(m_iTargetId) : nullptr;
  // The logic task runs beside the physics steps: the test reads the tick ray-cast world, which
  // holds the poses of the last tick and is changed only between frames.
  if (!BuildUtil::isPlacementFree(pBody, candidate, pCharacter->getWorldId())) return Blocked;
  return previewFits(pBody, pCharacter->getWorldId(), position) ? Valid : Blocked;
}

// Describes the accepted placement for the host. The meaning of uTargetId follows uTargetType: a
// lift, a body or a joint, and 0 for the ground.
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
  // A body target whose aimed shape hosts a joint at the attach cell builds onto that joint.
  if (m_uHitKind == uint8_t(PhysicsProxyType::Body)) {
    if (const std::shared_ptr<Joint> pJoint = jointAtAttach(false)) {
      record.uTargetType = uint8_t(PhysicsProxyType::Joint);
      record.uTargetId = pJoint->getId();
      record.uTargetShapeId = 0;
    }
  }
  record.shapeUuid = m_shapeUuid;
  // Sent beside the shape's uuid because the two differ when a rotation variant of the selected
  // item is built.
  record.selectedItemUuid = m_itemUuid;
  record.position = m_position;
  record.jointPosition = m_attach;
  const bool bBlock = (m_uItemFlags & ShapeFlag::Block) != 0;
  const bool bSlant = (m_uItemFlags & ShapeFlag::Slant) != 0;
  if (bBlock) {
    record.xAxis = Vec3i(1, 0, 0);
    record.zAxis = Vec3i(0, 0, 1);
  } else if ((m_uItemFlags & ShapeFlag::Joint) != 0) {
    // A joint points along the normal whatever the chosen rotation. Its x axis just has to be
    // perpendicular: y when the normal lies along x, otherwise x.
    record.zAxis = m_normal;
    record.xAxis = m_normal.x != 0 ? Vec3i(0, 1, 0) : Vec3i(1, 0, 0);
  } else {
    record.xAxis = m_xAxis;
    record.zAxis = m_zAxis;
  }
  // Blocks and slants are the resizable kinds; other shapes send a zero size.
  record.size = bBlock || bSlant ? m_size : Vec3i(0, 0, 0);
  record.uQuantity = uint32_t(m_iQuantity);
  record.iInventorySlot = m_iRequestSlot;
  return record;
}

// Asks the host for the build and creates nothing itself. Sounds and the build event come before
// the record is queued, without waiting for an answer.
void Construction::requestCreateShape() {
  if (m_uHitKind == uint8_t(PhysicsProxyType::Body) && g_rigworkCreationManager != nullptr) {
    std::shared_ptr<ChildShape> pShape = g_rigworkCreationManager->getChildShape(uint32_t(m_iTargetShapeId));
    if (pShape && (pShape->getRestrictionFlags() & 0x02) != 0) {
      RW_LOG(UTILS::LogFlag::Default, "Shape ", m_iTargetShapeId, " may not be built on: no build is asked");
      return;
    }
  }
  // A queue set on this object goes before the global one. With neither, the call ends here,
  // before any sound or event.
  Client2ServerEvents* pQueues = m_pQueues != nullptr ? m_pQueues : g_rigworkClient2ServerEvents;
  if (pQueues == nullptr) {
    RW_LOG_WARNING("No request queue to the host: the build of {", m_shapeUuid.toString(), "} is not asked");
    return;
  }
  // The drill sounds at every joint the new shape completes, where the joint stands now.
  const std::shared_ptr<Character> pCharacter = localCharacter();
  if (g_rigworkEffectManager != nullptr && pCharacter) {
    const std::shared_ptr<RigidBody> pTarget = targetBody();
    for (const std::shared_ptr<Joint>& pJoint : m_vecAttachJoints) {
      Vec3i offset(0, 0, 0);
      const std::shared_ptr<RigidBody> pBodyA = pJoint->getBodyA();
      // A joint may hang on another body than the target. Its cells are then shifted into the
      // target's grid, and it is passed over when no offset between the two is found.
      if (pBodyA != pTarget && !BuildUtil::getGridOffset(pTarget.get(), pBodyA.get(), offset)) continue;
      btTransform local = pJoint->getLocalTransformA();
      // The offset is in cells, so 4 cells move the sound by one unit.
      local.getOrigin() += btVector3(float(offset.x), float(offset.y), float(offset.z)) * 0.25f;
      const btTransform world = m_targetTransform * local;
      PlayedEffect effect;
      effect.uNameHash = hashEffectName("BearingDrill - Use");
      effect.uWorldId = pCharacter->getWorldId();
      effect.position = toVec3(world.getOrigin());
      const btQuaternion q = world.getRotation();
      effect.rotation = Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
      g_rigworkEffectManager->playEffectNetworked(effect);
    }
  }
  // Building onto a bearing is a build event of its own for the character.
  std::shared_ptr<Joint> pJoint;
  if (m_uHitKind == uint8_t(PhysicsProxyType::Body))
    pJoint = jointAtAttach(true);
  else if (m_uHitKind == uint8_t(PhysicsProxyType::Joint) && g_rigworkCreationManager != nullptr)
    pJoint = g_rigworkCreationManager->getJoint(uint32_t(m_iJointId));
  const bool bOnBearing = pJoint && pJoint->getJointType() == JointType_Rotational;
  // A carried item built with the limited inventory leaves the hands without the build event.
  const bool bSilent = RequestRules::limitedInventory() && (flagsOf(m_shapeUuid) & ShapeFlag::CarryItem) != 0;
  // The listener gets 2 for a build onto a bearing and 1 for any other.
  if (m_buildListener && !bSilent) m_buildListener(bOnBearing ? 2 : 1);
  pQueues->pushCreateShape(makeRequest());
}

// Finds the joint that the aimed shape carries at the attach cell, or null. requestCreateShape()
// asks with reporting on and makeRequest() with it off, so one build raises the assertion at most
// once.
std::shared_ptr<Joint> Construction::jointAtAttach(bool bReport) const {
  if (g_rigworkCreationManager == nullptr || m_iTargetShapeId < 0) return nullptr;
  const std::shared_ptr<ChildShape> pShape =
      g_rigworkCreationManager->getChildShape(uint32_t(m_iTargetShapeId));
  if (!pShape) return nullptr;
  const std::vector<uint32_t> vecIds = pShape->findJointsAt(m_attach);
  if (vecIds.empty()) return nullptr;
  // Two joints cannot share a cell; should a creation hold them, the first one takes the shape.
  if (vecIds.size() > 1 && bReport) RW_ASSERT_TEXT("joints.size() == 1");
  return g_rigworkCreationManager->getJoint(vecIds.front());
}
