// Drawing 100,000 ground clutter instances as the render queue draws them (the clutter source's
// constant buffer, program and texture array bound, the frame's instance records uploaded into a
// borrowed buffer, then one indexed instanced draw per run of one kind, each kind's mesh bound when
// the run changes) against a bare OpenGL loop over the same buffers: the same instance bytes
// written into one buffer with glNamedBufferSubData and the same meshes' vertex and index buffers
// drawn with glDrawElementsInstancedBaseInstance per run. Goal: within 1.5x of the bare loop's CPU
// time.
//
// The instances are the clutter manager's own: cells of an all-grass ground at the highest density
// over a 320 m square, gathered by the clutter pass for a camera in its middle and cut to 100,000.
// CPU time is the calling thread's; each draw is finished before the next starts, outside the
// measured time. Run with GALLIUM_NOOP=1 as well to see the submission alone. Reads the game's data
// from RIGWORK_TEST_DATA. On Mesa's software rasteriser the order of the two loops, and the run,
// move their times a great deal (the same loop by 60% between runs); compare them with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true as well.
//
// BM_ClutterJobPass times the culling job's whole static group pass over the same field, as the
// main view culls it (clutter included): the split of the visible groups and the gathering of
// their clutter into the set's runs and pictures. No goal; it shows what a job's clutter costs.
#include "BareGlProgram.h"
#include "BenchDirectories.h"
#include "Resources/BufferResource.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "core/io/GenericCache.h"
#include "core/memory/FrameAllocator.h"
#include "platform/gpu/GpuObjects.h"
#include "renderer/CullingJob.h"
#include "renderer/FrameSettings.h"
#include "renderer/RenderQueue.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderer.h"
#include "renderer/StaticCullingGroup.h"
#include "renderer/StaticGroupCulling.h"
#include "renderer/Terrain3ClutterManager.h"
#include "renderer/dx11/d3d11_buffer.h"
#include "renderer/dx11/d3d11_device.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr uint32_t kInstances = 100000;
constexpr int32_t kCellsAcross = 10; // 320 m
constexpr std::array<float, 4> kTiers = {22.0f, 54.0f, 86.0f, 118.0f};

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

uint8_t grass(const ClutterTileKey&, const Vec2&, float& fHeight, uint32_t& uColor, Vec3& normal) {
  fHeight = 0.0f;
  uColor = 0xFF3A7A2Eu;
  normal = Vec3(0.0f, 0.0f, 1.0f);
  return 0;
}

struct ClutterWorld {
  std::unique_ptr<RenderStateManager> pStates;
  std::unique_ptr<rend::Renderer> pRenderer;
  std::unique_ptr<ResourceManager> pResources;
  std::unique_ptr<Terrain3ClutterManager> pManager;
  Terrain3ClutterManager::ClutterIndexMap map;
  rend::RenderQueueSet set;
  rend::CullingJob job;
  StaticGroupCulling culling;
  Mat4 view, projection;
  uint32_t uGathered = 0;
  bool bReady = false;
  std::string sWhy; // the step that failed, when not ready

  void fail(std::string sReason) { sWhy = std::move(sReason); }

  ClutterWorld() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    if (szData == nullptr) {
      fail("RIGWORK_TEST_DATA is not set");
      return;
    }
    // The cache folder outlives the run and is shared by every checkout: check each cached shader
    // and mesh against its source, so that an edited program is measured, not an older one.
    g_rigworkValidateCaches = true;
    const std::filesystem::path cache = std::filesystem::temp_directory_path() / "rigwork-clutter-draw-bench";
    std::filesystem::create_directories(cache);
    if (!BenchDirectories::set("$GAME_DATA", std::string(szData) + "/Data") ||
        !BenchDirectories::set("$SURVIVAL_DATA", std::string(szData) + "/Survival") ||
        !BenchDirectories::set("$CACHE_DATA", cache.string())) {
      fail("the data folders could not be registered");
      return;
    }
    pStates = std::make_unique<RenderStateManager>();
    pRenderer.reset(rend::createRenderer());
    if (pRenderer->initHeadless(int16_t(kWidth), int16_t(kHeight)) != rend::RendererResult::Ok) {
      fail("no headless renderer");
      return;
    }
    pStates->setRenderer(pRenderer.get());
    pStates->setViewSize(kWidth, kHeight);
    pResources = std::make_unique<ResourceManager>(2);
    pResources->m_bLoadingPhase = true;
    if (pStates->init() != 0) {
      fail("the render state manager did not start");
      return;
    }
    pResources->finishLoadTasks();

