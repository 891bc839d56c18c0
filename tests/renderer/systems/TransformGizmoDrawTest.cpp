// The transform gizmo's own models through the whole frame, read back: each handle shows in its
// axis' colour where the model puts it (over what lies in front of it), the hovered handle turns
// yellow and the others keep theirs, the rotation gizmo draws its rings and its white centre
// billboard, and a hidden gizmo draws nothing. The resource manager's collision meshes are the
// ones a program without a renderer reads from the files.
#include "Resources/ResourceManager.h"
#include "editor/TransformTool.h"
#include "renderer/BillboardBatch.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableUtil.h"
#include "support/FrameReadBack.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace transform_gizmo_draw_test {

namespace {

enum class Hue { Red, Green, Blue, Yellow, White, Grey };

const char* hueName(Hue e) {
  static const char* arrNames[] = {"red", "green", "blue", "yellow", "white", "grey"};
  return arrNames[int(e)];
}

// Whether the pixel reads as the colour: one channel (two for yellow) well above the others, or
// all three alike for white and grey.
bool isHue(const std::array<uint8_t, 4>& p, Hue e) {
  const int r = p[0], g = p[1], b = p[2];
  switch (e) {
  case Hue::Red:
    return r > 120 && r > 2 * g && r > 2 * b;
  case Hue::Green:
    return g > 120 && g > 2 * r && g > 2 * b;
  case Hue::Blue:
    return b > 120 && b > 2 * r && b > g + 40;
  case Hue::Yellow:
    return r > 150 && g > 130 && r > 3 * b && g > 3 * b;
  case Hue::White:
    return r > 235 && g > 235 && b > 235;
  case Hue::Grey:
    return r > 120 && std::abs(r - g) < 20 && std::abs(r - b) < 20;
  }
  return false;
}

class TransformGizmoDrawTest : public FrameReadBackFixture {
protected:
  TransformGizmoDrawTest() : FrameReadBackFixture(320, 180) { m_bLoadingPhase = true; }
  void releaseScene() override { m_pTool.reset(); }

  // A tool at the origin, unit size, seen from the camera.
  void place(const Vec3& vEye, int iMode) {
    look(vEye, Vec3(0.0f));
    m_vEye = vEye;
    if (!m_pTool) m_pTool = std::make_unique<TransformTool>();
    m_pTool->constantScreenSize = false;
    m_pTool->hideAll();
    m_pTool->show(iMode);
    m_pTool->setTransform(vEye, Transform(), false);
  }
  // Frames until the gizmo's textures are in, then the frame read back.
  std::vector<Rgba> draw() {
    for (int i = 0; i < 3; ++i) {
      for (const auto& pModel : m_pTool->renderables)
        if (pModel) pModel->touchTextures();
      renderFrame();
    }
    return backBuffer();
  }
  // The share of the world points whose pixels read as the colour.
  float share(const std::vector<Rgba>& vec, const std::vector<Vec3>& vecPoints, Hue e) const {
    uint32_t uMatching = 0;
    for (const Vec3& p : vecPoints) {
      const Vec3 s = project(p);
      if (s.x < 0.0f || s.y < 0.0f || s.x >= float(m_uWidth) || s.y >= float(m_uHeight)) continue;
      uMatching += isHue(pixel(vec, uint32_t(s.x), uint32_t(s.y)), e);
    }
    return float(uMatching) / float(std::max<size_t>(vecPoints.size(), 1));
  }
  // Points of a handle as the model draws it: the arrow's cone, the plane's square, the ring's
  // circle, the scale handle's cube.
  static std::vector<Vec3> handlePoints(uint8_t uHandle) {
    const int k = uHandle % 3;
    std::vector<Vec3> vec;
    const auto axisPoint = [k](float a, float i, float j) {
      Vec3 p(0.0f);
      p[k] = a, p[(k + 1) % 3] = i, p[(k + 2) % 3] = j;
      return p;
    };
    if (uHandle < 3) {
      for (float a : {0.84f, 0.87f})
        vec.push_back(axisPoint(a, 0.0f, 0.0f));
    } else if (uHandle < 6) {
      for (float i : {0.27f, 0.33f, 0.39f})
        for (float j : {0.27f, 0.33f, 0.39f})
          vec.push_back(axisPoint(0.0f, i, j));
    } else if (uHandle < 9) {
      for (int s = 0; s < 16; ++s) {
        const float fAngle = 6.2831853f * (float(s) + 0.25f) / 16.0f;
        vec.push_back(axisPoint(0.0f, std::cos(fAngle), std::sin(fAngle)));
      }
    } else {
      for (float a : {1.07f, 1.1f, 1.13f})
        vec.push_back(axisPoint(a, 0.0f, 0.0f));
    }
    return vec;
  }
  static Hue axisHue(uint8_t uHandle) {
    static const Hue arrHues[3] = {Hue::Red, Hue::Green, Hue::Blue};
    return arrHues[uHandle % 3];
  }
  // The ray from the eye through a world point, far past it.
  Vec3 rayTo(const Vec3& p) const { return m_vEye + (p - m_vEye) * 100.0f; }

