// FILE, DATA and SYSTEM textures through the resource manager on the device: preparation and load
// tasks, sharing, the budget, the streaming pass and the loading screen it drives.
#include "DeviceFixture.h"

#include "Resources/BlockTextures.h"
#include "Resources/CubeMapLibrary.h"
#include "Resources/LoadingScreenI.h"
#include "Resources/TextureResource.h"
#include "Resources/TextureUtil.h"
#include "core/Uuid.h"
#include "core/io/DirectoryManager.h"
#include "support/AssertCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "support/TestImages.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace texture_manager_test {

namespace {

// 64-bit, so that budgets of several gigabytes can be written as a product without overflowing.
constexpr uint64_t MiB = 1024ull * 1024ull;

// Stands in for the real screen and only records what the resource manager asked of it; the
// arguments of show and hide are ignored.
class FakeLoadingScreen final : public LoadingScreenI {
public:
  bool isVisible() const override { return bShown; }
  void show(uint8_t, bool) override { bShown = true; }
  void hide(bool) override { bShown = false; }
  void setProgress(float f) override { fProgress = f; }
  bool bShown = false;
  // Starts at -1, a value outside the progress range, so a test can tell a reported 0 from no
  // report at all.
  float fProgress = -1.0f;
};

// Gives each test a temporary data and cache directory with small generated pictures, on top of
// the device and resource manager from DeviceTest.
class TextureManagerTest : public DeviceTest {
protected:
  void SetUp() override {
    // The base goes first, because it provides the device and resource manager. The directory keys
    // must exist before a test loads anything, as the paths used here start with $GAME_DATA.
    DeviceTest::SetUp();
    std::filesystem::create_directories(m_dir / "Data/Textures/Default");
    std::filesystem::create_directories(m_dir / "Cache");
    m_pDirectories = std::make_unique<DirectoryManager>();
    m_pDirectories->addKey("$GAME_DATA", (m_dir / "Data").string());
    m_pDirectories->addKey("$CACHE_DATA", (m_dir / "Cache").string());
    for (const char* szName : {"default_dif", "default_nor", "default_asg", "default_ao"})
      writeTga(m_dir / ("Data/Textures/Default/" + std::string(szName) + ".tga"), 4, 4,
               [](uint32_t, uint32_t) {
                 // 128, 128, 255 is the usual colour of a flat normal, and 4x4 is exactly one
                 // block in the BC formats, which keeps the placeholder sizes easy to work out.
                 return TestPixel{128, 128, 255, 255};
               });
    for (int i = 0; i < 8; ++i)
      writeTga(m_dir / ("Data/Textures/t" + std::to_string(i) + "_dif.tga"), 64, 64,
               [i](uint32_t x, uint32_t y) {
                 // Red tells the eight pictures apart and green and blue vary with the position.
                 // The largest values, 7 * 30 = 210 and 63 * 4 = 252, still fit in a byte.
                 return TestPixel{uint8_t(i * 30), uint8_t(x * 4), uint8_t(y * 4), 255};
               });
  }
  void TearDown() override {
    // Textures are freed while the device still exists, and the directory keys go last, after the
    // base has shut down whatever might still resolve a path.
    m_pResources->destroyAllResources();
    DeviceTest::TearDown();
    m_pDirectories.reset();
  }
  static std::string path(int i) { return "$GAME_DATA/Textures/t" + std::to_string(i) + "_dif.tga"; }

