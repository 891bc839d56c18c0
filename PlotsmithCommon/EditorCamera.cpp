/*
 * Flies the editor's camera by mouse and keys, and glides it to a target on request. update()
 * takes one frame's input: drag() turns and moves the camera while the right button is held, then
 * glide() closes in on the target that focusOn() set, unless the drag has gone far enough to
 * cancel it. World up is +Z and the camera looks along its own -Z. The cursor anchor, the drag's
 * travel and the animating flag carry state between frames, so update() has to run on frames
 * without a drag too.
 */
#include "PlotsmithCommon/EditorCamera.h"

#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace {

bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The orientation that looks along the (unit) forward with up as near screen-up as it allows;
// false for an up parallel to it.
bool lookRotation(const Vec3& forward, const Vec3& up, Quat& orientation) {
  // For forward (0, 1, 0) and up (0, 0, 1) this gives right (1, 0, 0), and the second cross
  // product gives (0, 0, 1) as screen-up.
  const Vec3 right = glm::cross(forward, up);
  const float fRightLength = glm::length(right);
  // Written as a negated test so that NaN fails as well. The orientation is left untouched on
  // failure, which lookAt() relies on to keep the current view.
  if (!(fRightLength > 1e-6f)) return false;
  const Vec3 x = right / fRightLength;
  const Vec3 y = glm::cross(x, forward);
  orientation = glm::normalize(glm::quat_cast(glm::mat3(x, y, -forward)));
  return true;
}

// The angle between two orientations.
float angleBetween(const Quat& a, const Quat& b) {
  const Quat relative = glm::conjugate(a) * b;
  // w is the cosine of half the angle. Its sign is dropped because a quaternion and its negative
  // are the same orientation.
  const float fW = std::fabs(relative.w);
  // The bound is the cosine of 0.5. Near w = 1 acos loses its precision, so small angles come from
  // the vector part: at the 0.0005 that glide() tests for, w differs from 1 by only about 3e-8,
  // less than one float step.
  if (fW > 0.87758255f) {
    const float fVector =
        std::sqrt(relative.x * relative.x + relative.y * relative.y + relative.z * relative.z);
    return 2.0f * std::asin(std::min(fVector, 1.0f));
  }
  return 2.0f * std::acos(std::min(fW, 1.0f));
}

} // namespace

void EditorCamera::lookAt(const Vec3& direction, const Vec3& up) {
  if (!isFinite(direction) || !isFinite(up)) return;
  const float fLength = glm::length(direction);
  const float fUpLength = glm::length(up);
  if (!(fLength > 1e-6f) || !(fUpLength > 1e-6f)) return;
  lookRotation(direction / fLength, up / fUpLength, m_orientation);
}

// Measured from straight down: 0 looks down, half pi at the horizon, pi straight up. The clamp
// keeps a rounding excess such as 1.0000001 from turning acos into NaN.
float EditorCamera::getPitch() const { return std::acos(std::clamp(-getForward().z, -1.0f, 1.0f)); }

void EditorCamera::update(float fDt, bool bAllowControl, const InputManager* pInput) {
  if (pInput == nullptr) pInput = g_rigworkInputManager;
  // A bad time step counts as zero: the mouse still turns the camera, while key movement and the
  // glide stand still.
  if (!std::isfinite(fDt) || fDt < 0.0f) fDt = 0.0f;
  m_bDraggedThisFrame = false;
  int32_t iX = 0, iY = 0;
  const bool bCursor = m_readCursor ? m_readCursor(iX, iY)
                                    : (pInput != nullptr && (iX = pInput->m_iX, iY = pInput->m_iY, true));
  if (bCursor && pInput != nullptr) {
    // The first reading becomes the anchor, so a drag in the very first frame does not jump.
    if (!m_bHaveAnchor) {
      m_iAnchorX = iX, m_iAnchorY = iY;
      m_bHaveAnchor = true;
    }
    if (pInput->isButtonDown(MouseButton::Right) && bAllowControl) {
      drag(fDt, iX, iY, *pInput);
    } else {
      if (m_bDragging) {
        // Decided once, on release: tells a drag that moved the view from a plain right click.
        m_bDragMoved = m_fDragTravel > kDragMoveThreshold;
        m_fDragTravel = 0.0f;
        m_bDragging = false;
      }
      // Follows the cursor between drags, so that a drag starts from a difference near zero.
      m_iAnchorX = iX, m_iAnchorY = iY;
    }
  }
  if (m_bAnimating) glide(fDt);
}

