/*
 * Keeps a camera circling a target on the ground plane and builds its view and projection
 * matrices. Orbit and zoom change just the angles and the distance; update then pans the target,
 * lets a smoothed copy follow it and derives the matrices from that copy. Until update has run, a
 * change is not visible in them.
 */
#include "MapwrightCommon/OrbitCamera.h"

#include "core/input/InputManager.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <bit>
#include <cmath>

namespace mw {

namespace {

constexpr int kKeyA = 0x41, kKeyD = 0x44, kKeyS = 0x53, kKeyW = 0x57;
constexpr float kStartYaw = 2.3561945f;   // three quarters of pi: the eye over the (-x, -y) side
constexpr float kStartPitch = 0.7853982f; // a quarter of pi
constexpr float kStartDistance = 1600.0f;
constexpr float kCell = 64.0f;
// The follow rate: each 1/120 s closes a sixth of the gap, at any frame rate.
constexpr float kSmoothingBase = 0.8333333f;
// Near plane 1, far plane B / A, depth reversed.
const float kDepthA = std::bit_cast<float>(0x39690000u);
// B equals 1 + A, so the depth (A z + B) / -z is 1 at z = -1 and 0 at z = -B / A, about 4501.
const float kDepthB = std::bit_cast<float>(0x3F800748u);

} // namespace

void OrbitCamera::reset() {
  m_fYaw = kStartYaw;
  m_fPitch = kStartPitch;
  m_fDistance = kStartDistance;
  m_target = Vec3(0.0f);
  m_smoothedTarget = Vec3(0.0f);
  m_eyeOffset = Vec3(-640.0f, -640.0f, 1280.0f);
}

void OrbitCamera::setWorldSize(int32_t iCells) {
  // Whole division: 64 cells give -32 to 32, and 9 give -4 to 4. The target is brought inside at
  // the next update.
  const int32_t iHalf = iCells / 2;
  m_iMinCellX = m_iMinCellY = -iHalf;
  m_iMaxCellX = m_iMaxCellY = iHalf;
}

void OrbitCamera::orbit(int32_t iDx, int32_t iDy) {
  m_fYaw += float(iDx) * kOrbitYawPerPixel;
  m_fPitch = std::clamp(m_fPitch - float(iDy) * kOrbitPitchPerPixel, kMinPitch, kMaxPitch);
}

// A positive wheel moves out, a negative one in. The step grows with the distance above the
// minimum but is at least 63.36: at 1000 above it, 110 out or 100 in.
void OrbitCamera::zoom(int32_t iWheel) {
  if (iWheel > 0)
    m_fDistance =
        std::min(m_fDistance + std::max((m_fDistance - kMinDistance) * 0.11f, 63.36f), kMaxDistance);
  else if (iWheel < 0)
    m_fDistance = std::max(m_fDistance - std::max((m_fDistance - kMinDistance) * 0.1f, 63.36f), kMinDistance);
}

void OrbitCamera::update(float fDt, bool bKeyboardPan, const InputManager* pInput) {
  if (pInput == nullptr) pInput = g_rigworkInputManager;
  if (pInput == nullptr) return;
  float fSide = 0.0f, fForward = 0.0f;
  if (bKeyboardPan) {
    // With opposite keys held the later test wins: A over D, S over W.
    if (pInput->isKeyDown(kKeyD)) fSide = 1.0f;
    if (pInput->isKeyDown(kKeyA)) fSide = -1.0f;
    if (pInput->isKeyDown(kKeyW)) fForward = 1.0f;
    if (pInput->isKeyDown(kKeyS)) fForward = -1.0f;
  }
  // A pitch written past the limits still renders within them; the stored value stays.
  const float fPitch = std::clamp(m_fPitch, kMinPitch, kMaxPitch);
  const Quat orientation =
      glm::angleAxis(m_fYaw, Vec3(0.0f, 0.0f, 1.0f)) * glm::angleAxis(fPitch, Vec3(1.0f, 0.0f, 0.0f));
  // Pitch is applied first, then yaw; the starting values give about (-800, -800, 1131).
  m_eyeOffset = orientation * Vec3(0.0f, m_fDistance, 0.0f);

  const Vec3 d = m_eyeOffset / glm::length(m_eyeOffset);
  // Divisor for the directions below, so the pitch limits must stay short of vertical, where it
  // would be 0.
  const float fHorizontal = std::sqrt(d.x * d.x + d.y * d.y);
  const Vec2 forward = Vec2(-d.x, -d.y) / fHorizontal;
  const Vec2 right = Vec2(-d.y, d.x) / fHorizontal;
  const float fSpeed = fDt * kPanSpeed;
  const Vec2 pan = (right * fSide + forward * fForward) * fSpeed;
  m_target.x = std::clamp(m_target.x + pan.x, float(m_iMinCellX) * kCell, float(m_iMaxCellX) * kCell);
  m_target.y = std::clamp(m_target.y + pan.y, float(m_iMinCellY) * kCell, float(m_iMaxCellY) * kCell);
  m_target.z = 0.0f;

  // At 1/60 s this is 1 - 0.8333² = 0.306, the same as two steps of 1/120 s.
  const float fFollow = 1.0f - std::pow(kSmoothingBase, fDt * 120.0f);
  m_smoothedTarget += (m_target - m_smoothedTarget) * fFollow;

  // The offset is not smoothed: panning glides, while orbit and zoom act at once.
  const Vec3 eye = m_smoothedTarget + m_eyeOffset;
  const Vec3 up = Vec3(-d.x * d.z, -d.y * d.z, d.x * d.x + d.y * d.y) / fHorizontal;
  m_view = glm::lookAtRH(eye, eye - d, up);

  // Degrees times pi / 360 is half the vertical angle in radians; 60 degrees give f = 1.732.
  const float f = 1.0f / std::tan(m_fFovDegrees * 3.14159265f / 360.0f);
  m_projection =
      Mat4(glm::vec4(f * m_fViewHeight / m_fViewWidth, 0.0f, 0.0f, 0.0f), glm::vec4(0.0f, f, 0.0f, 0.0f),
           glm::vec4(0.0f, 0.0f, kDepthA, -1.0f), glm::vec4(0.0f, 0.0f, kDepthB, 0.0f));
}

} // namespace mw