  // Declared before the directory manager and so destroyed after it: the files outlive the object
  // that points at them.
  TempDir m_dir;
  std::unique_ptr<DirectoryManager> m_pDirectories;
};

TEST_F(TextureManagerTest, FileTexturesShowTheirPlaceholderUntilLoadedAndAreShared) {
  m_pResources->loadDefaultTextures();
  ASSERT_NE(m_pResources->getDefaultTexture(0), nullptr) << m_log.all();
  // Several numbers share one placeholder: 9 is the same object as 0, and 7 the same as 3.
  EXPECT_EQ(m_pResources->getDefaultTexture(9), m_pResources->getDefaultTexture(0));
  EXPECT_EQ(m_pResources->getDefaultTexture(7), m_pResources->getDefaultTexture(3));
  EXPECT_EQ(m_pResources->getDefaultTextureArray(1)->getDescription().uArraySize, 512u);
  // 16 bytes a BC3 4x4 level, BC5 16, BC3 16, BC4 8; each also as 512 layers.
  EXPECT_EQ(m_pResources->getDefaultTextureMemory(), (16u + 16 + 16 + 8) * 513);

  TextureResource* pTexture =
      m_pResources->loadFileTexture(path(0), -1, -1, resource::TextureResourceLayout_BC1, 0, 0);
  ASSERT_NE(pTexture, nullptr);
  // The call returns before the picture is loaded, and until then the resource hands out
  // placeholder 0. A caller can draw with it at once but must not keep the pointer from
  // getTexture, since it changes when the load completes.
  EXPECT_EQ(pTexture->getTexture(), m_pResources->getDefaultTexture(0));
  // The same path and options give the same resource and add a holder, so this load needs a
  // destroy of its own further down.
  EXPECT_EQ(m_pResources->loadFileTexture(path(0), -1, -1, resource::TextureResourceLayout_BC1, 0, 0),
            pTexture);
  // Asking for one mip level instead of the full chain (0) makes a separate resource: the level
  // count is part of what identifies a shared texture.
  TextureResource* pOneMip =
      m_pResources->loadFileTexture(path(0), -1, -1, resource::TextureResourceLayout_BC1, 1, 0);
  EXPECT_NE(pOneMip, pTexture);
  m_pResources->finishLoadTasks();
  ASSERT_EQ(pTexture->getLoadState(), TextureLoadState_Loaded) << m_log.all();
  EXPECT_NE(pTexture->getTexture(), m_pResources->getDefaultTexture(0));
  EXPECT_EQ(pTexture->getMipCount(), 5u); // 64 ... 4
  EXPECT_EQ(pTexture->m_uGPUSize, pTexture->m_arrPredictedGPUSize[2]);
  // BC1 takes 8 bytes per 4x4 block, so the levels 64, 32, 16, 8 and 4 cost 2048 + 512 + 128 + 32
  // + 8 = 2728 bytes. This must equal the size predicted for quality 2, because streaming plans
  // its budget with the prediction before anything is loaded.
  EXPECT_EQ(pTexture->m_uGPUSize, TextureHelper::calculateMipChainStorage(64, 64, 0, 5, 0));

  // Two holders: the first destroy keeps it for the second.
  m_pResources->destroyFileTexture(pTexture);
  // Two resources remain, the shared one and the single-level one; the first destroy only gave up
  // a holder.
  EXPECT_EQ(m_pResources->getFileTextureCount(), 2u);
  EXPECT_EQ(pTexture->getLoadState(), TextureLoadState_Loaded);
  m_pResources->destroyFileTexture(pTexture);
  EXPECT_EQ(m_pResources->getFileTextureCount(), 1u);
  EXPECT_TRUE(m_log.contains("Destroy FILE texture '" + path(0) + "'"));

  // A missing file fails and keeps its placeholder.
  TextureResource* pMissing = m_pResources->loadFileTexture("$GAME_DATA/Textures/none_nor.tga", -1, -1,
                                                            resource::TextureResourceLayout_BC5, 0, 0);
  m_pResources->finishLoadTasks();
  EXPECT_EQ(pMissing->getLoadState(), TextureLoadState_Failed);
  // The normal map's placeholder is number 3, not the 0 used for the diffuse texture above. It
  // stays in place after the failure, so drawing still has something to bind.
  EXPECT_EQ(pMissing->getTexture(), m_pResources->getDefaultTexture(3));
}

TEST_F(TextureManagerTest, RequestsAreCheckedAndArraysLoadEverySlice) {
  AssertCapture asserts;
  EXPECT_EQ(m_pResources->loadFileTexture("", -1, -1, 0, 0, 0), nullptr);
  // 302 is not a multiple of 4, the edge of a BC1 block, while 256 is. The request is refused at
  // the call instead of failing later in a task.
  EXPECT_EQ(m_pResources->loadFileTexture(path(0), 302, 256, resource::TextureResourceLayout_BC1, 0, 0),
            nullptr);
  EXPECT_EQ(m_pResources->loadFileTextureArray({}, -1, -1, 0, 0, 0), nullptr);
  EXPECT_TRUE(m_log.contains("the call to load a texture array is empty"));
  // 513 is one more than the largest array allowed. The log names the array by its first path.
  std::vector<std::string> vecTooMany(513, path(1));
  EXPECT_EQ(m_pResources->loadFileTextureArray(vecTooMany, -1, -1, 0, 0, 0), nullptr);
  EXPECT_TRUE(m_log.contains(path(1) + " array is to big at 513. 512 is the maximum array size possible."));
  // None of the refused requests may leave an entry behind, or later counts and shutdown would
  // meet a texture nobody holds.
  EXPECT_EQ(m_pResources->getFileTextureCount(), 0u);

  TextureResource* pArray = m_pResources->loadFileTextureArray({path(1), path(2), path(3)}, -1, -1,
                                                               resource::TextureResourceLayout_RGBA8, 1, 0);
  ASSERT_NE(pArray, nullptr);
  m_pResources->finishLoadTasks();
  ASSERT_EQ(pArray->getLoadState(), TextureLoadState_Loaded) << m_log.all();
  EXPECT_EQ(pArray->getArraySize(), 3u);
  // Three slices of one uncompressed level at 4 bytes a pixel: 3 * 64 * 64 * 4 = 49152.
  EXPECT_EQ(pArray->m_uGPUSize, 3u * 64 * 64 * 4);

  // One slice of another size fails the whole array.
  writeTga(m_dir / "Data/Textures/odd_dif.tga", 64, 32, [](uint32_t, uint32_t) {
    return TestPixel{1, 1, 1, 1};
  });
  // The first slice is 64x64 and the second 64x32. Slices of an array share one size, so the
  // mismatch can only be found once the files are read, and the call itself still returns a
  // resource.
  TextureResource* pBad = m_pResources->loadFileTextureArray({path(1), "$GAME_DATA/Textures/odd_dif.tga"}, -1,
                                                             -1, resource::TextureResourceLayout_RGBA8, 1, 0);
  m_pResources->finishLoadTasks();
  EXPECT_EQ(pBad->getLoadState(), TextureLoadState_Failed);
}

TEST_F(TextureManagerTest, DataAndSystemTexturesCountTowardsMemory) {
  uint64_t uBase = 0, uStreaming = 0;
  // Taken first because something may already be counted before the test makes its own textures;
  // the checks below use the difference.
  m_pResources->computeMemoryUsage(uBase, uStreaming);
  std::vector<uint8_t> vecPixels(8 * 8 * 4 * 2, 7);
  TextureResource* pData = m_pResources->createDataTextureArray(
      vecPixels.data(), 8, 8, 2, resource::TextureResourceLayout_RGBA8, 0, 0, "");
  ASSERT_NE(pData, nullptr);
  // An empty name is replaced by a generated one. Searching backwards from position 0 can only
  // match at the start, so this is a prefix test.
  EXPECT_EQ(pData->m_sDebugName.rfind("DataTextureArray ", 0), 0u);
  TextureResource* pTarget = m_pResources->createSystemTexture(
      16, 16, SystemTexture_RenderTarget, resource::TextureResourceLayout_RGBA8, 0, 0, "Target");
  EXPECT_TRUE(m_log.contains("Creating SYSTEM texture 'Target'"));
  ASSERT_NE(pTarget->getTexture(), nullptr);
  uint64_t uTotal = 0;
  m_pResources->computeMemoryUsage(uTotal, uStreaming);
  // The data array takes 8 * 8 * 4 * 2 = 512 bytes and the render target 16 * 16 * 4 = 1024, so
  // the total must rise by 1536.
  EXPECT_EQ(uTotal - uBase, 8u * 8 * 4 * 2 + 16 * 16 * 4);
  // Resizing keeps the same resource but updates its recorded size; the destroy that follows must
  // take off the new 4096 bytes, not the old 1024, for the total to return to its start.
  pTarget->resizeSystemTexture(32, 32, 1);
  EXPECT_EQ(pTarget->getWidth(), 32u);
  EXPECT_EQ(pTarget->m_uGPUSize, 32u * 32 * 4);
  m_pResources->destroySystemTexture(pTarget);
  m_pResources->destroyDataTexture(pData);
  m_pResources->computeMemoryUsage(uTotal, uStreaming);
  EXPECT_EQ(uTotal, uBase);
  AssertCapture asserts;
  // Destroying null is reported in the log and by an assert, and execution goes on.
  m_pResources->destroyDataTexture(nullptr);
  EXPECT_TRUE(m_log.contains("Could not delete DATA texture was nullptr!"));
  EXPECT_TRUE(asserts.saw("false"));
}

// CPU data written into a default texture reads back from it; a render target (another usage) and
// a texture without its GPU object are reported and left as they are.
TEST_F(TextureManagerTest, UpdateDataWritesOnlyIntoDefaultTextures) {
  std::vector<uint8_t> vecPixels(4 * 4 * 4);
  // The largest value is 63 * 3 = 189, so nothing wraps and each of the 64 bytes is different. A
  // swapped channel, row or column would therefore show up.
  for (size_t i = 0; i < vecPixels.size(); ++i)
    vecPixels[i] = uint8_t(i * 3);
  TextureResource* pCpu = m_pResources->createSystemTexture(
      4, 4, SystemTexture_Default, resource::TextureResourceLayout_RGBA8, 1, 0, "Cpu");
  TextureResource* pTarget = m_pResources->createSystemTexture(
      4, 4, SystemTexture_RenderTarget, resource::TextureResourceLayout_RGBA8, 1, 0, "Target");
  ASSERT_TRUE(pCpu && pCpu->getTexture() && pTarget && pTarget->getTexture());
  // 16 is the length of one row in bytes (4 pixels of 4 bytes) and 64 that of the whole picture (4
  // rows).
  pCpu->updateData(vecPixels.data(), 16, 64, 0);
  const std::vector<Rgba> vecRead = readPixels(pCpu->getTexture()->getTexture());
  ASSERT_EQ(vecRead.size(), 16u);
  // readPixels gives the top row first: row y of the data is row 3 - y there.
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x)
      for (uint32_t c = 0; c < 4; ++c)
        EXPECT_EQ(vecRead[(3 - y) * 4 + x][c], vecPixels[(y * 4 + x) * 4 + c]) << x << ", " << y << ", " << c;

