/*
 * Turns key and mouse input into the view's held flags and angles. Both key handlers find their
 * flag through heldFlag, whose null means the action is not a movement and stays free for others.
 */
#include "Boltvale/player/Viewer.h"

#include "Boltvale/options/KeyBindings.h"
#include "core/GameSettings.h"

namespace {

bool* heldFlag(Viewer& viewer, int32_t iAction) {
  switch (iAction) {
  case KeyBindings::kActionForward:
    return &viewer.m_bForwardHeld;
  case KeyBindings::kActionBackward:
    return &viewer.m_bBackwardHeld;
  case KeyBindings::kActionStrafeLeft:
    return &viewer.m_bStrafeLeftHeld;
  case KeyBindings::kActionStrafeRight:
    return &viewer.m_bStrafeRightHeld;
  default:
    return nullptr;
  }
}

} // namespace

bool Viewer::onKeyPressed(int32_t iAction) {
  bool* pHeld = heldFlag(*this, iAction);
  if (pHeld == nullptr) return false;
  *pHeld = true;
  return true;
}

bool Viewer::onKeyReleased(int32_t iAction) {
  bool* pHeld = heldFlag(*this, iAction);
  if (pHeld == nullptr) return false;
  *pHeld = false;
  return true;
}

void Viewer::releaseKeys() {
  m_bForwardHeld = m_bBackwardHeld = m_bStrafeLeftHeld = m_bStrafeRightHeld = false;
}

void Viewer::resetLookDeltas() { m_dYawDelta = m_dPitchDelta = m_dFreeYawDelta = m_dFreePitchDelta = 0.0; }

bool Viewer::onMouseMoved(int32_t iDx, int32_t iDy) {
  float fSpeed = 1.0f;
  int32_t iInvert = 0;
  if (g_rigworkGameSettings == nullptr || !g_rigworkGameSettings->getFloat("MouseSpeed", fSpeed))
    fSpeed = 1.0f;
  if (g_rigworkGameSettings == nullptr || !g_rigworkGameSettings->getInt("InvYAxisState", iInvert))
    iInvert = 0;
  // With speed and sensitivity 1, 100 counts turn the view by 0.314 radians; moving right lowers
  // the yaw.
  const double dYawTurn = double(iDx) * double(fSpeed) * kRadiansPerCount * getLookSensitivity();
  const double dPitchTurn =
      double(iDy) * double(fSpeed) * kRadiansPerCount * (iInvert == 1 ? -1.0 : 1.0) * getLookSensitivity();
  m_dFreeYaw -= dYawTurn;
  m_dFreePitch -= dPitchTurn;
  m_dFreeYawDelta -= dYawTurn;
  m_dFreePitchDelta -= dPitchTurn;
  // Kept so that the pitch delta can leave out what the stops cut off.
  const double dPitchBefore = m_dPitch;
  m_dYaw -= dYawTurn;
  m_dPitch -= dPitchTurn;
  if (m_dPitch > kMaxPitch) m_dPitch = kMaxPitch;
  if (m_dPitch < -kMaxPitch) m_dPitch = -kMaxPitch;
  // The yaw's change is the whole turn; the pitch's what the stops let through.
  m_dYawDelta -= dYawTurn;
  m_dPitchDelta += m_dPitch - dPitchBefore;
  // Brings the yaw back into one turn: 0.1 less 0.314 is -0.214, which becomes 6.069. Loops, since
  // one large movement may span several turns. A yaw of exactly two pi stays as it is.
  while (m_dYaw > kTwoPi)
    m_dYaw -= kTwoPi;
  while (m_dYaw < 0.0)
    m_dYaw += kTwoPi;
  return true;
}
