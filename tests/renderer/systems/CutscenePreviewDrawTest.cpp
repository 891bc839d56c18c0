// The second camera's preview drawn inside the frame, read back from its result texture: a red slab
// the main view turns away from shows in the middle of the preview that looks at it; a disabled
// preview draws nothing and keeps its last picture; the same size makes no new targets and a new
// size keeps the camera's angle and planes and takes the new aspect; the view of a camera placed
// and turned is that camera's look; a glass pane or a water volume between the preview's camera and
// the slab is drawn over the slab where it projects and nowhere else.
#include "Resources/TextureResource.h"
#include "renderer/CutscenePreviewRenderer.h"
#include "renderer/RenderableUtil.h"
#include "renderer/dx11/d3d11_texture.h"
#include "support/FrameReadBack.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace cutscene_preview_draw_test {

namespace {

constexpr uint32_t kPreviewWidth = 96, kPreviewHeight = 64;

class CutscenePreviewDrawTest : public FrameReadBackFixture {
protected:
  CutscenePreviewDrawTest() : FrameReadBackFixture(128, 72) {}
  void releaseScene() override {
    if (m_pPreview) m_pStates->removeSecondaryView(m_pPreview.get());
    m_pPreview.reset();
  }

  // A red slab, 8 by 8 m, its top at z = 0.
  void addSlab() {
    std::ofstream((m_dir / "slab.rend").string())
        << R"({"smallestVisibleSize": 1, "lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh",
        "subMeshList": [{"material": "Default", "textureList": ["$GAME_DATA/Textures/white.png"]}]}]})";
    auto pSlab = RenderableUtil::loadRenderable("$TEST_DATA/slab.rend", rend::RenderableLoadOptions{0});
    ASSERT_TRUE(pSlab);
    rend::InstanceDataAsset data;
    data.arrInverse = {1.0f / 8.0f, 0, 0, 0, 1.0f / 8.0f, 0, 0, 0, 1.0f / 0.2f};
    data.uColor = 0xE01010FFu;
    pSlab->addInstance(
        Transform(Vec3(0.0f, 0.0f, -0.1f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(8.0f, 8.0f, 0.2f)), data);
    show(std::move(pSlab));
  }

  // A translucent box of 4 by 4 m in the colour (red in the top byte) and the material, its middle
  // at the height and this thick: a glass pane or a water volume.
  void addTranslucentBox(const char* szMaterial, float fHeight, float fThickness, uint32_t uColour) {
    const std::string sFile = std::string(szMaterial) + ".rend";
    std::ofstream((m_dir / sFile).string())
        << R"({"smallestVisibleSize": 1, "lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh",
        "subMeshList": [{"material": ")"
        << szMaterial << R"(", "textureList": ["$GAME_DATA/Textures/white.png"]}]}]})";
    auto pBox = RenderableUtil::loadRenderable(
        "$TEST_DATA/" + sFile, rend::RenderableLoadOptions{MaterialCategory_PartsFulltransform});
    ASSERT_TRUE(pBox);
    rend::InstanceDataPartsFulltransform data;
    std::memcpy(data.arrBytes.data(), &uColour, 4);
    pBox->addInstance(
        Transform(Vec3(0.0f, 0.0f, fHeight), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(4.0f, 4.0f, fThickness)),
        data);
    show(std::move(pBox));
  }

  // The screen corners of the square of half side fHalf at the height, as the preview projects it.
  std::array<Vec3, 4> projectedSquare(float fHalf, float fHeight) const {
    std::array<Vec3, 4> arrCorners{Vec3(-fHalf, -fHalf, fHeight), Vec3(fHalf, -fHalf, fHeight),
                                   Vec3(fHalf, fHalf, fHeight), Vec3(-fHalf, fHalf, fHeight)};
    const CutscenePreviewRenderer::Camera& camera = m_pPreview->getCamera();
    for (Vec3& corner : arrCorners) {
      const glm::vec4 clip = glm::mat4(camera.projection) * glm::mat4(camera.view) * glm::vec4(corner, 1.0f);
      corner = Vec3((clip.x / clip.w * 0.5f + 0.5f) * float(kPreviewWidth),
                    (0.5f - clip.y / clip.w * 0.5f) * float(kPreviewHeight), 0.0f);
    }
    return arrCorners;
  }

  // The preview camera at the eye looking at the point, given as a position and an orientation.
  static Quat orientationOf(const Vec3& eye, const Vec3& at) {
    const glm::mat4 view = glm::lookAt(glm::vec3(eye), glm::vec3(at), glm::vec3(0.0f, 0.0f, 1.0f));
    return Quat(glm::quat_cast(glm::transpose(glm::mat3(view))));
  }

  std::vector<Rgba> result() {
    TextureResource* pTexture = m_pPreview->getResultTexture();
    EXPECT_NE(pTexture, nullptr);
    if (pTexture == nullptr || pTexture->getTexture() == nullptr) return {};
    return readPixels(pTexture->getTexture()->getTexture());
  }
  static bool isRed(const Rgba& p) { return p[0] > p[1] + 40 && p[0] > p[2] + 40; }
  static size_t redCount(const std::vector<Rgba>& vec) {
    size_t u = 0;
    for (const Rgba& p : vec)
      u += isRed(p) ? 1 : 0;
    return u;
  }

  std::unique_ptr<CutscenePreviewRenderer> m_pPreview;
};

