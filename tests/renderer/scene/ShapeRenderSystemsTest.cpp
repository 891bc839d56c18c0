// The render state manager's shape render systems: each registered one prepared once per frame
// before the views and collecting once per view into its own result; an unregistered one is left
// alone.
#include "renderer/FrameSettings.h"
#include "renderer/Frustum.h"
#include "renderer/RenderStateManager.h"
#include "renderer/ShapeRenderSystem.h"
#include "support/AssertCapture.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingSystem : public rend::ShapeRenderSystem {
public:
  RecordingSystem(std::vector<std::string>& log, const char* szName)
      : rend::ShapeRenderSystem(0x3), m_log(log), m_sName(szName) {}
  void prepareFrame(rend::FrameContext& frame) override {
    m_log.push_back(m_sName + " prepare");
    frame.vecBlockJobs.emplace_back();
  }
  void collect(const Frustum& view, uint64_t uViewQueueMask, rend::ViewResult& result, uint32_t) override {
    m_log.push_back(m_sName + " collect");
    m_camera = view.cameraPosition;
    result.uZoneCount = uint32_t(m_sName.size());
    m_uMask = uViewQueueMask;
  }
  std::vector<std::string>& m_log;
  std::string m_sName;
  Vec3 m_camera{0.0f};
  uint64_t m_uMask = 0;
};

TEST(ShapeRenderSystems, EachIsPreparedOncePerFrameBeforeTheViewAndCollectsIntoItsOwnResult) {
  RenderStateManager states;
  std::vector<std::string> log;
  RecordingSystem a(log, "a"), bb(log, "bb");
  states.registerShapeRenderSystem(&a);
  states.registerShapeRenderSystem(&bb);
  const Mat4 view = glm::translate(glm::mat4(1.0f), Vec3(-1.0f, -2.0f, -3.0f)); // camera at (1, 2, 3)
  const Mat4 projection = glm::perspective(1.0f, 1.0f, 0.1f, 100.0f);
  states.render(0.016f, view, projection, FrameSettings{});
  EXPECT_EQ(log, (std::vector<std::string>{"a prepare", "bb prepare", "a collect", "bb collect"}));
  EXPECT_EQ(states.getFrameContext().vecBlockJobs.size(), 2u);
  ASSERT_EQ(states.getViewResults().size(), 2u);
  EXPECT_EQ(states.getViewResults()[1].uZoneCount, 2u);
  EXPECT_NEAR(a.m_camera.z, 3.0f, 1e-5f);
  EXPECT_EQ(a.m_uMask, ~0ull);

  // The next frame starts afresh; an unregistered system is no longer called.
  log.clear();
  states.unregisterShapeRenderSystem(&a);
  states.render(0.016f, view, projection, FrameSettings{});
  EXPECT_EQ(log, (std::vector<std::string>{"bb prepare", "bb collect"}));
  EXPECT_EQ(states.getFrameContext().vecBlockJobs.size(), 1u);
  EXPECT_EQ(states.getViewResults().size(), 1u);

  AssertCapture asserts;
  states.registerShapeRenderSystem(&bb);
  EXPECT_EQ(states.getShapeRenderSystems().size(), 1u) << "registered once";
  EXPECT_EQ(asserts.count("shape render system registered twice"), 1u);
}

} // namespace
