// The gyro's drive: the part's generic rotational joint turned toward a target direction.
#include "interactable/GyroComponent.h"

#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "interactable/ControllerBase.h"
#include "interactable/PartFrame.h"
#include "interactable/SeatComponent.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>

namespace {

// Below this squared length a target means "no direction": the joint keeps its inputs.
constexpr float kMinTargetLengthSquared = 1.4210855e-14f;

// An absent or null key gives the default silently, while a wrong type or an excessive value gives
// it with an error line. Negative speeds within the limit are accepted and reverse the turn.
float readSpeed(const Json::Value& gyro, const char* szKey, float fDefault) {
  const Json::Value& value = gyro[szKey];
  if (value.isNull()) return fDefault;
  // A value that is not a number becomes NAN, so the finite check below rejects it together with
  // real infinities.
  const double d = value.isNumeric() ? value.asDouble() : NAN;
  if (!std::isfinite(d) || std::fabs(d) > GyroComponent::kMaxSpeed) {
    RW_LOG_ERROR("Gyro \"", szKey, "\" is not a number within +-", GyroComponent::kMaxSpeed, "; using ",
                 fDefault);
    return fDefault;
  }
  return float(d);
}

} // namespace

void GyroComponent::readDefinition(const std::shared_ptr<ControllerBase>& pOwner, const Json::Value& gyro) {
  // Set before the object check, so the component can find its controller even when the definition
  // has no usable gyro block and the speeds keep their present values.
  m_pOwner = pOwner;
  if (!gyro.isObject()) return;
  m_fYawSpeed = readSpeed(gyro, "yawSpeed", 3.0f);
  m_fPitchSpeed = readSpeed(gyro, "pitchSpeed", 2.0f);
}

// One bad coordinate discards the whole vector. The zero result falls under the minimum length in
// steerJoint, which then leaves the joint alone. The length of a finite target is not limited
// here.
btVector3 GyroComponent::boundTarget(const btVector3& target) {
  if (!std::isfinite(target.x()) || !std::isfinite(target.y()) || !std::isfinite(target.z()))
    return btVector3(0.0f, 0.0f, 0.0f);
  return target;
}

void GyroComponent::prePhysicsTick() {
  std::shared_ptr<ControllerBase> pController = m_pOwner.lock();
  if (!pController) {
    RW_ASSERT_TEXT("pController");
    return;
  }
  const std::shared_ptr<ChildShape>& pShape = pController->getHostShape();
  if (!pShape || !g_rigworkCreationManager) return;

  // The search repeats each tick until a joint turns up, then the result is kept. Candidates must
  // be generic rotational joints in the part's own shape group, and the type check is what makes
  // the static cast valid.
  if (!m_pJoint) {
    std::vector<std::shared_ptr<GenericRotationalJoint>> vecCandidates;
    for (const ChildShape::JointAttachment& attachment : pShape->getJoints()) {
      std::shared_ptr<Joint> pJoint = g_rigworkCreationManager->getJoint(attachment.uJointId);
      if (!pJoint || pJoint->getJointType() != JointType_GenericRotational) continue;
      if (pJoint->m_iShapeGroupId != pShape->m_iShapeGroupId) continue;
      vecCandidates.push_back(std::static_pointer_cast<GenericRotationalJoint>(pJoint));
    }
    if (vecCandidates.empty()) return;
    // Several candidates raise the assert, but the first one attached is still used.
    if (vecCandidates.size() != 1) RW_ASSERT_TEXT("setJoints.size() == 1");
    m_pJoint = vecCandidates.front();
  }

  std::shared_ptr<RigidBody> pBody = pShape->getBody();
  if (!pBody) return;
  std::shared_ptr<BodyPhysicsProxy> pProxy = g_rigworkCreationManager->getBodyProxy(pBody->getBodyId());
  if (!pProxy) return;

  // Steers with the target latched by handOver, so a target set in between waits for the next
  // hand-over.
  steerJoint(*pProxy, *pShape, m_vAppliedTarget, m_bAppliedSeated);
}

