// The ground surface drawn by its render system and read back from the GPU: a tile of the ground's
// own 20-byte vertices and strips is uploaded into its slot, collected for a view and drawn by the
// render queue in the G-buffer pass with the game's terrain program. A flat tile seen from above
// covers the square its projection predicts in the ground material's colour; seen from eye height
// it fills the rows below the horizon and leaves those above it; a view turned away collects it not.
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "core/io/DirectoryManager.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/Frustum.h"
#include "renderer/RenderQueue.h"
#include "renderer/Renderer.h"
#include "renderer/TerrainSurfaceRenderSystem.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_device.h"
#include "renderer/dx11/d3d11_shadercompiler.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace terrain_surface_draw_test {

namespace {

constexpr uint32_t kSize = 64;
constexpr float kNear = 0.1f, kFar = 2000.0f;
constexpr uint32_t kTerrainGBufferQueue = 13;
// The ground material's colour (material 0 of the test's array).
constexpr std::array<uint8_t, 4> kGround = {60, 170, 40, 255};

Mat4 reversedPerspective(float fFovDegrees) {
  return Mat4(glm::perspectiveRH_ZO(glm::radians(fFovDegrees), 1.0f, kFar, kNear));
}

// The ground's vertex: heights, snorm normals (x, y; coarse x, y), colour and edge bits.
struct TileVertex {
  float fHeight, fCoarseHeight;
  int16_t arrNormal[4];
  uint32_t uColorAndEdges;
};
static_assert(sizeof(TileVertex) == 20);

class TerrainSurfaceDrawTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    ASSERT_TRUE(DirectoryManager::addKey("$CACHE_DATA", (m_dir / "Cache").string()));
    m_pRenderer.reset(rend::createRenderer());
    ASSERT_EQ(m_pRenderer->initHeadless(int16_t(kSize), int16_t(kSize)), rend::RendererResult::Ok);
    m_pDevice = rend::D3D11Device::getInstance();
    m_pResources = std::make_unique<ResourceManager>(2);
    ASSERT_EQ(rend::ShaderCompiler::scanShaderFiles(*m_pDevice), 0);
    // The terrain programs as the material manager registers them.
    // Formats by number: two floats, four snorm shorts, four unsigned bytes.
    const std::vector<InputElement> vecLayout = {
        {"HEIGHT", 0, 16, 0, true}, {"NORMAL", 0, 13, 0, true}, {"COLOR", 0, 30, 0, true}};
    ShaderDesc desc;
    desc.sPath = "$GAME_DATA/Shaders/hlsl/main_terrain_surface.glsl";
    desc.sVertexShader = "mainVS";
    desc.sPixelShader = "mainPS";
    desc.vecDefines = {"GBUFFER"};
    desc.vecInputElements = vecLayout;
    g_rigworkMaterialManager->m_pTerrainSurfacePipeline = PipelineCache::createPipeline(desc);
    desc.sPixelShader.clear();
    desc.vecDefines = {"DEPTH"};
    g_rigworkMaterialManager->m_pTerrainSurfaceDepthPipeline = PipelineCache::createPipeline(desc);
    rend::ShaderCompiler::waitForShaders(*m_pDevice);
    PipelineCache::createLayouts();
    ASSERT_NE(g_rigworkMaterialManager->m_pTerrainSurfacePipeline, nullptr);
    // Three ground materials of one colour each: the first is the ground's.
    std::vector<uint8_t> vecTexels;
    for (const std::array<uint8_t, 4>& c :
         {kGround, std::array<uint8_t, 4>{200, 0, 0, 255}, std::array<uint8_t, 4>{0, 0, 200, 255}})
      for (int i = 0; i < 16; ++i)
        vecTexels.insert(vecTexels.end(), c.begin(), c.end());
    m_pGround = m_pResources->createDataTextureArray(
        vecTexels.data(), 4, 4, 3, resource::TextureResourceLayout_RGBA8, 0, 0, "test ground");
    ASSERT_NE(m_pGround, nullptr);
    m_pSystem->setGroundTextures(m_pGround, m_pGround, m_pGround);
    makeTargets();
    m_pCamera =
        m_pResources->createBuffer(nullptr, sizeof(rend::CameraConstants), 4, resource::BufferType_Constant,
                                   "ProjectionViewBuffer", resource::BufferUsage_Dynamic);
    m_pRenderer->setProjectionViewBuffer(m_pCamera);
  }

  void TearDown() override {
    m_pSystem.reset();
    if (m_pSet) m_pSet->releaseTerrainBuffers();
    m_pSet.reset();
    if (m_pGround) m_pResources->destroyDataTexture(m_pGround);
    m_pResources.reset();
    PipelineCache::clear();
    m_pColourView.reset();
    m_pDepthView.reset();
    m_pColour.reset();
    m_pDepth.reset();
    m_pRenderer.reset();
  }

  gpu::Device& device() { return *m_pDevice->getGpuDevice(); }
  gpu::Context& context() { return *m_pDevice->getContext(); }

  void makeTargets() {
    gpu::Texture2DDesc colour;
    colour.uWidth = colour.uHeight = kSize;
    colour.eFormat = gpu::Format::R8G8B8A8_UNorm;
    colour.uBindFlags = gpu::BindFlag::RenderTarget | gpu::BindFlag::ShaderResource;
    ASSERT_EQ(device().createTexture2D(colour, nullptr, m_pColour), gpu::Result::Ok);
    ASSERT_EQ(device().createRenderTargetView(m_pColour, nullptr, m_pColourView), gpu::Result::Ok);
    gpu::Texture2DDesc depth = colour;
    depth.eFormat = gpu::Format::R32_Typeless;
    depth.uBindFlags = gpu::BindFlag::DepthStencil;
    ASSERT_EQ(device().createTexture2D(depth, nullptr, m_pDepth), gpu::Result::Ok);
    gpu::DepthStencilViewDesc dsv;
    dsv.eFormat = gpu::Format::D32_Float;
    ASSERT_EQ(device().createDepthStencilView(m_pDepth, &dsv, m_pDepthView), gpu::Result::Ok);
  }

  // A flat tile at height 0 from (x0, y0), level iLevel (2 << level metres between vertices), all
  // of material 0 and white, in the slot it takes.
  int32_t addFlatTile(int32_t iX0, int32_t iY0, int iLevel) {
    const int32_t iSlot = m_pSystem->takeRenderSlot();
    TerrainSurfaceRenderSystem::TileDraw draw;
    draw.iLevel = iLevel;
    draw.iOriginX = iX0;
    draw.iOriginY = iY0;
    draw.uBaseVertex = TerrainSurfaceRenderSystem::baseVertexOf(iSlot);
    const float fSide = float(23 * (2 << iLevel));
    draw.boundsMin = Vec3(float(iX0), float(iY0), 0.0f);
    draw.boundsMax = Vec3(float(iX0) + fSide, float(iY0) + fSide, 0.0f);
    std::vector<TileVertex> vecVertices(576, TileVertex{0.0f, 0.0f, {0, 0, 0, 0}, 0xFFFFFF});
    draw.vecVertices.resize(sizeof(TileVertex) * vecVertices.size());
    std::memcpy(draw.vecVertices.data(), vecVertices.data(), draw.vecVertices.size());
    // One strip per row of quads, counter-clockwise seen from above.
    for (int r = 0; r < 23; ++r) {
      for (int k = 0; k < 24; ++k) {
        draw.vecIndices.push_back(uint16_t(draw.uBaseVertex + r * 24 + k));
        draw.vecIndices.push_back(uint16_t(draw.uBaseVertex + (r + 1) * 24 + k));
      }
      draw.vecIndices.push_back(0xFFFF);
    }
    draw.vecMaterialWords0.assign(47 * 47, 0x000000FFu); // all weight on material 0
    draw.vecMaterialWords1.assign(47 * 47, 0u);
    m_pSystem->uploadTile(iSlot, std::move(draw));
    m_pSystem->markUsed(iSlot);
    return iSlot;
  }

  // Collects the view and draws the terrain's G-buffer queue into the cleared targets.
  void drawFrame(const Mat4& view, const Mat4& projection) {
    Frustum frustum;
    Frustum::build(frustum, view, projection, kFar, kNear, float(kSize));
    m_pSet->reset();
    m_pSystem->collect(frustum, ~0ull, *m_pSet);
    gpu::RenderTargetView* pView = m_pColourView.get();
    context().setRenderTargets(1, &pView, m_pDepthView.get());
    m_pDevice->setViewport(0, 0, float(kSize), float(kSize));
    const float arrClear[4] = {0, 0, 0, 0};
    context().clearRenderTargetView(m_pColourView.get(), arrClear);
    context().clearDepthStencilView(m_pDepthView.get(), gpu::ClearFlag::Depth | gpu::ClearFlag::Stencil, 0.0f,
                                    0);
    m_pRenderer->setViewProjection(&projection[0][0], &view[0][0], kNear, kFar);
    rend::QueueDrawParams params;
    params.uQueueMask = 1ull << kTerrainGBufferQueue;
    params.uPermutation = ShaderPermutation_GBuffer;
    const uint32_t uBefore = m_pRenderer->getDrawCallCount();
    m_pRenderer->drawRenderQueue(*m_pSet, params);
    m_uDraws = m_pRenderer->getDrawCallCount() - uBefore;
  }

  // The colour target, top row first.
  std::vector<std::array<uint8_t, 4>> readColour() {
    gpu::Texture2DDesc desc = m_pColour->getDesc();
    desc.eUsage = gpu::Usage::Staging;
    desc.uBindFlags = 0;
    desc.uCpuAccessFlags = gpu::CpuAccess::Read;
    gpu::Texture2DPtr pStaging;
    EXPECT_EQ(device().createTexture2D(desc, nullptr, pStaging), gpu::Result::Ok);
    context().copyResource(pStaging.get(), m_pColour.get());
    gpu::MappedSubresource mapped;
    EXPECT_EQ(context().map(pStaging.get(), 0, gpu::MapType::Read, &mapped), gpu::Result::Ok);
    std::vector<std::array<uint8_t, 4>> vec(size_t(kSize) * kSize);
    const auto* pBytes = static_cast<const uint8_t*>(mapped.pData);
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x)
        std::memcpy(vec[size_t(y) * kSize + x].data(),
                    pBytes + size_t(kSize - 1 - y) * mapped.uRowPitch + x * 4, 4);
    context().unmap(pStaging.get(), 0);
    return vec;
  }

  static bool isGround(const std::array<uint8_t, 4>& p) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(p[size_t(c)]) - int(kGround[size_t(c)])) > 3) return false;
    return true;
  }

  TempDir m_dir;
  DirectoryManager m_directories;
  LogCapture m_log{LogCapture::Asserts::Apart};
  std::unique_ptr<rend::Renderer> m_pRenderer;
  rend::D3D11Device* m_pDevice = nullptr;
  std::unique_ptr<ResourceManager> m_pResources;
  std::unique_ptr<TerrainSurfaceRenderSystem> m_pSystem = std::make_unique<TerrainSurfaceRenderSystem>();
  TextureResource* m_pGround = nullptr;
  BufferResource* m_pCamera = nullptr;
  std::unique_ptr<rend::RenderQueueSet> m_pSet = std::make_unique<rend::RenderQueueSet>();
  gpu::Texture2DPtr m_pColour, m_pDepth;
  gpu::RenderTargetViewPtr m_pColourView;
  gpu::DepthStencilViewPtr m_pDepthView;
  uint32_t m_uDraws = 0;
};

