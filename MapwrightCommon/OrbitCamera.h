#pragma once
// The world editor's camera: it circles a target on the ground plane (z = 0) at a distance,
// pitched between a shallow angle and almost straight down, pans with W, A, S and D within the
// world's cell extent and follows its target with exponential smoothing. The editor core writes
// the extent, the field of view and the view size, feeds mouse orbit and wheel zoom into the yaw,
// pitch and distance, calls update once a frame and reads the matrices. One cell is 64 units; z is
// up. Main thread only.
#include "core/math/MathTypes.h"

#include <cstdint>

class InputManager;

namespace mw {

class OrbitCamera {
public:
  static constexpr float kMinPitch = 0.43633232f; // 25 degrees
  static constexpr float kMaxPitch = 1.5607964f;  // a hundredth short of straight down
  static constexpr float kMinDistance = 32.0f;
  static constexpr float kMaxDistance = 3200.0f;
  static constexpr float kPanSpeed = 512.0f; // units a second
  static constexpr float kOrbitYawPerPixel = 0.0015707965f;
  static constexpr float kOrbitPitchPerPixel = 0.00078539824f;

  OrbitCamera() { reset(); }

  // Yaw, pitch, distance, target, smoothed target and eye offset back to their start values.
  void reset();
  // One frame of dt seconds: the keyboard pan (when bKeyboardPan; A beats D, S beats W), the pan
  // limits, the smoothing, and the matrices. Nothing happens without an input manager (pInput null:
  // g_rigworkInputManager).
  void update(float fDt, bool bKeyboardPan, const InputManager* pInput = nullptr);

  // The mouse: dx and dy pixels of motion while orbiting; a wheel step out (positive) or in.
  void orbit(int32_t iDx, int32_t iDy);
  void zoom(int32_t iWheel);
  // The pan limits of an n x n world: -n/2 to n/2 cells (integer halving).
  void setWorldSize(int32_t iCells);

  Vec3 getEye() const { return m_smoothedTarget + m_eyeOffset; }

  int32_t m_iMinCellX = -11, m_iMaxCellX = 11, m_iMinCellY = -11, m_iMaxCellY = 11;
  float m_fFovDegrees = 60.0f;
  float m_fViewWidth = 1920.0f, m_fViewHeight = 1080.0f;
  float m_fYaw = 0.0f;
  float m_fPitch = 0.0f;
  float m_fDistance = 0.0f;
  Vec3 m_target{0.0f};
  Vec3 m_smoothedTarget{0.0f};
  Vec3 m_eyeOffset{0.0f};
  Mat4 m_view = Mat4::identity;
  // Reversed depth: 1 at the near plane (1 unit), 0 at the far plane (about 4501 units).
  Mat4 m_projection = Mat4::identity;
};

} // namespace mw
