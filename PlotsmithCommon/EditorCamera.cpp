#include "PlotsmithCommon/EditorCamera.h"

#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace {

bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

void EditorCamera::lookAt(const Vec3& direction, const Vec3& up) {
  if (!isFinite(direction) || !isFinite(up)) return;
  const float fLength = glm::length(direction);
  if (!(fLength > 1e-6f)) return;
  const Vec3 forward = direction / fLength;
  const Vec3 right = glm::cross(forward, up);
  const float fRightLength = glm::length(right);
  if (!(fRightLength > 1e-6f)) return;
  const Vec3 x = right / fRightLength;
  const Vec3 y = glm::cross(x, forward);
  m_orientation = glm::normalize(glm::quat_cast(glm::mat3(x, y, -forward)));
  m_worldUp = glm::normalize(up);
}

void EditorCamera::update(float fDt, bool bMouseFree, const InputManager* pInput) {
  if (pInput == nullptr) pInput = g_rigworkInputManager;
  if (pInput == nullptr || !(fDt > 0.0f) || !std::isfinite(fDt)) return;

  if (bMouseFree && pInput->isButtonDown(MouseButton::Right) && (pInput->m_iDx != 0 || pInput->m_iDy != 0)) {
    // The deltas are previous minus current: a move to the right or down is negative.
    const float fYaw = float(pInput->m_iDx) * kTurnPerPixel;
    float fPitch = float(pInput->m_iDy) * kTurnPerPixel;
    const float fCurrentPitch = std::asin(glm::clamp(glm::dot(getForward(), m_worldUp), -1.0f, 1.0f));
    fPitch = glm::clamp(fCurrentPitch + fPitch, -kPitchLimit, kPitchLimit) - fCurrentPitch;
    const Quat yaw = glm::angleAxis(fYaw, m_worldUp);
    const Quat pitch = glm::angleAxis(fPitch, getRight());
    m_orientation = glm::normalize(yaw * pitch * m_orientation);
  }

  Vec3 move(0.0f);
  if (pInput->isKeyDown('W')) move += getForward();
  if (pInput->isKeyDown('S')) move -= getForward();
  if (pInput->isKeyDown('D')) move += getRight();
  if (pInput->isKeyDown('A')) move -= getRight();
  if (pInput->isKeyDown('E')) move += m_worldUp;
  if (pInput->isKeyDown('Q')) move -= m_worldUp;
  const float fLength = glm::length(move);
  if (fLength > 1e-6f) {
    const float fSpeed = kMoveSpeed * (pInput->isKeyDown(VirtualKey::Shift) ? kFastFactor : 1.0f);
    m_position += move / fLength * fSpeed * fDt;
  }
}

Mat4 EditorCamera::getViewMatrix() const {
  return glm::mat4_cast(glm::conjugate(m_orientation)) * glm::translate(glm::mat4(1.0f), -m_position);
}

Mat4 EditorCamera::getProjectionMatrix() const {
  return Mat4::perspectiveFov(m_fFov, m_fViewportWidth, m_fViewportHeight, m_fNear, m_fFar);
}
