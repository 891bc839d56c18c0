#include "character/Character.h"

#include "body/CharacterPhysicsProxy.h"
#include "character/CharacterController.h"
#include "character/CharacterDefinition.h"
#include "character/CharacterManager.h"
#include "character/CharacterSeatHooks.h"
#include "core/Assert.h"
#include "core/net/SharedCore.h"
#include "network/TickLag.h"
#include "physics/PhysicsQueries.h"
#include "script/LuaCallRecord.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>

namespace {
constexpr float kTickSeconds = 0.025f;
}

void Character::init(const CharacterMovementSettings& movement) {
  m_movementSettings = movement;
  m_input = CharacterInput();
}

void Character::setOwner(int32_t iOwnerId, bool bIsPlayer) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  m_iOwnerId = iOwnerId;
  m_bIsPlayer = bIsPlayer;
  setChanged();
  m_arrGroupStamps[3] = m_iRevision;
}

void Character::setInput(const CharacterInput& input) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  m_input.uFlags =
      uint8_t((m_input.uFlags & CharacterInput::kHostFlags) | (input.uFlags & ~CharacterInput::kHostFlags));
  m_input.fMoveAngle = input.fMoveAngle;
  m_input.fYaw = input.fYaw;
  m_input.fPitch = input.fPitch;
  if (m_uOwnerUserId != g_localUserId) {
    m_fYaw = input.fYaw;
    m_fPitch = input.fPitch;
  }
}

void Character::updateTumble(double /*dFrameSeconds*/, uint32_t uTickCounter, uint32_t uTicks,
                             float fLeftover) {
  CharacterPhysicsProxy* pProxy = m_pPhysicsProxy.get();
  if (!pProxy) return;
  const btCollisionObject* pController = pProxy->m_pControllerObject;
  const btRigidBody* pTumble = pProxy->m_pTumbleBody;
  if (uTicks > 0) {
    m_uLastTumbleTick = uTickCounter;
    if (pController) {
      pProxy->m_position = pController->getWorldTransform().getOrigin();
      if (pProxy->m_pTickRaycastCollisionObject) {
        pProxy->m_pTickRaycastCollisionObject->setWorldTransform(pController->getWorldTransform());
      }
    }
    if (pTumble && pProxy->m_pTickRaycastCollisionObject2) {
      pProxy->m_pTickRaycastCollisionObject2->setWorldTransform(pTumble->getWorldTransform());
    }
  }
  if (pController && pProxy->m_pInterpolatedRaycastCollisionObject) {
    pProxy->m_pInterpolatedRaycastCollisionObject->setWorldTransform(pController->getWorldTransform());
  }
  if (pTumble && pProxy->m_pInterpolatedRaycastCollisionObject2) {
    btTransform drawn;
    btTransformUtil::integrateTransform(pTumble->getWorldTransform(), pTumble->getLinearVelocity(),
                                        pTumble->getAngularVelocity(), fLeftover - kTickSeconds, drawn);
    pProxy->m_pInterpolatedRaycastCollisionObject2->setWorldTransform(drawn);
  }
}

const Uuid Character::kBuilderType = Uuid::fromString("b6cafd3e-970b-4974-bb9f-ba7184b02797");

bool Character::isPaintable() const {
  const CharacterDefinition* pDef =
      g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacterDefinition(m_uidCharacterType)
                                : nullptr;
  return pDef && pDef->bPaintEnable;
}

Color Character::getDefaultColor() const {
  const CharacterDefinition* pDef =
      g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacterDefinition(m_uidCharacterType)
                                : nullptr;
  if (!pDef) return Color{};
  const uint32_t u = pDef->uDefaultColor;
  constexpr float kScale = 1.0f / 255.0f;
  return Color{float(u >> 24 & 0xFF) * kScale, float(u >> 16 & 0xFF) * kScale, float(u >> 8 & 0xFF) * kScale,
               float(u & 0xFF) * kScale};
}

bool Character::setColor(const Color& color) {
  if (color == m_color) return false;
  m_color = color;
  setChanged();
  m_arrGroupStamps[1] = m_iRevision;
  return true;
}

