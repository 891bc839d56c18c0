/*
 * Ties a character's state to its Bullet objects and carries movement between input, controller,
 * seats and the tumbling body. tick takes pending locks and teleports, settles the stance and
 * handles impulses, jumps and vertical input; applyInput turns move angle and view into the
 * controller's wanted velocity; updateVelocity reads the resulting position back, and updateTumble
 * places the tick and drawn objects for the frame. A change of stance takes the objects out of the
 * worlds, alters them and adds back the set the new stance uses. Script callbacks, colour, name
 * tag, contacts and network events complete it.
 */
#include "character/Character.h"

#include "body/CharacterPhysicsProxy.h"
#include "body/CollisionMeshLoader.h"
#include "body/ProxyResolvers.h"
#include "character/CharacterController.h"
#include "character/CharacterDefinition.h"
#include "character/CharacterManager.h"
#include "character/CharacterSeatHooks.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/MessageManager.h"
#include "core/memory/MemoryManager.h"
#include "core/net/SharedCore.h"
#include "creation/CreationManager.h"
#include "network/TickLag.h"
#include "physics/PhysicsBase.h"
#include "physics/PhysicsQueries.h"
#include "script/LuaCallRecord.h"
#include "script/LuaCallbacks.h"
#include "script/LuaManager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glm/geometric.hpp>

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>

namespace {
// One fortieth of a second. updateVelocity multiplies by 40 to turn a step per tick into a speed,
// so the two must change together.
constexpr float kTickSeconds = 0.025f;
// The collision groups and masks of the character's objects by stance.
constexpr int32_t kRaycastCapsuleGroup = 0x10000;
constexpr int32_t kTumbleMask = 0xe7ab;
// What a character getting up from tumbling stands on.
constexpr int32_t kGetUpMask = 0x8783;
// How far below the feet leaveTumble's sweep still looks for ground.
constexpr float kGetUpMargin = 0.04f;
const btVector3 kBodyPartHalfExtents(0.2f, 0.2f, 0.4f);

// The frame of an object of a character at a position: facing the yaw turned half round.
btTransform facingFrame(const btVector3& origin, float fYaw) {
  return btTransform(btQuaternion(btVector3(0, 0, 1), fYaw + SIMD_PI), origin);
}
} // namespace

void Character::init(const CharacterMovementSettings& movement) {
  m_movementSettings = movement;
  m_input = CharacterInput();
  // A kind that can be painted starts in its own colour; the others stay white.
  if (isPaintable()) m_color = getDefaultColor();
}

void Character::setOwner(int32_t iOwnerId, bool bIsPlayer) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  m_iOwnerId = iOwnerId;
  m_bIsPlayer = bIsPlayer;
  // The stamp is taken after setChanged, so that it holds the revision that is current once the
  // change has been marked. setColor keeps the same order for its own slot.
  setChanged();
  m_arrGroupStamps[3] = m_iRevision;
}

void Character::setInput(const CharacterInput& input) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  // Bits in kHostFlags keep the value held here and the others come from the new input, so a
  // received input can neither set nor clear a flag that belongs to the host.
  m_input.uFlags =
      uint8_t((m_input.uFlags & CharacterInput::kHostFlags) | (input.uFlags & ~CharacterInput::kHostFlags));
  m_input.fMoveAngle = input.fMoveAngle;
  m_input.fYaw = input.fYaw;
  m_input.fPitch = input.fPitch;
  // For the character of the user at this machine the received angles go into m_input only; its
  // own view angles stay as they are.
  if (m_uOwnerUserId != g_localUserId) {
    m_fYaw = input.fYaw;
    m_fPitch = input.fPitch;
  }
}

// Runs per frame, with uTicks telling how many ticks went into it. Tick objects, and the capsule
// of a seated character, move only when at least one tick ran; drawn objects are placed in each
// frame, so that they glide between ticks. The source depends on the stance: the tumble body, the
// seat or the capsule. Without a proxy or controller object nothing is placed.
void Character::updateTumble(double /*dFrameSeconds*/, uint32_t uTickCounter, uint32_t uTicks,
                             float fLeftover) {
  CharacterPhysicsProxy* pProxy = m_pPhysicsProxy.get();
  if (!pProxy || !pProxy->m_pControllerObject) return;
  btCollisionObject* pTick = pProxy->m_pTickRaycastCollisionObject;
  btCollisionObject* pDrawn = pProxy->m_pInterpolatedRaycastCollisionObject;
  btRigidBody* pTumble = pProxy->m_pTumbleBody;
  // A leftover of 0.010 s gives -0.015 s: what is drawn lies 15 ms before the last tick's state.
  const float fBack = fLeftover - kTickSeconds; // the drawn moment, one tick behind the last
  const btTransform& capsule = pProxy->m_pControllerObject->getWorldTransform();
  if (uTicks > 0) m_uLastTumbleTick = uTickCounter;
  if (m_uStance == kStanceTumbling) {
    if (!m_bTumbleInWorld) RW_ASSERT_TEXT("pTumbleBody->isInWorld()");
    if (pTumble) {
      // The tumble body's origin lies m_tumbleOffset away from the capsule's centre, turned with
      // the body, while the ray cast objects are placed by that centre. The transform is taken by
      // value, so the body itself is not changed.
      auto lessOffset = [pProxy](btTransform t) {
        t.getOrigin() -= quatRotate(t.getRotation(), pProxy->m_tumbleOffset);
        return t;
      };
      if (uTicks > 0 && pTick) pTick->setWorldTransform(lessOffset(pTumble->getWorldTransform()));
      if (pDrawn) {
        btTransform drawn;
        // fBack is normally negative, so this runs the body's pose backwards along its
        // interpolation velocities to the drawn moment.
        btTransformUtil::integrateTransform(pTumble->getInterpolationWorldTransform(),
                                            pTumble->getInterpolationLinearVelocity(),
                                            pTumble->getInterpolationAngularVelocity(), fBack, drawn);
        pDrawn->setWorldTransform(lessOffset(drawn));
      }
    }
  } else if (m_uStance == kStanceSeated) {
    if (m_bTumbleInWorld) RW_ASSERT_TEXT("!pTumbleBody->isInWorld()");
    btTransform seat;
    const std::shared_ptr<ControllerBase> pSeat = m_pLockingInteractable.lock();
    const CharacterSeatHooks& hooks = getCharacterSeatHooks();
    if (pSeat && hooks.fnSeatTransform && hooks.fnSeatTransform(*pSeat, seat)) {
      // Only the seat's position is used; the character faces by its own yaw, so it can look
      // around while sitting.
      const btTransform frame = facingFrame(seat.getOrigin(), m_fYaw);
      if (uTicks > 0) {
        if (pTick) pTick->setWorldTransform(frame);
        pProxy->m_pControllerObject->setWorldTransform(frame);
      }
      // Drawn where the seat is drawn, so that it stays in the seat between ticks and while a
      // client's copy of the car is eased onto the host's.
      btTransform drawnSeat;
      if (pDrawn)
        pDrawn->setWorldTransform(hooks.fnDrawnSeatTransform && hooks.fnDrawnSeatTransform(*pSeat, drawnSeat)
                                      ? facingFrame(drawnSeat.getOrigin(), m_fYaw)
                                      : frame);
    } else if (m_iLockingHarvestableId >= 0) {
      // A kinematic seat: the harvestable's body at the last tick, its drawn copy for the frame.
      if (uTicks > 0 && kinematicSeatTransform(seat, false)) {
        const btTransform frame = facingFrame(seat.getOrigin(), m_fYaw);
        if (pTick) pTick->setWorldTransform(frame);
        pProxy->m_pControllerObject->setWorldTransform(frame);
      }
      if (pDrawn && kinematicSeatTransform(seat, true))
        pDrawn->setWorldTransform(facingFrame(seat.getOrigin(), m_fYaw));
    }
  } else {
    const btTransform frame = facingFrame(capsule.getOrigin(), m_fYaw);
    if (uTicks > 0) {
      // Outside tumbling the tumble body is not in the world and nothing simulates it. It is
      // carried along at the capsule's centre plus the turned offset, with the character's
      // velocity and no spin.
      if (pTumble) {
        pTumble->setLinearVelocity(btVector3(m_velocity.x, m_velocity.y, m_velocity.z));
        pTumble->setAngularVelocity(btVector3(0, 0, 0));
        pTumble->setWorldTransform(facingFrame(
            capsule.getOrigin() + quatRotate(capsule.getRotation(), pProxy->m_tumbleOffset), m_fYaw));
      }
      if (pTick) pTick->setWorldTransform(frame);
    }
    // The capsule's position is moved back along the controller's velocity: at 4 units a second
    // and a leftover of 0.010 s the character is drawn 0.06 units behind its capsule. Without a
    // controller it is drawn where the capsule is.
    const btVector3 velocity = m_pController ? m_pController->m_velocity : btVector3(0, 0, 0);
    if (pDrawn) pDrawn->setWorldTransform(facingFrame(capsule.getOrigin() + velocity * fBack, m_fYaw));
  }
  // The second objects copy the first in every stance, so this has to come after the branches
  // above.
  if (pTick && pProxy->m_pTickRaycastCollisionObject2)
    pProxy->m_pTickRaycastCollisionObject2->setWorldTransform(pTick->getWorldTransform());
  if (pDrawn && pProxy->m_pInterpolatedRaycastCollisionObject2)
    pProxy->m_pInterpolatedRaycastCollisionObject2->setWorldTransform(pDrawn->getWorldTransform());
}

