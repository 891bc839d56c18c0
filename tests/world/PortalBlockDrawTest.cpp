// A zoned world's blocks on the GPU under the offscreen driver: the portal render system's block
// jobs are meshed, its view's block draws become the render queue's block lists, and the block
// material draws them where the wall stands.
#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "core/ShapeGridData.h"
#include "core/io/DirectoryManager.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuObjects.h"
#include "renderer/BlockCellMesher.h"
#include "renderer/BlockRendering.h"
#include "renderer/Frustum.h"
#include "renderer/RenderQueue.h"
#include "renderer/Renderer.h"
#include "renderer/ShapeRenderQueue.h"
#include "renderer/ShapeRendering.h"
#include "renderer/TransformManager.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_device.h"
#include "renderer/dx11/d3d11_shadercompiler.h"
#include "support/LogCapture.h"
#include "support/QueueSetMarks.h"
#include "support/TempDir.h"
#include "world/PortalShapeGroup.h"
#include "world/PortalShapeRenderSystem.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>

namespace portal_block_draw_test {

namespace {

constexpr int16_t kSize = 32;

class PortalBlockDrawTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    ASSERT_TRUE(DirectoryManager::addKey("$CACHE_DATA", (m_dir / "Cache").string()));
    m_pRenderer.reset(rend::createRenderer());
    ASSERT_EQ(m_pRenderer->initHeadless(kSize, kSize), rend::RendererResult::Ok);
    m_pDevice = rend::D3D11Device::getInstance();
    m_pResources = std::make_unique<ResourceManager>(2);
    ASSERT_EQ(rend::ShaderCompiler::scanShaderFiles(*m_pDevice), 0);
    const std::string sList = (m_dir / "blocks.json").string();
    std::ofstream(sList) << R"({ "DifAsgNor": {} })";
    g_rigworkMaterialManager->loadMaterialList(MaterialCategory_Blocks, sList,
                                               "$GAME_DATA/Shaders/hlsl/main_block.glsl", 0, false, {});
    rend::ShaderCompiler::waitForShaders(*m_pDevice);
    PipelineCache::createLayouts();
    // The block renderables take the block material of their shader id.
    m_pShapes = std::make_unique<ShapeRendering>();
    ASSERT_EQ(m_pShapes->addBlockType(Uuid(), BlockRenderInfo{}), 1u); // opaque, 2x2
    m_pShapes->init();
    m_pResources->finishLoadTasks();
    // Textures bound are stamped with the previous present's time: two presents make it now.
    m_pRenderer->onPresented(int64_t(std::time(nullptr)));
    m_pRenderer->onPresented(int64_t(std::time(nullptr)));
    m_pTransforms = std::make_unique<TransformManager>();
  }
  void TearDown() override {
    m_pTargetView.reset();
    m_pTarget.reset();
    m_pShapes.reset();
    m_pTransforms.reset();
    if (g_rigworkMaterialManager) g_rigworkMaterialManager->clearMaterials();
    m_pResources.reset();
    PipelineCache::clear();
    m_pRenderer.reset();
  }

  // What the resource manager does between frames: the textures the last frame used load (the
  // headless device reports no video memory, so the streaming gets a budget of its own).
  void streamTexturesIn() {
    m_pResources->setVideoMemoryBudget(ResourceManager::computeVideoMemoryBudget(1ull << 30, 1ull << 30));
    m_pResources->setLastFrameTimestamp(uint64_t(std::time(nullptr)));
    for (int i = 0; i < 3; ++i) {
      m_pResources->update();
      m_pResources->finishLoadTasks();
    }
  }

  // How many pixels of the target were drawn (any colour: the G-buffer's alpha is the glow, 0 here).
  int drawnPixels() {
    gpu::Texture2DDesc desc = m_pTarget->getDesc();
    desc.eUsage = gpu::Usage::Staging;
    desc.uBindFlags = 0;
    desc.uCpuAccessFlags = gpu::CpuAccess::Read;
    std::shared_ptr<gpu::Texture2D> pStaging;
    EXPECT_EQ(m_pDevice->getGpuDevice()->createTexture2D(desc, nullptr, pStaging), gpu::Result::Ok);
    gpu::Context& context = *m_pDevice->getContext();
    context.copyResource(pStaging.get(), m_pTarget.get());
    gpu::MappedSubresource mapped;
    EXPECT_EQ(context.map(pStaging.get(), 0, gpu::MapType::Read, &mapped), gpu::Result::Ok);
    int iDrawn = 0;
    const auto* pBytes = static_cast<const uint8_t*>(mapped.pData);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        // The G-buffer's albedo: anything but the cleared black was drawn (alpha holds the glow).
        if (pBytes[size_t(y) * mapped.uRowPitch + size_t(x) * 4] != 0 ||
            pBytes[size_t(y) * mapped.uRowPitch + size_t(x) * 4 + 1] != 0 ||
            pBytes[size_t(y) * mapped.uRowPitch + size_t(x) * 4 + 2] != 0)
          ++iDrawn;
    context.unmap(pStaging.get(), 0);
    return iDrawn;
  }

  TempDir m_dir;
  DirectoryManager m_directories;
  LogCapture m_log{LogCapture::Asserts::Apart};
  std::unique_ptr<rend::Renderer> m_pRenderer;
  rend::D3D11Device* m_pDevice = nullptr;
  std::unique_ptr<ResourceManager> m_pResources;
  std::unique_ptr<ShapeRendering> m_pShapes;
  std::unique_ptr<TransformManager> m_pTransforms;
  std::shared_ptr<gpu::Texture2D> m_pTarget;
  std::shared_ptr<gpu::RenderTargetView> m_pTargetView;
};

