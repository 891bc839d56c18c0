#include "character/Character.h"

#include "body/CharacterPhysicsProxy.h"
#include "core/Assert.h"
#include "network/SharedCore.h"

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
}

void Character::setInput(const CharacterInput& input) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  m_input.uFlags = uint8_t((m_input.uFlags & CharacterInput::kHostFlags) | (input.uFlags & ~CharacterInput::kHostFlags));
  m_input.fMoveAngle = input.fMoveAngle;
  m_input.fYaw = input.fYaw;
  m_input.fPitch = input.fPitch;
  if (m_uOwnerUserId != g_localUserId) {
    m_fYaw = input.fYaw;
    m_fPitch = input.fPitch;
  }
}

Vec3 Character::getWorldPosition() const {
  if (!m_pPhysicsProxy) return m_position;
  const btVector3& p = m_pPhysicsProxy->m_position;
  return Vec3(p.x(), p.y(), p.z());
}

void Character::updateTumble(double /*dFrameSeconds*/, uint32_t uTickCounter, uint32_t uTicks, float fLeftover) {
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
