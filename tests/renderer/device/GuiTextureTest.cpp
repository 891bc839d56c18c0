// GUI images through the resource manager: size from the file while loading, the real texture
// once loaded, white 128 x 128 when missing or without a manager.
#include "DeviceFixture.h"

#include "Resources/TextureResource.h"
#include "core/io/DirectoryManager.h"
#include "platform/gpu/GpuObjects.h"
#include "renderer/CreateTextureCallback.h"
#include "support/TempDir.h"
#include "support/TestImages.h"

#include <filesystem>

namespace gui_texture_test {

namespace {

// Each test gets its own Data and Cache folders in a temporary directory, with one 24 x 8 image in
// Data/Gui. The tests ask for files by full path, and both folders are also registered as
// directory keys. The resource manager and the log are inherited from the device fixture.
class GuiTextureTest : public DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    std::filesystem::create_directories(m_dir / "Data/Gui");
    std::filesystem::create_directories(m_dir / "Cache");
    m_pDirectories = std::make_unique<DirectoryManager>();
    m_pDirectories->addKey("$GAME_DATA", (m_dir / "Data").string());
    m_pDirectories->addKey("$CACHE_DATA", (m_dir / "Cache").string());
    // Red encodes the row: y * 30 runs from 0 to 210 over the eight rows, so it fits a byte and a
    // single pixel tells which row it came from.
    writeTga(m_dir / "Data/Gui/button.tga", 24, 8, [](uint32_t, uint32_t y) {
      return TestPixel{uint8_t(y * 30), 0, 0, 255};
    });
  }
  // The resources go first, while the device fixture and the directory keys still exist; the
  // directory manager outlives both steps. m_pResources is used unchecked, so a test must not
  // leave it null.
  void TearDown() override {
    m_pResources->destroyAllResources();
    DeviceTest::TearDown();
    m_pDirectories.reset();
  }
  TempDir m_dir;
  std::unique_ptr<DirectoryManager> m_pDirectories;
};

TEST_F(GuiTextureTest, ImagesComeFromTheResourceManagerAndSwapInWhenLoaded) {
  int iNotified = 0;
  CreateTextureCallback callback(
      [&](TextureResource*, const std::string&, const std::string&) { ++iNotified; });
  callback.createFallbackTexture();
  ASSERT_NE(callback.getFallbackTexture(), nullptr);
  EXPECT_EQ(callback.getFallbackTexture()->getDesc().uWidth, 128u);

  const std::string sFile = (m_dir / "Data/Gui/button.tga").string();
  GuiTextureSource::Result result = callback.createTexture(sFile, "button");
  EXPECT_EQ(result.iWidth, 24);
  EXPECT_EQ(result.iHeight, 8);
  ASSERT_NE(result.pTexture, nullptr);
  ASSERT_TRUE(result.fnPending); // loading on a task: the placeholder first
  // The callback has already run once, although the image is still loading.
  EXPECT_EQ(iNotified, 1);
  EXPECT_EQ(m_pResources->getFileTextureCount(), 1u);
  // Nothing else in the test waits for the task, so the load is completed here before fnPending is
  // asked for the real texture.
  m_pResources->finishLoadTasks();
  std::shared_ptr<gpu::Texture2D> pLoaded = result.fnPending();
  ASSERT_NE(pLoaded, nullptr);
  EXPECT_EQ(pLoaded->getDesc().uWidth, 24u);
  // Flipped: the GUI's first row is the image's top row.
  const std::vector<Rgba> vecPixels = readPixels(pLoaded);
  // back() is the texture's first row, and 210 marks the row written with y = 7. Without the flip
  // it would be row 0, with red 0.
  EXPECT_EQ(vecPixels.back()[0], 7 * 30); // readPixels puts the first row last

  // A different name for the same file shares the loaded texture, with nothing left pending.
  GuiTextureSource::Result again = callback.createTexture(sFile, "button2");
  EXPECT_FALSE(again.fnPending);
  EXPECT_EQ(again.pTexture, pLoaded);

  GuiTextureSource::Result missing = callback.createTexture((m_dir / "Data/Gui/none.tga").string(), "none");
  EXPECT_EQ(missing.pTexture, callback.getFallbackTexture());
  EXPECT_EQ(missing.iWidth, 128);
  EXPECT_TRUE(m_log.contains("Failed to load texture resource! '"));
}

TEST_F(GuiTextureTest, ARewrittenImageIsReadAgainForTheNextRequest) {
  CreateTextureCallback callback([](TextureResource*, const std::string&, const std::string&) {});
  callback.createFallbackTexture();
  const std::string sFile = (m_dir / "Data/Gui/button.tga").string();
  callback.createTexture(sFile, "button");
  m_pResources->finishLoadTasks();
  // Size and colour both differ from the first image, so a stale result shows in either.
  writeTga(m_dir / "Data/Gui/button.tga", 12, 6, [](uint32_t, uint32_t) {
    return TestPixel{0, 0, 250, 255};
  });
  // Without the reload the manager hands out the first load.
  EXPECT_EQ(callback.createTexture(sFile, "button").iWidth, 24);
  EXPECT_TRUE(callback.reloadFile(sFile));
  const GuiTextureSource::Result result = callback.createTexture(sFile, "button");
  // No finishLoadTasks is needed after reloadFile: the new image is there at once.
  EXPECT_FALSE(result.fnPending);
  EXPECT_EQ(result.iWidth, 12);
  EXPECT_EQ(result.iHeight, 6);
  ASSERT_NE(result.pTexture, nullptr);
  EXPECT_EQ(readPixels(result.pTexture)[0][2], 250);
  // A file that was never requested and does not exist reports false.
  EXPECT_FALSE(callback.reloadFile((m_dir / "Data/Gui/never.tga").string()));
}

TEST_F(GuiTextureTest, WithoutAResourceManagerTheFallbackIsUsed) {
  m_pResources.reset();
  CreateTextureCallback callback([](TextureResource*, const std::string&, const std::string&) {});
  callback.createFallbackTexture();
  // Cleared after the fallback is made, so the error count covers createTexture alone.
  m_log.clear();
  // This image exists on disk, so the fallback can only come from the absent manager.
  GuiTextureSource::Result result = callback.createTexture((m_dir / "Data/Gui/button.tga").string(), "b");
  EXPECT_EQ(result.pTexture, callback.getFallbackTexture());
  EXPECT_EQ(result.iWidth, 128);
  EXPECT_EQ(m_log.errorCount(), 0u);
  // TearDown calls through m_pResources, so a manager has to be back in place before the test
  // ends.
  m_pResources = std::make_unique<ResourceManager>(2);
}

} // namespace

} // namespace gui_texture_test