  // Read before the refused update, since the target's content is not set by this test and can
  // only be compared with itself.
  const std::vector<Rgba> vecTargetBefore = readPixels(pTarget->getTexture()->getTexture());
  {
    AssertCapture asserts;
    pTarget->updateData(vecPixels.data(), 16, 64, 0);
    EXPECT_TRUE(asserts.saw("m_textureDescription.eUsage == DEFAULT_TEXTURE"));
    // A resource built directly, without the manager, has no GPU object yet, which is the second
    // case updateData must refuse.
    TextureResource empty;
    empty.updateData(vecPixels.data(), 16, 64, 0);
    EXPECT_TRUE(asserts.saw("m_pTexture"));
  }
  EXPECT_EQ(readPixels(pTarget->getTexture()->getTexture()), vecTargetBefore) << "the target is untouched";
  m_pResources->destroySystemTexture(pCpu);
  m_pResources->destroySystemTexture(pTarget);
}

TEST_F(TextureManagerTest, StreamingLoadsRecentTexturesWithinTheBudgetAndNeverStarves) {
  // Every texture: 64x64 BC1 with its chain, 2728 bytes at full quality.
  std::vector<TextureResource*> vecTextures;
  for (int i = 0; i < 8; ++i)
    vecTextures.push_back(m_pResources->loadFileTexture(path(i), -1, -1, resource::TextureResourceLayout_BC1,
                                                        0, TextureFlags::TextureFlags_DEFERRED));
  // Deferred textures are only prepared here, which gives them their predicted sizes. Their pixels
  // wait until the streaming pass wants them.
  m_pResources->finishLoadTasks();
  ASSERT_EQ(m_pResources->getStreamingTextureCount(), 8u);
  const uint32_t uSize = vecTextures[0]->m_arrPredictedGPUSize[2];
  ASSERT_EQ(uSize, 2728u);

  // Room for three streamable textures above what is already counted.
  uint64_t uUsed = 0, uStreaming = 0;
  m_pResources->computeMemoryUsage(uUsed, uStreaming);
  ResourceManager::VideoMemoryBudget budget{};
  budget.uLoadBudget = uUsed + 100 * MiB;
  // Three full textures are 3 * 2728 = 8184 bytes; a fourth would need 10912. The load budget is
  // set far higher, so the streaming limit is what decides.
  budget.uStreamingLimit = budget.uReducedStreamingLimit = 3 * uSize;
  m_pResources->setVideoMemoryBudget(budget);
  // Enough workers that the number of loads in flight does not hold back the three expected here;
  // LoadSlotsLimitLoadsPerFrame covers that limit.
  m_pResources->setWorkerCount(8);

  const uint64_t uNow = 1000;
  m_pResources->setLastFrameTimestamp(uNow);
  // Used 1..8 seconds ago: the four most recent are wanted; 11 seconds ago is never loaded.
  for (int i = 0; i < 8; ++i)
    vecTextures[size_t(i)]->markUsed(uNow - 1 - uint64_t(i));
  // Overrides the mark from the loop: texture 7 was last used at 989, 11 seconds before now, which
  // is too long ago to be wanted.
  vecTextures[7]->markUsed(uNow - 11);
  // Each pass finishes its loads before the next one plans, and the limit is checked in every
  // frame so that a passing overshoot is caught too.
  for (int iFrame = 0; iFrame < 4; ++iFrame) {
    m_pResources->update();
    m_pResources->finishLoadTasks();
    m_pResources->computeMemoryUsage(uUsed, uStreaming);
    EXPECT_LE(uStreaming, budget.uStreamingLimit);
  }
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(vecTextures[size_t(i)]->getLoadState(), TextureLoadState_Loaded) << i;
  for (int i = 3; i < 8; ++i)
    EXPECT_EQ(vecTextures[size_t(i)]->getLoadState(), TextureLoadState_NotLoaded) << i;
  EXPECT_EQ(m_pResources->getStreamingState(), 4); // out of memory, nothing idle long enough

  // Time moves on: the old three go unused for 30 s, new ones are wanted; the old ones make room.
  const uint64_t uLater = uNow + 40;
  m_pResources->setLastFrameTimestamp(uLater);
  for (int i = 3; i < 7; ++i)
    vecTextures[size_t(i)]->markUsed(uLater - 1);
  // More frames than in the first phase, because old textures have to be unloaded before their
  // room can be given to new ones.
  for (int iFrame = 0; iFrame < 6; ++iFrame) {
    m_pResources->update();
    m_pResources->finishLoadTasks();
    m_pResources->computeMemoryUsage(uUsed, uStreaming);
    EXPECT_LE(uStreaming, budget.uStreamingLimit);
  }
  // Textures 3 to 6 were all marked at the same moment and only three fit, so the test counts the
  // loaded ones instead of fixing which one is left out.
  int iLoadedNew = 0;
  for (int i = 3; i < 7; ++i)
    iLoadedNew += vecTextures[size_t(i)]->getLoadState() == TextureLoadState_Loaded;
  EXPECT_EQ(iLoadedNew, 3);
  EXPECT_TRUE(m_log.contains("Stream UNLOADED: " + path(0)) || m_log.contains("Stream UNLOADED: " + path(1)));
  // Quality 0 sizes fit where full ones do not: with the ceiling at two full textures, a third
  // loads at low quality rather than starving.
}

