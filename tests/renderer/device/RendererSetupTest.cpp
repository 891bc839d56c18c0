// The render state manager's set-up over the shipped data: placeholders, every shader, the named
// cube maps of the lighting, each a six-face array, and the liquids' textures.
#include "DeviceFixture.h"
#include "Resources/TextureResource.h"
#include "core/io/DirectoryManager.h"
#include "renderer/LiquidTextures.h"
#include "renderer/RenderStateManager.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

class RendererSetupTest : public DeviceTest {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    ASSERT_TRUE(DirectoryManager::addKey("$SURVIVAL_DATA", std::string(szData) + "/Survival"));
    ASSERT_TRUE(DirectoryManager::addKey("$CACHE_DATA", (m_cache / "Cache").string()));
    DeviceTest::SetUp();
    m_pStates = std::make_unique<RenderStateManager>();
    m_pStates->setRenderer(m_pRenderer.get());
  }
  void TearDown() override {
    if (m_pStates) m_pStates->shutdown();
    if (m_pResources) m_pResources->destroyAllResources();
    m_pStates.reset();
    DeviceTest::TearDown();
  }

  DirectoryManager m_directories;
  TempDir m_cache;
  std::unique_ptr<RenderStateManager> m_pStates;
};

TEST_F(RendererSetupTest, InitLoadsTheCubeMapLibraryOfTheLighting) {
  ASSERT_EQ(m_pStates->init(), 0) << m_log.all().substr(0, 4000);
  const CubeMapLibrary& library = m_pStates->getCubeMapLibrary();
  EXPECT_EQ(library.size(), 5u);
  for (const char* szName : {"sky", "default", "preview", "challenge_indoor", "legacy_flat"}) {
    TextureResource* pCube = library.getCubeMap(szName);
    ASSERT_NE(pCube, nullptr) << szName;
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

TEST_F(RendererSetupTest, InitLoadsTheLiquidTexturesAndShutdownHandsThemBack) {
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
  EXPECT_EQ(m_pResources->getFileTextureCount(), uBefore - 6);
  EXPECT_EQ(m_pStates->getLiquidTextures().get(LiquidTextures::OilFog), nullptr);
}

} // namespace