// Chooses the target for the coming physics steps: the server's by default, or the client's own
// when the local player sits in the seat.
void GyroComponent::handOver() {
  m_vAppliedTarget = m_vServerTarget;
  m_bAppliedSeated = false;
  std::shared_ptr<ControllerBase> pController = m_pOwner.lock();
  SeatComponent* pSeat = pController ? pController->getSeatComponent() : nullptr;
  if (!pSeat || !pSeat->getUser()) return;
  m_bAppliedSeated = true;
  // The driver's own client steers with what its script set last, not with the host's echo.
  if (pSeat->isUserLocalPlayer()) m_vAppliedTarget = m_vClientTarget;
}

void GyroComponent::clearTargets() {
  // The applied target is not cleared here; it becomes zero at the next handOver.
  m_vClientTarget = m_vSentTarget = m_vServerTarget = btVector3(0.0f, 0.0f, 0.0f);
}

void GyroComponent::steerJoint(const BodyPhysicsProxy& proxy, const ChildShape& shape,
                               const btVector3& target, bool bSeated) {
  if (!m_pJoint) return;
  // A target that is not finite never reaches the joint; it counts as no direction.
  const btVector3 t = boundTarget(target);
  // The limit is on the squared length, so it corresponds to a length of about 1.2e-7. Returning
  // here keeps the joint's previous velocities rather than stopping it.
  if (t.length2() < kMinTargetLengthSquared) return;

  // The target in the shape's frame: the inverse of the shape's drawn world frame applied to it.
  const btTransform world = proxy.getWorldMatrix() * partLocalTransform(shape);
  // For a pure rotation the transpose is the inverse. The translation is left out because the
  // target is a direction, not a point.
  const btVector3 local = world.getBasis().transpose() * t;
  const float a = float(local.x()), b = float(local.y()), c = float(local.z());

  const float fYaw = std::atan2(a, c);
  // The asin reads b as the sine of the elevation, which holds for a target of unit length; the
  // clamp keeps longer ones from producing NaN.
  const float fPitch = std::asin(std::clamp(b, -1.0f, 1.0f));
  // Speed grows with the error up to one radian and is full beyond it. At yaw speed 3, a target
  // 0.2 radians off gives -0.6, and one at a right angle (1.57) is clamped and gives -3.
  const float fYawInput = std::clamp(-fYaw, -1.0f, 1.0f) * m_fYawSpeed;
  const float fPitchInput = std::clamp(fPitch, -1.0f, 1.0f) * m_fPitchSpeed;
  if (!std::isfinite(fYawInput) || !std::isfinite(fPitchInput)) return;

  // Pitch turns about the joint's first axis, yaw about its second; the third is left alone.
  m_pJoint->setTargetVelocities(fPitchInput, fYawInput, m_pJoint->m_arrTargetVelocity[2]);
  // An occupied seat asks for a wake-up on each steered tick; an empty one leaves the flag as it
  // is.
  if (bSeated) m_pJoint->m_bWake = true;
}

btTransform GyroComponent::getJointWorldTransform() const {
  if (!m_pJoint || !g_rigworkCreationManager) return btTransform::getIdentity();
  std::shared_ptr<RigidBody> pBody = m_pJoint->getBodyA();
  // A shape id of zero means the joint has no shape on side A.
  std::shared_ptr<ChildShape> pShape =
      m_pJoint->m_uShapeAId ? g_rigworkCreationManager->getChildShape(m_pJoint->m_uShapeAId) : nullptr;
  std::shared_ptr<BodyPhysicsProxy> pProxy =
      pBody ? g_rigworkCreationManager->getBodyProxy(pBody->getBodyId()) : nullptr;
  if (!pProxy || !pShape) {
    RW_ASSERT_TEXT("false && \"Should not occur!\"");
    return btTransform::getIdentity();
  }
  // This is the frame of the shape on the joint's A side, so the joint's own turning angle is not
  // part of it.
  return pProxy->getWorldMatrix() * partLocalTransform(*pShape);
}
