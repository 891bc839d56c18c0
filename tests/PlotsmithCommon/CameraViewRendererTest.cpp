// The camera window's view renderer and its preview: opening lists one preview with the render state
// manager (a second open is reported and lists no other), every update sets the preview's camera
// and mirrors the window's visibility, closing takes it out of the list, and closing a closed
// window is reported.
#include "PlotsmithCommon/CameraViewRenderer.h"
#include "renderer/CutscenePreviewRenderer.h"
#include "renderer/RenderStateManager.h"
#include "support/LogCapture.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

namespace camera_view_renderer_test {

namespace {

TEST(CameraViewRendererTest, OpenListsOnePreviewThatFollowsTheWindowUntilClosed) {
  RenderStateManager states;
  LogCapture log(LogCapture::Asserts::Apart);
  plotsmith::CameraViewRenderer window;
  EXPECT_FALSE(window.isOpen());
  window.open(320, 180);
  ASSERT_TRUE(window.isOpen());
  const CutscenePreviewRenderer* pPreview = window.getRenderer();
  EXPECT_TRUE(states.hasSecondaryView(pPreview));
  EXPECT_EQ(pPreview->m_uPassMask & 0x4002000000ull, 0u) << "the overlay queues are left out";
  window.open(320, 180);
  EXPECT_TRUE(log.asserted("m_pRenderer == nullptr"));
  EXPECT_EQ(window.getRenderer(), pPreview);
  EXPECT_EQ(states.m_secondaryViews.size(), 1u);

  plotsmith::CameraViewRenderer::View view;
  view.position = Vec3(3.0f, -8.0f, 5.0f);
  const glm::mat4 look = glm::lookAt(glm::vec3(view.position), glm::vec3(0.0f), glm::vec3(0, 0, 1));
  view.orientation = Quat(glm::quat_cast(glm::transpose(glm::mat3(look))));
  view.fFov = 70.0f;
  view.fNear = 0.05f;
  view.fFar = 400.0f;
  for (bool bVisible : {false, true, false}) {
    window.update(view, bVisible);
    EXPECT_EQ(pPreview->m_bEnabled, bVisible);
  }
  EXPECT_EQ(pPreview->getCamera().fFov, 70.0f);
  EXPECT_EQ(pPreview->getCamera().fNear, 0.05f);
  EXPECT_EQ(pPreview->getCamera().fFar, 400.0f);
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      EXPECT_NEAR(pPreview->getCamera().view[c][r], look[c][r], 1e-4f);

  window.close();
  EXPECT_FALSE(window.isOpen());
  EXPECT_TRUE(states.m_secondaryViews.empty());
  window.close();
  EXPECT_TRUE(log.asserted("m_pRenderer"));
}

} // namespace

} // namespace camera_view_renderer_test
