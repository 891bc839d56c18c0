/*
 * Moves a platform up and down in quarter-metre levels and carries a creation on it. Input arrives
 * as steps, applyLevelRequest() turns them into the integer target m_iLevel, and update() moves
 * m_fCurrentLevel toward it, passing the change on to the lift's collision objects, the carried
 * bodies and the sound. m_anchor and m_rotation tie the creation's grid to the platform top, so
 * they are set together with the set of bodies. The rest picks an anchor and a free level for a
 * creation, converts its bodies on the way on and off, and tests which still rest on the platform.
 */
#include "body/Lift.h"

#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/memory/MemoryManager.h"
#include "core/net/SharedCore.h"
#include "effect/AudioManager.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <cmath>
#include <new>

#include <glm/gtc/quaternion.hpp>

namespace {

// Metres per grid cell. One lift level is one cell high, so positions and levels share this
// factor; the literals 4.0f and 0.125f below are its inverse and its half.
constexpr float kCell = 0.25f;
// Tolerance in levels, used where a level request asks whether the platform has arrived.
constexpr float kArrivalEpsilon = 1.1920929e-07f; // 2^-23

// The step is cut off at the target, so on arrival the result equals the target exactly. The
// arrival tests in moveBodies() and updatePhysicsTransforms() compare floats with == and depend on
// that.
float moveToward(float fCurrent, float fTarget, float fStep) {
  if (fCurrent < fTarget) return std::min(fCurrent + fStep, fTarget);
  if (fCurrent > fTarget) return std::max(fCurrent - fStep, fTarget);
  return fCurrent;
}

// Halves go away from zero whatever the floating-point rounding mode: 2.5 gives 3 and -2.5 gives
// -3.
int32_t roundHalfAway(float f) { return int32_t(std::lround(f)); }

// The axes become the columns of the matrix, with y completing a right-handed set: x (1,0,0) and z
// (0,0,1) give y (0,1,0), the identity. The two axes must be unit length and perpendicular, since
// callers turn the result into a quaternion and toCreationCells() inverts it by transposing.
Mat3 rotationMatrix(const LiftRotation& rotation) {
  const glm::vec3 x(rotation.xAxis), z(rotation.zAxis);
  const glm::vec3 y = glm::cross(z, x);
  return Mat3(glm::mat3(x, y, z));
}

// Null when it cannot be allocated (logged by the allocator).
btCollisionObject* newRaycastCopy(btCollisionShape* pShape, void* pUser) {
  auto* pObject = RW_NEW(btCollisionObject);
  if (!pObject) return nullptr;
  pObject->setCollisionShape(pShape);
  // The user pointer leads from a ray hit back to the proxy. The shape is shared with the rigid
  // body and stays owned by the proxy.
  pObject->setUserPointer(pUser);
  return pObject;
}

// Where a body's grid frame stands: its physics transform once it has a proxy, else its placement.
btTransform bodyFrame(const RigidBody& body) {
  // The hook may be unset; the body then counts as having no proxy and its placement is used.
  const auto fnBodyProxy = getBodyHooks().fnBodyProxy;
  const BodyPhysicsProxy* pProxy = fnBodyProxy ? fnBodyProxy(body) : nullptr;
  if (pProxy && pProxy->m_pDynamicsWorldRigidBody) return pProxy->getWorldMatrix();
  return body.getPlacementTransform();
}

// Wakes what touches the cells [min, max) of a body's grid, grown by half a cell on every side.
void wakeAroundCells(const btTransform& frame, const Vec3i& min, const Vec3i& max,
                     const Lift::WakeFn& fnWake) {
  // Without a receiver the probe is not built at all.
  if (!fnWake) return;
  // Cells 0 to 4 along an axis span 1 m: the half extent becomes 0.5 + 0.125 = 0.625 m and the
  // centre lies at 0.5 m in the body's frame.
  const btVector3 lo(float(min.x), float(min.y), float(min.z)), hi(float(max.x), float(max.y), float(max.z));
  btBoxShape box((hi - lo) * (kCell * 0.5f) + btVector3(0.125f, 0.125f, 0.125f));
  btCollisionObject probe;
  probe.setCollisionShape(&box);
  btTransform placed = frame;
  placed.setOrigin(frame * ((lo + hi) * (kCell * 0.5f)));
  probe.setWorldTransform(placed);
  // Box and probe live on this stack frame, so the callback must be done with the pointer when it
  // returns.
  fnWake(&probe);
}

} // namespace

// --- LiftPhysicsProxy ---------------------------------------------------------------------------

LiftPhysicsProxy::LiftPhysicsProxy(uint16_t uWorldId, uint32_t uLiftId, uint8_t uPart)
    : m_uLiftId(uLiftId), m_uPart(uPart) {
  m_uWorldId = uWorldId;
  m_iObjectId = int32_t(uLiftId);
  // A proxy without its compound is no proxy: its own tracked allocation gives null instead.
  m_pCompound = RW_NEW(btCompoundShape);
  if (!m_pCompound) throw std::bad_alloc();
}

LiftPhysicsProxy::~LiftPhysicsProxy() {
  // The collision objects only point at the compound; the base frees them afterwards.
  delete m_pCompound;
  // A Bullet compound does not free its child shapes, so the proxy keeps its own list of them and
  // deletes them here.
  for (btCollisionShape* pShape : m_vecChildren)
    delete pShape;
}

// Takes ownership of the shape. A null shape gives false, which lets createPhysics() chain calls
// with && around allocations that may fail. Shapes go into the list and the compound in the same
// order, so one index serves both; the column is later found as child 2.
bool LiftPhysicsProxy::addChild(btCollisionShape* pShape, const Vec3& offset) {
  if (!pShape) return false;
  m_vecChildren.push_back(pShape);
  btTransform local = btTransform::getIdentity();
  local.setOrigin(btVector3(offset.x, offset.y, offset.z));
  m_pCompound->addChildShape(local, pShape);
  return true;
}

// The rigid body and both ray-cast objects share the one compound, so a change to the column's
// shape reaches the three of them. After a partial failure the objects already made stay in the
// proxy and go with it.
bool LiftPhysicsProxy::createObjects() {
  // No motion state is given, so Bullet takes the kinematic body's pose from its world transform,
  // which the lift writes directly.
  btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, m_pCompound, btVector3(0, 0, 0));
  m_pDynamicsWorldRigidBody = RW_NEW(btRigidBody, info);
  if (!m_pDynamicsWorldRigidBody) return false;
  m_pDynamicsWorldRigidBody->setUserPointer(this);
  // Mass 0 makes Bullet mark the body static; a static body's bounds are never refreshed, so the
  // moving platform would keep colliding where it was built. It is kinematic only, and never sleeps.
  m_pDynamicsWorldRigidBody->setCollisionFlags(
      (m_pDynamicsWorldRigidBody->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
      btCollisionObject::CF_KINEMATIC_OBJECT);
  m_pDynamicsWorldRigidBody->setActivationState(DISABLE_DEACTIVATION);
  m_pTickRaycastCollisionObject = newRaycastCopy(m_pCompound, this);
  m_pInterpolatedRaycastCollisionObject = newRaycastCopy(m_pCompound, this);
  return m_pTickRaycastCollisionObject && m_pInterpolatedRaycastCollisionObject;
}

