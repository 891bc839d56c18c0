/*
 * Builds a static box from a centre and half extents, gives its collision objects to the base
 * class and removes them before the box they use.
 */
#include "world/LimiterPhysicsProxy.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

LimiterPhysicsProxy::LimiterPhysicsProxy(uint16_t uWorldId, const Vec3f& centre, const Vec3f& halfExtents)
    : m_pBox(std::make_unique<btBoxShape>(btVector3(halfExtents.x, halfExtents.y, halfExtents.z))) {
  m_uWorldId = uWorldId;
  btTransform frame = btTransform::getIdentity();
  frame.setOrigin(btVector3(centre.x, centre.y, centre.z));
  btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, m_pBox.get(), btVector3(0, 0, 0));
  // The body refers to m_pBox, which the initialiser list has already made; mass 0 keeps it
  // static.
  adoptHiddenObjects(new btRigidBody(info), frame);
}

LimiterPhysicsProxy::~LimiterPhysicsProxy() {
  // The objects use the box: they go before it.
  deleteObjects();
}
