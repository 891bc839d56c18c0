// The editor's camera window: it shows what the selected camera entity sees (the last of several),
// shows itself when a camera becomes selected, makes its renderer the first time it shows, re-makes
// it at a new size only once the window's size has rested 0.1 s (never below 480 x 270), and stops
// the renderer when it is closed.
#include "PlotsmithCommon/CameraWindow.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/EntityCreateArgs.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "support/LogCapture.h"

#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace camera_window_test {

namespace {

using plotsmith::CameraWindow;
using plotsmith::EntityCreateArgs;

class CameraWindowTest : public testing::Test {
protected:
  CameraWindow::Renderer renderer() {
    CameraWindow::Renderer r;
    r.recreate = [this](uint32_t w, uint32_t h) { m_vecSizes.emplace_back(w, h); };
    r.update = [this](const CameraWindow::View* pView) {
      m_lastView = pView ? std::optional<CameraWindow::View>(*pView) : std::nullopt;
    };
    return r;
  }
  plotsmith::Entity camera(const Vec3& vAt, float fFov) {
    EntityCreateArgs::Selector selector;
    selector.roleFlags = plotsmith::RoleFlag::Camera;
    selector.fieldOfView = fFov;
    EntityCreateArgs args = EntityCreateArgs::makeSelector(
        Transform(vAt, glm::angleAxis(0.5f, Vec3(0, 0, 1)), Vec3(1.0f)), selector);
    return m_core.m_pEntities->createEntity(args);
  }

  LogCapture m_log;
  EditorCamera m_camera;
  plotsmith::Plotsmith m_core{m_camera, false, 0, nullptr};
  std::vector<std::pair<uint32_t, uint32_t>> m_vecSizes;
  std::optional<CameraWindow::View> m_lastView;
};

TEST_F(CameraWindowTest, ASelectedCameraShowsTheWindowWithItsView) {
  CameraWindow window(m_core, renderer());
  window.update();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(m_vecSizes.empty()) << "no renderer before the window shows";
  EXPECT_FALSE(m_lastView.has_value());

  const plotsmith::Entity first = camera(Vec3(1, 2, 3), 30.0f);
  const plotsmith::Entity second = camera(Vec3(4, 5, 6), 0.0f);
  ASSERT_TRUE(first.exists() && second.exists()) << m_log.all();
  m_core.m_pEntities->selectEntities({first, second});
  window.update();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(m_vecSizes, (std::vector<std::pair<uint32_t, uint32_t>>{{480, 270}}));
  ASSERT_TRUE(m_lastView.has_value());
  EXPECT_EQ(m_lastView->position, Vec3(4, 5, 6)) << "the last selected camera wins";
  EXPECT_EQ(m_lastView->fFov, m_camera.m_fFov) << "a camera without its own angle takes the editor's";
  // The entity looks along its +Y: the view's -Z is turned onto it.
  const Vec3 forward = m_lastView->rotation * Vec3(0, 0, -1);
  const Vec3 expected = glm::angleAxis(0.5f, Vec3(0, 0, 1)) * Vec3(0, 1, 0);
  EXPECT_NEAR(glm::distance(forward, expected), 0.0f, 1e-5f);

  m_core.m_pEntities->selectEntities({second, first});
  window.update();
  EXPECT_EQ(m_lastView->position, Vec3(1, 2, 3));
  EXPECT_EQ(m_lastView->fFov, 30.0f);

  // Closed, it stays closed while the camera stays selected, and the renderer stops.
  window.setVisible(false);
  window.update();
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(m_lastView.has_value());
  // Nothing selected: no view; a camera selected again shows the window again.
  m_core.m_pEntities->clearSelection();
  window.update();
  m_core.m_pEntities->selectEntities({first});
  window.update();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(m_vecSizes.size(), 1u) << "the renderer is made once";
}

TEST_F(CameraWindowTest, ResizingRemakesTheRendererOnceTheSizeHasRested) {
  int64_t iNow = 0;
  CameraWindow window(m_core, renderer());
  window.m_clock = [&iNow] { return iNow; };
  window.setVisible(true);
  m_vecSizes.clear();
  // Three quick changes make one renderer, at the last size less the window's frame.
  window.onSizeChanged(700, 500);
  iNow += 30000000;
  window.onSizeChanged(800, 600);
  iNow += 30000000;
  window.onSizeChanged(904, 534);
  window.update();
  EXPECT_TRUE(m_vecSizes.empty());
  iNow += 99999999;
  window.update();
  EXPECT_TRUE(m_vecSizes.empty()) << "not rested yet";
  iNow += 1;
  window.update();
  EXPECT_EQ(m_vecSizes, (std::vector<std::pair<uint32_t, uint32_t>>{{900, 500}}));
  // A few pixels smaller than the smallest view keeps the smallest.
  window.onSizeChanged(480, 300);
  iNow += 100000000;
  window.update();
  EXPECT_EQ(m_vecSizes.back(), (std::pair<uint32_t, uint32_t>{480, 270}));
  window.setRenderSize(1920, 1080);
  EXPECT_EQ(m_vecSizes.back(), (std::pair<uint32_t, uint32_t>{1920, 1080}));
  EXPECT_EQ(window.getRenderWidth(), 1920u);
}

TEST_F(CameraWindowTest, ARequestedViewShowsOnce) {
  CameraWindow window(m_core, renderer());
  window.requestView(Vec3(7, 8, 9), Quat(1, 0, 0, 0), 50.0f);
  window.update();
  EXPECT_TRUE(window.isVisible());
  ASSERT_TRUE(m_lastView.has_value());
  EXPECT_EQ(m_lastView->position, Vec3(7, 8, 9));
  EXPECT_EQ(m_lastView->fFov, 50.0f);
  EXPECT_EQ(m_lastView->fNear, 0.01f);
  EXPECT_EQ(m_lastView->fFar, 1000.0f);
  window.update();
  EXPECT_FALSE(m_lastView.has_value()) << "once, with no camera selected";
}

} // namespace

} // namespace camera_window_test
