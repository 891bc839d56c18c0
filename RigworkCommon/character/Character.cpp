#include "character/Character.h"

#include "body/CharacterPhysicsProxy.h"
#include "character/CharacterDefinition.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/net/SharedCore.h"

#include <cmath>

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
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

Vec3 Character::getActiveBodyPosition() const {
  constexpr uint8_t kTumbling = 0x20;
  return (m_uStateFlags & kTumbling) != 0 ? m_tumble.position : getWorldPosition();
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
