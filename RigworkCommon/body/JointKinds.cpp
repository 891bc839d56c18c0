// The physics side of the joint kinds: each kind's constraint between its two bodies, the motor
// step before each physics step and the measurement after it.
#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/memory/MemoryManager.h"
#include "effect/Effect.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofConstraint.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/ConstraintSolver/btSliderConstraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr float kCell = 0.25f;
constexpr float kTicksPerSecond = 40.0f;

btVector3 toBt(const Vec3i& v) { return btVector3(btScalar(v.x), btScalar(v.y), btScalar(v.z)); }
btVector3 cellCentre(const Vec3i& p) { return toBt(p) * kCell + btVector3(0.125f, 0.125f, 0.125f); }

// Basis with the given columns.
btMatrix3x3 fromColumns(const btVector3& c0, const btVector3& c1, const btVector3& c2) {
  return btMatrix3x3(c0.x(), c1.x(), c2.x(), c0.y(), c1.y(), c2.y(), c0.z(), c1.z(), c2.z());
}

btTransform endTransform(const Vec3i& pos, const Vec3i& zAxis, const Vec3i& xAxis) {
  const btVector3 z = toBt(zAxis), x = toBt(xAxis);
  return btTransform(fromColumns(x, z.cross(x), z), cellCentre(pos));
}

bool isUnitAxis(const Vec3i& v) { return std::abs(v.x) + std::abs(v.y) + std::abs(v.z) == 1; }

// Through the tracked allocation (Bullet's aligned allocator underneath, which throws when it
// fails): null after the allocator's line.
template <typename T, typename... Args> T* newConstraint(Args&&... args) {
  return MemoryManager::allocateSingle<T>(__FILE__, __LINE__, std::forward<Args>(args)...);
}

btScalar normalizeAngle(btScalar a) { return btNormalizeAngle(a); }

} // namespace

btTransform Joint::getLocalTransformA() const { return endTransform(m_posA, m_zAxisA, m_xAxisA); }

PartRenderRecord Joint::getRenderDescription() const {
  btTransform frame;
  if (!getLocalTransform(frame)) frame = getLocalTransformA();
  const btVector3& origin = frame.getOrigin();
  const btQuaternion q = frame.getRotation();
  PartRenderRecord record;
  record.uuid = m_uuid;
  record.position = Vec3(float(origin.x()), float(origin.y()), float(origin.z()));
  record.rotation = Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
  record.uColor = m_uColor;
  record.uKind = PartRenderRecord::Joint;
  return record;
}
btTransform Joint::getLocalTransformB() const { return endTransform(m_posB, m_zAxisB, m_xAxisB); }

float Joint::getCurrentLength(const btTransform& bodyA, const btTransform& bodyB) const {
  const btVector3 endA = bodyA * getLocalTransformA().getOrigin();
  const btVector3 endB = bodyB * getLocalTransformB().getOrigin();
  return float((endB - endA).dot(bodyA.getBasis() * toBt(m_zAxisA)));
}

