// The local player's view rig: first person at the eye, third person pulled back over the
// shoulder and stopped by what is in the way, the overrides of tools and hands, the script states,
// the shake and the script's look direction.
#include "Boltvale/player/PlayerCamera.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace player_camera_test {

namespace {

constexpr float kEps = 1e-4f;

void expectNear(const Vec3& a, const Vec3& b, float fEps = kEps) {
  EXPECT_NEAR(a.x, b.x, fEps);
  EXPECT_NEAR(a.y, b.y, fEps);
  EXPECT_NEAR(a.z, b.z, fEps);
}

// A character in the middle of its 1.4-unit body at (1, 2, 3), looking along +y.
PlayerCamera::Inputs standing(int32_t iLevel, float fMax = 4.0f) {
  PlayerCamera::Inputs in;
  in.characterPosition = Vec3(1.0f, 2.0f, 3.0f);
  in.iLevel = iLevel;
  in.fMaxDistance = fMax;
  in.fDt = 1.0f / 60.0f;
  return in;
}

TEST(PlayerCameraTest, FirstPersonSitsAtTheEyeAndThirdPersonBehindTheShoulderByTheLevelsDistance) {
  struct Case {
    const char* szName;
    int32_t iLevel;
    uint8_t uState;
    bool bThirdPerson;
    float fDistance; // behind the shoulder; for first person unused
  } const cases[] = {
      {"level 0 is first person", 0, PlayerCamera::kStateDefault, false, 0.0f},
      {"level 1", 1, PlayerCamera::kStateDefault, true, PlayerCamera::pullbackDistance(1.0f, 4.0f)},
      {"level 10 is the whole distance", 10, PlayerCamera::kStateDefault, true, 4.0f},
      {"forced third person at level 0", 0, PlayerCamera::kStateForcedTP, true,
       PlayerCamera::pullbackDistance(1.0f, 4.0f)},
      {"the first-person cutscene state is never third person", 5, PlayerCamera::kStateCutsceneFP, false,
       0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    PlayerCamera camera;
    camera.setState(c.uState);
    camera.setScriptPosition(Vec3(1.0f, 2.0f, 3.0f));
    // Settled: the smoothed level has reached the level.
    for (int i = 0; i < 600; ++i)
      camera.update(standing(c.iLevel));
    EXPECT_EQ(camera.isThirdPerson(), c.bThirdPerson);
    EXPECT_FLOAT_EQ(camera.getEyeHeight(), 0.7f);
    const Vec3 eye(1.0f, 2.0f - 0.25f, 3.0f + 0.7f - 0.125f);
    if (c.uState == PlayerCamera::kStateCutsceneFP) continue;
    if (!c.bThirdPerson) {
      expectNear(camera.getPosition(), eye);
      expectNear(camera.getRaycastStart(), eye);
      continue;
    }
    const Vec3 shoulder(1.0f + 0.375f, 2.0f - 1.0f, 3.0f + 0.575f);
    expectNear(camera.getPosition(), shoulder - Vec3(0.0f, c.fDistance, 0.0f), 1e-3f);
    expectNear(camera.getRaycastStart(), Vec3(1.375f, 2.0f - 0.25f, 3.575f));
  }
  // The distances grow with the level: 0.5 at level 0, the maximum at 10.
  EXPECT_FLOAT_EQ(PlayerCamera::pullbackDistance(0.0f, 4.0f), 0.5f);
  EXPECT_FLOAT_EQ(PlayerCamera::pullbackDistance(10.0f, 4.0f), 4.0f);
  EXPECT_FLOAT_EQ(PlayerCamera::pullbackDistance(10.0f, 12.0f), 12.0f);
}

TEST(PlayerCameraTest, GoingToLevelZeroIsFirstPersonAtOnceAndTheLevelSmoothsOtherwise) {
  PlayerCamera camera;
  for (int i = 0; i < 600; ++i)
    camera.update(standing(5));
  EXPECT_NEAR(camera.getSmoothedLevel(), 5.0f, 1e-3f);
  camera.update(standing(0));
  EXPECT_FLOAT_EQ(camera.getSmoothedLevel(), 1.0f);
  EXPECT_FALSE(camera.isThirdPerson());
  // One frame of 1/120 s moves a sixth of the way.
  PlayerCamera::Inputs in = standing(7);
  in.fDt = 1.0f / 120.0f;
  camera.update(in);
  EXPECT_NEAR(camera.getSmoothedLevel(), 1.0f + 6.0f / 6.0f, 1e-4f);
}

TEST(PlayerCameraTest, WhatIsInTheWayStopsTheCamera) {
  PlayerCamera camera;
  PlayerCamera::Inputs in = standing(10);
  // A wall behind the shoulder halfway along the pull-back.
  in.cast = [](const Vec3&, const Vec3& vector) { return vector.y < -1.0f ? 0.5f : 1.0f; };
  for (int i = 0; i < 600; ++i)
    camera.update(in);
  expectNear(camera.getPosition(), Vec3(1.375f, 1.0f - 2.0f, 3.575f), 1e-3f);
  // A wall between the head and the shoulder: the camera and the ray start stop there.
  in.cast = [](const Vec3&, const Vec3& vector) { return vector.x > 0.1f ? 0.25f : 1.0f; };
  camera.update(in);
  const Vec3 head(1.0f, 1.75f, 3.575f), shoulder(1.375f, 1.0f, 3.575f);
  expectNear(camera.getPosition(), head + (shoulder - head) * 0.25f);
  expectNear(camera.getRaycastStart(), camera.getPosition());
}

TEST(PlayerCameraTest, OverridesBlendTheDistanceAndClampTheFieldOfView) {
  struct Case {
    float fWeight, fDistance, fFov;
    float fExpectedFov;
  } const cases[] = {
      {0.5f, 2.0f, 45.0f, 45.0f}, // D = 4 + (2 - 4) x 0.5 = 3
      {1.0f, 2.0f, 5.0f, 10.0f},
      {1.0f, 2.0f, 120.0f, 90.0f},
  };
  for (const Case& c : cases) {
    PlayerCamera camera;
    PlayerCamera::Inputs in = standing(10);
    for (int i = 0; i < 600; ++i)
      camera.update(in);
    in.tool = {c.fWeight, c.fDistance, c.fFov, Vec3(0.375f, 0.0f, 0.0f)};
    camera.update(in);
    EXPECT_FLOAT_EQ(camera.getFieldOfView(), c.fExpectedFov);
    if (c.fWeight == 0.5f) {
      EXPECT_NEAR(camera.getPosition().y, 1.0f - 3.0f, 1e-3f);
    }
  }
  // Seated, the tool's override does not apply.
  PlayerCamera camera;
  PlayerCamera::Inputs in = standing(10, 12.0f);
  in.bSeated = true;
  in.tool = {1.0f, 2.0f, 120.0f, Vec3(0.0f)};
  camera.update(in);
  EXPECT_FLOAT_EQ(camera.getFieldOfView(), 45.0f);
}

TEST(PlayerCameraTest, CutscenesTakeTheScriptsPlaceRotationAndFieldOfView) {
  PlayerCamera camera;
  camera.setState(PlayerCamera::kStateCutsceneTP);
  camera.setScriptPosition(Vec3(10.0f, 20.0f, 30.0f));
  camera.setDirection(Vec3(1.0f, 0.0f, 0.0f));
  camera.setScriptFieldOfView(70.0f);
  camera.update(standing(3));
  expectNear(camera.getPosition(), Vec3(10.0f, 20.0f, 30.0f));
  expectNear(camera.getDirection(), Vec3(1.0f, 0.0f, 0.0f));
  expectNear(camera.getUp(), Vec3(0.0f, 0.0f, 1.0f));
  EXPECT_FLOAT_EQ(camera.getFieldOfView(), 70.0f);
  // A degenerate direction looks along +y.
  camera.setDirection(Vec3(0.0f));
  expectNear(camera.getScriptRotation() * Vec3(0.0f, 1.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f));
}

TEST(PlayerCameraTest, TheShakeDecaysByTheFrame) {
  PlayerCamera camera;
  camera.setShake(1.0f);
  PlayerCamera::Inputs in = standing(0);
  in.fDt = 0.1f;
  camera.update(in);
  EXPECT_NEAR(camera.getShake(), std::pow(0.9375f, 12.0f), 1e-4f);
  EXPECT_NEAR(camera.getShake(), 0.46f, 0.01f);
}

} // namespace

} // namespace player_camera_test