// A character of this type counts as a builder whatever its state flags say, and both lock methods
// refuse to seat it.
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
  // The packed colour holds its first component in the top byte: 0xFF8000FF becomes 1, 0.502, 0,
  // 1. An unknown character type has returned the default Color before this.
  const uint32_t u = pDef->uDefaultColor;
  constexpr float kScale = 1.0f / 255.0f;
  return Color{float(u >> 24 & 0xFF) * kScale, float(u >> 16 & 0xFF) * kScale, float(u >> 8 & 0xFF) * kScale,
               float(u & 0xFF) * kScale};
}

// Setting the colour it already has returns false and marks no change, so repeated calls cause no
// new revision stamp.
bool Character::setColor(const Color& color) {
  if (color == m_color) return false;
  m_color = color;
  setChanged();
  m_arrGroupStamps[1] = m_iRevision;
  return true;
}

Vec3 Character::getDrawnPosition() const {
  // Out of the worlds no frame's pass places the drawn objects: they would stay where it left them.
  const CharacterPhysicsProxy* pProxy = m_pPhysicsProxy.get();
  if (!pProxy || !pProxy->m_pInterpolatedRaycastCollisionObject || m_worlds.pInterpolatedRaycast == nullptr)
    return getWorldPosition();
  const btVector3& origin = pProxy->m_pInterpolatedRaycastCollisionObject->getWorldTransform().getOrigin();
  return Vec3(origin.x(), origin.y(), origin.z());
}

// The position of the last tick. The tick body part object is asked first, then the proxy's stored
// position; m_position serves until addToWorlds has made a proxy. Whoever moves the character must
// therefore move the tick object too, as setProxyPosition does.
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

bool isBuilderCharacter(const Character* pCharacter) {
  return pCharacter != nullptr && pCharacter->m_uidCharacterType == Character::kBuilderType;
}

// Either the state flag or the character type is enough.
bool Character::isBuilder() const {
  return (m_uStateFlags & kBuilderFlag) != 0 || m_uidCharacterType == kBuilderType;
}

float Character::getCurrentMovementSpeed(uint32_t /*uTickOffset*/) const {
  if ((m_uStateFlags & kTumblingFlag) != 0) return 0.0f;
  const CharacterMovementSettings& m = m_movementSettings;
  const uint8_t uFlags = m_input.uFlags;
  // The first flag that is set decides, so aiming while sprinting moves at slowDownSpeed. The
  // factors below multiply: a swimming builder gets 2.0 * 0.5, which is the plain speed again.
  float fSpeed = (uFlags & kInputAim) != 0      ? m.slowDownSpeed
                 : (uFlags & kInputCrouch) != 0 ? m.crouchSpeed
                 : (uFlags & kInputSprint) != 0 ? m.sprintSpeed
                                                : m.moveSpeed;
  if (isBuilder()) fSpeed *= 2.0f;
  if ((m_uStateFlags & kSwimming) != 0) fSpeed *= 0.5f;
  return fSpeed * m_fMovementSpeedFraction;
}

float Character::getCurrentMovementNoiseRadius() const {
  const CharacterMovementSettings& m = m_movementSettings;
  const uint8_t uFlags = m_input.uFlags;
  const bool bMoving = (uFlags & kInputMove) != 0;
  // A crouching character makes noise only while it moves. At rest, with neither move nor sprint
  // set, the radius is 0.
  if ((uFlags & kInputCrouch) != 0 && bMoving) return m.fCrouchNoiseRadius;
  if ((uFlags & kInputSprint) != 0) return m.fSprintNoiseRadius;
  return bMoving ? m.fWalkNoiseRadius : 0.0f;
}

namespace {
// Held as a bare pointer: the table must live until another one or null is set. Null means that no
// owner script hears of collisions.
const CharacterOwnerScripts* g_pOwnerScripts = nullptr;
// The world frame of a part's seat (CharacterSeatHooks); false when there is none.
bool seatTransformOf(ControllerBase& controller, btTransform& seat);
} // namespace

void setCharacterOwnerScripts(const CharacterOwnerScripts* pScripts) { g_pOwnerScripts = pScripts; }
const CharacterOwnerScripts* getCharacterOwnerScripts() { return g_pOwnerScripts; }

Character::~Character() {
  // The worlds refer to the collision objects by raw pointer, so they must let go of them before
  // the members are destroyed.
  removeFromWorlds();
  releasePublicData();
}

void Character::releasePublicData() {
  LuaManager* pManager = g_rigworkLuaManager;
  // Both references are set to 0 even when no Lua state is left to release them into, so a second
  // call does nothing.
  for (int32_t* pRef : {&m_iPublicDataScriptRef, &m_iClientPublicDataScriptRef}) {
    if (*pRef > 0 && pManager && pManager->getLuaVM()) pManager->vm().releaseRefLate(*pRef);
    *pRef = 0;
  }
}

void Character::onCollision(const LuaCollisionArgs& args) const {
  // A seated character reports no collisions, neither to the owner's scripts nor to its own.
  if (m_bSeated) return;
  if (SharedCore::isServer() && g_pOwnerScripts && g_pOwnerScripts->fnServerCollision)
    g_pOwnerScripts->fnServerCollision(*this, args);
  if (!g_rigworkLuaManager || m_iScriptRef <= 0 || !classHasCallback(m_scriptClass, "client_onCollision"))
    return;
  if (const LuaCallbackDescriptor* pDescriptor =
          LuaClassCallbacks::find(LuaScriptClassId::Character, "client_onCollision"))
    g_rigworkLuaManager->pushCallback(*pDescriptor, m_iScriptRef, sizeof(args), &args);
}

bool Character::canInteract(int32_t iCharacterId) const {
  if (!g_rigworkLuaManager || m_iScriptRef <= 0) return false;
  // Without a client_canInteract callback, or when calling it fails, the answer is whether the
  // script has client_onInteract. The call is made at once because its result is popped from the
  // Lua stack here; onInteract needs no result and only pushes its callback.
  const bool bDefault = classHasCallback(m_scriptClass, "client_onInteract");
  if (!classHasCallback(m_scriptClass, "client_canInteract")) return bDefault;
  const LuaCallbackDescriptor* pDescriptor =
      LuaClassCallbacks::find(LuaScriptClassId::Character, "client_canInteract");
  if (!pDescriptor || !g_rigworkLuaManager->callInstantCallback(*pDescriptor, m_iScriptRef,
                                                                sizeof(iCharacterId), &iCharacterId))
    return bDefault;
  return g_rigworkLuaManager->vm().SoftPop<bool>(bDefault);
}

bool Character::onInteract(int32_t iCharacterId, bool bPressed) const {
  if (!g_rigworkLuaManager || m_iScriptRef <= 0 || !classHasCallback(m_scriptClass, "client_onInteract"))
    return false;
  const LuaCallbackDescriptor* pDescriptor =
      LuaClassCallbacks::find(LuaScriptClassId::Character, "client_onInteract");
  if (!pDescriptor) return false;
  const LuaInteractArgs args{iCharacterId, uint8_t(bPressed ? 1 : 0)};
  g_rigworkLuaManager->pushCallback(*pDescriptor, m_iScriptRef, sizeof(args), &args);
  // True means that the callback was handed to the Lua manager, not that the script did anything
  // with it.
  return true;
}

