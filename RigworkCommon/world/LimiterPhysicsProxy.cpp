#include "world/LimiterPhysicsProxy.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace {
constexpr int kHiddenFromDebugDraw = 0x20; // btCollisionObject::CF_DISABLE_VISUALIZE_OBJECT
}

LimiterPhysicsProxy::LimiterPhysicsProxy(uint16_t uWorldId, const Vec3f& centre, const Vec3f& halfExtents)
    : m_pBox(std::make_unique<btBoxShape>(btVector3(halfExtents.x, halfExtents.y, halfExtents.z))) {
  m_uWorldId = uWorldId;
  btTransform frame = btTransform::getIdentity();
  frame.setOrigin(btVector3(centre.x, centre.y, centre.z));
  btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, m_pBox.get(), btVector3(0, 0, 0));
  auto* pBody = new btRigidBody(info);
  pBody->setWorldTransform(frame);
  pBody->setCollisionFlags(pBody->getCollisionFlags() | kHiddenFromDebugDraw);
  pBody->setUserPointer(this);
  auto makeObject = [&] {
    auto* pObject = new btCollisionObject();
    pObject->setCollisionShape(m_pBox.get());
    pObject->setWorldTransform(frame);
    pObject->setCollisionFlags(pObject->getCollisionFlags() | kHiddenFromDebugDraw);
    pObject->setUserPointer(this);
    return pObject;
  };
  m_pDynamicsWorldRigidBody = pBody;
  m_pTickRaycastCollisionObject = makeObject();
  m_pInterpolatedRaycastCollisionObject = makeObject();
}

LimiterPhysicsProxy::~LimiterPhysicsProxy() {
  // The objects use the box: they go before it.
  delete m_pDynamicsWorldRigidBody;
  delete m_pTickRaycastCollisionObject;
  delete m_pInterpolatedRaycastCollisionObject;
  m_pDynamicsWorldRigidBody = nullptr;
  m_pTickRaycastCollisionObject = nullptr;
  m_pInterpolatedRaycastCollisionObject = nullptr;
}
