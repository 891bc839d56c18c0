// One frame of a world with a 10,000-block creation, as the render state manager draws it at
// 1280 x 720 with the default settings (the sun with its four cascades, sky, lights, post chain):
// a ground plate and a 50 x 50 x 4 body of blocks in a checker of two colours, meshed by the
// dynamic shape render system, against a bare OpenGL loop that draws the same block vertices (the
// cell mesher's output for the same grid, in one static buffer) and the same ground box, one draw
// per mesh, in the five passes that draw them in the frame: four depth-only cascade maps and one
// colour pass. Goal: the frame within 1.5x of the bare loop's CPU time. A second baseline adds to
// the bare loop as many full-screen passes as the frame has draws beyond it, to show the share of
// the gap that is the driver's work on the deferred frame's own passes. The baseline the goal is
// measured against replays the very GL calls of one engine frame, recorded with the data they read
// and submitted again with no engine code between: the driver's share of the frame alone, so that
// the frame less the replay is the engine's own submission. On llvmpipe the replay is checked to
// draw the frame's picture byte for byte.
//
// CPU time is the calling thread's (the driver's rasterising threads are not counted on either
// side); each frame is finished before the next starts, outside the measured time, so that neither
// side runs ahead of the GPU. Under llvmpipe the calling thread also bins and shades vertices for
// every pass, which the frame's full-screen passes make the larger share; run it with
// GALLIUM_NOOP=1 as well to see the submission alone. The frame is checked to draw the creation
// (switched off, a part of the picture changes) and the plate (the bottom rows are not sky) before
// anything is measured. Every row reports the same counters, so that the CSV output works. Reads
// the game's data from RIGWORK_TEST_DATA; with RIGWORK_SHOT_DIR set, keeps the checked frame there
// as "creation-frame.ppm".
#include "BareGlProgram.h"
#include "BenchDirectories.h"
#include "GlCallRecorder.h"
#include "Resources/ResourceManager.h"
#include "core/ShapeGridData.h"
#include "core/math/Transform.h"
#include "core/memory/FrameAllocator.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuDevice.h"
#include "renderer/BlockCellMesher.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"
#include "renderer/FrameSettings.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableUtil.h"
#include "renderer/Renderer.h"
#include "renderer/ShapeRenderSystem.h"
#include "renderer/ShapeRendering.h"
#include "renderer/TransformManager.h"
#include "renderer/dx11/d3d11_device.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr uint32_t kShadowSize = 2048, kPasses = 5;
constexpr int kSide = 50, kLayers = 4; // 10,000 blocks

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct CreationWorld {
  std::unique_ptr<RenderStateManager> pStates;
  std::unique_ptr<rend::Renderer> pRenderer;
  std::unique_ptr<ResourceManager> pResources;
  std::unique_ptr<TransformManager> pTransforms;
  std::unique_ptr<ShapeRendering> pShapes;
  std::unique_ptr<rend::DynamicShapeGroup> pGroup;
  std::unique_ptr<rend::DynamicShapeRenderSystem> pSystem;
  std::shared_ptr<ShapeGridData> pGrid;
  std::shared_ptr<rend::Renderable> pGround;
  uint32_t uTransform = 0;
  FrameSettings settings;
  Mat4 view, projection, bodyWorld;
  double fCreationShare = 0.0, fGroundShare = 0.0;
  size_t uBlockVertices = 0;
  bool bReady = false;

  CreationWorld() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    if (szData == nullptr) return;
    const std::filesystem::path cache = std::filesystem::temp_directory_path() / "rigwork-creation-bench";
    std::filesystem::create_directories(cache);
    if (!BenchDirectories::set("$GAME_DATA", std::string(szData) + "/Data") ||
        !BenchDirectories::set("$SURVIVAL_DATA", std::string(szData) + "/Survival") ||
        // A folder of its own for the cache: a path is checked against the key whose folder holds
        // it, and with the test files' key on the same folder no cache could be written. A mesh
        // whose built cache cannot be written is not loaded, and the ground would draw nothing.
        !BenchDirectories::set("$CACHE_DATA", (cache / "Cache").string()) ||
        !BenchDirectories::set("$TEST_DATA", cache.string()))
      return;
    pStates = std::make_unique<RenderStateManager>();
    pRenderer.reset(rend::createRenderer());
    if (pRenderer->initHeadless(int16_t(kWidth), int16_t(kHeight)) != rend::RendererResult::Ok) return;
    pStates->setRenderer(pRenderer.get());
    pStates->setViewSize(kWidth, kHeight);
    pResources = std::make_unique<ResourceManager>(2);
    if (pStates->init() != 0) return;
    pResources->finishLoadTasks();
    // The headless device reports no video memory: give texture streaming a budget of its own.
    pResources->setVideoMemoryBudget(ResourceManager::computeVideoMemoryBudget(1ull << 30, 1ull << 30));

    pTransforms = std::make_unique<TransformManager>();
    pShapes = std::make_unique<ShapeRendering>();
    BlockRenderInfo info;
    info.m_uTiling = 1;
    info.m_sDif = "$GAME_DATA/Textures/white.png";
    const uint32_t uBlockType = pShapes->addBlockType(Uuid(), info);
    pShapes->init();

    pGrid = ShapeGridData::create(__FILE__, __LINE__);
    for (int x = 0; x < kSide; ++x)
      for (int y = 0; y < kSide; ++y)
        for (int z = 0; z < kLayers; ++z)
          pGrid->addBlock(uBlockType, Vec3i(x, y, z), Vec3i(1, 1, 1),
                          ((x + y + z) & 1) ? 0x3C28D2u : 0xD2A040u);
    bodyWorld = Mat4(glm::translate(glm::mat4(1.0f), glm::vec3(-6.25f, -6.25f, 0.0f)));
    pGroup = std::make_unique<rend::DynamicShapeGroup>();
    const uint32_t uBody = pGroup->addBody(rend::BodyKind_Moving);
    pGroup->setShapeGrid(uBody, pGrid);
    uTransform = pTransforms->createTransform(1, TransformKind_Body, bodyWorld);
    pGroup->setTransformIndex(uBody, uTransform);
    pSystem = std::make_unique<rend::DynamicShapeRenderSystem>(*pGroup);
    pSystem->setEnabled(true);
    pStates->registerShapeRenderSystem(pSystem.get());

    std::ofstream((cache / "ground.rend").string()) << R"({"lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh",
              "subMeshList": [{"material": "Default", "textureList": ["$GAME_DATA/Textures/white.png"]}]}]})";
    pGround = RenderableUtil::loadRenderable("$TEST_DATA/ground.rend", rend::RenderableLoadOptions{0});
    if (!pGround) return;
    rend::InstanceDataAsset data;
    pGround->addInstance(
        Transform(Vec3(0.0f, 0.0f, -0.1f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(200.0f, 200.0f, 0.2f)), data);
    pResources->finishLoadTasks();
    pStates->getScene(0).addRenderable(pGround.get());

    view = Mat4(glm::lookAt(glm::vec3(0.0f, -15.0f, 10.0f), glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f)));
    settings.m_fFarPlane = 500.0f;
    if (!pStates->buildProjection(projection, 60.0f, settings.m_fFarPlane)) return;
    for (int i = 0; i < 60; ++i) {
      pResources->setLastFrameTimestamp(uint64_t(std::time(nullptr)));
      frame();
      glFinish();
    }
    // The bench measures a frame that draws the creation and the ground: with the creation's system
    // switched off, a good part of the picture must change, and the rows below the creation must
    // show the plate where the sky would be without it.
    const std::vector<uint32_t> vecWith = backBuffer();
    if (const char* szShots = std::getenv("RIGWORK_SHOT_DIR");
        szShots && vecWith.size() == size_t(kWidth) * kHeight)
      writePicture(std::filesystem::path(szShots) / "creation-frame.ppm", vecWith);
    pSystem->setEnabled(false);
    frame();
    const std::vector<uint32_t> vecWithout = backBuffer();
    pSystem->setEnabled(true);
    frame();
    size_t uChanged = 0;
    for (size_t i = 0; i < vecWith.size() && i < vecWithout.size(); ++i)
      uChanged += vecWith[i] != vecWithout[i];
    fCreationShare = vecWith.empty() ? 0.0 : double(uChanged) / double(vecWith.size());
    fGroundShare = groundShare(vecWithout);
    uBlockVertices = blockVertices().size() / BlockVertexArray::kVertexBytes;
    // The no-op driver draws nothing, so there is nothing to check there.
    bReady = (fCreationShare > 0.05 && fGroundShare > 0.95) || std::getenv("GALLIUM_NOOP") != nullptr;
  }

  // The share of the bottom rows' pixels that are not the sky's colour. The camera looks down at
  // the plate from 10 m up: its top row looks past the plate's far edge into the sky, its bottom
  // rows (rays 50 to 64 degrees down, meeting the ground 5 to 8 m ahead) see only the plate.
  static double groundShare(const std::vector<uint32_t>& vecPixels) {
    if (vecPixels.size() != size_t(kWidth) * kHeight) return 0.0;
    // Rows as read back: the top of the picture is the last row.
    const uint32_t uSky = vecPixels[size_t(kHeight - 1) * kWidth + kWidth / 2];
    const auto differs = [uSky](uint32_t uPixel) {
      for (int iShift = 0; iShift < 24; iShift += 8)
        if (std::abs(int((uPixel >> iShift) & 0xFF) - int((uSky >> iShift) & 0xFF)) > 24) return true;
      return false;
    };
    constexpr uint32_t kRows = 80;
    size_t uGround = 0;
    for (uint32_t y = 0; y < kRows; ++y)
      for (uint32_t x = 0; x < kWidth; ++x)
        uGround += differs(vecPixels[size_t(y) * kWidth + x]);
    return double(uGround) / double(size_t(kRows) * kWidth);
  }

  // The frame as a binary PPM (RGBA words, red in the low byte), upright: the read-back's rows
  // run from the bottom of the picture up.
  static void writePicture(const std::filesystem::path& path, const std::vector<uint32_t>& vecPixels) {
    std::ofstream file(path, std::ios::binary);
    file << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    for (uint32_t y = kHeight; y-- > 0;)
      for (uint32_t x = 0; x < kWidth; ++x) {
        const uint32_t uPixel = vecPixels[size_t(y) * kWidth + x];
        const char arrRgb[3] = {char(uPixel & 0xFF), char((uPixel >> 8) & 0xFF), char((uPixel >> 16) & 0xFF)};
        file.write(arrRgb, 3);
      }
  }

  std::vector<uint32_t> backBuffer() {
    rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
    const std::shared_ptr<gpu::Texture2D> pTexture = pDevice->getBackBuffer();
    if (!pTexture) return {};
    gpu::Texture2DDesc desc = pTexture->getDesc();
    desc.eUsage = gpu::Usage::Staging;
    desc.uBindFlags = 0;
    desc.uCpuAccessFlags = gpu::CpuAccess::Read;
    desc.uMiscFlags = 0;
    std::shared_ptr<gpu::Texture2D> pStaging;
    if (pDevice->getGpuDevice()->createTexture2D(desc, nullptr, pStaging) != gpu::Result::Ok) return {};
    gpu::Context& context = *pDevice->getContext();
    context.copyResource(pStaging.get(), pTexture.get());
    gpu::MappedSubresource mapped;
    if (context.map(pStaging.get(), 0, gpu::MapType::Read, &mapped) != gpu::Result::Ok) return {};
    std::vector<uint32_t> vec(size_t(desc.uWidth) * desc.uHeight);
    for (uint32_t y = 0; y < desc.uHeight; ++y)
      std::memcpy(vec.data() + size_t(y) * desc.uWidth,
                  static_cast<const uint8_t*>(mapped.pData) + size_t(y) * mapped.uRowPitch,
                  size_t(desc.uWidth) * 4);
    context.unmap(pStaging.get(), 0);
    return vec;
  }

  ~CreationWorld() {
    if (pStates) {
      if (pSystem) pStates->unregisterShapeRenderSystem(pSystem.get());
      if (pGround) pStates->getScene(0).removeRenderable(pGround.get());
    }
    pSystem.reset();
    pGroup.reset();
    pGrid.reset();
    pGround.reset();
    pShapes.reset();
    pTransforms.reset();
    if (pStates) pStates->shutdown();
    pResources.reset();
    pRenderer.reset();
    pStates.reset();
  }

  // As the main loop runs a frame: frame memory returned first.
  void frame() {
    FrameAllocator::resetAll();
    pTransforms->uploadBuffers();
    pStates->render(0.016f, view, projection, settings);
    pResources->finishLoadTasks();
    pResources->update();
  }

  // The block vertices of the whole grid as the cell mesher writes them, one cell after another.
  std::vector<uint8_t> blockVertices() const {
    std::vector<rend::CellRebuildRecord> vecRecords;
    std::vector<CellBlock> vecBlocks(pGrid->m_uChunkCount);
    for (uint32_t i = 0; i < pGrid->m_uChunkCount; ++i) {
      rend::CellRebuildRecord& record = vecRecords.emplace_back();
      record.pGrid = pGrid;
      record.uCellIndex = i;
      record.uTransformIndex = uTransform;
      record.pTarget = &vecBlocks[i];
    }
    rend::runCellMeshJobs(vecRecords);
    std::vector<uint8_t> vecBytes;
    for (const CellBlock& block : vecBlocks)
      for (const BlockVertexArray& array : block)
        vecBytes.insert(vecBytes.end(), array.m_pData,
                        array.m_pData + size_t(array.m_uCount) * BlockVertexArray::kVertexBytes);
    return vecBytes;
  }
};