Vec3 Character::getWorldPosition() const {
  const CharacterPhysicsProxy* pProxy = m_pPhysicsProxy.get();
  if (!pProxy) return m_position;
  const btVector3 origin = pProxy->m_pTickRaycastCollisionObject
                               ? pProxy->m_pTickRaycastCollisionObject->getWorldTransform().getOrigin()
                               : pProxy->m_position;
  return Vec3(origin.x(), origin.y(), origin.z());
}

namespace {
// Group 1 state flags, and the input flags the movement reads.
constexpr uint8_t kSwimming = 0x02, kDiving = 0x04, kBuilderFlag = 0x08, kClimbing = 0x10,
                  kTumblingFlag = 0x20;
constexpr uint8_t kInputJump = 0x01, kInputCrouch = 0x02, kInputMove = 0x04, kInputSprint = 0x08,
                  kInputAim = 0x10;
// A seated character's capsule meets only what a seat may touch.
constexpr int32_t kSeatedMask = 0x4038;
// What keeps a crouching character down.
constexpr int32_t kStandingTestMask = 0x8787;
constexpr float kStandingTestDepth = 0.04f;
} // namespace

bool Character::isBuilder() const {
  return (m_uStateFlags & kBuilderFlag) != 0 || m_uidCharacterType == kBuilderType;
}

float Character::getCurrentMovementSpeed(uint32_t /*uTickOffset*/) const {
  if ((m_uStateFlags & kTumblingFlag) != 0) return 0.0f;
  const CharacterMovementSettings& m = m_movementSettings;
  const uint8_t uFlags = m_input.uFlags;
  float fSpeed = (uFlags & kInputAim) != 0      ? m.slowDownSpeed
                 : (uFlags & kInputCrouch) != 0 ? m.crouchSpeed
                 : (uFlags & kInputSprint) != 0 ? m.sprintSpeed
                                                : m.moveSpeed;
  if (isBuilder()) fSpeed *= 2.0f;
  if ((m_uStateFlags & kSwimming) != 0) fSpeed *= 0.5f;
  return fSpeed * m_fMovementSpeedFraction;
}

namespace {
const CharacterOwnerScripts* g_pOwnerScripts = nullptr;
// The world frame of a part's seat (CharacterSeatHooks); false when there is none.
bool seatTransformOf(ControllerBase& controller, btTransform& seat);
} // namespace

void setCharacterOwnerScripts(const CharacterOwnerScripts* pScripts) { g_pOwnerScripts = pScripts; }

Character::~Character() { removeFromWorlds(); }

void Character::onCollision(const LuaCollisionArgs& args) const {
  if (m_bSeated) return;
  if (SharedCore::isServer() && g_pOwnerScripts && g_pOwnerScripts->fnServerCollision)
    g_pOwnerScripts->fnServerCollision(*this, args);
  if (!g_rigworkLuaManager || m_iScriptRef <= 0 || !classHasCallback(m_scriptClass, "client_onCollision"))
    return;
  if (const LuaCallbackDescriptor* pDescriptor =
          LuaClassCallbacks::find(LuaScriptClassId::Character, "client_onCollision"))
    g_rigworkLuaManager->pushCallback(*pDescriptor, m_iScriptRef, sizeof(args), &args);
}

