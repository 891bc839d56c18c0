// A selected effect node shows what its lights reach: a point light's sphere and a spot light's
// cone, drawn by the debug drawer in the light's colour where the node stands, and nothing while
// the node is not selected (read back from the vertices and from the drawn frame).
#include "PlotsmithCommon/EffectParam.h"
#include "PlotsmithCommon/EntityParams.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "renderer/DebugDrawer.h"
#include "support/FrameReadBack.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cmath>
#include <memory>
#include <vector>

namespace effect_light_volumes_test {

namespace {

class EffectLightVolumes : public FrameReadBackFixture {
protected:
  EffectLightVolumes() : FrameReadBackFixture(160, 120) {}
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    Json::Value set;
    Json::Reader().parse(
        R"({"bulb": {"parameterList": {"color": "#FF0000FF", "radius": 1.5},
                     "effectList": [{"type": "pointLight"}]},
            "torch": {"parameterList": {"color": "#00FF00FF", "range": 4.0, "coneAngle": 30.0},
                      "effectList": [{"type": "spotLight", "direction": [1, 0, 0]}]}})",
        set);
    m_effects.readEffectSet(set, "lights.json", true, 0);
    look(Vec3(0.0f, -8.0f, 3.0f), Vec3(0.0f, 0.0f, 0.0f));
  }
  void releaseScene() override { m_pParam.reset(); }
  // The node's effect playing at the place, its lights placed by one update of the instances.
  void place(const char* szEffect, const Transform& at) {
    Json::Value choice;
    choice["name"] = szEffect;
    m_pParam = std::dynamic_pointer_cast<plotsmith::EffectParam>(
        plotsmith::createParam("effect", plotsmith::ParamType::Effect, choice));
    ASSERT_TRUE(m_pParam && m_pParam->m_pEffect);
    m_pParam->updateEffect(at, false);
    m_effects.update();
    m_effects.updateInstances(0.05f);
  }
  // The vertices the drawer holds for this frame past the first uFrom.
  static std::vector<rend::DebugVertex> verticesFrom(uint32_t uFrom) {
    const rend::DebugVertexArray& array = rend::DebugDrawer::getInstance()->getLogicVertices();
    return std::vector<rend::DebugVertex>(array.pVertices + uFrom, array.pVertices + array.uCount.load());
  }

  EffectManager m_effects;
  std::shared_ptr<plotsmith::EffectParam> m_pParam;
};

TEST_F(EffectLightVolumes, ASelectedNodesLightsShowWhatTheyReach) {
  ASSERT_NE(rend::DebugDrawer::getInstance(), nullptr);
  const Transform at(Vec3(1.0f, 0.0f, 0.5f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f));
  place("bulb", at);
  const uint32_t uBefore = rend::DebugDrawer::getInstance()->getLogicVertices().uCount.load();
  m_pParam->updateEffect(at, false);
  EXPECT_TRUE(verticesFrom(uBefore).empty()) << "an unselected node draws no volume";

  m_pParam->updateEffect(at, true);
  const std::vector<rend::DebugVertex> vecSphere = verticesFrom(uBefore);
  ASSERT_GT(vecSphere.size(), 8u);
  for (const rend::DebugVertex& v : vecSphere) {
    EXPECT_NEAR(glm::length(Vec3(v.x, v.y, v.z) - at.getPosition()), 1.5f, 1e-3f) << "on the light's sphere";
    EXPECT_EQ(v.uColor, rend::DebugDrawer::packColour(Vec4(1.0f, 0.0f, 0.0f, 1.0f))) << "in its colour";
  }

  // Drawn where the sphere's outline falls on screen, and nowhere else.
  renderFrame();
  const std::vector<Rgba> vecPlain = backBuffer();
  m_pParam->updateEffect(at, true);
  rend::DebugDrawer::getInstance()->swapBuffers();
  renderFrame();
  const std::vector<Rgba> vecDrawn = backBuffer();
  const Vec3 centre = project(at.getPosition());
  const float fRadiusPx = std::abs(project(at.getPosition() + Vec3(1.5f, 0.0f, 0.0f)).x - centre.x);
  uint32_t uChanged = 0, uOutside = 0;
  for (uint32_t y = 0; y < m_uHeight; ++y)
    for (uint32_t x = 0; x < m_uWidth; ++x) {
      if (pixel(vecPlain, x, y) == pixel(vecDrawn, x, y)) continue;
      ++uChanged;
      const float fDistance = std::hypot(float(x) + 0.5f - centre.x, float(y) + 0.5f - centre.y);
      uOutside += fDistance > fRadiusPx * 1.3f + 2.0f;
    }
  EXPECT_GT(uChanged, 20u);
  EXPECT_EQ(uOutside, 0u);

  // A spot light's cone opens from the node along its direction, as far as its range.
  place("torch", at);
  const uint32_t uSpot = rend::DebugDrawer::getInstance()->getLogicVertices().uCount.load();
  m_pParam->updateEffect(at, true);
  const std::vector<rend::DebugVertex> vecCone = verticesFrom(uSpot);
  ASSERT_GT(vecCone.size(), 4u);
  float fFarthest = 0.0f;
  for (const rend::DebugVertex& v : vecCone) {
    const Vec3 offset = Vec3(v.x, v.y, v.z) - at.getPosition();
    EXPECT_GE(offset.x, -1e-3f) << "along +x";
    fFarthest = std::max(fFarthest, offset.x);
    EXPECT_LE(std::hypot(offset.y, offset.z), offset.x * std::tan(30.0f * 3.14159265f / 180.0f) + 1e-3f);
    EXPECT_EQ(v.uColor, rend::DebugDrawer::packColour(Vec4(0.0f, 1.0f, 0.0f, 1.0f)));
  }
  EXPECT_NEAR(fFarthest, 4.0f, 1e-3f);
}

} // namespace

} // namespace effect_light_volumes_test
