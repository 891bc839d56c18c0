// Blocks drawn by the shape render systems, read back from the GPU: a body's block grid meshed
// through the dynamic shape render system's update, culled and collected into a job's render
// queues, merged and drawn by the render queue in the G-buffer pass with the game's own block
// material and program. The pixels it covers and their depth are those its projection predicts;
// what lies behind the camera is culled (the system's counters say so) and draws nothing.
#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "core/ShapeGridData.h"
#include "core/io/DirectoryManager.h"
#include "platform/concurrency/Parallel.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuShader.h"
#include "renderer/BlockCellMesher.h"
#include "renderer/BlockVertexStore.h"
#include "renderer/CreationRendering.h"
#include "renderer/CullingJob.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/Frustum.h"
#include "renderer/RenderQueue.h"
#include "renderer/RenderableUtil.h"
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
#include "visualization/GhostCollection.h"
#include "visualization/VisualizationShapeRenderSystem.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <json/value.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace shape_draw_test {

namespace {

constexpr uint32_t kSize = 64;
constexpr float kNear = 0.05f, kFar = 100.0f;
// The G-buffer queues: blocks in 9, the other shapes in 10.
constexpr uint32_t kGBufferQueue = 9, kShapesGBufferQueue = 10;

// A perspective that puts the near plane at depth 1 and the far plane at depth 0.
Mat4 reversedPerspective(float fFovDegrees) {
  return Mat4(glm::perspectiveRH_ZO(glm::radians(fFovDegrees), 1.0f, kFar, kNear));
}

class ShapeDrawTest : public ::testing::Test {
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
    g_rigworkMaterialManager->loadMaterialList(MaterialCategory_Blocks,
                                               "$GAME_DATA/Render/Materials/block_materials.json",
                                               "$GAME_DATA/Shaders/hlsl/main_block.glsl", 0, false, {});
    g_rigworkMaterialManager->loadMaterialList(MaterialCategory_Parts,
                                               "$GAME_DATA/Render/Materials/part_materials.json",
                                               "$GAME_DATA/Shaders/hlsl/main_part.glsl", 0, false, {});
    g_rigworkMaterialManager->loadMaterialList(MaterialCategory_Slants,
                                               "$GAME_DATA/Render/Materials/slant_materials.json",
                                               "$GAME_DATA/Shaders/hlsl/main_slant.glsl", 0, false, {});
    rend::ShaderCompiler::waitForShaders(*m_pDevice);
    PipelineCache::createLayouts();
    ASSERT_FALSE(g_rigworkMaterialManager->hasError());
    m_pTransforms = std::make_unique<TransformManager>();
    // One opaque block type of the default textures, tiling 1.
    m_pShapes = std::make_unique<ShapeRendering>();
    BlockRenderInfo info;
    info.m_uTiling = 1;
    info.m_sDif = "$GAME_DATA/Textures/white.png";
    m_uBlockType = m_pShapes->addBlockType(Uuid(), info);
    // Slants: a white slope whose block-like faces take that block type.
    ShapeRenderingSource source;
    source.fnSlantInfo = [](const Uuid&) {
      SlantRenderInfo slant;
      slant.vecTextures = {"$GAME_DATA/Textures/white.png", "$GAME_DATA/Textures/white.png"};
      return slant;
    };
    source.fnBlockTypeIndex = [this](const Uuid&) { return m_uBlockType; };
    // Parts: a white box of 1 x 0.5 x 0.25 m centred on the part's origin.
    ASSERT_TRUE(DirectoryManager::addKey("$TEST_DATA", m_dir.path().string()));
    std::ofstream(m_dir / "box.obj") << boxObj(Vec3(0.5f, 0.25f, 0.125f));
    source.fnLoadPartRenderable = [](const Uuid&, int32_t) {
      Json::Value root;
      Json::Value& lod = root["lodList"].append(Json::Value(Json::objectValue));
      lod["mesh"] = "$TEST_DATA/box.obj";
      Json::Value& subMesh = lod["subMeshList"].append(Json::Value(Json::objectValue));
      subMesh["material"] = "Dif";
      subMesh["textureList"].append("$GAME_DATA/Textures/white.png");
      return RenderableUtil::parseRenderable(
          root, rend::RenderableLoadOptions{MaterialCategory_Parts, false, false}, "box part");
    };
    m_pShapes->setSource(std::move(source));
    m_pShapes->init();
    m_pResources->finishLoadTasks();
    makeTargets();
    m_pCamera =
        m_pResources->createBuffer(nullptr, sizeof(rend::CameraConstants), 4, resource::BufferType_Constant,
                                   "ProjectionViewBuffer", resource::BufferUsage_Dynamic);
    m_pRenderer->setProjectionViewBuffer(m_pCamera);
    m_pSystem = std::make_unique<rend::DynamicShapeRenderSystem>(m_group);
    m_pSet = std::make_unique<rend::RenderQueueSet>();
    // Textures bound are stamped with the previous present's time: two presents make it now.
    m_pRenderer->onPresented(int64_t(std::time(nullptr)));
    m_pRenderer->onPresented(int64_t(std::time(nullptr)));
  }

  void TearDown() override {
    m_pSystem.reset();
    m_group.clear();
    m_pSet.reset();
    m_pShapes.reset();
    m_pTransforms.reset();
    m_vecViews.clear();
    m_vecTextures.clear();
    m_pCopyPipeline.reset();
    m_vecPrograms.clear();
    m_pColourView.reset();
    m_pDepthView.reset();
    m_pDepthResource.reset();
    m_pColour.reset();
    m_pDepth.reset();
    if (g_rigworkMaterialManager) g_rigworkMaterialManager->clearMaterials();
    m_pResources.reset();
    PipelineCache::clear();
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
    depth.uBindFlags = gpu::BindFlag::DepthStencil | gpu::BindFlag::ShaderResource;
    ASSERT_EQ(device().createTexture2D(depth, nullptr, m_pDepth), gpu::Result::Ok);
    gpu::DepthStencilViewDesc dsv;
    dsv.eFormat = gpu::Format::D32_Float;
    ASSERT_EQ(device().createDepthStencilView(m_pDepth, &dsv, m_pDepthView), gpu::Result::Ok);
    ASSERT_EQ(device().createShaderResourceView(m_pDepth, nullptr, m_pDepthResource), gpu::Result::Ok);
  }

  // The cells of a body's collection with vertices in any of their arrays.
  static uint32_t cellsWithVertices(const rend::BlockCollection& blocks) {
    uint32_t uCells = 0;
    for (uint32_t k = 0; k < blocks.m_uCount; ++k) {
      bool bAny = false;
      for (uint32_t s = 0; s < rend::kBlockShaderIdCount; ++s)
        bAny = bAny || blocks.m_pCellBlocks[k][s].m_uCount != 0;
      uCells += bAny ? 1 : 0;
    }
    return uCells;
  }

  // A body of one block at grid cell cell, moved by translation; its body id.
  uint32_t addBlockBody(const Vec3i& cell, const Vec3& translation, uint32_t uColour = 0x3060C0) {
    const uint32_t uBody = m_group.addBody(rend::BodyKind_Plain);
    auto pGrid = ShapeGridData::create(__FILE__, __LINE__);
    pGrid->addBlock(m_uBlockType, cell, Vec3i(1, 1, 1), uColour);
    m_group.setShapeGrid(uBody, pGrid);
    const uint32_t uTransform = m_pTransforms->createTransform(
        m_uNextObject++, TransformKind_Body, Mat4(glm::translate(glm::mat4(1.0f), translation)));
    m_group.setTransformIndex(uBody, uTransform);
    return uBody;
  }

  // An OBJ box of the half extents, centred on the origin, with outward normals.
  static std::string boxObj(const Vec3& h) {
    std::ostringstream out;
    for (int i = 0; i < 8; ++i)
      out << "v " << ((i & 1) ? h.x : -h.x) << " " << ((i & 2) ? h.y : -h.y) << " " << ((i & 4) ? h.z : -h.z)
          << "\n";
    out << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    out << "vn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\nvn 0 0 -1\nvn 0 0 1\n";
    // Each face's corners counter-clockwise seen from outside (1-based vertex indices).
    const int arrFaces[6][4] = {{1, 5, 7, 3}, {2, 4, 8, 6}, {1, 2, 6, 5},
                                {3, 7, 8, 4}, {1, 3, 4, 2}, {5, 6, 8, 7}};
    for (int f = 0; f < 6; ++f) {
      const int* q = arrFaces[f];
      out << "f " << q[0] << "/1/" << f + 1 << " " << q[1] << "/2/" << f + 1 << " " << q[2] << "/3/" << f + 1
          << "\n";
      out << "f " << q[0] << "/1/" << f + 1 << " " << q[2] << "/3/" << f + 1 << " " << q[3] << "/4/" << f + 1
          << "\n";
    }
    return out.str();
  }

  // A body moved by translation with one part at position (body space), turned by rotation.
  uint64_t addPartBody(const Vec3& translation, const Vec3& position, const Quat& rotation,
                       uint32_t uColour) {
    const uint32_t uBody = m_group.addBody(rend::BodyKind_Plain);
    m_group.setTransformIndex(
        uBody, m_pTransforms->createTransform(m_uNextObject++, TransformKind_Body,
                                              Mat4(glm::translate(glm::mat4(1.0f), translation))));
    rend::PartDesc desc;
    desc.uuid = Uuid::fromString("9a470000-0000-4000-8000-000000000002");
    desc.position = position;
    desc.rotation = rotation;
    desc.uColor = uColour;
    const uint64_t uShape = m_group.addShape(desc, uBody);
    m_group.setPartDesc(uShape, desc);
    return uShape;
  }

  // A body at the origin with one slant of the size centred on position; the slant's shape id.
  uint64_t addSlantBody(const Vec3& position, const Vec3& size, uint32_t uColour) {
    const uint32_t uBody = m_group.addBody(rend::BodyKind_Plain);
    m_group.setTransformIndex(
        uBody, m_pTransforms->createTransform(m_uNextObject++, TransformKind_Body, Mat4(1.0f)));
    rend::PartDesc desc;
    desc.uuid = Uuid::fromString("5a1e0000-0000-4000-8000-000000000001");
    desc.position = position;
    desc.size = size;
    desc.uColor = uColour;
    desc.uKindFlags = rend::PartDesc::kFlagSlant;
    const uint64_t uShape = m_group.addShape(desc, uBody);
    m_group.setPartDesc(uShape, desc);
    return uShape;
  }

  // One frame of the system: update, mesh the listed cells, collect the view, merge, and draw the
  // G-buffer queue into the cleared targets. The first frame also streams in the block textures it
  // used and draws again.
  void drawFrame(const Mat4& view, const Mat4& projection) {
    drawOnce(view, projection);
    if (m_bStreamed || m_uDraws == 0) return;
    m_bStreamed = true;
    streamTexturesIn();
    drawOnce(view, projection);
  }
  // A frame's update of the systems in order (their cells' bodies and bounds), the cells' meshes
  // built and the transforms uploaded.
  void updateAndMesh(std::initializer_list<rend::ShapeRenderSystem*> systems) {
    std::vector<rend::CellRebuildRecord> vecRebuild;
    rend::BoneBuffer bones;
    bones.resetForFrame();
    for (rend::ShapeRenderSystem* pSystem : systems)
      pSystem->update(bones, vecRebuild);
    bones.unmapCurrent();
    rend::runCellMeshJobs(vecRebuild);
    m_pTransforms->uploadBuffers();
  }
  // The system culled for the view into the emptied set, for the queues of uQueueMask.
  rend::CullingJob collectInto(rend::ShapeRenderSystem& system, const Mat4& view, const Mat4& projection,
                               uint64_t uQueueMask = ~0ull) {
    rend::CullingJob job;
    Frustum::build(job.cullFrustum, view, projection, kFar, kNear, float(kSize));
    job.lodFrustum = job.cullFrustum;
    job.renderQueueMask = uQueueMask;
    m_pSet->reset();
    system.collect(job, 0, *m_pSet);
    return job;
  }

  void drawOnce(const Mat4& view, const Mat4& projection) {
    updateAndMesh({m_pSystem.get()});
    m_pSystem->setEnabled(true);
    const rend::CullingJob job = collectInto(*m_pSystem, view, projection);
    rend::mergeShapeStreams(*m_pSet, job.renderQueueMask);
    EXPECT_EQ(unmarkedFilledBuckets(*m_pSet), 0u);

    gpu::RenderTargetView* pView = m_pColourView.get();
    context().setRenderTargets(1, &pView, m_pDepthView.get());
    m_pDevice->setViewport(0, 0, float(kSize), float(kSize));
    const float arrClear[4] = {0, 0, 0, 0};
    context().clearRenderTargetView(m_pColourView.get(), arrClear);
    context().clearDepthStencilView(m_pDepthView.get(), gpu::ClearFlag::Depth | gpu::ClearFlag::Stencil, 0.0f,
                                    0);
    m_pRenderer->setViewProjection(&projection[0][0], &view[0][0], kNear, kFar);
    rend::QueueDrawParams params;
    params.uQueueMask = (1ull << kGBufferQueue) | (1ull << kShapesGBufferQueue);
    params.uPermutation = ShaderPermutation_GBuffer;
    params.uQuality = 2;
    m_uDrawsBefore = m_pRenderer->getDrawCallCount();
    m_pRenderer->drawRenderQueue(*m_pSet, params);
    m_uDraws = m_pRenderer->getDrawCallCount() - m_uDrawsBefore;
  }

  // What the resource manager does between frames: the textures used by the last frame load.
  void streamTexturesIn() {
    // The headless device reports no video memory: give the streaming a budget of its own.
    m_pResources->setVideoMemoryBudget(ResourceManager::computeVideoMemoryBudget(1ull << 30, 1ull << 30));
    const int64_t iNow = int64_t(std::time(nullptr));
    m_pResources->setLastFrameTimestamp(uint64_t(iNow));
    for (int i = 0; i < 3; ++i) {
      m_pResources->update();
      m_pResources->finishLoadTasks();
    }
  }

  // The G-buffer's first target, top row first.
  std::vector<std::array<uint8_t, 4>> readColour() { return read(m_pColour); }
  std::array<uint8_t, 4> centrePixel() { return readColour()[size_t(kSize / 2) * kSize + kSize / 2]; }
  std::array<int, 3> centreColour() {
    const std::array<uint8_t, 4> p = centrePixel();
    return {p[0], p[1], p[2]};
  }
  // The G-buffer queue's blocks drawn again, as the frame's G-buffer pass draws them.
  static rend::QueueDrawParams gBufferParams() {
    rend::QueueDrawParams params;
    params.uQueueMask = 1ull << kGBufferQueue;
    params.uPermutation = ShaderPermutation_GBuffer;
    params.uQuality = 2;
    return params;
  }