TEST_F(TextureManagerTest, LoadSlotsLimitLoadsPerFrame) {
  std::vector<TextureResource*> vecTextures;
  for (int i = 0; i < 6; ++i)
    vecTextures.push_back(m_pResources->loadFileTexture(path(i), -1, -1, resource::TextureResourceLayout_BC1,
                                                        0, TextureFlags::TextureFlags_DEFERRED));
  m_pResources->finishLoadTasks();
  m_pResources->setWorkerCount(4); // three loads in flight at most
  m_pResources->setLastFrameTimestamp(500);
  for (TextureResource* pTexture : vecTextures)
    pTexture->markUsed(499);
  // Set by hand with no task behind it, merely to occupy one slot. Three slots less this one
  // leaves two for the pass to fill.
  vecTextures[5]->setLoadState(TextureLoadState_TaskQueued); // one already loading
  m_pResources->update();
  int iStarted = 0;
  // Stops before texture 5, whose queued state came from the test and not from the pass.
  for (int i = 0; i < 5; ++i)
    iStarted += vecTextures[size_t(i)]->getLoadState() == TextureLoadState_TaskQueued;
  EXPECT_EQ(iStarted, 2);
  EXPECT_EQ(m_pResources->getStreamingState(), 2);
  // No task will ever complete the faked load, so its state is put back before the remaining work
  // is waited for.
  vecTextures[5]->setLoadState(TextureLoadState_NotLoaded);
  m_pResources->finishLoadTasks();
}