// Builds the shapes and objects once: addToWorlds calls this while the proxy has no controller
// object. m_pPhysicsProxy must exist. The objects start at m_position and in the standing shapes;
// updateStance swaps shapes later.
void Character::buildPhysics() {
  CharacterPhysicsProxy& proxy = *m_pPhysicsProxy;
  const CharacterMovementSettings& m = m_movementSettings;
  // The second argument is the length between the two half spheres: height 1.8 and radius 0.3 give
  // 1.2. A crouch height of 0.5 would give -0.1 and is held at 0.
  proxy.m_pStandingCapsule = std::make_unique<CharacterCapsuleShape>(m.radius, m.height - 2.0f * m.radius);
  proxy.m_pCrouchingCapsule =
      std::make_unique<CharacterCapsuleShape>(m.radius, std::max(m.crouchHeight - 2.0f * m.radius, 0.0f));
  proxy.m_pStandingBodyPart.reset();
  proxy.m_pCrouchingBodyPart.reset();
  proxy.m_pTumbleShape.reset();
  proxy.m_tumbleOffset = btVector3(0, 0, 0);
  const CharacterDefinition* pDefinition =
      g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacterDefinition(m_uidCharacterType)
                                : nullptr;
  // An unknown type is logged but still gets a body, since the boxes below replace what no
  // definition supplied.
  if (!pDefinition) {
    RW_LOG_ERROR("Created character with invalid character type: {", m_uidCharacterType.toString(), "}");
  } else {
    // The files are modelled from the feet up; the shapes sit about the capsule's centre.
    const float fHalfHeight = m.height * 0.5f;
    if (!pDefinition->sTumbleCollisionFile.empty()) {
      proxy.m_pTumbleShape =
          CollisionMeshLoader::LoadCollisionShape(pDefinition->sTumbleCollisionFile, Vec3(0.0f));
      const Vec3& t = pDefinition->tumbleOffset;
      // Set only when the shape loaded, so the replacement box keeps a zero offset. With a height
      // of 1.8, an offset of 0.5 above the feet becomes -0.4 from the centre.
      if (proxy.m_pTumbleShape) proxy.m_tumbleOffset = btVector3(t.x, t.y, t.z - fHalfHeight);
    }
    if (!pDefinition->sStandCollisionFile.empty()) {
      const Vec3 offset = pDefinition->standOffset - Vec3(0.0f, 0.0f, fHalfHeight);
      proxy.m_pStandingBodyPart =
          CollisionMeshLoader::LoadCollisionShape(pDefinition->sStandCollisionFile, offset);
      if (!pDefinition->sCrouchCollisionFile.empty())
        proxy.m_pCrouchingBodyPart =
            CollisionMeshLoader::LoadCollisionShape(pDefinition->sCrouchCollisionFile, offset);
      // With no usable crouching file the standing file is loaded a second time, because each of
      // the two members holds a shape of its own.
      if (!proxy.m_pCrouchingBodyPart && proxy.m_pStandingBodyPart)
        proxy.m_pCrouchingBodyPart =
            CollisionMeshLoader::LoadCollisionShape(pDefinition->sStandCollisionFile, offset);
    }
  }
  // What no file gave is a box.
  if (!proxy.m_pStandingBodyPart)
    proxy.m_pStandingBodyPart = std::make_unique<btBoxShape>(kBodyPartHalfExtents);
  if (!proxy.m_pCrouchingBodyPart)
    proxy.m_pCrouchingBodyPart = std::make_unique<btBoxShape>(kBodyPartHalfExtents);
  if (!proxy.m_pTumbleShape) proxy.m_pTumbleShape = std::make_unique<btBoxShape>(kBodyPartHalfExtents);
  btVector3 min, max;
  // Measured without rotation and as full size, not half: the replacement box gives 0.4, 0.4 and
  // 0.8.
  proxy.m_pTumbleShape->getAabb(btTransform::getIdentity(), min, max);
  m_tumbleExtent = Vec3(float(max.x() - min.x()), float(max.y() - min.y()), float(max.z() - min.z()));

  const btTransform start(btQuaternion::getIdentity(), btVector3(m_position.x, m_position.y, m_position.z));
  // The user pointer and user index lead from an object met by a query back to the proxy and the
  // character's id. The tumble body, which is not made through this helper, gets the same two by
  // hand below.
  auto carry = [&](btCollisionObject* pObject, btCollisionShape* pShape) {
    pObject->setCollisionShape(pShape);
    pObject->setWorldTransform(start);
    pObject->setUserPointer(&proxy);
    pObject->setUserIndex(getId());
    return pObject;
  };
  // The controller moves this capsule itself. Being kinematic and without contact response it is
  // not pushed by Bullet's solver, and the ghost object collects the pairs it overlaps.
  auto* pCapsule = new btPairCachingGhostObject();
  carry(pCapsule, proxy.m_pStandingCapsule.get());
  pCapsule->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                              btCollisionObject::CF_NO_CONTACT_RESPONSE);
  proxy.m_pControllerObject = pCapsule;
  proxy.m_pTickRaycastCollisionObject = carry(new btCollisionObject(), proxy.m_pStandingBodyPart.get());
  proxy.m_pTickRaycastCollisionObject2 = carry(new btCollisionObject(), proxy.m_pStandingCapsule.get());
  proxy.m_pInterpolatedRaycastCollisionObject =
      carry(new btCollisionObject(), proxy.m_pStandingBodyPart.get());
  proxy.m_pInterpolatedRaycastCollisionObject2 =
      carry(new btCollisionObject(), proxy.m_pStandingCapsule.get());

  btVector3 inertia(0, 0, 0);
  // Bullet treats a body of mass 0 as static, for which the inertia has to stay zero.
  if (m.mass > 0.0f) proxy.m_pTumbleShape->calculateLocalInertia(m.mass, inertia);
  // No motion state is given, so Bullet takes the starting pose from m_startWorldTransform.
  btRigidBody::btRigidBodyConstructionInfo info(m.mass, nullptr, proxy.m_pTumbleShape.get(), inertia);
  info.m_startWorldTransform = start;
  info.m_linearDamping = 0.2f;
  info.m_angularDamping = 0.3f;
  info.m_friction = 2.35f;
  info.m_rollingFriction = 0.0f;
  info.m_spinningFriction = 0.0f;
  info.m_restitution = 0.0f;
  info.m_linearSleepingThreshold = 0.8f;
  info.m_angularSleepingThreshold = 0.5f;
  info.m_additionalDamping = true;
  info.m_additionalDampingFactor = 0.96f;
  info.m_additionalLinearDampingThresholdSqr = 1.0f;
  info.m_additionalAngularDampingThresholdSqr = 1.0f;
  info.m_additionalAngularDampingFactor = 0.01f;
  auto* pTumble = new btRigidBody(info);
  pTumble->setContactProcessingThreshold(0.02f);
  // The flag makes Bullet call the global contact-added callback for this body's contacts.
  pTumble->setCollisionFlags(pTumble->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  pTumble->setUserPointer(&proxy);
  pTumble->setUserIndex(getId());
  proxy.m_pTumbleBody = pTumble;
  proxy.m_position = start.getOrigin();
  // A static kind has no controller, which is why the code that moves a character tests
  // m_pController first.
  if (!m.bStatic)
    m_pController = std::make_shared<CharacterController>(pCapsule, 0.1f, 20.0f, m.mass, m.jumpImpulse);
  m_pRagdollProxy = RW_NEW_SHARED(RagdollPhysicsProxy);
  if (m_pRagdollProxy) {
    m_pRagdollProxy->m_iObjectId = getId();
    m_pRagdollProxy->m_uWorldId = m_uWorldId;
  }
}

void Character::addToWorlds(const CharacterWorlds& worlds, const std::shared_ptr<const void>& pOwner) {
  // Equal pointers alone do not prove that these are the same worlds: after the old ones are
  // freed, new ones may lie at the same address. So with an owner given, it must still be alive
  // for the call to be skipped.
  if (worlds.pDynamics != nullptr && worlds.pDynamics == m_worlds.pDynamics &&
      worlds.pTickRaycast == m_worlds.pTickRaycast && (!m_bPhysicsOwned || !m_pPhysicsOwner.expired()))
    return;
  removeFromWorlds();
  // Null dynamics worlds are a plain removal, already done by the line above.
  if (worlds.pDynamics == nullptr) return;
  // A character whose proxy cannot be allocated (logged by the allocator) stays out of the worlds;
  // the next call tries again.
  if (!m_pPhysicsProxy) m_pPhysicsProxy = RW_NEW_SHARED(CharacterPhysicsProxy);
  if (!m_pPhysicsProxy) return;
  CharacterPhysicsProxy& proxy = *m_pPhysicsProxy;
  proxy.m_iObjectId = getId();
  proxy.m_uWorldId = m_uWorldId;
  if (proxy.m_pControllerObject == nullptr) buildPhysics();
  const bool bSeated = m_uStance == kStanceSeated;
  const int32_t iMask = bSeated ? kSeatedMask : proxy.getCollisionMask();
  // Either the tumble body or the capsule is in the dynamics world, not both, since they occupy
  // the same place. The m_b...InWorld flags record what really went in, and removeFromWorlds takes
  // out just that.
  if (m_uStance == kStanceTumbling) {
    worlds.pDynamics->addRigidBody(proxy.m_pTumbleBody, CollisionFilter::Character, kTumbleMask);
    m_bTumbleInWorld = true;
  } else {
    worlds.pDynamics->addCollisionObject(proxy.m_pControllerObject, CollisionFilter::Character, iMask);
    m_bCapsuleInWorld = true;
  }
  // The controller acts only while standing or crouching. Seated, the seat places the character;
  // tumbling, the rigid body does.
  if (m_pController && m_uStance != kStanceSeated && m_uStance != kStanceTumbling) {
    worlds.pDynamics->addAction(m_pController.get());
    m_bActionInWorld = true;
  }
  // Ray casts meet the body parts; the capsule copies are for the queries that ask for them.
  if (worlds.pTickRaycast != nullptr && worlds.pInterpolatedRaycast != nullptr) {
    worlds.pTickRaycast->addCollisionObject(proxy.m_pTickRaycastCollisionObject, CollisionFilter::Character,
                                            iMask);
    // The capsule copy normally has its own group, so a cast must ask for it. Seated, the tick
    // copy joins the Character group and can be met by casts for characters.
    worlds.pTickRaycast->addCollisionObject(proxy.m_pTickRaycastCollisionObject2,
                                            bSeated ? CollisionFilter::Character : kRaycastCapsuleGroup,
                                            iMask);
    worlds.pInterpolatedRaycast->addCollisionObject(proxy.m_pInterpolatedRaycastCollisionObject,
                                                    CollisionFilter::Character, iMask);
    worlds.pInterpolatedRaycast->addCollisionObject(proxy.m_pInterpolatedRaycastCollisionObject2,
                                                    kRaycastCapsuleGroup, iMask);
    m_bRaycastInWorlds = true;
  }
  if (worlds.pPhysics != nullptr) {
    worlds.pPhysics->addCharacterProxyPair(m_pPhysicsProxy);
    m_bProxyPaired = true;
  }
  // Kept as the record of where the objects are: removeFromWorlds removes from these worlds, and
  // not from those of a later call.
  m_worlds = worlds;
  m_bAwaitingGround = false;
  // The bounds outlast removal on purpose. A character waiting for ground is in no world, yet
  // standOnGroundAbove still needs the ceiling.
  if (worlds.bBounded) {
    m_bBounded = true;
    m_boundsMin = worlds.boundsMin;
    m_boundsMax = worlds.boundsMax;
  }
  // With an owner, the worlds count as alive while it is. With null nothing watches their
  // lifetime, and the caller must call removeFromWorlds before they go.
  m_bPhysicsOwned = pOwner != nullptr;
  m_pPhysicsOwner = pOwner;
}

