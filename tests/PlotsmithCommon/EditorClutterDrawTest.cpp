// The editor's ground clutter in whole frames of the game's renderer, seen through the editor's own
// camera: an unpainted tile grows nothing, and clutter painted into the tile is grown by the
// clutter's own renderer and drawn standing on the ground where the brush went, and nowhere else.
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorChanges.h"
#include "PlotsmithCommon/EditorPicking.h"
#include "PlotsmithCommon/EditorTerrainClutter.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "renderer/Terrain3ClutterManager.h"
#include "support/FrameReadBack.h"

#include <cmath>
#include <memory>

namespace editor_clutter_draw_test {

namespace {

class EditorClutterDrawTest : public FrameReadBackFixture {
protected:
  EditorClutterDrawTest() : FrameReadBackFixture(160, 90) {}
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    if (HasFatalFailure()) return;
    m_frameSettings.m_fFarPlane = 200.0f;
    m_pSurface = std::make_unique<plotsmith::EditorTerrainSurface>(&m_collision, &m_changes);
    m_pSurface->create(64, 64);
    m_pClutter = std::make_unique<plotsmith::EditorTerrainClutter>(*m_pSurface, &m_changes);
    m_pClutter->resize(64, 64);
    m_pClutter->update();
    EditorCamera camera;
    camera.m_fViewportWidth = float(m_uWidth);
    camera.m_fViewportHeight = float(m_uHeight);
    camera.m_position = Vec3(16.0f, 4.0f, 2.5f);
    camera.lookAt(glm::normalize(Vec3(16.0f, 16.0f, 0.0f) - camera.m_position), Vec3(0.0f, 0.0f, 1.0f));
    m_view = camera.getViewMatrix();
    m_projection = camera.getProjectionMatrix();
  }
  // The kinds' table, buffers and texture arrays are process-wide and made from this fixture's
  // resource manager: they go before it does.
  void releaseScene() override {
    m_pClutter.reset();
    m_pSurface.reset();
    Terrain3ClutterManager::releaseClutterState();
  }
  std::vector<Rgba> draw() {
    std::vector<Rgba> vecPixels;
    for (int i = 0; i < 4; ++i) { // the texture array streams in over the first frames
      m_pSurface->update();
      renderFrame();
      vecPixels = backBuffer();
    }
    return vecPixels;
  }
  static bool differs(const Rgba& a, const Rgba& b) {
    return std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) +
               std::abs(int(a[2]) - int(b[2])) >
           40;
  }

  plotsmith::EditorChanges m_changes;
  plotsmith::EditorCollisionWorld m_collision;
  std::unique_ptr<plotsmith::EditorTerrainSurface> m_pSurface;
  std::unique_ptr<plotsmith::EditorTerrainClutter> m_pClutter;
};

TEST_F(EditorClutterDrawTest, PaintedClutterIsDrawnWhereTheBrushWentAndNowhereElse) {
  ASSERT_FALSE(Terrain3ClutterManager::getKinds().empty()) << m_log.all();
  ASSERT_NE(m_pClutter->getRenderer(), nullptr);
  const std::vector<Rgba> vecBare = draw();
  EXPECT_TRUE(m_pStates->getMainQueueSet().vecClutterDraws.empty()) << "an unpainted tile grows nothing";
  // Grass (kind 0) on the left half of the view, at full strength.
  m_pClutter->paint({0}, plotsmith::BrushStroke{12.0f, 16.0f, 4.0f, 1.0f, nullptr}, false);
  m_pClutter->update();
  const std::vector<Rgba> vecGrown = draw();
  EXPECT_FALSE(m_pStates->getMainQueueSet().vecClutterDraws.empty());
  uint32_t uLeft = 0, uRight = 0;
  for (uint32_t y = 0; y < m_uHeight; ++y)
    for (uint32_t x = 0; x < m_uWidth; ++x) {
      const bool bChanged = differs(pixel(vecBare, x, y), pixel(vecGrown, x, y));
      if (x < m_uWidth / 2) uLeft += bChanged;
      if (x > m_uWidth / 2 + 8) uRight += bChanged;
    }
  EXPECT_GT(uLeft, m_uWidth * m_uHeight / 60) << "tufts stand on the painted ground";
  EXPECT_EQ(uRight, 0u) << "nothing grows beyond the brush";
  if (const char* szShots = std::getenv("RIGWORK_TEST_SHOTS")) {
    std::ofstream out((std::string(szShots) + "/h203-editor-clutter-unit.ppm").c_str(), std::ios::binary);
    out << "P6\n" << m_uWidth << " " << m_uHeight << "\n255\n";
    for (const Rgba& p : vecGrown)
      out.write(reinterpret_cast<const char*>(p.data()), 3);
  }
}

} // namespace

} // namespace editor_clutter_draw_test
