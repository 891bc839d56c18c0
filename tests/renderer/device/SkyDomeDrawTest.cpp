// The sky dome read back from the whole frame: outdoors it fills what geometry leaves free with the
// sky's colour, paler towards the horizon than overhead, and leaves the geometry in front of it
// alone; views that leave the sky out, and the indoor scene modes, keep the clear colour there.
#include "renderer/RenderableUtil.h"
#include "support/FrameReadBack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>

namespace sky_dome_draw_test {

namespace {

constexpr uint32_t kWidth = 128, kHeight = 72;

class SkyDomeDrawTest : public FrameReadBackFixture {
protected:
  void SetUp() override {
    FrameReadBackFixture::SetUp();
    m_frameSettings.m_arrFlags[2] = false;
    // A white block in the middle of the view, the camera level with it: the horizon runs through
    // the middle rows.
    std::ofstream((m_dir / "block.rend").string())
        << R"({"smallestVisibleSize": 4, "lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh",
        "subMeshList": [{"material": "Default", "textureList": ["$GAME_DATA/Textures/white.png"]}]}]})";
    auto pBlock = RenderableUtil::loadRenderable("$TEST_DATA/block.rend", rend::RenderableLoadOptions{0});
    ASSERT_TRUE(pBlock);
    pBlock->m_fSmallestVisibleSize = 4.0f;
    rend::InstanceDataAsset data;
    data.uColor = 0xD23C28FFu;
    pBlock->m_bCullInstances = 1;
    pBlock->addInstance(Transform(Vec3(0.0f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)), data);
    show(pBlock);
    look(Vec3(0.0f, -6.0f, 0.0f), Vec3(0.0f));
  }
  static int saturation(const Rgba& p) {
    return int(std::max({p[0], p[1], p[2]})) - int(std::min({p[0], p[1], p[2]}));
  }
  // The mean brightness and saturation of a row's leftmost pixels (left of the block).
  std::pair<float, float> rowLeft(const std::vector<Rgba>& vec, uint32_t y) const {
    float fBright = 0.0f, fSat = 0.0f;
    for (uint32_t x = 0; x < 16; ++x) {
      fBright += brightness(pixel(vec, x, y));
      fSat += float(saturation(pixel(vec, x, y)));
    }
    return {fBright / 16.0f, fSat / 16.0f};
  }
  bool isBlock(const Rgba& p) const { return int(p[0]) > int(p[1]) + 20 && int(p[0]) > int(p[2]) + 20; }
};

TEST_F(SkyDomeDrawTest, OutdoorsTheSkyFillsTheFreePixelsPalerTowardsTheHorizonBehindTheGeometry) {
  renderFrame();
  const std::vector<Rgba> vec = backBuffer();
  const Vec3 middle = project(Vec3(0.0f));
  EXPECT_TRUE(isBlock(pixel(vec, uint32_t(middle.x), uint32_t(middle.y)))) << "the block stays in front";
  uint32_t uSky = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      EXPECT_FALSE(isSky(pixel(vec, x, y))) << "the clear colour shows at " << x << ", " << y;
      uSky += isBlock(pixel(vec, x, y)) ? 0u : 1u;
    }
  EXPECT_EQ(uSky, 16u * kHeight) << "the left edge is all sky";
  const auto [fTopBright, fTopSat] = rowLeft(vec, 0);
  const auto [fHorizonBright, fHorizonSat] = rowLeft(vec, kHeight / 2);
  EXPECT_GT(fHorizonBright, fTopBright + 5.0f) << "paler at the horizon than overhead";
  EXPECT_LT(fHorizonSat, fTopSat - 5.0f) << "less coloured at the horizon than overhead";
}

TEST_F(SkyDomeDrawTest, ViewsThatLeaveTheSkyOutAndIndoorModesKeepTheClearColour) {
  struct Case {
    const char* szName;
    bool bSkipSky;
    int32_t iMode;
  };
  for (const Case& c : {Case{"sky left out", true, 0}, Case{"scene mode 1", false, 1}}) {
    m_frameSettings.m_arrFlags[2] = c.bSkipSky;
    m_pStates->setSceneMode(c.iMode);
    renderFrame();
    const std::vector<Rgba> vec = backBuffer();
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < 16; ++x)
        EXPECT_TRUE(isSky(pixel(vec, x, y))) << c.szName << " at " << x << ", " << y;
  }
}

} // namespace

} // namespace sky_dome_draw_test