void Character::removeFromWorlds() {
  // Nothing is done for a character already out, so it may be called repeatedly.
  if (m_worlds.pDynamics == nullptr) return;
  // Worlds that are gone took nothing of ours with them: the objects are simply out.
  const bool bGone = m_bPhysicsOwned && m_pPhysicsOwner.expired();
  // The record is copied first because it is cleared before the objects are taken out.
  const CharacterWorlds worlds = m_worlds;
  m_pPhysicsOwner.reset();
  m_bPhysicsOwned = false;
  m_worlds = CharacterWorlds{};
  if (!bGone) {
    CharacterPhysicsProxy* pProxy = m_pPhysicsProxy.get();
    if (m_pController && m_bActionInWorld) worlds.pDynamics->removeAction(m_pController.get());
    if (pProxy && m_bCapsuleInWorld) worlds.pDynamics->removeCollisionObject(pProxy->m_pControllerObject);
    if (pProxy && m_bTumbleInWorld) worlds.pDynamics->removeRigidBody(pProxy->m_pTumbleBody);
    if (pProxy && m_bRaycastInWorlds) {
      worlds.pTickRaycast->removeCollisionObject(pProxy->m_pTickRaycastCollisionObject);
      worlds.pTickRaycast->removeCollisionObject(pProxy->m_pTickRaycastCollisionObject2);
      // Debris and ragdoll bodies keep contact pairs with tick objects: none may outlive its object's
      // stay in the world.
      PhysicsBase::forgetTickObject(pProxy->m_pTickRaycastCollisionObject);
      PhysicsBase::forgetTickObject(pProxy->m_pTickRaycastCollisionObject2);
      worlds.pInterpolatedRaycast->removeCollisionObject(pProxy->m_pInterpolatedRaycastCollisionObject);
      worlds.pInterpolatedRaycast->removeCollisionObject(pProxy->m_pInterpolatedRaycastCollisionObject2);
    }
    if (m_bProxyPaired && worlds.pPhysics) worlds.pPhysics->removeCharacterProxyPair(m_pPhysicsProxy);
  }
  // Cleared even when the worlds were gone, or the next removal would try to take out objects that
  // had not been added.
  m_bActionInWorld = m_bCapsuleInWorld = m_bTumbleInWorld = m_bRaycastInWorlds = m_bProxyPaired = false;
}

// Returns empty worlds once the given owner is gone. Callers that use the pointers should come
// through here rather than read m_worlds.
CharacterWorlds Character::liveWorlds() const {
  if (m_bPhysicsOwned && m_pPhysicsOwner.expired()) return {};
  return m_worlds;
}

// Only noted here and carried out by tick, between physics steps of the character. A second
// request before then replaces the first; a non-finite position is refused and leaves an earlier
// request standing.
bool Character::requestTeleport(const Vec3& position) {
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return false;
  m_teleport = position;
  m_bTeleportPending = true;
  return true;
}

// Impulses add up until tick finds the body tumbling in a world. enterTumble also reads the sum to
// shift the body's start, without using it up.
bool Character::addTumbleImpulse(const Vec3& impulse) {
  if (!std::isfinite(impulse.x) || !std::isfinite(impulse.y) || !std::isfinite(impulse.z)) return false;
  m_tumbleImpulse = m_tumbleImpulse + impulse;
  return true;
}

bool Character::applyImpulse(const Vec3& impulse, bool bScaled) {
  bool bFinite = true;
  // The components are tested one by one, so that the assertion names the one that failed; one bad
  // component rejects the whole impulse.
  for (const auto& [fValue, szText] :
       {std::pair{impulse.x, "!isnan( (vImpulse).x() )"}, std::pair{impulse.y, "!isnan( (vImpulse).y() )"},
        std::pair{impulse.z, "!isnan( (vImpulse).z() )"}})
    if (!std::isfinite(fValue)) {
      RW_ASSERT_TEXT(szText);
      bFinite = false;
    }
  if (!bFinite) return false;
  if (!bScaled) {
    m_impulseAccumulator = m_impulseAccumulator + impulse;
    return true;
  }
  // Scaled pushes weaken those that follow. Starting at scaling 1, an impulse of length 400 counts
  // in full and lowers the scaling by 400 * 0.0005 = 0.2 to 0.8, so an equal second one counts as
  // 320. A length of 2000 or more lowers it to 0. The min keeps the factor from going negative.
  m_impulseAccumulator = m_impulseAccumulator + impulse * m_fImpulseScaling;
  m_fImpulseScaling *= 1.0f - std::min(glm::length(impulse) * 0.0005f, 1.0f);
  RW_ASSERT(m_fImpulseScaling >= 0);
  return true;
}

void Character::applyImpulseAccumulator() {
  // The sum goes to the controller, which a seated character or one without a controller does not
  // use; for them it is dropped, not saved for later.
  const bool bPush = m_impulseAccumulator != Vec3(0.0f);
  if (bPush && !isSeated() && m_pController)
    m_pController->m_impulse +=
        btVector3(m_impulseAccumulator.x, m_impulseAccumulator.y, m_impulseAccumulator.z);
  m_impulseAccumulator = Vec3(0.0f);
  // Recovers by 0.075 per call: from 0 the scaling is back at 1 after 14 calls.
  m_fImpulseScaling = std::min(m_fImpulseScaling + 0.075f, 1.0f);
}

void Character::putBackAbove(float fHeight) {
  const Vec3 position = getWorldPosition();
  Vec3 target(position.x, position.y, fHeight);
  CharacterPhysicsProxy* pProxy = m_pPhysicsProxy.get();
  // setProxyPosition will put the tumble body at the target plus the turned offset, so the same
  // offset is taken off beforehand. With an offset of -0.4 in z and a height of 10, the target
  // becomes 10.4 and the body ends at 10. Its speed is cleared, or it would go on falling at the
  // old rate.
  if (pProxy && pProxy->m_pTumbleBody && m_bTumbleInWorld) {
    // The tumble body, not the capsule, lands on the height.
    if (pProxy->m_pControllerObject) {
      const btVector3 offset =
          quatRotate(pProxy->m_pControllerObject->getWorldTransform().getRotation(), pProxy->m_tumbleOffset);
      target = target - Vec3(float(offset.x()), float(offset.y()), float(offset.z()));
    }
    pProxy->m_pTumbleBody->setLinearVelocity(btVector3(0, 0, 0));
    pProxy->m_pTumbleBody->setAngularVelocity(btVector3(0, 0, 0));
  }
  setProxyPosition(target);
  m_position = target;
}

// The direction is in the character's own frame, +x to the side and +y ahead. The yaw is not
// applied here; applyInput does that for the walking velocity.
Vec3 Character::getMoveDirection() const {
  if (!isMoving()) return Vec3(0.0f);
  return Vec3(std::cos(m_input.fMoveAngle), std::sin(m_input.fMoveAngle), 0.0f);
}

