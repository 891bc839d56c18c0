// Voxel terrain on the GPU under the offscreen driver: a dug chunk's meshes go into the resource
// manager's buffers, are drawn from the render queue through the voxel terrain render system with
// the shipped shader, and are freed with their nodes; the buffer totals come back to where they
// started. A render scene whose voxel terrain slot holds a world's render view meshes the world in
// its collect and draws what each of its culling jobs sees, the jobs culled together.
#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "Resources/VoxelTerrainResources.h"
#include "core/io/DirectoryManager.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuObjects.h"
#include "renderer/RenderQueue.h"
#include "renderer/RenderScene.h"
#include "renderer/Renderer.h"
#include "renderer/VoxelTerrainRenderSystem.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_device.h"
#include "renderer/dx11/d3d11_shadercompiler.h"
#include "support/LogCapture.h"
#include "support/QueueSetMarks.h"
#include "support/TempDir.h"
#include "terrain/VoxelMesher.h"
#include "terrain/VoxelTerrainBuffers.h"
#include "terrain/VoxelTerrainOctree.h"
#include "world/VoxelTerrainManager.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

namespace voxel_terrain_draw_test {

namespace {

using terrain::Vec3i;
constexpr uint16_t kWorld = 7;
constexpr int16_t kSize = 32;

class VoxelTerrainDrawTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
    ASSERT_TRUE(DirectoryManager::addKey("$CACHE_DATA", (m_cache / "Cache").string()));
    m_pRenderer.reset(rend::createRenderer());
    ASSERT_EQ(m_pRenderer->initHeadless(kSize, kSize), rend::RendererResult::Ok);
    m_pDevice = rend::D3D11Device::getInstance();
    m_pResources = std::make_unique<ResourceManager>(2);
    registerVoxelTerrainBuffers();
    rend::registerVoxelTerrainRenderSystem();
    ASSERT_EQ(rend::ShaderCompiler::scanShaderFiles(*m_pDevice), 0);
    for (bool bLod : {false, true})
      for (bool bDepth : {false, true})
        PipelineCache::createPipeline(rend::voxelTerrainShaderDesc(bLod, bDepth));
    rend::ShaderCompiler::waitForShaders(*m_pDevice);
    PipelineCache::createLayouts();
  }

  void TearDown() override {
    m_pManager.reset();
    unregisterVoxelTerrainBuffers();
    for (int i = 0; i < 2; ++i) {
      m_arrTargetViews[i].reset();
      m_arrTargets[i].reset();
    }
    m_pCamera = nullptr;
    m_pResources.reset();
    PipelineCache::clear();
    m_pRenderer.reset();
  }

  // Ground of a 2 x 2 block of chunks whose surface lies at height 8.
  terrain::VoxelTerrainWorld& makeGround() {
    m_pManager = std::make_unique<VoxelTerrainManager>();
    m_uBaseVertexBytes = m_pResources->getTotalBufferMemory();
    m_uBaseIndexBytes = m_pResources->getTotalIndexBufferMemory();
    VoxelTerrainDescription description;
    description.min = Vec3(0.0f);
    description.max = Vec3(64.0f, 64.0f, 256.0f);
    description.voxelSetting = 32;
    m_pManager->addWorld(kWorld, nullptr, description);
    terrain::VoxelTerrainWorld& world = *m_pManager->findWorld(kWorld)->pWorld;
    world.loadAllCells();
    for (int x = 0; x < 2; ++x)
      for (int y = 0; y < 2; ++y) {
        auto pData = std::make_unique<uint8_t[]>(terrain::kVoxelChunkBytes);
        for (int i = 0; i < 17; ++i)
          for (int j = 0; j < 17; ++j)
            for (int k = 0; k < 17; ++k)
              pData[terrain::voxelIndex(i, j, k)] = uint8_t(std::clamp(32 + (8 - k) * 6, 0, 63) | 0x40);
        world.addChunk(true, false, Vec3i(x, y, 0), std::move(pData));
      }
    return world;
  }