    pManager = std::make_unique<Terrain3ClutterManager>(32, kTiers);
    pManager->setCullingGroups(&pStates->getStaticCullingGroups());
    pManager->init(map, grass);
    if (Terrain3ClutterManager::getKinds().empty()) {
      fail("no clutter kinds were loaded");
      return;
    }
    pManager->setDensityLevel(4);
    pManager->rebuildSampleLists();
    for (int32_t x = -kCellsAcross / 2; x < kCellsAcross / 2; ++x)
      for (int32_t y = -kCellsAcross / 2; y < kCellsAcross / 2; ++y)
        for (int32_t iTier = 0; iTier < 4; ++iTier) {
          std::vector<ClutterItem> vecItems;
          pManager->generateCell({x, y, iTier, 0}, vecItems);
          pManager->addCell({x, y, iTier, 0}, std::move(vecItems));
        }
    pResources->finishLoadTasks();

    view = Mat4(glm::lookAt(glm::vec3(0.0f, 0.0f, 30.0f), glm::vec3(0.0f, 40.0f, 0.0f), glm::vec3(0, 0, 1)));
    if (!pStates->buildProjection(projection, 60.0f, 500.0f)) {
      fail("no projection");
      return;
    }
    Frustum::build(job.cullFrustum, view, projection, 500.0f, 0.1f, float(kHeight));
    job.lodFrustum = job.cullFrustum;
    job.renderQueueMask = ~0ull;
    StaticCullingGroupMap& groups = pStates->getStaticCullingGroups();
    // The frame's group pass first: it gives each group the clutter rectangle that tells near
    // groups, drawn as meshes, from far ones, drawn as pictures. Every group is listed, seen or
    // not, so that the bench draws all the clutter there is.
    culling.update(groups);
    const Vec3& eye = job.lodFrustum.cameraPosition;
    for (uint32_t i = 0; i < groups.getGroupCount(); ++i) {
      const StaticGroupCulling::Published& published = culling.getPublished()[i];
      const Vec4& rect = published.clutterRect;
      if (rect.x < eye.x && eye.x < rect.z && rect.y < eye.y && eye.y < rect.w)
        set.vecClutterGroups.push_back(groups.getGroup(i));
      else if (published.uFlags & StaticGroupCulling::Group_FarClutter)
        set.vecFarClutterGroups.push_back(groups.getGroup(i));
    }
    Terrain3ClutterManager::setDrawSources(set);
    StaticGroupCulling::gatherNearClutter(set);
    uGathered = uint32_t(set.vecClutterInstances.size() / rend::kClutterInstanceBytes);
    if (uGathered < kInstances) {
      fail("the clutter pass gathered " + std::to_string(uGathered) +
           " instances, fewer than the bench draws");
      return;
    }
    // Cut to the bench's count, keeping whole runs and then the part of the run it ends in.
    std::vector<rend::ClutterDraw> vecDraws;
    for (rend::ClutterDraw draw : set.vecClutterDraws) {
      if (draw.uFirstInstance >= kInstances) break;
      draw.uInstanceCount = std::min(draw.uInstanceCount, kInstances - draw.uFirstInstance);
      vecDraws.push_back(draw);
    }
    set.vecClutterDraws = vecDraws;
    // Only the meshes are compared: the far groups' pictures are a pass of their own.
    set.vecClutterQuads.clear();
    set.vecClutterInstances.resize(size_t(kInstances) * rend::kClutterInstanceBytes);
    // Warm up: the texture array streams in and the borrowed buffer grows to its size.
    for (int i = 0; i < 8; ++i) {
      pResources->setLastFrameTimestamp(uint64_t(std::time(nullptr)));
      drawClutter();
      glFinish();
      pResources->finishLoadTasks();
      pResources->update();
    }
    bReady = pRenderer->getDrawCallCount() > 0;
    if (!bReady) fail("the renderer drew nothing");
  }

  ~ClutterWorld() {
    pManager.reset();
    if (pStates) pStates->shutdown();
    pResources.reset();
    pRenderer.reset();
    pStates.reset();
  }

  // The renderer's clutter draw into the frame's targets, as the G-buffer pass draws queue 8.
  void drawClutter() {
    pRenderer->setViewport(0.0f, 0.0f, float(kWidth), float(kHeight));
    pRenderer->setViewProjection(&projection[0][0], &view[0][0], 500.0f, 0.1f);
    rend::QueueDrawParams params;
    params.uQueueMask = 1ull << 8;
    params.uPermutation = 1;
    pRenderer->drawRenderQueue(set, params);
  }
};

