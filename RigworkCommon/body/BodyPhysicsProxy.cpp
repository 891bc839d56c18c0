/*
 * Wraps a body's Bullet rigid body together with two raycast copies of it: one follows the last
 * tick, the other the pose predicted for the current frame. After stepping, updateAfterStep
 * refreshes both copies and fades out any running network correction. applyReceivedState starts
 * such a correction: the simulated body jumps to the received state at once, while the drawn pose
 * glides there from where it was. The two methods share the correction's start pose, tick, time
 * left and weight. The matrix getters read the simulated, tick and drawn poses and append
 * m_localOffset.
 */
#include "body/BodyPhysicsProxy.h"

#include "body/CompoundTreeQuery.h"
#include "body/JointPhysicsProxy.h"
#include "core/Assert.h"
#include "core/memory/MemoryManager.h"
#include "core/net/SharedCore.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransformUtil.h>

namespace {
constexpr float kTickSeconds = 0.025f;

// The copy borrows the shape, so the shape must outlive it; the caller owns the returned object.
// The user pointer leads from a ray hit back to the proxy.
btCollisionObject* newRaycastCopy(btCollisionShape* pShape, const btTransform& frame, void* pUser) {
  auto* pObject = new btCollisionObject();
  pObject->setCollisionShape(pShape);
  pObject->setWorldTransform(frame);
  pObject->setUserPointer(pUser);
  return pObject;
}
} // namespace

// A body is dynamic only with both the Dynamic flag and a mass above zero; otherwise the flag is
// cleared, so that the collision filters agree with the zero mass Bullet is given. All three
// objects share pShape.
BodyPhysicsProxy::BodyPhysicsProxy(uint16_t uWorldId, int32_t iBodyId, btCollisionShape* pShape, float fMass,
                                   const btTransform& rigidBodyFrame, uint8_t uFlags,
                                   const btTransform& localFrame)
    : m_uFlags(uFlags), m_localOffset(localFrame) {
  m_uWorldId = uWorldId;
  m_iObjectId = iBodyId;
  const bool bDynamic = isDynamic() && fMass > 0.0f;
  if (!bDynamic) m_uFlags &= ~BodyPhysicsProxyFlags::Dynamic;
  btVector3 inertia(0, 0, 0);
  if (bDynamic) pShape->calculateLocalInertia(fMass, inertia);
  btRigidBody::btRigidBodyConstructionInfo info(bDynamic ? fMass : 0.0f, nullptr, pShape, inertia);
  // Bullet uses this start transform because the construction info carries no motion state.
  info.m_startWorldTransform = rigidBodyFrame;
  m_pDynamicsWorldRigidBody = new btRigidBody(info);
  m_pDynamicsWorldRigidBody->setUserPointer(this);
  if (isKinematic()) {
    m_pDynamicsWorldRigidBody->setCollisionFlags(m_pDynamicsWorldRigidBody->getCollisionFlags() |
                                                 btCollisionObject::CF_KINEMATIC_OBJECT);
    // Bullet would otherwise put a resting kinematic body to sleep, though it is moved from
    // outside the solver.
    m_pDynamicsWorldRigidBody->setActivationState(DISABLE_DEACTIVATION);
  }
  m_pTickRaycastCollisionObject = newRaycastCopy(pShape, rigidBodyFrame, this);
  m_pInterpolatedRaycastCollisionObject = newRaycastCopy(pShape, rigidBodyFrame, this);
}

// Makes no Bullet objects, so getWorldMatrix, which dereferences the rigid body unchecked, must
// wait until one is set.
BodyPhysicsProxy::BodyPhysicsProxy(int32_t iBodyId, int32_t iCreationId, uint16_t uWorldId)
    : m_localOffset(btTransform::getIdentity()), m_iCreationId(iCreationId) {
  m_uWorldId = uWorldId;
  m_iObjectId = iBodyId;
}

std::shared_ptr<BodyPhysicsProxy> newBodyPhysicsProxy(const char* szFile, int iLine, int32_t iBodyId,
                                                      int32_t iCreationId, uint16_t uWorldId) {
  return MemoryManager::allocateShared<BodyPhysicsProxy>(szFile, iLine, iBodyId, iCreationId, uWorldId);
}

void BodyPhysicsProxy::setBodyJointProxy(std::unique_ptr<BodyJointPhysicsProxy> pProxy) {
  m_pBodyJointProxy = std::move(pProxy);
  // A plain pointer to what m_pBodyJointProxy owns, renewed with it so that updateAfterStep never
  // reads a replaced proxy; null clears both.
  m_pJointPieceProxy = m_pBodyJointProxy.get();
}