CreationWorld& world() {
  static CreationWorld s_world;
  return s_world;
}

// The full-screen passes of the default frame, each of which has its own program.
constexpr uint32_t kOwnPrograms = 14;
constexpr const char* kFullScreenVertex = R"(#version 450
out gl_PerVertex { vec4 gl_Position; };
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})";

// The same meshes drawn by hand: the block stream in the mesher's vertex format and the ground's
// cube, each pass into its own target with one draw per mesh.
struct BareLoop {
  GLuint uBlockProgram = 0, uGroundProgram = 0, uBlockVao = 0, uGroundVao = 0;
  GLuint uStream = 0, uColourFbo = 0, uShadowFbo = 0;
  GLuint uColour = 0, uDepth = 0, uShadowDepth = 0;
  std::vector<uint8_t> vecBlockBytes;
  Mat4 arrViewProjection[kPasses];
  // The full-screen passes of the baseline that draws them too: a triangle over the whole target,
  // reading the other target, between two colour targets in turn.
  GLuint uFullScreenProgram = 0, uFullScreenVao = 0, arrFullScreenTargets[2] = {}, arrFullScreenFbos[2] = {};
  // The same passes, each with a program of its own, as the frame's passes each have theirs.
  std::vector<GLuint> vecPassPrograms;
  bool bReady = false;