std::shared_ptr<JointPhysicsProxy> Joint::createPhysicsProxy(BodyPhysicsProxy* pProxyA,
                                                             BodyPhysicsProxy* pProxyB) {
  if (!pProxyA || !pProxyB || !pProxyA->m_pDynamicsWorldRigidBody || !pProxyB->m_pDynamicsWorldRigidBody) {
    RW_ASSERT_TEXT(getJointType() == JointType_GenericRotational ? "pBodyPhysicsProxyA && pBodyPhysicsProxyB"
                                                                 : "bodyProxyA && bodyProxyB");
    return nullptr;
  }
  if (pProxyA == pProxyB || pProxyA->m_pDynamicsWorldRigidBody == pProxyB->m_pDynamicsWorldRigidBody) {
    RW_LOG_ERROR("Joint ", getId(), " refused: both ends are on body ", pProxyA->getBodyId());
    return nullptr;
  }
  if (pProxyA->m_uWorldId != pProxyB->m_uWorldId) {
    RW_LOG_ERROR("Joint ", getId(), " refused: its bodies are in worlds ", pProxyA->m_uWorldId, " and ",
                 pProxyB->m_uWorldId);
    return nullptr;
  }
  if (!isUnitAxis(m_zAxisA) || !isUnitAxis(m_xAxisA) || !isUnitAxis(m_zAxisB) || !isUnitAxis(m_xAxisB) ||
      toBt(m_zAxisA).dot(toBt(m_xAxisA)) != 0 || toBt(m_zAxisB).dot(toBt(m_xAxisB)) != 0) {
    RW_LOG_ERROR("Joint ", getId(), " refused: its axes are not two distinct grid axes");
    return nullptr;
  }
  const btTransform frameA = pProxyA->m_localOffset * getLocalTransformA();
  const btTransform frameB = pProxyB->m_localOffset * getLocalTransformB();
  btTypedConstraint* pConstraint =
      buildConstraint(*pProxyA->m_pDynamicsWorldRigidBody, *pProxyB->m_pDynamicsWorldRigidBody, frameA,
                      frameB, *pProxyA, *pProxyB);
  if (!pConstraint) return nullptr;
  std::shared_ptr<JointPhysicsProxy> pProxy = MemoryManager::allocateShared<JointPhysicsProxy>(
      __FILE__, __LINE__, pProxyA->m_uWorldId, int32_t(getId()), getRevision(), pConstraint);
  if (!pProxy) delete pConstraint; // reported by the allocator
  return pProxy;
}

std::shared_ptr<btCollisionShape> Joint::createCollisionShape(btTransform& outTransform) const {
  outTransform = getLocalTransformA();
  std::shared_ptr<btCollisionShape> pShape;
  try {
    switch (getJointType()) {
    case JointType_Rotational:
      pShape = std::make_shared<btCylinderShapeZ>(btVector3(0.121f, 0.121f, 0.011f));
      outTransform.setOrigin(outTransform.getOrigin() - toBt(m_zAxisA) * 0.114f);
      break;
    case JointType_Spring:
    case JointType_Piston:
      pShape = std::make_shared<btBoxShape>(btVector3(0.121f, 0.121f, 0.125f));
      break;
    default:
      return nullptr;
    }
  } catch (const std::bad_alloc&) {
    MemoryManager::logAllocationFailure(sizeof(btBoxShape), __FILE__, __LINE__);
    return nullptr;
  }
  pShape->setMargin(0.0f);
  pShape->setUserPointer(const_cast<Joint*>(this));
  return pShape;
}

// --- bearing ---

btTypedConstraint* RotationalJoint::buildConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA,
                                                    const btTransform& frameB, const BodyPhysicsProxy&,
                                                    const BodyPhysicsProxy&) {
  auto* pHinge = newConstraint<btHingeConstraint>(a, b, frameA, frameB, true);
  if (!pHinge) return nullptr;
  pHinge->setParam(BT_CONSTRAINT_CFM, 0.0f, -1);
  pHinge->setParam(BT_CONSTRAINT_STOP_CFM, 0.0f, -1);
  pHinge->setParam(BT_CONSTRAINT_STOP_ERP, 0.5f, -1);
  pHinge->enableFeedback(true);
  return pHinge;
}

namespace {
btHingeConstraint* hingeOf(const JointPhysicsProxy* pProxy) {
  if (!pProxy || !pProxy->m_pConstraint) return nullptr;
  if (pProxy->m_pConstraint->getConstraintType() != HINGE_CONSTRAINT_TYPE) {
    RW_ASSERT_TEXT("p->m_constraint->getConstraintType() == HINGE_CONSTRAINT_TYPE");
    return nullptr;
  }
  return static_cast<btHingeConstraint*>(pProxy->m_pConstraint.get());
}
} // namespace