void Character::addToWorld(btDynamicsWorld* pWorld, const std::shared_ptr<const void>& pOwner) {
  if (pWorld != nullptr && pWorld == m_pPhysicsWorld && (!m_bPhysicsOwned || !m_pPhysicsOwner.expired()))
    return;
  removeFromWorlds();
  if (pWorld == nullptr) return;
  if (!m_pPhysicsProxy) m_pPhysicsProxy = std::make_shared<CharacterPhysicsProxy>();
  CharacterPhysicsProxy& proxy = *m_pPhysicsProxy;
  proxy.m_iObjectId = getId();
  proxy.m_uWorldId = m_uWorldId;
  if (proxy.m_pControllerObject == nullptr) {
    const CharacterMovementSettings& m = m_movementSettings;
    proxy.m_pStandingCapsule = std::make_unique<CharacterCapsuleShape>(m.radius, m.height - 2.0f * m.radius);
    proxy.m_pCrouchingCapsule =
        std::make_unique<CharacterCapsuleShape>(m.radius, std::max(m.crouchHeight - 2.0f * m.radius, 0.0f));
    auto* pCapsule = new btPairCachingGhostObject();
    pCapsule->setCollisionShape(proxy.m_pStandingCapsule.get());
    pCapsule->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                                btCollisionObject::CF_NO_CONTACT_RESPONSE);
    pCapsule->setUserPointer(&proxy);
    pCapsule->setUserIndex(getId());
    btTransform start = btTransform::getIdentity();
    start.setOrigin(btVector3(m_position.x, m_position.y, m_position.z));
    pCapsule->setWorldTransform(start);
    proxy.m_pControllerObject = pCapsule;
    proxy.m_position = start.getOrigin();
    if (!m.bStatic)
      m_pController = std::make_shared<CharacterController>(pCapsule, 0.1f, 20.0f, m.mass, m.jumpImpulse);
  }
  // A tumbling character's body is its tumble body, which it does not have yet: nothing goes in.
  if (m_uStance != kStanceTumbling) {
    pWorld->addCollisionObject(proxy.m_pControllerObject, CollisionFilter::Character,
                               m_uStance == kStanceSeated ? kSeatedMask : proxy.getCollisionMask());
    m_bCapsuleInWorld = true;
  }
  if (m_pController && m_uStance != kStanceSeated && m_uStance != kStanceTumbling) {
    pWorld->addAction(m_pController.get());
    m_bActionInWorld = true;
  }
  m_pPhysicsWorld = pWorld;
  m_bPhysicsOwned = pOwner != nullptr;
  m_pPhysicsOwner = pOwner;
}

void Character::removeFromWorlds() {
  if (m_pPhysicsWorld == nullptr) return;
  // A world that is gone took nothing of ours with it: the capsule is simply out.
  const bool bGone = m_bPhysicsOwned && m_pPhysicsOwner.expired();
  m_pPhysicsOwner.reset();
  m_bPhysicsOwned = false;
  if (bGone) {
    m_pPhysicsWorld = nullptr;
    m_bActionInWorld = m_bCapsuleInWorld = false;
    return;
  }
  if (m_pController && m_bActionInWorld) m_pPhysicsWorld->removeAction(m_pController.get());
  if (m_pPhysicsProxy && m_pPhysicsProxy->m_pControllerObject && m_bCapsuleInWorld)
    m_pPhysicsWorld->removeCollisionObject(m_pPhysicsProxy->m_pControllerObject);
  m_bActionInWorld = m_bCapsuleInWorld = false;
  m_pPhysicsWorld = nullptr;
}

btDynamicsWorld* Character::liveWorld() const {
  if (m_bPhysicsOwned && m_pPhysicsOwner.expired()) return nullptr;
  return m_pPhysicsWorld;
}

void Character::tick() {
  if (m_pController) {
    m_pController->setEnabled(!isSeated() && !isTumbling());
    m_bOnGround = m_pController->onGround() || isBuilder();
    const btVector3& normal = m_pController->m_surfaceNormal;
    const btVector3& ground = m_pController->m_groundVelocity;
    m_surfaceNormal = Vec3(normal.x(), normal.y(), normal.z());
    m_groundVelocity = Vec3(ground.x(), ground.y(), ground.z());
  }
  updateStance();
  if (!m_pController || (m_uStance != kStanceStanding && m_uStance != kStanceCrouching)) return;
  const uint8_t uFlags = m_input.uFlags;
  const float fSpeed = CharacterController::kVerticalInputSpeed;
  float fVertical = 0.0f;
  if (isBuilder()) {
    if ((uFlags & kInputJump) != 0) fVertical = fSpeed;
    if ((uFlags & kInputCrouch) != 0) fVertical = -fSpeed;
  } else if ((m_uStateFlags & kSwimming) != 0) {
    if ((uFlags & kInputJump) != 0) {
      if ((m_uStateFlags & kDiving) != 0) {
        fVertical = fSpeed;
      } else if (m_pController->onGround()) {
        m_pController->jump();
        m_bJumped = true;
      }
    }
    if ((uFlags & kInputCrouch) != 0) fVertical = -fSpeed;
  } else if ((uFlags & kInputJump) != 0 && m_pController->onGround()) {
    m_pController->jump();
    m_bJumped = true;
  }
  m_controllerInput.fVerticalInput = fVertical;
  if (fVertical != 0.0f) m_pController->m_fBuilderVerticalInput = fVertical;
}

