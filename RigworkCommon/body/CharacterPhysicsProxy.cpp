#include "body/CharacterPhysicsProxy.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

CharacterPhysicsProxy::CharacterPhysicsProxy() = default;

CharacterPhysicsProxy::~CharacterPhysicsProxy() {
  delete m_pControllerObject;
  delete m_pTumbleBody;
  delete m_pTickRaycastCollisionObject2;
  delete m_pInterpolatedRaycastCollisionObject2;
}