void RotationalJoint::setMotorState(JointPhysicsProxy* pProxy) {
  btHingeConstraint* pHinge = hingeOf(pProxy);
  if (!pHinge) return;
  if (!m_bHasController) {
    pHinge->enableMotor(false);
    return;
  }
  m_bAnglePending = true;
  if (!isComplete()) {
    RW_ASSERT_TEXT("Trying to set motor state for incomplete joint.");
    return;
  }
  float fVelocity = float(m_appliedMotor.dTargetVelocity);
  const float fMaxImpulse = m_appliedMotor.fMaxImpulse;
  if (m_appliedMotor.bAngleMode) {
    const double dSpeed = std::fabs(fVelocity);
    const double dAngle = pHinge->getHingeAngle();
    double dTarget = std::fmod(m_appliedMotor.dTargetAngle, 2.0 * SIMD_PI);
    while (dTarget > dAngle && dTarget - dAngle > SIMD_PI)
      dTarget -= 2.0 * SIMD_PI;
    while (dAngle > dTarget && dAngle - dTarget > SIMD_PI)
      dTarget += 2.0 * SIMD_PI;
    const double dStep = dSpeed / kTicksPerSecond;
    fVelocity = float(kTicksPerSecond * std::clamp(dTarget - dAngle, -dStep, dStep));
  }
  pHinge->enableAngularMotor(true, fVelocity, fMaxImpulse);
  if (std::fabs(fVelocity) > 0.01f && fMaxImpulse > 0.01f) {
    pHinge->getRigidBodyA().activate();
    pHinge->getRigidBodyB().activate();
  }
}

void RotationalJoint::updateAngle(JointPhysicsProxy* pProxy) {
  if (!m_bAnglePending) return;
  m_bAnglePending = false;
  btHingeConstraint* pHinge = hingeOf(pProxy);
  if (!pHinge) return;
  const float fRead = float(pHinge->getHingeAngle());
  double dUnwrapped = fRead;
  const double dPrevious = m_dPreviousAngle;
  if (dPrevious >= SIMD_HALF_PI && dUnwrapped < 0.0)
    dUnwrapped += 2.0 * SIMD_PI;
  else if (dPrevious <= -SIMD_HALF_PI && dUnwrapped > 0.0)
    dUnwrapped -= 2.0 * SIMD_PI;
  m_fAngularVelocity = float((dUnwrapped - dPrevious) * kTicksPerSecond);
  m_fAppliedImpulse = float(pHinge->getAppliedImpulse());
  m_dAngle = fRead;
}

float RotationalJoint::getAngle(const JointPhysicsProxy* pProxy) {
  const btHingeConstraint* pHinge = hingeOf(pProxy);
  return pHinge ? float(const_cast<btHingeConstraint*>(pHinge)->getHingeAngle()) : 0.0f;
}

// --- spring ---

void SpringJoint::setStiffness(float fStiffness) {
  if (!std::isfinite(fStiffness) || fStiffness < 0.0f) return;
  if (fStiffness != m_fStiffness) m_bNeedsRebuild = true;
  m_fStiffness = fStiffness;
}

bool SpringJoint::getLocalTransform(btTransform& out) const {
  if (m_uSpringLength == 0) RW_ASSERT_TEXT("m_uSpringLength != 0");
  out = getLocalTransformA();
  out.setOrigin(out.getOrigin() + toBt(m_zAxisA) * ((float(m_uSpringLength) - 1.0f) * 0.125f));
  return true;
}

void SpringJoint::setSpringLength(uint32_t uLength) {
  if (uLength == 0 || uLength > 0xFFFF) return;
  if (uLength != m_uSpringLength) m_bNeedsRebuild = true;
  m_uSpringLength = uLength;
}

