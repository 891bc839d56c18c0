#pragma once
// Shows a creation turning in a preview canvas and lets the player orbit it with the mouse: drag
// to rotate, fling to keep it spinning, wheel to zoom. The owner window feeds it the creation's
// bounds and calls update from its tick and apply from its frame update; apply hands the model
// transform to the model sink (the preview shape group's transform) and sets the canvas camera.
// Main thread only.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <deque>
#include <functional>

class CanvasHandler;
namespace MyGUI {
class Widget;
struct MouseButton;
} // namespace MyGUI

class ModelPreviewGenerator {
public:
  static constexpr float kPi = 3.14159265358979f;

  ModelPreviewGenerator();

  void bind(CanvasHandler* pCanvas);
  // A creation of that many bodies within the bounds, in quarter-block units.
  void setCreation(size_t uBodyCount, const Vec3& boundsMin, const Vec3& boundsMax);
  void frameBounds(const Vec3& minimum, const Vec3& maximum);
  void clear();
  void update(float fDt);
  void apply(float fDt);
  void onPress(int32_t iX, int32_t iY);
  void onDrag(int32_t iX, int32_t iY);
  void onRelease(int32_t iX, int32_t iY);
  void onWheel(int32_t iDelta);
  // Where the mouse is (GUI coordinates); the GUI input manager's position by default.
  std::function<void(int32_t&, int32_t&)> fnMousePosition;
  // Receives the model transform every apply.
  std::function<void(const Mat4&)> fnModelSink;
  void setSpinEnabled(bool bEnabled) { m_bSpinEnabled = bEnabled; }
  void setCanvasSize(int32_t iWidth, int32_t iHeight) {
    m_iCanvasWidth = iWidth;
    m_iCanvasHeight = iHeight;
  }

  float m_fDragGain = 1.9634954f;
  float m_fYawDamping = 30.0f;
  float m_fPitchDamping = 10.0f;
  float m_fFieldOfView = 45.0f;
  Mat4 m_camera = Mat4::identity;
  float m_fFarDistance = 0.0f;
  float m_fNearDistance = 0.0f;
  Vec3 m_centreOffset{0.0f};
  bool m_bTakenOver = false;
  bool m_bSpinEnabled = true;
  Vec3 m_dragOffset{0.0f};
  float m_fYaw = 0.0f;
  float m_fPitch = kPi / 8.0f;
  float m_fRoll = 0.0f;
  float m_fDistance = 0.0f;
  bool m_bHeld = false;
  int32_t m_iPressX = 0, m_iPressY = 0;
  std::deque<std::pair<int32_t, int32_t>> m_deqSamples{{0, 0}, {0, 0}};
  float m_fYawSpeed = 0.0f, m_fPitchSpeed = 0.0f, m_fRollSpeed = 0.0f;
  bool m_bInteracted = false;
  float m_fSpinTime = 0.0f;
  float m_fSampleClock = 0.0f;
  float m_fSampleInterval = 0.1f;
  bool m_bHasCreation = false;
  Mat4 m_model = Mat4::identity;

private:
  void onMousePressed(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton eButton);
  void onMouseReleased(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton eButton);
  void onMouseDrag(MyGUI::Widget* pSender, int iX, int iY, MyGUI::MouseButton eButton);
  void onMouseWheel(MyGUI::Widget* pSender, int iDelta);

  CanvasHandler* m_pCanvas = nullptr;
  int32_t m_iCanvasWidth = 1;
  int32_t m_iCanvasHeight = 1;
};