TEST_F(CutscenePreviewDrawTest, ThePreviewShowsWhatItsCameraSeesAndKeepsItWhileDisabled) {
  addSlab();
  // The main view looks up and away from the slab.
  look(Vec3(0.0f, 0.0f, 5.0f), Vec3(0.0f, 60.0f, 40.0f));
  m_pPreview = std::make_unique<CutscenePreviewRenderer>();
  m_pPreview->init(kPreviewWidth, kPreviewHeight);
  m_pPreview->m_uPassMask &= ~0x4002000000ull;
  m_pStates->addSecondaryView(m_pPreview.get());
  m_pStates->addSecondaryView(m_pPreview.get());
  EXPECT_EQ(m_pStates->m_secondaryViews.size(), 1u) << "listed once";
  const Vec3 eye(0.0f, -9.0f, 7.0f);
  m_pPreview->setView(eye, orientationOf(eye, Vec3(0.0f)));
  m_pPreview->setProjection(60.0f, 0.01f, 1000.0f);
  for (int i = 0; i < 3; ++i) // the white texture streams in over the first frames
    renderFrame();
  const std::vector<Rgba> vecMain = backBuffer();
  const std::vector<Rgba> vecPreview = result();
  ASSERT_EQ(vecPreview.size(), size_t(kPreviewWidth) * kPreviewHeight);
  EXPECT_EQ(m_pPreview->getRenderCount(), 3u);
  EXPECT_EQ(redCount(vecMain), 0u) << "the main view does not see the slab";
  // The slab's top as the preview's camera projects it: red inside, not red outside.
  const CutscenePreviewRenderer::Camera& camera = m_pPreview->getCamera();
  std::array<Vec3, 4> arrCorners{Vec3(-4, -4, 0), Vec3(4, -4, 0), Vec3(4, 4, 0), Vec3(-4, 4, 0)};
  for (Vec3& corner : arrCorners) {
    const glm::vec4 clip = glm::mat4(camera.projection) * glm::mat4(camera.view) * glm::vec4(corner, 1.0f);
    corner = Vec3((clip.x / clip.w * 0.5f + 0.5f) * float(kPreviewWidth),
                  (0.5f - clip.y / clip.w * 0.5f) * float(kPreviewHeight), 0.0f);
  }
  uint32_t uInside = 0, uInsideRed = 0, uOutsideRed = 0;
  for (uint32_t y = 0; y < kPreviewHeight; ++y)
    for (uint32_t x = 0; x < kPreviewWidth; ++x) {
      const bool bRed = isRed(vecPreview[size_t(y) * kPreviewWidth + x]);
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      if (insidePolygon(arrCorners, fx, fy, 1.5f)) {
        ++uInside;
        uInsideRed += bRed ? 1 : 0;
      } else if (!insidePolygon(arrCorners, fx, fy, -1.5f)) {
        uOutsideRed += bRed ? 1 : 0;
      }
    }
  ASSERT_GT(uInside, 500u) << "the slab fills a good part of the preview";
  EXPECT_GT(uInsideRed, uInside * 95 / 100);
  EXPECT_EQ(uOutsideRed, 0u);

  // Disabled, it draws nothing and keeps its picture, though its camera now looks away.
  m_pPreview->m_bEnabled = false;
  m_pPreview->setView(eye, orientationOf(eye, Vec3(0.0f, -40.0f, 10.0f)));
  renderFrame();
  EXPECT_EQ(m_pPreview->getRenderCount(), 3u);
  EXPECT_EQ(result(), vecPreview);
  // Enabled again, it shows the new view: no slab.
  m_pPreview->m_bEnabled = true;
  renderFrame();
  EXPECT_EQ(m_pPreview->getRenderCount(), 4u);
  EXPECT_EQ(redCount(result()), 0u);
}

