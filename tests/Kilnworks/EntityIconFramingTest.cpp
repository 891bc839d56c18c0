// The frames of the 94-pixel icons: a square around the subject's view-space extent with 5 % of
// its longer side on each side, and the blueprints' frame from their box's diagonal.
#include "Kilnworks/BlueprintIconProcess.h"
#include "Kilnworks/EntityIconProcesses.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <vector>

namespace entity_icon_framing_test {

namespace {

// Where a view-space point lands on the picture, from -1 to 1 each way.
glm::vec2 onPicture(const Mat4& projection, const glm::vec3& viewPoint) {
  const glm::vec4 clip = glm::mat4(projection) * glm::vec4(viewPoint, 1.0f);
  return glm::vec2(clip) / clip.w;
}

struct FrameCase {
  std::vector<float> vecPoints; // view-space x, y, z triples (identity model and view)
  glm::vec2 arrCorner[2];       // the extent's corners
  glm::vec2 arrExpected[2];     // where they land
};

TEST(EntityIconFraming, TheLongerSideFillsTheFrameLessItsMarginsTheShorterIsCentred) {
  const FrameCase arrCases[] = {
      // Wider than tall: x spans the frame less 5 % each side, y is centred.
      {{0, 0, -5, 10, 2, -5}, {{0, 0}, {10, 2}}, {{-1 / 1.1f, -0.2f / 1.1f}, {1 / 1.1f, 0.2f / 1.1f}}},
      // Taller than wide.
      {{-1, -4, -5, 1, 4, -5}, {{-1, -4}, {1, 4}}, {{-0.25f / 1.1f, -1 / 1.1f}, {0.25f / 1.1f, 1 / 1.1f}}},
      // Square: the y rule, the same frame.
      {{0, 0, -5, 3, 3, -5}, {{0, 0}, {3, 3}}, {{-1 / 1.1f, -1 / 1.1f}, {1 / 1.1f, 1 / 1.1f}}},
  };
  for (const FrameCase& c : arrCases) {
    const Mat4 projection =
        entityicons::framingProjection(c.vecPoints, Mat4(1.0f), Mat4(1.0f), 0.01f, 100.0f);
    for (int i = 0; i < 2; ++i) {
      const glm::vec2 p = onPicture(projection, glm::vec3(c.arrCorner[i], -5.0f));
      EXPECT_NEAR(p.x, c.arrExpected[i].x, 1e-5f);
      EXPECT_NEAR(p.y, c.arrExpected[i].y, 1e-5f);
    }
  }
}

TEST(EntityIconFraming, NoPointsOrOneSpotStillGiveAFiniteFrame) {
  for (const std::vector<float>& vecPoints : {std::vector<float>{}, std::vector<float>{2, 2, -5, 2, 2, -5}}) {
    const glm::mat4 projection(
        entityicons::framingProjection(vecPoints, Mat4(1.0f), Mat4(1.0f), 0.01f, 100.0f));
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        EXPECT_TRUE(std::isfinite(projection[c][r]));
  }
}

TEST(EntityIconFraming, ABlueprintsDistanceAndScaleFollowItsDiagonalNotItsHeight) {
  // A flat box and a tall one of the same diagonal, both with their centre at the origin.
  const entityicons::BoxCamera flat = entityicons::boxCamera(Vec3(-3, -3, -0.5f), Vec3(3, 3, 0.5f));
  const float fH = std::sqrt((36.0f + 36.0f + 1.0f - 4.0f * 4.0f) / 2.0f) / 2.0f;
  const entityicons::BoxCamera tall = entityicons::boxCamera(Vec3(-fH, -fH, -2), Vec3(fH, fH, 2));
  EXPECT_NEAR(glm::length(glm::mat4(flat.projection)[0]), glm::length(glm::mat4(tall.projection)[0]), 1e-5f);
  // The eye: half the diagonal out to each side and 1.4 times it up.
  const glm::vec3 eye = glm::vec3(glm::inverse(glm::mat4(flat.view))[3]);
  const float fG = std::sqrt(73.0f) / 2.0f;
  EXPECT_NEAR(eye.x, -fG, 1e-4f);
  EXPECT_NEAR(eye.y, -fG, 1e-4f);
  EXPECT_NEAR(eye.z, 1.4f * fG, 1e-4f);
  // Every corner of the box lands inside the picture, the farthest within 5 % of its edge.
  float fFarthest = 0.0f;
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 corner((i & 1) ? 3 : -3, (i & 2) ? 3 : -3, (i & 4) ? 0.5f : -0.5f);
    const glm::vec4 view = glm::mat4(flat.view) * glm::vec4(corner, 1.0f);
    const glm::vec2 p = onPicture(flat.projection, glm::vec3(view));
    fFarthest = std::max({fFarthest, std::abs(p.x), std::abs(p.y)});
  }
  EXPECT_LT(fFarthest, 1.0f);
  EXPECT_GT(fFarthest, 0.9f);
}

TEST(EntityIconFraming, ABlueprintsIconIsNamedAfterItsFileUnderItsContentOrNowhere) {
  EXPECT_EQ(BlueprintIconProcess::iconPathOf("$CONTENT_x/Blueprints/a/buggy.blueprint", "$CONTENT_y"),
            "$CONTENT_y/Gui/BlueprintIcons/buggy.png");
  EXPECT_EQ(BlueprintIconProcess::iconPathOf("/somewhere/buggy.blueprint", ""), "");
}

} // namespace

} // namespace entity_icon_framing_test