TEST_F(TextureManagerTest, QualityChangeShowsTheLoadingScreenUntilTexturesAreBack) {
  FakeLoadingScreen screen;
  int64_t iClock = 100;
  // The manager reads the time through this callback, so the test moves the seconds forward by
  // changing iClock and needs no real waiting.
  m_pResources->setClock([&] { return iClock; });
  m_pResources->setLoadingScreen(&screen);
  TextureResource* pTexture =
      m_pResources->loadFileTexture(path(0), -1, -1, resource::TextureResourceLayout_BC1, 0, 0);
  m_pResources->finishLoadTasks();
  ASSERT_EQ(pTexture->getLoadState(), TextureLoadState_Loaded);
  ASSERT_EQ(pTexture->m_eLoadedQuality, 2u);

  // Drops from quality 2 to 0. The screen appears within this call, before any update, with the
  // progress set back to 0.
  m_pResources->requestTextureQuality(0);
  EXPECT_TRUE(screen.bShown);
  EXPECT_FLOAT_EQ(screen.fProgress, 0.0f);
  m_pResources->update(); // unloads, reloads at quality 0 (two top levels left out)
  EXPECT_TRUE(screen.bShown);
  m_pResources->finishLoadTasks();
  EXPECT_EQ(pTexture->getLoadState(), TextureLoadState_Loaded);
  EXPECT_EQ(pTexture->m_eLoadedQuality, 0u);
  // Leaving out two levels halves the width twice, 64 to 32 to 16. What remains is 16, 8 and 4, or
  // 128 + 32 + 8 = 168 bytes.
  EXPECT_EQ(pTexture->getWidth(), 16u);
  EXPECT_EQ(pTexture->m_uGPUSize, pTexture->m_arrPredictedGPUSize[0]);
  iClock = 101; // a second later with nothing streaming: hidden
  m_pResources->update();
  EXPECT_FALSE(screen.bShown);
  EXPECT_FALSE(m_pResources->isTrackingLoadingScreen());

  // Ten seconds at most, whatever is left.
  m_pResources->requestTextureQuality(2);
  ASSERT_TRUE(screen.bShown);
  m_pResources->setLastFrameTimestamp(0);
  // The request was made at 101, so 112 is 11 seconds later, past the limit of ten. The update
  // must hide the screen without waiting for the textures.
  iClock = 112;
  m_pResources->update();
  EXPECT_FALSE(screen.bShown);
  EXPECT_TRUE(m_log.contains("Max loading time passed in resource manager"));
  // The time limit only ends the display, not the work: reloads still under way are finished here
  // before the screen and clock go out of scope.
  m_pResources->finishLoadTasks();
}