BodyPhysicsProxy::~BodyPhysicsProxy() {
  m_pBodyJointProxy.reset();
  // The objects go first: they still point at the compound and its pooled children.
  delete m_pDynamicsWorldRigidBody;
  delete m_pTickRaycastCollisionObject;
  delete m_pInterpolatedRaycastCollisionObject;
  m_pDynamicsWorldRigidBody = nullptr;
  m_pTickRaycastCollisionObject = m_pInterpolatedRaycastCollisionObject = nullptr;
  m_pDynamicsCompoundShape.reset();
  m_pCompoundShape.reset();
  // Pooled shapes go back only now that the compounds referring to them are gone. The manager may
  // be null, in which case this step is skipped.
  if (g_rigworkShapeCollisionManager)
    for (const PooledCollisionShape& handle : m_pooledShapes)
      g_rigworkShapeCollisionManager->releaseShape(handle);
}

int32_t BodyPhysicsProxy::getCollisionGroup() const {
  return isDynamic() ? CollisionFilter::DynamicBody : CollisionFilter::StaticBody;
}

int32_t BodyPhysicsProxy::getCollisionMask() const { return isDynamic() ? 59311 : 24621; }

// The impulse is in world axes, and relativePoint runs from the centre of mass. An impulse of 10
// on an inverse mass of 0.5 adds 5 to the velocity. While applyReceivedState holds a sleeping
// body's linear factor at zero, both the push and the torque derived from it come out as zero.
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

void BodyPhysicsProxy::updateAfterStep(float fFrameSeconds, uint32_t uTick, uint32_t uTicksThisFrame,
                                       float fLeftover) {
  btRigidBody* pBody = m_pDynamicsWorldRigidBody;
  if (!pBody) return;
  ++m_uInterpolationCount;
  // Tick copies and tick velocities move only when a step ran, so between ticks they keep the
  // state of the last one.
  if (uTicksThisFrame != 0) {
    if (m_pJointPieceProxy && m_pJointPieceProxy->m_pTickRaycastCollisionObject) {
      m_pJointPieceProxy->m_pTickRaycastCollisionObject->setWorldTransform(pBody->getWorldTransform());
    }
    m_tickLinearVelocity = pBody->getLinearVelocity();
    m_tickAngularVelocity = pBody->getAngularVelocity();
    if (m_pTickRaycastCollisionObject) {
      m_pTickRaycastCollisionObject->setWorldTransform(pBody->getWorldTransform());
      if (btRigidBody* pTickBody = btRigidBody::upcast(m_pTickRaycastCollisionObject)) {
        if ((m_uFlags & (BodyPhysicsProxyFlags::Dynamic | BodyPhysicsProxyFlags::Kinematic)) == 0) {
          RW_ASSERT_TEXT("m_flags.test( BodyPhysicsProxyFlags::Dynamic | BodyPhysicsProxyFlags::Kinematic )");
        }
        pTickBody->setLinearVelocity(m_tickLinearVelocity);
        pTickBody->setAngularVelocity(m_tickAngularVelocity);
      }
    }
  }

  // Tick 0 means no correction is running. The time left shrinks by frame time, not by ticks, and
  // the weight falls linearly with it to exactly 0 at the end.
  if (m_uCorrectionTick != 0) {
    if (m_fCorrectionTimeLeft > fFrameSeconds) {
      m_fCorrectionTimeLeft -= fFrameSeconds;
    } else {
      m_uCorrectionTick = 0;
      m_fCorrectionTimeLeft = 0.0f;
    }
    m_fCorrectionWeight = m_fCorrectionTimeLeft * kCorrectionWeightPerSecond;
  }

  if (!m_pInterpolatedRaycastCollisionObject) return;
  const int iState = pBody->getActivationState();
  // Off the server this is always true, so a dynamic body there is predicted and blended even
  // while it sleeps.
  const bool bAwake = !SharedCore::isServer() || (iState != ISLAND_SLEEPING && iState != DISABLE_SIMULATION);
  m_visualOffset = btTransform::getIdentity();
  if (!((isDynamic() && bAwake) || isKinematic())) {
    m_pInterpolatedRaycastCollisionObject->setWorldTransform(pBody->getWorldTransform());
    return;
  }
  // Drawing runs up to one tick behind the simulation: a leftover of 0.010 s gives -0.015 s, which
  // integrates the pose backwards.
  const float fAhead = fLeftover - kTickSeconds;
  btTransform predicted;
  btTransformUtil::integrateTransform(pBody->getInterpolationWorldTransform(),
                                      pBody->getInterpolationLinearVelocity(),
                                      pBody->getInterpolationAngularVelocity(), fAhead, predicted);
  m_pInterpolatedRaycastCollisionObject->setWorldTransform(predicted);

  if (m_fCorrectionWeight > 0.0f) {
    // Carries the start pose along with the body's present velocity, so that the blend runs
    // between two moving poses. From correction tick 101 to tick 103 that is 2 * 0.025 = 0.05 s.
    // The signed cast turns a tick that lies behind into a negative step instead of a huge one.
    if (uTick != m_uCorrectionTick) {
      btTransform advanced;
      btTransformUtil::integrateTransform(m_correctionStart, pBody->getLinearVelocity(),
                                          pBody->getAngularVelocity(),
                                          float(int32_t(uTick - m_uCorrectionTick)) * kTickSeconds, advanced);
      m_correctionStart = advanced;
      m_uCorrectionTick = uTick;
    }
    btTransform from;
    btTransformUtil::integrateTransform(m_correctionStart, pBody->getInterpolationLinearVelocity(),
                                        pBody->getInterpolationAngularVelocity(), fAhead, from);
    m_blendedTransform.setRotation(
        slerpQuaternion(predicted.getRotation(), from.getRotation(), m_fCorrectionWeight));
    m_blendedTransform.setOrigin(predicted.getOrigin() +
                                 (from.getOrigin() - predicted.getOrigin()) * m_fCorrectionWeight);
    // The world-space transform that takes the predicted pose to the drawn one; it stays identity
    // when nothing is blended.
    m_visualOffset = m_blendedTransform * predicted.inverse();
  }
}

