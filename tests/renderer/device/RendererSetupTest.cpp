// The render state manager's set-up over the shipped data: placeholders, every shader, the named
// cube maps of the lighting, each a six-face array, and the liquids' textures.
#include "DeviceFixture.h"
#include "Resources/BufferResource.h"
#include "Resources/TextureResource.h"
#include "core/io/DirectoryManager.h"
#include "renderer/LiquidTextures.h"
#include "renderer/RenderStateManager.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace renderer_setup_test {

namespace {

// Runs the render state manager through init, scene modes, target sizes and shutdown on the device
// fixture, with the data folder named by an environment variable. Set-up only creates the manager
// and gives it the renderer, so each test calls init itself and stops if that returns anything but
// 0. Tests that look at load states first let the resource manager finish its pending loads. The
// shutdown tests compare the resource manager's texture counts before init and after shutdown to
// see what was handed back.
class RendererSetupTest : public DeviceTest {
protected:
  void SetUp() override {
    // An unset variable gives null, and the assertion leaves SetUp before a std::string is built
    // from it, which would be undefined.
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    ASSERT_TRUE(DirectoryManager::addKey("$SURVIVAL_DATA", std::string(szData) + "/Survival"));
    // The cache key points into the test's temporary folder, so files written under it stay out of
    // the shipped data.
    ASSERT_TRUE(DirectoryManager::addKey("$CACHE_DATA", (m_cache / "Cache").string()));
    DeviceTest::SetUp();
    m_pStates = std::make_unique<RenderStateManager>();
    m_pStates->setRenderer(m_pRenderer.get());
  }
  // GoogleTest calls this even when SetUp stopped at a failed assertion, hence the null checks.
  // Shutdown comes first, while the resource manager still exists to take the textures back. In
  // tests that already shut down it runs a second time, so shutdown must bear being repeated.
  void TearDown() override {
    if (m_pStates) m_pStates->shutdown();
    if (m_pResources) m_pResources->destroyAllResources();
    m_pStates.reset();
    DeviceTest::TearDown();
  }

