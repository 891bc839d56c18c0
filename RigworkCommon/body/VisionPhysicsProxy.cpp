/*
 * Builds a contact-free box whose z scale carries the sensor's range and hangs it on the proxy's
 * tick ray-cast object, with the proxy itself as user pointer.
 */
#include "body/VisionPhysicsProxy.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>

#include <algorithm>

VisionPhysicsProxy::VisionPhysicsProxy(uint16_t uWorldId, uint32_t uSensorId, uint32_t uRange) {
  m_uWorldId = uWorldId;
  m_iObjectId = static_cast<int32_t>(uSensorId);
  m_pBoxShape = new btBoxShape(btVector3(0.125f, 0.125f, 0.125f));
  setRange(uRange);
  auto* pObject = new btCollisionObject();
  pObject->setCollisionShape(m_pBoxShape);
  pObject->setCollisionFlags(pObject->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE |
                             btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT);
  pObject->setUserPointer(this);
  m_pTickRaycastCollisionObject = pObject;
}

VisionPhysicsProxy::~VisionPhysicsProxy() {
  deleteObjects();
  delete m_pBoxShape;
}

void VisionPhysicsProxy::setRange(uint32_t uRange) {
  // The scale replaces the previous one, so repeated calls do not accumulate; range 8 gives a z
  // half extent of 0.125 * 8 = 1 m.
  m_pBoxShape->setLocalScaling(btVector3(1.0f, 1.0f, static_cast<btScalar>(std::max<uint32_t>(uRange, 1))));
}
