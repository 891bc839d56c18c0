// Line batches through the whole frame, read back: a segment of each line material covers the
// pixels along its projection in its record's colour and nothing away from it, at the batch's
// width; a textured batch takes the texture's stripes; a cleared batch draws nothing.
#include "renderer/LineBatch.h"
#include "renderer/RenderStateManager.h"
#include "support/FrameReadBack.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace line_draw_test {

namespace {

class LineDrawTest : public FrameReadBackFixture {
protected:
  LineDrawTest() : FrameReadBackFixture(160, 90) { m_bLoadingPhase = true; } // textures stream in at once
  void releaseScene() override {
    for (LineBatch& batch : m_arrBatches)
      batch.destroy();
  }

  // The drawn pixels' share of the pixels within fRadius of the projected segment a-b, and the drawn
  // pixels farther than fFar from it.
  struct Cover {
    uint32_t uNear = 0, uNearDrawn = 0, uFarDrawn = 0;
    int iRed = 0, iGreen = 0, iBlue = 0; // summed over the drawn near pixels
  };
  Cover cover(const std::vector<Rgba>& vec, const Vec3& a, const Vec3& b, float fRadius, float fFar) {
    const Vec3 pa = project(a), pb = project(b);
    Cover c;
    for (uint32_t y = 0; y < m_uHeight; ++y)
      for (uint32_t x = 0; x < m_uWidth; ++x) {
        const float px = float(x) + 0.5f, py = float(y) + 0.5f;
        const float dx = pb.x - pa.x, dy = pb.y - pa.y;
        const float t = std::clamp(((px - pa.x) * dx + (py - pa.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        const float fDistance = std::hypot(pa.x + t * dx - px, pa.y + t * dy - py);
        const bool bDrawn = !isSky(pixel(vec, x, y));
        if (fDistance < fRadius && t > 0.05f && t < 0.95f) {
          ++c.uNear;
          if (bDrawn) {
            ++c.uNearDrawn;
            c.iRed += pixel(vec, x, y)[0];
            c.iGreen += pixel(vec, x, y)[1];
            c.iBlue += pixel(vec, x, y)[2];
          }
        } else if (fDistance > fFar && bDrawn) {
          ++c.uFarDrawn;
        }
      }
    return c;
  }

  LineBatch m_arrBatches[2];
};

TEST_F(LineDrawTest, ASegmentCoversItsProjectionInItsColourAndNothingAwayFromIt) {
  struct Case {
    const char* szMaterial;
    uint64_t uQueues;
    uint32_t uColour; // 0xRRGGBBAA
    bool bRed;
  };
  // The builder guide's material in visualisation queue 31, the plain one in forward queue 4.
  const Case arrCases[] = {{"Visualization", 0x80000000ull, 0xF03020FFu, true},
                           {"Default", 0x10ull, 0x2040F0FFu, false}};
  look(Vec3(0.0f, -3.0f, 0.0f), Vec3(0.0f));
  const Vec3 a(-1.0f, 0.0f, -0.3f), b(1.0f, 0.0f, 0.4f);
  for (size_t i = 0; i < std::size(arrCases); ++i) {
    const Case& test = arrCases[i];
    SCOPED_TRACE(test.szMaterial);
    LineBatch& batch = m_arrBatches[i];
    // 0.15 wide: about 6 pixels at this distance and field of view.
    batch.create(test.szMaterial, test.uQueues, nullptr, 0.15f, 0.0f);
    batch.addLine({{a.x, a.y, a.z}, {b.x, b.y, b.z}, test.uColour});
    batch.submit();
    renderFrame();
    const Cover drawn = cover(backBuffer(), a, b, 1.5f, 8.0f);
    ASSERT_GT(drawn.uNear, 100u);
    EXPECT_GT(drawn.uNearDrawn, drawn.uNear * 9 / 10) << m_log.all();
    EXPECT_EQ(drawn.uFarDrawn, 0u) << "nothing away from the segment";
    if (drawn.uNearDrawn > 0) {
      const bool bRed = drawn.iRed > drawn.iBlue * 2;
      const bool bBlue = drawn.iBlue > drawn.iRed * 2;
      EXPECT_TRUE(test.bRed ? bRed : bBlue)
          << drawn.iRed / int(drawn.uNearDrawn) << " " << drawn.iGreen / int(drawn.uNearDrawn) << " "
          << drawn.iBlue / int(drawn.uNearDrawn);
    }
    // Across: the band is as wide as the batch says (6 pixels here), not a hairline or a slab.
    const std::vector<Rgba> vecPixels = backBuffer();
    const Vec3 middle = project((a + b) * 0.5f);
    uint32_t uColumn = 0;
    for (uint32_t y = 0; y < m_uHeight; ++y)
      uColumn += !isSky(pixel(vecPixels, uint32_t(middle.x), y));
    EXPECT_GE(uColumn, 4u);
    EXPECT_LE(uColumn, 10u);
    // Cleared, the batch draws nothing.
    batch.clear();
    batch.submit();
    renderFrame();
    const Cover cleared = cover(backBuffer(), a, b, 1.5f, 8.0f);
    EXPECT_EQ(cleared.uNearDrawn + cleared.uFarDrawn, 0u);
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(LineDrawTest, TheBuilderGuidesTexturesStripeTheLineAlongItsLength) {
  look(Vec3(0.0f, -3.0f, 0.0f), Vec3(0.0f));
  TextureResource* pTexture =
      m_pResources->loadFileTexture("$GAME_DATA/Textures/ConnectTool/t_connection_error.tga", -1, -1,
                                    resource::TextureResourceLayout_RGBA8, 0, 7);
  ASSERT_NE(pTexture, nullptr);
  m_pResources->finishLoadTasks();
  LineBatch& batch = m_arrBatches[0];
  // Eight repeats of the stripes over the line (its length over its width, times 0.5).
  batch.create("Visualization", 0x80000000ull, pTexture, 0.15f, 0.5f);
  const Vec3 a(-1.2f, 0.0f, 0.0f), b(1.2f, 0.0f, 0.0f);
  batch.addLine({{a.x, a.y, a.z}, {b.x, b.y, b.z}, 0xFFFFFFFFu});
  batch.submit();
  // The texture streams in once used (a headless frame presents nothing, so it is marked used here).
  for (int i = 0; i < 200 && pTexture->getLoadState() != TextureLoadState_Loaded; ++i) {
    batch.getRenderable()->touchTextures();
    m_pResources->finishLoadTasks();
    m_pResources->update();
  }
  ASSERT_EQ(pTexture->getLoadState(), uint32_t(TextureLoadState_Loaded)) << m_log.all();
  renderFrame();
  const std::vector<Rgba> vecPixels = backBuffer();
  // Along the middle row of the band the stripes alternate: bright and dim runs, several of each.
  const uint32_t y = uint32_t(project(Vec3(0.0f)).y);
  const uint32_t x0 = uint32_t(project(a).x) + 4, x1 = uint32_t(project(b).x) - 4;
  float fMin = 255.0f, fMax = 0.0f;
  uint32_t uChanges = 0;
  bool bBright = false;
  for (uint32_t x = x0; x < x1; ++x) {
    const float f = brightness(pixel(vecPixels, x, y));
    fMin = std::min(fMin, f);
    fMax = std::max(fMax, f);
  }
  const float fMiddle = (fMin + fMax) * 0.5f;
  for (uint32_t x = x0; x < x1; ++x) {
    const bool b = brightness(pixel(vecPixels, x, y)) > fMiddle;
    if (x > x0 && b != bBright) ++uChanges;
    bBright = b;
  }
  EXPECT_GT(fMax - fMin, 20.0f) << "the stripes differ in brightness (an untextured line is even)";
  EXPECT_GE(uChanges, 8u) << "several stripes along the line";
  m_pResources->destroyFileTexture(pTexture);
}

// The frame's own lines (the world's limiter and cell lines): one added before a frame lights the
// pixels along its projection in its colour and no others; a frame after it without lines draws
// none; the 4096th line of a frame is drawn and the 4097th is refused.
TEST_F(LineDrawTest, TheFramesLinesAreDrawnForTheirFrameOnlyAndAtMost4096) {
  look(Vec3(0.0f, -2.0f, 0.0f), Vec3(0.0f));
  const Vec3 a(-0.6f, 0.0f, -0.25f), b(0.6f, 0.0f, 0.3f);
  const auto countDrawn = [&](const std::vector<Rgba>& vec) {
    return std::count_if(vec.begin(), vec.end(), [&](const Rgba& p) { return !isSky(p); });
  };
  renderFrame();
  EXPECT_EQ(countDrawn(backBuffer()), 0) << "nothing before any line is added";

  ASSERT_TRUE(m_pStates->addLine(a, b, 0xFF0000FFu));
  renderFrame();
  const Cover drawn = cover(backBuffer(), a, b, 1.2f, 6.0f);
  ASSERT_GT(drawn.uNear, 100u);
  EXPECT_GT(drawn.uNearDrawn, drawn.uNear * 9 / 10) << m_log.all();
  EXPECT_EQ(drawn.uFarDrawn, 0u) << "nothing away from the line";
  EXPECT_GT(drawn.iRed, (drawn.iGreen + drawn.iBlue) * 2) << "in its colour";

  renderFrame();
  EXPECT_EQ(countDrawn(backBuffer()), 0) << "a frame without lines draws none";

  // 4095 lines out of sight (behind the camera), then two across the view.
  const Vec3 behind(0.0f, -5.0f, 0.0f);
  for (size_t i = 0; i + 1 < RenderStateManager::kFrameLineCapacity; ++i)
    ASSERT_TRUE(m_pStates->addLine(behind, behind + Vec3(0.1f, 0.0f, 0.0f), 0xFFFFFFFFu));
  const Vec3 c(-0.6f, 0.0f, 0.3f), d(0.6f, 0.0f, -0.25f);
  EXPECT_TRUE(m_pStates->addLine(a, b, 0xFF0000FFu));
  EXPECT_FALSE(m_pStates->addLine(c, d, 0x00FF00FFu)) << "the 4097th line";
  renderFrame();
  const std::vector<Rgba> vecFull = backBuffer();
  const Cover last = cover(vecFull, a, b, 1.2f, 6.0f);
  EXPECT_GT(last.uNearDrawn, last.uNear * 9 / 10) << "the 4096th line is drawn";
  // The refused line crosses the drawn one in the middle; away from the crossing it is sky.
  const Vec3 crossing = project(Vec3(0.0f));
  uint32_t uRefusedDrawn = 0;
  const Vec3 pc = project(c), pd = project(d);
  for (float t = 0.1f; t < 0.9f; t += 0.01f) {
    const Vec3 p = pc + (pd - pc) * t;
    if (std::hypot(p.x - crossing.x, p.y - crossing.y) < 8.0f) continue;
    uRefusedDrawn += !isSky(pixel(vecFull, uint32_t(p.x), uint32_t(p.y)));
  }
  EXPECT_EQ(uRefusedDrawn, 0u) << "the 4097th line is not drawn";
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

} // namespace line_draw_test
