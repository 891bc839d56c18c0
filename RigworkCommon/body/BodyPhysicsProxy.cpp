#include "body/BodyPhysicsProxy.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>

namespace {
constexpr float kTickSeconds = 0.025f;

btCollisionObject* newRaycastCopy(btCollisionShape* pShape, const btTransform& frame, void* pUser) {
  auto* pObject = new btCollisionObject();
  pObject->setCollisionShape(pShape);
  pObject->setWorldTransform(frame);
  pObject->setUserPointer(pUser);
  return pObject;
}
} // namespace

BodyPhysicsProxy::BodyPhysicsProxy(uint16_t uWorldId, int32_t iBodyId, btCollisionShape* pShape, float fMass,
                                   const btTransform& rigidBodyFrame, uint8_t uFlags,
                                   const btTransform& localFrame)
    : m_uFlags(uFlags), m_localFrame(localFrame) {
  m_uWorldId = uWorldId;
  m_iObjectId = iBodyId;
  const bool bDynamic = isDynamic() && fMass > 0.0f;
  if (!bDynamic) m_uFlags &= static_cast<uint8_t>(~BodyPhysicsProxyFlags::Dynamic);
  btVector3 inertia(0, 0, 0);
  if (bDynamic) pShape->calculateLocalInertia(fMass, inertia);
  btRigidBody::btRigidBodyConstructionInfo info(bDynamic ? fMass : 0.0f, nullptr, pShape, inertia);
  info.m_startWorldTransform = rigidBodyFrame;
  m_pDynamicsWorldRigidBody = new btRigidBody(info);
  m_pDynamicsWorldRigidBody->setUserPointer(this);
  if (isKinematic()) {
    m_pDynamicsWorldRigidBody->setCollisionFlags(m_pDynamicsWorldRigidBody->getCollisionFlags() |
                                                 btCollisionObject::CF_KINEMATIC_OBJECT);
    m_pDynamicsWorldRigidBody->setActivationState(DISABLE_DEACTIVATION);
  }
  m_pTickRaycastCollisionObject = newRaycastCopy(pShape, rigidBodyFrame, this);
  m_pInterpolatedRaycastCollisionObject = newRaycastCopy(pShape, rigidBodyFrame, this);
}

BodyPhysicsProxy::~BodyPhysicsProxy() = default;

int32_t BodyPhysicsProxy::getCollisionGroup() const {
  return isDynamic() ? CollisionFilter::DynamicBody : CollisionFilter::StaticBody;
}

int32_t BodyPhysicsProxy::getCollisionMask() const { return isDynamic() ? 59311 : 24621; }

void BodyPhysicsProxy::applyImpulse(const btVector3& impulse, const btVector3& relativePoint) {
  btRigidBody* pBody = m_pDynamicsWorldRigidBody;
  if (!pBody || pBody->getInvMass() == 0.0f) return;
  const btVector3 linear = impulse * pBody->getLinearFactor();
  pBody->setLinearVelocity(pBody->getLinearVelocity() + linear * pBody->getInvMass());
  if ((m_uFlags & BodyPhysicsProxyFlags::IgnoreTorque) == 0) {
    pBody->applyTorqueImpulse(relativePoint.cross(linear));
  }
  pBody->activate();
}

void BodyPhysicsProxy::interpolate(double /*dFrameSeconds*/, uint32_t /*uTickCounter*/, uint32_t uTicks,
                                   float fLeftover) {
  btRigidBody* pBody = m_pDynamicsWorldRigidBody;
  if (!pBody) return;
  ++m_uInterpolationCount;
  if (uTicks > 0 && m_pTickRaycastCollisionObject) {
    m_pTickRaycastCollisionObject->setWorldTransform(pBody->getWorldTransform());
  }
  if (!m_pInterpolatedRaycastCollisionObject) return;
  if (isDynamic() || isKinematic()) {
    btTransform drawn;
    btTransformUtil::integrateTransform(
        pBody->getInterpolationWorldTransform(), pBody->getInterpolationLinearVelocity(),
        pBody->getInterpolationAngularVelocity(), fLeftover - kTickSeconds, drawn);
    m_pInterpolatedRaycastCollisionObject->setWorldTransform(drawn);
  } else {
    m_pInterpolatedRaycastCollisionObject->setWorldTransform(pBody->getWorldTransform());
  }
}

btTransform BodyPhysicsProxy::getWorldMatrix() const {
  return m_pDynamicsWorldRigidBody->getWorldTransform() * m_localFrame;
}

btTransform BodyPhysicsProxy::computeBodyWorldMatrix() const {
  const btCollisionObject* pDrawn = m_pInterpolatedRaycastCollisionObject
                                        ? m_pInterpolatedRaycastCollisionObject
                                        : m_pDynamicsWorldRigidBody;
  return pDrawn->getWorldTransform() * m_localFrame;
}