// A 46 m flat tile seen straight down from 50 m above its centre: it covers the square of +-23 m
// at 50 m, 23 / (50 tan 30 degrees) of the half view, in the ground's colour, and nothing outside.
TEST_F(TerrainSurfaceDrawTest, AFlatTileSeenFromAboveCoversItsProjectedSquare) {
  addFlatTile(0, 0, 0);
  const Mat4 view = Mat4(glm::lookAtRH(Vec3(23, 23, 50), Vec3(23, 23, 0), Vec3(0, 1, 0)));
  drawFrame(view, reversedPerspective(60.0f));
  EXPECT_EQ(m_uDraws, 1u);
  const float fHalf = 23.0f / (50.0f * std::tan(glm::radians(30.0f))) * float(kSize) * 0.5f;
  const std::vector<std::array<uint8_t, 4>> colour = readColour();
  int iInside = 0, iInsideGround = 0, iOutsideDrawn = 0;
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) {
      const float dx = std::abs(float(x) + 0.5f - kSize * 0.5f),
                  dy = std::abs(float(y) + 0.5f - kSize * 0.5f);
      const std::array<uint8_t, 4>& p = colour[size_t(y) * kSize + x];
      if (dx < fHalf - 1.0f && dy < fHalf - 1.0f) {
        ++iInside;
        iInsideGround += isGround(p);
      } else if (dx > fHalf + 1.0f || dy > fHalf + 1.0f) {
        iOutsideDrawn += p[0] != 0 || p[1] != 0 || p[2] != 0;
      }
    }
  EXPECT_GT(iInside, 1000);
  EXPECT_EQ(iInsideGround, iInside);
  EXPECT_EQ(iOutsideDrawn, 0);
}