// --- Lift: object records -----------------------------------------------------------------------

Lift::Lift(uint32_t uId, uint16_t uWorldId, uint64_t uOwner) : NetObj(uId), m_uOwner(uOwner) {
  m_uWorldId = uWorldId;
}

Lift::Lift(uint32_t uId) : NetObj(uId) {}

Lift::~Lift() {
  if (m_pAudioEvent) m_pAudioEvent->stop();
}

// Bodies already on their way out are dropped first, so the server's assertion fires just for
// bodies that would really be left without their lift.
void Lift::setWantsDestroy() {
  dropDestroyedBodies();
  if (SharedCore::isServer() && !m_bodySet_s.empty()) RW_ASSERT_TEXT("m_bodySet_s.empty()");
  NetObj::setWantsDestroy();
}

// The order of the fields must match readFromDatabase(), since the stream carries no names.
void Lift::writeToDatabase(BitStream& stream) const {
  stream.Write(m_uOwner);
  stream.Write(m_uWorldId);
  stream.Write(m_position);
  stream.Write(m_iLevel);
}

// Reads into locals first, so a short stream or a bad level returns false with the lift unchanged.
bool Lift::readFromDatabase(BitStream& stream) {
  uint64_t uOwner = 0;
  uint16_t uWorldId = 0;
  Vec3i position;
  int32_t iLevel = 0;
  if (!stream.Read(uOwner) || !stream.Read(uWorldId) || !stream.Read(position) || !stream.Read(iLevel))
    return false;
  // A stored level out of range rejects the whole record, while readState() clamps a received one
  // and carries on.
  if (iLevel < 0 || iLevel > kMaxLevel) {
    RW_LOG_ERROR("Lift ", getId(), " has level ", iLevel, " outside 0..", kMaxLevel);
    return false;
  }
  m_uOwner = uOwner;
  m_uWorldId = uWorldId;
  m_position = position;
  m_iLevel = m_iInitialLevel = iLevel;
  m_iRequestedStep = m_iOutgoingStep = 0;
  // Current, displayed and previous target levels start equal, so the lift loads at rest and the
  // next update() sees neither movement nor a changed target.
  m_fCurrentLevel = m_fDisplayedLevel = m_fPreviousTarget = float(iLevel);
  return true;
}

void Lift::writeState(BitStream& stream, bool /*bToDatabase*/) const { stream.Write(m_iLevel); }

// Sets just the target. m_fCurrentLevel stays where it is, so the platform travels to the received
// level through update() instead of jumping there.
void Lift::readState(BitStream& stream, bool /*bFromDatabase*/) {
  int32_t iLevel = 0;
  if (!stream.Read(iLevel)) return;
  if (iLevel < 0 || iLevel > kMaxLevel) {
    RW_LOG_ERROR("Lift ", getId(), " received level ", iLevel, "; kept within 0..", kMaxLevel);
    iLevel = std::clamp(iLevel, 0, kMaxLevel);
  }
  m_iLevel = iLevel;
  bumpRevision();
}

// Jumps to the clamped level without travel: the level values are set alike, steps still waiting
// are dropped and the collision objects are put there at rest. It may run before createPhysics(),
// as placing without proxies does nothing.
void Lift::place(const Vec3i& position, int32_t iLevel) {
  m_position = position;
  m_iLevel = m_iInitialLevel = std::clamp(iLevel, 0, kMaxLevel);
  m_fPreviousTarget = m_fCurrentLevel = m_fDisplayedLevel = float(m_iLevel);
  m_iRequestedStep = m_iOutgoingStep = m_iPendingStep = 0;
  placeProxiesAtRest();
}

// Moves the displayed level by 6.5 levels per unit of fDt, stopping at the target: from 2.0 toward
// 3 with fDt 0.1 it becomes 2.65, then 3. It follows m_iLevel directly and leaves the physics
// level m_fCurrentLevel alone.
void Lift::easeShownLevel(float fDt) {
  const float fStep = 6.5f * fDt;
  const float fTarget = float(m_iLevel);
  if (m_fDisplayedLevel < fTarget)
    m_fDisplayedLevel = std::min(m_fDisplayedLevel + fStep, fTarget);
  else if (m_fDisplayedLevel > fTarget)
    m_fDisplayedLevel = std::max(m_fDisplayedLevel - fStep, fTarget);
}

// Height at the target level, even while the platform is still travelling; toCreationCells() uses
// the current level instead. The 2 stands for the base and the platform, one cell thick each: at z
// 0 and level 3 the top is (0 + 3 + 2) * 0.25 = 1.25 m.
Vec3 Lift::getPlatformTop() const {
  return Vec3(float(m_position.x) * kCell, float(m_position.y) * kCell,
              float(m_position.z + m_iLevel + 2) * kCell);
}

// --- the owner's input ---------------------------------------------------------------------------

void Lift::setOutgoingStep(int32_t iStep) {
  // An unchanged step does not set the flag again, so holding the same input does not mark the
  // data as changed each time.
  if (iStep == m_iOutgoingStep) return;
  m_iOutgoingStep = iStep;
  m_bLiftDataChanged = true;
}

// Sends the outgoing step; the receiving side stores the same value as its requested step in
// readLiftData().
void Lift::writeLiftData(BitStream& stream) const { stream.Write(m_iOutgoingStep); }

// The step stays in force until another is read, so a held input needs no repeats; a failed read
// keeps the old one.
bool Lift::readLiftData(BitStream& stream) {
  int32_t iStep = 0;
  if (!stream.Read(iStep)) return false;
  // The level sum must not overflow; no input moves further than one full climb.
  m_iRequestedStep = std::clamp(iStep, -kMaxLevel, kMaxLevel);
  return true;
}

// Steps add up until applyLevelRequest() uses them. The new amount is clamped before the addition
// and the sum after it, so neither a huge argument nor many calls can overflow the integer.
void Lift::queueStep(int32_t iSteps) {
  m_iPendingStep =
      std::clamp(m_iPendingStep + std::clamp(iSteps, -kMaxLevel, kMaxLevel), -kMaxLevel, kMaxLevel);
}

// --- per tick ------------------------------------------------------------------------------------

