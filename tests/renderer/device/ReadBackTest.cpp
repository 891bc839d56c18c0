// Read-back of rendered targets to image files and of glyph textures to bit streams.
#include "DeviceFixture.h"

#include "Resources/TextureUtil.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "core/io/ReplaceFile.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <FreeImage.h>

#include <filesystem>

namespace read_back_test {

namespace {

// Images go through TextureUtil into a temporary folder behind $USER_DATA and are decoded again
// with FreeImage, so that a saved file is compared with the pixels read straight from the target.
// Glyph textures go into a BitStream instead, whose bytes are checked directly.
class ReadBackTest : public DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    m_pDirectories = std::make_unique<DirectoryManager>();
    m_pDirectories->addKey("$USER_DATA", m_dir.str());
  }
  void TearDown() override {
    DeviceTest::TearDown();
    m_pDirectories.reset();
  }
  // A gradient drawn into the target: red by column, green by row, alpha one half.
  std::shared_ptr<gpu::Texture2D> renderGradient() {
    auto pTarget = bindTarget();
    // gl_FragCoord lies at pixel centres, 0.5 to 15.5, so floor gives 0 to 15 and each step is
    // exactly 17 of 255: column 3 gives 3 / 15, stored as 51. No two pixels share a colour, so a
    // flipped or shifted image cannot match.
    Pipeline* pPipeline = makePipeline(kFullscreenVertex, R"(#version 450
layout(location = 0) out vec4 colour;
void main() { colour = vec4(floor(gl_FragCoord.x) / 15.0, floor(gl_FragCoord.y) / 15.0, 0.25, 0.5); })");
    m_pRenderer->drawFullscreen(pPipeline, 1, 0, 0);
    return pTarget;
  }
  // Gives an empty list when the file cannot be decoded, which then fails the comparison with the
  // pixels. Without bAlpha the alpha reads as 255.
  static std::vector<Rgba> loadImage(const std::string& sFile, bool bAlpha) {
    FIBITMAP* pBitmap = FreeImage_Load(FreeImage_GetFileType(sFile.c_str(), 0), sFile.c_str(), 0);
    std::vector<Rgba> vec;
    if (!pBitmap) return vec;
    // One layout for files of 24 and 32 bits. The conversion makes a bitmap of its own, so both
    // are unloaded below.
    FIBITMAP* p32 = FreeImage_ConvertTo32Bits(pBitmap);
    const uint32_t uW = FreeImage_GetWidth(p32), uH = FreeImage_GetHeight(p32);
    for (uint32_t y = 0; y < uH; ++y) { // top row first, as readPixels gives them
      const uint8_t* pLine = FreeImage_GetScanLine(p32, int(uH - 1 - y));
      for (uint32_t x = 0; x < uW; ++x)
        vec.push_back({pLine[x * 4 + FI_RGBA_RED], pLine[x * 4 + FI_RGBA_GREEN], pLine[x * 4 + FI_RGBA_BLUE],
                       bAlpha ? pLine[x * 4 + FI_RGBA_ALPHA] : uint8_t(255)});
    }
    FreeImage_Unload(p32);
    FreeImage_Unload(pBitmap);
    return vec;
  }
  TempDir m_dir;
  std::unique_ptr<DirectoryManager> m_pDirectories;
};

TEST_F(ReadBackTest, RenderedTargetSavesAsImagesWithItsPixels) {
  const auto pTarget = renderGradient();
  const std::vector<Rgba> vecPixels = readPixels(pTarget);
  // The two ends of the top row, where red goes from 0 to 255.
  ASSERT_NE(vecPixels[0], vecPixels[15]); // not flat

  ASSERT_TRUE(
      TextureUtil::saveTextureToImageFile(pTarget, "$USER_DATA/shot.png", 0xFFFFFFFFu, 0xFFFFFFFFu, false));
  EXPECT_EQ(FreeImage_GetFileType((m_dir / "shot.png").c_str(), 0), FIF_PNG);
  EXPECT_EQ(loadImage((m_dir / "shot.png").string(), true), vecPixels);

  // The last argument asks for an opaque image: the target's half alpha must come back as 255,
  // with the colours unchanged.
  ASSERT_TRUE(TextureUtil::saveTextureToImageFile(pTarget, "$USER_DATA/shot.tga", 16, 16, true));
  std::vector<Rgba> vecOpaque = vecPixels;
  for (Rgba& p : vecOpaque)
    p[3] = 255;
  EXPECT_EQ(loadImage((m_dir / "shot.tga").string(), true), vecOpaque);

  // Upper-case ".PNG" is not ".png": a TARGA file.
  ASSERT_TRUE(
      TextureUtil::saveTextureToImageFile(pTarget, "$USER_DATA/upper.PNG", 0xFFFFFFFFu, 0xFFFFFFFFu, false));
  EXPECT_EQ(FreeImage_GetFileType((m_dir / "upper.PNG").c_str(), 0), FIF_TARGA);

  ASSERT_TRUE(TextureUtil::saveTextureToImageFile(pTarget, "$USER_DATA/shot.jpeg", 8, 8, false));
  FIBITMAP* pJpeg = FreeImage_Load(FIF_JPEG, (m_dir / "shot.jpeg").c_str(), 0);
  ASSERT_NE(pJpeg, nullptr);
  // JPEG has no alpha and loses detail, so just the depth and the width asked for are checked, not
  // the pixels.
  EXPECT_EQ(FreeImage_GetBPP(pJpeg), 24u);
  EXPECT_EQ(FreeImage_GetWidth(pJpeg), 8u);
  FreeImage_Unload(pJpeg);
}