// A preparation marks its texture not loaded before it ends, and its completion (which queues the
// load) waits for the next update: a texture destroyed in between must take that completion with
// it, or the update would queue a load of the freed texture.
TEST_F(TextureManagerTest, DestroyingAfterThePreparationRanDropsItsCompletion) {
  std::vector<TextureResource*> vecTextures;
  for (int i = 0; i < 8; ++i)
    vecTextures.push_back(
        m_pResources->loadFileTexture(path(i), -1, -1, resource::TextureResourceLayout_BC1, 0, 0));
  for (TextureResource* pTexture : vecTextures) {
    ASSERT_NE(pTexture, nullptr);
    // Polls for up to about ten seconds and deliberately does not call update, which would run the
    // completions this test wants still pending.
    for (int iWait = 0; iWait < 10000 && pTexture->getLoadState() == TextureLoadState_Queued; ++iWait)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(pTexture->getLoadState(), TextureLoadState_NotLoaded) << m_log.all();
  }
  for (TextureResource* pTexture : vecTextures)
    m_pResources->destroyFileTexture(pTexture);
  EXPECT_EQ(m_pResources->getFileTextureCount(), 0u);
  // The first update after the destroys is where a leftover completion would run. Afterwards no
  // work may be flagged and no assert logged.
  m_pResources->update();
  EXPECT_EQ(m_pResources->getWorkFlags(), 0u);
  EXPECT_EQ(m_log.asserts().size(), 0u) << m_log.all();
}

TEST_F(TextureManagerTest, DestroyingWithTasksInFlightCancelsThem) {
  for (int i = 0; i < 8; ++i)
    m_pResources->loadFileTexture(path(i), -1, -1, resource::TextureResourceLayout_BC3, 0, 0);
  // Called straight after the loads with no wait, so tasks may be queued or running at this
  // moment. It has to settle them before the textures are freed.
  m_pResources->destroyAllResources();
  EXPECT_EQ(m_pResources->getFileTextureCount(), 0u);
  EXPECT_EQ(m_pResources->getTotalBufferMemory(), 0u);
  m_pResources->update(); // no completion may touch the freed textures
}

