// The item preview's framing and placing: the fit of a box to the canvas, the item turning about
// the vertical axis around its own centre, and the camera at the origin looking along +Y with Z up.
#include "Boltvale/visual/ItemPreview.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace item_preview_test {

namespace {

struct FitCase {
  const char* szName;
  Vec3 boxMin, boxMax;
  float fAspect;
  float fExpected;
};

TEST(ItemPreviewFit, TheLargerOfTheHorizontalAndTheVerticalFitFramesTheBox) {
  const Quat identity(1.0f, 0.0f, 0.0f, 0.0f);
  // G: the farthest corner from the vertical axis, H: the highest; horizontal G x 1.1 / sin(aspect
  // x 0.314), vertical H x 3.074 + G.
  const FitCase cases[] = {
      {"a metre cube in a square canvas: the horizontal fit", Vec3(-0.5f), Vec3(0.5f), 1.0f, 2.517083f},
      {"a tall post in a wide canvas is framed by its height", Vec3(-0.1f, -0.1f, -1.0f),
       Vec3(0.1f, 0.1f, 1.0f), 2.0f, 3.215686f},
      {"a long beam in a square canvas by its width", Vec3(-1.0f, -0.1f, -0.1f), Vec3(1.0f, 0.1f, 0.1f), 1.0f,
       3.577421f},
      {"a box off the origin is fitted by its size alone", Vec3(2.0f, 2.0f, 2.0f), Vec3(3.0f, 3.0f, 3.0f),
       1.0f, 2.517083f},
  };
  for (const FitCase& c : cases)
    EXPECT_NEAR(ItemPreview::fitDistance(c.boxMin, c.boxMax, identity, c.fAspect), c.fExpected, 1e-4f)
        << c.szName;
  // A quarter turn about the vertical changes nothing for a box symmetric about it; a tilt that
  // lays the post down frames it by its length instead.
  const Quat quarter = Quat(glm::angleAxis(1.5707964f, glm::vec3(0.0f, 0.0f, 1.0f)));
  EXPECT_NEAR(ItemPreview::fitDistance(Vec3(-0.5f), Vec3(0.5f), quarter, 1.0f), 2.517083f, 1e-4f);
  const Quat laid = Quat(glm::angleAxis(1.5707964f, glm::vec3(1.0f, 0.0f, 0.0f)));
  EXPECT_NEAR(ItemPreview::fitDistance(Vec3(-0.1f, -0.1f, -1.0f), Vec3(0.1f, 0.1f, 1.0f), laid, 2.0f),
              std::sqrt(1.01f) * 1.1f / std::sin(2.0f * 0.31415927f), 1e-4f);
}

TEST(ItemPreviewPlacing, AnItemWithoutShapeFitsAMetreBoxAndTurnsAboutTheVerticalAroundItsCentre) {
  ItemPreview preview;
  preview.setItem(Uuid::fromString("0e1f2a3b-4c5d-5e6f-8a7b-9c8d7e6f5a4b"));
  EXPECT_EQ(preview.getBodyCount(), 0u) << "nothing to show";
  // The fixed orientation (columns (-1, 0, 0), (0, 0, 1), (0, 1, 0)) under the 25 degree tilt.
  const glm::mat3 orientation(glm::vec3(-1, 0, 0), glm::vec3(0, 0, 1), glm::vec3(0, 1, 0));
  const glm::quat expected = glm::quat(ItemPreview::kTilt) * glm::quat_cast(orientation);
  EXPECT_NEAR(std::fabs(glm::dot(glm::quat(preview.getRotation()), expected)), 1.0f, 1e-5f);
  EXPECT_NEAR(preview.getDistance(),
              ItemPreview::fitDistance(Vec3(-0.5f), Vec3(0.5f), preview.getRotation(), 1.0f), 1e-5f);
  EXPECT_FLOAT_EQ(preview.m_fAngle, 0.0f);
  const float d = preview.getDistance();
  preview.applyTransform(0.0f);
  const glm::mat4 m0 = glm::mat4(preview.getModel());
  const glm::vec3 p(0.3f, -0.2f, 0.4f);
  const glm::vec3 at0 = glm::vec3(m0 * glm::vec4(p, 1.0f)) - glm::vec3(0.0f, d, 0.0f);
  for (float fAngle : {0.7f, 1.5707964f, 3.0f, -2.0f}) {
    preview.applyTransform(fAngle);
    const glm::mat4 m = glm::mat4(preview.getModel());
    // The box's centre stays where the camera looks, at the distance.
    const glm::vec3 centre = glm::vec3(m * glm::vec4(-glm::vec3(preview.getCentreOffset()), 1.0f));
    EXPECT_NEAR(glm::length(centre - glm::vec3(0.0f, d, 0.0f)), 0.0f, 1e-5f) << fAngle;
    // Any point turns by the angle about Z through that centre.
    const glm::vec3 at = glm::vec3(m * glm::vec4(p, 1.0f)) - glm::vec3(0.0f, d, 0.0f);
    const glm::vec3 turned = glm::angleAxis(fAngle, glm::vec3(0.0f, 0.0f, 1.0f)) * at0;
    EXPECT_NEAR(glm::length(at - turned), 0.0f, 1e-5f) << fAngle;
  }
}

TEST(ItemPreviewPlacing, TheCameraLooksAlongPlusYWithZUp) {
  ItemPreview preview;
  const glm::mat4 view = glm::mat4(preview.getView());
  const glm::vec4 ahead = view * glm::vec4(0.0f, 3.0f, 0.0f, 1.0f);
  EXPECT_NEAR(ahead.x, 0.0f, 1e-6f);
  EXPECT_NEAR(ahead.y, 0.0f, 1e-6f);
  EXPECT_NEAR(ahead.z, -3.0f, 1e-6f) << "in front of the camera";
  const glm::vec4 up = view * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
  EXPECT_NEAR(up.y, 1.0f, 1e-6f) << "world up is the picture's up";
  const glm::vec4 right = view * glm::vec4(1.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_NEAR(right.x, 1.0f, 1e-6f) << "world +X is the picture's right";
}

} // namespace

} // namespace item_preview_test
