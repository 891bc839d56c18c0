// The particle systems' two cameras: the world view's from the local player's view matrix, and
// the screen's from the back buffer's size.
#include "effect/ParticleSystemManager.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace particle_camera_tests {

namespace {

// Builds the two particle cameras from plain inputs, a view matrix and a pair of sizes, and
// compares position and forward with a small tolerance, since both pass through float arithmetic.
// View distances are compared exactly.
void expectNear(const Vec3& a, const Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(ParticleCameras, TheWorldCameraSitsAtTheEyeAndLooksWhereTheViewLooks) {
  const struct {
    Vec3 eye, direction;
  } arrCases[] = {{Vec3(0.0f), Vec3(0.0f, 1.0f, 0.0f)},
                  {Vec3(10.0f, -4.0f, 2.5f), Vec3(1.0f, 0.0f, 0.0f)},
                  {Vec3(-3.0f, 7.0f, 40.0f), glm::normalize(Vec3(0.0f, 1.0f, -1.0f))}};
  for (const auto& c : arrCases) {
    // The directions avoid straight up and down, where lookAt has no defined side axis.
    const Mat4 view(glm::lookAt(c.eye, c.eye + c.direction, Vec3(0.0f, 0.0f, 1.0f)));
    const ParticleSystemManager::Camera camera = ParticleSystemManager::viewCamera(view, 512.0f);
    expectNear(camera.position, c.eye);
    expectNear(camera.forward, c.direction);
    EXPECT_EQ(camera.fViewDistance, 512.0f);
  }
}

TEST(ParticleCameras, TheScreenCameraFollowsTheBackBuffer) {
  // Both coordinates grow with the square of the scale: 720 is two thirds of 1080, and z falls
  // from 4.5 to 2, four ninths. A zero size has to give zeros, not the NaN of a division by the
  // height.
  const struct {
    uint32_t uWidth, uHeight;
    Vec3 position;
  } arrCases[] = {{1280, 720, Vec3(3.5555556f, -500.0f, 2.0f)},
                  {1920, 1080, Vec3(8.0f, -500.0f, 4.5f)},
                  {0, 0, Vec3(0.0f, -500.0f, 0.0f)}};
  for (const auto& c : arrCases) {
    const ParticleSystemManager::Camera camera = ParticleSystemManager::screenCamera(c.uWidth, c.uHeight);
    expectNear(camera.position, c.position);
    expectNear(camera.forward, Vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(camera.fViewDistance, 1000.0f);
  }
}

} // namespace

} // namespace particle_camera_tests