TEST_F(CutscenePreviewDrawTest, ANewSizeKeepsTheCameraAndTheSameSizeMakesNothing) {
  m_pPreview = std::make_unique<CutscenePreviewRenderer>();
  m_pPreview->init(kPreviewWidth, kPreviewHeight);
  m_pPreview->setProjection(50.0f, 0.5f, 300.0f);
  const uint32_t uBuilds = m_pPreview->getTargetBuilds();
  EXPECT_EQ(uBuilds, 1u);
  m_pPreview->createTargets(kPreviewWidth, kPreviewHeight);
  EXPECT_EQ(m_pPreview->getTargetBuilds(), uBuilds);
  const float fScaleY = 1.0f / std::tan(50.0f * 3.14159265f / 360.0f);
  struct Row {
    uint32_t uWidth, uHeight;
  };
  for (const Row& row : {Row{200, 100}, Row{64, 128}}) {
    m_pPreview->createTargets(row.uWidth, row.uHeight);
    const CutscenePreviewRenderer::Camera& camera = m_pPreview->getCamera();
    EXPECT_EQ(camera.fFov, 50.0f);
    EXPECT_EQ(camera.fNear, 0.5f);
    EXPECT_EQ(camera.fFar, 300.0f);
    EXPECT_NEAR(camera.projection[1][1], fScaleY, 1e-5f);
    EXPECT_NEAR(camera.projection[0][0], fScaleY * float(row.uHeight) / float(row.uWidth), 1e-5f);
    ASSERT_NE(m_pPreview->getResultTexture(), nullptr);
    EXPECT_EQ(m_pPreview->getResultTexture()->getWidth(), row.uWidth);
    EXPECT_EQ(m_pPreview->getResultTexture()->getHeight(), row.uHeight);
  }
  EXPECT_EQ(m_pPreview->getTargetBuilds(), uBuilds + 2);
  // Reversed depth: 1 at the near plane, 0 at the far one.
  const auto depthAt = [&](float fDistance) {
    const glm::vec4 clip =
        glm::mat4(m_pPreview->getCamera().projection) * glm::vec4(0.0f, 0.0f, -fDistance, 1.0f);
    return clip.z / clip.w;
  };
  EXPECT_NEAR(depthAt(0.5f), 1.0f, 1e-5f);
  EXPECT_NEAR(depthAt(300.0f), 0.0f, 1e-5f);
}

TEST_F(CutscenePreviewDrawTest, ThePlacedCameraLooksAsALookAtWould) {
  m_pPreview = std::make_unique<CutscenePreviewRenderer>();
  struct Row {
    Vec3 eye, at;
  };
  for (const Row& row : {Row{Vec3(0, -9, 7), Vec3(0)}, Row{Vec3(12, 3, 2), Vec3(-4, 8, 0)},
                         Row{Vec3(-1, -1, 30), Vec3(0, 0, 0)}}) {
    m_pPreview->setView(row.eye, orientationOf(row.eye, row.at));
    const glm::mat4 expected = glm::lookAt(glm::vec3(row.eye), glm::vec3(row.at), glm::vec3(0, 0, 1));
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        EXPECT_NEAR(m_pPreview->getCamera().view[c][r], expected[c][r], 1e-4f) << c << ", " << r;
  }
}