  void meshAll(terrain::VoxelTerrainWorld& world) {
    const terrain::TransvoxelTables* pTables = terrain::getTransvoxelTables();
    ASSERT_NE(pTables, nullptr);
    while (world.getOctree().buildMeshes(*pTables, world) != 0) {
    }
  }

  // The G-buffer's first two targets (diffuse and glow, normals) and a camera looking down on the
  // block from above.
  void bindTargetAndCamera() {
    gpu::Device& device = *m_pDevice->getGpuDevice();
    gpu::Texture2DDesc desc;
    desc.uWidth = desc.uHeight = kSize;
    desc.eFormat = gpu::Format::R8G8B8A8_UNorm;
    desc.uBindFlags = gpu::BindFlag::RenderTarget | gpu::BindFlag::ShaderResource;
    gpu::RenderTargetView* arrViews[2] = {};
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(device.createTexture2D(desc, nullptr, m_arrTargets[i]), gpu::Result::Ok);
      ASSERT_EQ(device.createRenderTargetView(m_arrTargets[i], nullptr, m_arrTargetViews[i]),
                gpu::Result::Ok);
      arrViews[i] = m_arrTargetViews[i].get();
    }
    m_pDevice->getContext()->setRenderTargets(2, arrViews, nullptr);
    m_pDevice->setViewport(0, 0, float(kSize), float(kSize));
    clearTargets();
    m_pCamera =
        m_pResources->createBuffer(nullptr, sizeof(rend::CameraConstants), 4, resource::BufferType_Constant,
                                   "ProjectionViewBuffer", resource::BufferUsage_Dynamic);
    ASSERT_NE(m_pCamera, nullptr);
    m_pCamera->m_uStageFlags = 3;
    m_pRenderer->setProjectionViewBuffer(m_pCamera);
    // Looking down on x 0..64 (left to right) and y 0..32; the ground covers the left half only.
    const glm::mat4 view = glm::lookAt(glm::vec3(32.0f, 16.0f, 100.0f), glm::vec3(32.0f, 16.0f, 0.0f),
                                       glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 projection = glm::orthoRH_ZO(-32.0f, 32.0f, -16.0f, 16.0f, 1.0f, 200.0f);
    m_pRenderer->setViewProjection(glm::value_ptr(projection), glm::value_ptr(view), 1.0f, 200.0f);
  }

  void clearTargets() {
    const float arrClear[4] = {0, 0, 0, 0};
    for (const auto& pView : m_arrTargetViews)
      m_pDevice->getContext()->clearRenderTargetView(pView.get(), arrClear);
  }

  // The alpha bytes of a target, rows in order.
  std::vector<uint8_t> alphas(const std::shared_ptr<gpu::Texture2D>& pTarget) {
    gpu::Device& device = *m_pDevice->getGpuDevice();
    gpu::Texture2DDesc desc = pTarget->getDesc();
    desc.eUsage = gpu::Usage::Staging;
    desc.uBindFlags = 0;
    desc.uCpuAccessFlags = gpu::CpuAccess::Read;
    std::shared_ptr<gpu::Texture2D> pStaging;
    EXPECT_EQ(device.createTexture2D(desc, nullptr, pStaging), gpu::Result::Ok);
    gpu::Context& context = *m_pDevice->getContext();
    context.copyResource(pStaging.get(), pTarget.get());
    gpu::MappedSubresource mapped;
    std::vector<uint8_t> vecAlpha;
    if (context.map(pStaging.get(), 0, gpu::MapType::Read, &mapped) != gpu::Result::Ok) {
      ADD_FAILURE() << "map";
      return vecAlpha;
    }
    const auto* pBytes = static_cast<const uint8_t*>(mapped.pData);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        vecAlpha.push_back(pBytes[size_t(y) * mapped.uRowPitch + size_t(x) * 4 + 3]);
    context.unmap(pStaging.get(), 0);
    return vecAlpha;
  }

