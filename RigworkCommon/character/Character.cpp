#include "character/Character.h"

#include "body/CharacterPhysicsProxy.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>

namespace {
constexpr float kTickSeconds = 0.025f;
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
