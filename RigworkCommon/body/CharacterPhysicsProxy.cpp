#include "body/CharacterPhysicsProxy.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

CharacterPhysicsProxy::~CharacterPhysicsProxy() {
  delete m_pControllerObject;
  delete m_pTumbleBody;
  delete m_pTickRaycastCollisionObject2;
  delete m_pInterpolatedRaycastCollisionObject2;
}