// Moves the proxy's objects together without changing rotations or velocities. Passing false for
// bDrawnToo leaves the drawn objects to updateTumble, which places them between ticks.
void Character::setProxyPosition(const Vec3& at, bool bDrawnToo) {
  CharacterPhysicsProxy* pProxy = m_pPhysicsProxy.get();
  if (!pProxy) return;
  const btVector3 position(at.x, at.y, at.z);
  for (btCollisionObject* pObject :
       {static_cast<btCollisionObject*>(pProxy->m_pControllerObject), pProxy->m_pTickRaycastCollisionObject,
        pProxy->m_pTickRaycastCollisionObject2})
    if (pObject) pObject->getWorldTransform().setOrigin(position);
  if (bDrawnToo)
    for (btCollisionObject* pObject :
         {pProxy->m_pInterpolatedRaycastCollisionObject, pProxy->m_pInterpolatedRaycastCollisionObject2})
      if (pObject) pObject->getWorldTransform().setOrigin(position);
  // The tumble body goes to the position plus its offset, turned by the capsule's rotation, the
  // same relation that updateTumble and enterTumble use.
  if (pProxy->m_pTumbleBody && pProxy->m_pControllerObject) {
    const btQuaternion rotation = pProxy->m_pControllerObject->getWorldTransform().getRotation();
    pProxy->m_pTumbleBody->getWorldTransform().setOrigin(position +
                                                         quatRotate(rotation, pProxy->m_tumbleOffset));
  }
  pProxy->m_position = position;
}

void Character::applyTeleport() {
  m_bTeleportPending = false;
  Vec3 target = m_teleport;
  if (m_bBounded) {
    // Beyond the world's cells there is nothing to stand on; inside its border walls a capsule
    // would be pushed out of them to wherever their faces meet.
    const float fMargin = m_movementSettings.radius + 0.05f;
    const float fTop = m_boundsMax.z - m_movementSettings.height;
    // In a world narrower than both margins the lower limit would exceed the upper one, for which
    // std::clamp is undefined; that coordinate is left as requested.
    auto inside = [](float f, float fMin, float fMax) {
      return fMin <= fMax ? std::clamp(f, fMin, fMax) : f;
    };
    target.x = inside(target.x, m_boundsMin.x + fMargin, m_boundsMax.x - fMargin);
    target.y = inside(target.y, m_boundsMin.y + fMargin, m_boundsMax.y - fMargin);
    target.z = inside(target.z, m_boundsMin.z + fMargin, fTop);
    if (target != m_teleport)
      RW_LOG_WARNING("Character ", getId(), " sent to (", m_teleport.x, ", ", m_teleport.y, ", ",
                     m_teleport.z, ") outside its world goes to (", target.x, ", ", target.y, ", ", target.z,
                     ")");
  }
  setProxyPosition(target);
  m_position = target;
  // A far cell's ground comes some ticks later: meanwhile the character would fall through the
  // place where it will be. It waits outside the physics; its membership brings it back once
  // ground lies below.
  if (m_worlds.pDynamics != nullptr && !CharacterManager::hasGroundBelow(*m_worlds.pDynamics, target)) {
    // Removal comes before the flag, and addToWorlds clears the flag again when the character
    // returns.
    removeFromWorlds();
    m_bAwaitingGround = true;
  }
}

bool Character::standOnGroundAbove(btCollisionWorld& world) {
  if (!m_bAwaitingGround) return false;
  const Vec3 at = getWorldPosition();
  // From high above, but from inside the border's ceiling a ray would meet the ceiling first.
  float fTop = at.z + 1000.0f;
  if (m_bBounded) fTop = std::min(fTop, m_boundsMax.z - 1.0f);
  // No room for a downward ray when the character is already at or above the ceiling limit.
  // Written as a negation, the test also turns back a NaN.
  if (!(fTop > at.z)) return false;
  const btVector3 from(at.x, at.y, fTop), to(at.x, at.y, at.z);
  btCollisionWorld::ClosestRayResultCallback hit(from, to);
  hit.m_collisionFilterGroup = CollisionFilter::Character;
  hit.m_collisionFilterMask = CollisionFilter::Static;
  world.rayTest(from, to, hit);
  // No hit means that no static ground lies between the start of the ray and the character; it
  // stays put and may be asked again.
  if (!hit.hasHit()) return false;
  // The centre goes half a height and 0.05 above the surface, so that the capsule starts clear of
  // it: ground at 12 and a height of 1.8 give 12.95.
  const Vec3 onTop(at.x, at.y, float(hit.m_hitPointWorld.z()) + m_movementSettings.height * 0.5f + 0.05f);
  setProxyPosition(onTop);
  m_position = onTop;
  return true;
}

