// Ground clutter in the frame, read back: the default clutter kinds grow where the terrain's answer
// (its ground material) is grass and nothing grows on sand, seen over an empty sky.
#include "Resources/ResourceManager.h"
#include "core/io/DirectoryManager.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/FrameSettings.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"
#include "renderer/Terrain3ClutterManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using Rgba = std::array<uint8_t, 4>;
constexpr uint32_t kWidth = 128, kHeight = 72;

class ClutterDrawTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    ASSERT_TRUE(DirectoryManager::addKey("$SURVIVAL_DATA", std::string(szData) + "/Survival"));
    ASSERT_TRUE(DirectoryManager::addKey("$CACHE_DATA", (m_dir / "Cache").string()));
    m_pStates = std::make_unique<RenderStateManager>();
    m_pRenderer.reset(rend::createRenderer());
    ASSERT_EQ(m_pRenderer->initHeadless(int16_t(kWidth), int16_t(kHeight)), rend::RendererResult::Ok);
    m_pStates->setRenderer(m_pRenderer.get());
    m_pStates->setViewSize(kWidth, kHeight);
    m_pResources = std::make_unique<ResourceManager>(2);
    m_pResources->m_bLoadingPhase = true;
    try {
      ASSERT_EQ(m_pStates->init(), 0) << m_log.all();
    } catch (const std::exception& e) {
      FAIL() << e.what() << "\n" << m_log.all();
    }
    GraphicsSettings settings;
    settings.bFxaa = settings.bDof = settings.bBloom = settings.bGodrays = 0;
    settings.iSsao = 0;
    settings.iShadowResolution = 0;
    settings.iReflectionQuality = 0;
    settings.bVerticalSync = 0;
    m_pStates->setQualitySettings(settings);
    m_frameSettings.m_fFarPlane = 200.0f;
  }
  void TearDown() override {
    m_pManager.reset();
    m_pStates->shutdown();
    m_pResources.reset();
    m_pRenderer.reset();
    m_pStates.reset();
  }
  void renderFrame() {
    const float arrBlack[4] = {0, 0, 0, 1};
    rend::D3D11Device::getInstance()->clearBackBuffer(arrBlack);
    m_pStates->render(0.016f, m_view, m_projection, m_frameSettings);
    m_pResources->finishLoadTasks();
    m_pResources->update();
  }
  std::vector<Rgba> backBuffer() {
    gpu::Device& device = *rend::D3D11Device::getInstance()->getGpuDevice();
    gpu::Context& context = *rend::D3D11Device::getInstance()->getContext();
    const auto& pTexture = rend::D3D11Device::getInstance()->getBackBuffer();
    gpu::Texture2DDesc desc = pTexture->getDesc();
    desc.eUsage = gpu::Usage::Staging;
    desc.uBindFlags = 0;
    desc.uCpuAccessFlags = gpu::CpuAccess::Read;
    desc.uMiscFlags = 0;
    std::shared_ptr<gpu::Texture2D> pStaging;
    EXPECT_EQ(device.createTexture2D(desc, nullptr, pStaging), gpu::Result::Ok);
    context.copyResource(pStaging.get(), pTexture.get());
    gpu::MappedSubresource mapped;
    EXPECT_EQ(context.map(pStaging.get(), 0, gpu::MapType::Read, &mapped), gpu::Result::Ok);
    std::vector<Rgba> vec(size_t(desc.uWidth) * desc.uHeight);
    const auto* pBytes = static_cast<const uint8_t*>(mapped.pData);
    for (uint32_t y = 0; y < desc.uHeight; ++y)
      for (uint32_t x = 0; x < desc.uWidth; ++x)
        std::memcpy(vec[size_t(y) * desc.uWidth + x].data(),
                    pBytes + size_t(desc.uHeight - 1 - y) * mapped.uRowPitch + x * 4, 4);
    context.unmap(pStaging.get(), 0);
    return vec;
  }
  bool isSky(const Rgba& p) const {
    const std::array<float, 4>& c = m_pStates->getClearColor();
    for (int i = 0; i < 3; ++i)
      if (std::abs(int(p[size_t(i)]) - int(std::lround(c[size_t(i)] * 255.0f))) > 2) return false;
    return true;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_dir;
  std::unique_ptr<RenderStateManager> m_pStates;
  std::unique_ptr<rend::Renderer> m_pRenderer;
  std::unique_ptr<ResourceManager> m_pResources;
  std::unique_ptr<Terrain3ClutterManager> m_pManager;
  FrameSettings m_frameSettings;
  Mat4 m_view = Mat4::identity, m_projection = Mat4::identity;
};

TEST_F(ClutterDrawTest, ClutterGrowsOnTheGrassHalfOfACellAndNotOnItsSandHalf) {
  m_pManager = std::make_unique<Terrain3ClutterManager>(32, std::array<float, 4>{22, 54, 86, 118});
  m_pManager->setCullingGroups(&m_pStates->getStaticCullingGroups());
  Terrain3ClutterManager::ClutterIndexMap map;
  // The ground material: grass west of x = 16, sand east of it. Grass grows the first kind.
  m_pManager->init(
      map, [](const ClutterTileKey&, const Vec2& sample, float& fHeight, uint32_t& uColor, Vec3& normal) {
        fHeight = 0.0f;
        uColor = 0xFF30A050u;
        normal = Vec3(0.0f, 0.0f, 1.0f);
        return uint8_t(sample.x < 16.0f ? 0 : 255);
      });
  ASSERT_FALSE(Terrain3ClutterManager::getKinds().empty()) << m_log.all();
  m_pManager->setDensityLevel(4);
  m_pManager->rebuildSampleLists();
  for (int32_t iTier = 0; iTier < 4; ++iTier) {
    std::vector<ClutterItem> vecItems;
    m_pManager->generateCell({0, 0, iTier, 0}, vecItems);
    m_pManager->addCell({0, 0, iTier, 0}, std::move(vecItems));
  }
  // Looking north along the cell's middle line from its south edge, a little above the ground.
  m_view =
      Mat4(glm::lookAt(glm::vec3(16.0f, -4.0f, 3.0f), glm::vec3(16.0f, 16.0f, 0.0f), glm::vec3(0, 0, 1)));
  ASSERT_TRUE(m_pStates->buildProjection(m_projection, 60.0f, m_frameSettings.m_fFarPlane));
  std::vector<Rgba> vecPixels;
  for (int i = 0; i < 4; ++i) { // the texture array streams in over the first frames
    renderFrame();
    vecPixels = backBuffer();
  }
  EXPECT_GT(m_pStates->getMainQueueSet().vecClutterDraws.size(), 0u);
  uint32_t uWest = 0, uEast = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      if (isSky(vecPixels[size_t(y) * kWidth + x])) continue;
      if (x + 2 < kWidth / 2) ++uWest;
      if (x > kWidth / 2 + 2) ++uEast;
    }
  EXPECT_GT(uWest, kWidth * kHeight / 20) << "tufts cover the grass side";
  EXPECT_EQ(uEast, 0u) << "nothing grows on the sand side";
}

} // namespace