bool Character::canStandUp() const {
  btDynamicsWorld* pWorld = liveWorld();
  const CharacterPhysicsProxy* pProxy = m_pPhysicsProxy.get();
  if (!pWorld || !pProxy || !pProxy->m_pControllerObject || !pProxy->m_pStandingCapsule) return true;
  btTransform transform = pProxy->m_pControllerObject->getWorldTransform();
  if (m_pController && m_pController->onGround())
    transform.getOrigin() +=
        btVector3(0, 0, (m_movementSettings.height - m_movementSettings.crouchHeight) * 0.5f);
  btCollisionObject probe;
  probe.setCollisionShape(pProxy->m_pStandingCapsule.get());
  probe.setWorldTransform(transform);
  PenetrationCountContactResultCallback callback(kStandingTestDepth, kStandingTestMask,
                                                 {pProxy->m_pControllerObject, pProxy->m_pTumbleBody});
  callback.m_collisionFilterGroup = CollisionFilter::Character;
  pWorld->contactTest(&probe, callback);
  return callback.m_uCount == 0;
}

bool Character::updateStance() {
  uint8_t uStance = kStanceStanding;
  if (isSeated())
    uStance = kStanceSeated;
  else if (isTumbling())
    uStance = kStanceTumbling;
  else if ((m_input.uFlags & kInputCrouch) != 0 && (m_uStateFlags & kSwimming) == 0 && !isBuilder())
    uStance = kStanceCrouching;
  else if (m_uStance == kStanceCrouching && !canStandUp())
    uStance = kStanceCrouching;
  if (uStance == m_uStance) return false;

  const uint8_t uOld = m_uStance;
  btDynamicsWorld* pWorld = liveWorld();
  const std::shared_ptr<const void> pOwner = m_pPhysicsOwner.lock();
  removeFromWorlds();
  CharacterPhysicsProxy* pProxy = m_pPhysicsProxy.get();
  if (pProxy && pProxy->m_pControllerObject) {
    // On the ground the feet stay where they are: the centre moves by half the height change.
    const bool bGround = m_pController && m_pController->onGround();
    const float fHalfChange = (m_movementSettings.height - m_movementSettings.crouchHeight) * 0.5f;
    float fShift = 0.0f;
    btCollisionShape* pShape = nullptr;
    if (uStance == kStanceCrouching) {
      pShape = pProxy->m_pCrouchingCapsule.get();
      if (uOld == kStanceStanding && bGround) fShift = -fHalfChange;
    } else if (uStance == kStanceStanding || uStance == kStanceSeated) {
      pShape = pProxy->m_pStandingCapsule.get();
      if (uStance == kStanceStanding && uOld == kStanceCrouching && bGround) fShift = fHalfChange;
    }
    if (pShape) pProxy->m_pControllerObject->setCollisionShape(pShape);
    for (btCollisionObject* pObject : {pProxy->m_pControllerObject, pProxy->m_pTickRaycastCollisionObject,
                                       pProxy->m_pInterpolatedRaycastCollisionObject})
      if (pObject) pObject->getWorldTransform().getOrigin() += btVector3(0, 0, fShift);
    if (m_pController) m_pController->m_velocity.setZero();
  }
  m_uStance = uStance;
  if (pWorld) addToWorld(pWorld, pOwner);
  return true;
}

void Character::updateVelocity() {
  // A character sitting in a part goes wherever the part took the seat; its view stays its own.
  const std::shared_ptr<ControllerBase> pSeat = m_bSeated ? m_pLockingInteractable.lock() : nullptr;
  btTransform seat;
  if (pSeat && seatTransformOf(*pSeat, seat)) {
    const btVector3 now = seat.getOrigin();
    const Vec3 position(float(now.x()), float(now.y()), float(now.z()));
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return;
    CharacterPhysicsProxy* pProxy = m_pPhysicsProxy.get();
    const Vec3 old = pProxy ? Vec3(float(pProxy->m_position.x()), float(pProxy->m_position.y()),
                                   float(pProxy->m_position.z()))
                            : m_position;
    m_position = position;
    if (pProxy) {
      pProxy->m_position = now;
      for (btCollisionObject* pObject : {pProxy->m_pControllerObject, pProxy->m_pTickRaycastCollisionObject,
                                         pProxy->m_pInterpolatedRaycastCollisionObject})
        if (pObject) pObject->getWorldTransform().setOrigin(now);
    }
    m_velocity = (position - old) * 40.0f;
    return;
  }
  if (!m_pPhysicsProxy || m_pPhysicsProxy->m_pControllerObject == nullptr || m_pPhysicsWorld == nullptr)
    return;
  const btVector3 old = m_pPhysicsProxy->m_position;
  // Seated where the seat cannot be found: it stays where it was.
  const btVector3 now =
      m_bSeated ? old : m_pPhysicsProxy->m_pControllerObject->getWorldTransform().getOrigin();
  m_pPhysicsProxy->m_position = now;
  m_velocity = Vec3(now.x() - old.x(), now.y() - old.y(), now.z() - old.z()) * 40.0f;
}