void BodyPhysicsProxy::applyReceivedState(uint32_t uTick, const btTransform& receivedIn,
                                          const btVector3& linearVelocity, const btVector3& angularVelocity,
                                          bool bAwake) {
  btRigidBody* pBody = m_pDynamicsWorldRigidBody;
  if (!pBody) return;
  const btTransform current = pBody->getWorldTransform();
  // The tick m_correctionStart stands at, not the tick the blend ends on.
  const uint32_t uEnd = m_uCorrectionTick;
  if (uEnd == 0 || m_fCorrectionWeight <= 0.0f) {
    m_correctionStart = current;
  } else {
    // A correction is still blending out: start the new one from the pose drawn now, so that a
    // second state within 0.15 s does not jump back to where the first one started.
    btTransform seen = m_correctionStart;
    // Brings the old start pose to tick uTick + 1, the tick stored below: from 101, a state for
    // tick 104 moves it 4 ticks, or 0.1 s.
    if (uTick + 1 != uEnd) {
      btTransformUtil::integrateTransform(m_correctionStart, pBody->getLinearVelocity(),
                                          pBody->getAngularVelocity(),
                                          float(int32_t(uTick - uEnd + 1)) * kTickSeconds, seen);
    }
    btTransform ahead;
    btTransformUtil::integrateTransform(current, pBody->getLinearVelocity(), pBody->getAngularVelocity(),
                                        kTickSeconds, ahead);
    m_correctionStart.setRotation(
        slerpQuaternion(ahead.getRotation(), seen.getRotation(), m_fCorrectionWeight));
    m_correctionStart.setOrigin(ahead.getOrigin() +
                                (seen.getOrigin() - ahead.getOrigin()) * m_fCorrectionWeight);
  }
  // The weight keeps its old value until the next updateAfterStep derives it from this time, so
  // the drawn matrix does not change in between.
  m_fCorrectionTimeLeft = kCorrectionSeconds;
  m_uCorrectionTick = uTick + 1;
  m_uLastAppliedTick = uTick;

  btTransform received = receivedIn;
  // Such a body takes the received position but keeps its own rotation; the received one is only
  // stored. m_correctionTransform below is then a pure translation.
  if (m_uFlags & BodyPhysicsProxyFlags::ClientControlled) {
    m_receivedRotation = received.getRotation();
    received.setRotation(current.getRotation());
  }
  m_correctionTransform = received * current.inverse();
  // Velocities must be set before the transform: setCenterOfMassTransform copies them into the
  // interpolation velocities that updateAfterStep predicts with.
  pBody->setLinearVelocity(linearVelocity);
  pBody->setAngularVelocity(angularVelocity);
  pBody->setCenterOfMassTransform(received);

  if (bAwake) {
    pBody->activate(true);
    pBody->setLinearFactor(btVector3(1, 1, 1));
    pBody->setAngularFactor(btVector3(1, 1, 1));
    m_uFlags &= ~uint32_t(BodyPhysicsProxyFlags::Sleeping);
  } else {
    // Zero factors keep solver impulses from moving the body until an awake state restores them to
    // 1.
    pBody->setActivationState(ISLAND_SLEEPING);
    pBody->setLinearFactor(btVector3(0, 0, 0));
    pBody->setAngularFactor(btVector3(0, 0, 0));
    m_uFlags |= BodyPhysicsProxyFlags::Sleeping;
  }
}