btTypedConstraint* SpringJoint::buildConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA,
                                                const btTransform& frameB, const BodyPhysicsProxy&,
                                                const BodyPhysicsProxy&) {
  auto* pSpring = newConstraint<btGeneric6DofSpring2Constraint>(a, b, frameA, frameB, RO_XYZ);
  if (!pSpring) return nullptr;
  pSpring->setAngularLowerLimit(btVector3(0, 0, 0));
  pSpring->setAngularUpperLimit(btVector3(0, 0, 0));
  pSpring->setLinearLowerLimit(btVector3(-0.0f, -0.0f, kCell));
  pSpring->setLinearUpperLimit(btVector3(0, 0, float(m_uSpringLength) * kCell));
  pSpring->enableSpring(2, true);
  pSpring->setStiffness(2, m_fStiffness, false);
  pSpring->setDamping(2, 2500.0f, true);
  pSpring->setEquilibriumPoint(2, getRestLength());
  for (int iAxis = 0; iAxis < 3; ++iAxis) {
    pSpring->setParam(BT_CONSTRAINT_CFM, iAxis == 2 ? 0.25f : 0.0f, iAxis);
    pSpring->setParam(BT_CONSTRAINT_STOP_CFM, 0.0f, iAxis);
    pSpring->setParam(BT_CONSTRAINT_ERP, 0.2f, iAxis);
    pSpring->setParam(BT_CONSTRAINT_STOP_ERP, 0.5f, iAxis);
  }
  m_bNeedsRebuild = false;
  return pSpring;
}

// --- what springs and pistons show and sound like ---

namespace {

constexpr float kRateEpsilon = 1.1920929e-7f;

// The two end centres of a spring or piston and the distance between them along end A's main axis
// (column iAxis of frame A), with the bodies' centre-of-mass frames comA and comB. Frame A may sit
// fShiftA out along the axis from end A's centre.
struct JointEnds {
  btVector3 pA, pB, axis;
  float fDistance = 0.0f;
};

JointEnds measureEnds(const btTransform& comA, const btTransform& comB, const btTransform& frameA,
                      const btTransform& frameB, int iAxis, float fShiftA) {
  const btTransform a = comA * frameA, b = comB * frameB;
  JointEnds ends;
  ends.axis = a.getBasis().getColumn(iAxis);
  ends.pA = a.getOrigin() - ends.axis * fShiftA;
  ends.pB = b.getOrigin();
  ends.fDistance = float((ends.pB - ends.pA).dot(ends.axis));
  return ends;
}

// Half the difference of the ends' velocities: end A's point, and the point of B's body on A's axis
// across from end B.
Vec3 endsVelocity(const btRigidBody& a, const btRigidBody& b, const JointEnds& ends) {
  const btVector3 across = ends.pA + ends.axis * (ends.pB - ends.pA).dot(ends.axis);
  const btVector3 vA =
      a.getLinearVelocity() + a.getAngularVelocity().cross(ends.pA - a.getCenterOfMassPosition());
  const btVector3 vB =
      b.getLinearVelocity() + b.getAngularVelocity().cross(across - b.getCenterOfMassPosition());
  const btVector3 v = (vA - vB) * 0.5f;
  return Vec3(float(v.x()), float(v.y()), float(v.z()));
}

Vec3 midpoint(const JointEnds& ends) {
  const btVector3 m = (ends.pA + ends.pB) * 0.5f;
  return Vec3(float(m.x()), float(m.y()), float(m.z()));
}

// 0..1; a value that is not a number counts as 0.
float clampUnit(float f) { return f >= 0.0f ? std::min(f, 1.0f) : 0.0f; }

float rateOver(float fChange, float fDt) {
  const float fRate = std::isfinite(fDt) && fDt > kRateEpsilon ? fChange / fDt : 0.0f;
  return std::isfinite(fRate) ? fRate : 0.0f;
}

const btCollisionObject* drawnObject(const BodyPhysicsProxy* pProxy) {
  return pProxy ? pProxy->m_pInterpolatedRaycastCollisionObject : nullptr;
}

} // namespace

namespace {

// A creation on a lift is drawn as it stands: its springs and pistons are not animated there.
bool endAOnLift(const Joint& joint) {
  const std::shared_ptr<RigidBody> pBody = joint.getBodyA();
  return pBody && pBody->isOnLift();
}

} // namespace

float SpringJoint::getCompression() const {
  return isComplete() && !endAOnLift(*this) ? m_fCompression : 0.0f;
}