TEST_F(ReadBackTest, FailedSaveKeepsTheOldFileAndReportsFailure) {
  const auto pTarget = renderGradient();
  // Any bytes will do, as the file is compared and never decoded.
  writeAll(m_dir / "keep.png", "the old picture");
  // The file being written cannot be made: a folder stands in its place.
  std::filesystem::create_directories(
      FileUtil::replacingPath(DirectoryManager::resolvePath("$USER_DATA/keep.png")));
  EXPECT_FALSE(
      TextureUtil::saveTextureToImageFile(pTarget, "$USER_DATA/keep.png", 0xFFFFFFFFu, 0xFFFFFFFFu, false));
  EXPECT_EQ(readAll(m_dir / "keep.png"), "the old picture");
  EXPECT_TRUE(m_log.contains("Failed to save image $USER_DATA/keep.png"));
  // A format nobody reads back.
  gpu::Texture2DDesc desc;
  desc.uWidth = desc.uHeight = 4;
  desc.eFormat = gpu::Format::R16G16B16A16_Float;
  desc.uBindFlags = gpu::BindFlag::ShaderResource;
  std::shared_ptr<gpu::Texture2D> pFloat;
  ASSERT_EQ(gpuDevice().createTexture2D(desc, nullptr, pFloat), gpu::Result::Ok);
  EXPECT_FALSE(
      TextureUtil::saveTextureToImageFile(pFloat, "$USER_DATA/f.png", 0xFFFFFFFFu, 0xFFFFFFFFu, false));
}

TEST_F(ReadBackTest, GlyphTexturesGiveTheirSecondChannel) {
  gpu::Texture2DDesc desc;
  desc.uWidth = 10;
  desc.uHeight = 2;
  desc.eFormat = gpu::Format::R8G8_UNorm;
  desc.uBindFlags = gpu::BindFlag::ShaderResource;
  std::vector<uint8_t> vecTexels(40);
  // The first channel is 1 throughout and the second counts from 100 to 119, so a byte from the
  // wrong channel or the wrong texel shows.
  for (size_t i = 0; i < 20; ++i)
    vecTexels[i * 2] = 1, vecTexels[i * 2 + 1] = uint8_t(100 + i);
  // The row pitch is 10 texels x 2 bytes = 20.
  gpu::SubresourceData initial{vecTexels.data(), 20, 0};
  std::shared_ptr<gpu::Texture2D> pGlyphs;
  ASSERT_EQ(gpuDevice().createTexture2D(desc, &initial, pGlyphs), gpu::Result::Ok);
  BitStream stream;
  ASSERT_TRUE(TextureUtil::saveR8A8TextureToBitStreamAsA8(pGlyphs, 10, 2, stream));
  // One byte is left of each texel and the rows follow without gaps, so byte 19 is the last texel
  // of the second row.
  EXPECT_EQ(stream.GetNumberOfBytesUsed(), 20u);
  EXPECT_EQ(stream.GetData()[0], 100);
  EXPECT_EQ(stream.GetData()[19], 119);

  const auto pTarget = bindTarget();
  BitStream other;
  // A four-channel colour target is refused, and the log names its format by number.
  EXPECT_FALSE(TextureUtil::saveR8A8TextureToBitStreamAsA8(pTarget, 16, 16, other));
  EXPECT_TRUE(m_log.contains("received a texture with the wrong format '28'"));
}

} // namespace

} // namespace read_back_test