void Lift::applyLevelRequest() {
  // The requested step persists and repeats at each arrival, while the pending step is used once.
  if (m_iRequestedStep == 0 && m_iPendingStep == 0) return;
  const float fTarget = float(m_iLevel);
  // Only a lift at rest at its target, or arriving there in this step, takes the next level.
  if (std::fabs(moveToward(m_fCurrentLevel, fTarget, kLevelStep) - fTarget) > kArrivalEpsilon) return;
  // Both kinds of step are added and the sum is cut to the valid range. At level 0 a step of -1
  // gives 0 again, so nothing is marked as changed.
  const int32_t iNew = std::clamp(m_iLevel + m_iRequestedStep + m_iPendingStep, 0, kMaxLevel);
  if (iNew != m_iLevel) {
    m_iLevel = iNew;
    setChanged();
  }
  // Cleared even if the clamp swallowed part of it, so steps beyond the end of travel are not made
  // up later.
  m_iPendingStep = 0;
}

// One movement step. The order matters: the level moves first, then the lift's own objects, then
// the carried bodies by the same delta, and the sound last. updateAudio() still needs the previous
// delta, so m_fLastDelta is overwritten after it.
void Lift::update(const WakeFn& fnWake, const RefreshFn& fnRefresh) {
  const float fTarget = float(m_iLevel);
  // Comparing with the target of the previous update catches changes by readState() as well as by
  // applyLevelRequest().
  const bool bTargetChanged = fTarget != m_fPreviousTarget;
  const float fOld = m_fCurrentLevel;
  m_fCurrentLevel = moveToward(m_fCurrentLevel, fTarget, kLevelStep);
  const float fDelta = m_fCurrentLevel - fOld;
  updatePhysicsTransforms(fDelta, fnWake, fnRefresh);
  // After the last movement one more call follows with a delta of zero; it shifts nothing but sets
  // the bodies' velocities to zero and reports them as moved once more.
  if (fDelta != 0.0f || m_fLastDelta != 0.0f) moveBodies(fDelta);
  updateAudio(bTargetChanged, fDelta);
  m_fLastDelta = fDelta;
  m_fPreviousTarget = fTarget;
}

void Lift::updateAudio(bool bTargetChanged, float fDelta) {
  // There is no event when no audio manager was present at creation, and the lift is then silent.
  if (!m_pAudioEvent) return;
  AudioEvent& event = *m_pAudioEvent;
  // The cast cuts toward zero: a step of -1 at level 0.5 gives 0 and may start the sound, while at
  // level 0 it gives -1 and does not.
  const int32_t iHeading = int32_t(float(m_iRequestedStep) + m_fCurrentLevel);
  if (bTargetChanged && iHeading >= 0 && iHeading <= kMaxLevel && event.isIdleOrStopping()) event.start();
  // A start is heard from the mixer's next update on; until then there is nothing to steer.
  if (!event.isPlaying() || event.isStopping()) return;
  // The mixer counts y up.
  event.set3DAttributes(Vec3(float(m_position.x), float(m_position.z), float(m_position.y)) * kCell,
                        Vec3(0.0f), Vec3(0.0f, 0.0f, 1.0f), Vec3(0.0f, 1.0f, 0.0f));
  // 1 while rising, 0 while sinking or standing.
  event.setParameter("stretch", fDelta > 0.0f ? 1.0f : 0.0f);
  event.setParameter("height", m_fCurrentLevel * 0.05f);
  // Silent once the platform reaches its level (from either side).
  const float fReached = m_fLastDelta > 0.0f ? std::floor(m_fCurrentLevel) : std::ceil(m_fCurrentLevel);
  // With a rise to 3 under way, floor gives 2 at level 2.9 and 3 on arrival; sinking to 2, ceil
  // gives 3 at 2.1 and 2 on arrival. The direction comes from the previous update's delta.
  if (fReached == float(m_iLevel)) event.stop();
}

// Hands the callback a box the size of the platform's bounds, grown by half a cell on each side,
// so that sleeping objects resting on it are woken. Without that they would hang in the air when
// the platform sinks or disappears.
void Lift::wakeAbovePlatform(const WakeFn& fnWake) const {
  if (!fnWake || !m_pPlatformProxy || !m_pPlatformProxy->m_pDynamicsWorldRigidBody) return;
  btVector3 min, max;
  // Bounds are taken in the compound's own space; their centre is then carried into the world by
  // the body's transform, as it need not be the compound's origin.
  m_pPlatformProxy->getCompound()->getAabb(btTransform::getIdentity(), min, max);
  const btVector3 grow(0.125f, 0.125f, 0.125f);
  btBoxShape box((max - min) * 0.5f + grow);
  btCollisionObject probe;
  probe.setCollisionShape(&box);
  btTransform frame = m_pPlatformProxy->m_pDynamicsWorldRigidBody->getWorldTransform();
  frame.setOrigin(frame * ((min + max) * 0.5f));
  probe.setWorldTransform(frame);
  fnWake(&probe);
}

// Takes the proxies out of the world through the callback, without releasing them. A body that is
// not in a world is skipped, so a proxy is not removed twice.
void Lift::destroyPhysics(const WakeFn& fnWake, const RemoveProxyFn& fnRemove) {
  auto inWorld = [](const std::shared_ptr<LiftPhysicsProxy>& pProxy) {
    return pProxy && pProxy->m_pDynamicsWorldRigidBody && pProxy->m_pDynamicsWorldRigidBody->isInWorld();
  };
  if (inWorld(m_pBaseProxy) && fnRemove) fnRemove(m_pBaseProxy.get());
  if (inWorld(m_pPlatformProxy)) {
    // The wake comes before the removal, while the platform still stands in the world where its
    // neighbours touch it.
    wakeAbovePlatform(fnWake);
    if (fnRemove) fnRemove(m_pPlatformProxy.get());
  }
  if (m_pAudioEvent) m_pAudioEvent->stop();
}