TEST_F(PortalBlockDrawTest, AZonesWallIsMeshedListedAndDrawnWhereTheViewSeesIt) {
  // One 4 m zone; its chunk holds a wall of blocks at its +x side.
  ZoneTree tree;
  Zone zone;
  zone.min = Vec3i(0, 0, 0);
  zone.max = Vec3i(16, 16, 16);
  tree.vecZones = {Zone{}, zone};
  PortalShapeGroup group;
  group.setZones(&tree);
  const uint32_t uBody = group.addBody(0);
  // The body stands where its grid says: an identity transform in the first page.
  group.setTransformIndex(uBody, m_pTransforms->createTransform(1, TransformKind_Body, Mat4(1.0f)));
  m_pTransforms->uploadBuffers();
  auto pGrid = ShapeGridData::create(__FILE__, __LINE__);
  auto pCells = std::make_unique<uint32_t[]>(ShapeGridData::kChunkCells);
  for (int y = 0; y < 16; ++y)
    for (int z = 0; z < 16; ++z)
      pCells[ShapeGridData::cellIndex(15, y, z)] = 1u << 24 | 0xFF8040;
  pGrid->addChunk(Vec3i(0, 0, 0), std::move(pCells));
  group.setShapeGrid(uBody, pGrid);
  PortalShapeRenderSystem system(group);
  zoned::SkinningBuffer skinning;
  std::vector<rend::CellRebuildRecord> vecJobs;
  system.prepareFrame(skinning, vecJobs);
  ASSERT_EQ(vecJobs.size(), 1u);
  rend::runCellMeshJobs(vecJobs);

  gpu::Texture2DDesc desc;
  desc.uWidth = desc.uHeight = kSize;
  desc.eFormat = gpu::Format::R8G8B8A8_UNorm;
  desc.uBindFlags = gpu::BindFlag::RenderTarget | gpu::BindFlag::ShaderResource;
  ASSERT_EQ(m_pDevice->getGpuDevice()->createTexture2D(desc, nullptr, m_pTarget), gpu::Result::Ok);
  ASSERT_EQ(m_pDevice->getGpuDevice()->createRenderTargetView(m_pTarget, nullptr, m_pTargetView),
            gpu::Result::Ok);
  gpu::RenderTargetView* pView = m_pTargetView.get();
  m_pDevice->getContext()->setRenderTargets(1, &pView, nullptr);
  m_pDevice->setViewport(0, 0, float(kSize), float(kSize));
  BufferResource* pCamera =
      m_pResources->createBuffer(nullptr, sizeof(rend::CameraConstants), 4, resource::BufferType_Constant,
                                 "ProjectionViewBuffer", resource::BufferUsage_Dynamic);
  ASSERT_NE(pCamera, nullptr);
  m_pRenderer->setProjectionViewBuffer(pCamera);

  struct Case {
    const char* szName;
    Vec3 eye, target;
    bool bDrawn;
  };
  // From inside the zone, facing the wall, it fills the view; from outside, facing away, its chunk
  // is culled and nothing is listed or drawn.
  const Case cases[] = {{"FacingTheWall", Vec3(1.0f, 2.0f, 2.0f), Vec3(10.0f, 2.0f, 2.0f), true},
                        {"FacingAway", Vec3(-6.0f, 2.0f, 2.0f), Vec3(-20.0f, 2.0f, 2.0f), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    const float arrClear[4] = {0, 0, 0, 0};
    m_pDevice->getContext()->clearRenderTargetView(m_pTargetView.get(), arrClear);
    const Mat4 view = glm::lookAtRH(c.eye, c.target, Vec3(0, 0, 1));
    const Mat4 projection = glm::perspectiveRH_ZO(glm::radians(60.0f), 1.0f, 0.05f, 100.0f);
    m_pRenderer->setViewProjection(&projection[0][0], &view[0][0], 0.05f, 100.0f);
    Frustum frustum;
    Frustum::build(frustum, view, projection, 100.0f, 0.05f, float(kSize));
    zoned::ViewResult result;
    system.collect(frustum, ~0ull, result, 0);
    auto pSet = std::make_unique<rend::RenderQueueSet>();
    rend::RenderQueueSet& set = *pSet;
    system.fillBlockQueues(result, set);
    rend::mergeShapeStreams(set, ~0ull);
    EXPECT_EQ(unmarkedFilledBuckets(set), 0u);
    EXPECT_EQ(set.bucket(1).shapes.vecBlockDrawCalls.size(), c.bDrawn ? 1u : 0u);
    EXPECT_EQ(set.bucket(9).shapes.vecBlockDrawCalls.size(), c.bDrawn ? 1u : 0u);
    rend::QueueDrawParams params;
    params.uQueueMask = 1ull << 1;
    params.uPermutation = ShaderPermutation_GBuffer;
    params.uQuality = 2;
    params.arrStatePresets[1] = 57; // no blending, no culling
    const uint32_t uCalls = m_pRenderer->getDrawCallCount();
    m_pRenderer->drawRenderQueue(set, params);
    EXPECT_EQ(m_pRenderer->getDrawCallCount() - uCalls, c.bDrawn ? 1u : 0u);
    if (c.bDrawn) {
      // The block textures the draw used stream in before the next frame, which shows them.
      streamTexturesIn();
      m_pDevice->getContext()->clearRenderTargetView(m_pTargetView.get(), arrClear);
      m_pRenderer->drawRenderQueue(set, params);
    }
    if (c.bDrawn)
      EXPECT_GT(drawnPixels(), kSize * kSize * 3 / 4);
    else
      EXPECT_EQ(drawnPixels(), 0);
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all().substr(0, 2000);
  group.removeBody(uBody);
}

} // namespace

} // namespace portal_block_draw_test
