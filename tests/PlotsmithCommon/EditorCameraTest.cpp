// The editors' fly camera: where lookAt points it, what its view matrix makes of the world, how
// keys move it and the mouse turns it, and that a pointer over a window does not turn it.
#include "PlotsmithCommon/EditorCamera.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace editor_camera_test {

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

// The keys move the camera only while the right button turns it: 20 m/s along its own axes, 80
// with Shift, times the speed factor; each key counts on its own.
TEST_F(EditorCameraInput, KeysMoveAtTwentyMetresASecondWhileTheRightButtonIsHeld) {
  struct Case {
    const char* szKeys;
    bool bShift;
    bool bButton;
    float fSpeed;
    Vec3 moved; // after half a second
  };
  const Case cases[] = {
      {"", false, true, 1, {0, 0, 0}},
      {"W", false, true, 1, {0, 10, 0}},
      {"S", false, true, 1, {0, -10, 0}},
      {"D", false, true, 1, {10, 0, 0}},
      {"A", false, true, 1, {-10, 0, 0}},
      {" ", false, true, 1, {0, 0, 10}},
      {"^", false, true, 1, {0, 0, -10}},
      {"W", true, true, 1, {0, 40, 0}},
      {"WS", false, true, 1, {0, 0, 0}},
      {"WD", false, true, 1, {10, 10, 0}},
      {"W", false, false, 1, {0, 0, 0}} /* no button: no flight */,
      {"W", false, true, 0.5f, {0, 5, 0}},
  };
  for (const Case& c : cases) {
    EditorCameraInput::SetUp();
    m_camera.m_position = Vec3(0);
    m_camera.m_fSpeed = c.fSpeed;
    std::fill(std::begin(m_input.m_arrKeyDown), std::end(m_input.m_arrKeyDown), 0);
    for (const char* p = c.szKeys; *p != 0; ++p)
      hold(*p == ' ' ? int(VirtualKey::Space) : *p == '^' ? int(VirtualKey::Control) : int(*p));
    if (c.bShift) hold(VirtualKey::Shift);
    m_input.m_arrButtonDown[MouseButton::Right] = c.bButton ? 1 : 0;
    m_camera.update(0.5f, true, &m_input);
    expectNear(m_camera.m_position, c.moved, c.szKeys);
    EXPECT_EQ(m_camera.isFlying(), c.bButton) << c.szKeys;
  }
}

// The right button turns the camera by the pointer's distance from where the drag began (0.002
// radians a pixel), only while control is allowed; pitch stays between straight down and just short
// of straight up, and a drag that barely moved does not count as a move.
TEST_F(EditorCameraInput, TheRightButtonDragTurnsTheCameraFromItsAnchor) {
  std::vector<std::pair<int32_t, int32_t>> vecWarps;
  m_camera.m_warpCursor = [&](int32_t iX, int32_t iY) { vecWarps.emplace_back(iX, iY); };
  m_input.m_iX = 400, m_input.m_iY = 300;
  m_camera.update(0.02f, true, &m_input); // the anchor
  m_input.m_arrButtonDown[MouseButton::Right] = 1;
  m_input.m_iX = 500; // the pointer moved right
  m_camera.update(0.02f, false, &m_input);
  expectNear(m_camera.getForward(), Vec3(0, 1, 0), "control not allowed");

  // Without control the anchor followed the pointer; from there it moves 100 pixels right.
  m_input.m_iX = 600;
  m_camera.update(0.02f, true, &m_input);
  const float fAngle = 100.0f * EditorCamera::kTurnPerPixel;
  expectNear(m_camera.getForward(), Vec3(std::sin(fAngle), std::cos(fAngle), 0), "turned right");
  expectNear(m_camera.getUp(), Vec3(0, 0, 1), "still level");
  ASSERT_EQ(vecWarps.size(), 1u);
  EXPECT_EQ(vecWarps[0], std::make_pair(500, 300)) << "the cursor goes back to the anchor";

  m_input.m_iX = 500;     // the warp arrived
  m_input.m_iY = -100000; // far up
  m_camera.update(0.02f, true, &m_input);
  EXPECT_NEAR(m_camera.getPitch(), EditorCamera::kMaxPitch, 1e-3f);
  EXPECT_GT(m_camera.getUp().z, -1e-3f) << "the view never flips over";
  m_input.m_iY = 100000 + 300; // far down
  m_camera.update(0.02f, true, &m_input);
  EXPECT_NEAR(m_camera.getPitch(), 0.0f, 1e-3f);

  m_input.m_arrButtonDown[MouseButton::Right] = 0;
  m_camera.update(0.02f, true, &m_input);
  EXPECT_TRUE(m_camera.dragMoved());
  EXPECT_FALSE(m_camera.isFlying());

  // A press and release without moving.
  m_input.m_arrButtonDown[MouseButton::Right] = 1;
  m_camera.update(0.02f, true, &m_input);
  m_input.m_arrButtonDown[MouseButton::Right] = 0;
  m_camera.update(0.02f, true, &m_input);
  EXPECT_FALSE(m_camera.dragMoved());
}

