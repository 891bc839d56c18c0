/*
 * Loads one row of an image as a strip of colours and samples it at positions that wrap round. The
 * fixture writes two small images whose red channel equals the column, so a sampled red tells
 * directly which texels were blended. Green tells which row was chosen.
 */
#include "Resources/Image1D.h"

#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace image1_d_test {

namespace {

class Image1DTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(m_dir / "Data");
    std::filesystem::create_directories(m_dir / "Cache");
    m_pDirectories = std::make_unique<DirectoryManager>();
    m_pDirectories->addKey("$GAME_DATA", (m_dir / "Data").string());
    m_pDirectories->addKey("$CACHE_DATA", (m_dir / "Cache").string());
    // Red counts the column, green is 10 on the bottom row and 200 on the top one.
    writeTga(m_dir / "Data/ramp.tga", 256, 2, [](uint32_t x, uint32_t y) {
      return TestPixel{uint8_t(x), uint8_t(y ? 200 : 10), 0, 255};
    });
    // One row only, so any row position has to end up on it.
    writeTga(m_dir / "Data/flat.tga", 256, 1, [](uint32_t x, uint32_t) {
      return TestPixel{uint8_t(x), 7, 0, 255};
    });
  }
  void TearDown() override { m_pDirectories.reset(); }
  LogCapture m_log;
  TempDir m_dir;
  std::unique_ptr<DirectoryManager> m_pDirectories;
};

TEST_F(Image1DTest, RowsAndWrappedSamples) {
  Image1D ramp;
  ASSERT_TRUE(ramp.load("$GAME_DATA/ramp.tga", 1.0f, -1)) << m_log.all();
  EXPECT_EQ(ramp.getWidth(), 256u);
  EXPECT_FLOAT_EQ(ramp.sample(0.0f)[1], 200.0f / 255.0f); // row 1: the top row
  // Loading again into the same object replaces the row held before.
  ASSERT_TRUE(ramp.load("$GAME_DATA/ramp.tga", 0.0f, -1));
  EXPECT_FLOAT_EQ(ramp.sample(0.0f)[1], 10.0f / 255.0f);
  // The position is scaled by 255 but wraps at 256 texels. So 1.25 gives 318.75 - 256 = 62.75, and
  // -0.25 gives -63.75 + 256 = 192.25.
  struct Row {
    float t, fRed;
  };
  // 255.5 / 255: half way from the last texel to the first, wrapped round.
  for (const Row& row :
       {Row{0.0f, 0.0f}, Row{1.0f, 255.0f}, Row{0.5f, 127.5f}, Row{1.25f, 62.75f}, Row{-0.25f, 192.25f},
        Row{2.5f, 125.5f}, Row{-1.0f, 1.0f}, Row{255.5f / 255.0f, 127.5f}})
    EXPECT_NEAR(ramp.sample(row.t)[0] * 255.0f, row.fRed, 1e-3f) << row.t;

  Image1D flat;
  ASSERT_TRUE(flat.load("$GAME_DATA/flat.tga", 1.0f, -1));
  EXPECT_FLOAT_EQ(flat.sample(0.0f)[1], 7.0f / 255.0f);
  // flat still holds an image here. The failed load must empty it, so that samples are 0 and the
  // width is 0 instead of showing the old texels.
  EXPECT_FALSE(flat.load("$GAME_DATA/none.tga", 0.5f, -1));
  EXPECT_TRUE(m_log.contains("Failed to load Image1D at '$GAME_DATA/none.tga' could not load texture data."));
  EXPECT_EQ(flat.sample(0.3f)[0], 0.0f);
  EXPECT_EQ(flat.getWidth(), 0u);
}

} // namespace

} // namespace image1_d_test