// The order matters. Locks are settled first, so that a new seat counts for the stance of this
// tick; then the teleport and the controller's ground state; then the stance; and only after that
// the tumble impulse and the jump, which depend on it.
void Character::tick() {
  // 0 means no request. A positive id locks onto that controller without seating the character; a
  // negative id, or one for which no controller is found, passes null and releases the lock.
  if (m_iRequestedInteractableLock != 0) {
    std::shared_ptr<ControllerBase> pController;
    if (m_iRequestedInteractableLock > 0 && g_rigworkCreationManager)
      pController = g_rigworkCreationManager->getController(uint32_t(m_iRequestedInteractableLock));
    m_iRequestedInteractableLock = 0;
    updateInteractableLock(pController, false, false);
  }
  if (m_iRequestedHarvestableLock != 0) {
    // Copied and cleared before acting, so that the request is used once.
    const int32_t iRequested = m_iRequestedHarvestableLock;
    m_iRequestedHarvestableLock = 0;
    // A harvestable that is gone (or has no body) cannot hold anyone: the request releases.
    const ProxyResolver& harvestables = getProxyResolver(PhysicsProxyType::Harvestable);
    const bool bFound = iRequested > 0 && harvestables.fnFind && harvestables.fnFind(uint32_t(iRequested));
    updateHarvestableLock(bFound ? iRequested : -1);
  }
  if (m_pController) {
    if (m_bTeleportPending) applyTeleport();
    // Switched off while seated or tumbling, when something else places the character.
    m_pController->setEnabled(!isSeated() && !isTumbling());
    // A builder counts as on the ground even when it hovers.
    m_bOnGround = m_pController->onGround() || isBuilder();
    const btVector3& normal = m_pController->m_surfaceNormal;
    const btVector3& ground = m_pController->m_groundVelocity;
    m_surfaceNormal = Vec3(normal.x(), normal.y(), normal.z());
    m_groundVelocity = Vec3(ground.x(), ground.y(), ground.z());
  }
  updateStance();
  // Only a body in a world can be pushed; until then the impulse waits.
  if (m_uStance == kStanceTumbling && m_bTumbleInWorld && m_pPhysicsProxy && m_pPhysicsProxy->m_pTumbleBody &&
      (m_tumbleImpulse.x != 0.0f || m_tumbleImpulse.y != 0.0f || m_tumbleImpulse.z != 0.0f)) {
    m_pPhysicsProxy->m_pTumbleBody->applyCentralImpulse(
        btVector3(m_tumbleImpulse.x, m_tumbleImpulse.y, m_tumbleImpulse.z));
    // Bullet may have put a resting body to sleep, and an impulse alone does not wake it.
    m_pPhysicsProxy->m_pTumbleBody->activate(true);
    m_tumbleImpulse = Vec3(0.0f);
  }
  if (!m_pController || (m_uStance != kStanceStanding && m_uStance != kStanceCrouching)) return;
  const uint8_t uFlags = m_input.uFlags;
  const float fSpeed = CharacterController::kVerticalInputSpeed;
  float fVertical = 0.0f;
  // Crouch is tested after jump and overrides it: with both held a builder goes down.
  if (isBuilder()) {
    if ((uFlags & kInputJump) != 0) fVertical = fSpeed;
    if ((uFlags & kInputCrouch) != 0) fVertical = -fSpeed;
  } else if ((m_uStateFlags & kSwimming) != 0) {
    // Below the surface the jump key swims upwards. At the surface it is an ordinary jump and
    // needs ground under the feet.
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

// Tests the standing capsule where the character would stand. With no world or no shapes to test
// against, nothing can be in the way and the answer is true.
bool Character::canStandUp() const {
  btDynamicsWorld* pWorld = liveWorlds().pDynamics;
  const CharacterPhysicsProxy* pProxy = m_pPhysicsProxy.get();
  if (!pWorld || !pProxy || !pProxy->m_pControllerObject || !pProxy->m_pStandingCapsule) return true;
  btTransform transform = pProxy->m_pControllerObject->getWorldTransform();
  // On the ground the feet stay put, so the centre rises by half the height difference: 1.8
  // against 1.2 gives 0.3. updateStance makes the same move when it stands up; the two must agree,
  // or the test would look at the wrong place.
  if (m_pController && m_pController->onGround())
    transform.getOrigin() +=
        btVector3(0, 0, (m_movementSettings.height - m_movementSettings.crouchHeight) * 0.5f);
  btCollisionObject probe;
  probe.setCollisionShape(pProxy->m_pStandingCapsule.get());
  probe.setWorldTransform(transform);
  // The character's own capsule and tumble body are left out, since the probe overlaps them.
  PenetrationCountContactResultCallback callback(kStandingTestDepth, kStandingTestMask,
                                                 {pProxy->m_pControllerObject, pProxy->m_pTumbleBody});
  callback.m_collisionFilterGroup = CollisionFilter::Character;
  pWorld->contactTest(&probe, callback);
  return callback.m_uCount == 0;
}

// Chooses the stance by rank: seated, tumbling, crouching on request, then crouching because
// something is overhead, else standing. Swimmers and builders do not crouch on request. Returns
// whether the stance changed; without a change the worlds are not touched.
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
  // The worlds and their owner are read before removeFromWorlds, which clears both. Holding the
  // owner as a shared_ptr also keeps the worlds alive until the character is added back.
  const CharacterWorlds worlds = liveWorlds();
  const std::shared_ptr<const void> pOwner = m_pPhysicsOwner.lock();
  // Shapes and positions change while the objects are out, so that the worlds do not keep bounds
  // and contact pairs of the old shape.
  removeFromWorlds();
  CharacterPhysicsProxy* pProxy = m_pPhysicsProxy.get();
  if (pProxy && pProxy->m_pControllerObject) {
    // On the ground the feet stay where they are: the centre moves by half the height change.
    const bool bGround = m_pController && m_pController->onGround();
    const float fHalfChange = (m_movementSettings.height - m_movementSettings.crouchHeight) * 0.5f;
    float fShift = 0.0f;
    btCollisionShape* pCapsule = nullptr;
    btCollisionShape* pBodyPart = nullptr;
    if (uStance == kStanceCrouching) {
      pCapsule = pProxy->m_pCrouchingCapsule.get();
      pBodyPart = pProxy->m_pCrouchingBodyPart.get();
      // In the air the centre stays and the feet are drawn up instead. With heights of 1.8 and 1.2
      // the shift on the ground is -0.3, undone by +0.3 on standing up.
      if (uOld == kStanceStanding && bGround) fShift = -fHalfChange;
    } else if (uStance == kStanceStanding || uStance == kStanceSeated) {
      pCapsule = pProxy->m_pStandingCapsule.get();
      pBodyPart = pProxy->m_pStandingBodyPart.get();
      if (uStance == kStanceStanding && uOld == kStanceCrouching && bGround) fShift = fHalfChange;
    }
    // Tumbling chooses no shapes, so the objects keep those they had.
    for (btCollisionObject* pObject :
         {static_cast<btCollisionObject*>(pProxy->m_pControllerObject),
          pProxy->m_pTickRaycastCollisionObject2, pProxy->m_pInterpolatedRaycastCollisionObject2})
      if (pObject && pCapsule) pObject->setCollisionShape(pCapsule);
    for (btCollisionObject* pObject :
         {pProxy->m_pTickRaycastCollisionObject, pProxy->m_pInterpolatedRaycastCollisionObject})
      if (pObject && pBodyPart) pObject->setCollisionShape(pBodyPart);
    for (btCollisionObject* pObject :
         {static_cast<btCollisionObject*>(pProxy->m_pControllerObject), pProxy->m_pTickRaycastCollisionObject,
          pProxy->m_pTickRaycastCollisionObject2, pProxy->m_pInterpolatedRaycastCollisionObject,
          pProxy->m_pInterpolatedRaycastCollisionObject2})
      if (pObject) pObject->getWorldTransform().getOrigin() += btVector3(0, 0, fShift);
    // This follows the change of shape because leaveTumble sweeps with the capsule's new one.
    // Going from tumbling to a seat skips it, as the seat decides the position.
    if (uStance == kStanceTumbling)
      enterTumble(uOld);
    else if (uOld == kStanceTumbling && uStance != kStanceSeated)
      leaveTumble(worlds.pDynamics);
    if (m_pController) m_pController->m_velocity.setZero();
  }
  // Set before addToWorlds, which picks objects, mask and controller action by m_uStance.
  m_uStance = uStance;
  if (worlds.pDynamics) addToWorlds(worlds, pOwner);
  return true;
}

void Character::enterTumble(uint8_t uOldStance) {
  CharacterPhysicsProxy& proxy = *m_pPhysicsProxy;
  btRigidBody* pBody = proxy.m_pTumbleBody;
  if (!pBody) return;
  // Coming from a seat, the body keeps the pose it had; only an upright stance supplies a capsule
  // position to start from.
  if (uOldStance == kStanceStanding || uOldStance == kStanceCrouching) {
    // The body starts where the capsule stood, ahead by the step the waiting impulse gives it.
    const btTransform& capsule = proxy.m_pControllerObject->getWorldTransform();
    btVector3 origin = capsule.getOrigin() + quatRotate(capsule.getRotation(), proxy.m_tumbleOffset);
    // A sum of 100 on a mass of 80 gives 1.25 units a second, and over one tick 0.031 units. A
    // mass of 0 would divide by zero.
    if (m_movementSettings.mass > 0.0f)
      origin += btVector3(m_tumbleImpulse.x, m_tumbleImpulse.y, m_tumbleImpulse.z) *
                (kTickSeconds / m_movementSettings.mass);
    pBody->setWorldTransform(facingFrame(origin, m_fYaw));
    // updateTumble draws from the interpolation pose; left alone, the first frames would show the
    // body where it was before.
    pBody->setInterpolationWorldTransform(pBody->getWorldTransform());
  }
  // The body starts at rest. Its motion comes from the waiting impulse, which tick applies after
  // the stance change.
  pBody->setLinearVelocity(btVector3(0, 0, 0));
  pBody->setAngularVelocity(btVector3(0, 0, 0));
  pBody->setInterpolationLinearVelocity(btVector3(0, 0, 0));
  pBody->setInterpolationAngularVelocity(btVector3(0, 0, 0));
  pBody->activate(true);
}

void Character::leaveTumble(btCollisionWorld* pWorld) {
  CharacterPhysicsProxy& proxy = *m_pPhysicsProxy;
  btRigidBody* pBody = proxy.m_pTumbleBody;
  if (!pBody) return;
  // The capsule stands up where the body lies, on whatever is below it.
  const btVector3 p = pBody->getWorldTransform() * proxy.m_tumbleOffset;
  const float fHalf = m_movementSettings.height * 0.5f;
  // Sweeps the capsule down from half a height above the point to half a height plus the margin
  // below it, so that both ground it has sunk into and ground a little lower are found.
  const btVector3 from(p.x(), p.y(), p.z() + fHalf);
  const btVector3 to(p.x(), p.y(), p.z() - fHalf - kGetUpMargin);
  btVector3 position = p;
  // Bullet sweeps convex shapes only. The capsule has been taken out of the world by updateStance,
  // so the sweep does not meet itself.
  auto* pShape = dynamic_cast<btConvexShape*>(proxy.m_pControllerObject->getCollisionShape());
  if (pWorld && pShape) {
    btCollisionWorld::ClosestConvexResultCallback callback(from, to);
    // All group bits are set, so that an object's own mask does not keep it from being hit; what
    // counts is chosen by kGetUpMask alone.
    callback.m_collisionFilterGroup = -1;
    callback.m_collisionFilterMask = kGetUpMask;
    pWorld->convexSweepTest(pShape, btTransform(btQuaternion::getIdentity(), from),
                            btTransform(btQuaternion::getIdentity(), to), callback);
    if (callback.hasHit() && callback.m_closestHitFraction < 1.0f) {
      // The fraction runs along the whole sweep. For a height of 1.8 it is 1.84 long, so a hit at
      // 0.5 leaves the centre 0.02 below the starting point. Without a hit the point stays as it
      // was.
      position = from.lerp(to, callback.m_closestHitFraction);
      pBody->getWorldTransform().setOrigin(position);
    }
  }
  m_velocity = Vec3(0.0f);
  pBody->setLinearVelocity(btVector3(0, 0, 0));
  pBody->setAngularVelocity(btVector3(0, 0, 0));
  const btTransform frame = facingFrame(position, m_fYaw);
  proxy.m_pControllerObject->setWorldTransform(frame);
  for (btCollisionObject* pObject :
       {proxy.m_pTickRaycastCollisionObject, proxy.m_pInterpolatedRaycastCollisionObject})
    if (pObject) pObject->setWorldTransform(frame);
  if (proxy.m_pTickRaycastCollisionObject2 && proxy.m_pTickRaycastCollisionObject)
    proxy.m_pTickRaycastCollisionObject2->setWorldTransform(
        proxy.m_pTickRaycastCollisionObject->getWorldTransform());
  if (proxy.m_pInterpolatedRaycastCollisionObject2 && proxy.m_pInterpolatedRaycastCollisionObject)
    proxy.m_pInterpolatedRaycastCollisionObject2->setWorldTransform(
        proxy.m_pInterpolatedRaycastCollisionObject->getWorldTransform());
  proxy.m_position = position;
}

void Character::updateVelocity() {
  // A character sitting in a part goes wherever the part took the seat; its view stays its own.
  const std::shared_ptr<ControllerBase> pSeat = m_bSeated ? m_pLockingInteractable.lock() : nullptr;
  btTransform seat;
  if ((pSeat && seatTransformOf(*pSeat, seat)) ||
      (m_bSeated && !pSeat && kinematicSeatTransform(seat, false))) {
    const btVector3 now = seat.getOrigin();
    const Vec3 position(float(now.x()), float(now.y()), float(now.z()));
    // A seat with a non-finite position changes nothing: the character keeps its last position and
    // velocity.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return;
    CharacterPhysicsProxy* pProxy = m_pPhysicsProxy.get();
    // The old position is read before setProxyPosition overwrites it, as the velocity is taken
    // from the difference.
    const Vec3 old = pProxy ? Vec3(float(pProxy->m_position.x()), float(pProxy->m_position.y()),
                                   float(pProxy->m_position.z()))
                            : m_position;
    m_position = position;
    // The drawn objects are left out: updateTumble sets them from the drawn seat, and moving them
    // here would make them jump ahead to the tick.
    setProxyPosition(position, false);
    // There are 40 ticks a second, so a seat that moved 0.1 units in one tick gives 4 units a
    // second.
    m_velocity = (position - old) * 40.0f;
    return;
  }
  CharacterPhysicsProxy* pProxy = m_pPhysicsProxy.get();
  if (!pProxy || pProxy->m_pControllerObject == nullptr || m_worlds.pDynamics == nullptr) return;
  const btVector3 old = pProxy->m_position;
  // Seated where the seat cannot be found: it stays where it was.
  btVector3 now = m_bSeated ? old : pProxy->m_pControllerObject->getWorldTransform().getOrigin();
  // While tumbling, the rigid body is what moves. Its pose and velocities are copied into
  // m_tumble, from which getActiveBodyPosition answers.
  if (m_uStance == kStanceTumbling && pProxy->m_pTumbleBody) {
    const btRigidBody& body = *pProxy->m_pTumbleBody;
    now = body.getWorldTransform().getOrigin();
    const btQuaternion q = body.getWorldTransform().getRotation();
    m_tumble.rotation = Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
    m_tumble.position = Vec3(float(now.x()), float(now.y()), float(now.z()));
    const btVector3& v = body.getLinearVelocity();
    const btVector3& w = body.getAngularVelocity();
    m_tumble.linearVelocity = Vec3(float(v.x()), float(v.y()), float(v.z()));
    m_tumble.angularVelocity = Vec3(float(w.x()), float(w.y()), float(w.z()));
  }
  // Stored only after the old value was taken; the next tick measures its step from here.
  pProxy->m_position = now;
  m_velocity = Vec3(now.x() - old.x(), now.y() - old.y(), now.z() - old.z()) * 40.0f;
  // The position of the last tick is the tick body-part object's (read before the drawn pass).
  if (pProxy->m_pTickRaycastCollisionObject && m_uStance != kStanceTumbling && m_uStance != kStanceSeated)
    pProxy->m_pTickRaycastCollisionObject->setWorldTransform(facingFrame(now, m_fYaw));
}

void Character::applyInput(uint32_t uTickOffset, uint32_t uReplayTick) {
  // A client's tumbling copy lies as the host's did at the tick this step replays.
  if (!SharedCore::isServer() && m_uStance == kStanceTumbling && m_pPhysicsProxy &&
      m_pPhysicsProxy->m_pTumbleBody != nullptr)
    if (CharacterTumbleState state;
        m_tumbleHistory.getStateAtTick(uReplayTick, state) == HistoryLookup::Exact) {
      // Only a state stored for exactly this tick is used. Otherwise the body goes on from its own
      // simulated state instead of a guessed one.
      btRigidBody& body = *m_pPhysicsProxy->m_pTumbleBody;
      const Quat& q = state.rotation;
      body.setWorldTransform(btTransform(btQuaternion(q.x, q.y, q.z, q.w),
                                         btVector3(state.position.x, state.position.y, state.position.z)));
      body.setLinearVelocity(
          btVector3(state.linearVelocity.x, state.linearVelocity.y, state.linearVelocity.z));
      body.setAngularVelocity(
          btVector3(state.angularVelocity.x, state.angularVelocity.y, state.angularVelocity.z));
      body.activate(true);
    }
  // Past this point is walking and swimming only. A seated or tumbling character leaves with the
  // controller's wanted velocity untouched.
  if (m_bSeated || (m_uStateFlags & kTumblingFlag) != 0) return;
  // A client's copy stands where the host had it at the tick this step replays.
  if (!SharedCore::isServer() && m_pPhysicsProxy && m_pPhysicsProxy->m_pControllerObject != nullptr)
    if (Vec3 position; m_positionHistory.getPositionAtTick(uReplayTick, position) == HistoryLookup::Exact)
      m_pPhysicsProxy->m_pControllerObject->getWorldTransform().setOrigin(
          btVector3(position.x, position.y, position.z));
  const bool bSwimming = (m_uStateFlags & kSwimming) != 0;
  const bool bDiving = (m_uStateFlags & kDiving) != 0;
  const bool bClimbing = (m_uStateFlags & kClimbing) != 0;
  glm::vec3 direction(0.0f);
  if ((m_input.uFlags & kInputMove) != 0) {
    const float a = m_input.fMoveAngle, yaw = m_input.fYaw, pitch = m_input.fPitch;
    const float u = std::cos(a);
    float v = std::sin(a), z = 0.0f;
    // Only the forward part is tilted by the pitch; sideways movement stays level. Straight ahead
    // at a pitch of 30 degrees gives 0.87 forward and 0.5 up.
    if (bSwimming || bClimbing) {
      v = std::sin(a) * std::cos(pitch);
      z = std::sin(a) * std::sin(pitch);
    }
    // Turns the move angle into the world by the yaw. Straight ahead (angle pi/2) is (0, 1, 0) at
    // yaw 0 and (-1, 0, 0) at yaw pi/2, which matches getDirection.
    direction = glm::vec3(u * std::cos(yaw) - v * std::sin(yaw), u * std::sin(yaw) + v * std::cos(yaw), z);
    if (glm::length(direction) > 0.0f) direction = glm::normalize(direction);
  }
  if (!m_pPhysicsProxy || m_pPhysicsProxy->m_pControllerObject == nullptr) return;
  const bool bBuilder = isBuilder();
  if (bSwimming && !bBuilder) {
    // The value tick stored last. Only its sign is used here.
    const float fVertical = m_controllerInput.fVerticalInput;
    if (std::abs(fVertical) >= 1.1920929e-07f) {
      // Adds one unit up or down and normalises again: ahead and up, (0, 1, 0) becomes (0, 0.71,
      // 0.71).
      direction.z += fVertical / std::abs(fVertical);
      direction = glm::normalize(direction);
    }
    // A swimmer at the surface only goes down when pointing more than 45 degrees down.
    if (!bDiving) {
      // Upward movement is cut first and then a shallow descent, so looking slightly down while
      // swimming does not make the character dive.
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
    // Seated and tumbling characters have returned above, so this cannot switch on a controller
    // that tick keeps off for them.
    m_pController->setEnabled(true);
  }
}

Vec3 Character::getActiveBodyPosition() const {
  return (m_uStateFlags & kTumblingFlag) != 0 ? m_tumble.position : getWorldPosition();
}

bool Character::isControlledBy(uint64_t uUserId) const {
  // A player's own character passes without a distance test.
  if (m_bIsPlayer) return true;
  const std::shared_ptr<Character> pPlayer =
      g_rigworkCharacterManager ? g_rigworkCharacterManager->getPlayerCharacterOfUser(uUserId) : nullptr;
  if (!pPlayer) return false;
  const Vec3 offset = pPlayer->getActiveBodyPosition() - getActiveBodyPosition();
  // Compared as squares to save the root: 1024 is 32 * 32, so the user's character must be closer
  // than 32 units. Active body positions are used, so a tumbling character counts where its body
  // lies.
  return offset.x * offset.x + offset.y * offset.y + offset.z * offset.z < 1024.0f;
}

Vec3 Character::getDirection() const {
  // (0, 1, 0) about +x by the pitch: (0, cos p, sin p); then about +z by the yaw.
  const float fCosPitch = std::cos(m_fPitch), fSinPitch = std::sin(m_fPitch);
  const float fCosYaw = std::cos(m_fYaw), fSinYaw = std::sin(m_fYaw);
  return Vec3(-fSinYaw * fCosPitch, fCosYaw * fCosPitch, fSinPitch);
}

void Character::setNameTag(const NameTag& tag) {
  const NameTag& old = m_nameTag;
  const bool bSame = tag.sText == old.sText && tag.bRequireLineOfSight == old.bRequireLineOfSight &&
                     tag.colour.r == old.colour.r && tag.colour.g == old.colour.g &&
                     tag.colour.b == old.colour.b && tag.colour.a == old.colour.a &&
                     std::abs(tag.fRenderDistance - old.fRenderDistance) < 1e-7f &&
                     std::abs(tag.fFadeRange - old.fFadeRange) < 1e-7f;
  // Setting the same tag again must not raise the revision, which counts real changes. The two
  // distances are compared with a small tolerance.
  if (bSame) return;
  m_nameTag = tag;
  ++m_iNameTagRevision;
}

namespace {

// The yaw a character takes to look along the seat's +y axis (its direction is (-sin, cos) in the
// horizontal plane); 0 for an axis that stands upright.
float yawOfSeat(const btTransform& seat) {
  const btVector3 forward = seat.getBasis().getColumn(1);
  if (forward.x() * forward.x() + forward.y() * forward.y() < 1e-12f) return 0.0f;
  // A seat whose +y points along (-1, 0) gives atan2(1, 0) = pi/2, and a character with that yaw
  // looks along (-sin, cos) = (-1, 0).
  return std::atan2(-float(forward.x()), float(forward.y()));
}

bool seatTransformOf(ControllerBase& controller, btTransform& seat) {
  const CharacterSeatHooks& hooks = getCharacterSeatHooks();
  return hooks.fnSeatTransform && hooks.fnSeatTransform(controller, seat);
}

} // namespace

// Moves at once, unlike requestTeleport, and does not test the world's bounds or the ground. The
// smoothed yaw is set as well, so that the view does not swing round from the old direction. Bad
// numbers are refused before anything changes.
bool Character::moveTo(const Vec3& position, float fYaw) {
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z) ||
      !std::isfinite(fYaw))
    return false;
  m_position = position;
  m_fYaw = m_fSmoothYaw = fYaw;
  setProxyPosition(position);
  return true;
}

