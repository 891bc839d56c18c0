/*
 * Lets the mouse orbit and zoom a creation and composes its model matrix and camera. While the
 * button is held, the movement sits in m_dragOffset, which apply adds on top of the stored angles;
 * onRelease folds it into them and derives a fling speed from the mouse positions update has
 * sampled. update then carries the fling on, damps it and limits the distance, so it should run
 * before apply for a wheel step to be drawn within the limits.
 */
#include "Boltvale/visual/ModelPreviewGenerator.h"

#include "gui/CanvasHandler.h"

#include <MyGUI.h>
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

ModelPreviewGenerator::ModelPreviewGenerator() {
  fnMousePosition = [](int32_t& iX, int32_t& iY) {
    // Leaves the caller's values untouched; update passes in zeros.
    if (MyGUI::InputManager::getInstancePtr() == nullptr) return;
    const MyGUI::IntPoint point = MyGUI::InputManager::getInstance().getMousePosition();
    iX = point.left;
    iY = point.top;
  };
}

void ModelPreviewGenerator::bind(CanvasHandler* pCanvas) {
  m_pCanvas = pCanvas;
  MyGUI::Widget* pWidget = pCanvas != nullptr ? static_cast<MyGUI::Widget*>(pCanvas->getCanvas()) : nullptr;
  if (pWidget == nullptr) return;
  // Both sizes divide mouse distances later, hence at least 1.
  m_iCanvasWidth = std::max(1, pWidget->getWidth());
  m_iCanvasHeight = std::max(1, pWidget->getHeight());
  // The delegates hold this object's address, so it has to stay in place for as long as the widget
  // can raise events.
  pWidget->eventMouseButtonPressed += MyGUI::newDelegate(this, &ModelPreviewGenerator::onMousePressed);
  pWidget->eventMouseButtonReleased += MyGUI::newDelegate(this, &ModelPreviewGenerator::onMouseReleased);
  pWidget->eventMouseDrag += MyGUI::newDelegate(this, &ModelPreviewGenerator::onMouseDrag);
  pWidget->eventMouseWheel += MyGUI::newDelegate(this, &ModelPreviewGenerator::onMouseWheel);
}

void ModelPreviewGenerator::onMousePressed(MyGUI::Widget*, int iX, int iY, MyGUI::MouseButton) {
  onPress(iX, iY);
}
void ModelPreviewGenerator::onMouseReleased(MyGUI::Widget*, int iX, int iY, MyGUI::MouseButton) {
  onRelease(iX, iY);
}
void ModelPreviewGenerator::onMouseDrag(MyGUI::Widget*, int iX, int iY, MyGUI::MouseButton) {
  onDrag(iX, iY);
}
void ModelPreviewGenerator::onMouseWheel(MyGUI::Widget*, int iDelta) { onWheel(iDelta); }

void ModelPreviewGenerator::setCreation(size_t uBodyCount, const Vec3& boundsMin, const Vec3& boundsMax) {
  frameBounds(boundsMin * 0.25f, boundsMax * 0.25f);
  // Turns the automatic spin off, so setSpinEnabled(true) has to follow this call to take effect.
  m_bSpinEnabled = false;
  m_bHasCreation = uBodyCount > 0;
}

void ModelPreviewGenerator::frameBounds(const Vec3& minimum, const Vec3& maximum) {
  // Half the diagonal is the radius of a sphere around the box, so no rotation takes a corner
  // outside it. A 2 x 2 x 1 box has r = 1.5, a far distance of 1.5 / sin(22.5 degrees) = 3.92 and
  // a near one of 1.6.
  const float r = glm::length(maximum - minimum) * 0.5f;
  m_fFarDistance = r / std::sin(glm::radians(m_fFieldOfView) * 0.5f);
  m_fNearDistance = r + 0.1f;
  m_fDistance = m_fFarDistance;
  m_centreOffset = -(minimum + glm::abs(maximum - minimum) * 0.5f);
}

void ModelPreviewGenerator::clear() {
  m_bHasCreation = false;
  m_bTakenOver = false;
  m_fDistance = 0.0f;
  m_dragOffset = Vec3(0.0f);
  m_fYaw = 0.0f;
  m_fPitch = kPi / 8.0f;
  m_fRoll = 0.0f;
}

void ModelPreviewGenerator::onPress(int32_t iX, int32_t iY) {
  // Taking over also halts the automatic spin in apply; zeroing the speeds below stops a running
  // fling.
  m_bTakenOver = m_bHeld = m_bInteracted = true;
  m_fSampleClock = 0.0f;
  m_fYawSpeed = m_fPitchSpeed = m_fRollSpeed = 0.0f;
  m_iPressX = iX;
  m_iPressY = iY;
}

void ModelPreviewGenerator::onDrag(int32_t iX, int32_t iY) {
  // Measured from the press point, so each event replaces the last offset. Half a canvas width
  // gives 0.5 * 1.963 = 0.98 radians.
  m_dragOffset = Vec3(float(iX - m_iPressX) / float(m_iCanvasWidth) * m_fDragGain,
                      float(iY - m_iPressY) / float(m_iCanvasHeight) * m_fDragGain, 0.0f);
}