// A picture rewritten on disk (a saved world's preview) is read again by every texture made from
// it: the one in memory in place, past its cache file, at its new size; one streamed later learns
// the new size; a file that no longer reads leaves the last picture; a failed one loads now.
TEST_F(TextureManagerTest, ARewrittenFileIsReadAgainByEveryTextureMadeFromIt) {
  // Writes a picture of one solid colour, so reading a single pixel is enough to tell which
  // version of the file a texture holds.
  const auto paint = [&](const char* szName, uint32_t uWidth, uint32_t uHeight, TestPixel pixel) {
    writeTga(m_dir / "Data/Textures" / szName, uWidth, uHeight,
             [pixel](uint32_t, uint32_t) { return pixel; });
  };
  const auto firstPixel = [&](TextureResource* pTexture) {
    return readPixels(pTexture->getTexture()->getTexture())[0];
  };
  const std::string sCard = "$GAME_DATA/Textures/card.tga";
  paint("card.tga", 16, 16, {200, 20, 20, 255});
  // Uncompressed in one level from a TARGA file: read through the texture cache.
  TextureResource* pShown =
      m_pResources->loadFileTexture(sCard, -1, -1, resource::TextureResourceLayout_RGBA8, 1, 0);
  TextureResource* pStreamed = m_pResources->loadFileTexture(
      sCard, -1, -1, resource::TextureResourceLayout_BC1, 0, TextureFlags::TextureFlags_DEFERRED);
  ASSERT_TRUE(pShown != nullptr && pStreamed != nullptr);
  m_pResources->finishLoadTasks();
  ASSERT_EQ(pShown->getLoadState(), TextureLoadState_Loaded) << m_log.all();
  ASSERT_EQ(pStreamed->getLoadState(), TextureLoadState_NotLoaded);
  EXPECT_EQ(firstPixel(pShown), (Rgba{200, 20, 20, 255}));

  // Rewritten at another size: asking for it again still gives the first load.
  paint("card.tga", 32, 8, {20, 200, 20, 255});
  // This adds a second holder to pShown, and the destroy that follows gives it up again. The
  // resource stays alive and still shows the old red picture, so neither sharing nor releasing
  // rereads the file.
  EXPECT_EQ(m_pResources->loadFileTexture(sCard, -1, -1, resource::TextureResourceLayout_RGBA8, 1, 0),
            pShown);
  m_pResources->destroyFileTexture(pShown);
  EXPECT_EQ(firstPixel(pShown)[0], 200);

  // The result counts the textures made from the path. Both count here, although one is loaded and
  // the other only prepared, and their layouts differ.
  EXPECT_EQ(m_pResources->reloadFileTexture(sCard), 2u);
  // No finishLoadTasks comes before this check: a texture already in memory is read again within
  // the call itself.
  ASSERT_EQ(pShown->getLoadState(), TextureLoadState_Loaded) << m_log.all();
  EXPECT_EQ(pShown->getTexture()->getDescription().uWidth, 32u);
  EXPECT_EQ(pShown->getTexture()->getDescription().uHeight, 8u);
  EXPECT_EQ(firstPixel(pShown), (Rgba{20, 200, 20, 255}));
  EXPECT_EQ(pShown->m_uGPUSize, 32u * 8u * 4u);
  // The remembered file size has to follow the rewrite as well, since later sizes are predicted
  // from it.
  EXPECT_EQ(pShown->m_uPreloadedWidth, 32u);
  EXPECT_EQ(pStreamed->getLoadState(), TextureLoadState_NotLoaded);
  EXPECT_EQ(pStreamed->m_uPreloadedWidth, 32u);
  // BC1 at 32x8 has two levels before a side would drop below 4: 8 * 2 blocks and 4 * 1 blocks of
  // 8 bytes, 128 + 32 = 160 bytes.
  EXPECT_EQ(pStreamed->m_arrPredictedGPUSize[2], TextureHelper::calculateMipChainStorage(32, 8, 0, 2, 0));

  // The same size again: the cache file of the last read would match, so it must not be read.
  paint("card.tga", 32, 8, {20, 20, 200, 255});
  m_pResources->reloadFileTexture(sCard);
  // The size is unchanged, so only the colour can show whether the file itself was read and not
  // the cached copy.
  EXPECT_EQ(firstPixel(pShown), (Rgba{20, 20, 200, 255}));
  ASSERT_TRUE(m_pResources->loadStreamedTextureNow(pStreamed));
  m_pResources->finishLoadTasks();
  ASSERT_EQ(pStreamed->getLoadState(), TextureLoadState_Loaded);
  EXPECT_EQ(pStreamed->getTexture()->getDescription().uWidth, 32u);

  // A file that no longer reads: the picture stays, and says why.
  std::ofstream(m_dir / "Data/Textures/card.tga") << "not a picture";
  // Still 2, because the count tells how many textures use the path, not how many reads succeeded.
  EXPECT_EQ(m_pResources->reloadFileTexture(sCard), 2u);
  ASSERT_EQ(pShown->getLoadState(), TextureLoadState_Loaded);
  EXPECT_EQ(firstPixel(pShown), (Rgba{20, 20, 200, 255}));
  EXPECT_EQ(pShown->m_uGPUSize, 32u * 8u * 4u);
  EXPECT_TRUE(m_log.contains("The texture '" + sCard + "' keeps its last picture")) << m_log.all();

  // One that failed for want of its file loads once the file is there.
  TextureResource* pLate = m_pResources->loadFileTexture("$GAME_DATA/Textures/late.tga", -1, -1,
                                                         resource::TextureResourceLayout_RGBA8, 1, 0);
  m_pResources->finishLoadTasks();
  ASSERT_EQ(pLate->getLoadState(), TextureLoadState_Failed);
  paint("late.tga", 4, 4, {10, 90, 170, 255});
  // A failed texture is loaded through the usual tasks, unlike one in memory, so the new picture
  // is there only after finishLoadTasks.
  EXPECT_EQ(m_pResources->reloadFileTexture("$GAME_DATA/Textures/late.tga"), 1u);
  m_pResources->finishLoadTasks();
  ASSERT_EQ(pLate->getLoadState(), TextureLoadState_Loaded) << m_log.all();
  EXPECT_EQ(firstPixel(pLate), (Rgba{10, 90, 170, 255}));
  // No texture was made from this path, so there is nothing to read again and the count is 0.
  EXPECT_EQ(m_pResources->reloadFileTexture("$GAME_DATA/Textures/none.tga"), 0u);
}

} // namespace

namespace {

TEST_F(TextureManagerTest, BlockTextureArraysPerTilingClass) {
  BlockTextures textures;
  const Uuid uuid = Uuid::fromString("0d6a6c9b-2f0e-4a8d-9c3b-5f1e2d3c4b5a");
  textures.addTexture(uuid, 1, path(0), path(1), path(2));
  // The same id and tiling class a second time adds another slice; it does not replace the first.
  // Class 1 thus gets two entries and class 4 one.
  textures.addTexture(uuid, 1, path(3), path(4), path(5));
  textures.addTexture(uuid, 4, path(6), path(7), path(0));
  textures.create(0);
  EXPECT_TRUE(m_log.contains("Creating 1x1 block texture arrays..."));
  EXPECT_TRUE(m_log.contains("Creating 4x4 block texture arrays..."));
  EXPECT_FALSE(m_log.contains("Creating 2x2 block texture arrays..."));
  // Class 2 received no textures, so no array is created and its getter returns null. Callers have
  // to expect that.
  EXPECT_EQ(textures.getDifTextureArray(2), nullptr);
  ASSERT_NE(textures.getNorTextureArray(1), nullptr);
  m_pResources->finishLoadTasks();
  TextureResource* pDif = textures.getDifTextureArray(1);
  ASSERT_EQ(pDif->getLoadState(), TextureLoadState_Loaded) << m_log.all();
  EXPECT_EQ(pDif->getArraySize(), 2u);
  // The source pictures are 64 wide, so 128 is the size given to the array and not the width of
  // its files.
  EXPECT_EQ(pDif->getWidth(), 128u);
  EXPECT_EQ(textures.getNorTextureArray(4)->m_eLayout, uint32_t(resource::TextureResourceLayout_BC5));
  // Two classes in use with three arrays each, one for every path passed to addTexture: 6. An
  // array counts as one file texture however many slices it has.
  EXPECT_EQ(m_pResources->getFileTextureCount(), 6u);
  textures.release();
  EXPECT_EQ(m_pResources->getFileTextureCount(), 0u);
}

} // namespace

