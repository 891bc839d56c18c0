// The world editor's orbit camera: pan limits and key priorities, orbit and zoom limits, the
// smoothing at dt 0, and the reversed-depth projection.
#include "MapwrightCommon/OrbitCamera.h"
#include "core/input/InputManager.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <initializer_list>

namespace orbit_camera_test {

namespace {

using mw::OrbitCamera;

struct HeldKeys {
  InputManager input;
  explicit HeldKeys(std::initializer_list<int> keys) {
    for (int iKey : keys)
      input.m_arrKeyDown[iKey] = 1;
  }
};

TEST(OrbitCamera, PanningFollowsTheKeysAndStopsAtTheWorldBorder) {
  struct Row {
    const char* szName;
    std::initializer_list<int> keys;
    bool bKeyboardPan;
    float fSeconds;
    // Where the target ends, as multiples of the start view's right and forward directions.
    float fRight, fForward;
  };
  const float kOneSecond = 512.0f;
  const Row rows[] = {
      {"D pans right", {'D'}, true, 0.5f, 0.5f * kOneSecond, 0.0f},
      {"A and D together pan left", {'A', 'D'}, true, 0.5f, -0.5f * kOneSecond, 0.0f},
      {"W and S together pan back", {'W', 'S'}, true, 0.5f, 0.0f, -0.5f * kOneSecond},
      {"no keyboard pan", {'W', 'D'}, false, 0.5f, 0.0f, 0.0f},
      {"dt 0 stays", {'W'}, true, 0.0f, 0.0f, 0.0f},
  };
  // At the start yaw the eye lies over (-x, -y): forward is (1, 1) / sqrt 2, right (1, -1) / sqrt 2.
  const float k = 1.0f / std::sqrt(2.0f);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    HeldKeys held(row.keys);
    OrbitCamera camera;
    camera.setWorldSize(32);
    camera.update(row.fSeconds, row.bKeyboardPan, &held.input);
    const float fX = (row.fRight + row.fForward) * k, fY = (-row.fRight + row.fForward) * k;
    EXPECT_NEAR(camera.m_target.x, fX, 1e-3f);
    EXPECT_NEAR(camera.m_target.y, fY, 1e-3f);
    EXPECT_EQ(camera.m_target.z, 0.0f);
    if (row.fSeconds == 0.0f) {
      EXPECT_EQ(camera.m_smoothedTarget, Vec3(0.0f));
    }
  }
  // A 16 x 16 world keeps the target within -512 and 512 on both axes.
  HeldKeys held({'W', 'D'});
  OrbitCamera camera;
  camera.setWorldSize(16);
  for (int i = 0; i < 200; ++i)
    camera.update(0.05f, true, &held.input);
  EXPECT_FLOAT_EQ(camera.m_target.x, 512.0f);
  EXPECT_GE(camera.m_target.y, -512.0f);
  EXPECT_LE(camera.m_target.y, 512.0f);
  // The smoothed target follows at one sixth of the gap per 1/120 s.
  OrbitCamera follow;
  follow.m_target = Vec3(120.0f, 0.0f, 0.0f);
  follow.m_iMaxCellX = 8;
  follow.update(1.0f / 120.0f, false, &held.input);
  EXPECT_NEAR(follow.m_smoothedTarget.x, 20.0f, 1e-3f);
}

TEST(OrbitCamera, OrbitAndZoomStayWithinTheirLimits) {
  struct Row {
    const char* szName;
    float fDistance;
    int iWheel;
    float fAfter;
  };
  const Row rows[] = {
      {"out from the start", 1600.0f, 1, 1600.0f + 172.48f},
      {"in from the start", 1600.0f, -1, 1600.0f - 156.8f},
      {"out near the nearest", 32.0f, 1, 32.0f + 63.36f},
      {"in near the nearest", 60.0f, -1, 32.0f},
      {"out near the farthest", 3100.0f, 1, 3200.0f},
      {"no wheel", 500.0f, 0, 500.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    OrbitCamera camera;
    camera.m_fDistance = row.fDistance;
    camera.zoom(row.iWheel);
    EXPECT_NEAR(camera.m_fDistance, row.fAfter, 1e-3f);
  }
  OrbitCamera camera;
  camera.orbit(100, 0);
  EXPECT_FLOAT_EQ(camera.m_fYaw, 2.3561945f + 100 * 0.0015707965f);
  camera.orbit(0, 100000);
  EXPECT_FLOAT_EQ(camera.m_fPitch, OrbitCamera::kMinPitch);
  camera.orbit(0, -100000);
  EXPECT_FLOAT_EQ(camera.m_fPitch, OrbitCamera::kMaxPitch);
}

TEST(OrbitCamera, APitchBeyondTheLimitsRendersClampedAndTheProjectionIsReversedDepth) {
  HeldKeys none({});
  OrbitCamera stored, clamped;
  stored.m_fPitch = 3.0f;
  clamped.m_fPitch = OrbitCamera::kMaxPitch;
  stored.update(0.0f, false, &none.input);
  clamped.update(0.0f, false, &none.input);
  EXPECT_EQ(stored.m_fPitch, 3.0f);
  EXPECT_EQ(stored.m_eyeOffset, clamped.m_eyeOffset);
  // At the start values the eye lies over the (-x, -y) side, 45 degrees up, 1600 away.
  OrbitCamera start;
  start.update(0.0f, false, &none.input);
  EXPECT_NEAR(start.m_eyeOffset.x, -800.0f, 1e-2f);
  EXPECT_NEAR(start.m_eyeOffset.y, -800.0f, 1e-2f);
  EXPECT_NEAR(start.m_eyeOffset.z, 1131.37f, 1e-2f);
  EXPECT_EQ(std::bit_cast<uint32_t>(start.m_projection[2][2]), 0x39690000u);
  EXPECT_EQ(std::bit_cast<uint32_t>(start.m_projection[3][2]), 0x3F800748u);
  EXPECT_EQ(start.m_projection[2][3], -1.0f);
  // Depth 1 at the near plane, 0 at the far one; the target lies in the middle of the view.
  for (const auto& [fZ, fDepth] : {std::pair{-1.0f, 1.0f}, std::pair{-4501.0f, 0.0f}}) {
    const Vec4 clip = start.m_projection * Vec4(0.0f, 0.0f, fZ, 1.0f);
    EXPECT_NEAR(clip.z / clip.w, fDepth, 1e-4f);
  }
  const Vec4 target = start.m_view * Vec4(0.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_NEAR(target.x, 0.0f, 0.1f);
  EXPECT_NEAR(target.y, 0.0f, 0.1f);
  EXPECT_NEAR(target.z, -1600.0f, 0.1f);
  // Without an input manager nothing moves.
  OrbitCamera idle;
  idle.m_target = Vec3(5.0f, 0.0f, 0.0f);
  g_rigworkInputManager = nullptr;
  idle.update(1.0f, true);
  EXPECT_EQ(idle.m_smoothedTarget, Vec3(0.0f));
}

} // namespace

} // namespace orbit_camera_test