float PistonJoint::getExtension() const { return isComplete() && !endAOnLift(*this) ? m_fExtension : 0.0f; }

void SpringJoint::frameUpdate(float fDt, const JointPhysicsProxy* pProxy, const BodyPhysicsProxy* pProxyA,
                              const BodyPhysicsProxy* pProxyB) {
  makePendingEffect();
  if (!isComplete()) {
    m_fCompression = 0.0f;
    m_fCompressionRate = 0.0f;
    if (m_pEffect && m_pEffect->isPlaying()) m_pEffect->stop();
    return;
  }
  const btCollisionObject* pDrawnA = drawnObject(pProxyA);
  const btCollisionObject* pDrawnB = drawnObject(pProxyB);
  if (!pProxy || !pProxy->m_pConstraint || !pDrawnA || !pDrawnB ||
      pProxy->m_pConstraint->getConstraintType() != D6_SPRING_2_CONSTRAINT_TYPE)
    return;
  const auto* pSpring = static_cast<const btGeneric6DofSpring2Constraint*>(pProxy->m_pConstraint.get());
  const float fLength = float(m_uSpringLength) * kCell;
  const JointEnds drawn = measureEnds(pDrawnA->getWorldTransform(), pDrawnB->getWorldTransform(),
                                      pSpring->getFrameOffsetA(), pSpring->getFrameOffsetB(), 2, 0.0f);
  const float fPrevious = m_fCompression;
  m_fCompression = clampUnit(1.0f - (drawn.fDistance - kCell) / (fLength - kCell));
  const btRigidBody& a = pSpring->getRigidBodyA();
  const btRigidBody& b = pSpring->getRigidBodyB();
  const JointEnds simulated = measureEnds(a.getCenterOfMassTransform(), b.getCenterOfMassTransform(),
                                          pSpring->getFrameOffsetA(), pSpring->getFrameOffsetB(), 2, 0.0f);
  m_fCompressionRate = rateOver(m_fCompression - fPrevious, fDt);
  if (!m_pEffect) return;
  if (std::fabs(m_fCompressionRate) > 0.1f) {
    if (!m_pEffect->isPlaying()) m_pEffect->start(0.0f);
  } else if (m_pEffect->isPlaying()) {
    m_pEffect->stop();
  }
  m_pEffect->setParameter("velocity", m_fCompressionRate);
  m_pEffect->setPosition(midpoint(simulated));
  m_pEffect->setVelocity(endsVelocity(a, b, simulated));
}

void PistonJoint::frameUpdate(float fDt, const JointPhysicsProxy* pProxy, const BodyPhysicsProxy* pProxyA,
                              const BodyPhysicsProxy* pProxyB) {
  makePendingEffect();
  if (!isComplete()) {
    m_fExtension = 0.0f;
    m_fExtensionRate = 0.0f;
    if (m_pEffect && m_pEffect->isPlaying()) m_pEffect->stop();
    return;
  }
  const btCollisionObject* pDrawnA = drawnObject(pProxyA);
  const btCollisionObject* pDrawnB = drawnObject(pProxyB);
  if (!pProxy || !pProxy->m_pConstraint || !pDrawnA || !pDrawnB ||
      pProxy->m_pConstraint->getConstraintType() != SLIDER_CONSTRAINT_TYPE)
    return;
  // Bullet reads the limit through a non-const getter.
  auto* pSlider = static_cast<btSliderConstraint*>(pProxy->m_pConstraint.get());
  // Frame A sits half the piston's length out from end A's centre.
  const float fHalf = float(pSlider->getUpperLinLimit());
  const float fLength = float(std::max<uint32_t>(m_uLength, 1)) * kCell;
  const JointEnds drawn = measureEnds(pDrawnA->getWorldTransform(), pDrawnB->getWorldTransform(),
                                      pSlider->getFrameOffsetA(), pSlider->getFrameOffsetB(), 0, fHalf);
  const float fPrevious = m_fExtension;
  m_fExtension = clampUnit((drawn.fDistance - kCell) / (fLength - kCell));
  const btRigidBody& a = pSlider->getRigidBodyA();
  const btRigidBody& b = pSlider->getRigidBodyB();
  const JointEnds simulated = measureEnds(a.getCenterOfMassTransform(), b.getCenterOfMassTransform(),
                                          pSlider->getFrameOffsetA(), pSlider->getFrameOffsetB(), 0, fHalf);
  m_fExtensionRate = rateOver(m_fExtension - fPrevious, fDt);
  if (!m_pEffect) return;
  const bool bPlaying = m_pEffect->isPlaying();
  const bool bMoving = std::fabs(4.0f * drawn.fDistance - m_active.fTargetLength) > 0.05f &&
                       std::fabs(fPrevious - m_fExtension) > (bPlaying ? 0.0003f : 0.0006f);
  if (bPlaying && !bMoving) {
    m_pEffect->stop();
    m_pEffect->setParameter("velocity", 0.0f);
  } else if (bMoving) {
    if (!bPlaying) m_pEffect->start(0.0f);
    m_pEffect->setParameter("stretch", m_fExtensionRate > 0.0f ? 1.0f : 0.0f);
    m_pEffect->setParameter("velocity", std::clamp(std::fabs(m_fExtensionRate) * 0.2f, 0.0f, 1.0f));
    m_pEffect->setParameter("height", m_fExtension);
  }
  m_pEffect->setPosition(midpoint(simulated));
  m_pEffect->setVelocity(endsVelocity(a, b, simulated));
}