void EditorCamera::drag(float fDt, int32_t iX, int32_t iY, const InputManager& input) {
  m_bDragging = m_bDraggedThisFrame = true;
  const float fDx = float(m_iAnchorX - iX) * kTurnPerPixel;
  const float fDy = float(m_iAnchorY - iY) * kTurnPerPixel;
  // With a warp the cursor is put back on the anchor each frame and never runs into the screen's
  // edge; without one the anchor follows the cursor.
  if (m_warpCursor) {
    if (iX != m_iAnchorX || iY != m_iAnchorY) m_warpCursor(m_iAnchorX, m_iAnchorY);
  } else {
    m_iAnchorX = iX, m_iAnchorY = iY;
  }
  m_fDragTravel += std::fabs(fDx) + std::fabs(fDy);
  // Yaw is multiplied on the left, about the world's Z, and pitch on the right, about the camera's
  // own X. This keeps the horizon level.
  m_orientation = glm::angleAxis(fDx, Vec3(0.0f, 0.0f, 1.0f)) * m_orientation;
  const float fPitch = getPitch();
  // Only the part of the turn that stays in range is applied: at pitch 0.1 with fDy -0.3 the sum
  // clamps to 0, so the camera turns by -0.1 and ends looking straight down.
  m_orientation = m_orientation *
                  glm::angleAxis(std::clamp(fPitch + fDy, 0.0f, kMaxPitch) - fPitch, Vec3(1.0f, 0.0f, 0.0f));
  const float fLength = glm::length(m_orientation);
  m_orientation = fLength > 0.0f ? m_orientation / fLength : Quat(1.0f, 0.0f, 0.0f, 0.0f);

  const float fSpeed = (input.isKeyDown(VirtualKey::Shift) ? kFastMoveSpeed : kMoveSpeed) * m_fSpeed;
  const Vec3 right = getRight(), up = getUp(), back = getBackVector();
  const Vec3 before = m_position;
  const float fStep = fDt * fSpeed;
  if (input.isKeyDown('W')) m_position -= back * fStep;
  if (input.isKeyDown('S')) m_position += back * fStep;
  if (input.isKeyDown('D')) m_position += right * fStep;
  if (input.isKeyDown('A')) m_position -= right * fStep;
  if (input.isKeyDown(VirtualKey::Space)) m_position += up * fStep;
  if (input.isKeyDown(VirtualKey::Control)) m_position -= up * fStep;
  const Vec3 moved = m_position - before;
  // Adds the squared distance to the radians turned: a step of 0.5 units adds 0.25, and W with S
  // held together adds nothing.
  m_fDragTravel += glm::dot(moved, moved);
  if (m_fDragTravel > kDragMoveThreshold) m_bAnimating = false;
}

void EditorCamera::glide(float fDt) {
  // Raising to the elapsed time makes the glide independent of the frame rate: one step of 1/60 s
  // keeps 0.92 squared, 0.8464 of the distance, the same as two steps of 1/120 s.
  const float fC = std::pow(0.92f, fDt * 120.0f);
  m_position = fC * m_position + (1.0f - fC) * m_targetPosition;
  m_orientation =
      glm::normalize(glm::slerp(m_orientation, m_targetOrientation, 1.0f - std::pow(0.94f, fDt * 120.0f)));
  // The blend alone only approaches the target, so the last remainder is snapped and the animation
  // ends.
  if (glm::distance(m_position, m_targetPosition) < 0.0001f &&
      angleBetween(m_orientation, m_targetOrientation) < 0.0005f) {
    m_position = m_targetPosition;
    m_orientation = m_targetOrientation;
    m_bAnimating = false;
  }
}

void EditorCamera::focusOn(const Vec3& vPoint, float fRadius, float fTiltDegrees, bool bAnimate) {
  // Pi / 360 halves the angle and turns degrees into radians. At a field of view of 90 the tangent
  // is 1, so a radius of 5 gives a distance of 5; radii below 2 count as 2.
  const float fH = std::tan(m_fFov * 3.14159265f / 360.0f);
  const float fDistance = fH != 0.0f ? std::max(fRadius, 2.0f) / fH : 2.0f;
  Vec2 bearing(vPoint.x - m_position.x, vPoint.y - m_position.y);
  const float fSquared = glm::dot(bearing, bearing);
  // Directly above or below the point there is no horizontal direction to keep, so +X stands in
  // and a division by zero is avoided.
  bearing = fSquared <= 1.1920929e-7f ? Vec2(1.0f, 0.0f) : bearing / std::sqrt(fSquared);
  const float fTilt = glm::radians(fTiltDegrees);
  // A positive tilt looks down: 30 degrees gives a z of -0.5.
  const Vec3 direction =
      glm::normalize(Vec3(bearing, 0.0f) * std::cos(fTilt) - Vec3(0.0f, 0.0f, 1.0f) * std::sin(fTilt));
  m_targetPosition = vPoint - direction * fDistance;
  // A view straight down has no bearing to keep: screen-up is the bearing then.
  if (!lookRotation(direction, Vec3(0.0f, 0.0f, 1.0f), m_targetOrientation))
    lookRotation(direction, Vec3(bearing, 0.0f), m_targetOrientation);
  // Without animation this also ends a glide that is still running, which would otherwise go on
  // after the jump.
  m_bAnimating = bAnimate;
  if (!bAnimate) {
    m_position = m_targetPosition;
    m_orientation = m_targetOrientation;
  }
}

Mat4 EditorCamera::getViewMatrix() const {
  // The inverse of the camera's placement: the position is taken off first, then the rotation is
  // undone. The conjugate is the inverse only for a unit quaternion, so m_orientation must stay
  // normalised.
  return glm::mat4_cast(glm::conjugate(m_orientation)) * glm::translate(glm::mat4(1.0f), -m_position);
}

Mat4 EditorCamera::getProjectionMatrix() const {
  // Depth 1 at the near plane and 0 at the far one, as the game's view has it: the renderer's depth
  // tests keep the greater depth, so the other way round every surface behind another won.
  return Mat4::perspectiveFov(m_fFov, m_fViewportWidth, m_fViewportHeight, m_fFar, m_fNear);
}