// focusOn: the distance is max(radius, 2) / tan(fov / 2) (2 with no field of view), along the
// current bearing tilted down; the glide reaches the view and snaps to it; a drag ends the glide.
TEST_F(EditorCameraInput, FocusGlidesToTheViewOfThePointAndADragCancelsIt) {
  struct Case {
    float fFov, fRadius, fTilt, fDistance;
  };
  const Case cases[] = {{90, 10, 0, 10}, {90, 1, 0, 2} /* radius below 2 */, {0, 10, 0, 2}, {90, 4, 45, 4}};
  for (const Case& c : cases) {
    EditorCamera camera;
    camera.m_fFov = c.fFov;
    camera.m_position = Vec3(0, -50, 20);
    camera.focusOn(Vec3(0, 0, 0), c.fRadius, c.fTilt, false);
    EXPECT_NEAR(glm::length(camera.m_position), c.fDistance, 1e-3f) << c.fFov << " " << c.fRadius;
    const float fTilt = glm::radians(c.fTilt);
    expectNear(camera.getForward(), Vec3(0, std::cos(fTilt), -std::sin(fTilt)), "looks at the point");
    EXPECT_FALSE(camera.isAnimating());
  }

  m_camera.m_fFov = 90;
  m_camera.m_position = Vec3(0, -50, 0);
  m_camera.focusOn(Vec3(0, 0, 0), 10, 20, true);
  EXPECT_TRUE(m_camera.isAnimating());
  expectNear(m_camera.m_position, Vec3(0, -50, 0), "not yet moved");
  int iFrames = 0;
  while (m_camera.isAnimating() && iFrames < 1000) {
    m_camera.update(1.0f / 60.0f, true, &m_input);
    ++iFrames;
  }
  EXPECT_LT(iFrames, 1000);
  expectNear(m_camera.m_position, m_camera.m_targetPosition, "snapped");

  m_camera.focusOn(Vec3(100, 0, 0), 10, 20, true);
  m_input.m_arrButtonDown[MouseButton::Right] = 1;
  hold('W');
  m_camera.update(0.1f, true, &m_input);
  EXPECT_FALSE(m_camera.isAnimating()) << "a drag that moves ends the glide";
}

TEST(EditorCamera, TheProjectionIsThatOfItsFields) {
  EditorCamera camera;
  camera.m_fFov = 70.0f;
  camera.m_fViewportWidth = 1280.0f;
  camera.m_fViewportHeight = 1024.0f;
  camera.m_fNear = 0.5f;
  camera.m_fFar = 900.0f;
  // Depth 1 at the near plane and 0 at the far one, as the renderer's depth tests take it.
  EXPECT_EQ(camera.getProjectionMatrix(), Mat4::perspectiveFov(70.0f, 1280.0f, 1024.0f, 900.0f, 0.5f));
  const glm::vec4 near = glm::mat4(camera.getProjectionMatrix()) * glm::vec4(0.0f, 0.0f, -0.5f, 1.0f);
  const glm::vec4 far = glm::mat4(camera.getProjectionMatrix()) * glm::vec4(0.0f, 0.0f, -900.0f, 1.0f);
  EXPECT_NEAR(near.z / near.w, 1.0f, 1e-5f);
  EXPECT_NEAR(far.z / far.w, 0.0f, 1e-5f);
}

} // namespace

} // namespace editor_camera_test
