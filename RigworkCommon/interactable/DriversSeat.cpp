// The driver's seat: the seat with its steering component, the keys a seated driver presses and
// the steering wheel's pose, which its part's animations follow.
#include "body/Joint.h"
#include "core/net/SharedCore.h"
#include "interactable/PartControllers.h"

#include <algorithm>

bool SteeringController::loadDefinition(const Json::Value& definition) {
  if (!SeatController::loadDefinition(definition)) return false;
  // The part's animations are its steering wheel's: they run from the start, held at the wheel's
  // pose (straight ahead until a driver steers).
  for (const auto& [sName, animation] : getAnimations()) {
    setAnimationEnabled(sName, true);
    setAnimationProgress(sName, m_fSteeringPose);
  }
  return m_steering.readDefinition(definition);
}

namespace {
uint8_t steeringBitOf(uint32_t uAction) {
  switch (uAction) {
  case ControllerAction::Left:
    return SteeringFlag::Left;
  case ControllerAction::Right:
    return SteeringFlag::Right;
  case ControllerAction::Forward:
    return SteeringFlag::Forward;
  case ControllerAction::Backward:
    return SteeringFlag::Backward;
  default:
    return 0;
  }
}
} // namespace

bool SteeringController::onAction(uint32_t uAction) {
  const uint8_t uBit = steeringBitOf(uAction);
  if (uBit == 0) return SeatController::onAction(uAction);
  m_steering.m_uInputFlags |= uBit;
  return true;
}

bool SteeringController::onActionRelease(uint32_t uAction) {
  const uint8_t uBit = steeringBitOf(uAction);
  if (uBit == 0) return SeatController::onActionRelease(uAction);
  m_steering.m_uInputFlags &= uint8_t(~uBit);
  return true;
}

void SteeringController::updateVisuals(float fDt) {
  SeatController::updateVisuals(fDt);
  float c = 2.0f * m_fSteeringPose - 1.0f;
  const float t = m_steering.m_fSteerInput;
  if (c < t)
    c = std::min(c + fDt * 4.2441f, t);
  else if (c > t)
    c = std::max(c - fDt * 4.2441f, t);
  const float fPose = (c + 1.0f) * 0.5f;
  if (fPose != m_fSteeringPose) m_bVisualsChanged = true;
  m_fSteeringPose = fPose;
  // The wheel's animations stand where the wheel is: 0 full left, a half straight, 1 full right.
  for (const auto& [sName, animation] : getAnimations())
    setAnimationProgress(sName, m_fSteeringPose);
}

bool SteeringController::addChildJoint(const std::shared_ptr<Joint>& pJoint) {
  // Only bearings are steered: anything else is refused before either side links.
  if (!std::dynamic_pointer_cast<RotationalJoint>(pJoint)) return false;
  if (!ControllerBase::addChildJoint(pJoint)) return false;
  m_steering.addJoint(pJoint);
  return true;
}

bool SteeringController::removeChildJoint(const std::shared_ptr<Joint>& pJoint) {
  if (!ControllerBase::removeChildJoint(pJoint)) return false;
  m_steering.removeJoint(pJoint->getId());
  return true;
}

bool SteeringController::toggleChildJointReversed(const std::shared_ptr<Joint>& pJoint) {
  if (!SharedCore::isServer()) return false;
  setChanged();
  return pJoint && m_steering.toggleJointReversed(pJoint->getId());
}

bool SteeringController::isChildJointReversed(const Joint* pJoint) const {
  return pJoint && m_steering.isJointReversed(pJoint->getId());
}

void SteeringController::detachForRemoval(uint16_t uWorldId) {
  m_steering.clearJoints();
  SeatController::detachForRemoval(uWorldId);
}