void Lift::placeProxiesAtRest() {
  if (!m_pBaseProxy || !m_pPlatformProxy) return;
  // Bullet gives a kinematic body the velocity that carries it from its last drawn pose to its
  // pose now: a lift whose objects stood at the origin until their first movement step would hit
  // whatever stands on the platform at the speed of that jump. The objects start where they stand,
  // both poses alike, and at rest.
  const btVector3 base(float(m_position.x) * kCell, float(m_position.y) * kCell, float(m_position.z) * kCell);
  // 0.375 is the base's thickness of 0.25 m plus half the platform's. At level 4 the centre is
  // 1.375 m above the base's floor and the platform reaches from 1.25 to 1.5 m, which matches
  // getPlatformTop().
  const btVector3 platform(base.x(), base.y(), m_fCurrentLevel * kCell + 0.375f + base.z());
  auto settle = [](const LiftPhysicsProxy& proxy, const btVector3& origin) {
    const btTransform frame(btQuaternion::getIdentity(), origin);
    for (btCollisionObject* pObject :
         {static_cast<btCollisionObject*>(proxy.m_pDynamicsWorldRigidBody),
          proxy.m_pTickRaycastCollisionObject, proxy.m_pInterpolatedRaycastCollisionObject}) {
      if (!pObject) continue;
      pObject->setWorldTransform(frame);
      // Equal current and interpolation poses leave Bullet no difference to derive a velocity
      // from.
      pObject->setInterpolationWorldTransform(frame);
      pObject->setInterpolationLinearVelocity(btVector3(0, 0, 0));
    }
    if (proxy.m_pDynamicsWorldRigidBody)
      proxy.m_pDynamicsWorldRigidBody->setLinearVelocity(btVector3(0, 0, 0));
  };
  settle(*m_pBaseProxy, base);
  settle(*m_pPlatformProxy, platform);
  // Child 2 is the cylinder because createPhysics() adds it third. The cast is unchecked, so that
  // order must be kept.
  if (auto* pColumn = static_cast<btCylinderShapeZ*>(m_pBaseProxy->getChild(2))) {
    // Leaving Bullet's margin aside, the column runs from 0.13 m above the floor, inside the base,
    // to just under the platform's centre: at level 4 the half height is 0.62 and the centre 0.75,
    // so it ends at 1.37 m. It thus meets both parts at any level.
    pColumn->setImplicitShapeDimensions(btVector3(0.125f, 0.125f, m_fCurrentLevel * 0.125f + 0.12f));
    btTransform local = btTransform::getIdentity();
    local.setOrigin(btVector3(0, 0, m_fCurrentLevel * 0.125f + 0.25f));
    // The last argument makes the compound recompute its bounds; otherwise they would keep the
    // column's former height.
    m_pBaseProxy->getCompound()->updateChildTransform(2, local, true);
  }

  // Armed at rest, so the next descent wakes what stands on the platform.
  m_bWakeArmed = true;
}

// Brings the lift's six collision objects to the current level. Positions are computed afresh from
// the level instead of adding deltas, so rounding errors do not pile up. Does nothing until both
// proxies have their rigid bodies.
void Lift::updatePhysicsTransforms(float fDelta, const WakeFn& fnWake, const RefreshFn& fnRefresh) {
  if (!m_pBaseProxy || !m_pPlatformProxy || !m_pBaseProxy->m_pDynamicsWorldRigidBody ||
      !m_pPlatformProxy->m_pDynamicsWorldRigidBody)
    return;
  btRigidBody* pBase = m_pBaseProxy->m_pDynamicsWorldRigidBody;
  btRigidBody* pPlatform = m_pPlatformProxy->m_pDynamicsWorldRigidBody;
  const btVector3 base(float(m_position.x) * kCell, float(m_position.y) * kCell, float(m_position.z) * kCell);
  const btVector3 platform(base.x(), base.y(),
                           m_fCurrentLevel * kCell + 0.375f + float(m_position.z) * kCell);
  // Exact comparison works because the stored origins came from the same expressions. A lift
  // standing still leaves here, with no shape changes and no refreshes.
  if (pBase->getWorldTransform().getOrigin() == base &&
      pPlatform->getWorldTransform().getOrigin() == platform) {
    pBase->setLinearVelocity(btVector3(0, 0, 0));
    pPlatform->setLinearVelocity(btVector3(0, 0, 0));
    m_bWakeArmed = true;
    return;
  }
  // Writes just the current pose. The interpolation pose keeps the old value, unlike in
  // placeProxiesAtRest(), because here Bullet should see the movement between the two.
  auto place = [](const LiftPhysicsProxy& proxy, const btVector3& origin) {
    for (btCollisionObject* pObject :
         {static_cast<btCollisionObject*>(proxy.m_pDynamicsWorldRigidBody),
          proxy.m_pTickRaycastCollisionObject, proxy.m_pInterpolatedRaycastCollisionObject})
      if (pObject) pObject->getWorldTransform().setOrigin(origin);
  };
  place(*m_pBaseProxy, base);
  place(*m_pPlatformProxy, platform);
  // The column grows with the platform.
  if (auto* pColumn = static_cast<btCylinderShapeZ*>(m_pBaseProxy->getChild(2))) {
    // The same column formulas stand in placeProxiesAtRest(); the two must change together, or the
    // column would jump at the first movement.
    pColumn->setImplicitShapeDimensions(btVector3(0.125f, 0.125f, m_fCurrentLevel * 0.125f + 0.12f));
    btTransform local = btTransform::getIdentity();
    local.setOrigin(btVector3(0, 0, m_fCurrentLevel * 0.125f + 0.25f));
    m_pBaseProxy->getCompound()->updateChildTransform(2, local, true);
  }
  // Ray casts and contact tests of the ray-cast worlds find the platform and column where they are
  // now, not where their bounds were last computed.
  if (fnRefresh) {
    // Runs after the column has been resized, so the refreshed bounds include its new height. The
    // number tells the callback which object it gets: 1 for the tick ray cast, 2 for the
    // interpolated one.
    for (const LiftPhysicsProxy* pProxy : {m_pBaseProxy.get(), m_pPlatformProxy.get()}) {
      if (pProxy->m_pTickRaycastCollisionObject) fnRefresh(pProxy->m_pTickRaycastCollisionObject, 1);
      if (pProxy->m_pInterpolatedRaycastCollisionObject)
        fnRefresh(pProxy->m_pInterpolatedRaycastCollisionObject, 2);
    }
  }
  // In the step that arrives, fDelta is not zero but the level equals the target, so that step
  // already counts as standing and its velocity is zero.
  const bool bMoving = fDelta != 0.0f && m_fCurrentLevel != float(m_iLevel);
  pBase->setLinearVelocity(btVector3(0, 0, 0));
  if (bMoving) {
    pPlatform->setLinearVelocity(btVector3(0, 0, fDelta > 0.0f ? kPlatformSpeed : -kPlatformSpeed));
    pBase->activate(true);
    pPlatform->activate(true);
    // One wake per descent: it is armed again when the platform comes to rest, not at each level
    // passed on the way.
    if (fDelta < 0.0f && m_bWakeArmed) {
      wakeAbovePlatform(fnWake);
      m_bWakeArmed = false;
    }
  } else {
    pPlatform->setLinearVelocity(btVector3(0, 0, 0));
    m_bWakeArmed = true;
  }
}

