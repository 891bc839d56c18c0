#pragma once
// The look-and-move state of the local player's view: the four movement keys held and two pairs of
// view angles the mouse turns, each with its change since the last reset. The main pair keeps its
// yaw in [0, 2 pi] and its pitch just short of straight up and down; the free pair takes the same
// turns without limits. The mouse's turn per count is pi / 1000 times the "MouseSpeed" setting and
// the look sensitivity ("InvYAxisState" 1 turns the view up as the mouse comes toward the player),
// both read on every move. The local player (MyPlayer) is one. Main thread.
#include <cstdint>

class Viewer {
public:
  static constexpr double kRadiansPerCount = 0.0031415926535897933; // pi / 1000
  static constexpr double kMaxPitch = 1.5705521861698966;           // pi / 2 - 2^-12
  static constexpr double kTwoPi = 6.283185307179586;

  virtual ~Viewer() = default;
  // The movement actions (Forward, Backward, StrafeLeft, StrafeRight) set and clear their key; any
  // other action is not taken (false).
  virtual bool onKeyPressed(int32_t iAction);
  virtual bool onKeyReleased(int32_t iAction);
  virtual void releaseKeys();
  virtual void resetLookDeltas();
  virtual double getLookSensitivity() const { return 1.0; }
  // Turns both pairs by a mouse movement; true (taken).
  bool onMouseMoved(int32_t iDx, int32_t iDy);

  bool m_bForwardHeld = false;
  bool m_bBackwardHeld = false;
  bool m_bStrafeLeftHeld = false;
  bool m_bStrafeRightHeld = false;
  double m_dYaw = 0.0;   // radians about +z, 0 looks along +y
  double m_dPitch = 0.0; // radians, negative looks down
  double m_dYawDelta = 0.0;
  double m_dPitchDelta = 0.0;
  double m_dFreeYaw = 0.0;
  double m_dFreePitch = 0.0;
  double m_dFreeYawDelta = 0.0;
  double m_dFreePitchDelta = 0.0;
};
