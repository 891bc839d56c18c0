/*
 * Manages the three collision objects of a proxy: adoptHiddenObjects takes over a body and builds
 * two ray-cast objects on its shape, fromObject leads from any of them back to the proxy, and
 * deleteObjects frees them.
 */
#include "body/PhysicsProxy.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

PhysicsProxy::~PhysicsProxy() { deleteObjects(); }

void PhysicsProxy::deleteObjects() {
  delete m_pDynamicsWorldRigidBody;
  delete m_pTickRaycastCollisionObject;
  delete m_pInterpolatedRaycastCollisionObject;
  // Cleared so that the destructor's second call, after a derived proxy has called this early,
  // deletes null pointers, which does nothing.
  m_pDynamicsWorldRigidBody = nullptr;
  m_pTickRaycastCollisionObject = nullptr;
  m_pInterpolatedRaycastCollisionObject = nullptr;
}

void PhysicsProxy::adoptHiddenObjects(btRigidBody* pBody, const btTransform& frame) {
  pBody->setWorldTransform(frame);
  pBody->setCollisionFlags(pBody->getCollisionFlags() | btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT);
  pBody->setUserPointer(this);
  auto makeObject = [&] {
    auto* pObject = new btCollisionObject();
    // The shape is shared with the body, so it must outlive all three objects.
    pObject->setCollisionShape(pBody->getCollisionShape());
    pObject->setWorldTransform(frame);
    pObject->setCollisionFlags(pObject->getCollisionFlags() | btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT);
    pObject->setUserPointer(this);
    return pObject;
  };
  m_pDynamicsWorldRigidBody = pBody;
  m_pTickRaycastCollisionObject = makeObject();
  m_pInterpolatedRaycastCollisionObject = makeObject();
}

PhysicsProxy* PhysicsProxy::fromObject(const btCollisionObject* pObject) {
  return pObject ? static_cast<PhysicsProxy*>(pObject->getUserPointer()) : nullptr;
}