bool Character::updateInteractableLock(const std::shared_ptr<ControllerBase>& pController, bool bCameraSeat,
                                       bool bSeat) {
  if (!pController) {
    // The seat and the seated flag are taken before both are cleared, as they are needed to place
    // the character beside its former seat.
    std::shared_ptr<ControllerBase> pSeat = m_pLockingInteractable.lock();
    const bool bWasSeated = m_bSeated;
    m_pLockingInteractable.reset();
    m_bSeated = false;
    btTransform seat;
    if (pSeat && bWasSeated && seatTransformOf(*pSeat, seat)) {
      const btVector3 o = seat.getOrigin();
      // Getting up puts the character 1 unit above the seat, looking the seat's way. This must
      // precede takeSeatVelocity, which reads the new position.
      moveTo(Vec3(float(o.x()), float(o.y()), float(o.z()) + 1.0f), yawOfSeat(seat));
      btVector3 linear(0, 0, 0), angular(0, 0, 0);
      const CharacterSeatHooks& hooks = getCharacterSeatHooks();
      if (hooks.fnSeatBodyVelocity && hooks.fnSeatBodyVelocity(*pSeat, linear, angular))
        takeSeatVelocity(linear, angular, o);
    }
    return true;
  }
  // One lock at a time, of either kind. A locked part that no longer exists leaves an expired
  // pointer and does not block a new lock.
  if (!m_pLockingInteractable.expired() || m_iLockingHarvestableId != -1) return false;
  // A builder may lock onto a part, but not sit in it.
  if (m_uidCharacterType == kBuilderType && bSeat && !bCameraSeat) return false;
  m_pLockingInteractable = pController;
  // A camera seat locks the character without seating it: its body stays where it is and is not
  // moved to the seat.
  m_bSeated = bSeat && !bCameraSeat;
  btTransform seat;
  if (m_bSeated && seatTransformOf(*pController, seat)) {
    const btVector3 o = seat.getOrigin();
    moveTo(Vec3(float(o.x()), float(o.y()), float(o.z())), yawOfSeat(seat));
  }
  return true;
}