  explicit BareLoop(const CreationWorld& w) {
    vecBlockBytes = w.blockVertices();
    uBlockProgram = compileBareProgram(R"(#version 450
layout(location = 0) in ivec4 POSITION;
layout(location = 1) in uint COLORNORMALTILING;
layout(location = 0) uniform mat4 worldViewProjection;
layout(location = 0) out vec3 colour;
void main() {
  gl_Position = worldViewProjection * vec4(vec3(POSITION.xyz) * 0.25, 1.0);
  uint word = COLORNORMALTILING;
  colour = vec3(float((word >> 8) & 255u), float((word >> 16) & 255u), float((word >> 24) & 255u)) / 255.0;
})",
                                       R"(#version 450
layout(location = 0) in vec3 colour;
layout(location = 0) out vec4 target;
void main() { target = vec4(colour, 1.0); })");
    uGroundProgram = compileBareProgram(R"(#version 450
layout(location = 0) uniform mat4 worldViewProjection;
void main() {
  // A unit cube's 36 corners from the vertex id, scaled by the world matrix.
  const int faces[36] = int[36](0,2,1, 1,2,3, 4,5,6, 5,7,6, 0,1,4, 1,5,4, 2,6,3, 3,6,7, 0,4,2, 2,4,6, 1,3,5, 3,7,5);
  int c = faces[gl_VertexID];
  vec3 p = vec3(c & 1, (c >> 1) & 1, (c >> 2) & 1) - 0.5;
  gl_Position = worldViewProjection * vec4(p, 1.0);
})",
                                        R"(#version 450
layout(location = 0) out vec4 target;
void main() { target = vec4(0.5, 0.5, 0.5, 1.0); })");
    if (!uBlockProgram || !uGroundProgram || vecBlockBytes.empty()) return;
    glCreateBuffers(1, &uStream);
    glNamedBufferData(uStream, GLsizeiptr(vecBlockBytes.size()), vecBlockBytes.data(), GL_STATIC_DRAW);
    glCreateVertexArrays(1, &uBlockVao);
    glVertexArrayVertexBuffer(uBlockVao, 0, uStream, 0, GLsizei(BlockVertexArray::kVertexBytes));
    glEnableVertexArrayAttrib(uBlockVao, 0);
    glVertexArrayAttribIFormat(uBlockVao, 0, 4, GL_SHORT, 0);
    glVertexArrayAttribBinding(uBlockVao, 0, 0);
    glEnableVertexArrayAttrib(uBlockVao, 1);
    glVertexArrayAttribIFormat(uBlockVao, 1, 1, GL_UNSIGNED_INT, 8);
    glVertexArrayAttribBinding(uBlockVao, 1, 0);
    glCreateVertexArrays(1, &uGroundVao);

    glCreateTextures(GL_TEXTURE_2D, 1, &uColour);
    glTextureStorage2D(uColour, 1, GL_RGBA8, GLsizei(kWidth), GLsizei(kHeight));
    glCreateTextures(GL_TEXTURE_2D, 1, &uDepth);
    glTextureStorage2D(uDepth, 1, GL_DEPTH_COMPONENT32F, GLsizei(kWidth), GLsizei(kHeight));
    glCreateFramebuffers(1, &uColourFbo);
    glNamedFramebufferTexture(uColourFbo, GL_COLOR_ATTACHMENT0, uColour, 0);
    glNamedFramebufferTexture(uColourFbo, GL_DEPTH_ATTACHMENT, uDepth, 0);
    glCreateTextures(GL_TEXTURE_2D, 1, &uShadowDepth);
    glTextureStorage2D(uShadowDepth, 1, GL_DEPTH_COMPONENT32F, GLsizei(kShadowSize), GLsizei(kShadowSize));
    glCreateFramebuffers(1, &uShadowFbo);
    glNamedFramebufferTexture(uShadowFbo, GL_DEPTH_ATTACHMENT, uShadowDepth, 0);
    glNamedFramebufferDrawBuffer(uShadowFbo, GL_NONE);

    // Four cascades of widening orthographic boxes along the sun, then the main camera.
    const glm::mat4 sunView =
        glm::lookAt(glm::vec3(30.0f, -20.0f, 60.0f), glm::vec3(0.0f), glm::vec3(0, 0, 1));
    for (uint32_t i = 0; i < 4; ++i) {
      const float fHalf = 8.0f * float(1u << (2 * i));
      arrViewProjection[i] = Mat4(glm::ortho(-fHalf, fHalf, -fHalf, fHalf, 1.0f, 200.0f) * sunView);
    }
    arrViewProjection[4] =
        Mat4(glm::perspective(glm::radians(60.0f), float(kWidth) / float(kHeight), 0.1f, 500.0f) *
             glm::mat4(w.view));
    uFullScreenProgram = compileBareProgram(kFullScreenVertex,
                                            R"(#version 450
layout(binding = 0) uniform sampler2D source;
layout(location = 0) out vec4 target;
void main() { target = texelFetch(source, ivec2(gl_FragCoord.xy), 0) * 0.5 + vec4(0.25); })");
    if (!uFullScreenProgram) return;
    for (uint32_t i = 0; i < kOwnPrograms; ++i) {
      const std::string sFragment =
          "#version 450\nlayout(binding = 0) uniform sampler2D source;\n"
          "layout(location = 0) out vec4 target;\n"
          "void main() { target = texelFetch(source, ivec2(gl_FragCoord.xy), 0) * 0.5 + vec4(" +
          std::to_string(0.25 + 0.01 * i) + "); }";
      vecPassPrograms.push_back(compileBareProgram(kFullScreenVertex, sFragment.c_str()));
      if (!vecPassPrograms.back()) return;
    }
    glCreateVertexArrays(1, &uFullScreenVao);
    glCreateTextures(GL_TEXTURE_2D, 2, arrFullScreenTargets);
    glCreateFramebuffers(2, arrFullScreenFbos);
    for (int i = 0; i < 2; ++i) {
      glTextureStorage2D(arrFullScreenTargets[i], 1, GL_RGBA16F, GLsizei(kWidth), GLsizei(kHeight));
      glNamedFramebufferTexture(arrFullScreenFbos[i], GL_COLOR_ATTACHMENT0, arrFullScreenTargets[i], 0);
    }
    bReady = glGetError() == GL_NO_ERROR;
  }

  // The passes after the scene's: each a full-screen triangle into one target from the other.
  void fullScreenPasses(uint32_t uCount) {
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, GLsizei(kWidth), GLsizei(kHeight));
    glUseProgram(uFullScreenProgram);
    glBindVertexArray(uFullScreenVao);
    for (uint32_t i = 0; i < uCount; ++i) {
      glBindFramebuffer(GL_FRAMEBUFFER, arrFullScreenFbos[i & 1]);
      glBindTextureUnit(0, i == 0 ? uColour : arrFullScreenTargets[(i + 1) & 1]);
      glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glBindTextureUnit(0, 0);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // As fullScreenPasses, but the passes take turns through kOwnPrograms programs, so that the
  // driver sets up a new program for each pass as it does for the frame's.
  void fullScreenPassesOwnPrograms(uint32_t uCount) {
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, GLsizei(kWidth), GLsizei(kHeight));
    glBindVertexArray(uFullScreenVao);
    for (uint32_t i = 0; i < uCount; ++i) {
      glUseProgram(vecPassPrograms[i % kOwnPrograms]);
      glBindFramebuffer(GL_FRAMEBUFFER, arrFullScreenFbos[i & 1]);
      glBindTextureUnit(0, i == 0 ? uColour : arrFullScreenTargets[(i + 1) & 1]);
      glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glUseProgram(0);
    glBindTextureUnit(0, 0);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  ~BareLoop() {
    glDeleteBuffers(1, &uStream);
    const GLuint arrVaos[2] = {uBlockVao, uGroundVao};
    glDeleteVertexArrays(2, arrVaos);
    const GLuint arrFbos[2] = {uColourFbo, uShadowFbo};
    glDeleteFramebuffers(2, arrFbos);
    const GLuint arrTextures[3] = {uColour, uDepth, uShadowDepth};
    glDeleteTextures(3, arrTextures);
    glDeleteProgram(uBlockProgram);
    glDeleteProgram(uGroundProgram);
    glDeleteVertexArrays(1, &uFullScreenVao);
    glDeleteFramebuffers(2, arrFullScreenFbos);
    glDeleteTextures(2, arrFullScreenTargets);
    glDeleteProgram(uFullScreenProgram);
    for (GLuint uProgram : vecPassPrograms)
      glDeleteProgram(uProgram);
  }

  void frame(const Mat4& bodyWorld) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    const glm::mat4 ground = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -0.1f)),
                                        glm::vec3(200.0f, 200.0f, 0.2f));
    for (uint32_t uPass = 0; uPass < kPasses; ++uPass) {
      const bool bShadow = uPass < 4;
      glBindFramebuffer(GL_FRAMEBUFFER, bShadow ? uShadowFbo : uColourFbo);
      if (bShadow) {
        glViewport(0, 0, GLsizei(kShadowSize), GLsizei(kShadowSize));
        glClear(GL_DEPTH_BUFFER_BIT);
      } else {
        glViewport(0, 0, GLsizei(kWidth), GLsizei(kHeight));
        glClearColor(0.4f, 0.6f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      }
      glColorMask(!bShadow, !bShadow, !bShadow, !bShadow);
      const glm::mat4 viewProjection(arrViewProjection[uPass]);
      glUseProgram(uBlockProgram);
      glUniformMatrix4fv(0, 1, GL_FALSE, glm::value_ptr(viewProjection * glm::mat4(bodyWorld)));
      glBindVertexArray(uBlockVao);
      glDrawArraysInstanced(GL_TRIANGLES, 0, GLsizei(vecBlockBytes.size() / BlockVertexArray::kVertexBytes),
                            1);
      glUseProgram(uGroundProgram);
      glUniformMatrix4fv(0, 1, GL_FALSE, glm::value_ptr(viewProjection * ground));
      glBindVertexArray(uGroundVao);
      glDrawArraysInstanced(GL_TRIANGLES, 0, 36, 1);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
};

// Every row reports the same counters (the CSV output takes the first row's names for all): the
// scene's, the draws, and the engine frame's own (zero on the bare loops, which neither cull nor
// take frame memory).
void reportCounters(benchmark::State& state, const CreationWorld& w, double fDraws, double fCulledOnCaller,
                    double fFrameMemoryFromHeap, double fGlCalls = 0.0) {
  state.counters["blocks"] = double(kSide * kSide * kLayers);
  state.counters["block_vertices"] = double(w.uBlockVertices);
  state.counters["creation_pixels"] = w.fCreationShare;
  state.counters["ground_pixels"] = w.fGroundShare;
  state.counters["draws_per_frame"] = fDraws;
  state.counters["culled_on_caller"] = fCulledOnCaller;
  state.counters["frame_memory_from_heap"] = fFrameMemoryFromHeap;
  state.counters["gl_calls"] = fGlCalls;
}

// The engine frame's draws beyond the bare loop's scene draws, counted once (the draws of one
// frame less the bare loop's), for the baseline that also draws full-screen passes.
uint32_t g_uExtraDraws = 0;

// The GL calls of one engine frame, recorded once, or why they cannot be replayed.
struct RecordedFrame {
  size_t uCalls = 0;
  uint32_t uDraws = 0; // the engine's count of the recorded frame's draws
  std::string sError;
};

RecordedFrame recordFrame(CreationWorld& w) {
  RecordedFrame recorded;
  // The frame recorded must be one of a steady run, as the replay repeats it: on a rasteriser,
  // frames until two in a row draw the same picture.
  if (std::getenv("GALLIUM_NOOP") == nullptr) {
    std::vector<uint32_t> vecLast;
    for (int i = 0; i < 10; ++i) {
      w.frame();
      std::vector<uint32_t> vecPicture = w.backBuffer();
      if (vecPicture == vecLast) break;
      vecLast = std::move(vecPicture);
    }
  }
  const uint32_t uDrawsBefore = w.pRenderer->getDrawCallCount();
  glrecord::install();
  glrecord::start();
  w.frame();
  glrecord::stop();
  glrecord::uninstall();
  glFinish();
  recorded.uCalls = glrecord::callCount();
  recorded.uDraws = w.pRenderer->getDrawCallCount() - uDrawsBefore;
  for (const std::string& sName : glrecord::refused())
    recorded.sError +=
        (recorded.sError.empty() ? "the frame made calls that cannot be replayed: " : ", ") + sName;
  if (recorded.uCalls == 0 && recorded.sError.empty()) recorded.sError = "no GL call was recorded";
  return recorded;
}

// With a rasteriser, the replay must draw the frame's picture into a back buffer cleared to a
// colour the frame never leaves: byte for byte what the recorded frame drew.
std::string checkReplayPicture(CreationWorld& w) {
  if (std::getenv("GALLIUM_NOOP") != nullptr) return {};
  const std::vector<uint32_t> vecFrame = w.backBuffer();
  const std::shared_ptr<gpu::Texture2D> pBack = rend::D3D11Device::getInstance()->getBackBuffer();
  if (vecFrame.empty() || !pBack) return "the back buffer could not be read";
  const uint8_t arrMagenta[4] = {255, 0, 255, 255};
  glClearTexImage(pBack->getNativeName(), 0, GL_RGBA, GL_UNSIGNED_BYTE, arrMagenta);
  if (w.backBuffer() == vecFrame) return "clearing the back buffer changed nothing";
  glrecord::replay();
  glFinish();
  const std::vector<uint32_t> vecReplay = w.backBuffer();
  if (const char* szShots = std::getenv("RIGWORK_SHOT_DIR"); szShots && vecReplay.size() == vecFrame.size())
    CreationWorld::writePicture(std::filesystem::path(szShots) / "creation-frame-replay.ppm", vecReplay);
  size_t uDiffer = 0;
  int iMost = 0;
  for (size_t i = 0; i < vecFrame.size() && i < vecReplay.size(); ++i) {
    uDiffer += vecFrame[i] != vecReplay[i];
    for (int iShift = 0; iShift < 32; iShift += 8)
      iMost = std::max(iMost,
                       std::abs(int((vecFrame[i] >> iShift) & 0xFF) - int((vecReplay[i] >> iShift) & 0xFF)));
  }
  if (vecReplay.size() != vecFrame.size() || uDiffer != 0)
    return "the replay drew " + std::to_string(uDiffer) + " pixels unlike the frame's, by up to " +
           std::to_string(iMost) + " in a channel";
  return {};
}

void BM_CreationFrame(benchmark::State& state) {
  CreationWorld& w = world();
  if (!w.bReady) {
    state.SkipWithError("no renderer, no RIGWORK_TEST_DATA, or the creation or the ground was not drawn");
    return;
  }
  const uint32_t uDrawsBefore = w.pRenderer->getDrawCallCount();
  const uint64_t uFallbacksBefore = FrameAllocator::getHeapFallbackCount();
  uint64_t uFrames = 0, uSerialCulls = 0;
  for (auto _ : state) {
    ++uFrames;
    uSerialCulls += w.pStates->getScene(0).isCullingSerial();
    const double fStart = threadSeconds();
    w.frame();
    state.SetIterationTime(threadSeconds() - fStart);
    glFinish();
  }
  const double fFrames = double(uFrames ? uFrames : 1);
  const double fDraws = double(w.pRenderer->getDrawCallCount() - uDrawsBefore) / fFrames;
  g_uExtraDraws = fDraws > 2 * kPasses ? uint32_t(fDraws + 0.5) - 2 * kPasses : 0;
  // culled_on_caller: the share of frames whose culling ran on the calling thread alone (too small
  // to wake workers for).
  reportCounters(state, w, fDraws, double(uSerialCulls) / fFrames,
                 double(FrameAllocator::getHeapFallbackCount() - uFallbacksBefore) / fFrames);
}

// The same GL calls as one engine frame, with the same data, submitted again each iteration with
// no engine code between: the baseline of the engine's submission.
void BM_ReplayedFrameCalls(benchmark::State& state) {
  CreationWorld& w = world();
  if (!w.bReady) {
    state.SkipWithError("no renderer or no RIGWORK_TEST_DATA");
    return;
  }
  const RecordedFrame recorded = recordFrame(w);
  if (!recorded.sError.empty()) {
    state.SkipWithError(recorded.sError.c_str());
    return;
  }
  if (const std::string sWrong = checkReplayPicture(w); !sWrong.empty()) {
    state.SkipWithError(sWrong.c_str());
    return;
  }
  for (int i = 0; i < 10; ++i)
    glrecord::replay();
  glFinish();
  for (auto _ : state) {
    const double fStart = threadSeconds();
    glrecord::replay();
    state.SetIterationTime(threadSeconds() - fStart);
    glFinish();
  }
  reportCounters(state, w, double(recorded.uDraws), 0.0, 0.0, double(recorded.uCalls));
}

void BM_BareGlFrame(benchmark::State& state) {
  CreationWorld& w = world();
  if (!w.bReady) {
    state.SkipWithError("no renderer or no RIGWORK_TEST_DATA");
    return;
  }
  BareLoop loop(w);
  if (!loop.bReady) {
    state.SkipWithError("the bare loop's programs or buffers could not be made");
    return;
  }
  for (int i = 0; i < 10; ++i)
    loop.frame(w.bodyWorld);
  glFinish();
  for (auto _ : state) {
    const double fStart = threadSeconds();
    loop.frame(w.bodyWorld);
    state.SetIterationTime(threadSeconds() - fStart);
    glFinish();
  }
  reportCounters(state, w, double(2 * kPasses), 0.0, 0.0);
}

// The bare loop and then as many full-screen passes as the frame has draws beyond the bare loop's
// (the light, occlusion, composition, sky and post passes are most of them): what the driver
// spends on a deferred frame's passes that the bare loop leaves out. Runs after BM_CreationFrame,
// which counts them.
void BM_BareGlFrameAndFullScreenPasses(benchmark::State& state) {
  CreationWorld& w = world();
  if (!w.bReady || g_uExtraDraws == 0) {
    state.SkipWithError("no renderer or no RIGWORK_TEST_DATA, or BM_CreationFrame has not run");
    return;
  }
  BareLoop loop(w);
  if (!loop.bReady) {
    state.SkipWithError("the bare loop's programs or buffers could not be made");
    return;
  }
  for (int i = 0; i < 10; ++i) {
    loop.frame(w.bodyWorld);
    loop.fullScreenPasses(g_uExtraDraws);
  }
  glFinish();
  for (auto _ : state) {
    const double fStart = threadSeconds();
    loop.frame(w.bodyWorld);
    loop.fullScreenPasses(g_uExtraDraws);
    state.SetIterationTime(threadSeconds() - fStart);
    glFinish();
  }
  reportCounters(state, w, double(2 * kPasses + g_uExtraDraws), 0.0, 0.0);
}

// As BM_BareGlFrameAndFullScreenPasses with a program of its own for each pass: the fairer
// baseline for the frame, whose passes each have theirs (a program change is the larger part of
// what the driver does for such a pass).
void BM_BareGlFrameAndOwnProgramPasses(benchmark::State& state) {
  CreationWorld& w = world();
  if (!w.bReady || g_uExtraDraws == 0) {
    state.SkipWithError("no renderer or no RIGWORK_TEST_DATA, or BM_CreationFrame has not run");
    return;
  }
  BareLoop loop(w);
  if (!loop.bReady || loop.vecPassPrograms.size() != kOwnPrograms) {
    state.SkipWithError("the bare loop's programs or buffers could not be made");
    return;
  }
  for (int i = 0; i < 10; ++i) {
    loop.frame(w.bodyWorld);
    loop.fullScreenPassesOwnPrograms(g_uExtraDraws);
  }
  glFinish();
  for (auto _ : state) {
    const double fStart = threadSeconds();
    loop.frame(w.bodyWorld);
    loop.fullScreenPassesOwnPrograms(g_uExtraDraws);
    state.SetIterationTime(threadSeconds() - fStart);
    glFinish();
  }
  reportCounters(state, w, double(2 * kPasses + g_uExtraDraws), 0.0, 0.0);
}

} // namespace

BENCHMARK(BM_CreationFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReplayedFrameCalls)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareGlFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareGlFrameAndFullScreenPasses)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_BareGlFrameAndOwnProgramPasses)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.3);
