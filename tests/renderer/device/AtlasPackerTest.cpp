// The texture array atlas: placement on pages with borders, page overflow, pixels and refusals.
#include "DeviceFixture.h"

#include "core/io/DirectoryManager.h"
#include "renderer/TextureArrayAtlasPacker.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <filesystem>

namespace atlas_packer_test {

namespace {

// Each test packs small one-colour images written to a temporary folder, then checks the ids,
// places and pixels the packer reports. The folder is reached through the $GAME_DATA key, so the
// directory manager has to exist before an image is added.
class AtlasPackerTest : public DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    m_pDirectories = std::make_unique<DirectoryManager>();
    m_pDirectories->addKey("$GAME_DATA", m_dir.str());
  }
  void TearDown() override {
    // The base tears down first, so the directory manager is still there while it does.
    DeviceTest::TearDown();
    m_pDirectories.reset();
  }
  // Writes a TGA of a single colour and returns its path under the key, the form addImage takes.
  std::string image(const std::string& sName, uint32_t uW, uint32_t uH, TestPixel colour) {
    writeTga(m_dir / (sName + ".tga"), uW, uH, [colour](uint32_t, uint32_t) { return colour; });
    return "$GAME_DATA/" + sName + ".tga";
  }
  TempDir m_dir;
  std::unique_ptr<DirectoryManager> m_pDirectories;
};

TEST_F(AtlasPackerTest, BorderedImageIsThePageRootWithItsTexCoords) {
  TextureArrayAtlasPacker packer("Atlas", 16, 1);
  packer.setKeepPixels(true);
  // The border counts on both sides: 15 + 2 * 1 = 17 exceeds the page's 16, so the id is 0, the
  // mark of a refusal. The 14 below makes exactly 16 and fits.
  EXPECT_EQ(packer.addImage(image("big", 15, 15, {1, 2, 3, 4})), 0u);
  EXPECT_TRUE(m_log.contains("is to big to fit in the texure array atlas."));
  const uint64_t uId = packer.addImage(image("fits", 14, 14, {200, 100, 50, 255}));
  ASSERT_NE(uId, 0u);
  // The same path added again gives the id it already has.
  EXPECT_EQ(packer.addImage("$GAME_DATA/fits.tga"), uId);
  EXPECT_EQ(packer.addImage("$GAME_DATA/none.tga"), 0u);
  EXPECT_TRUE(m_log.contains("Failed to read size of image '$GAME_DATA/none.tga'."));
  ASSERT_TRUE(packer.build());
  const AtlasImage* pImage = packer.find(uId);
  ASSERT_NE(pImage, nullptr);
  EXPECT_EQ(pImage->iLayer, 0);
  // The coordinates describe the image without its border: it starts at pixel 1 and is 14 wide, on
  // a page of 16.
  EXPECT_FLOAT_EQ(pImage->fU, 1.0f / 16);
  EXPECT_FLOAT_EQ(pImage->fV, 1.0f / 16);
  EXPECT_FLOAT_EQ(pImage->fUWidth, 14.0f / 16);
  const std::vector<uint8_t>& vecPixels = packer.getPixels();
  // Four bytes a pixel, row by row, 16 pixels to a row.
  auto at = [&](int x, int y) {
    return Rgba{vecPixels[(y * 16 + x) * 4], vecPixels[(y * 16 + x) * 4 + 1], vecPixels[(y * 16 + x) * 4 + 2],
                vecPixels[(y * 16 + x) * 4 + 3]};
  };
  // The image covers pixels 1 to 14 both ways; 0 and 15 are border and stay transparent black.
  EXPECT_EQ(at(0, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(at(1, 1), (Rgba{200, 100, 50, 255}));
  EXPECT_EQ(at(14, 14), (Rgba{200, 100, 50, 255}));
  EXPECT_EQ(at(15, 14), (Rgba{0, 0, 0, 0}));
  ASSERT_NE(packer.getTexture(), nullptr);
  EXPECT_EQ(packer.getTexture()->getArraySize(), 1u);
  EXPECT_EQ(packer.find(0), nullptr);
}

TEST_F(AtlasPackerTest, ImagesFillPagesByStripsAndOverflowToNewPages) {
  TextureArrayAtlasPacker packer("Pages", 64, 0);
  const uint64_t uA = packer.addImage(image("a", 32, 32, {255, 0, 0, 255}));
  const uint64_t uB = packer.addImage(image("b", 32, 32, {0, 255, 0, 255}));
  const uint64_t uC = packer.addImage(image("c", 31, 31, {0, 0, 255, 255}));
  ASSERT_TRUE(uA && uB && uC);
  ASSERT_TRUE(packer.build());
  // 32 < 64 - 32 fails both ways: the two 32s get a page each; the 31 goes right of the first.
  EXPECT_EQ(packer.getLayerCount(), 2);
  EXPECT_NE(packer.find(uA)->iLayer, packer.find(uB)->iLayer);
  const AtlasImage* pC = packer.find(uC);
  EXPECT_EQ(pC->iLayer, 0);
  EXPECT_EQ(pC->iX, 32);
  EXPECT_EQ(pC->iY, 0);
  EXPECT_EQ(packer.getTexture()->getArraySize(), 2u);

  // Many small ones: no two overlap on a page.
  TextureArrayAtlasPacker many("Many", 64, 2);
  std::vector<uint64_t> vecIds;
  // Widths run from 4 to 10 and heights from 3 to 7. Images 0 and 35 are alike in size and colour,
  // yet need places of their own.
  for (int i = 0; i < 40; ++i)
    vecIds.push_back(many.addImage(image("s" + std::to_string(i), 4 + i % 7, 3 + i % 5, {9, 9, 9, 255})));
  ASSERT_TRUE(many.build());
  for (size_t i = 0; i < vecIds.size(); ++i)
    for (size_t j = i + 1; j < vecIds.size(); ++j) {
      const AtlasImage *a = many.find(vecIds[i]), *b = many.find(vecIds[j]);
      if (a->iLayer != b->iLayer) continue;
      // The 4 is two borders of 2, one from each image: with a at x = 2 and 10 wide, b may start
      // at 16 or later. A gap along one axis is enough.
      const bool bApart = a->iX + a->iWidth + 4 <= b->iX || b->iX + b->iWidth + 4 <= a->iX ||
                          a->iY + a->iHeight + 4 <= b->iY || b->iY + b->iHeight + 4 <= a->iY;
      EXPECT_TRUE(bApart) << i << " and " << j;
    }
  TextureArrayAtlasPacker empty("Empty", 64, 0);
  EXPECT_FALSE(empty.build());
  EXPECT_TRUE(m_log.contains("Can't build a atlas with no textures."));
}

} // namespace

} // namespace atlas_packer_test
