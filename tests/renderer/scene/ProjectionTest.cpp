// The view's perspective: the horizontal view of a 16:9 screen is kept on narrower screens by a
// taller vertical angle, wider screens see more to the sides; depth runs from 1 at the near plane
// to 0 at the far one (reversed depth); no angle takes the setting's, unusable planes make no
// projection.
#include "renderer/RenderStateManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace projection_test {

namespace {

// Depth after the perspective divide of a point straight ahead at the distance.
float depthAt(const Mat4& m, float fDistance) {
  const float fZ = -fDistance;
  return (m[2][2] * fZ + m[3][2]) / (m[2][3] * fZ);
}

TEST(ProjectionTest, NarrowScreensKeepTheSixteenByNineHorizontalView) {
  const float fTan30 = std::tan(30.0f * 3.14159265f / 180.0f);
  const float fWideX = 1.0f / (fTan30 * 16.0f / 9.0f); // a 16:9 screen's x scale at 60 degrees
  struct Row {
    const char* szName;
    uint32_t uWidth, uHeight;
    float fScaleX, fScaleY;
  };
  const Row rows[] = {
      {"16:9", 1920, 1080, fWideX, 1.0f / fTan30},
      {"no view yet counts as 16:9", 0, 0, fWideX, 1.0f / fTan30},
      {"5:4 sees as far to the sides", 1280, 1024, fWideX, fWideX * 1.25f},
      {"portrait", 720, 1280, fWideX, fWideX * 0.5625f},
      {"21:9 sees more to the sides", 2560, 1080, 1.0f / fTan30 / (2560.0f / 1080.0f), 1.0f / fTan30},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    RenderStateManager render;
    render.setViewSize(row.uWidth, row.uHeight);
    Mat4 m;
    ASSERT_TRUE(render.buildProjection(m, 60.0f, 1000.0f));
    EXPECT_NEAR(m[0][0], row.fScaleX, 1e-4f);
    EXPECT_NEAR(m[1][1], row.fScaleY, 1e-4f);
    EXPECT_NEAR(depthAt(m, RenderStateManager::kNearPlane), 1.0f, 1e-5f);
    EXPECT_NEAR(depthAt(m, 1000.0f), 0.0f, 1e-5f);
    EXPECT_GT(depthAt(m, 10.0f), depthAt(m, 20.0f)) << "nearer is larger";
  }
}

TEST(ProjectionTest, UnusableAnglesAndPlanesLeaveTheMatrixAlone) {
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  const float fInf = std::numeric_limits<float>::infinity();
  struct Row {
    const char* szName;
    float fFov, fFar;
  };
  const Row rows[] = {
      {"far at the near plane", 60.0f, 0.1f},
      {"endless far plane", 60.0f, fInf},
      {"far not a number", 60.0f, fNaN},
  };
  RenderStateManager render;
  render.setViewSize(1920, 1080);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    Mat4 m = Mat4::identity;
    EXPECT_FALSE(render.buildProjection(m, row.fFov, row.fFar));
    EXPECT_EQ(m[0][0], 1.0f);
    EXPECT_EQ(m[2][3], 0.0f);
  }
}

TEST(ProjectionTest, NoAngleTakesTheSettingsFieldOfView) {
  struct Row {
    const char* szName;
    float fFov;
    int32_t iStep;
    float fDegrees;
  };
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  const Row rows[] = {
      {"step 0", 0.0f, 0, 45.0f},           {"step 3", -1.0f, 3, 60.0f},
      {"not a number", fNaN, 1, 50.0f},     {"step 20 clamped", 0.0f, 20, 90.0f},
      {"step -3 clamped", 0.0f, -3, 45.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    RenderStateManager render;
    render.setViewSize(1920, 1080);
    GraphicsSettings settings;
    settings.iFov = row.iStep;
    render.setQualitySettings(settings);
    Mat4 m;
    ASSERT_TRUE(render.buildProjection(m, row.fFov, 1000.0f));
    EXPECT_NEAR(m[1][1], 1.0f / std::tan(row.fDegrees * 0.5f * 3.14159265f / 180.0f), 1e-4f);
  }
}

} // namespace

} // namespace projection_test