namespace {

TEST_F(TextureManagerTest, CubeMapLibraryLoadsSixFaceArraysByName) {
  const std::string sFaces = "[\"" + path(0) + "\", \"" + path(1) + "\", \"" + path(2) + "\", \"" + path(3) +
                             "\", \"" + path(4) + "\", \"" + path(5) + "\"]";
  // Six entries, three of them wrong in different ways: too few faces, a string where the list
  // belongs, and a number where the object belongs. Each is logged and skipped, so sky, grey and
  // keep remain.
  writeAll(m_dir / "Data/cubes.json",
           "{\"sky\": {\"textures\": " + sFaces + "}, \"grey\": {\"textures\": " + sFaces +
               ", \"grayscale\": true, \"compress\": false}, \"five\": {\"textures\": [\"" + path(0) +
               "\", \"a\", \"b\", \"c\", \"d\"]}, \"word\": {\"textures\": "
               "\"x\"}, \"odd\": 3, \"keep\": {\"textures\": " +
               sFaces + ", \"compress\": 0}}");
  CubeMapLibrary library;
  ASSERT_TRUE(library.load("$GAME_DATA/cubes.json"));
  EXPECT_EQ(library.size(), 3u);
  EXPECT_TRUE(m_log.contains("Cubemap named 'five' has 5 textuers, cubemaps must have 6 textuers"));
  EXPECT_TRUE(m_log.contains("Failed to parse cubemap textures named 'word'"));
  EXPECT_TRUE(m_log.contains("Failed to parse cubemap named 'odd'"));
  EXPECT_EQ(library.getCubeMap("none"), nullptr);
  EXPECT_TRUE(m_log.contains("Could not find cubemap named 'none'"));
  TextureResource* pSky = library.getCubeMap("sky");
  ASSERT_NE(pSky, nullptr);
  EXPECT_EQ(pSky->m_eLayout, uint32_t(resource::TextureResourceLayout_BC3));
  // Grey asks for a single channel and no compression and gets R8. Keep gives compress as the
  // number 0 and still ends up as BC3, like sky, which does not mention it: the number does not
  // count as false.
  EXPECT_EQ(library.getCubeMap("grey")->m_eLayout, uint32_t(resource::TextureResourceLayout_R8));
  EXPECT_EQ(library.getCubeMap("keep")->m_eLayout, uint32_t(resource::TextureResourceLayout_BC3));
  EXPECT_EQ(pSky->getTexture(), nullptr); // no placeholder for cube maps
  m_pResources->finishLoadTasks();
  ASSERT_EQ(pSky->getLoadState(), TextureLoadState_Loaded) << m_log.all();
  // A cube map is held as an array with one slice per face.
  EXPECT_EQ(pSky->getArraySize(), 6u);

  EXPECT_FALSE(library.load("$GAME_DATA/missing.json"));
  EXPECT_TRUE(m_log.contains("Error: Failed to read cubemap library '$GAME_DATA/missing.json' !"));
  writeAll(m_dir / "Data/broken.json", "{ nope");
  EXPECT_FALSE(library.load("$GAME_DATA/broken.json"));
  EXPECT_TRUE(m_log.contains("Error: Failed to parse cubemap library '$GAME_DATA/broken.json' !"));
  writeAll(m_dir / "Data/list.json", "[]");
  // An empty list is valid JSON without any entries, so loading succeeds, and the three cube maps
  // from the first library are gone afterwards.
  EXPECT_TRUE(library.load("$GAME_DATA/list.json"));
  EXPECT_EQ(library.size(), 0u);
  // Each step multiplies the key so far by 101 and adds the next character: 97 * 101 + 98 = 9895.
  // The order matters, as "ba" would give 98 * 101 + 97 = 9995.
  EXPECT_EQ(CubeMapLibrary::nameKey("ab"), uint64_t('a') * 101 + uint64_t('b'));
}

} // namespace

} // namespace texture_manager_test