void ModelPreviewGenerator::onRelease(int32_t iX, int32_t iY) {
  m_bHeld = false;
  m_fYaw += float(iX - m_iPressX) / float(m_iCanvasWidth) * m_fDragGain;
  m_fPitch = std::clamp(m_fPitch + float(iY - m_iPressY) / float(m_iCanvasHeight) * m_fDragGain, -m_fDragGain,
                        m_fDragGain);
  m_dragOffset = Vec3(0.0f);
  // The queue holds two samples throughout, as update removes one for each it adds. With the 0.1
  // second interval the span is 0.2 seconds: 100 pixels on a 400 pixel canvas give 0.49 / 0.2 =
  // 2.45 radians a second.
  const auto& oldest = m_deqSamples.front();
  const float fSpan = float(m_deqSamples.size()) * m_fSampleInterval;
  m_fYawSpeed = float(iX - oldest.first) / float(m_iCanvasWidth) * m_fDragGain / fSpan;
  m_fPitchSpeed = float(iY - oldest.second) / float(m_iCanvasHeight) * m_fDragGain / fSpan;
  m_fSampleClock = 0.0f;
  // A yaw fling above one full turn a second hands the model back to the automatic spin, where
  // that is enabled: 7.0 becomes 5.43.
  if (m_fYawSpeed > 2.0f * kPi) {
    m_fYawSpeed -= kPi / 2.0f;
    m_bTakenOver = false;
  }
}

void ModelPreviewGenerator::onWheel(int32_t iDelta) {
  // The smallest step, which keeps the wheel working when the gap to the near distance is close to
  // zero. update applies the limits.
  const float fSpan = 0.02f * (m_fFarDistance - m_fNearDistance);
  const float fGap = m_fDistance - m_fNearDistance;
  if (iDelta > 0)
    m_fDistance -= std::max(0.1f * fGap, fSpan);
  else
    m_fDistance += std::max(0.11f * fGap, fSpan);
}

void ModelPreviewGenerator::update(float fDt) {
  m_fSampleClock += fDt;
  if (m_fSampleClock >= m_fSampleInterval) {
    int32_t iX = 0, iY = 0;
    if (fnMousePosition) fnMousePosition(iX, iY);
    m_deqSamples.pop_front();
    m_deqSamples.emplace_back(iX, iY);
    // Subtracting the interval carries the remainder over to the next sample.
    m_fSampleClock -= m_fSampleInterval;
  }
  if (!m_bHeld) {
    m_fYaw += fDt * m_fYawSpeed;
    m_fPitch += fDt * m_fPitchSpeed;
    m_fRoll += fDt * m_fRollSpeed;
    if (m_fPitch > kPi || m_fPitch < -kPi) {
      m_fPitch = std::clamp(m_fPitch, -kPi, kPi);
      m_fPitchSpeed = 0.0f;
    }
    // The exponent makes the decay independent of the frame rate: a factor of 29/30 at 60 frames a
    // second, leaving about 13 percent of the yaw speed after one second.
    m_fYawSpeed *= std::pow(1.0f - 1.0f / m_fYawDamping, 60.0f * fDt);
    m_fPitchSpeed *= std::pow(1.0f - 1.0f / m_fPitchDamping, 60.0f * fDt);
  }
  // The near distance wins when the two cross, as for a tiny creation: r = 0.05 gives far 0.13 and
  // near 0.15.
  m_fDistance = std::max(m_fNearDistance, std::min(m_fDistance, m_fFarDistance));
}

void ModelPreviewGenerator::apply(float fDt) {
  float fSpin = 0.0f;
  // The time is kept while the spin is halted, so it resumes at the angle it had reached. One turn
  // takes 8 seconds.
  if (!m_bTakenOver && m_bSpinEnabled) m_fSpinTime += fDt;
  fSpin = m_fSpinTime * kPi / 4.0f;
  const float fYaw = m_fYaw + m_dragOffset.x;
  const float fPitch = std::clamp(m_fPitch + m_dragOffset.y, -kPi / 2.0f, kPi / 2.0f);
  // Pitch about the view's horizontal axis, then the turns about the vertical, about the centre;
  // first the creation's up (z) becomes the view's up (y).
  glm::mat4 model(1.0f);
  // Each call multiplies on the right, so the step written last acts first on a point.
  model = glm::rotate(model, fPitch, glm::vec3(1.0f, 0.0f, 0.0f));
  model = glm::rotate(model, fYaw + fSpin, glm::vec3(0.0f, 1.0f, 0.0f));
  model = glm::rotate(model, -kPi / 2.0f, glm::vec3(1.0f, 0.0f, 0.0f));
  model = glm::translate(model, glm::vec3(m_centreOffset));
  m_model = Mat4(model);
  if (fnModelSink) fnModelSink(m_model);
  m_camera = Mat4(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -m_fDistance)));
  if (m_pCanvas != nullptr) m_pCanvas->setCamera(m_camera, m_fFieldOfView);
}