// Shifts the carried bodies by the change in level, converted to metres: a delta of 0.2 levels is
// 0.05 m. The shift is relative, so the bodies keep their places among each other.
void Lift::moveBodies(float fDelta) {
  const bool bArrived = m_fCurrentLevel == float(m_iLevel);
  const float fMetres = fDelta * kCell;
  for (const std::shared_ptr<RigidBody>& pBody : m_bodySet_s) {
    // The body's placement follows the platform; its kinematic rigid body too, when it has one.
    pBody->setGridOrigin(pBody->getGridOrigin() + Vec3(0.0f, 0.0f, fMetres));
    const auto fnBodyProxy = getBodyHooks().fnBodyProxy;
    const BodyPhysicsProxy* pProxy = fnBodyProxy ? fnBodyProxy(*pBody) : nullptr;
    btRigidBody* pRigid = pProxy ? pProxy->m_pDynamicsWorldRigidBody : nullptr;
    // A body without a rigid body still has its placement moved, but gets no velocity and no moved
    // notification.
    if (!pRigid) continue;
    // The pose is written by hand below, which suits a kinematic body; a dynamic one would be
    // simulated as well.
    if (!pRigid->isKinematicObject()) RW_ASSERT_TEXT("p->m_pDynamicsWorldRigidBody->isKinematicObject()");
    pRigid->getWorldTransform().getOrigin().setZ(pRigid->getWorldTransform().getOrigin().z() + fMetres);
    if (!bArrived) {
      // The velocity matches the platform's own, so objects in contact see lift and creation move
      // as one.
      pRigid->setLinearVelocity(btVector3(0, 0, fDelta > 0.0f ? kPlatformSpeed : -kPlatformSpeed));
      pRigid->activate(true);
    } else {
      pRigid->setLinearVelocity(btVector3(0, 0, 0));
    }
    if (const auto fnBodyMoved = getBodyHooks().fnBodyMoved) fnBodyMoved(pBody->getBodyId());
  }
}

// --- bodies --------------------------------------------------------------------------------------

bool Lift::carriesCreation() const {
  return std::any_of(m_bodySet_s.begin(), m_bodySet_s.end(),
                     [](const std::shared_ptr<RigidBody>& pBody) { return !pBody->wantsDestroyOrUnload(); });
}

void Lift::dropDestroyedBodies() {
  std::erase_if(m_bodySet_s,
                [](const std::shared_ptr<RigidBody>& pBody) { return pBody->wantsDestroyOrUnload(); });
}

void Lift::adoptBody(const std::shared_ptr<RigidBody>& pBody) {
  if (!pBody) return;
  // The first body fixes the anchor and rotation for the whole creation; later ones just join the
  // set. If an unrotated body's origin lies 1 m below the platform top in x, the local x is 4
  // cells.
  if (m_bodySet_s.empty()) {
    // The platform centre carried into the body's grid (cells).
    const Vec3 local =
        glm::inverse(pBody->getGridRotation()) * (getPlatformTop() - pBody->getGridOrigin()) * 4.0f;
    // Rounded rather than cut off, so a value such as 3.9999 from the inverse rotation still
    // becomes 4.
    m_anchor = Vec3i(roundHalfAway(local.x), roundHalfAway(local.y), roundHalfAway(local.z));
    m_rotation = Mat3(glm::mat3_cast(pBody->getGridRotation()));
  }
  m_bodySet_s.insert(pBody);
}

void Lift::placeBody(const std::shared_ptr<RigidBody>& pBody) {
  if (!pBody) return;
  adoptBody(pBody);
  // The lift id and the change mark belong to the server; elsewhere just the set of bodies is
  // updated.
  if (SharedCore::isServer()) {
    pBody->m_iLiftId = int32_t(getId());
    pBody->setChanged();
    // Switches, sensors, timers, logic and scripted parts of a creation put on a lift start idle.
    if (const auto fnPlacedOnLift = getBodyHooks().fnPlacedOnLift) fnPlacedOnLift(*pBody);
  }
}

// Takes a body off without converting it. A body that is not on this lift is left untouched, so
// its lift id, perhaps of another lift, survives. An id of -1 means no lift.
void Lift::removeBody(const std::shared_ptr<RigidBody>& pBody) {
  if (!pBody || !m_bodySet_s.erase(pBody)) return;
  if (SharedCore::isServer()) {
    pBody->m_iLiftId = -1;
    pBody->setChanged();
  }
}

// Takes the body off the lift and, on the server, has it replaced at the same place by one
// converted with the on-lift flag false. Returns the replacement, or null when there is none. The
// body leaves the set in either case.
std::shared_ptr<RigidBody> Lift::releaseBody(const std::shared_ptr<RigidBody>& pBody) {
  if (!pBody) return nullptr;
  std::shared_ptr<RigidBody> pNew;
  if (SharedCore::isServer()) {
    pBody->m_iLiftId = -1;
    pBody->setChanged();
    if (const auto fnConvertBody = getBodyHooks().fnConvertBody)
      pNew = fnConvertBody(pBody, false, pBody->getGridOrigin(), pBody->getGridRotation());
    // The old body is given up just when a replacement exists; if conversion gives null it stays
    // in the world, without a lift.
    if (pNew) pBody->setWantsDestroy();
  }
  m_bodySet_s.erase(pBody);
  return pNew;
}

// Ends because releaseBody() erases its argument whether or not conversion succeeds. Were a null
// in the set, it would loop forever; adoptBody() refuses nulls.
void Lift::releaseAllBodies() {
  while (!m_bodySet_s.empty())
    releaseBody(*m_bodySet_s.begin());
}

bool Lift::collectAllBodies(const CollectItemsFn& fnCollect, const WakeFn& fnWake) {
  dropDestroyedBodies();
  const std::set<std::shared_ptr<RigidBody>> setCopy = m_bodySet_s;
  // The collector sees the bodies before anything is taken apart. If it refuses, the creation
  // stays on the lift as it was.
  if (fnCollect && !fnCollect(setCopy)) return false;
  const BodyHooks& hooks = getBodyHooks();
  const bool bDismantle = SharedCore::isServer() && hooks.fnDismantleBody;
  // Gathers group ids across the bodies; being a set, it has a group that spans several bodies
  // destroyed once.
  std::set<int32_t> setGroups;
  while (!m_bodySet_s.empty()) {
    // A copy of the pointer, so the body outlives its removal from the set.
    const std::shared_ptr<RigidBody> pBody = *m_bodySet_s.begin();
    if (bDismantle) dismantleBody(pBody, fnWake, setGroups);
    m_bodySet_s.erase(pBody);
  }
  // A group paid back through its root goes as a whole.
  if (hooks.fnDestroyShapeGroup)
    for (int32_t iGroupId : setGroups)
      hooks.fnDestroyShapeGroup(iGroupId);
  return true;
}

void Lift::dismantleBody(const std::shared_ptr<RigidBody>& pBody, const WakeFn& fnWake,
                         std::set<int32_t>& setGroups) {
  // What leaned on each shape falls once it is gone.
  const btTransform frame = bodyFrame(*pBody);
  // The frame is taken before the shapes go, so the wakes do not depend on what is left of the
  // body's proxy. The callback turns each removed box of cells into a wake around it.
  getBodyHooks().fnDismantleBody(pBody, setGroups, [&](const Vec3i& min, const Vec3i& max) {
    wakeAroundCells(frame, min, max, fnWake);
  });
}

