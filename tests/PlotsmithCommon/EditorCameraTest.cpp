// The editors' fly camera: where lookAt points it, what its view matrix makes of the world, how
// keys move it and the mouse turns it, and that a pointer over a window does not turn it.
#include "PlotsmithCommon/EditorCamera.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

void expectNear(const Vec3& actual, const Vec3& expected, const char* szWhat) {
  EXPECT_NEAR(glm::distance(actual, expected), 0.0f, 1e-5f)
      << szWhat << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

Vec3 toView(const EditorCamera& camera, const Vec3& world) {
  const Vec4 v = camera.getViewMatrix() * Vec4(world, 1.0f);
  return Vec3(v);
}

TEST(EditorCamera, LookAtPointsTheViewAlongTheDirectionWithTheUpOnScreenUp) {
  struct Case {
    Vec3 direction, up;
  };
  const Case cases[] = {
      {{0, 1, 0}, {0, 0, 1}},
      {{1, 0, 0}, {0, 0, 1}},
      {{0, 3, -3}, {0, 0, 1}}, // not of unit length, looking down
      {{0, 0, -1}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    EditorCamera camera;
    camera.m_position = Vec3(5.0f, -2.0f, 7.0f);
    camera.lookAt(c.direction, c.up);
    const Vec3 forward = glm::normalize(c.direction);
    expectNear(camera.getForward(), forward, "forward");
    // A point straight ahead is on the view's -Z axis; one above it on screen has +Y.
    expectNear(toView(camera, camera.m_position + forward * 4.0f), Vec3(0, 0, -4), "ahead");
    expectNear(toView(camera, camera.m_position), Vec3(0), "eye");
    EXPECT_GT(toView(camera, camera.m_position + forward + c.up * 0.5f).y, 0.0f);
    EXPECT_GT(toView(camera, camera.m_position + camera.getRight()).x, 0.0f);
  }
}

TEST(EditorCamera, LookAtWithoutAUsableDirectionKeepsTheCamera) {
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  const struct {
    Vec3 direction, up;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 1}}, {{0, 0, 2}, {0, 0, 1}}, {{fNaN, 1, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 0}}};
  for (const auto& c : cases) {
    EditorCamera camera;
    camera.lookAt({1, 0, 0}, {0, 0, 1});
    camera.lookAt(c.direction, c.up);
    expectNear(camera.getForward(), Vec3(1, 0, 0), "kept");
  }
}

class EditorCameraInput : public ::testing::Test {
protected:
  void SetUp() override { m_camera.lookAt({0, 1, 0}, {0, 0, 1}); }
  void hold(int iKey) { m_input.m_arrKeyDown[iKey] = 1; }

  InputManager m_input;
  EditorCamera m_camera;
};

TEST_F(EditorCameraInput, KeysMoveAtTenMetresASecondAndShiftFiveTimesFaster) {
  struct Case {
    const char* szKeys;
    bool bShift;
    Vec3 moved; // after half a second
  };
  const Case cases[] = {
      {"", false, {0, 0, 0}},   {"W", false, {0, 5, 0}},
      {"S", false, {0, -5, 0}}, {"D", false, {5, 0, 0}},
      {"A", false, {-5, 0, 0}}, {"E", false, {0, 0, 5}},
      {"Q", false, {0, 0, -5}}, {"W", true, {0, 25, 0}},
      {"WS", false, {0, 0, 0}}, {"WD", false, {3.535534f, 3.535534f, 0}}, // diagonals are no faster
  };
  for (const Case& c : cases) {
    EditorCameraInput::SetUp();
    m_camera.m_position = Vec3(0);
    std::fill(std::begin(m_input.m_arrKeyDown), std::end(m_input.m_arrKeyDown), 0);
    for (const char* p = c.szKeys; *p != 0; ++p)
      hold(*p);
    if (c.bShift) hold(VirtualKey::Shift);
    m_camera.update(0.5f, false, &m_input);
    expectNear(m_camera.m_position, c.moved, c.szKeys);
  }
}

// The right button turns the camera with the mouse, only while the pointer is over no window;
// pitch stops short of straight down.
TEST_F(EditorCameraInput, TheMouseTurnsTheCameraOnlyWhileItIsFree) {
  m_input.m_arrButtonDown[1] = 1;
  m_input.m_iDx = -100; // the pointer moved right
  m_camera.update(0.02f, false, &m_input);
  expectNear(m_camera.getForward(), Vec3(0, 1, 0), "over a window");

  m_camera.update(0.02f, true, &m_input);
  const float fAngle = 100.0f * EditorCamera::kTurnPerPixel;
  expectNear(m_camera.getForward(), Vec3(std::sin(fAngle), std::cos(fAngle), 0), "turned right");
  expectNear(m_camera.getUp(), Vec3(0, 0, 1), "still level");

  m_input.m_arrButtonDown[1] = 0;
  m_camera.update(0.02f, true, &m_input);
  expectNear(m_camera.getForward(), Vec3(std::sin(fAngle), std::cos(fAngle), 0), "button up");

  m_input.m_arrButtonDown[1] = 1;
  m_input.m_iDx = 0;
  m_input.m_iDy = -100000; // far down
  m_camera.update(0.02f, true, &m_input);
  EXPECT_NEAR(std::asin(m_camera.getForward().z), -EditorCamera::kPitchLimit, 1e-4f);
  EXPECT_GT(m_camera.getUp().z, 0.0f) << "the view never flips over";
}

TEST(EditorCamera, TheProjectionIsThatOfItsFields) {
  EditorCamera camera;
  camera.m_fFov = 70.0f;
  camera.m_fViewportWidth = 1280.0f;
  camera.m_fViewportHeight = 1024.0f;
  camera.m_fNear = 0.5f;
  camera.m_fFar = 900.0f;
  EXPECT_EQ(camera.getProjectionMatrix(), Mat4::perspectiveFov(70.0f, 1280.0f, 1024.0f, 0.5f, 900.0f));
}

} // namespace