void Character::applyInput(uint32_t uTickOffset, uint32_t uReplayTick) {
  if (m_bSeated || (m_uStateFlags & kTumblingFlag) != 0) return;
  // A client's copy stands where the host had it at the tick this step replays.
  if (!SharedCore::isServer() && m_pPhysicsProxy && m_pPhysicsProxy->m_pControllerObject != nullptr)
    for (const InputSample& sample : m_vecInputHistory)
      if (sample.uTick == uReplayTick) {
        m_pPhysicsProxy->m_pControllerObject->getWorldTransform().setOrigin(
            btVector3(sample.position.x, sample.position.y, sample.position.z));
        break;
      }
  const bool bSwimming = (m_uStateFlags & kSwimming) != 0;
  const bool bDiving = (m_uStateFlags & kDiving) != 0;
  const bool bClimbing = (m_uStateFlags & kClimbing) != 0;
  glm::vec3 direction(0.0f);
  if ((m_input.uFlags & kInputMove) != 0) {
    const float a = m_input.fMoveAngle, yaw = m_input.fYaw, pitch = m_input.fPitch;
    const float u = std::cos(a);
    float v = std::sin(a), z = 0.0f;
    if (bSwimming || bClimbing) {
      v = std::sin(a) * std::cos(pitch);
      z = std::sin(a) * std::sin(pitch);
    }
    direction = glm::vec3(u * std::cos(yaw) - v * std::sin(yaw), u * std::sin(yaw) + v * std::cos(yaw), z);
    if (glm::length(direction) > 0.0f) direction = glm::normalize(direction);
  }
  if (!m_pPhysicsProxy || m_pPhysicsProxy->m_pControllerObject == nullptr) return;
  const bool bBuilder = isBuilder();
  if (bSwimming && !bBuilder) {
    const float fVertical = m_controllerInput.fVerticalInput;
    if (std::abs(fVertical) >= 1.1920929e-07f) {
      direction.z += fVertical / std::abs(fVertical);
      direction = glm::normalize(direction);
    }
    // A swimmer at the surface only goes down when pointing more than 45 degrees down.
    if (!bDiving) {
      direction.z = std::min(direction.z, 0.0f);
      if (direction.z > -0.70710677f) direction.z = 0.0f;
    }
  }
  m_controllerInput.walkVelocity = Vec3(direction) * getCurrentMovementSpeed(uTickOffset);
  m_controllerInput.bBuilder = bBuilder;
  m_controllerInput.bSwimming = bSwimming;
  m_controllerInput.bDiving = bDiving;
  m_controllerInput.bClimbing = bClimbing;
  if (m_pController) {
    const Vec3& wanted = m_controllerInput.walkVelocity;
    m_pController->m_wantedVelocity = btVector3(wanted.x, wanted.y, wanted.z);
    m_pController->m_bBuilder = bBuilder;
    m_pController->m_bSwimming = bSwimming;
    m_pController->m_bDiving = bDiving;
    m_pController->m_bClimbing = bClimbing;
    m_pController->setEnabled(true);
  }
}

Vec3 Character::getActiveBodyPosition() const {
  return (m_uStateFlags & kTumblingFlag) != 0 ? m_tumble.position : getWorldPosition();
}

bool Character::isControlledBy(uint64_t uUserId) const {
  if (m_bIsPlayer) return true;
  const std::shared_ptr<Character> pPlayer =
      g_rigworkCharacterManager ? g_rigworkCharacterManager->getPlayerCharacterOfUser(uUserId) : nullptr;
  if (!pPlayer) return false;
  const Vec3 offset = pPlayer->getActiveBodyPosition() - getActiveBodyPosition();
  return offset.x * offset.x + offset.y * offset.y + offset.z * offset.z < 1024.0f;
}