// From 2 m above a large tile (16 m between vertices), looking level along +y: the ground fills the
// rows below the horizon (the middle row) and none above it.
TEST_F(TerrainSurfaceDrawTest, GroundFillsTheRowsBelowTheHorizon) {
  addFlatTile(-184, 0, 3);
  const Mat4 view = Mat4(glm::lookAtRH(Vec3(0, 1, 2), Vec3(0, 100, 2), Vec3(0, 0, 1)));
  drawFrame(view, reversedPerspective(60.0f));
  const std::vector<std::array<uint8_t, 4>> colour = readColour();
  auto rowGround = [&](uint32_t y) {
    int n = 0;
    for (uint32_t x = 0; x < kSize; ++x)
      n += isGround(colour[size_t(y) * kSize + x]);
    return n;
  };
  for (uint32_t y = 0; y < kSize / 2 - 1; ++y)
    EXPECT_EQ(rowGround(y), 0) << "row " << y << " is above the horizon";
  for (uint32_t y = kSize / 2 + 2; y < kSize; ++y)
    EXPECT_EQ(rowGround(y), int(kSize)) << "row " << y << " is ground";
}

// Turned away from the tile the view collects nothing and draws nothing; turned back it draws again.
TEST_F(TerrainSurfaceDrawTest, AViewTurnedAwayCollectsNoTile) {
  addFlatTile(0, 0, 0);
  drawFrame(Mat4(glm::lookAtRH(Vec3(23, -10, 5), Vec3(23, -100, 5), Vec3(0, 0, 1))),
            reversedPerspective(60.0f));
  EXPECT_EQ(m_pSet->pTerrainTiles, nullptr);
  EXPECT_EQ(m_uDraws, 0u);
  drawFrame(Mat4(glm::lookAtRH(Vec3(23, -10, 5), Vec3(23, 23, 0), Vec3(0, 0, 1))),
            reversedPerspective(60.0f));
  EXPECT_EQ(m_uDraws, 1u);
  int iGround = 0;
  for (const std::array<uint8_t, 4>& p : readColour())
    iGround += isGround(p);
  EXPECT_GT(iGround, 100);
}

} // namespace

} // namespace terrain_surface_draw_test