// --- piston ---

btTypedConstraint* PistonJoint::buildConstraint(btRigidBody& a, btRigidBody& b, const btTransform&,
                                                const btTransform&, const BodyPhysicsProxy& proxyA,
                                                const BodyPhysicsProxy& proxyB) {
  // The slider moves along its frames' x axis, so the frames put the main axis first.
  const float fLength = float(std::max<uint32_t>(m_uLength, 1));
  const btVector3 zA = toBt(m_zAxisA), xA = toBt(m_xAxisA), zB = toBt(m_zAxisB), xB = toBt(m_xAxisB);
  const btTransform localA(fromColumns(zA, xA.cross(zA), xA), cellCentre(m_posA) + zA * (fLength * 0.125f));
  const btTransform localB(fromColumns(zB, xB.cross(zB), xB), cellCentre(m_posB));
  auto* pSlider = newConstraint<btSliderConstraint>(a, b, proxyA.m_localOffset * localA,
                                                    proxyB.m_localOffset * localB, true);
  if (!pSlider) return nullptr;
  pSlider->setLowerLinLimit(kCell - fLength * 0.125f);
  pSlider->setUpperLinLimit(fLength * 0.125f);
  pSlider->setLowerAngLimit(0.0f);
  pSlider->setUpperAngLimit(0.0f);
  pSlider->setPoweredLinMotor(true);
  pSlider->setParam(BT_CONSTRAINT_CFM, 0.0f, 0);
  pSlider->setParam(BT_CONSTRAINT_STOP_CFM, 0.0f, 0);
  pSlider->setParam(BT_CONSTRAINT_ERP, 0.2f, 0);
  pSlider->setParam(BT_CONSTRAINT_STOP_ERP, 0.5f, 0);
  m_bNeedsRebuild = false;
  return pSlider;
}

float PistonJoint::measureLength(const JointPhysicsProxy& proxy) {
  if (!proxy.m_pConstraint || proxy.m_pConstraint->getConstraintType() != SLIDER_CONSTRAINT_TYPE) return 0.0f;
  auto* pSlider = static_cast<btSliderConstraint*>(proxy.m_pConstraint.get());
  const btTransform a = pSlider->getRigidBodyA().getCenterOfMassTransform() * pSlider->getFrameOffsetA();
  const btTransform b = pSlider->getRigidBodyB().getCenterOfMassTransform() * pSlider->getFrameOffsetB();
  // Frame A sits half the piston's length out from end A's centre; frame B at end B's centre.
  const btVector3 axis = a.getBasis().getColumn(0);
  const float fHalf = pSlider->getUpperLinLimit();
  return float((b.getOrigin() - a.getOrigin()).dot(axis)) + fHalf;
}

