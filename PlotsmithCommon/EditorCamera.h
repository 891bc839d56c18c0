#pragma once
// The fly camera of the tile editor's view. It looks along its orientation's -Z with +Y up (the
// view convention of Mat4::perspectiveFov); the world is Z-up, and the identity orientation looks
// straight down. While the right mouse button is held (and the owner allows control) the mouse
// turns it (0.002 radians a pixel: yaw about the world's up, pitch kept between straight down and
// just short of straight up) with the cursor held at the point where the drag began, and W, A, S,
// D, Space and Control move it (20 m/s, Shift 80, times the speed factor). focusOn glides it to a
// point of view (or jumps there). Main thread.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <functional>

class InputManager;

class EditorCamera {
public:
  static constexpr float kTurnPerPixel = 0.002f; // radians
  static constexpr float kMoveSpeed = 20.0f;     // metres a second
  static constexpr float kFastMoveSpeed = 80.0f; // with Shift held
  static constexpr float kMaxPitch = 3.1415925f; // just short of straight up; 0 is straight down
  // Total travel of a right-button drag above which it counts as a move (and ends a glide).
  static constexpr float kDragMoveThreshold = 0.01f;

  // Looks along direction with up as near its screen-up as the direction allows. A zero or
  // non-finite direction, or an up parallel to it, leaves the camera as it was.
  void lookAt(const Vec3& direction, const Vec3& up);
  // One frame: the right-button turn and the keys (when bAllowControl), then the focus glide.
  // Reads the input manager's state (g_rigworkInputManager when none is given).
  void update(float fDt, bool bAllowControl, const InputManager* pInput = nullptr);
  // Glides (or, without bAnimate, jumps) to look at the point from max(fRadius, 2) / tan(fov / 2)
  // away, along the current horizontal bearing tilted down by fTiltDegrees.
  void focusOn(const Vec3& vPoint, float fRadius, float fTiltDegrees, bool bAnimate);
  void stopFocus() { m_bAnimating = false; }
  Mat4 getViewMatrix() const;
  // The projection of the fields below (vertical field of view, viewport, near and far plane).
  // Depth runs from 1 at m_fNear to 0 at m_fFar, as the renderer's depth tests take it.
  Mat4 getProjectionMatrix() const;

  Vec3 getForward() const { return m_orientation * Vec3(0.0f, 0.0f, -1.0f); }
  Vec3 getRight() const { return m_orientation * Vec3(1.0f, 0.0f, 0.0f); }
  Vec3 getUp() const { return m_orientation * Vec3(0.0f, 1.0f, 0.0f); }
  Vec3 getUpVector() const { return getUp(); }
  Vec3 getBackVector() const { return m_orientation * Vec3(0.0f, 0.0f, 1.0f); }
  // 0 looking straight down, pi straight up.
  float getPitch() const;
  // The right-button drag is turning the camera (the editor's "mouse-look").
  bool isFlying() const { return m_bDragging; }
  // How far the drag going on has turned and moved the camera (0 while none goes on).
  float getDragTravel() const { return m_fDragTravel; }
  bool isAnimating() const { return m_bAnimating; }
  bool wasDraggedThisFrame() const { return m_bDraggedThisFrame; }
  // The last finished right-button drag moved or turned the camera noticeably.
  bool dragMoved() const { return m_bDragMoved; }

  float m_fFov = 45.0f; // vertical, degrees
  float m_fViewportWidth = 1920.0f;
  float m_fViewportHeight = 1080.0f;
  float m_fNear = 0.01f;
  float m_fFar = 100.0f;
  float m_fSpeed = 1.0f; // multiplies the movement speed (the wheel sets it while flying)
  Quat m_orientation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 m_position{0.0f, 0.0f, 0.0f};
  Vec3 m_targetPosition{0.0f};
  Quat m_targetOrientation{1.0f, 0.0f, 0.0f, 0.0f};

  // The cursor in window pixels: read (false when it cannot be read: no turning this frame) and
  // put back on the drag's anchor. Without a reader the input manager's pointer is read; without a
  // warp the anchor follows the pointer, which gives the same turn from the pointer's moves.
  std::function<bool(int32_t&, int32_t&)> m_readCursor;
  std::function<void(int32_t, int32_t)> m_warpCursor;

private:
  bool m_bAnimating = false;
  bool m_bDragging = false;
  bool m_bDraggedThisFrame = false;
  bool m_bDragMoved = false;
  float m_fDragTravel = 0.0f;
  bool m_bHaveAnchor = false;
  int32_t m_iAnchorX = 0, m_iAnchorY = 0;

  void drag(float fDt, int32_t iX, int32_t iY, const InputManager& input);
  void glide(float fDt);
};
