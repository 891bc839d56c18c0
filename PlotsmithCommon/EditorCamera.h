#pragma once
// The fly camera of an editor view. It looks along its orientation's -Z with +Y up (the view
// convention of Mat4::perspectiveFov); the world is Z-up. Each frame it moves with W/A/S/D (Q and E
// down and up, Shift five times faster) and, while the mouse is free and the right button is held,
// turns with the mouse: yaw about the world's up axis, pitch about its own right axis.
#include "core/math/MathTypes.h"

class InputManager;

class EditorCamera {
public:
  static constexpr float kMoveSpeed = 10.0f;     // metres a second
  static constexpr float kFastFactor = 5.0f;     // with Shift held
  static constexpr float kTurnPerPixel = 0.005f; // radians
  // Pitch stops this far short of straight up or down, so the view never flips over.
  static constexpr float kPitchLimit = 1.55f;

  // Looks along direction with up as near its screen-up as the direction allows. A zero or
  // non-finite direction, or an up parallel to it, leaves the camera as it was.
  void lookAt(const Vec3& direction, const Vec3& up);
  // One frame of movement and turning from the input manager's state (g_rigworkInputManager when
  // none is given; nothing happens without one). mouseFree: the pointer is over no window.
  void update(float fDt, bool bMouseFree, const InputManager* pInput = nullptr);
  Mat4 getViewMatrix() const;
  // The projection of the fields below (vertical field of view, viewport, near and far plane).
  Mat4 getProjectionMatrix() const;

  Vec3 getForward() const { return m_orientation * Vec3(0.0f, 0.0f, -1.0f); }
  Vec3 getRight() const { return m_orientation * Vec3(1.0f, 0.0f, 0.0f); }
  Vec3 getUp() const { return m_orientation * Vec3(0.0f, 1.0f, 0.0f); }

  float m_fFov = 45.0f; // vertical, degrees
  float m_fViewportWidth = 1920.0f;
  float m_fViewportHeight = 1080.0f;
  float m_fNear = 0.01f;
  float m_fFar = 100.0f;
  Quat m_orientation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 m_position{0.0f, 0.0f, 0.0f};
  // The axis yaw turns about (the up vector of the last lookAt).
  Vec3 m_worldUp{0.0f, 0.0f, 1.0f};
};
