// The parts that drive joints: pistons (and, through them, sequences and scripts).
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "interactable/PartControllers.h"

#include <cmath>

void PistonController::tick() {
  std::shared_ptr<ControllerBase> pParent = getFirstParent();
  if (!pParent) {
    // Retracts at the speed it had.
    m_fCommandLength = 1.0f;
    if (auto pJoint = std::dynamic_pointer_cast<PistonJoint>(getHostJoint())) pJoint->setTargetLength(1.0f);
    return;
  }
  const uint32_t uOut = pParent->getConnectionTypeOut();
  // A parent that drives pistons commands this one itself.
  if (uOut & ConnectionType::Piston) return;
  if ((uOut & ConnectionType::Logic) == 0) return;
  const bool bActive = pParent->isActive();
  if (bActive && !m_bExtended) m_bExtendStarted = true;
  m_bExtended = bActive;
  m_fCommandLength = bActive ? float(m_uRange) + 2.0f : 1.0f;
  if (!m_vecSpeedLevels.empty()) {
    // Short ranges run faster: three times the level for the shortest, towards once for long ones.
    const float r = float(m_uRange) + 1.0f;
    m_fCommandSpeed =
        m_vecSpeedLevels[std::min<size_t>(m_uSpeedLevel, m_vecSpeedLevels.size() - 1)] * (r + 2.0f) / r;
  }
  // A logic parent commands length and speed; the force stays what the definition (or the
  // survival level) gave the joint.
  if (auto pJoint = std::dynamic_pointer_cast<PistonJoint>(getHostJoint())) {
    pJoint->setTargetLength(m_fCommandLength);
    pJoint->setSpeed(m_fCommandSpeed);
  }
}

PistonController::~PistonController() {
  if (m_pEffect) m_pEffect->destroy();
}

void PistonController::postTick() {
  std::shared_ptr<Joint> pJoint = getHostJoint();
  if (!pJoint || !pJoint->isComplete()) m_bExtendStarted = false;
  if (!m_pEffect && pJoint && g_rigworkEffectManager)
    if (std::shared_ptr<RigidBody> pBody = pJoint->getBodyA())
      m_pEffect = g_rigworkEffectManager->createEffect("PistonExhaust", pBody->getWorldId(), false,
                                                       EffectHost::Interactable, int32_t(getId()));
  if (m_pEffect) {
    if (m_bExtendStarted)
      m_pEffect->start(0.0f);
    else if (m_pEffect->isPlaying())
      m_pEffect->stop();
  }
  m_bExtendStarted = false;
}

void PistonController::setTargetLength(float fLength, float fSpeed, float fForce) {
  if (!std::isfinite(fLength) || !std::isfinite(fSpeed) || !std::isfinite(fForce)) return;
  m_fCommandLength = fLength;
  m_fCommandSpeed = std::fabs(fSpeed);
  m_fCommandForce = fForce == -1.0f ? -1.0f : std::fabs(fForce);
  auto pJoint = std::dynamic_pointer_cast<PistonJoint>(getHostJoint());
  const float fCurrent = pJoint ? pJoint->getCurrentLength() : 1.0f;
  const float fThreshold = m_bExtended ? -0.125f : 0.125f;
  const bool bExtending = fLength - fCurrent > fThreshold;
  if (bExtending && !m_bExtended) m_bExtendStarted = true;
  m_bExtended = bExtending;
  applyCommand();
}

void PistonController::applyCommand() {
  // The joint keeps the command; the physics steps use what it latched at the end of the tick.
  auto pJoint = std::dynamic_pointer_cast<PistonJoint>(getHostJoint());
  if (!pJoint) return;
  pJoint->setTargetLength(m_fCommandLength);
  pJoint->setSpeed(m_fCommandSpeed);
  pJoint->setForce(m_fCommandForce < 0.0f ? 100000.0f : m_fCommandForce);
}