  std::unique_ptr<TransformTool> m_pTool;
  Vec3 m_vEye{0.0f};
};

TEST_F(TransformGizmoDrawTest, EachHandleShowsInItsAxisColourWhereTheModelPutsIt) {
  struct Case {
    int iMode;
    Vec3 vEye;
    std::vector<uint8_t> vecHandles;
    float fShare; // of the handle's points that must read as its colour
  };
  const Case arrCases[] = {
      {0, Vec3(2.2f, -2.6f, 1.8f), {0, 1, 2, 3, 4, 5}, 0.99f},
      {1, Vec3(2.0f, -2.6f, 2.2f), {6, 7, 8}, 0.6f},
      {2, Vec3(2.2f, -2.6f, 1.8f), {9, 10, 11}, 0.99f},
  };
  for (const Case& test : arrCases) {
    SCOPED_TRACE(test.iMode);
    place(test.vEye, test.iMode);
    const std::vector<Rgba> vec = draw();
    for (uint8_t uHandle : test.vecHandles) {
      SCOPED_TRACE(int(uHandle));
      const Hue e = axisHue(uHandle);
      EXPECT_GE(share(vec, handlePoints(uHandle), e), test.fShare) << hueName(e);
    }
    // The centre: grey cube of the translation and scale gizmos, white billboard of the rotation's.
    const Vec3 centre = project(Vec3(0.0f));
    EXPECT_TRUE(
        isHue(pixel(vec, uint32_t(centre.x), uint32_t(centre.y)), test.iMode == 1 ? Hue::White : Hue::Grey));
    // Nothing but the gizmo: the corners of the view are sky.
    EXPECT_TRUE(isSky(pixel(vec, 2, 2)));
    EXPECT_TRUE(isSky(pixel(vec, m_uWidth - 3, m_uHeight - 3)));
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(TransformGizmoDrawTest, TheHoveredHandleTurnsYellowAndTheOthersKeepTheirColours) {
  place(Vec3(2.2f, -2.6f, 1.8f), 0);
  const Mat4 view = m_view;
  ASSERT_EQ(m_pTool->updateHover(view, m_vEye, rayTo(Vec3(0.86f, 0.0f, 0.0f)), 0), 0);
  std::vector<Rgba> vec = draw();
  EXPECT_GE(share(vec, handlePoints(0), Hue::Yellow), 0.99f);
  for (uint8_t uHandle : {1, 2, 3, 4, 5})
    EXPECT_GE(share(vec, handlePoints(uHandle), axisHue(uHandle)), 0.99f) << int(uHandle);

  // The pointer moves to the Z plane: it lights instead, and the X arrow is red again.
  ASSERT_EQ(m_pTool->updateHover(view, m_vEye, rayTo(Vec3(0.33f, 0.33f, 0.0f)), 0), 5);
  vec = draw();
  EXPECT_GE(share(vec, handlePoints(5), Hue::Yellow), 0.99f);
  EXPECT_GE(share(vec, handlePoints(0), Hue::Red), 0.99f);
  // Off the gizmo nothing is lit.
  EXPECT_EQ(m_pTool->updateHover(view, m_vEye, rayTo(Vec3(-0.5f, -0.5f, 0.0f)), 0), TransformTool::kNoHandle);
  vec = draw();
  EXPECT_GE(share(vec, handlePoints(5), Hue::Blue), 0.99f);
}

TEST_F(TransformGizmoDrawTest, TheGizmoIsDrawnOverWhatLiesInFrontOfIt) {
  place(Vec3(2.2f, -2.6f, 1.8f), 0);
  // A grey block halfway between the camera and the gizmo, wide enough to hide all of it.
  Json::Value root;
  root["lodList"][0]["mesh"] = "$GAME_DATA/Mesh/cube.mesh";
  root["lodList"][0]["subMeshList"][0]["material"] = "Default";
  root["lodList"][0]["subMeshList"][0]["textureList"][0] = "$GAME_DATA/Textures/white.png";
  rend::RenderableLoadOptions options;
  options.eCategory = MaterialCategory_PartsFulltransform;
  std::shared_ptr<rend::Renderable> pWall = RenderableUtil::parseRenderable(root, options, "wall");
  ASSERT_TRUE(pWall);
  rend::InstanceDataPartsFulltransform data;
  data.arrBytes.fill(0x80);
  pWall->addInstance(Transform(m_vEye * 0.5f, Quat(1, 0, 0, 0), Vec3(1.6f)), data);
  show(pWall);
  const std::vector<Rgba> vec = draw();
  const Vec3 beside = project(Vec3(-0.3f, -0.3f, 0.6f));
  EXPECT_FALSE(isSky(pixel(vec, uint32_t(beside.x), uint32_t(beside.y)))) << "the block is drawn";
  for (uint8_t uHandle : {0, 1, 2, 3, 4, 5})
    EXPECT_GE(share(vec, handlePoints(uHandle), axisHue(uHandle)), 0.99f) << int(uHandle);
}

// The owner's frame shows the gizmo before it places it: the centre mark stands where the gizmo is
// this frame, not where it was the last.
TEST_F(TransformGizmoDrawTest, TheCentreBillboardFollowsTheGizmoInTheFrameItMoves) {
  place(Vec3(2.0f, -2.6f, 2.2f), 1);
  draw();
  const Vec3 vMoved(0.5f, 0.3f, -0.4f);
  m_pTool->hideAll();
  m_pTool->show(1);
  m_pTool->setTransform(m_vEye, Transform(vMoved, Quat(1, 0, 0, 0), Vec3(1.0f)), false);
  renderFrame();
  const std::vector<Rgba> vec = backBuffer();
  const Vec3 now = project(vMoved), before = project(Vec3(0.0f));
  EXPECT_TRUE(isHue(pixel(vec, uint32_t(now.x), uint32_t(now.y)), Hue::White));
  EXPECT_FALSE(isHue(pixel(vec, uint32_t(before.x), uint32_t(before.y)), Hue::White));
}

TEST_F(TransformGizmoDrawTest, AHiddenGizmoDrawsNothingAndItsCollisionMeshesMatchTheFiles) {
  place(Vec3(2.2f, -2.6f, 1.8f), 1);
  ASSERT_NE(m_pTool->billboards, nullptr);
  m_pTool->hideAll();
  const std::vector<Rgba> vec = draw();
  EXPECT_TRUE(std::all_of(vec.begin(), vec.end(), [this](const Rgba& p) { return isSky(p); }));
  for (const auto& pModel : m_pTool->renderables) {
    ASSERT_TRUE(pModel);
    EXPECT_TRUE(m_pStates->getScene(0).contains(pModel.get())) << "listed, only not visible";
  }
  // Through the resource manager's mesh cache, the same triangles as read from the files.
  const std::array<std::vector<float>, TransformTool::kHandleCount> arrLoaded = m_pTool->handleTriangles;
  ResourceManager* pManager = g_rigworkResourceManager;
  ResourceManager* pNone = nullptr;
  std::swap(g_rigworkResourceManager, pNone);
  const TransformTool headless;
  std::swap(g_rigworkResourceManager, pNone);
  ASSERT_EQ(g_rigworkResourceManager, pManager);
  for (size_t u = 0; u < arrLoaded.size(); ++u) {
    ASSERT_FALSE(arrLoaded[u].empty()) << u;
    EXPECT_EQ(headless.handleTriangles[u], arrLoaded[u]) << u;
  }
  EXPECT_FALSE(headless.renderables[0]) << "nothing to draw without a renderer";
}

} // namespace

} // namespace transform_gizmo_draw_test