// Follows the shorter arc: a negative cosine flips the sign of q1's share, as q and -q are the
// same rotation. At a cosine of 0 and t = 0.5 both shares are sin 45 / sin 90 = 0.707. Nearly
// parallel inputs return q0, since the sine would approach zero as a divisor. Neither input may
// have zero length.
btQuaternion slerpQuaternion(const btQuaternion& q0, const btQuaternion& q1, float t) {
  const btScalar fCos = q0.dot(q1) / btSqrt(q0.length2() * q1.length2());
  if (btFabs(fCos) >= btScalar(0.9999999)) return q0;
  const btScalar fTheta = btAcos(btClamped(btFabs(fCos), btScalar(-1), btScalar(1)));
  const btScalar fSin = btSin(fTheta);
  const btScalar fTheta1 = fCos >= 0 ? fTheta : -fTheta;
  const btScalar f0 = btSin((btScalar(1) - t) * fTheta) / fSin;
  const btScalar f1 = btSin(t * fTheta1) / fSin;
  return btQuaternion(q0.x() * f0 + q1.x() * f1, q0.y() * f0 + q1.y() * f1, q0.z() * f0 + q1.z() * f1,
                      q0.w() * f0 + q1.w() * f1);
}

const btQuaternion& identityQuat() {
  static const btQuaternion s_identity(0, 0, 0, 1);
  return s_identity;
}

// m_localOffset goes on the right because it maps the body's grid frame into the rigid body's
// frame.
btTransform BodyPhysicsProxy::getWorldMatrix() const {
  return m_pDynamicsWorldRigidBody->getWorldTransform() * m_localOffset;
}

btTransform BodyPhysicsProxy::getTickWorldMatrix() const {
  if (!m_pTickRaycastCollisionObject) return getWorldMatrix();
  return m_pTickRaycastCollisionObject->getWorldTransform() * m_localOffset;
}

// While a correction has weight, the drawn pose is the blend and not the interpolated raycast
// copy, which holds the bare prediction.
btTransform BodyPhysicsProxy::computeBodyWorldMatrix() const {
  if (m_fCorrectionWeight > 0.0f) return m_blendedTransform * m_localOffset;
  const btCollisionObject* pDrawn = m_pInterpolatedRaycastCollisionObject
                                        ? m_pInterpolatedRaycastCollisionObject
                                        : m_pDynamicsWorldRigidBody;
  return pDrawn->getWorldTransform() * m_localOffset;
}

// localPoint is in the body's grid frame. Returns the first match in tree order, not the nearest,
// so a point close to two children may yield either; -1 when none fits or there is no tree.
int32_t BodyPhysicsProxy::findShapeIndexAt(const btVector3& localPoint) const {
  // The per-shape compound a dynamic body or ghost owns, else the body's own compound a static
  // body's objects share.
  const btCompoundShape* pCompound = m_pCompoundShape.get();
  if (!pCompound && m_pTickRaycastCollisionObject && m_pTickRaycastCollisionObject->getCollisionShape() &&
      m_pTickRaycastCollisionObject->getCollisionShape()->isCompound())
    pCompound = static_cast<const btCompoundShape*>(m_pTickRaycastCollisionObject->getCollisionShape());
  if (!pCompound || !pCompound->getDynamicAabbTree()) return -1;
  // The compound's children stand in the rigid body's frame.
  const btVector3 point = m_localOffset * localPoint;
  const btVector3 margin(0.1f, 0.1f, 0.1f);
  std::vector<int32_t> vecFound;
  queryCompoundTree(pCompound->getDynamicAabbTree()->m_root, point - margin, point + margin, vecFound);
  // The tree holds the children's boxes in the compound's axes, which a dynamic body's principal
  // axes turn against the grid: a child counts only when the point lies within 0.1 m of its own box.
  for (int32_t iIndex : vecFound) {
    if (iIndex < 0 || iIndex >= pCompound->getNumChildShapes()) continue;
    btVector3 min, max;
    pCompound->getChildShape(iIndex)->getAabb(btTransform::getIdentity(), min, max);
    // Taken into the child's own frame, where its untransformed box applies: with a box reaching x
    // = 0.25, a point at 0.30 still counts, one at 0.40 does not.
    const btVector3 local = pCompound->getChildTransform(iIndex).invXform(point);
    if (local.x() >= min.x() - 0.1f && local.y() >= min.y() - 0.1f && local.z() >= min.z() - 0.1f &&
        local.x() <= max.x() + 0.1f && local.y() <= max.y() + 0.1f && local.z() <= max.z() + 0.1f)
      return iIndex;
  }
  return -1;
}