void PistonJoint::setMotorState(JointPhysicsProxy* pProxy) {
  if (!isComplete() || !pProxy || !pProxy->m_pConstraint ||
      pProxy->m_pConstraint->getConstraintType() != SLIDER_CONSTRAINT_TYPE) {
    return;
  }
  auto* pSlider = static_cast<btSliderConstraint*>(pProxy->m_pConstraint.get());
  const float fMetres = measureLength(*pProxy);
  const float fToGo = m_active.fTargetLength - 4.0f * fMetres;
  if (std::fabs(fToGo) > 0.01f) {
    pSlider->setTargetLinMotorVelocity(std::clamp(fToGo, -0.666666f, 0.666666f) * m_active.fSpeed *
                                       0.3750004f);
    pSlider->setMaxLinMotorForce(m_active.fForce);
    pSlider->getRigidBodyB().activate();
  } else {
    pSlider->setTargetLinMotorVelocity(0.0f);
    pSlider->setMaxLinMotorForce(m_active.fForce);
  }
  m_fCurrentLength = 4.0f * fMetres;
}

// --- generic rotational ---

void GenericRotationalJoint::setTargetVelocities(float fX, float fY, float fZ) {
  if (!std::isfinite(fX) || !std::isfinite(fY) || !std::isfinite(fZ)) return;
  m_arrTargetVelocity = {fX, fY, fZ};
}

btTypedConstraint* GenericRotationalJoint::buildConstraint(btRigidBody& a, btRigidBody& b,
                                                           const btTransform& frameA,
                                                           const btTransform& frameB, const BodyPhysicsProxy&,
                                                           const BodyPhysicsProxy&) {
  struct Axis {
    float fLower = 1.0f, fUpper = 0.0f; // lower above upper: free
    bool bMotor = false;
    float fMaxForce = 5000.0f;
  };
  Axis arrAxes[3];
  arrAxes[1].fMaxForce = arrAxes[2].fMaxForce = 0.0f;
  btVector3 offset(0, 0, 0);
  Json::Value data;
  if (getJointScriptData(m_uuid, data) && data.isObject()) {
    const char* arrKeys[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
      const Json::Value& axis = data[arrKeys[i]];
      if (!axis.isObject()) continue;
      const auto number = [&](const char* pKey, float fDefault) {
        const Json::Value& v = axis[pKey];
        const float f = v.isNumeric() ? v.asFloat() : fDefault;
        if (!std::isfinite(f)) {
          RW_LOG_ERROR("Joint part ", m_uuid.toString(), ": \"", arrKeys[i], ".", pKey, "\" is not finite");
          return fDefault;
        }
        return f;
      };
      arrAxes[i].fLower = number("min", 1.0f) * 0.017453292f;
      arrAxes[i].fUpper = number("max", 0.0f) * 0.017453292f;
      arrAxes[i].bMotor = axis["motor"].isBool() && axis["motor"].asBool();
      arrAxes[i].fMaxForce = number("maxForce", 5000.0f);
    }
    const Json::Value& jsonOffset = data["offset"];
    if (jsonOffset.isArray() && jsonOffset.size() == 3) {
      btVector3 read(0, 0, 0);
      bool bGood = true;
      for (Json::ArrayIndex i = 0; i < 3; ++i) {
        bGood = bGood && jsonOffset[i].isNumeric() && std::isfinite(jsonOffset[i].asFloat());
        if (bGood) read[int(i)] = jsonOffset[i].asFloat();
      }
      if (bGood)
        offset = read;
      else
        RW_LOG_ERROR("Joint part ", m_uuid.toString(), ": \"offset\" is not three finite numbers");
    }
  }
  btTransform movedA = frameA, movedB = frameB;
  movedA.setOrigin(frameA.getOrigin() + frameA.getBasis() * offset);
  movedB.setOrigin(frameB.getOrigin() + frameB.getBasis() * offset);
  auto* pDof = newConstraint<btGeneric6DofConstraint>(a, b, movedA, movedB, true);
  if (!pDof) return nullptr;
  pDof->setAngularLowerLimit(btVector3(normalizeAngle(arrAxes[0].fLower), normalizeAngle(arrAxes[1].fLower),
                                       normalizeAngle(arrAxes[2].fLower)));
  pDof->setAngularUpperLimit(btVector3(normalizeAngle(arrAxes[0].fUpper), normalizeAngle(arrAxes[1].fUpper),
                                       normalizeAngle(arrAxes[2].fUpper)));
  pDof->setParam(BT_CONSTRAINT_CFM, 0.0f, -1);
  pDof->setParam(BT_CONSTRAINT_STOP_CFM, 0.0f, -1);
  pDof->setParam(BT_CONSTRAINT_STOP_ERP, 0.5f, -1);
  for (int i = 0; i < 3; ++i) {
    btRotationalLimitMotor* pMotor = pDof->getRotationalLimitMotor(i);
    pMotor->m_enableMotor = arrAxes[i].bMotor;
    if (arrAxes[i].bMotor) pMotor->m_maxMotorForce = arrAxes[i].fMaxForce;
  }
  return pDof;
}

