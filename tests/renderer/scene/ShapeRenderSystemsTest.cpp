// The render state manager's shape render systems: each registered one updated once per frame
// before the views (the cells it lists meshed before any view) and collecting once per view into
// the view's queues; an unregistered one is left alone.
#include "renderer/CullingJob.h"
#include "renderer/FrameSettings.h"
#include "renderer/Frustum.h"
#include "renderer/RenderScene.h"
#include "renderer/RenderStateManager.h"
#include "renderer/ShapeRenderSystem.h"
#include "support/AssertCapture.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shape_render_systems_test {

namespace {

class RecordingSystem : public rend::ShapeRenderSystem {
public:
  RecordingSystem(std::vector<std::string>& log, const char* szName)
      : rend::ShapeRenderSystem(0x3), m_log(log), m_sName(szName) {}
  void update(rend::BoneBuffer&, std::vector<rend::CellRebuildRecord>& vecRebuild) override {
    m_log.push_back(m_sName + " prepare");
    vecRebuild.emplace_back(); // a record without a grid: the mesher skips it
  }
  void collect(const rend::CullingJob& job, uint32_t, rend::RenderQueueSet&) override {
    m_log.push_back(m_sName + " collect");
    m_camera = job.cullFrustum.cameraPosition;
    m_uMask = job.renderQueueMask;
  }
  bool queryCone(const rend::LightCone&, float& fOutDistance) override {
    fOutDistance = 3.4028235e38f;
    return false;
  }
  void endFrame() override { m_log.push_back(m_sName + " end"); }
  std::vector<std::string>& m_log;
  std::string m_sName;
  Vec3 m_camera{0.0f};
  uint64_t m_uMask = 0;
};

TEST(ShapeRenderSystems, EachIsPreparedOncePerFrameBeforeTheViewAndCollectsIntoItsOwnResult) {
  RenderStateManager states;
  std::vector<std::string> log;
  RecordingSystem a(log, "a"), bb(log, "bb");
  a.setEnabled(true);
  bb.setEnabled(true);
  states.registerShapeRenderSystem(&a);
  states.registerShapeRenderSystem(&bb);
  const Mat4 view = glm::translate(glm::mat4(1.0f), Vec3(-1.0f, -2.0f, -3.0f)); // camera at (1, 2, 3)
  const Mat4 projection = glm::perspective(1.0f, 1.0f, 0.1f, 100.0f);
  states.render(0.016f, view, projection, FrameSettings{});
  EXPECT_EQ(log, (std::vector<std::string>{"a prepare", "bb prepare", "a collect", "bb collect", "a end",
                                           "bb end"}));
  EXPECT_EQ(states.getLastCellRebuildCount(), 2u);
  EXPECT_NEAR(a.m_camera.z, 3.0f, 1e-5f);
  EXPECT_EQ(a.m_uMask, 0x3FFFFFFFFF8ull) << "the main view's render queues";

  // The next frame starts afresh; an unregistered system is no longer called.
  log.clear();
  states.unregisterShapeRenderSystem(&a);
  states.render(0.016f, view, projection, FrameSettings{});
  EXPECT_EQ(log, (std::vector<std::string>{"bb prepare", "bb collect", "bb end"}));
  EXPECT_EQ(states.getLastCellRebuildCount(), 1u);

  // A disabled system stays registered and still prepares and ends its frame, but collects
  // nothing; enabled again it collects again.
  log.clear();
  states.registerShapeRenderSystem(&a);
  a.setEnabled(false);
  states.render(0.016f, view, projection, FrameSettings{});
  EXPECT_EQ(log, (std::vector<std::string>{"bb prepare", "a prepare", "bb collect", "bb end", "a end"}));
  EXPECT_EQ(states.getLastCellRebuildCount(), 2u) << "a hidden system's work goes on";
  a.setEnabled(true);
  log.clear();
  states.render(0.016f, view, projection, FrameSettings{});
  EXPECT_EQ(log, (std::vector<std::string>{"bb prepare", "a prepare", "bb collect", "a collect", "bb end",
                                           "a end"}));
  states.unregisterShapeRenderSystem(&a);

  AssertCapture asserts;
  states.registerShapeRenderSystem(&bb);
  EXPECT_EQ(states.getShapeRenderSystems().size(), 1u) << "registered once";
  EXPECT_EQ(asserts.count("shape render system registered twice"), 1u);
}

// A scene lists a system once, by its registered flag: a second add and a remove of a system not
// listed change nothing, and a system removed may be listed again.
TEST(ShapeRenderSystems, ASceneListsASystemOnceAndRemovesOnlyOneItListed) {
  std::vector<std::string> log;
  RecordingSystem first(log, "first"), second(log, "second");
  rend::RenderScene scene, other;
  using Systems = std::vector<rend::ShapeRenderSystem*>;
  struct Step {
    const char* szName;
    bool bAdd;
    rend::ShapeRenderSystem* pSystem;
    bool bResult;
    Systems listed;
  };
  const Step arrSteps[] = {
      {"add the first", true, &first, true, {&first}},
      {"add it again", true, &first, false, {&first}},
      {"remove the second, never added", false, &second, false, {&first}},
      {"add the second", true, &second, true, {&first, &second}},
      {"remove the first", false, &first, true, {&second}},
      {"remove it again", false, &first, false, {&second}},
      {"add the first back", true, &first, true, {&second, &first}},
      {"add nothing", true, nullptr, false, {&second, &first}},
  };
  EXPECT_FALSE(first.isRegistered());
  EXPECT_FALSE(first.isEnabled()) << "a new system is not drawn";
  for (const Step& step : arrSteps) {
    SCOPED_TRACE(step.szName);
    EXPECT_EQ(step.bAdd ? scene.addRenderSystem(step.pSystem) : scene.removeRenderSystem(step.pSystem),
              step.bResult);
    EXPECT_EQ(scene.getRenderSystems(), step.listed);
  }
  EXPECT_TRUE(first.isRegistered() && second.isRegistered());
  EXPECT_FALSE(other.addRenderSystem(&first)) << "a system is listed in one scene";
  EXPECT_TRUE(other.getRenderSystems().empty());
  EXPECT_TRUE(scene.removeRenderSystem(&second));
  EXPECT_FALSE(second.isRegistered());
  EXPECT_TRUE(scene.removeRenderSystem(&first));
  EXPECT_TRUE(scene.getRenderSystems().empty());
}

// The line batch takes at most 4096 lines a frame: the lines past it are dropped; a rendered frame
// takes the frame's lines and items as drawn, and the next frame starts empty.
TEST(ShapeRenderSystems, TheLineBatchTakesAtMost4096LinesAFrame) {
  RenderStateManager states;
  ASSERT_EQ(RenderStateManager::kFrameLineCapacity, 4096u);
  for (size_t uFrame = 0; uFrame < 2; ++uFrame) {
    SCOPED_TRACE(uFrame);
    size_t uTaken = 0;
    for (uint32_t i = 0; i < 5000; ++i)
      uTaken += states.addLine(Vec3(float(i), 0.0f, 0.0f), Vec3(float(i), 1.0f, 0.0f), i) ? 1 : 0;
    size_t uItems = 0;
    for (uint32_t i = 0; i < 5000; ++i)
      uItems += states.addFrameItem({2, Vec3(float(i)), Vec3(float(i) + 1.0f)}) ? 1 : 0;
    EXPECT_EQ(uItems, RenderStateManager::kFrameItemCapacity) << "items are bounded too";
    EXPECT_EQ(uTaken, 4096u);
    ASSERT_EQ(states.getFrameLines().size(), 4096u);
    EXPECT_EQ(states.getFrameLines().back().m_uValue, 4095u) << "the first ones kept";
    EXPECT_EQ(states.getFrameLines().back().m_arrEnd[1], 1.0f);
    FrameSettings settings;
    states.render(0.016f, Mat4(1.0f), Mat4(1.0f), settings);
    EXPECT_TRUE(states.getFrameLines().empty());
    EXPECT_EQ(states.getDrawnLines().size(), 4096u);
    ASSERT_EQ(states.getDrawnItems().size(), RenderStateManager::kFrameItemCapacity);
    EXPECT_EQ(states.getDrawnItems()[0].uKind, 2u);
    EXPECT_TRUE(states.getFrameItems().empty());
  }
}

} // namespace

} // namespace shape_render_systems_test