ClutterWorld& world() {
  static ClutterWorld s_world;
  return s_world;
}

// The GL name under a vertex or index buffer resource, 0 when it has none.
template <typename Resource> GLuint nativeName(const Resource* pResource) {
  if (pResource == nullptr || pResource->getBuffer() == nullptr ||
      pResource->getBuffer()->getBuffer() == nullptr)
    return 0;
  return pResource->getBuffer()->getBuffer()->getNativeName();
}

// The same meshes and instance bytes drawn by hand: one vertex array per kind's mesh (its vertex
// buffer's position at offset 0, the instance position with divisor 1), one instance buffer
// rewritten every draw as the renderer uploads its borrowed one.
struct BareLoop {
  GLuint uProgram = 0, uInstances = 0, uFbo = 0, uColour = 0, uDepth = 0;
  std::vector<GLuint> vecVaos;
  std::vector<GLenum> vecIndexTypes;
  std::vector<GLsizei> vecIndexCounts;
  bool bReady = false;

  explicit BareLoop(const ClutterWorld& w) {
    uProgram = compileBareProgram(R"(#version 450
layout(location = 0) in vec3 POSITION;
layout(location = 1) in vec3 INSTANCE;
layout(location = 0) uniform mat4 viewProjection;
void main() { gl_Position = viewProjection * vec4(POSITION + INSTANCE, 1.0); })",
                                  R"(#version 450
layout(location = 0) out vec4 target;
void main() { target = vec4(0.2, 0.5, 0.1, 1.0); })");
    if (!uProgram) return;
    glCreateBuffers(1, &uInstances);
    glNamedBufferData(uInstances, GLsizeiptr(w.set.vecClutterInstances.size()), nullptr, GL_DYNAMIC_DRAW);
    const rend::ClutterSource& source = w.set.clutter;
    for (uint32_t u = 0; u < source.uMeshCount; ++u) {
      const rend::ClutterMesh& mesh = source.pMeshes[u];
      GLuint uVao = 0;
      glCreateVertexArrays(1, &uVao);
      const GLuint uVertices = nativeName(mesh.pVertexBuffer);
      const GLuint uIndices = nativeName(mesh.pIndexBuffer);
      if (uVertices && uIndices) {
        glVertexArrayVertexBuffer(uVao, 0, uVertices, 0, GLsizei(mesh.pVertexBuffer->getStride()));
        glEnableVertexArrayAttrib(uVao, 0);
        glVertexArrayAttribFormat(uVao, 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(uVao, 0, 0);
        glVertexArrayVertexBuffer(uVao, 1, uInstances, 0, GLsizei(rend::kClutterInstanceBytes));
        glVertexArrayBindingDivisor(uVao, 1, 1);
        glEnableVertexArrayAttrib(uVao, 1);
        glVertexArrayAttribFormat(uVao, 1, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(uVao, 1, 1);
        glVertexArrayElementBuffer(uVao, uIndices);
      }
      vecVaos.push_back(uVao);
      vecIndexTypes.push_back(mesh.pIndexBuffer && mesh.pIndexBuffer->is32Bit() ? GL_UNSIGNED_INT
                                                                                : GL_UNSIGNED_SHORT);
      vecIndexCounts.push_back(mesh.pIndexBuffer ? GLsizei(mesh.pIndexBuffer->getIndexCount()) : 0);
    }
    glCreateTextures(GL_TEXTURE_2D, 1, &uColour);
    glTextureStorage2D(uColour, 1, GL_RGBA8, GLsizei(kWidth), GLsizei(kHeight));
    glCreateTextures(GL_TEXTURE_2D, 1, &uDepth);
    glTextureStorage2D(uDepth, 1, GL_DEPTH_COMPONENT32F, GLsizei(kWidth), GLsizei(kHeight));
    glCreateFramebuffers(1, &uFbo);
    glNamedFramebufferTexture(uFbo, GL_COLOR_ATTACHMENT0, uColour, 0);
    glNamedFramebufferTexture(uFbo, GL_DEPTH_ATTACHMENT, uDepth, 0);
    bReady = glGetError() == GL_NO_ERROR;
  }

  ~BareLoop() {
    glDeleteBuffers(1, &uInstances);
    glDeleteVertexArrays(GLsizei(vecVaos.size()), vecVaos.data());
    glDeleteFramebuffers(1, &uFbo);
    const GLuint arrTextures[2] = {uColour, uDepth};
    glDeleteTextures(2, arrTextures);
    glDeleteProgram(uProgram);
  }

  void draw(const ClutterWorld& w) {
    glBindFramebuffer(GL_FRAMEBUFFER, uFbo);
    glViewport(0, 0, GLsizei(kWidth), GLsizei(kHeight));
    glEnable(GL_DEPTH_TEST);
    glUseProgram(uProgram);
    const glm::mat4 viewProjection = glm::mat4(w.projection) * glm::mat4(w.view);
    glUniformMatrix4fv(0, 1, GL_FALSE, glm::value_ptr(viewProjection));
    glNamedBufferSubData(uInstances, 0, GLsizeiptr(w.set.vecClutterInstances.size()),
                         w.set.vecClutterInstances.data());
    for (const rend::ClutterDraw& draw : w.set.vecClutterDraws) {
      if (draw.uMesh >= vecVaos.size()) continue;
      glBindVertexArray(vecVaos[draw.uMesh]);
      glDrawElementsInstancedBaseInstance(GL_TRIANGLES, vecIndexCounts[draw.uMesh], vecIndexTypes[draw.uMesh],
                                          nullptr, GLsizei(draw.uInstanceCount), draw.uFirstInstance);
    }
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
};

void BM_ClutterDraw(benchmark::State& state) {
  ClutterWorld& w = world();
  if (!w.bReady) {
    state.SkipWithError(w.sWhy.c_str());
    return;
  }
  const uint32_t uDrawsBefore = w.pRenderer->getDrawCallCount();
  uint64_t uRounds = 0;
  for (auto _ : state) {
    ++uRounds;
    const double fStart = threadSeconds();
    w.drawClutter();
    state.SetIterationTime(threadSeconds() - fStart);
    glFinish();
  }
  state.counters["instances"] = double(kInstances);
  state.counters["gathered"] = double(w.uGathered);
  state.counters["runs"] = double(w.set.vecClutterDraws.size());
  state.counters["draws_per_round"] =
      double(w.pRenderer->getDrawCallCount() - uDrawsBefore) / double(uRounds ? uRounds : 1);
}

void BM_BareGlClutterDraw(benchmark::State& state) {
  ClutterWorld& w = world();
  if (!w.bReady) {
    state.SkipWithError(w.sWhy.c_str());
    return;
  }
  BareLoop bare(w);
  if (!bare.bReady) {
    state.SkipWithError("the bare loop's program or buffers could not be made");
    return;
  }
  for (auto _ : state) {
    const double fStart = threadSeconds();
    bare.draw(w);
    state.SetIterationTime(threadSeconds() - fStart);
    glFinish();
  }
  state.counters["instances"] = double(kInstances);
  state.counters["runs"] = double(w.set.vecClutterDraws.size());
}

void BM_ClutterJobPass(benchmark::State& state) {
  ClutterWorld& w = world();
  if (!w.bReady) {
    state.SkipWithError(w.sWhy.c_str());
    return;
  }
  rend::CullingJob job = w.job;
  job.cullFlags = rend::CullFlag_SeenByCamera | rend::CullFlag_Clutter;
  job.minScreenSize = 1.0f / 11.0f;
  auto pSet = std::make_unique<rend::RenderQueueSet>();
  const StaticCullingGroupMap& groups = w.pStates->getStaticCullingGroups();
  const uint64_t uFallbacksBefore = FrameAllocator::getHeapFallbackCount();
  for (auto _ : state) {
    FrameAllocator::resetAll(); // as every frame starts
    pSet->reset();
    w.culling.cullJob(groups, job, *pSet);
    benchmark::DoNotOptimize(pSet->vecClutterInstances.data());
  }
  state.counters["near_instances"] = double(pSet->vecClutterInstances.size() / rend::kClutterInstanceBytes);
  state.counters["far_pictures"] = double(pSet->vecClutterQuads.size() / rend::kClutterInstanceBytes);
  state.counters["runs"] = double(pSet->vecClutterDraws.size());
  state.counters["frame_heap_fallbacks"] = double(FrameAllocator::getHeapFallbackCount() - uFallbacksBefore);
}

} // namespace

BENCHMARK(BM_ClutterDraw)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareGlClutterDraw)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClutterJobPass)->Unit(benchmark::kMillisecond);