  // How many pixels of the left and the right half were drawn: the ground writes its normal, with
  // alpha 1, wherever it covers the normals target.
  std::pair<int, int> drawnPixels() {
    const std::vector<uint8_t> vecAlpha = alphas(m_arrTargets[1]);
    int iLeft = 0, iRight = 0;
    for (size_t i = 0; i < vecAlpha.size(); ++i)
      if (vecAlpha[i] != 0) ++(int(i % kSize) < kSize / 2 ? iLeft : iRight);
    return {iLeft, iRight};
  }
  // Pixels whose glow (the diffuse target's alpha) is not 0.
  int glowingPixels() {
    const std::vector<uint8_t> vecAlpha = alphas(m_arrTargets[0]);
    return int(std::count_if(vecAlpha.begin(), vecAlpha.end(), [](uint8_t u) { return u != 0; }));
  }

  TempDir m_cache;
  DirectoryManager m_directories;
  LogCapture m_log;
  std::unique_ptr<rend::Renderer> m_pRenderer;
  rend::D3D11Device* m_pDevice = nullptr;
  std::unique_ptr<ResourceManager> m_pResources;
  std::unique_ptr<VoxelTerrainManager> m_pManager;
  std::shared_ptr<gpu::Texture2D> m_arrTargets[2];
  std::shared_ptr<gpu::RenderTargetView> m_arrTargetViews[2];
  BufferResource* m_pCamera = nullptr;
  uint64_t m_uBaseVertexBytes = 0;
  uint64_t m_uBaseIndexBytes = 0;
};