// A translucent box between the preview's camera and the slab changes the slab's pixels where the
// box's top projects and no others: a glass pane and a water volume, each drawn by its own passes.
TEST_F(CutscenePreviewDrawTest, AGlassPaneOrAWaterVolumeIsDrawnOverTheSlabWhereItProjectsAndNowhereElse) {
  struct Row {
    const char* szMaterial;
    float fHeight, fThickness;
    uint32_t uColour;
  };
  addSlab();
  look(Vec3(0.0f, 0.0f, 5.0f), Vec3(0.0f, 60.0f, 40.0f));
  m_pPreview = std::make_unique<CutscenePreviewRenderer>();
  m_pPreview->init(kPreviewWidth, kPreviewHeight);
  m_pPreview->m_uPassMask &= ~0x4002000000ull;
  m_pStates->addSecondaryView(m_pPreview.get());
  const Vec3 eye(0.0f, -9.0f, 7.0f);
  m_pPreview->setView(eye, orientationOf(eye, Vec3(0.0f)));
  m_pPreview->setProjection(60.0f, 0.01f, 1000.0f);
  for (const Row& row : {Row{"Glass", 2.0f, 0.05f, 0x2040E0FFu}, Row{"Water", 1.0f, 1.2f, 0x1060C0B0u}}) {
    SCOPED_TRACE(row.szMaterial);
    for (int i = 0; i < 3; ++i)
      renderFrame();
    const std::vector<Rgba> vecBare = result();
    ASSERT_EQ(vecBare.size(), size_t(kPreviewWidth) * kPreviewHeight);
    addTranslucentBox(row.szMaterial, row.fHeight, row.fThickness, row.uColour);
    for (int i = 0; i < 3; ++i)
      renderFrame();
    const std::vector<Rgba> vecDrawn = result();
    ASSERT_EQ(vecDrawn.size(), vecBare.size());
    if (const char* szShots = std::getenv("RIGWORK_TEST_SHOTS")) {
      std::ofstream out((std::string(szShots) + "/preview-" + row.szMaterial + ".ppm").c_str(),
                        std::ios::binary);
      out << "P6\n" << kPreviewWidth << " " << kPreviewHeight << "\n255\n";
      for (const Rgba& pixel : vecDrawn)
        out.write(reinterpret_cast<const char*>(pixel.data()), 3);
    }
    // The top face is what the camera above sees of the box; its sides show just beyond it.
    const std::array<Vec3, 4> arrTop = projectedSquare(2.0f, row.fHeight + 0.5f * row.fThickness);
    const std::array<Vec3, 4> arrBottom = projectedSquare(2.0f, row.fHeight - 0.5f * row.fThickness);
    const auto changed = [](const Rgba& a, const Rgba& b) {
      return std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) +
                 std::abs(int(a[2]) - int(b[2])) >
             24;
    };
    uint32_t uInside = 0, uInsideChanged = 0, uOutsideChanged = 0;
    for (uint32_t y = 0; y < kPreviewHeight; ++y)
      for (uint32_t x = 0; x < kPreviewWidth; ++x) {
        const size_t i = size_t(y) * kPreviewWidth + x;
        const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
        if (insidePolygon(arrTop, fx, fy, 1.5f)) {
          ++uInside;
          uInsideChanged += changed(vecBare[i], vecDrawn[i]) ? 1 : 0;
        } else if (!insidePolygon(arrTop, fx, fy, -3.0f) && !insidePolygon(arrBottom, fx, fy, -3.0f)) {
          uOutsideChanged += changed(vecBare[i], vecDrawn[i]) ? 1 : 0;
        }
      }
    ASSERT_GT(uInside, 120u) << "the box covers a good part of the preview";
    EXPECT_GT(uInsideChanged, uInside * 9 / 10) << "drawn over the slab behind it; " << uInside;
    EXPECT_LT(uOutsideChanged, 10u) << "and nowhere else";
    // The box goes again before the next row.
    m_pStates->getScene(0).removeRenderable(m_vecRenderables.back().get());
    m_vecRenderables.pop_back();
  }
}

} // namespace

} // namespace cutscene_preview_draw_test