void GenericRotationalJoint::setMotorState(JointPhysicsProxy* pProxy) {
  if (!pProxy || !pProxy->m_pConstraint) return;
  if (m_bWake) {
    pProxy->m_pConstraint->getRigidBodyB().activate();
    m_bWake = false;
  }
  if (pProxy->m_pConstraint->getConstraintType() != D6_CONSTRAINT_TYPE) {
    RW_ASSERT_TEXT("pJointPhysicsProxy->m_constraint->getConstraintType() == D6_CONSTRAINT_TYPE");
    return;
  }
  auto* pDof = static_cast<btGeneric6DofConstraint*>(pProxy->m_pConstraint.get());
  for (int i = 0; i < 3; ++i)
    pDof->getRotationalLimitMotor(i)->m_targetVelocity = m_arrTargetVelocity[size_t(i)];
}

std::unique_ptr<BodyJointPhysicsProxy>
createBodyJointProxy(const BodyPhysicsProxy& bodyProxy, const std::vector<std::shared_ptr<Joint>>& vecJoints,
                     const btTransform& frame) {
  size_t uCount = 0;
  for (const auto& pJoint : vecJoints)
    if (pJoint && pJoint->hasBodyJointShape()) ++uCount;
  if (uCount == 0) return nullptr;
  try {
    std::unique_ptr<BodyJointPhysicsProxy> pProxy = newBodyJointPhysicsProxy(
        __FILE__, __LINE__, bodyProxy.isDynamic(), bodyProxy.m_uWorldId, int(uCount));
    if (!pProxy) return nullptr; // reported by the allocator
    pProxy->m_iObjectId = bodyProxy.getBodyId();
    for (const auto& pJoint : vecJoints) {
      if (!pJoint || !pJoint->hasBodyJointShape()) continue;
      btTransform local;
      std::shared_ptr<btCollisionShape> pPiece = pJoint->createCollisionShape(local);
      if (!pPiece) continue;
      pProxy->m_pCompound->addChildShape(bodyProxy.m_localOffset * local, pPiece.get());
      pProxy->m_pieces.push_back(pPiece);
      pProxy->m_vecChildJoints.push_back(pJoint);
    }
    auto* pObject = new btCollisionObject();
    pObject->setCollisionShape(pProxy->m_pCompound.get());
    pObject->setWorldTransform(frame);
    pObject->setUserPointer(pProxy.get());
    pObject->setUserIndex(bodyProxy.getBodyId());
    pProxy->m_pTickRaycastCollisionObject = pObject;
    return pProxy;
  } catch (const std::bad_alloc&) {
    MemoryManager::logAllocationFailure(sizeof(BodyJointPhysicsProxy), __FILE__, __LINE__);
    return nullptr;
  }
}
