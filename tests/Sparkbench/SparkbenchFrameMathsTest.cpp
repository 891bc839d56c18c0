// The frame loop's arithmetic apart from any window: the tick clock of a frame, the orbit camera's
// wheel, drag and reset, and the preview's reversed-depth projection.
#include "Sparkbench/Sparkbench.h"
#include "support/CaseNames.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace sparkbench_frame_maths_test {

namespace {

struct TickCase {
  const char* szName;
  float fFrameTime;
  uint32_t uTicks, uSkipped;
};

class FrameTicks : public testing::TestWithParam<TickCase> {};

TEST_P(FrameTicks, CountsAtMostTwoTicksAndDropsTheRest) {
  SparkbenchTicks ticks;
  ticks.advance(GetParam().fFrameTime);
  EXPECT_EQ(ticks.uFrameTicks, GetParam().uTicks);
  EXPECT_EQ(ticks.uTickNumber, GetParam().uTicks);
  EXPECT_EQ(ticks.uSkipped, GetParam().uSkipped);
  EXPECT_LT(ticks.fAccumulator, SparkbenchTicks::kTick);
  EXPECT_GE(ticks.fAccumulator, 0.0f);
}

// A stall of a second reaches the loop as the capped 0.075 s: two ticks and one dropped.
INSTANTIATE_TEST_SUITE_P(Cases, FrameTicks,
                         testing::Values(TickCase{"Short", 0.01f, 0, 0}, TickCase{"OneTick", 0.03f, 1, 0},
                                         TickCase{"TwoTicks", 0.05f, 2, 0},
                                         TickCase{"Stall", Sparkbench::kMaxFrameTime, 2, 1},
                                         TickCase{"Long", 0.21f, 2, 6}),
                         NameField<&TickCase::szName>());

TEST(FrameTicksOverFrames, TheRemainderCarriesIntoTheNextFrame) {
  SparkbenchTicks ticks;
  ticks.advance(0.02f);
  EXPECT_EQ(ticks.uFrameTicks, 0u);
  ticks.advance(0.02f);
  EXPECT_EQ(ticks.uFrameTicks, 1u);
  EXPECT_NEAR(ticks.fAccumulator, 0.015f, 1e-6f);
}

TEST(OrbitCamera, TheWheelMovesHalfAUnitANotchBetweenTwoAndAHundred) {
  SparkbenchOrbit orbit;
  orbit.zoom(120 * 4);
  EXPECT_FLOAT_EQ(orbit.fDistance, 4.0f);
  orbit.zoom(-120);
  EXPECT_FLOAT_EQ(orbit.fDistance, 3.5f);
  orbit.zoom(-120 * 10);
  EXPECT_FLOAT_EQ(orbit.fDistance, SparkbenchOrbit::kMinDistance);
  orbit.zoom(120 * 1000);
  EXPECT_FLOAT_EQ(orbit.fDistance, SparkbenchOrbit::kMaxDistance);
}

TEST(OrbitCamera, PitchStopsShortOfThePolesAndYawKeepsItsSignBelowAFullTurn) {
  SparkbenchOrbit orbit;
  orbit.turn(0, 100000);
  EXPECT_FLOAT_EQ(orbit.fPitch, SparkbenchOrbit::kMaxPitch);
  orbit.turn(0, -100000);
  EXPECT_FLOAT_EQ(orbit.fPitch, SparkbenchOrbit::kMinPitch);
  for (int i = 0; i < 50; ++i)
    orbit.turn(97, 0);
  EXPECT_LT(orbit.fYaw, 0.0f);
  EXPECT_GT(orbit.fYaw, -2.0f * 3.14159265f);
  EXPECT_NEAR(orbit.fYaw, std::fmod(-48.5f, 2.0f * 3.14159265f), 1e-3f);
  // F: distance, pitch and target back; the yaw stays.
  const float fYaw = orbit.fYaw;
  orbit.zoom(1200);
  orbit.target = Vec3(1.0f, 2.0f, 3.0f);
  orbit.reset();
  EXPECT_FLOAT_EQ(orbit.fDistance, 2.0f);
  EXPECT_FLOAT_EQ(orbit.fPitch, 3.14159265f / 2.0f);
  EXPECT_EQ(orbit.target, Vec3(0.0f));
  EXPECT_FLOAT_EQ(orbit.fYaw, fYaw);
  // At yaw 0 and a right-angle pitch the camera stands on +y at the distance.
  orbit.fYaw = 0.0f;
  EXPECT_NEAR(orbit.eye().y, 2.0f, 1e-6f);
  EXPECT_NEAR(orbit.eye().z, 0.0f, 1e-6f);
}

TEST(PreviewProjection, DepthRunsFromOneAtTheNearPlaneToZeroAtTheFarOne) {
  const glm::mat4 p(Sparkbench::reversedPerspective(45.0f, 1920.0f, 1080.0f, 0.1f, 1500.0f));
  auto depth = [&](float fDistance) {
    const glm::vec4 clip = p * glm::vec4(0.0f, 0.0f, -fDistance, 1.0f);
    return clip.z / clip.w;
  };
  EXPECT_NEAR(depth(0.1f), 1.0f, 1e-5f);
  EXPECT_NEAR(depth(1500.0f), 0.0f, 1e-5f);
  EXPECT_GT(depth(1.0f), depth(10.0f));
  EXPECT_NEAR(p[1][1], 1.0f / std::tan(glm::radians(22.5f)), 1e-5f);
  EXPECT_NEAR(p[0][0], p[1][1] * 1080.0f / 1920.0f, 1e-5f);
  EXPECT_FLOAT_EQ(p[2][3], -1.0f);
}

} // namespace

} // namespace sparkbench_frame_maths_test