bool Character::updateHarvestableLock(int32_t iHarvestableId) {
  if (iHarvestableId < 0) {
    btTransform seat;
    const btCollisionObject* seatObject = nullptr;
    // Read before the id is cleared, because kinematicSeatTransform finds the harvestable by it.
    // False also covers a harvestable that is gone; the lock is then released without moving the
    // character.
    const bool bWasSeated = m_bSeated && kinematicSeatTransform(seat, false, &seatObject);
    m_iLockingHarvestableId = -1;
    m_bSeated = false;
    if (bWasSeated) {
      const btVector3 o = seat.getOrigin();
      // Unlike getting up from a part, the character keeps its own yaw here.
      moveTo(Vec3(float(o.x()), float(o.y()), float(o.z()) + 1.0f), m_fYaw);
      // upcast returns null for an object that is not a rigid body, and then no speed is carried
      // over.
      if (const btRigidBody* pBody = btRigidBody::upcast(seatObject))
        takeSeatVelocity(pBody->getLinearVelocity(), pBody->getAngularVelocity(), o);
    }
    return true;
  }
  if (m_iLockingHarvestableId != -1 || m_uidCharacterType == kBuilderType) return false;
  m_iLockingHarvestableId = iHarvestableId;
  // The character is not moved here; updateVelocity takes it to the seat's position.
  m_bSeated = true;
  return true;
}

void Character::takeSeatVelocity(const btVector3& linear, const btVector3& angular,
                                 const btVector3& seatPosition) {
  // Expects the character to be already at its place beside the seat, since the distance to the
  // seat enters the result.
  const Vec3 position = getWorldPosition();
  // The speed of a point on a turning body: its linear velocity plus spin cross arm. With a spin
  // of (2, 0, 0) and the character 1 unit above the seat, the second term is (0, -2, 0).
  const btVector3 v = linear + angular.cross(btVector3(position.x, position.y, position.z) - seatPosition);
  m_velocity = Vec3(float(v.x()), float(v.y()), float(v.z()));
  if (!m_pController) return;
  m_pController->setEnabled(true);
  m_pController->m_groundVelocity = v;
  m_pController->m_totalVelocity = v;
  // Its ground flag is still the one from before it sat down: getting up it is in the air, where
  // the carried speed is kept until it lands.
  m_pController->m_bOnGround = false;
}

bool Character::kinematicSeatTransform(btTransform& seat, bool bDrawn,
                                       const btCollisionObject** ppObject) const {
  if (m_iLockingHarvestableId < 0) return false;
  const ProxyResolver& harvestables = getProxyResolver(PhysicsProxyType::Harvestable);
  const PhysicsProxy* pProxy =
      harvestables.fnFind ? harvestables.fnFind(uint32_t(m_iLockingHarvestableId)) : nullptr;
  if (!pProxy) return false;
  // The drawn copy is for placing what a frame shows, the dynamics body for what a tick computes.
  // On failure seat and ppObject are left unwritten.
  const btCollisionObject* pObject =
      bDrawn ? pProxy->m_pInterpolatedRaycastCollisionObject : pProxy->m_pDynamicsWorldRigidBody;
  if (!pObject) return false;
  seat = pObject->getWorldTransform();
  if (ppObject) *ppObject = pObject;
  return true;
}

void Character::addContact(uint8_t uKind, int32_t iBodyId) {
  // The mutex lets contacts be added while another thread reads or takes them. Being a set, it
  // keeps a repeated contact once.
  std::lock_guard<std::mutex> lock(m_contactMutex);
  m_setContacts.emplace(uKind, iBodyId);
}

std::set<Character::Contact> Character::getContacts() const {
  std::lock_guard<std::mutex> lock(m_contactMutex);
  // The copy is made while the lock is held, so the caller can go through it without the mutex.
  return m_setContacts;
}

void Character::clearContacts() {
  std::lock_guard<std::mutex> lock(m_contactMutex);
  m_setContacts.clear();
}

std::set<Character::Contact> Character::takeContacts() {
  std::set<Contact> setTaken;
  std::lock_guard<std::mutex> lock(m_contactMutex);
  // Reading and emptying happen under one lock. With getContacts followed by clearContacts, a
  // contact added between the two calls would be lost.
  setTaken.swap(m_setContacts);
  return setTaken;
}

void Character::sendEvent(int32_t iCharacterId, std::string_view name) {
  if (!SharedCore::isServer() || g_rigworkMessageManager == nullptr) return;
  // The length travels as one byte, so a name of 300 characters is sent as its first 255. The
  // length is written before the bytes so that a reader knows how many follow; an empty name sends
  // the length 0 alone.
  const uint8_t uLength = uint8_t(std::min<size_t>(name.size(), 255));
  BitStream payload;
  payload.Write(iCharacterId);
  payload.Write(uLength);
  if (uLength > 0) payload.WriteBytes(name.data(), uLength);
  g_rigworkMessageManager->sendToAll(MessageManager::CharacterEvent, payload);
}

// Sends this character's id and one byte. Unlike sendEvent it does not ask whether this is the
// server, only whether a message manager exists.
void Character::sendClientEvent(uint8_t uValue) const {
  if (g_rigworkMessageManager == nullptr) return;
  BitStream payload;
  payload.Write(getId());
  payload.Write(uValue);
  g_rigworkMessageManager->sendToAll(MessageManager::Character, payload);
}