  // The depth target's values, top row first: copied as bits into a colour target by a full-screen
  // pass, then read back.
  std::vector<float> readDepth() {
    if (!m_pCopyPipeline) {
      m_vecPrograms.push_back(std::make_unique<rend::D3D11ShaderProgram>());
      rend::D3D11ShaderProgram& program = *m_vecPrograms.back();
      program.m_pVertexCode = compile(gpu::ShaderStage::Vertex, R"(#version 450
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  gl_Position = vec4(p * 2.0 - 1.0, 0.5, 1.0);
})");
      program.m_pPixelCode = compile(gpu::ShaderStage::Pixel, R"(#version 450
layout(binding = 0) uniform sampler2D depth;
layout(location = 0) out vec4 colour;
void main() {
  uint bits = floatBitsToUint(texelFetch(depth, ivec2(gl_FragCoord.xy), 0).r);
  colour = vec4(uvec4(bits, bits >> 8, bits >> 16, bits >> 24) & 255u) / 255.0;
})");
      EXPECT_EQ(device().createVertexShader(*program.m_pVertexCode, program.m_pVertexShader),
                gpu::Result::Ok);
      EXPECT_EQ(device().createPixelShader(*program.m_pPixelCode, program.m_pPixelShader), gpu::Result::Ok);
      m_pCopyPipeline = std::make_unique<Pipeline>();
      m_pCopyPipeline->desc.sVertexShader = "vs";
      m_pCopyPipeline->desc.sPixelShader = "ps";
      m_pCopyPipeline->pProgram = &program;
    }
    gpu::Texture2DDesc desc;
    desc.uWidth = desc.uHeight = kSize;
    desc.eFormat = gpu::Format::R8G8B8A8_UNorm;
    desc.uBindFlags = gpu::BindFlag::RenderTarget;
    gpu::Texture2DPtr pBits;
    gpu::RenderTargetViewPtr pBitsView;
    EXPECT_EQ(device().createTexture2D(desc, nullptr, pBits), gpu::Result::Ok);
    EXPECT_EQ(device().createRenderTargetView(pBits, nullptr, pBitsView), gpu::Result::Ok);
    gpu::RenderTargetView* pView = pBitsView.get();
    context().setRenderTargets(1, &pView, nullptr);
    gpu::ShaderResourceView* pDepth = m_pDepthResource.get();
    context().setPixelShaderResources(0, 1, &pDepth);
    m_pRenderer->drawFullscreen(m_pCopyPipeline.get(), 1, 0, 0);
    gpu::ShaderResourceView* pNone = nullptr;
    context().setPixelShaderResources(0, 1, &pNone);
    std::vector<float> vec;
    for (const std::array<uint8_t, 4>& p : read(pBits)) {
      const uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
      float f;
      std::memcpy(&f, &u, 4);
      vec.push_back(f);
    }
    return vec;
  }

  std::shared_ptr<gpu::ShaderBlob> compile(gpu::ShaderStage eStage, const std::string& sSource) {
    gpu::ShaderCompileRequest request;
    request.sSource = sSource;
    request.sFileName = "test.glsl";
    request.eStage = eStage;
    auto pBlob = std::make_shared<gpu::ShaderBlob>();
    std::string sErrors;
    EXPECT_EQ(gpu::compileShader(device(), request, *pBlob, &sErrors), gpu::Result::Ok) << sErrors;
    return pBlob;
  }

  std::vector<std::array<uint8_t, 4>> read(const gpu::Texture2DPtr& pTexture) {
    gpu::Texture2DDesc desc = pTexture->getDesc();
    desc.eUsage = gpu::Usage::Staging;
    desc.uBindFlags = 0;
    desc.uCpuAccessFlags = gpu::CpuAccess::Read;
    gpu::Texture2DPtr pStaging;
    EXPECT_EQ(device().createTexture2D(desc, nullptr, pStaging), gpu::Result::Ok);
    context().copyResource(pStaging.get(), pTexture.get());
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

  TempDir m_dir;
  DirectoryManager m_directories;
  LogCapture m_log{LogCapture::Asserts::Apart};
  std::unique_ptr<rend::Renderer> m_pRenderer;
  rend::D3D11Device* m_pDevice = nullptr;
  std::unique_ptr<ResourceManager> m_pResources;
  std::unique_ptr<TransformManager> m_pTransforms;
  std::unique_ptr<ShapeRendering> m_pShapes;
  uint32_t m_uBlockType = 0;
  uint32_t m_uNextObject = 100;
  BufferResource* m_pCamera = nullptr;
  rend::DynamicShapeGroup m_group;
  std::unique_ptr<rend::DynamicShapeRenderSystem> m_pSystem;
  std::unique_ptr<rend::RenderQueueSet> m_pSet;
  gpu::Texture2DPtr m_pColour, m_pDepth;
  gpu::RenderTargetViewPtr m_pColourView;
  gpu::DepthStencilViewPtr m_pDepthView;
  gpu::ShaderResourceViewPtr m_pDepthResource;
  std::vector<std::unique_ptr<rend::D3D11ShaderProgram>> m_vecPrograms;
  std::unique_ptr<Pipeline> m_pCopyPipeline;
  std::vector<gpu::RenderTargetViewPtr> m_vecViews;
  std::vector<gpu::Texture2DPtr> m_vecTextures;
  uint32_t m_uDrawsBefore = 0, m_uDraws = 0;
  bool m_bStreamed = false;
};

// One block of a known colour, 1 m in front of the camera, centred on its axis: the pixels of its
// front face's projection are covered in the block's colour and none outside them, and their depth
// is the depth of the face's plane.
TEST_F(ShapeDrawTest, ABlockCoversThePixelsOfItsProjectionAtItsDepth) {
  // The block spans x and z from -0.125 to 0.125 and y from 0 to 0.25.
  const uint32_t uBody =
      addBlockBody(Vec3i(0, 0, 0), Vec3(-0.125f, 0.0f, -0.125f), 0xC06030); // red 0x30, green 0x60, blue 0xC0
  const Mat4 view = Mat4(glm::lookAtRH(Vec3(0, -1, 0), Vec3(0, 0, 0), Vec3(0, 0, 1)));
  const Mat4 projection = reversedPerspective(60.0f);
  drawFrame(view, projection);
  EXPECT_EQ(m_uDraws, 1u) << "one draw of the block's cell";
  EXPECT_EQ(m_pSystem->getFrameCounters().uBodies.load(), 1u);
  // The grid holds the block's cell and the seven cells beside it that a block at a cell's corner
  // makes; all of them are near enough to be seen, but only the block's cell has faces to draw, and
  // only it is listed.
  EXPECT_EQ(m_group.m_bodies.m_vecBlockCollections[uBody & 0x7FFFFFu]->m_uCount, 8u);
  EXPECT_EQ(m_pSystem->getFrameCounters().uCells.load(), 1u);

  // The front face at 1 m: half its side (0.125) over tan 30 degrees, in pixels from the centre.
  const float fHalf = 0.125f / std::tan(glm::radians(30.0f)) * float(kSize) * 0.5f;
  const std::vector<std::array<uint8_t, 4>> colour = readColour();
  const std::vector<float> depth = readDepth();
  const Vec4 clip = glm::mat4(projection) * Vec4(0.0f, 0.0f, -1.0f, 1.0f);
  const float fFaceDepth = clip.z / clip.w;
  int iInside = 0, iInsideCovered = 0, iOutsideCovered = 0;
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      const float dx = std::fabs(float(x) + 0.5f - kSize * 0.5f),
                  dy = std::fabs(float(y) + 0.5f - kSize * 0.5f);
      const std::array<uint8_t, 4>& p = colour[size_t(y) * kSize + x];
      const bool bCovered = p[0] != 0 || p[1] != 0 || p[2] != 0;
      // A pixel within a texel of the edge may go either way on the rasteriser.
      if (dx < fHalf - 1.0f && dy < fHalf - 1.0f) {
        ++iInside;
        iInsideCovered += bCovered ? 1 : 0;
        if (bCovered) {
          EXPECT_NEAR(p[0], 0x30, 3) << x << "," << y;
          EXPECT_NEAR(p[1], 0x60, 3);
          EXPECT_NEAR(p[2], 0xC0, 3);
          EXPECT_NEAR(depth[size_t(y) * kSize + x], fFaceDepth, 1e-5f) << x << "," << y;
        }
      } else if (dx > fHalf + 1.0f || dy > fHalf + 1.0f) {
        iOutsideCovered += bCovered ? 1 : 0;
        EXPECT_EQ(depth[size_t(y) * kSize + x], 0.0f) << "the cleared depth outside";
      }
    }
  }
  EXPECT_GT(iInside, 100);
  EXPECT_EQ(iInsideCovered, iInside);
  EXPECT_EQ(iOutsideCovered, 0);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// Frames of two bodies, each block in a page of its own: a body whose transform moves between
// frames is drawn where it now is, one that stays is drawn where it was, and only a page with a
// changed matrix is written again (a page left unwritten would draw the moved block where it was).
TEST_F(ShapeDrawTest, AMovedBodyIsDrawnWhereItNowIsAndOnlyItsChangedPageIsWrittenAgain) {
  addBlockBody(Vec3i(0, 0, 0), Vec3(-0.125f, 0.0f, -0.125f), 0xC06030);
  const uint32_t uMoved = m_pTransforms->getTransformIndex(m_uNextObject - 1, TransformKind_Body);
  // The second body's transform in the next page, holding a block above the first.
  constexpr uint32_t kPage = TransformManager::kMatricesPerBuffer;
  while (m_pTransforms->allocateIndex() / kPage == uMoved / kPage) {
  }
  addBlockBody(Vec3i(0, 0, 0), Vec3(-0.125f, 0.0f, 0.2f), 0x30C060);
  const uint32_t uStill = m_pTransforms->getTransformIndex(m_uNextObject - 1, TransformKind_Body);
  ASSERT_NE(uMoved / kPage, uStill / kPage);
  const Mat4 view = Mat4(glm::lookAtRH(Vec3(0, -1, 0), Vec3(0, 0, 0), Vec3(0, 0, 1)));
  const Mat4 projection = reversedPerspective(60.0f);
  // The mean column of the pixels of a colour (its green byte tells the two apart), -1 if none.
  auto meanColumn = [&](uint8_t uGreen) {
    const std::vector<std::array<uint8_t, 4>> colour = readColour();
    double dSum = 0.0;
    int iCount = 0;
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x)
        if (std::abs(int(colour[size_t(y) * kSize + x][1]) - int(uGreen)) <= 3) {
          dSum += x;
          ++iCount;
        }
    return iCount > 50 ? dSum / iCount : -1.0;
  };
  drawFrame(view, projection);
  const double dMovedBefore = meanColumn(0x60), dStillBefore = meanColumn(0xC0);
  ASSERT_GT(dMovedBefore, 0.0);
  ASSERT_GT(dStillBefore, 0.0);
  EXPECT_NEAR(dMovedBefore, kSize * 0.5, 2.0);
  // Nothing moved: no page is written.
  EXPECT_EQ(m_pTransforms->uploadBuffers(), 0u);
  // The same matrix again is no change either.
  m_pTransforms->setTransform(uStill, m_pTransforms->getMatrix(uStill));
  EXPECT_EQ(m_pTransforms->uploadBuffers(), 0u);

  // 0.2 m to the right at 1 m: a fifth of a metre over tan 30 degrees, in half-widths of the view.
  m_pTransforms->setTransform(uMoved,
                              Mat4(glm::translate(glm::mat4(1.0f), glm::vec3(0.075f, 0.0f, -0.125f))));
  drawOnce(view, projection);
  const double dShift = 0.2 / std::tan(glm::radians(30.0)) * kSize * 0.5;
  EXPECT_NEAR(meanColumn(0x60), dMovedBefore + dShift, 2.0);
  EXPECT_NEAR(meanColumn(0xC0), dStillBefore, 0.5);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// A slant of 2 x 1 x 1 blocks, its slope rising from its -y edge at the bottom to its +y edge at