// Converts a box of a body's cells into cells of the creation's common grid, so that bodies with
// different placements can be compared with the anchor.
void Lift::toCreationCells(const RigidBody& body, const Vec3i& min, const Vec3i& max, Vec3i& outMin,
                           Vec3i& outMax) const {
  // Corners of the cell box through the body's placement into the world, then into the grid of
  // the creation on the lift, whose anchor cell's corner is the platform top.
  const Vec3 top(float(m_position.x) * kCell, float(m_position.y) * kCell,
                 (float(m_position.z) + m_fCurrentLevel + 2.0f) * kCell);
  // For a rotation matrix the transpose is the inverse.
  const glm::mat3 inverse = glm::transpose(glm::mat3(m_rotation));
  // Starts inverted, so the first corner sets both bounds.
  glm::vec3 lo(1e30f), hi(-1e30f);
  // The three bits of i pick the maximum or minimum per axis: i = 5 takes the maximum x, minimum y
  // and maximum z. All eight corners are needed because a rotation can make any of them the
  // outermost.
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 corner(float((i & 1) ? max.x : min.x), float((i & 2) ? max.y : min.y),
                           float((i & 4) ? max.z : min.z));
    const glm::vec3 world = body.getGridOrigin() + body.getGridRotation() * (corner * kCell);
    const glm::vec3 cell = inverse * ((world - glm::vec3(top)) * 4.0f) + glm::vec3(m_anchor);
    lo = glm::min(lo, cell);
    hi = glm::max(hi, cell);
  }
  // The corners should fall on whole cells; rounding removes the float error, which cutting off
  // would turn into a wrong cell.
  outMin = Vec3i(roundHalfAway(lo.x), roundHalfAway(lo.y), roundHalfAway(lo.z));
  outMax = Vec3i(roundHalfAway(hi.x), roundHalfAway(hi.y), roundHalfAway(hi.z));
}

// Looks at the whole connected creation, so one shape over the platform supports every body joined
// to it. Gives false for a null body or when a needed hook is unset.
bool Lift::isBodySupported(const std::shared_ptr<RigidBody>& pBody) const {
  const BodyHooks& hooks = getBodyHooks();
  if (!pBody || !hooks.fnCollectConnected || !hooks.fnShapeCells) return false;
  std::set<std::shared_ptr<RigidBody>> setCreation;
  hooks.fnCollectConnected(pBody, setCreation);
  // The layer of cells directly above the platform; touching it at a face does not count.
  const Vec3i regionMin(m_anchor.x - 2, m_anchor.y - 2, m_anchor.z);
  // Four by four cells, one layer high: an anchor of (0, 0, 0) gives x and y from -2 to 2 and z
  // from 0 to 1.
  const Vec3i regionMax(m_anchor.x + 2, m_anchor.y + 2, m_anchor.z + 1);
  for (const std::shared_ptr<RigidBody>& pMember : setCreation) {
    for (const auto& [min, max] : hooks.fnShapeCells(pMember->getBodyId())) {
      Vec3i cellMin, cellMax;
      toCreationCells(*pMember, min, max, cellMin, cellMax);
      bool bOverlap = true;
      // Strict comparisons on each axis: a box with z from -1 to 0 touches the layer's lower face
      // but fails 0 < 0.
      for (int i = 0; i < 3; ++i)
        bOverlap = bOverlap && cellMin[i] < regionMax[i] && regionMin[i] < cellMax[i];
      if (bOverlap) return true;
    }
  }
  return false;
}

std::vector<std::shared_ptr<RigidBody>> Lift::releaseUnsupportedBodies() {
  std::vector<std::shared_ptr<RigidBody>> vecReleased;
  // Iterates over a copy because releaseBody() erases from the set.
  const std::set<std::shared_ptr<RigidBody>> setCopy = m_bodySet_s;
  for (const std::shared_ptr<RigidBody>& pBody : setCopy) {
    const auto fnShapeCells = getBodyHooks().fnShapeCells;
    // A body without known cells cannot be judged, so it stays on the lift.
    if (!fnShapeCells || fnShapeCells(pBody->getBodyId()).empty()) continue;
    // An entry can be null, when releaseBody() has no replacement to give.
    if (!isBodySupported(pBody)) vecReleased.push_back(releaseBody(pBody));
  }
  return vecReleased;
}

// Replaces each body of a creation by one converted for the lift, so that the anchor cell's corner
// meets the platform top with the given rotation. The originals are destroyed once their
// replacements stand. With no bodies or no conversion hook, just the anchor is recorded.
void Lift::placeCreation(const std::set<std::shared_ptr<RigidBody>>& setBodies, const LiftRotation& rotation,
                         const Vec3i& anchor, const SpendItemsFn& fnSpend,
                         const std::shared_ptr<RigidBody>& pReference) {
  const auto fnConvertBody = getBodyHooks().fnConvertBody;
  if (setBodies.empty() || !fnConvertBody) {
    m_anchor = anchor;
    return;
  }
  const Mat3 r = rotationMatrix(rotation);
  const Quat q = glm::quat_cast(glm::mat3(r));
  // Solved from origin + r * (anchor * 0.25) = top. With no rotation, anchor (2, 2, 0) and a top
  // at (10, 10, 0.5), the grid origin is (9.5, 9.5, 0.5).
  const Vec3 origin = getPlatformTop() - glm::mat3(r) * (Vec3(anchor) * kCell);
  // A creation not built yet (a ghost) is paid for before it becomes real.
  if ((*setBodies.begin())->isGhostBody() && fnSpend && !fnSpend(setBodies)) return;
  const std::shared_ptr<RigidBody>& pRef = pReference ? pReference : *setBodies.begin();
  // The reference pose is read before the loop, since the reference body may itself be converted
  // and given up in it.
  const Quat refInverse = glm::inverse(pRef->getGridRotation());
  const Vec3 refOrigin = pRef->getGridOrigin();
  for (const std::shared_ptr<RigidBody>& pBody : setBodies) {
    if (!(pBody->isDynamicBody() || pBody->isGhostBody()) || pBody->wantsDestroyOrUnload()) continue;
    // Each body keeps where it stands relative to the reference body.
    const Quat relRotation = refInverse * pBody->getGridRotation();
    // For the reference body this is zero and the relative rotation is the identity, so it lands
    // exactly at the new origin with rotation q.
    const Vec3 relOrigin = refInverse * (pBody->getGridOrigin() - refOrigin);
    std::shared_ptr<RigidBody> pNew =
        fnConvertBody(pBody, true, origin + q * relOrigin, glm::normalize(q * relRotation));
    // A failed conversion leaves the original as it was, and the others go on.
    if (!pNew) continue;
    placeBody(pNew);
    pBody->setWantsDestroy();
  }
  // Set after the loop: adoptBody() has derived both values from the first body placed, which need
  // not be the reference.
  m_anchor = anchor;
  m_rotation = r;
}