TEST_F(VoxelTerrainDrawTest, ADugChunkIsUploadedDrawnAndFreedWithItsNode) {
  terrain::VoxelTerrainWorld& world = makeGround();
  meshAll(world);
  const terrain::VoxelTerrainNode* pLeaf = world.getLeaf(world.findChunk(Vec3i(0, 0, 0)));
  ASSERT_TRUE(pLeaf);
  const terrain::VoxelLeafRenderData& leaf = *pLeaf->m_pLeafData;
  ASSERT_TRUE(leaf.pVertexBuffer && leaf.pIndexBuffer);
  EXPECT_EQ(leaf.pVertexBuffer->getName(), "VoxelTerrainVertexBuffer");
  EXPECT_EQ(leaf.pIndexBuffer->getName(), "VoxelTerrainIndexBuffer");
  EXPECT_FALSE(leaf.pIndexBuffer->is32Bit());
  const uint64_t uLeafBytes = leaf.pVertexBuffer->getBufferSize();
  EXPECT_EQ(uLeafBytes % 16, 0u);
  const terrain::VoxelLodRenderData& level1 = *pLeaf->m_pParent->m_pLodData;
  ASSERT_NE(level1.pVertexBuffer, nullptr);
  EXPECT_EQ(level1.pVertexBuffer->getBufferSize() % 20, 0u);
  EXPECT_GT(m_pResources->getTotalBufferMemory(), m_uBaseVertexBytes);

  // A dig into the first chunk remakes its mesh in the same buffer.
  BufferResource* pVertices = leaf.pVertexBuffer;
  ASSERT_TRUE(world.queueSphereModification(Vec3f(8.0f, 8.0f, 8.0f), 5.0f, 1.0f));
  world.update();
  meshAll(world);
  EXPECT_EQ(leaf.pVertexBuffer, pVertices);
  EXPECT_NE(leaf.pVertexBuffer->getBufferSize(), uLeafBytes);

  // Drawn from the render queue into the voxel terrain's passes only: near the view the four
  // leaves with the regular pipeline, farther away the reduced mesh of their level-1 node with
  // the level-of-detail one. Either way the ground covers the left half of the target and nothing
  // else.
  bindTargetAndCamera();
  struct Case {
    const char* szName;
    Vec3f viewPosition;
    float fViewDistance;
    uint32_t uDraws;
  };
  const Case cases[] = {{"Leaves", Vec3f(16.0f), 200.0f, 4},
                        {"Level1", Vec3f(32.0f, 32.0f, 20.0f), 100.0f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    clearTargets();
    rend::RenderQueueSet set;
    const size_t uDraws = m_pManager->collectRenderItems(
        kWorld, terrain::VoxelView{c.viewPosition, c.fViewDistance, {}}, ~0ull, set);
    ASSERT_EQ(uDraws, c.uDraws);
    for (uint32_t q = 0; q < rend::kRenderQueueCount; ++q)
      EXPECT_EQ(set.bucket(q).arrListCounts[rend::QueueList_VoxelTerrain],
                (q == 1 || q == 5 || q == 12) ? c.uDraws : 0u)
          << q;
    rend::QueueDrawParams params;
    params.uQueueMask = 1ull << 5;
    params.uPermutation = 1;
    params.arrStatePresets[5] = 57; // past the table: preset 0 (no blending)
    const uint32_t uCallsBefore = m_pRenderer->getDrawCallCount();
    m_pRenderer->drawRenderQueue(set, params);
    EXPECT_EQ(m_pRenderer->getDrawCallCount() - uCallsBefore, c.uDraws);
    const auto [iLeft, iRight] = drawnPixels();
    EXPECT_GT(iLeft, kSize * kSize / 2 * 3 / 4);
    EXPECT_EQ(iRight, 0);
    EXPECT_EQ(glowingPixels(), 0) << "ground does not glow: the composition lights it";
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all().substr(0, 2000);

  // The chunks go: their leaves' buffers are freed. The world goes: every buffer is freed.
  world.unloadAllCells();
  world.update();
  EXPECT_EQ(leaf.pVertexBuffer, nullptr);
  EXPECT_EQ(leaf.pIndexBuffer, nullptr);
  m_pManager->removeWorld(kWorld);
  EXPECT_EQ(m_pResources->getTotalBufferMemory(), m_uBaseVertexBytes + sizeof(rend::CameraConstants));
  EXPECT_EQ(m_pResources->getTotalIndexBufferMemory(), m_uBaseIndexBytes);
}

// The world scene's voxel slot: collect meshes the world; of jobs culled together, the one looking
// at the ground gets its chunks in the voxel queues 1, 5 and 12 only (and draws them over the left
// half), the one looking away and the one whose mask has no voxel queue get none; an emptied slot
// draws nothing.
TEST_F(VoxelTerrainDrawTest, ASceneWithAWorldsViewInItsVoxelSlotDrawsWhatEachJobSees) {
  makeGround();
  VoxelTerrainRenderView view(kWorld);
  rend::RenderScene scene;
  scene.getVoxelTerrainSlot() = &view;
  scene.collect();
  const terrain::VoxelTerrainWorld& world = *m_pManager->findWorld(kWorld)->pWorld;
  const terrain::VoxelTerrainNode* pLeaf = world.getLeaf(world.findChunk(Vec3i(0, 0, 0)));
  ASSERT_NE(pLeaf, nullptr);
  ASSERT_NE(pLeaf->m_pLeafData, nullptr);
  EXPECT_GT(pLeaf->m_pLeafData->uIndexCount, 0u) << "meshed by the scene's collect";
  bindTargetAndCamera();
  const glm::mat4 projection = glm::orthoRH_ZO(-32.0f, 32.0f, -16.0f, 16.0f, 1.0f, 200.0f);
  const glm::mat4 down = glm::lookAt(glm::vec3(32.0f, 16.0f, 100.0f), glm::vec3(32.0f, 16.0f, 0.0f),
                                     glm::vec3(0.0f, 1.0f, 0.0f));
  const glm::mat4 away = glm::lookAt(glm::vec3(32.0f, 16.0f, 100.0f), glm::vec3(32.0f, 16.0f, 200.0f),
                                     glm::vec3(0.0f, 1.0f, 0.0f));
  struct Case {
    const char* szName;
    glm::mat4 view;
    uint64_t uMask;
    bool bSees;
  };
  const Case arrCases[] = {{"LookingDown", down, ~0ull, true},
                           {"LookingAway", away, ~0ull, false},
                           {"NoVoxelQueues", down, ~0ull & ~rend::RenderScene::kVoxelTerrainQueues, false}};
  std::array<rend::CullingJob, 3> arrJobs;
  std::array<rend::RenderQueueSet, 3> arrSets;
  for (size_t i = 0; i < arrJobs.size(); ++i) {
    Frustum::build(arrJobs[i].cullFrustum, Mat4(arrCases[i].view), Mat4(projection), 200.0f, 1.0f,
                   float(kSize));
    arrJobs[i].lodFrustum = arrJobs[i].cullFrustum;
    arrJobs[i].renderQueueMask = arrCases[i].uMask;
  }
  scene.cullJobs(arrJobs.data(), arrSets.data(), uint32_t(arrJobs.size()));
  for (size_t i = 0; i < arrJobs.size(); ++i) {
    SCOPED_TRACE(arrCases[i].szName);
    const rend::RenderQueueSet& set = arrSets[i];
    EXPECT_EQ(unmarkedFilledBuckets(set), 0u);
    const uint32_t uDraws = set.bucket(5).arrListCounts[rend::QueueList_VoxelTerrain];
    EXPECT_EQ(uDraws > 0, arrCases[i].bSees);
    for (uint32_t q = 0; q < rend::kRenderQueueCount; ++q)
      EXPECT_EQ(set.bucket(q).arrListCounts[rend::QueueList_VoxelTerrain],
                (q == 1 || q == 5 || q == 12) ? uDraws : 0u)
          << q;
  }
  // The first job's lists survived the others' collection at the same time.
  rend::QueueDrawParams params;
  params.uQueueMask = 1ull << 5;
  params.uPermutation = 1;
  params.arrStatePresets[5] = 57; // past the table: preset 0 (no blending)
  clearTargets();
  m_pRenderer->drawRenderQueue(arrSets[0], params);
  const auto [iLeft, iRight] = drawnPixels();
  EXPECT_GT(iLeft, kSize * kSize / 2 * 3 / 4);
  EXPECT_EQ(iRight, 0);
  scene.getVoxelTerrainSlot() = nullptr;
  scene.collect();
  scene.cullJobs(arrJobs.data(), arrSets.data(), 1);
  EXPECT_EQ(arrSets[0].bucket(5).arrListCounts[rend::QueueList_VoxelTerrain], 0u) << "an empty slot";
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all().substr(0, 2000);
}

// Which ground material textures a draw binds: those of the chunk's set in the G-buffer pass, the
// default set's for an id no set has, none in a depth-only pass. Bound textures are stamped with
// the previous present time.
TEST_F(VoxelTerrainDrawTest, MaterialTexturesFollowTheSetAndThePass) {
  struct Case {
    const char* szName;
    bool bDepthOnly;
    uint32_t uSetId;
    bool bKnownUsed, bDefaultUsed;
  };
  const Case cases[] = {
      {"KnownSet", false, 7, true, false},
      {"UnknownSetTakesTheDefault", false, 99, false, true},
      {"DepthOnlyBindsNothing", true, 7, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    TextureResource arrKnown[3], arrDefault[3];
    rend::VoxelTerrainDrawSource source;
    rend::VoxelMaterialTextures known;
    known.uId = 7;
    for (int i = 0; i < 3; ++i) {
      known.arrTextures[i] = &arrKnown[i];
      source.defaultSet.arrTextures[i] = &arrDefault[i];
    }
    source.vecMaterialSets.push_back(known);
    source.vecRecords.resize(1);
    rend::VoxelTerrainList list;
    list.pSource = &source;
    list.vecDraws.push_back({uint64_t(c.uSetId) << 16 | 1u << 8, 0});
    m_pRenderer->onPresented(100);
    m_pRenderer->onPresented(200);
    rend::drawVoxelTerrain(*m_pRenderer, list, c.bDepthOnly);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(arrKnown[i].getLastUse(), c.bKnownUsed ? 100u : 0u);
      EXPECT_EQ(arrDefault[i].getLastUse(), c.bDefaultUsed ? 100u : 0u);
    }
  }
}

} // namespace

} // namespace voxel_terrain_draw_test