// the top, seen straight down through an orthographic camera: the slope covers the 0.5 x 0.25 m
// footprint and its depth rises with y as the slope does; seen from -x, its side is the
// triangle below the slope, drawn with the block material of its block type. Two draws a frame:
// the slope's and the block-like faces'.
TEST_F(ShapeDrawTest, ASlantIsShapedByItsSizeAndDrawsItsSlopeAndItsBlockFaces) {
  addSlantBody(Vec3(0.0f), Vec3(2.0f, 1.0f, 1.0f), 0x50A0F0); // red 0xF0, green 0xA0, blue 0x50 on screen
  // One metre of the view is kSize pixels; near 0.5 m and far 1.5 m from the camera 1 m away.
  const float fHalfView = 0.5f;
  const Mat4 projection = Mat4(glm::orthoRH_ZO(-fHalfView, fHalfView, -fHalfView, fHalfView, 1.5f, 0.5f));
  const float fPixelsPerMetre = float(kSize) / (2.0f * fHalfView);
  struct Case {
    const char* szName;
    Vec3 eye, up;
    // Whether a point of the view plane (right, up in metres from the centre) is covered, and at
    // what distance from the camera; bCertain false near an edge (the rasteriser may go either way).
    std::function<bool(float, float, bool&, float&)> fnCovered;
  };
  const float fMargin = 1.5f / fPixelsPerMetre;
  const Case arrCases[] = {
      {"FromAbove", Vec3(0, 0, 1), Vec3(0, 1, 0),
       [&](float u, float v, bool& bCertain, float& fDistance) {
         // right = +x, up = +y; the slope's height is z = y.
         bCertain = std::fabs(std::fabs(u) - 0.25f) > fMargin && std::fabs(std::fabs(v) - 0.125f) > fMargin;
         fDistance = 1.0f - v;
         return std::fabs(u) < 0.25f && std::fabs(v) < 0.125f;
       }},
      {"FromTheSide", Vec3(-1, 0, 0), Vec3(0, 0, 1),
       [&](float u, float v, bool& bCertain, float& fDistance) {
         // right = -y, up = +z; the side face (x = -0.25) is the triangle z <= y of the square.
         const float y = -u, z = v;
         bCertain = std::fabs(std::fabs(y) - 0.125f) > fMargin &&
                    std::fabs(std::fabs(z) - 0.125f) > fMargin && std::fabs(z - y) > fMargin * 1.5f;
         fDistance = 0.75f;
         return std::fabs(y) < 0.125f && std::fabs(z) < 0.125f && z < y;
       }},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    drawFrame(Mat4(glm::lookAtRH(c.eye, Vec3(0.0f), c.up)), projection);
    EXPECT_EQ(m_uDraws, 2u) << "the slope and the block-like faces";
    EXPECT_EQ(m_pSystem->getFrameCounters().uSlants.load(), 1u);
    const std::vector<std::array<uint8_t, 4>> colour = readColour();
    const std::vector<float> depth = readDepth();
    int iCertain = 0, iWrong = 0, iCovered = 0;
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        // Rows are read top row first.
        const float u = (float(x) + 0.5f) / fPixelsPerMetre - fHalfView;
        const float v = fHalfView - (float(y) + 0.5f) / fPixelsPerMetre;
        bool bCertain = false;
        float fDistance = 0.0f;
        const bool bExpected = c.fnCovered(u, v, bCertain, fDistance);
        const std::array<uint8_t, 4>& p = colour[size_t(y) * kSize + x];
        const bool bCovered = (p[0] | p[1] | p[2]) != 0;
        if (!bCertain) continue;
        ++iCertain;
        if (bCovered != bExpected) {
          ++iWrong;
          continue;
        }
        if (!bCovered) continue;
        ++iCovered;
        EXPECT_NEAR(p[0], 0xF0, 3) << x << "," << y;
        EXPECT_NEAR(p[1], 0xA0, 3) << x << "," << y;
        EXPECT_NEAR(p[2], 0x50, 3) << x << "," << y;
        const Vec4 clip = glm::mat4(projection) * Vec4(0.0f, 0.0f, -fDistance, 1.0f);
        EXPECT_NEAR(depth[size_t(y) * kSize + x], clip.z / clip.w, 2e-3f) << x << "," << y;
      }
    }
    EXPECT_GT(iCertain, int(kSize * kSize) / 2);
    EXPECT_GT(iCovered, 30);
    EXPECT_EQ(iWrong, 0);
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// A part is placed by its packed instance: its position in eighths of a metre and its rotation
// code in the body's space, then the body's transform. A box of 1 x 0.5 x 0.25 m seen from -y
// through an orthographic camera covers its extents in x and z, turned a quarter about z it shows
// its 0.5 m side instead, and its depth is that of its near face.
TEST_F(ShapeDrawTest, APartIsPlacedAndTurnedByItsPackedInstanceInItsBody) {
  const float fHalfView = 1.0f;
  const Mat4 projection = Mat4(glm::orthoRH_ZO(-fHalfView, fHalfView, -fHalfView, fHalfView, 3.0f, 1.0f));
  const Mat4 view = Mat4(glm::lookAtRH(Vec3(0, -2, 0), Vec3(0.0f), Vec3(0, 0, 1)));
  const float fPixelsPerMetre = float(kSize) / (2.0f * fHalfView);
  struct Case {
    const char* szName;
    Quat rotation;
    float fHalfWidth, fHalfDepth; // along x and along y once turned
  };
  const Case arrCases[] = {
      {"Unturned", Quat(1, 0, 0, 0), 0.5f, 0.25f},
      {"QuarterAboutZ", Quat(glm::angleAxis(glm::radians(90.0f), Vec3(0, 0, 1))), 0.25f, 0.5f}};
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    m_group.clear();
    // The part sits 0.625 m along x in a body moved -0.625 m along x: its centre is the origin.
    addPartBody(Vec3(-0.625f, 0.0f, 0.0f), Vec3(0.625f, 0.0f, 0.0f), c.rotation, 0x2080E0);
    m_bStreamed = false;
    drawFrame(view, projection);
    EXPECT_EQ(m_uDraws, 1u);
    EXPECT_EQ(m_pSystem->getFrameCounters().uParts.load(), 1u);
    const std::vector<std::array<uint8_t, 4>> colour = readColour();
    const std::vector<float> depth = readDepth();
    const Vec4 clip = glm::mat4(projection) * Vec4(0.0f, 0.0f, -(2.0f - c.fHalfDepth), 1.0f);
    const float fMargin = 1.5f / fPixelsPerMetre;
    int iWrong = 0, iCovered = 0;
    for (uint32_t y = 0; y < kSize; ++y) {
      for (uint32_t x = 0; x < kSize; ++x) {
        const float u = (float(x) + 0.5f) / fPixelsPerMetre - fHalfView;
        const float v = fHalfView - (float(y) + 0.5f) / fPixelsPerMetre;
        if (std::fabs(std::fabs(u) - c.fHalfWidth) < fMargin || std::fabs(std::fabs(v) - 0.125f) < fMargin)
          continue;
        const bool bExpected = std::fabs(u) < c.fHalfWidth && std::fabs(v) < 0.125f;
        const std::array<uint8_t, 4>& p = colour[size_t(y) * kSize + x];
        const bool bCovered = (p[0] | p[1] | p[2]) != 0;
        if (bCovered != bExpected) {
          ++iWrong;
          continue;
        }
        if (!bCovered) continue;
        ++iCovered;
        EXPECT_NEAR(p[0], 0xE0, 3) << x << "," << y;
        EXPECT_NEAR(p[1], 0x80, 3) << x << "," << y;
        EXPECT_NEAR(p[2], 0x20, 3) << x << "," << y;
        EXPECT_NEAR(depth[size_t(y) * kSize + x], clip.z / clip.w, 1e-4f) << x << "," << y;
      }
    }
    EXPECT_GT(iCovered, 60);
    EXPECT_EQ(iWrong, 0);
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// A part's size on screen is measured from the camera as its body sees it: a part of a body far from
// the world's origin is drawn while the camera is close to it and not once the camera is so far
// that it looks smaller than its smallest visible size.
TEST_F(ShapeDrawTest, APartsSizeOnScreenIsMeasuredFromTheCameraInItsBodysSpace) {
  const Vec3 body(0.0f, 50.0f, 0.0f);
  addPartBody(body, Vec3(0.0f), Quat(1, 0, 0, 0), 0x2080E0);
  const Mat4 projection = reversedPerspective(60.0f);
  // Seen from 6 m it is drawn, from 44 m it is not: the size between the two is the smallest.
  const rend::PartCollection& parts = *m_group.m_bodies.m_vecPartCollections[0];
  updateAndMesh({m_pSystem.get()});
  ASSERT_EQ(parts.m_uCount, 1u);
  ASSERT_NE(parts.m_vecRenderables[0], nullptr);
  const float fRadius = -parts.m_vecSpheres[0].w;
  ASSERT_GT(fRadius, 0.0f);
  const_cast<Renderable*>(parts.m_vecRenderables[0])->m_fSmallestVisibleSize =
      2.0f * fRadius * float(kSize) / std::sqrt(6.0f * 44.0f);
  struct Case {
    const char* szName;
    float fDistance;
    bool bDrawn;
  };
  // From either distance the camera stands as far from the world's origin as the other distance.
  const Case arrCases[] = {{"close by", 6.0f, true}, {"far off", 44.0f, false}};
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    const Vec3 eye = body - Vec3(0.0f, c.fDistance, 0.0f);
    drawFrame(Mat4(glm::lookAtRH(eye, body, Vec3(0, 0, 1))), projection);
    const std::array<uint8_t, 4> p = centrePixel();
    if (c.bDrawn) {
      EXPECT_NEAR(p[0], 0xE0, 3);
      EXPECT_NEAR(p[1], 0x80, 3);
      EXPECT_NEAR(p[2], 0x20, 3);
    } else {
      EXPECT_EQ(p[0] | p[1] | p[2], 0) << "too small to be drawn";
    }
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// The passes of one frame share the cells' GPU copies: the first writes them, a later one draws
// from them. A cell meshed again in place (the same storage and size, a new colour) is written
// again and shows its new colour; outside a frame an unchanged cell is not written again, one
// changed in place is written once.
TEST_F(ShapeDrawTest, PassesOfAFrameShareABlockStreamAndTheNextFrameWritesItAgain) {
  const uint32_t uBody = m_group.addBody(rend::BodyKind_Plain);
  auto pGrid = ShapeGridData::create(__FILE__, __LINE__);
  pGrid->addBlock(m_uBlockType, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0xC06030);
  m_group.setShapeGrid(uBody, pGrid);
  m_group.setTransformIndex(uBody,
                            m_pTransforms->createTransform(
                                m_uNextObject++, TransformKind_Body,
                                Mat4(glm::translate(glm::mat4(1.0f), glm::vec3(-0.125f, 0.0f, -0.125f)))));
  const Mat4 view = Mat4(glm::lookAtRH(Vec3(0, -1, 0), Vec3(0, 0, 0), Vec3(0, 0, 1)));
  const Mat4 projection = reversedPerspective(60.0f);
  drawFrame(view, projection);
  const rend::ShapeQueueStreams& streams = m_pSet->bucket(kGBufferQueue).shapes;
  ASSERT_EQ(streams.blockDataBuffer.vecSegments.size(), 1u);
  const uint8_t* pCellVertices = streams.blockDataBuffer.vecSegments[0].pData;
  const rend::QueueDrawParams params = gBufferParams();
  struct Frame {
    const char* szName;
    uint32_t uColour;
    std::array<int, 3> expected;
  };
  const Frame arrFrames[] = {{"first colour", 0xC06030, {0x30, 0x60, 0xC0}},
                             {"meshed again in another colour", 0x20D040, {0x40, 0xD0, 0x20}}};
  for (const Frame& f : arrFrames) {
    SCOPED_TRACE(f.szName);
    pGrid->removeBlock(Vec3i(0, 0, 0), Vec3i(1, 1, 1));
    pGrid->addBlock(m_uBlockType, Vec3i(0, 0, 0), Vec3i(1, 1, 1), f.uColour);
    rend::ShapeRenderQueue::beginStreamReuse();
    drawOnce(view, projection);
    ASSERT_EQ(streams.blockDataBuffer.vecSegments.size(), 1u);
    ASSERT_EQ(streams.blockDataBuffer.vecSegments[0].pData, pCellVertices) << "the cell keeps its storage";
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(centreColour()[size_t(i)], f.expected[size_t(i)], 3) << "channel " << i;
    rend::ShapeDrawStats stats;
    rend::ShapeRenderQueue::drawBlocks(*m_pRenderer, streams, params, &stats);
    EXPECT_EQ(stats.uStreamUploads, 0u) << "a later pass draws the stream the first pass wrote";
    EXPECT_EQ(stats.uDraws, 1u);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(centreColour()[size_t(i)], f.expected[size_t(i)], 3) << "channel " << i;
    rend::ShapeRenderQueue::endStreamReuse();
  }
  rend::ShapeDrawStats stats;
  rend::ShapeRenderQueue::drawBlocks(*m_pRenderer, streams, params, &stats);
  EXPECT_EQ(stats.uStreamUploads, 0u) << "an unchanged cell is drawn from where it is";
  ASSERT_NE(streams.blockDataBuffer.vecSegments[0].pArray, nullptr);
  const rend::BlockSegment& segment = streams.blockDataBuffer.vecSegments[0];
  // The same faces in a third colour, written in place.
  for (uint32_t v = 0; v < segment.uBytes / BlockVertexArray::kVertexBytes; ++v) {
    uint8_t* pWord = const_cast<uint8_t*>(segment.pData) + v * BlockVertexArray::kVertexBytes + 8;
    uint32_t uWord = 0;
    std::memcpy(&uWord, pWord, 4);
    uWord = (uWord & 0xFFu) | (0x2020E0u << 8);
    std::memcpy(pWord, &uWord, 4);
  }
  const_cast<BlockVertexArray*>(segment.pArray)->markChanged();
  context().clearDepthStencilView(m_pDepthView.get(), gpu::ClearFlag::Depth | gpu::ClearFlag::Stencil, 0.0f,
                                  0);
  rend::ShapeRenderQueue::drawBlocks(*m_pRenderer, streams, params, &stats);
  rend::ShapeRenderQueue::drawBlocks(*m_pRenderer, streams, params, &stats);
  EXPECT_EQ(stats.uStreamUploads, 1u) << "a cell changed in place is written once";
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(centreColour()[size_t(i)], (std::array<int, 3>{0xE0, 0x20, 0x20})[size_t(i)], 3)
        << "channel " << i;
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// Without the block vertex store each pass writes its stream into a borrowed buffer, and inside a
// frame a later stream that lists the same arrays draws from that upload. Two bodies of one block
// each, alike but for their colour and place, make streams of the same size: each view must draw its
// own body from its own upload, and only a view that lists the same arrays again shares one.
TEST_F(ShapeDrawTest, WithoutTheStoreOnlyAStreamOfTheSameArraysSharesAnUpload) {
  addBlockBody(Vec3i(0, 0, 0), Vec3(-0.125f, 0.0f, -0.125f), 0x2020D0);
  addBlockBody(Vec3i(0, 0, 0), Vec3(9.875f, 0.0f, -0.125f), 0x20D020);
  const Mat4 projection = reversedPerspective(60.0f);
  const Mat4 viewRed = Mat4(glm::lookAtRH(Vec3(0, -1, 0), Vec3(0, 0, 0), Vec3(0, 0, 1)));
  const Mat4 viewGreen = Mat4(glm::lookAtRH(Vec3(10, -1, 0), Vec3(10, 0, 0), Vec3(0, 0, 1)));
  drawFrame(viewRed, projection);
  std::unique_ptr<rend::BlockVertexStore> pStore = std::move(m_pShapes->m_pBlockVertexStore);
  const rend::ShapeQueueStreams& streams = m_pSet->bucket(kGBufferQueue).shapes;
  const rend::QueueDrawParams params = gBufferParams();
  struct Step {
    const char* szName;
    const Mat4* pView;
    std::array<int, 3> expected;
    uint32_t uUploads; // by the pass drawn again after the view's own
  };
  const Step arrSteps[] = {
      {"the red body", &viewRed, {0xD0, 0x20, 0x20}, 0},
      {"the green body: another stream of the same size", &viewGreen, {0x20, 0xD0, 0x20}, 0},
      {"the red body again", &viewRed, {0xD0, 0x20, 0x20}, 0}};
  rend::ShapeRenderQueue::beginStreamReuse();
  uint64_t uFirstBytes = 0;
  for (const Step& step : arrSteps) {
    SCOPED_TRACE(step.szName);
    drawOnce(*step.pView, projection);
    ASSERT_EQ(streams.blockDataBuffer.vecSegments.size(), 1u);
    if (uFirstBytes == 0) uFirstBytes = streams.blockDataBuffer.uBytes;
    EXPECT_EQ(streams.blockDataBuffer.uBytes, uFirstBytes) << "both bodies' streams are of one size";
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(centreColour()[size_t(i)], step.expected[size_t(i)], 3) << "channel " << i;
    rend::ShapeDrawStats stats;
    rend::ShapeRenderQueue::drawBlocks(*m_pRenderer, streams, params, &stats);
    EXPECT_EQ(stats.uStreamUploads, step.uUploads) << "a later pass draws the upload of the same arrays";
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(centreColour()[size_t(i)], step.expected[size_t(i)], 3) << "channel " << i;
  }
  rend::ShapeRenderQueue::endStreamReuse();
  // Outside a frame's passes every draw writes its own.
  rend::ShapeDrawStats stats;
  rend::ShapeRenderQueue::drawBlocks(*m_pRenderer, streams, params, &stats);
  EXPECT_EQ(stats.uStreamUploads, 1u);
  m_pShapes->m_pBlockVertexStore = std::move(pStore);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// Two groups' bodies collected into one set: every queue blocks go to lists each of their arrays
// that holds vertices once, by a record whose item names that array, and counts their vertices;
// the queues blocks do not go to stay unwritten.
TEST_F(ShapeDrawTest, EachBlockQueueListsEveryArrayOfTheCollectedBodiesOnce) {
  rend::DynamicShapeGroup other;
  rend::DynamicShapeRenderSystem otherSystem(other);
  // Glass blocks (another block group, drawn in queues of its own) beside the opaque blocks of
  // every other cell and alone in the last cell of a row.
  BlockRenderInfo glassInfo;
  glassInfo.m_uTiling = 1;
  glassInfo.m_uMaterialKind = 3;
  glassInfo.m_sDif = "$GAME_DATA/Textures/white.png";
  const uint32_t uGlassType =
      m_pShapes->addBlockType(Uuid::fromString("9a470000-0000-4000-8000-0000000000a1"), glassInfo);
  ASSERT_NE(uGlassType, m_uBlockType);
  auto addRow = [&](rend::DynamicShapeGroup& group, int iCells, const Vec3& translation) {
    const uint32_t uBody = group.addBody(rend::BodyKind_Plain);
    auto pGrid = ShapeGridData::create(__FILE__, __LINE__);
    for (int k = 0; k < iCells; ++k) {
      if (k + 1 < iCells || iCells == 1)
        pGrid->addBlock(m_uBlockType, Vec3i(16 * k, 0, 0), Vec3i(1 + k % 2, 1, 1), 0x3060C0);
      if (k % 2 == 0 || k + 1 == iCells)
        pGrid->addBlock(uGlassType, Vec3i(16 * k + 4, 4, 4), Vec3i(1, 1, 1), 0x3060C0);
    }
    group.setShapeGrid(uBody, pGrid);
    group.setTransformIndex(
        uBody, m_pTransforms->createTransform(m_uNextObject++, TransformKind_Body,
                                              Mat4(glm::translate(glm::mat4(1.0f), translation))));
  };
  addRow(m_group, 3, Vec3(-6, 10, 0));
  addRow(m_group, 1, Vec3(0, 10, 4));
  addRow(other, 2, Vec3(-4, 10, -4));
  const Mat4 view = Mat4(glm::lookAtRH(Vec3(0, -60, 0), Vec3(0, 10, 0), Vec3(0, 0, 1)));
  updateAndMesh({m_pSystem.get(), &otherSystem});
  const rend::CullingJob job = collectInto(*m_pSystem, view, reversedPerspective(60.0f));
  otherSystem.collect(job, 0, *m_pSet);
  uint32_t uBodyCells = 0;
  for (const rend::DynamicShapeGroup* pGroup : {&m_group, &other})
    for (uint32_t b = 0; b < pGroup->m_bodies.m_uCount; ++b)
      uBodyCells += cellsWithVertices(*pGroup->m_bodies.m_vecBlockCollections[b]);
  ASSERT_GE(uBodyCells, 6u);
  ASSERT_EQ(m_pSystem->getFrameCounters().uCells.load() + otherSystem.getFrameCounters().uCells.load(),
            uBodyCells)
      << "every cell with vertices is in view";
  // The arrays each queue must list, worked out from the bodies' cells.
  auto expected = [&](uint32_t q) {
    std::multiset<const BlockVertexArray*> arrays;
    for (const rend::DynamicShapeGroup* pGroup : {&m_group, &other})
      for (uint32_t b = 0; b < pGroup->m_bodies.m_uCount; ++b) {
        const rend::BlockCollection& blocks = *pGroup->m_bodies.m_vecBlockCollections[b];
        for (uint32_t k = 0; k < blocks.m_uCount; ++k)
          for (uint32_t s = 0; s < rend::kBlockShaderIdCount; ++s)
            if (blocks.m_pCellBlocks[k][s].m_uCount &&
                (rend::getBlockRenderQueueMask(s) & rend::DynamicShapeRenderSystem::kRenderSystemMask) >> q &
                    1)
              arrays.insert(&blocks.m_pCellBlocks[k][s]);
      }
    return arrays;
  };
  std::set<uint32_t> setItems;
  uint32_t uQueuesWithBlocks = 0;
  for (uint32_t q = 0; q < rend::kRenderQueueCount; ++q) {
    SCOPED_TRACE(q);
    const std::multiset<const BlockVertexArray*> arrays = expected(q);
    const rend::ShapeQueueStreams& streams = m_pSet->bucket(q).shapes;
    std::multiset<const BlockVertexArray*> listed;
    for (const rend::ShapeSortRecord& record : streams.vecBlockRecords) {
      ASSERT_LT(record.uItem, m_pSet->shapeItems.vecBlocks.size());
      listed.insert(m_pSet->shapeItems.vecBlocks[record.uItem].pVertices);
      setItems.insert(record.uItem);
    }
    EXPECT_EQ(listed, arrays);
    uint32_t uVertices = 0;
    for (const BlockVertexArray* pArray : arrays)
      uVertices += pArray->m_uCount;
    EXPECT_EQ(streams.uBlockVertexTotal, uVertices);
    EXPECT_EQ((m_pSet->writtenBuckets() >> q & 1) != 0, !arrays.empty());
    uQueuesWithBlocks += !arrays.empty();
  }
  EXPECT_GE(uQueuesWithBlocks, 2u) << "the blocks go to more than one queue";
  uint32_t uGlassOnly = 0, uOpaqueOnly = 0, uQueuesWithGlass = 0;
  for (uint32_t q = 0; q < rend::kRenderQueueCount; ++q) {
    const bool bOpaque =
        (rend::kBlockGroupQueueMasks[0] & rend::DynamicShapeRenderSystem::kRenderSystemMask) >> q & 1;
    const bool bGlass =
        (rend::kBlockGroupQueueMasks[2] & rend::DynamicShapeRenderSystem::kRenderSystemMask) >> q & 1;
    uGlassOnly += bGlass && !bOpaque;
    uOpaqueOnly += bOpaque && !bGlass;
    uQueuesWithGlass += bGlass && !expected(q).empty();
  }
  EXPECT_GT(uGlassOnly + uOpaqueOnly, 0u) << "the two groups go to different queues";
  EXPECT_GT(uQueuesWithGlass, 0u) << "the glass blocks are listed";
  EXPECT_EQ(setItems.size(), m_pSet->shapeItems.vecBlocks.size()) << "every item is listed";
  EXPECT_EQ(unmarkedFilledBuckets(*m_pSet), 0u);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// Cells stay in the block vertex store across frames: the store grows (a buffer of twice the size
// takes the old one's place) and a cell drawn before is written again into the new buffer; a cell
// that goes gives back its range, which the next array of that size takes.
TEST_F(ShapeDrawTest, ACellDrawnBeforeTheStoreGrewIsWrittenAgainAndAGoneCellsRangeIsTakenAgain) {
  const uint32_t uBody = m_group.addBody(rend::BodyKind_Plain);
  auto pGrid = ShapeGridData::create(__FILE__, __LINE__);
  pGrid->addBlock(m_uBlockType, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0xC06030);
  m_group.setShapeGrid(uBody, pGrid);
  m_group.setTransformIndex(uBody,
                            m_pTransforms->createTransform(
                                m_uNextObject++, TransformKind_Body,
                                Mat4(glm::translate(glm::mat4(1.0f), glm::vec3(-0.125f, 0.0f, -0.125f)))));
  const Mat4 view = Mat4(glm::lookAtRH(Vec3(0, -1, 0), Vec3(0, 0, 0), Vec3(0, 0, 1)));
  const Mat4 projection = reversedPerspective(60.0f);
  drawFrame(view, projection);
  rend::BlockVertexStore& store = *m_pShapes->m_pBlockVertexStore;
  const uint32_t uCapacity = store.getCapacityVertices();
  ASSERT_GT(uCapacity, 0u) << "the cell was drawn from the store";
  const uint64_t uWrites = store.getWriteCount();
  drawOnce(view, projection);
  EXPECT_EQ(store.getWriteCount(), uWrites) << "an unchanged cell is not written again";

  // An array larger than the whole buffer makes it grow.
  uint32_t uFirst = 0;
  auto pLarge = std::make_unique<BlockVertexArray>();
  pLarge->reserve(uCapacity + 1);
  pLarge->m_uCount = uCapacity + 1;
  std::memset(pLarge->m_pData, 0, size_t(pLarge->m_uCount) * BlockVertexArray::kVertexBytes);
  ASSERT_TRUE(store.makeResident(*pLarge, uFirst));
  EXPECT_GT(store.getCapacityVertices(), uCapacity);
  drawOnce(view, projection);
  EXPECT_EQ(store.getWriteCount(), uWrites + 2) << "the cell was written into the new buffer";
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(centreColour()[size_t(i)], (std::array<int, 3>{0x30, 0x60, 0xC0})[size_t(i)], 3)
        << "channel " << i;

  // The large array goes; one of the same size takes its range, no new one from the end.
  const uint32_t uRanges = store.getRangesInUse();
  const uint32_t uLargeFirst = uFirst;
  pLarge.reset();
  EXPECT_EQ(store.getRangesInUse(), uRanges - 1);
  BlockVertexArray again;
  again.reserve(uCapacity + 1);
  again.m_uCount = uCapacity + 1;
  std::memset(again.m_pData, 0, size_t(again.m_uCount) * BlockVertexArray::kVertexBytes);
  ASSERT_TRUE(store.makeResident(again, uFirst));
  EXPECT_EQ(uFirst, uLargeFirst);
  EXPECT_EQ(store.getRangesInUse(), uRanges);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// The store grows in the middle of a draw: a cell taken before the new cell that grows it (found
// current, or written) is in the old buffer, and must be written into the new one in that same
// draw, which then shows it.
TEST_F(ShapeDrawTest, ACellFoundBeforeTheStoreGrewInTheSameDrawIsWrittenIntoTheNewBuffer) {
  // The first block (-8, in the cell before the grid's origin) in the middle; the next cell along
  // +x (block 0, 2 m on, listed after it) in view too.
  const uint32_t uBody = addBlockBody(Vec3i(-8, 0, 0), Vec3(1.875f, 0.0f, -0.125f), 0xC06030);
  ShapeGridData& grid = *m_group.m_bodies.m_vecShapeGrids[uBody & 0x7FFFFFu];
  const Mat4 view = Mat4(glm::lookAtRH(Vec3(0, -4, 0), Vec3(0, 0, 0), Vec3(0, 0, 1)));
  const Mat4 projection = reversedPerspective(60.0f);
  drawFrame(view, projection);
  auto listedArrays = [&] {
    std::vector<const BlockVertexArray*> vecArrays;
    for (uint32_t q : {kGBufferQueue, kShapesGBufferQueue})
      for (const rend::BlockSegment& segment : m_pSet->bucket(q).shapes.blockDataBuffer.vecSegments)
        vecArrays.push_back(segment.pArray);
    return vecArrays;
  };
  const std::vector<const BlockVertexArray*> vecFirstCell = listedArrays();
  ASSERT_FALSE(vecFirstCell.empty());
  rend::BlockVertexStore& store = *m_pShapes->m_pBlockVertexStore;
  const uint32_t uCapacity = store.getCapacityVertices();
  ASSERT_EQ(store.getRangesInUse(), uint32_t(vecFirstCell.size()));

  // The rest of the buffer taken (the first cell's ranges are 64 vertices each, from its start):
  // a range of each size from half the buffer down to 64 vertices, so the next new array grows it.
  std::vector<std::unique_ptr<BlockVertexArray>> vecFill;
  for (uint32_t uCount = uCapacity / 2; uCount >= 64u * uint32_t(vecFirstCell.size()); uCount /= 2) {
    auto pArray = std::make_unique<BlockVertexArray>();
    pArray->reserve(uCount);
    pArray->m_uCount = uCount;
    std::memset(pArray->m_pData, 0, size_t(uCount) * BlockVertexArray::kVertexBytes);
    uint32_t uFirst = 0;
    ASSERT_TRUE(store.makeResident(*pArray, uFirst));
    vecFill.push_back(std::move(pArray));
  }
  ASSERT_EQ(store.getCapacityVertices(), uCapacity) << "the buffer is full, not grown";

  grid.addBlock(m_uBlockType, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0x20D040);
  drawOnce(view, projection);
  ASSERT_GT(store.getCapacityVertices(), uCapacity) << "the new cell grew the store";
  const std::vector<const BlockVertexArray*> vecBoth = listedArrays();
  ASSERT_GT(vecBoth.size(), vecFirstCell.size());
  ASSERT_TRUE(std::equal(vecFirstCell.begin(), vecFirstCell.end(), vecBoth.begin()))
      << "the first cell comes first in the stream, before the cell that grows the store";
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(centreColour()[size_t(i)], (std::array<int, 3>{0x30, 0x60, 0xC0})[size_t(i)], 3)
        << "channel " << i;
  const uint64_t uWritesAfter = store.getWriteCount();
  drawOnce(view, projection);
  EXPECT_EQ(store.getWriteCount(), uWritesAfter) << "nothing is left to write in the next frame";
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// A row of blocks 4 m apart across 17 cells: seen whole from far back, every cell of the body with
// something to draw is listed (and none of the empty cells beside them); seen from close by, only
// the cells in view are, though the body itself is in view.
TEST_F(ShapeDrawTest, ABodyListsEveryCellOnlyWhenAllOfThemAreInView) {
  const uint32_t uBody = m_group.addBody(rend::BodyKind_Plain);
  auto pGrid = ShapeGridData::create(__FILE__, __LINE__);
  for (int k = -8; k <= 8; ++k)
    pGrid->addBlock(m_uBlockType, Vec3i(16 * k, 0, 0), Vec3i(1, 1, 1), 0x3060C0);
  m_group.setShapeGrid(uBody, pGrid);
  m_group.setTransformIndex(
      uBody, m_pTransforms->createTransform(m_uNextObject++, TransformKind_Body,
                                            Mat4(glm::translate(glm::mat4(1.0f), Vec3(0, 10, 0)))));
  const Mat4 projection = reversedPerspective(60.0f);
  struct Case {
    const char* szName;
    Vec3 eye;
    bool bEveryCell;
  };
  const Case arrCases[] = {{"FromFarBack", Vec3(0, -60, 0), true}, {"FromCloseBy", Vec3(0, 0, 0), false}};
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    drawFrame(Mat4(glm::lookAtRH(c.eye, Vec3(0, 10, 0), Vec3(0, 0, 1))), projection);
    const rend::BlockCollection& blocks = *m_group.m_bodies.m_vecBlockCollections[uBody & 0x7FFFFFu];
    const uint32_t uBodyCells = cellsWithVertices(blocks);
    ASSERT_EQ(uBodyCells, 17u);
    ASSERT_GT(blocks.m_uCount, uBodyCells) << "the grid holds empty cells beside the blocks' cells";
    EXPECT_EQ(m_pSystem->getFrameCounters().uBodies.load(), 1u);
    const uint32_t uListed = m_pSystem->getFrameCounters().uCells.load();
    if (c.bEveryCell)
      EXPECT_EQ(uListed, uBodyCells);
    else
      EXPECT_TRUE(uListed > 0 && uListed < uBodyCells / 2) << uListed << " of " << uBodyCells;
  }
}

// A body whose grid keeps 43 cells, all in view, of which two hold a block (or one, at the middle
// place): whichever places those cells have among the body's cells (the cells are looked over in
// runs, the last few alone), exactly their arrays are listed.
TEST_F(ShapeDrawTest, TheCellsWithABlockAreListedWhateverTheirPlacesAmongTheCells) {
  const uint32_t uBody = m_group.addBody(rend::BodyKind_Plain);
  auto pGrid = ShapeGridData::create(__FILE__, __LINE__);
  constexpr uint32_t kCells = 43;
  // A block in the middle of each cell of 8 columns of rows.
  auto blockOf = [](uint32_t k) { return Vec3i(16 * int(k % 8) + 8, 8, 16 * int(k / 8) + 8); };
  for (uint32_t k = 0; k < kCells; ++k)
    pGrid->addBlock(m_uBlockType, blockOf(k), Vec3i(1, 1, 1), 0x3060C0);
  m_group.setShapeGrid(uBody, pGrid);
  m_group.setTransformIndex(
      uBody, m_pTransforms->createTransform(m_uNextObject++, TransformKind_Body,
                                            Mat4(glm::translate(glm::mat4(1.0f), Vec3(0, 10, 0)))));
  ShapeGridData& grid = *m_group.m_bodies.m_vecShapeGrids[uBody & 0x7FFFFFu];
  const rend::BlockCollection& blocks = *m_group.m_bodies.m_vecBlockCollections[uBody & 0x7FFFFFu];
  const Mat4 view = Mat4(glm::lookAtRH(Vec3(16, -50, 12), Vec3(16, 10, 12), Vec3(0, 0, 1)));
  const Mat4 projection = reversedPerspective(60.0f);
  auto listed = [&] {
    std::multiset<const BlockVertexArray*> arrays;
    for (const rend::BlockJobItem& item : m_pSet->shapeItems.vecBlocks)
      arrays.insert(item.pVertices);
    return arrays;
  };
  auto arraysOf = [&](const std::set<uint32_t>& setCells) {
    std::multiset<const BlockVertexArray*> arrays;
    for (const uint32_t k : setCells)
      for (uint32_t s = 0; s < rend::kBlockShaderIdCount; ++s)
        if (blocks.m_pCellBlocks[k][s].m_uCount) arrays.insert(&blocks.m_pCellBlocks[k][s]);
    return arrays;
  };
  updateAndMesh({m_pSystem.get()});
  ASSERT_EQ(blocks.m_uCount, kCells);
  // Each cell's block, found by the cell's centre.
  std::vector<uint32_t> vecBlockOfCell(kCells, kCells);
  for (uint32_t i = 0; i < kCells; ++i)
    for (uint32_t k = 0; k < kCells; ++k)
      if (glm::all(glm::lessThan(glm::abs(Vec3(blockOf(k)) * 0.25f - blocks.m_pCentres[i]), Vec3(1.0f))))
        vecBlockOfCell[i] = k;
  ASSERT_EQ(std::count(vecBlockOfCell.begin(), vecBlockOfCell.end(), kCells), 0);
  std::set<uint32_t> setAll;
  for (uint32_t i = 0; i < kCells; ++i)
    setAll.insert(i);
  collectInto(*m_pSystem, view, projection);
  ASSERT_EQ(m_pSystem->getFrameCounters().uCells.load(), kCells) << "every cell is in view";
  ASSERT_EQ(listed(), arraysOf(setAll));
  std::set<uint32_t> setHeld = setAll;
  for (uint32_t i = 0; i < kCells; ++i) {
    SCOPED_TRACE(i);
    const std::set<uint32_t> setCells = {i, kCells - 1 - i};
    // The new blocks first, then the others taken away: the grid keeps its cells.
    for (const uint32_t k : setCells)
      if (!setHeld.count(k))
        grid.addBlock(m_uBlockType, blockOf(vecBlockOfCell[k]), Vec3i(1, 1, 1), 0x3060C0);
    for (const uint32_t k : setHeld)
      if (!setCells.count(k))
        grid.removeBlock(blockOf(vecBlockOfCell[k]), blockOf(vecBlockOfCell[k]) + Vec3i(1, 1, 1));
    setHeld = setCells;
    updateAndMesh({m_pSystem.get()});
    ASSERT_EQ(blocks.m_uCount, kCells);
    ASSERT_EQ(cellsWithVertices(blocks), uint32_t(setCells.size()));
    collectInto(*m_pSystem, view, projection);
    EXPECT_EQ(m_pSystem->getFrameCounters().uCells.load(), uint32_t(setCells.size()));
    EXPECT_EQ(listed(), arraysOf(setCells));
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// A body that also holds a part keeps its whole frustum in its own space for the part's level of
// detail; its cells are culled there against the same planes as a body's without parts: every cell
// from far back, fewer than half from close by, whether or not it holds a part.
TEST_F(ShapeDrawTest, ABodyWithAPartCullsItsCellsAsOneWithout) {
  const Mat4 projection = reversedPerspective(60.0f);
  for (const bool bPart : {false, true}) {
    SCOPED_TRACE(bPart ? "with a part" : "without parts");
    const uint32_t uBody = m_group.addBody(rend::BodyKind_Plain);
    auto pGrid = ShapeGridData::create(__FILE__, __LINE__);
    for (int k = -8; k <= 8; ++k)
      pGrid->addBlock(m_uBlockType, Vec3i(16 * k, 0, 0), Vec3i(1, 1, 1), 0x3060C0);
    m_group.setShapeGrid(uBody, pGrid);
    // Each case's row stands apart from the last one's, so that the counters see only this body.
    const float fX = bPart ? 200.0f : 0.0f;
    m_group.setTransformIndex(
        uBody, m_pTransforms->createTransform(m_uNextObject++, TransformKind_Body,
                                              Mat4(glm::translate(glm::mat4(1.0f), Vec3(fX, 10, 0)))));
    if (bPart) {
      rend::PartDesc desc;
      desc.uuid = Uuid::fromString("9a470000-0000-4000-8000-000000000002");
      desc.position = Vec3(0.0f, 0.0f, 3.0f);
      desc.rotation = Quat(1, 0, 0, 0);
      desc.uColor = 0x2080E0;
      m_group.setPartDesc(m_group.addShape(desc, uBody), desc);
    }
    struct View {
      const char* szName;
      Vec3 eye;
      bool bEveryCell;
    };
    const View arrViews[] = {{"FromFarBack", Vec3(fX, -60, 0), true}, {"FromCloseBy", Vec3(fX, 0, 0), false}};
    for (const View& v : arrViews) {
      SCOPED_TRACE(v.szName);
      drawFrame(Mat4(glm::lookAtRH(v.eye, Vec3(fX, 10, 0), Vec3(0, 0, 1))), projection);
      const uint32_t uSlot = uBody & 0x7FFFFFu;
      ASSERT_EQ(m_group.m_bodies.m_vecPartCollections[uSlot]->m_uCount, bPart ? 1u : 0u);
      const uint32_t uBodyCells = cellsWithVertices(*m_group.m_bodies.m_vecBlockCollections[uSlot]);
      ASSERT_EQ(uBodyCells, 17u);
      ASSERT_EQ(m_pSystem->getFrameCounters().uBodies.load(), 1u) << "only this case's body in view";
      const uint32_t uListed = m_pSystem->getFrameCounters().uCells.load();
      if (v.bEveryCell)
        EXPECT_EQ(uListed, uBodyCells);
      else
        EXPECT_TRUE(uListed > 0 && uListed < uBodyCells / 2) << uListed << " of " << uBodyCells;
    }
  }
}

// The same row seen through views that cut it: from just in front of each block in turn (whichever
// place its cell holds among the body's cells, as the cells are decided in runs and the last few
// alone, its block covers the middle of the picture) and aslant along it. In each view exactly the
// cells with vertices are listed whose sphere reaches inside every plane and whose box no plane
// rejects, each cell worked out alone here in double precision from the view's planes.
TEST_F(ShapeDrawTest, ARowCutByTheViewListsExactlyTheCellsThatReachIntoIt) {
  const uint32_t uBody = m_group.addBody(rend::BodyKind_Plain);
  auto pGrid = ShapeGridData::create(__FILE__, __LINE__);
  for (int k = -8; k <= 8; ++k)
    pGrid->addBlock(m_uBlockType, Vec3i(16 * k, 0, 0), Vec3i(1, 1, 1), 0x3060C0);
  pGrid->addBlock(m_uBlockType, Vec3i(16 * 9 + 8, 8, 8), Vec3i(1, 1, 1), 0x3060C0); // in a cell of its own
  m_group.setShapeGrid(uBody, pGrid);
  const Vec3 place(0, 10, 0);
  m_group.setTransformIndex(uBody,
                            m_pTransforms->createTransform(m_uNextObject++, TransformKind_Body,
                                                           Mat4(glm::translate(glm::mat4(1.0f), place))));
  struct Case {
    Vec3 eye, target;
    float fFov;
    bool bBlockInMiddle;
  };
  std::vector<Case> vecCases;
  for (int k = -8; k <= 8; ++k) {
    const Vec3 centre(4.0f * float(k) + 0.125f, 10.125f, 0.125f);
    vecCases.push_back({centre - Vec3(0, 1.1f, 0), centre, 30.0f, true});
  }
  // Just past the cells' middle along the view (their spheres reach it, the boxes of the cells behind
  // do not) and aslant.
  vecCases.push_back({Vec3(-3.9f, 10.3f, 0.1f), Vec3(-3.9f, 20, 0.1f), 60.0f, false});
  vecCases.push_back({Vec3(8.2f, 10.2f, -0.3f), Vec3(8.2f, 20, -0.3f), 60.0f, false});
  vecCases.push_back({Vec3(-41, 3, 1.3f), Vec3(0, 30, 0), 50.0f, false});
  vecCases.push_back({Vec3(37, 4, -2.3f), Vec3(-10, 11, 0.5f), 70.0f, false});
  vecCases.push_back({Vec3(3.3f, -9, 0.7f), Vec3(-2.1f, 10, 0.2f), 40.0f, false});
  for (size_t c = 0; c < vecCases.size(); ++c) {
    SCOPED_TRACE(c);
    const Case& row = vecCases[c];
    const Mat4 view = Mat4(glm::lookAtRH(row.eye, row.target, Vec3(0, 0, 1)));
    const Mat4 projection = reversedPerspective(row.fFov);
    drawFrame(view, projection);
    Frustum frustum;
    Frustum::build(frustum, view, projection, kFar, kNear, float(kSize));
    const rend::BlockCollection& blocks = *m_group.m_bodies.m_vecBlockCollections[uBody & 0x7FFFFFu];
    ASSERT_NE(blocks.m_uCount % 4, 0u) << "the last cells are decided alone";
    uint32_t uExpected = 0, uUnclear = 0, uWithVertices = 0;
    for (uint32_t k = 0; k < blocks.m_uCount; ++k) {
      bool bVertices = false;
      for (uint32_t s = 0; s < rend::kBlockShaderIdCount; ++s)
        bVertices = bVertices || blocks.m_pCellBlocks[k][s].m_uCount != 0;
      if (!bVertices) continue;
      ++uWithVertices;
      const Vec3 centre = blocks.m_pCentres[k] + place;
      double fLeast = 1e30; // how far the cell is kept by its nearest test (negative: dropped)
      for (const auto& plane : frustum.arrPlanes) {
        double fCentre = plane[3], fCorner = plane[3];
        for (int a = 0; a < 3; ++a) {
          fCentre += double(plane[size_t(a)]) * centre[a];
          fCorner += double(plane[size_t(a)]) * (centre[a] + (plane[size_t(a)] >= 0.0f ? 2.0 : -2.0));
        }
        fLeast = std::min({fLeast, fCentre + 2.0 * std::sqrt(3.0), fCorner});
      }
      uExpected += fLeast >= 0.0 ? 1 : 0;
      uUnclear += std::fabs(fLeast) < 1e-3 ? 1 : 0;
    }
    ASSERT_EQ(uUnclear, 0u) << "a cell lies on a plane's edge: move the view";
    const uint32_t uListed = m_pSystem->getFrameCounters().uCells.load();
    EXPECT_EQ(uListed, uExpected);
    EXPECT_TRUE(uListed > 0 && uListed < uWithVertices) << uListed << " of " << uWithVertices;
    if (!row.bBlockInMiddle) continue;
    const std::array<uint8_t, 4> middle = centrePixel();
    EXPECT_EQ(int(middle[0]), 0xC0); // the block's red
    EXPECT_EQ(int(middle[1]), 0x60);
    EXPECT_EQ(int(middle[2]), 0x30);
  }
}

// A body whose grid keeps empty cells beside its block's: a block put into one of those cells is
// drawn in the next frame, and a cell emptied of its block draws nothing there from the next frame
// on, while the grid keeps the same cells throughout.
TEST_F(ShapeDrawTest, ACellThatGainsOrLosesItsBlocksIsDrawnAsItIsInTheNextFrame) {
  const uint32_t uBody = addBlockBody(Vec3i(0, 0, 0), Vec3(-0.125f, 0.0f, -0.125f), 0xC06030);
  const rend::BlockCollection& blocks = *m_group.m_bodies.m_vecBlockCollections[uBody & 0x7FFFFFu];
  ShapeGridData& grid = *m_group.m_bodies.m_vecShapeGrids[uBody & 0x7FFFFFu];
  const Mat4 projection = reversedPerspective(60.0f);
  // 1 m in front of the first block's face, and of a place 2 m along -x in the cell beside it
  // (block -8 of the grid, x from -2.125 to -1.875): neither view sees the other block.
  const Mat4 viewFirst = Mat4(glm::lookAtRH(Vec3(0, -1, 0), Vec3(0, 0, 0), Vec3(0, 0, 1)));
  const Mat4 viewBeside = Mat4(glm::lookAtRH(Vec3(-2, -1, 0), Vec3(-2, 0, 0), Vec3(0, 0, 1)));
  drawFrame(viewFirst, projection);
  ASSERT_EQ(blocks.m_uCount, 8u);
  ASSERT_EQ(cellsWithVertices(blocks), 1u);
  const Vec3i beside(-8, 0, 0);
  ASSERT_GE(grid.findChunk(Vec3i(-1, 0, 0)), 0) << "the cell beside is in the grid, empty";
  struct Step {
    const char* szName;
    bool bFirst;      // the first block (or else the one beside) is changed and looked at
    uint32_t uColour; // the block put there, or 0 to take it away
    std::array<int, 3> expected;
    uint32_t uListed; // cells listed: those with a block that reach into the view
  };
  const Step arrSteps[] = {{"a block put into the empty cell", false, 0x20D040, {0x40, 0xD0, 0x20}, 2},
                           {"that cell emptied again", false, 0, {0, 0, 0}, 1},
                           {"the first cell emptied", true, 0, {0, 0, 0}, 0},
                           {"a block put back into the first cell", true, 0x2020E0, {0xE0, 0x20, 0x20}, 1}};
  for (const Step& step : arrSteps) {
    SCOPED_TRACE(step.szName);
    const Vec3i cell = step.bFirst ? Vec3i(0, 0, 0) : beside;
    const Mat4& view = step.bFirst ? viewFirst : viewBeside;
    drawFrame(view, projection); // the view's frame before the change
    grid.removeBlock(cell, cell + Vec3i(1, 1, 1));
    if (step.uColour != 0) grid.addBlock(m_uBlockType, cell, Vec3i(1, 1, 1), step.uColour);
    drawFrame(view, projection);
    EXPECT_EQ(blocks.m_uCount, 8u) << "the grid keeps its cells";
    const std::array<uint8_t, 4> p = centrePixel();
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(int(p[size_t(i)]), step.expected[size_t(i)], 3) << "channel " << i;
    EXPECT_EQ(m_pSystem->getFrameCounters().uCells.load(), step.uListed);
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// A block behind the camera is culled with its body: the system's counters see no body and no
// cell, nothing is listed in the queues and nothing is drawn; turned to face it, it is drawn.
TEST_F(ShapeDrawTest, ABlockBehindTheCameraIsCulledAndDrawsNothing) {
  // Far enough along +y that the empty cells beside the block's are all ahead of the camera too.
  addBlockBody(Vec3i(0, 0, 0), Vec3(-0.125f, 10.0f, -0.125f));
  const Mat4 projection = reversedPerspective(60.0f);
  struct Case {
    const char* szName;
    Vec3 target;
    uint32_t uBodies, uDraws;
  };
  const Case arrCases[] = {{"AwayFromIt", Vec3(0, -5, 0), 0, 0}, {"TowardIt", Vec3(0, 5, 0), 1, 1}};
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    drawFrame(Mat4(glm::lookAtRH(Vec3(0, 0, 0), c.target, Vec3(0, 0, 1))), projection);
    EXPECT_EQ(m_pSystem->getFrameCounters().uBodies.load(), c.uBodies);
    EXPECT_EQ(m_pSystem->getFrameCounters().uCells.load() > 0, c.uBodies > 0);
    EXPECT_EQ(m_pSet->bucket(kGBufferQueue).shapes.vecBlockRecords.size(), c.uDraws);
    EXPECT_EQ(m_uDraws, c.uDraws);
    int iCovered = 0;
    for (const std::array<uint8_t, 4>& p : readColour())
      iCovered += (p[0] | p[1] | p[2]) != 0 ? 1 : 0;
    EXPECT_EQ(iCovered > 0, c.uDraws > 0);
  }
}

// Culling lists a body's cells by what their arrays hold. After every kind of write to a body's
// cells (meshed, emptied, grown, removed, added, taken over from meshes built ahead) the G-buffer
// queue lists exactly the cells' arrays that hold vertices, each with its vertex count.
TEST_F(ShapeDrawTest, TheListedBlocksFollowEveryWriteToABodysCells) {
  const uint32_t uBody = addBlockBody(Vec3i(0, 0, 0), Vec3(-0.125f, 10.0f, -0.125f));
  rend::BlockCollection& blocks = *m_group.m_bodies.m_vecBlockCollections[uBody & 0x7FFFFFu];
  std::shared_ptr<ShapeGridData> pGrid = m_group.m_bodies.m_vecShapeGrids[uBody & 0x7FFFFFu];
  const Mat4 view = Mat4(glm::lookAtRH(Vec3(0, -30, 0), Vec3(0, 10, 0), Vec3(0, 0, 1)));
  const Mat4 projection = reversedPerspective(60.0f);
  using Listed = std::multiset<std::pair<const BlockVertexArray*, uint32_t>>;
  auto expected = [&] {
    Listed arrays;
    for (uint32_t k = 0; k < blocks.m_uCount; ++k)
      for (uint32_t s = 0; s < rend::kBlockShaderIdCount; ++s)
        if (blocks.m_pCellBlocks[k][s].m_uCount && (rend::getBlockRenderQueueMask(s) >> kGBufferQueue & 1))
          arrays.insert({&blocks.m_pCellBlocks[k][s], blocks.m_pCellBlocks[k][s].m_uCount});
    return arrays;
  };
  auto listed = [&] {
    Listed arrays;
    const auto& records = m_pSet->bucket(kGBufferQueue).shapes.vecBlockRecords;
    for (uint32_t r = 0; r < records.count; ++r) {
      const BlockVertexArray* pArray = m_pSet->shapeItems.vecBlocks.items[records.items[r].uItem].pVertices;
      arrays.insert({pArray, pArray->m_uCount});
    }
    return arrays;
  };
  auto filledCell = [&] {
    uint32_t k = 0;
    while (k < blocks.m_uCount && rend::filledArraysOf(blocks.m_pCellBlocks[k]) == 0)
      ++k;
    return k;
  };
  // Culling alone, for writes made straight to the collection.
  auto collectOnly = [&] { collectInto(*m_pSystem, view, projection); };
  auto takeMeshesBuiltAhead = [&] {
    auto pAhead = ShapeGridData::create(__FILE__, __LINE__);
    pAhead->addBlock(m_uBlockType, Vec3i(-16, 0, 0), Vec3i(1, 1, 1), 0xC06030);
    pAhead->addBlock(m_uBlockType, Vec3i(0, 0, 16), Vec3i(1, 1, 1), 0xC06030);
    ASSERT_TRUE(rend::prebuildGridMeshes(*pAhead, m_group.m_bodies.m_vecTransformIndices[uBody & 0x7FFFFFu]));
    pAhead->waitForPrebuild();
    m_group.setShapeGrid(uBody, pAhead);
    drawOnce(view, projection);
  };
  struct Step {
    const char* szName;
    std::function<void()> fnWrite;
    size_t uArrays; // the filled arrays listed after it
  };
  const Step arrSteps[] = {
      {"a cell meshed", [&] { drawOnce(view, projection); }, 1},
      {"a second cell meshed",
       [&] {
         pGrid->addBlock(m_uBlockType, Vec3i(16, 0, 0), Vec3i(1, 1, 1), 0x30C060);
         drawOnce(view, projection);
       },
       2},
      {"the first cell emptied",
       [&] {
         pGrid->removeBlock(Vec3i(0, 0, 0), Vec3i(1, 1, 1));
         drawOnce(view, projection);
       },
       1},
      {"the capacity changed",
       [&] {
         blocks.setCapacity(blocks.m_uCapacity * 2);
         collectOnly();
       },
       1},
      {"the cells after the filled one dropped",
       [&] {
         while (blocks.m_uCount > 1 && filledCell() + 1 < blocks.m_uCount)
           blocks.remove(blocks.m_uCount - 1);
         collectOnly();
       },
       1},
      {"an empty cell removed, the filled last one moved into its place",
       [&] {
         ASSERT_GT(filledCell(), 0u) << "an empty cell comes first";
         blocks.remove(0);
         collectOnly();
       },
       1},
      {"an empty cell added where the moved one's copy stays",
       [&] {
         blocks.add();
         collectOnly();
       },
       1},
      {"the filled cell removed, the empty last one moved into its place",
       [&] {
         blocks.remove(filledCell());
         collectOnly();
       },
       0},
      {"the meshes built ahead taken over", takeMeshesBuiltAhead, 2},
  };
  for (const Step& step : arrSteps) {
    SCOPED_TRACE(step.szName);
    step.fnWrite();
    const Listed want = expected();
    EXPECT_EQ(want.size(), step.uArrays);
    EXPECT_EQ(listed(), want); // every cell is in view
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

namespace {

// The visualisation's one render system over its body collections: each collection is drawn in
// its own queues (within the view's) and with its own style in every key; of two collections
// drawing by one transform only the higher rank's bodies are drawn; the joint highlights only
// while the joint pass is on; a view without the visualisation queues gets nothing.
TEST_F(ShapeDrawTest, TheVisualizationSystemDrawsEachCollectionInItsQueuesStyleAndRank) {
  constexpr uint64_t kPlacement = 0xC00000000ull, kHighlight = 0x3000000000ull;
  struct Made {
    uint64_t uMask;
    uint8_t uStyle;
    int32_t iRank;
    bool bJoint;
    uint32_t uTransform; // which of the three transforms its body is drawn by
  };
  // The placement ghost alone on its transform; a rank-1 and a rank-2 ghost sharing one; the
  // joint highlights on a third.
  const std::vector<Made> vecMade = {{kPlacement, 4, 1, false, 0},
                                     {kPlacement, 6, 1, false, 1},
                                     {kPlacement, 5, 2, false, 1},
                                     {kHighlight, 7, 1, true, 2}};
  std::vector<uint32_t> vecTransforms;
  for (uint32_t i = 0; i < 3; ++i)
    vecTransforms.push_back(m_pTransforms->createTransform(
        m_uNextObject++, TransformKind_Custom,
        Mat4(glm::translate(glm::mat4(1.0f), Vec3(-0.4f + 0.3f * float(i), 0.0f, -0.125f)))));
  std::vector<std::unique_ptr<GhostCollection>> vecCollections;
  for (const Made& made : vecMade) {
    auto pCollection = std::make_unique<GhostCollection>(made.uMask, made.uStyle, !made.bJoint);
    pCollection->setRank(made.iRank);
    pCollection->setJointPass(made.bJoint);
    rend::DynamicShapeGroup& group = pCollection->group();
    const uint32_t uBody = group.addBody(rend::BodyKind_Moving);
    auto pGrid = ShapeGridData::create(__FILE__, __LINE__);
    pGrid->addBlock(m_uBlockType, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0xFFFFFF);
    group.setShapeGrid(uBody, pGrid);
    group.setTransformIndex(uBody, vecTransforms[made.uTransform]);
    vecCollections.push_back(std::move(pCollection));
  }
  VisualizationShapeRenderSystem* pSystem = VisualizationShapeRenderSystem::get();
  ASSERT_NE(pSystem, nullptr) << "the collections made it";
  EXPECT_EQ(pSystem->getCollections().size(), vecMade.size());
  EXPECT_FALSE(pSystem->pick());

  struct Case {
    const char* szName;
    uint64_t uViewMask;
    bool bJointPass;
    int iNotDrawn; // the collection turned off, -1 for none
    std::set<uint8_t> setStyles;
  };
  const Case arrCases[] = {
      {"a view without the visualisation queues", (1ull << 26) - 1, true, -1, {}},
      {"every queue: the rank-2 ghost hides the rank-1 one on its transform", ~0ull, true, -1, {4, 5, 7}},
      {"the joint pass off", ~0ull, false, -1, {4, 5}},
      {"a view of the highlight queues", kHighlight, true, -1, {7}},
      {"the placement ghost not drawn", ~0ull, true, 0, {5, 7}},
      {"the rank-2 ghost not drawn: the rank-1 one shows", ~0ull, true, 2, {4, 6, 7}},
  };
  const Mat4 view = Mat4(glm::lookAtRH(Vec3(0, -1, 0), Vec3(0, 0, 0), Vec3(0, 0, 1)));
  const Mat4 projection = reversedPerspective(60.0f);
  for (const Case& c : arrCases) {
    for (size_t i = 0; i < vecCollections.size(); ++i)
      vecCollections[i]->setDrawn(int(i) != c.iNotDrawn);
    pSystem->setJointPassEnabled(c.bJointPass);
    updateAndMesh({pSystem});
    collectInto(*pSystem, view, projection, c.uViewMask);
    EXPECT_EQ(unmarkedFilledBuckets(*m_pSet), 0u);
    std::set<uint8_t> setSeen;
    for (uint32_t q = 0; q < 64; ++q) {
      const auto& records = m_pSet->bucket(q).shapes.vecBlockRecords;
      for (uint32_t r = 0; r < records.count; ++r) {
        const uint8_t uStyle = uint8_t(records.items[r].uKey & 0xFF);
        setSeen.insert(uStyle);
        // Each record lies in the queues of the collection of its style, and of the view.
        uint64_t uMask = 0;
        for (const Made& made : vecMade)
          if (made.uStyle == uStyle) uMask = made.uMask;
        EXPECT_NE((uMask & c.uViewMask) & (1ull << q), 0u)
            << c.szName << ": style " << int(uStyle) << " in " << q;
      }
    }
    EXPECT_EQ(setSeen, c.setStyles) << c.szName;
  }
  vecCollections.clear();
  EXPECT_EQ(VisualizationShapeRenderSystem::get(), nullptr) << "gone with the last collection";
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

namespace {

// The visualisation's collections of entries draw bodies of the shown world's creation render
// groups: a ghost body the visualisation put in the world's ghost group (its cells meshed by the
// system for it), and a real body of the world's dynamic group of which only the filtered part is
// drawn, none of its blocks. A collection of a world not shown draws nothing, and nothing is
// drawn of a world that went with its groups.
TEST_F(ShapeDrawTest, TheVisualizationDrawsEntriesOfTheShownWorldsGroupsOnly) {
  constexpr uint64_t kPlacement = 0xC00000000ull, kObstruction = 0x300000000ull;
  CreationRendering rendering;
  rendering.addWorld(1, false);
  rendering.addWorld(2, false);
  rendering.setVisibleWorld(1);
  const uint32_t uTransform =
      m_pTransforms->createTransform(m_uNextObject++, TransformKind_Custom,
                                     Mat4(glm::translate(glm::mat4(1.0f), Vec3(-0.2f, 0.0f, -0.125f))));
  auto ghostBody = [&](rend::DynamicShapeGroup& group) {
    const uint32_t uBody = group.addBody(rend::BodyKind_Moving);
    auto pGrid = ShapeGridData::create(__FILE__, __LINE__);
    pGrid->addBlock(m_uBlockType, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0xFFFFFF);
    group.setShapeGrid(uBody, pGrid);
    group.setTransformIndex(uBody, uTransform);
    return uBody;
  };
  // World 1: a real body with a block and two parts, and a ghost body; world 2: a ghost body.
  rend::DynamicShapeGroup& real = rendering.getWorldInstance(1)->getDynamicGroup();
  const uint32_t uReal = ghostBody(real);
  const Uuid part = Uuid::fromString("9a470000-0000-4000-8000-000000000002");
  const uint64_t uWrong =
      rend::addPart(real, uReal, part, Vec3(0.1f, 0, 0), Quat(1, 0, 0, 0), Vec3(1.0f), 0xFFFFFFFFu, 0);
  rend::addPart(real, uReal, part, Vec3(-0.1f, 0, 0), Quat(1, 0, 0, 0), Vec3(1.0f), 0xFFFFFFFFu, 0);
  const uint32_t uGhost = ghostBody(rendering.getWorldInstance(1)->getGhostGroup());
  const uint32_t uOther = ghostBody(rendering.getWorldInstance(2)->getGhostGroup());
  GhostCollection ghost(1, GhostCollection::WorldGroup::Ghost, kPlacement, 4, true, true);
  ghost.addEntry(uGhost);
  GhostCollection wrong(1, GhostCollection::WorldGroup::Dynamic, kObstruction, 12, false, false);
  wrong.addEntry(uReal, {uWrong});
  GhostCollection other(2, GhostCollection::WorldGroup::Ghost, kPlacement, 6, true, true);
  other.addEntry(uOther);
  EXPECT_EQ(ghost.findGroup(), &rendering.getWorldInstance(1)->getGhostGroup());
  EXPECT_EQ(wrong.findGroup(), &real);
  VisualizationShapeRenderSystem* pSystem = VisualizationShapeRenderSystem::get();
  ASSERT_NE(pSystem, nullptr);

  // The styles of the block and part records collected, each with its record count.
  struct Seen {
    std::map<uint8_t, uint32_t> blocks, parts;
  };
  const Mat4 view = Mat4(glm::lookAtRH(Vec3(0, -1, 0), Vec3(0, 0, 0), Vec3(0, 0, 1)));
  const Mat4 projection = reversedPerspective(60.0f);
  auto collect = [&]() {
    // The shown world's own drawing keeps its real bodies' cells and bounds.
    updateAndMesh(
        {&rendering.getWorldInstance(uint16_t(rendering.getVisibleWorldId()))->getDynamicRenderSystem(),
         pSystem});
    collectInto(*pSystem, view, projection);
    EXPECT_EQ(unmarkedFilledBuckets(*m_pSet), 0u);
    Seen seen;
    for (uint32_t q = 0; q < 64; ++q) {
      const auto& blocks = m_pSet->bucket(q).shapes.vecBlockRecords;
      for (uint32_t r = 0; r < blocks.count; ++r)
        ++seen.blocks[uint8_t(blocks.items[r].uKey & 0xFF)];
      const auto& parts = m_pSet->bucket(q).shapes.vecPartRecords;
      for (uint32_t r = 0; r < parts.count; ++r) {
        // Each part record is in a queue of the obstruction collection.
        EXPECT_NE(kObstruction & (1ull << q), 0u) << q;
        ++seen.parts[uint8_t(parts.items[r].uKey & 0xFF)];
      }
    }
    return seen;
  };

  Seen seen = collect();
  EXPECT_GT(seen.blocks[4], 0u) << "the ghost body's cell, meshed for the visualisation";
  EXPECT_EQ(seen.blocks.count(12), 0u) << "a filtered body draws none of its blocks";
  EXPECT_EQ(seen.blocks.count(6), 0u) << "world 2 is not shown";
  EXPECT_EQ(seen.parts.size(), 1u);
  // The wrong part alone, once per queue of the obstruction collection its material draws in.
  const uint32_t uWrongRecords = seen.parts[12];
  EXPECT_GT(uWrongRecords, 0u);
  wrong.clearEntries();
  wrong.addEntry(uReal);
  seen = collect();
  EXPECT_EQ(seen.parts[12], 2 * uWrongRecords) << "without the filter both parts are drawn";

  rendering.setVisibleWorld(2);
  seen = collect();
  EXPECT_GT(seen.blocks[6], 0u) << "world 2 shown: its ghost";
  EXPECT_EQ(seen.blocks.count(4), 0u);
  EXPECT_TRUE(seen.parts.empty());

  // World 2 goes with its groups while its collection lives: nothing is drawn of it.
  rendering.setVisibleWorld(1);
  rendering.removeWorld(2);
  EXPECT_EQ(other.findGroup(), nullptr);
  seen = collect();
  EXPECT_EQ(seen.blocks.count(6), 0u);
  EXPECT_GT(seen.blocks[4], 0u);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

namespace {

// A real body of the shown world's dynamic group drawn again at another transform (a creation
// ghost being placed): its blocks from meshes of the entry's own, its parts as the world's records
// with that transform, culled where they are drawn. It is the world's body, not a copy: a block
// the world's body gains and a part it loses after the entry was made show in the next frame.
TEST_F(ShapeDrawTest, ABodyDrawnElsewhereShowsTheWorldsBodyAsItIsNow) {
  constexpr uint64_t kGhostQueues = 0xC000000ull;
  CreationRendering rendering;
  rendering.addWorld(1, false);
  rendering.setVisibleWorld(1);
  rend::DynamicShapeGroup& real = rendering.getWorldInstance(1)->getDynamicGroup();
  const uint32_t uOwn = m_pTransforms->createTransform(m_uNextObject++, TransformKind_Custom, Mat4(1.0f));
  const uint32_t uElsewhere = m_pTransforms->createTransform(
      m_uNextObject++, TransformKind_Custom, Mat4(glm::translate(glm::mat4(1.0f), Vec3(0.3f, 0.0f, 0.0f))));
  const uint32_t uBehind = m_pTransforms->createTransform(
      m_uNextObject++, TransformKind_Custom, Mat4(glm::translate(glm::mat4(1.0f), Vec3(0.0f, -20.0f, 0.0f))));
  const uint32_t uReal = real.addBody(rend::BodyKind_Moving);
  std::shared_ptr<ShapeGridData> pGrid = ShapeGridData::create(__FILE__, __LINE__);
  pGrid->addBlock(m_uBlockType, Vec3i(0, 0, 0), Vec3i(1, 1, 1), 0xFFFFFF);
  real.setShapeGrid(uReal, pGrid);
  real.setTransformIndex(uReal, uOwn);
  const Uuid part = Uuid::fromString("9a470000-0000-4000-8000-000000000002");
  const uint64_t uPart =
      rend::addPart(real, uReal, part, Vec3(0.1f, 0, 0), Quat(1, 0, 0, 0), Vec3(1.0f), 0xFFFFFFFFu, 0);
  GhostCollection ghost(1, GhostCollection::WorldGroup::Dynamic, kGhostQueues, 4, true, true);
  ghost.addDrawnElsewhereEntry(uReal, uElsewhere);
  VisualizationShapeRenderSystem* pSystem = VisualizationShapeRenderSystem::get();
  ASSERT_NE(pSystem, nullptr);

  struct Seen {
    uint32_t uBlockVertices = 0, uBlockRecords = 0, uPartRecords = 0;
    std::set<uint32_t> setPartTransforms;
  };
  const Mat4 view = Mat4(glm::lookAtRH(Vec3(0, -1.5f, 0), Vec3(0, 0, 0), Vec3(0, 0, 1)));
  const Mat4 projection = reversedPerspective(60.0f);
  auto collect = [&]() {
    updateAndMesh({&rendering.getWorldInstance(1)->getDynamicRenderSystem(), pSystem});
    collectInto(*pSystem, view, projection);
    EXPECT_EQ(unmarkedFilledBuckets(*m_pSet), 0u);
    Seen seen;
    for (uint32_t q = 0; q < 64; ++q) {
      const auto& shapes = m_pSet->bucket(q).shapes;
      if ((kGhostQueues & (1ull << q)) == 0) {
        EXPECT_EQ(shapes.vecBlockRecords.count + shapes.vecPartRecords.count, 0u) << "queue " << q;
        continue;
      }
      seen.uBlockVertices += shapes.uBlockVertexTotal;
      seen.uBlockRecords += shapes.vecBlockRecords.count;
      seen.uPartRecords += shapes.vecPartRecords.count;
      for (uint32_t r = 0; r < shapes.vecPartRecords.count; ++r)
        seen.setPartTransforms.insert(
            m_pSet->shapeItems.vecParts[shapes.vecPartRecords.items[r].uItem].instance.uTransformIndex);
    }
    return seen;
  };

  Seen seen = collect();
  EXPECT_GT(seen.uBlockRecords, 0u) << "its block, meshed for the ghost";
  EXPECT_GT(seen.uPartRecords, 0u) << "its part";
  EXPECT_EQ(seen.setPartTransforms, (std::set<uint32_t>{uElsewhere & 0x3FF})) << "drawn where the ghost is";
  const uint32_t uOneBlock = seen.uBlockVertices;
  EXPECT_GT(uOneBlock, 0u);
  EXPECT_EQ(collect().uBlockVertices, uOneBlock) << "nothing changed, the same meshes";

  // The world's body gains a block away from the first: the ghost draws both.
  pGrid->addBlock(m_uBlockType, Vec3i(2, 0, 0), Vec3i(1, 1, 1), 0xFFFFFF);
  seen = collect();
  EXPECT_EQ(seen.uBlockVertices, 2 * uOneBlock) << "the block the body gained";
  // It loses its part: the ghost draws none.
  real.removeShape(uPart);
  seen = collect();
  EXPECT_EQ(seen.uPartRecords, 0u) << "the part the body lost";
  EXPECT_GT(seen.uBlockRecords, 0u);

  // Drawn behind the camera, it is culled there although the body itself is in view.
  ghost.clearEntries();
  ghost.addDrawnElsewhereEntry(uReal, uBehind);
  seen = collect();
  EXPECT_EQ(seen.uBlockRecords, 0u) << "culled where it is drawn";
  // By its own transform (the entry's default) it is in view again.
  ghost.clearEntries();
  ghost.addDrawnElsewhereEntry(uReal, rend::ShapeBodyEntry::kBodyTransform);
  seen = collect();
  EXPECT_EQ(seen.uBlockVertices, 2 * uOneBlock);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

// A body's blocks meshed ahead of time beside the main thread (an imported creation's) are drawn
// exactly as the render system's own meshes of the same grid: once the build has ended and the
// next tick has written the same blocks again; when the frame comes while the build still runs
// (the render system waits for it); and with a block changed while the build runs, which is drawn
// as changed.
TEST_F(ShapeDrawTest, ABodyMeshedAheadDrawsAsItsOwnMeshesAndAChangeDuringTheBuildIsDrawn) {
  struct Block {
    Vec3i cell;
    uint32_t uColour;
  };
  // Three by three blocks on the plane y = 0, across the chunk border at x = 0 and z = 0.
  std::vector<Block> vecWall;
  for (int32_t x = -1; x <= 1; ++x)
    for (int32_t z = -1; z <= 1; ++z)
      vecWall.push_back({Vec3i(x, 0, z), (x + z) & 1 ? 0xC06030u : 0x30C060u});
  const Block changed{Vec3i(0, 0, 0), 0x2020F0u};
  enum class Ahead { Finished, DrawnWhileBuilding, ChangedWhileBuilding };
  struct Case {
    const char* szName;
    std::vector<Block> vecBlocks;
    Vec3 translation;
    Ahead eAhead;
  };
  const Case arrCases[] = {
      {"one block, built and written again",
       {{Vec3i(0, 0, 0), 0xC06030u}},
       Vec3(-0.125f, 0, -0.125f),
       Ahead::Finished},
      {"a wall over four chunks, built and written again", vecWall, Vec3(0, 0, 0), Ahead::Finished},
      {"a wall drawn while its build runs", vecWall, Vec3(0, 0, 0), Ahead::DrawnWhileBuilding},
      {"a wall whose middle block changes while its build runs", vecWall, Vec3(0, 0, 0),
       Ahead::ChangedWhileBuilding},
  };
  const Mat4 view = Mat4(glm::lookAtRH(Vec3(0, -1, 0), Vec3(0, 0, 0), Vec3(0, 0, 1)));
  const Mat4 projection = reversedPerspective(60.0f);
  const std::vector<BlockType>& types = m_pShapes->m_vecBlockTypes;
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    auto addBody = [&](const std::vector<Block>& vecBlocks, std::shared_ptr<ShapeGridData>& pGrid,
                       uint32_t& uTransform) {
      const uint32_t uBody = m_group.addBody(rend::BodyKind_Plain);
      pGrid = ShapeGridData::create(__FILE__, __LINE__);
      for (const Block& b : vecBlocks)
        pGrid->addBlock(m_uBlockType, b.cell, Vec3i(1, 1, 1), b.uColour);
      uTransform = m_pTransforms->createTransform(m_uNextObject++, TransformKind_Body,
                                                  Mat4(glm::translate(glm::mat4(1.0f), c.translation)));
      m_group.setTransformIndex(uBody, uTransform);
      return uBody;
    };
    // What the render system draws of the blocks as they end up, meshing them itself.
    std::vector<Block> vecExpected = c.vecBlocks;
    if (c.eAhead == Ahead::ChangedWhileBuilding) vecExpected[4] = changed;
    std::shared_ptr<ShapeGridData> pGrid;
    uint32_t uTransform = 0;
    uint32_t uBody = addBody(vecExpected, pGrid, uTransform);
    m_group.setShapeGrid(uBody, pGrid);
    drawFrame(view, projection);
    const std::vector<std::array<uint8_t, 4>> expected = readColour();
    // Bodies stay in their slots (a reused slot's arrays would still hold the meshes drawn here),
    // moved out of sight behind the camera.
    const Mat4 behind = Mat4(glm::translate(glm::mat4(1.0f), Vec3(0.0f, -50.0f, 0.0f)));
    const uint32_t uReferenceTransform = uTransform;
    size_t uCovered = 0;
    for (const std::array<uint8_t, 4>& p : expected)
      uCovered += (p[0] | p[1] | p[2]) != 0 ? 1 : 0;
    ASSERT_GT(uCovered, 100u) << "the blocks are in view";

    // The same blocks meshed ahead into the grid's own cell blocks. A build held back at its
    // first chunk until a quarter of a second has passed is surely still running below.
    uBody = addBody(c.vecBlocks, pGrid, uTransform);
    m_pTransforms->setTransform(uReferenceTransform, behind);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread releaser;
    if (c.eAhead == Ahead::Finished) {
      ASSERT_TRUE(rend::prebuildGridMeshes(*pGrid, uTransform));
      pGrid->waitForPrebuild();
      // The next tick writes every block as the grid holds it already: nothing becomes dirty.
      for (const Block& b : c.vecBlocks)
        pGrid->addBlock(m_uBlockType, b.cell, Vec3i(1, 1, 1), b.uColour);
      EXPECT_EQ(pGrid->m_uPrebuilt, 1u);
    } else {
      ShapeGridData* pBuilt = pGrid.get();
      pGrid->startPrebuild([pBuilt, released, uTransform, &types](uint32_t k) {
        if (k == 0) released.wait();
        rend::buildCellMesh(pBuilt->m_arrChunkCellBlocks[k], pBuilt->m_arrChunkCells[k].get(),
                            pBuilt->m_arrChunkNeighbours[k],
                            pBuilt->m_arrChunkCoords[k] * ShapeGridData::kChunkSize, uTransform, false,
                            types.data(), uint32_t(types.size()));
      });
      releaser = std::thread([&release] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        release.set_value();
      });
      EXPECT_TRUE(pGrid->isPrebuilding());
      if (c.eAhead == Ahead::ChangedWhileBuilding)
        pGrid->addBlock(m_uBlockType, changed.cell, Vec3i(1, 1, 1), changed.uColour);
    }
    for (uint32_t k = 0; k < pGrid->m_uChunkCount && c.eAhead != Ahead::ChangedWhileBuilding; ++k)
      EXPECT_FALSE(pGrid->isDirty(k)) << "chunk " << k << " is left to the meshes built ahead";
    m_group.setShapeGrid(uBody, pGrid);
    drawFrame(view, projection);
    if (releaser.joinable()) releaser.join();
    const std::vector<std::array<uint8_t, 4>> drawn = readColour();
    size_t uDiffering = 0;
    for (size_t i = 0; i < drawn.size(); ++i)
      uDiffering += drawn[i] != expected[i] ? 1 : 0;
    EXPECT_EQ(uDiffering, 0u) << "pixels unlike the render system's own meshes";
    EXPECT_EQ(pGrid->m_uPrebuilt, 0u) << "the meshes were taken over";
    EXPECT_EQ(m_log.assertCount("isDirty"), 0u) << "no chunk was dirty when the meshes were taken over";
    m_pTransforms->setTransform(uTransform, behind);
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// A queue's block records merged into its stream: whatever order they were written in, the
// stream holds the arrays in order of key, then of item, and each run of one key is one draw call
// over its arrays' vertices.
TEST(ShapeStreamMergeTest, BlockRecordsAreStreamedInKeyOrderWhateverOrderTheyWereWrittenIn) {
  struct Case {
    const char* szName;
    std::vector<uint64_t> vecKeys; // record i names item i
  };
  std::vector<uint64_t> vecMany; // more records than a short list's sort takes
  for (uint64_t i = 0; i < 40; ++i)
    vecMany.push_back((40 - i) % 3);
  const Case arrCases[] = {{"InOrder", {1, 1, 2, 3}},         {"Reversed", {3, 2, 1, 1}},
                           {"EqualKeysApart", {2, 1, 2, 1}},  {"LastOutOfPlace", {1, 2, 3, 0}},
                           {"FirstOutOfPlace", {3, 0, 1, 2}}, {"ManyWithEqualKeys", vecMany}};
  constexpr uint32_t kQueue = 2; // a queue whose runs keep the whole key
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    auto pSet = std::make_unique<rend::RenderQueueSet>();
    const uint32_t uCount = uint32_t(c.vecKeys.size());
    std::vector<BlockVertexArray> vecArrays(uCount);
    rend::ShapeQueueStreams& streams = pSet->writeBucket(kQueue).shapes;
    for (uint32_t i = 0; i < uCount; ++i) {
      vecArrays[i].reserve(i + 1);
      vecArrays[i].m_uCount = i + 1; // item i has i + 1 vertices
      ASSERT_TRUE(pSet->shapeItems.vecBlocks.pushBack({nullptr, &vecArrays[i]}));
      ASSERT_TRUE(streams.vecBlockRecords.pushBack({c.vecKeys[i] << 21, i, 0}));
      streams.uBlockVertexTotal += i + 1;
    }
    rend::mergeShapeStreams(*pSet, uint64_t(1) << kQueue);
    std::vector<uint32_t> vecOrder(uCount);
    for (uint32_t i = 0; i < uCount; ++i)
      vecOrder[i] = i;
    std::stable_sort(vecOrder.begin(), vecOrder.end(),
                     [&](uint32_t a, uint32_t b) { return c.vecKeys[a] < c.vecKeys[b]; });
    const rend::BlockDataBuffer& stream = streams.blockDataBuffer;
    ASSERT_EQ(stream.vecSegments.size(), uCount);
    for (uint32_t i = 0; i < uCount; ++i) {
      EXPECT_EQ(stream.vecSegments[i].pArray, &vecArrays[vecOrder[i]]) << i;
      EXPECT_EQ(stream.vecSegments[i].uBytes, (vecOrder[i] + 1) * BlockVertexArray::kVertexBytes) << i;
    }
    std::vector<std::array<uint64_t, 3>> vecCalls, vecExpected; // key, first, count
    for (const rend::ShapeDrawCall& call : streams.vecBlockDrawCalls)
      vecCalls.push_back({call.uKey, call.uFirst, call.uCount});
    uint32_t uFirst = 0;
    for (uint32_t i = 0; i < uCount; ++i) {
      const uint64_t uKey = c.vecKeys[vecOrder[i]] << 21;
      if (vecExpected.empty() || vecExpected.back()[0] != uKey) vecExpected.push_back({uKey, uFirst, 0});
      vecExpected.back()[2] += vecOrder[i] + 1;
      uFirst += vecOrder[i] + 1;
    }
    EXPECT_EQ(vecCalls, vecExpected);
  }
}

} // namespace shape_draw_test

namespace shape_draw_test {

namespace {

// Every kind of shape record over several queues, as render systems leave them: blocks out of key
// order (with tiling bits in a depth queue), parts and slants out of order, lines whose keys come
// back (A, B, A), one queue above the first 32.
struct MixedStreams {
  static constexpr uint32_t kQueues[] = {1, 2, 22, 40};
  std::unique_ptr<rend::RenderQueueSet> pSet = std::make_unique<rend::RenderQueueSet>();
  std::vector<BlockVertexArray> vecArrays = std::vector<BlockVertexArray>(64);
  std::vector<rend::LineInstance> vecLines = std::vector<rend::LineInstance>(64);
  std::vector<uint64_t> vecDummy = std::vector<uint64_t>(64); // owners the runs point at

  MixedStreams() {
    uint32_t uBlock = 0, uPart = 0, uSlant = 0, uLine = 0;
    for (uint32_t q : kQueues) {
      rend::ShapeQueueStreams& streams = pSet->writeBucket(q).shapes;
      for (uint32_t i = 0; i < 6; ++i, ++uBlock) {
        vecArrays[uBlock].reserve(i + 2);
        vecArrays[uBlock].m_uCount = i + 2;
        const auto* pOwner = reinterpret_cast<const rend::BlockRenderable*>(&vecDummy[uBlock]);
        pSet->shapeItems.vecBlocks.pushBack({pOwner, &vecArrays[uBlock]});
        const uint64_t uKey = (uint64_t((7 - i) % 3) << 21) | (uint64_t(i % 2) << 18);
        streams.vecBlockRecords.pushBack({uKey, uBlock, 0});
        streams.uBlockVertexTotal += i + 2;
      }
      for (uint32_t i = 0; i < 5; ++i, ++uPart) {
        rend::PartJobItem item;
        item.pSubMesh = reinterpret_cast<const rend::RenderableSubMesh*>(&vecDummy[uPart % 3]);
        item.instance.uColor = 0x10000u * q + uPart;
        pSet->shapeItems.vecParts.pushBack(item);
        streams.vecPartRecords.pushBack({uint64_t((5 - i) % 2), uPart, 0});
      }
      for (uint32_t i = 0; i < 4; ++i, ++uSlant) {
        rend::SlantJobItem item;
        item.pRecord = reinterpret_cast<const rend::SlantDrawRecord*>(&vecDummy[uSlant % 2]);
        item.instance.uColor = 0x20000u * q + uSlant;
        pSet->shapeItems.vecSlants.pushBack(item);
        streams.vecSlantRecords.pushBack({uint64_t(i % 2 == 0 ? 9 : 4), uSlant, 0});
      }
      for (uint64_t uKey : {7ull, 8ull, 7ull}) {
        vecLines[uLine].uColor = uLine;
        streams.vecLineRecords.pushBack({&vecLines[uLine++], uKey});
      }
    }
  }
};

template <typename T> std::vector<uint8_t> bytesOf(const rend::NodeBuffer<T>& list) {
  std::vector<uint8_t> vec(size_t(list.size()) * sizeof(T));
  if (!vec.empty()) std::memcpy(vec.data(), list.data(), vec.size());
  return vec;
}

// Everything the merges wrote into a queue, as bytes, kind by kind.
std::vector<std::vector<uint8_t>> mergedLists(const rend::ShapeQueueStreams& s) {
  return {bytesOf(s.blockDataBuffer.vecSegments),
          bytesOf(s.vecBlockDrawCalls),
          bytesOf(s.vecPartInstances),
          bytesOf(s.vecPartDrawCalls),
          bytesOf(s.lineDataBuffer.vecInstances),
          bytesOf(s.vecLineDrawCalls),
          bytesOf(s.vecSlantInstances),
          bytesOf(s.vecSlantDrawCalls)};
}

} // namespace

// The four kinds' merges run side by side: what they leave in every queue is what the same merges
// leave one after another on one thread, and no kind is left unmerged.
TEST(ShapeStreamMergeTest, TheMergesSideBySideLeaveWhatTheyLeaveOneAfterAnother) {
  const char* arrKinds[] = {"block segments", "block draw calls", "part instances",  "part draw calls",
                            "line instances", "line draw calls",  "slant instances", "slant draw calls"};
  MixedStreams serial, parallel;
  {
    concurrency::SerialScope scope;
    rend::mergeShapeStreams(*serial.pSet, ~0ull);
  }
  rend::mergeShapeStreams(*parallel.pSet, ~0ull);
  for (uint32_t q : MixedStreams::kQueues) {
    SCOPED_TRACE("queue " + std::to_string(q));
    const auto vecSerial = mergedLists(serial.pSet->writeBucket(q).shapes);
    const auto vecParallel = mergedLists(parallel.pSet->writeBucket(q).shapes);
    // Every kind has something merged, of the same size; the pointers are compared below as places
    // in each fixture's own storage.
    for (size_t k = 0; k < vecSerial.size(); ++k) {
      SCOPED_TRACE(arrKinds[k]);
      EXPECT_FALSE(vecSerial[k].empty()) << "the kind was merged";
      EXPECT_EQ(vecParallel[k].size(), vecSerial[k].size());
    }
    const rend::ShapeQueueStreams& a = serial.pSet->writeBucket(q).shapes;
    const rend::ShapeQueueStreams& b = parallel.pSet->writeBucket(q).shapes;
    auto sameCalls = [&](const rend::NodeBuffer<rend::ShapeDrawCall>& x,
                         const rend::NodeBuffer<rend::ShapeDrawCall>& y, const uint64_t* pBaseX,
                         const uint64_t* pBaseY) {
      ASSERT_EQ(x.size(), y.size());
      for (uint32_t i = 0; i < x.size(); ++i) {
        const auto* pX = static_cast<const uint64_t*>(x[i].pDrawn);
        const auto* pY = static_cast<const uint64_t*>(y[i].pDrawn);
        EXPECT_EQ(pX ? pX - pBaseX : -1, pY ? pY - pBaseY : -1) << i;
        EXPECT_EQ(x[i].uKey, y[i].uKey) << i;
        EXPECT_EQ(x[i].uFirst, y[i].uFirst) << i;
        EXPECT_EQ(x[i].uCount, y[i].uCount) << i;
      }
    };
    const uint64_t* pA = serial.vecDummy.data();
    const uint64_t* pB = parallel.vecDummy.data();
    sameCalls(a.vecBlockDrawCalls, b.vecBlockDrawCalls, pA, pB);
    sameCalls(a.vecPartDrawCalls, b.vecPartDrawCalls, pA, pB);
    sameCalls(a.vecSlantDrawCalls, b.vecSlantDrawCalls, pA, pB);
    sameCalls(a.vecLineDrawCalls, b.vecLineDrawCalls, pA, pB);
    ASSERT_EQ(a.blockDataBuffer.vecSegments.size(), b.blockDataBuffer.vecSegments.size());
    for (uint32_t i = 0; i < a.blockDataBuffer.vecSegments.size(); ++i)
      EXPECT_EQ(a.blockDataBuffer.vecSegments[i].pArray - serial.vecArrays.data(),
                b.blockDataBuffer.vecSegments[i].pArray - parallel.vecArrays.data())
          << i;
    EXPECT_EQ(a.blockDataBuffer.uBytes, b.blockDataBuffer.uBytes);
    EXPECT_EQ(vecParallel[2], vecSerial[2]) << "part instances";
    EXPECT_EQ(vecParallel[4], vecSerial[4]) << "line instances";
    EXPECT_EQ(vecParallel[6], vecSerial[6]) << "slant instances";
  }
}

} // namespace shape_draw_test