  DirectoryManager m_directories;
  TempDir m_cache;
  // Empty until SetUp has all its keys, and reset before the base fixture tears down, so the
  // manager does not outlive the renderer it points to.
  std::unique_ptr<RenderStateManager> m_pStates;
};

TEST_F(RendererSetupTest, InitLoadsTheCubeMapLibraryOfTheLighting) {
  ASSERT_EQ(m_pStates->init(), 0) << m_log.all().substr(0, 4000);
  const CubeMapLibrary& library = m_pStates->getCubeMapLibrary();
  // A cube map added to the library fails this count, even when every name listed below is still
  // found.
  EXPECT_EQ(library.size(), 5u);
  for (const char* szName : {"sky", "default", "preview", "challenge_indoor", "legacy_flat"}) {
    TextureResource* pCube = library.getCubeMap(szName);
    ASSERT_NE(pCube, nullptr) << szName;
    // Read before the loads are finished, so the layout has to be known as soon as init returns.
    EXPECT_EQ(pCube->m_eLayout, uint32_t(resource::TextureResourceLayout_BC3)) << szName;
  }
  m_pResources->finishLoadTasks();
  for (const char* szName : {"sky", "legacy_flat"}) {
    TextureResource* pCube = library.getCubeMap(szName);
    ASSERT_EQ(pCube->getLoadState(), TextureLoadState_Loaded) << szName << "\n"
                                                              << m_log.all().substr(0, 4000);
    EXPECT_EQ(pCube->getArraySize(), 6u);
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all().substr(0, 4000);
}

TEST_F(RendererSetupTest, EachSceneModeReflectsItsOwnCubeMap) {
  ASSERT_EQ(m_pStates->init(), 0) << m_log.all().substr(0, 4000);
  const CubeMapLibrary& library = m_pStates->getCubeMapLibrary();
  // The manager keeps its state between cases, so the order matters: 0 to 1 and 3 to 4 change the
  // map, while 1 to 3 and the final 4 to 0 must keep it.
  const std::pair<int32_t, const char*> arrCases[] = {{0, "legacy_flat"},      {1, "challenge_indoor"},
                                                      {2, "challenge_indoor"}, {3, "challenge_indoor"},
                                                      {4, "legacy_flat"},      {0, "legacy_flat"}};
  for (const auto& [iMode, szName] : arrCases) {
    m_pStates->setSceneMode(iMode);
    EXPECT_EQ(m_pStates->getSceneCubeMap(), library.getCubeMap(szName)) << "scene mode " << iMode;
  }
  // If both names gave the same pointer, even null, the loop above could not tell the modes apart.
  EXPECT_NE(library.getCubeMap("legacy_flat"), library.getCubeMap("challenge_indoor"));
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all().substr(0, 4000);
}

TEST_F(RendererSetupTest, InitLoadsTheLiquidTexturesAndShutdownHandsThemBack) {
  // Taken before init, so file textures that were there already are not counted as init's own.
  const size_t uBeforeInit = m_pResources->getFileTextureCount();
  ASSERT_EQ(m_pStates->init(), 0) << m_log.all().substr(0, 4000);
  m_pResources->finishLoadTasks();
  struct Row {
    LiquidTextures::Texture eTexture;
    const char* szName;
    uint32_t uLayout;
  };
  const Row rows[] = {
      {LiquidTextures::WaterFog, "Water fog map", resource::TextureResourceLayout_RGBA8},
      {LiquidTextures::ChemicalFog, "Chemical fog map", resource::TextureResourceLayout_RGBA8},
      {LiquidTextures::OilFog, "Oil fog map", resource::TextureResourceLayout_RGBA8},
      {LiquidTextures::WaterCaustics, "Water caustics", resource::TextureResourceLayout_BC4},
      {LiquidTextures::ChemicalCaustics, "Chemical caustics", resource::TextureResourceLayout_BC4},
      {LiquidTextures::OilCaustics, "Oil caustics", resource::TextureResourceLayout_BC4},
  };
  for (const Row& row : rows) {
    TextureResource* pTexture = m_pStates->getLiquidTextures().get(row.eTexture);
    ASSERT_NE(pTexture, nullptr) << row.szName;
    EXPECT_EQ(pTexture->m_sDebugName, row.szName);
    EXPECT_EQ(pTexture->m_eLayout, row.uLayout) << row.szName;
    EXPECT_EQ(pTexture->getLoadState(), TextureLoadState_Loaded) << row.szName << "\n"
                                                                 << m_log.all().substr(0, 4000);
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all().substr(0, 4000);
  const size_t uBefore = m_pResources->getFileTextureCount();
  m_pStates->shutdown();
  // The six liquid textures must be gone at least; the check after this one gives the exact
  // number. With 2 file textures before init and five cube maps, 7 would remain.
  EXPECT_LE(m_pResources->getFileTextureCount(), uBefore - 6);
  // Every file texture init loaded is handed back but the cube maps of the library, which the
  // resource manager's final sweep frees.
  EXPECT_EQ(m_pResources->getFileTextureCount(), uBeforeInit + m_pStates->getCubeMapLibrary().size());
  EXPECT_EQ(m_pStates->getLiquidTextures().get(LiquidTextures::OilFog), nullptr);
}

// The frame's render targets keep their texture records over a resize, but a shutdown hands them
// back: the resource manager's sweep of all its resources would otherwise free records the
// targets still point at, and the next init (or the targets' own end) would use them freed.
TEST_F(RendererSetupTest, ShutdownHandsBackEverySystemTextureInitMadeAndASecondInitStartsAfresh) {
  const size_t uBefore = m_pResources->getSystemTextureCount();
  ASSERT_EQ(m_pStates->init(), 0) << m_log.all().substr(0, 4000);
  // A lower bound only, but without it the equality after shutdown would also hold for an init
  // that made nothing.
  EXPECT_GT(m_pResources->getSystemTextureCount(), uBefore + 10);
  m_pStates->shutdown();
  EXPECT_EQ(m_pResources->getSystemTextureCount(), uBefore);
  m_pResources->destroyAllResources();
  ASSERT_EQ(m_pStates->init(), 0) << m_log.all().substr(0, 4000);
  m_pResources->finishLoadTasks();
  m_pStates->shutdown();
  // Zero rather than the first count, because the sweep between the two rounds also destroyed the
  // textures that were there before init.
  EXPECT_EQ(m_pResources->getSystemTextureCount(), 0u);
  EXPECT_FALSE(m_log.contains("when attempting to destroy it")) << m_log.all().substr(0, 4000);
}

TEST_F(RendererSetupTest, InitMakesTheThirteenVisualisationColoursAndShutdownHandsThemBack) {
  ASSERT_EQ(m_pStates->init(), 0) << m_log.all().substr(0, 4000);
  struct Row {
    size_t uSlot;
    float arrFirst[4]; // the colour
    float fFourthParameter;
  };
  // Slots 0 and 2 share a colour and differ only in the sign of the fourth parameter, so a mix-up
  // of the two shows there.
  const Row rows[] = {
      {0, {36 / 255.0f, 112 / 255.0f, 165 / 255.0f, 0.75f}, -1.0f}, {1, {1.0f, 0.3f, 0.15f, 0.45f}, -1.0f},
      {2, {36 / 255.0f, 112 / 255.0f, 165 / 255.0f, 0.75f}, 1.0f},  {8, {0.3f, 0.76f, 0.13f, 1.0f}, 1.0f},
      {11, {251 / 255.0f, 176 / 255.0f, 0.0f, 0.65f}, 1.0f},
  };
  // Insertion fails for a pointer seen before, so each slot must own its buffer, even where two
  // slots hold equal data.
  std::set<BufferResource*> setBuffers;
  for (size_t uSlot = 0; uSlot < RenderStateManager::kVisualizationColorCount; ++uSlot) {
    BufferResource* pBuffer = m_pStates->getVisualizationColorBuffer(uSlot);
    ASSERT_NE(pBuffer, nullptr) << uSlot;
    EXPECT_TRUE(setBuffers.insert(pBuffer).second) << uSlot;
    EXPECT_EQ(pBuffer->getName(), "CB_VISUALIZATION_COLOR");
    // 48 bytes are twelve floats, or three vectors of four: the colour at 0 to 3, the fourth
    // parameter at 7, and the third vector starting at 8.
    EXPECT_EQ(pBuffer->getBufferSize(), 48u);
    EXPECT_EQ(pBuffer->getUsage(), resource::BufferUsage_Immutable);
  }
  // One past the last slot must answer null instead of reading beyond the table.
  EXPECT_EQ(m_pStates->getVisualizationColorBuffer(RenderStateManager::kVisualizationColorCount), nullptr);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.uSlot);
    const std::vector<uint8_t> vecBytes =
        readBuffer(m_pStates->getVisualizationColorBuffer(row.uSlot)->getBuffer()->getBuffer());
    ASSERT_GE(vecBytes.size(), 48u);
    float arrFloats[12];
    std::memcpy(arrFloats, vecBytes.data(), sizeof(arrFloats));
    for (int i = 0; i < 4; ++i)
      EXPECT_FLOAT_EQ(arrFloats[i], row.arrFirst[i]) << i;
    EXPECT_FLOAT_EQ(arrFloats[7], row.fFourthParameter);
    EXPECT_FLOAT_EQ(arrFloats[8], 2.0f);
  }
  // Slot 7 has the same data as slot 8, so the row for slot 8 above stands for both.
  EXPECT_EQ(RenderStateManager::getVisualizationColorData()[7],
            RenderStateManager::getVisualizationColorData()[8]);
  m_pStates->shutdown();
  EXPECT_EQ(m_pStates->getVisualizationColorBuffer(0), nullptr);
}

// The frame goes back and forth between target sizes, more of them than the blocks it keeps: after
// each change the buffer the shaders read holds that size's block, also when a size comes back
// after its buffer was mapped and written over.
TEST_F(RendererSetupTest, EachTargetSizeLeavesItsOwnBlockInTheRenderTargetBuffer) {
  ASSERT_EQ(m_pStates->init(), 0) << m_log.all().substr(0, 4000);
  BufferResource* pTargetInfo = m_pStates->getRenderTargetBuffer();
  ASSERT_NE(pTargetInfo, nullptr);
  // Fetched once and read after every update, so the updates must refill this buffer rather than
  // replace it.
  rend::D3D11Buffer* pBuffer = pTargetInfo->getBuffer();
  ASSERT_NE(pBuffer, nullptr);
  // A failed ASSERT in here leaves only the lambda; the test goes on with the next step.
  auto expectHeld = [&](uint32_t uWidth, uint32_t uHeight, size_t uStep) {
    const std::vector<uint8_t> vecBytes = readBuffer(pBuffer->getBuffer());
    ASSERT_GE(vecBytes.size(), 32u) << uStep;
    const float fW = float(uWidth), fH = float(uHeight);
    // For 1280 x 720 this is 1280, 720, 1/1280, 1/720, about 1.778 and three zeros. The ratio is
    // written as a product with the reciprocal because the comparison is bit for bit, and fW / fH
    // can round differently.
    const float arrExpected[8] = {fW, fH, 1.0f / fW, 1.0f / fH, (1.0f / fH) * fW, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(std::memcmp(vecBytes.data(), arrExpected, sizeof(arrExpected)), 0)
        << "step " << uStep << ": " << uWidth << " x " << uHeight;
  };
  // Sizes of one width and of one height among them; nine sizes in all.
  const std::pair<uint32_t, uint32_t> arrSizes[] = {{1280, 720},  {640, 360}, {1280, 360},
                                                    {640, 720},   {320, 180}, {160, 90},
                                                    {1920, 1080}, {80, 45},   {2, 2}};
  // No step repeats the size before it, so each one is a real change. Steps 10 to 13 bring four
  // sizes not used before, after which sizes 0 to 4 return in turn.
  const size_t arrOrder[] = {0, 1, 0, 2, 0, 3, 1, 4, 0, 1, 5, 6, 7, 8, 0, 1, 2, 3, 4, 8, 0, 4, 1, 0};
  for (size_t uStep = 0; uStep < std::size(arrOrder); ++uStep) {
    const auto [uWidth, uHeight] = arrSizes[arrOrder[uStep]];
    m_pStates->updateRenderTargetConstants(uWidth, uHeight);
    expectHeld(uWidth, uHeight, uStep);
    // Step 9 holds 640 x 360, a size already used at steps 1 and 6.
    if (uStep == 9) {
      // Written over while it is the current one: the size it held must go up again when it comes
      // back.
      void* pMapped = nullptr;
      uint32_t uRowPitch = 0;
      ASSERT_EQ(pBuffer->map(&pMapped, &uRowPitch, static_cast<uint32_t>(gpu::MapType::WriteDiscard)), 1);
      // Covers all 32 bytes that expectHeld compares; every float becomes about 3.4e38, which no
      // size in the list produces, so a skipped upload cannot pass.
      std::memset(pMapped, 0x7f, 32);
      pBuffer->unmap();
      m_pStates->updateRenderTargetConstants(1280, 720);
      expectHeld(1280, 720, uStep);
      m_pStates->updateRenderTargetConstants(uWidth, uHeight);
      expectHeld(uWidth, uHeight, uStep);
    }
  }
}

} // namespace

} // namespace renderer_setup_test
