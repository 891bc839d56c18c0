#include "body/AreaTrigger.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>

namespace {
btCollisionObject* newCopy(btCollisionShape* pShape, const btTransform& frame, void* pUser) {
  auto* pObject = new btCollisionObject();
  pObject->setCollisionShape(pShape);
  pObject->setWorldTransform(frame);
  pObject->setUserPointer(pUser);
  pObject->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
  return pObject;
}
} // namespace

AreaTrigger::AreaTrigger(uint32_t uId, uint16_t uWorldId, const Vec3& halfExtents, const Vec3& position,
                         int32_t iMask, bool bWithProxy)
    : m_position(position), m_uId(uId), m_u16WorldId(uWorldId), m_iMask(iMask) {
  m_pShape = std::make_unique<btBoxShape>(btVector3(halfExtents.x, halfExtents.y, halfExtents.z));
  btTransform frame = btTransform::getIdentity();
  frame.setOrigin(btVector3(position.x, position.y, position.z));
  m_pGhostObject = new btPairCachingGhostObject();
  m_pGhostObject->setCollisionShape(m_pShape.get());
  m_pGhostObject->setWorldTransform(frame);
  m_pGhostObject->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (bWithProxy) {
    m_pProxy = std::make_unique<AreaTriggerProxy>();
    m_pProxy->m_uWorldId = uWorldId;
    m_pProxy->m_iObjectId = static_cast<int32_t>(uId);
    m_pProxy->m_pTickRaycastCollisionObject = newCopy(m_pShape.get(), frame, m_pProxy.get());
    m_pProxy->m_pInterpolatedRaycastCollisionObject = newCopy(m_pShape.get(), frame, m_pProxy.get());
    m_pGhostObject->setUserPointer(m_pProxy.get());
  } else {
    m_pGhostObject->setUserPointer(nullptr);
  }
}

AreaTrigger::~AreaTrigger() {
  m_pProxy.reset();
  delete m_pGhostObject;
}

bool AreaTrigger::onProjectile(const ProjectileTriggerContact& contact) const {
  return m_onProjectile ? m_onProjectile(contact) : false;
}