// Puts bodies that already exist onto the lift without conversion or payment. They receive one
// common origin and rotation, so their shapes must share one grid; placeCreation() keeps relative
// placements instead.
void Lift::importCreation(const std::vector<std::shared_ptr<RigidBody>>& vecBodies, const Vec3i& anchor,
                          const LiftRotation& rotation) {
  const Mat3 r = rotationMatrix(rotation);
  const Quat q = glm::quat_cast(glm::mat3(r));
  const Vec3 origin = getPlatformTop() - glm::mat3(r) * (Vec3(anchor) * kCell);
  for (const std::shared_ptr<RigidBody>& pBody : vecBodies) {
    if (!pBody) continue;
    pBody->setGridOrigin(origin);
    pBody->setGridRotation(q);
    placeBody(pBody);
  }
  // Replaces what adoptBody() worked out from the first body with the exact values given.
  m_anchor = anchor;
  m_rotation = r;
}

// --- placement search ----------------------------------------------------------------------------

namespace {

// Counts the contacts deeper than 0.04 m with objects whose group shares a bit with the mask,
// leaving out the ignored ones.
struct DeepContactCounter : btCollisionWorld::ContactResultCallback {
  DeepContactCounter(int32_t iMask, const std::set<const btCollisionObject*>& setIgnore)
      : m_setIgnore(setIgnore) {
    // All group bits are set, so an object's own mask does not exclude the probe unless it is
    // zero; the filtering rests on the mask given.
    m_collisionFilterGroup = -1;
    m_collisionFilterMask = iMask;
  }
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* pObject0, int, int,
                           const btCollisionObjectWrapper* pObject1, int, int) override {
    if (m_setIgnore.count(pObject0->getCollisionObject()) ||
        m_setIgnore.count(pObject1->getCollisionObject()))
      return 0;
    // Bullet reports penetration as a negative distance. Contact points are counted, not objects,
    // so callers compare with zero.
    if (point.getDistance() < -0.04f) ++m_uCount;
    return 0;
  }
  const std::set<const btCollisionObject*>& m_setIgnore;
  uint32_t m_uCount = 0;
};

// The probe is not added to the world; the contact test just queries it.
uint32_t countDeepContacts(btCollisionWorld& world, btCollisionShape& shape, const btTransform& frame,
                           int32_t iMask, const std::set<const btCollisionObject*>& setIgnore) {
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(frame);
  DeepContactCounter counter(iMask, setIgnore);
  world.contactTest(&probe, counter);
  return counter.m_uCount;
}

} // namespace

Lift::AnchorBody Lift::anchorBodyOf(const BodyPhysicsProxy& proxy) {
  AnchorBody body;
  // Without a tick ray-cast object no shape is assigned, and findAnchor() passes over bodies whose
  // shape is null.
  if (proxy.m_pTickRaycastCollisionObject)
    body.pShape = proxy.m_pTickRaycastCollisionObject->getCollisionShape();
  // The offset's inverse serves as the frame, so the search works in the body's own space,
  // wherever the body stands in the world.
  body.frame = proxy.m_localOffset.inverse();
  return body;
}

// Finds the cell where the platform should meet the creation: a platform-sized box is swept upward
// from under the middle, then from positions further out, until one hits a shape. The hit height
// gives the anchor's z.
Vec3i Lift::findAnchor(const std::vector<AnchorBody>& vecBodies, const Vec3i& min, const Vec3i& max) {
  // The middle is cut toward the minimum: x from 0 to 5 gives 2, with fx = 3.
  const Vec3i c(min.x + (max.x - min.x) / 2, min.y + (max.y - min.y) / 2, min.z);
  const int32_t fx = (max.x - min.x + 1) / 2, fy = (max.y - min.y + 1) / 2;
  const int32_t iRings = std::max(fx, fy);
  constexpr float kRise = 5.0f;   // 20 layers
  constexpr int32_t kLayers = 20; // of a full rise
  const btVector3 shift = -btVector3(float(c.x), float(c.y), float(c.z)) * kCell;
  btBoxShape probeBox(btVector3(0.5f, 0.5f, 0.125f));
  btCollisionObject object;
  Vec3i result = c;
  auto probe = [&](int32_t dx, int32_t dy) {
    // In the frame shifted by the middle cell, so that the probe's start lies at (dx, dy) cells.
    const btVector3 start(float(dx) * kCell, float(dy) * kCell, -0.125f);
    const btTransform from(btQuaternion::getIdentity(), start);
    const btTransform to(btQuaternion::getIdentity(), start + btVector3(0, 0, kRise));
    btScalar fraction = 1.0f;
    for (const AnchorBody& body : vecBodies) {
      if (!body.pShape) continue;
      btTransform placed = body.frame;
      placed.setOrigin(placed.getOrigin() + shift);
      // One collision object is reused for the bodies in turn; the query is a static function and
      // needs no world.
      object.setCollisionShape(const_cast<btCollisionShape*>(body.pShape));
      object.setWorldTransform(placed);
      btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
      btCollisionWorld::objectQuerySingle(&probeBox, from, to, &object, body.pShape, placed, callback, 0.04f);
      // The smallest fraction over the bodies is the lowest hit.
      if (callback.hasHit()) fraction = std::min(fraction, callback.m_closestHitFraction);
    }
    // A fraction of 0.25 gives 5 layers above the bottom. Without a hit the fraction stays 1 and
    // the height is 20 layers, so if no probe hits, the last position tried is returned at that
    // height.
    result = Vec3i(c.x + dx, c.y + dy, c.z + int32_t(float(kLayers) * fraction));
    return fraction < 1.0f;
  };
  if (probe(0, 0)) return result;
  // Ring i walks the border of the square from 2 - i to i - 1 on both axes, for i = 3 from -1 to
  // 2, as far as fx and fy allow. Going outward, it stops at the first hit, so a position near the
  // middle is preferred.
  for (int32_t i = 1; i <= iRings - 1; ++i) {
    for (int32_t j = 0; j <= std::min(fx, i) - 1; ++j) {
      if (probe(j, i - 1) || probe(1 - j, i - 1) || probe(j, 2 - i) || probe(1 - j, 2 - i)) return result;
    }
    for (int32_t k = 0; k <= std::min(fy, i) - 2; ++k) {
      if (probe(i - 1, k) || probe(2 - i, k) || probe(i - 1, 1 - k) || probe(2 - i, 1 - k)) return result;
    }
  }
  return result;
}

