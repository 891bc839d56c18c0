/*
 * Frees a character's collision objects on destruction; the shapes are members, which are
 * destroyed after the destructor body, so they are still there while the objects go.
 */
#include "body/CharacterPhysicsProxy.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

CharacterPhysicsProxy::CharacterPhysicsProxy() = default;

CharacterPhysicsProxy::~CharacterPhysicsProxy() {
  // The objects go before the shapes they carry.
  deleteObjects();
  delete m_pControllerObject;
  delete m_pTumbleBody;
  delete m_pTickRaycastCollisionObject2;
  delete m_pInterpolatedRaycastCollisionObject2;
}
