// The view's angles under the mouse: both pairs turn by the same movement, the main pair's pitch
// stops just short of straight up and down and its yaw stays in [0, 2 pi] while its deltas keep the
// whole turn, the free pair is neither clamped nor wrapped, the vertical follows the inversion
// setting, the local player's slowed look turns less, and only the four movement keys are taken.
#include "Boltvale/player/Viewer.h"
#include "Boltvale/options/KeyBindings.h"
#include "core/GameSettings.h"

#include <gtest/gtest.h>

#include <memory>

namespace viewer_test {

namespace {

constexpr double kCount = Viewer::kRadiansPerCount;

class SlowViewer : public Viewer {
public:
  double getLookSensitivity() const override { return 0.65; }
};

TEST(Viewer, TheMouseTurnsBothPairsClampingAndWrappingOnlyTheMainOne) {
  struct Row {
    const char* szName;
    int32_t iInvert;
    double dYaw, dPitch;
    int32_t iDx, iDy;
    double dYawAfter, dPitchAfter, dPitchDelta;
  } const rows[] = {
      {"a small turn", 0, 1.0, 0.0, 10, 20, 1.0 - 10 * kCount, -20 * kCount, -20 * kCount},
      {"inverted, the mouse down raises the view", 1, 1.0, 0.0, 0, 20, 1.0, 20 * kCount, 20 * kCount},
      {"past zero the yaw comes in below 2 pi", 0, 0.1, 0.0, 100, 0, 0.1 - 100 * kCount + Viewer::kTwoPi, 0.0,
       0.0},
      {"a huge turn down stops at the limit", 0, 0.0, -1.0, 0, 100000, 0.0, -Viewer::kMaxPitch,
       -Viewer::kMaxPitch + 1.0},
      {"a huge turn up stops at the limit", 0, 0.0, 1.0, 0, -100000, 0.0, Viewer::kMaxPitch,
       Viewer::kMaxPitch - 1.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    GameSettings settings;
    settings.setFloat("MouseSpeed", 1.0f);
    settings.setInt("InvYAxisState", row.iInvert);
    Viewer viewer;
    viewer.m_dYaw = viewer.m_dFreeYaw = row.dYaw;
    viewer.m_dPitch = viewer.m_dFreePitch = row.dPitch;
    EXPECT_TRUE(viewer.onMouseMoved(row.iDx, row.iDy));
    EXPECT_NEAR(viewer.m_dYaw, row.dYawAfter, 1e-12);
    EXPECT_NEAR(viewer.m_dPitch, row.dPitchAfter, 1e-12);
    EXPECT_NEAR(viewer.m_dPitchDelta, row.dPitchDelta, 1e-12);
    // The yaw's delta is the whole turn, unwrapped; the free pair takes the turn unlimited.
    EXPECT_NEAR(viewer.m_dYawDelta, -row.iDx * kCount, 1e-12);
    const double dPitchTurn = -row.iDy * kCount * (row.iInvert == 1 ? -1.0 : 1.0);
    EXPECT_NEAR(viewer.m_dFreeYaw, row.dYaw - row.iDx * kCount, 1e-9);
    EXPECT_NEAR(viewer.m_dFreePitch, row.dPitch + dPitchTurn, 1e-9);
    EXPECT_NEAR(viewer.m_dFreePitchDelta, dPitchTurn, 1e-9);
    EXPECT_GE(viewer.m_dYaw, 0.0);
    EXPECT_LE(viewer.m_dYaw, Viewer::kTwoPi);
  }
}

TEST(Viewer, DeltasAddUpUntilResetAndTheSensitivityAndSpeedScaleTheTurn) {
  GameSettings settings;
  settings.setFloat("MouseSpeed", 2.0f);
  SlowViewer viewer;
  viewer.m_dYaw = 3.0;
  viewer.onMouseMoved(10, 0);
  viewer.onMouseMoved(10, 0);
  EXPECT_NEAR(viewer.m_dYawDelta, -2 * 10 * 2.0 * kCount * 0.65, 1e-12);
  EXPECT_NEAR(viewer.m_dYaw, 3.0 - 2 * 10 * 2.0 * kCount * 0.65, 1e-12);
  viewer.resetLookDeltas();
  EXPECT_EQ(viewer.m_dYawDelta, 0.0);
  EXPECT_EQ(viewer.m_dFreeYawDelta, 0.0);
  EXPECT_NEAR(viewer.m_dYaw, 3.0 - 2 * 10 * 2.0 * kCount * 0.65, 1e-12) << "the angles stay";
}

TEST(Viewer, OnlyTheFourMovementKeysAreTaken) {
  Viewer viewer;
  for (int32_t iAction : {KeyBindings::kActionForward, KeyBindings::kActionBackward,
                          KeyBindings::kActionStrafeLeft, KeyBindings::kActionStrafeRight})
    EXPECT_TRUE(viewer.onKeyPressed(iAction)) << iAction;
  EXPECT_TRUE(viewer.m_bForwardHeld && viewer.m_bBackwardHeld && viewer.m_bStrafeLeftHeld &&
              viewer.m_bStrafeRightHeld);
  EXPECT_FALSE(viewer.onKeyPressed(KeyBindings::kActionJump));
  EXPECT_FALSE(viewer.onKeyReleased(KeyBindings::kActionUse));
  EXPECT_TRUE(viewer.onKeyReleased(KeyBindings::kActionBackward));
  EXPECT_FALSE(viewer.m_bBackwardHeld);
  viewer.releaseKeys();
  EXPECT_FALSE(viewer.m_bForwardHeld || viewer.m_bStrafeLeftHeld || viewer.m_bStrafeRightHeld);
}

} // namespace

} // namespace viewer_test