Vec3i Lift::findAnchor(const std::vector<std::pair<Vec3i, Vec3i>>& vecCellBoxes, const Vec3i& min,
                       const Vec3i& max) {
  // Owns the shapes until the search is over; the bodies hold plain pointers, which stay valid as
  // the vectors grow.
  std::vector<std::unique_ptr<btBoxShape>> vecShapes;
  std::vector<AnchorBody> vecBodies;
  vecShapes.reserve(vecCellBoxes.size());
  vecBodies.reserve(vecCellBoxes.size());
  for (const auto& [boxMin, boxMax] : vecCellBoxes) {
    const Vec3 half = Vec3(boxMax - boxMin) * (kCell * 0.5f);
    // A box with no extent along some axis is left out.
    if (!(half.x > 0.0f && half.y > 0.0f && half.z > 0.0f)) continue;
    vecShapes.push_back(std::make_unique<btBoxShape>(btVector3(half.x, half.y, half.z)));
    const Vec3 centre = Vec3(boxMin + boxMax) * (kCell * 0.5f);
    vecBodies.push_back(
        AnchorBody{vecShapes.back().get(),
                   btTransform(btQuaternion::getIdentity(), btVector3(centre.x, centre.y, centre.z))});
  }
  return findAnchor(vecBodies, min, max);
}

// Looks for the lowest level at which the creation's bounding box is free, then checks the column
// below it. False with level 0 means no level was free; false with another level can mean a
// blocked column. Without a world the answer is true at level 0.
bool Lift::checkCollision(btCollisionWorld* pWorld, const std::set<const btCollisionObject*>& setIgnore,
                          const Vec3i& min, const Vec3i& max, const LiftRotation& rotation,
                          const Vec3i& liftPosition, const Vec3i& anchor, int32_t& iLevel) {
  iLevel = 0;
  if (!pWorld) return true;
  // Shrunk by an eighth of a cell on each side, so things that merely touch the creation do not
  // block it: 4 cells give 0.5 - 0.03125 = 0.46875 m.
  const Vec3 h = Vec3(max - min) * 0.125f - Vec3(0.03125f);
  // The box's centre relative to the anchor: cells 0 to 4 with anchor 2 give 0.5 - 0.5 = 0, right
  // above the lift.
  const Vec3 m = Vec3(min + max) * 0.125f - Vec3(anchor) * kCell;
  const glm::mat3 r(rotationMatrix(rotation));
  const glm::quat q = glm::quat_cast(r);
  const Vec3 turned = r * m;
  btBoxShape box(btVector3(std::max(h.x, 0.0f), std::max(h.y, 0.0f), std::max(h.z, 0.0f)));
  box.setMargin(0.0f);
  bool bFree = false;
  // Tries levels 0 to kMaxLevel - 1 upward; the first free one wins.
  for (int32_t i = 0; i < kMaxLevel; ++i) {
    const btVector3 origin(turned.x + float(liftPosition.x) * kCell, turned.y + float(liftPosition.y) * kCell,
                           turned.z + float(liftPosition.z + i + 2) * kCell);
    if (countDeepContacts(*pWorld, box, btTransform(btQuaternion(q.x, q.y, q.z, q.w), origin), 0x18787,
                          setIgnore) == 0) {
      iLevel = i;
      bFree = true;
      break;
    }
  }
  if (!bFree) return false;
  // The column that carries the platform up to that level.
  const float fHalfHeight = float(iLevel + 2) * 0.125f;
  // Two crossed boxes with the footprint of the base and platform, reaching from the floor to the
  // platform top. At level 4 the half height is 0.75 m, and raising the centre by the same amount
  // puts the bottom on the floor.
  btBoxShape armX(btVector3(0.25f, 0.5f, fHalfHeight)), armY(btVector3(0.5f, 0.25f, fHalfHeight));
  btCompoundShape column;
  column.addChildShape(btTransform::getIdentity(), &armX);
  column.addChildShape(btTransform::getIdentity(), &armY);
  const btTransform columnFrame(btQuaternion::getIdentity(),
                                btVector3(float(liftPosition.x) * kCell, float(liftPosition.y) * kCell,
                                          float(liftPosition.z) * kCell + fHalfHeight));
  return countDeepContacts(*pWorld, column, columnFrame, 0x10607, setIgnore) == 0;
}

// Gathers the lift's own objects in the form checkCollision() takes as its ignore set. The
// pointers are valid as long as the proxies live.
std::set<const btCollisionObject*> Lift::getCollisionObjects() const {
  std::set<const btCollisionObject*> set;
  for (const std::shared_ptr<LiftPhysicsProxy>& pProxy : {m_pBaseProxy, m_pPlatformProxy}) {
    if (!pProxy) continue;
    for (const btCollisionObject* pObject :
         {static_cast<const btCollisionObject*>(pProxy->m_pDynamicsWorldRigidBody),
          static_cast<const btCollisionObject*>(pProxy->m_pTickRaycastCollisionObject),
          static_cast<const btCollisionObject*>(pProxy->m_pInterpolatedRaycastCollisionObject)})
      if (pObject) set.insert(pObject);
  }
  return set;
}

// --- physics -------------------------------------------------------------------------------------

bool Lift::createPhysics() {
  // Every piece comes from the tracked allocation; a lift missing any of them gets no physics.
  std::shared_ptr<LiftPhysicsProxy> pBase = RW_NEW_SHARED(LiftPhysicsProxy, m_uWorldId, getId(), 0);
  // The chain stops at the first failed allocation, and the shared pointer frees what was built.
  // The cylinder must stay the third child, and its measures are those of level 0.
  const bool bBase =
      pBase &&
      pBase->addChild(RW_NEW(btBoxShape, btVector3(0.5f, 0.25f, 0.125f)), Vec3(0.0f, 0.0f, 0.125f)) &&
      pBase->addChild(RW_NEW(btBoxShape, btVector3(0.25f, 0.5f, 0.125f)), Vec3(0.0f, 0.0f, 0.125f)) &&
      pBase->addChild(RW_NEW(btCylinderShapeZ, btVector3(0.125f, 0.125f, 0.12f)), Vec3(0.0f, 0.0f, 0.25f)) &&
      pBase->createObjects();
  if (!bBase) return false;
  std::shared_ptr<LiftPhysicsProxy> pPlatform = RW_NEW_SHARED(LiftPhysicsProxy, m_uWorldId, getId(), 1);
  const bool bPlatform =
      pPlatform && pPlatform->addChild(RW_NEW(btBoxShape, btVector3(0.5f, 0.25f, 0.125f)), Vec3(0.0f)) &&
      pPlatform->addChild(RW_NEW(btBoxShape, btVector3(0.25f, 0.5f, 0.125f)), Vec3(0.0f)) &&
      pPlatform->createObjects();
  if (!bPlatform) return false;
  m_bLiftDataChanged = false;
  m_fLastDelta = 0.0f;
  // The members are assigned once both proxies are complete, so a failed call leaves the lift's
  // former proxies in place.
  m_pBaseProxy = std::move(pBase);
  m_pPlatformProxy = std::move(pPlatform);
  // Needs both proxies assigned; it moves them from the origin to the current level before any
  // simulation step sees them.
  placeProxiesAtRest();
  if (g_rigworkAudioManager)
    m_pAudioEvent = g_rigworkAudioManager->createEventInstance("Lift usage", m_uWorldId);
  setChanged();
  return true;
}
