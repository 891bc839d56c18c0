#include "body/PhysicsProxy.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

PhysicsProxy::~PhysicsProxy() {
  delete m_pDynamicsWorldRigidBody;
  delete m_pTickRaycastCollisionObject;
  delete m_pInterpolatedRaycastCollisionObject;
}

PhysicsProxy* PhysicsProxy::fromObject(const btCollisionObject* pObject) {
  return pObject ? static_cast<PhysicsProxy*>(pObject->getUserPointer()) : nullptr;
}