Vec3 Character::getDirection() const {
  // (0, 1, 0) about +x by the pitch: (0, cos p, sin p); then about +z by the yaw.
  const float fCosPitch = std::cos(m_fPitch), fSinPitch = std::sin(m_fPitch);
  const float fCosYaw = std::cos(m_fYaw), fSinYaw = std::sin(m_fYaw);
  return Vec3(-fSinYaw * fCosPitch, fCosYaw * fCosPitch, fSinPitch);
}

namespace {

// The yaw a character takes to look along the seat's +y axis (its direction is (-sin, cos) in the
// horizontal plane); 0 for an axis that stands upright.
float yawOfSeat(const btTransform& seat) {
  const btVector3 forward = seat.getBasis().getColumn(1);
  if (forward.x() * forward.x() + forward.y() * forward.y() < 1e-12f) return 0.0f;
  return std::atan2(-float(forward.x()), float(forward.y()));
}

bool seatTransformOf(ControllerBase& controller, btTransform& seat) {
  const CharacterSeatHooks& hooks = getCharacterSeatHooks();
  return hooks.fnSeatTransform && hooks.fnSeatTransform(controller, seat);
}

} // namespace

bool Character::moveTo(const Vec3& position, float fYaw) {
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z) ||
      !std::isfinite(fYaw))
    return false;
  m_position = position;
  m_fYaw = m_fSmoothYaw = fYaw;
  CharacterPhysicsProxy* pProxy = m_pPhysicsProxy.get();
  if (!pProxy) return true;
  const btVector3 origin(position.x, position.y, position.z);
  pProxy->m_position = origin;
  for (btCollisionObject* pObject : {pProxy->m_pControllerObject, pProxy->m_pTickRaycastCollisionObject,
                                     pProxy->m_pInterpolatedRaycastCollisionObject})
    if (pObject) pObject->getWorldTransform().setOrigin(origin);
  return true;
}

bool Character::updateInteractableLock(const std::shared_ptr<ControllerBase>& pController, bool bCameraSeat) {
  if (!pController) {
    std::shared_ptr<ControllerBase> pSeat = m_pLockingInteractable.lock();
    const bool bWasSeated = m_bSeated;
    m_pLockingInteractable.reset();
    m_bSeated = false;
    btTransform seat;
    if (pSeat && bWasSeated && seatTransformOf(*pSeat, seat)) {
      const btVector3 o = seat.getOrigin();
      moveTo(Vec3(float(o.x()), float(o.y()), float(o.z()) + 1.0f), yawOfSeat(seat));
    }
    return true;
  }
  if (!m_pLockingInteractable.expired() || m_iLockingHarvestableId != -1) return false;
  if (m_uidCharacterType == kBuilderType && !bCameraSeat) return false;
  m_pLockingInteractable = pController;
  m_bSeated = !bCameraSeat;
  btTransform seat;
  if (m_bSeated && seatTransformOf(*pController, seat)) {
    const btVector3 o = seat.getOrigin();
    moveTo(Vec3(float(o.x()), float(o.y()), float(o.z())), yawOfSeat(seat));
  }
  return true;
}

bool Character::updateHarvestableLock(int32_t iHarvestableId) {
  if (iHarvestableId < 0) {
    m_iLockingHarvestableId = -1;
    m_bSeated = false;
    return true;
  }
  if (m_iLockingHarvestableId != -1 || m_uidCharacterType == kBuilderType) return false;
  m_iLockingHarvestableId = iHarvestableId;
  m_bSeated = true;
  return true;
}

void Character::addContact(uint8_t uKind, int32_t iBodyId) {
  std::lock_guard<std::mutex> lock(m_contactMutex);
  m_setContacts.emplace(uKind, iBodyId);
}

std::set<Character::Contact> Character::getContacts() const {
  std::lock_guard<std::mutex> lock(m_contactMutex);
  return m_setContacts;
}

void Character::clearContacts() {
  std::lock_guard<std::mutex> lock(m_contactMutex);
  m_setContacts.clear();
}
