// Steady frames of the render state manager at 1280 x 720 with the default graphics settings: a
// floor, 400 blocks of one renderable, a point and a spot light. After 60 frames to settle (shaders,
// buffers, shadow maps), each iteration renders one frame as the main loop does (frame memory
// returned first); the allocations the frame makes are counted through the program's operator new,
// with the frame memory requests that overflowed to the heap (goal: 0 a steady frame). The second case
// submits a reflection probe around the blocks each frame while the time of day moves, so that its
// faces are refreshed one every other frame and the composition samples it. Its own program, so
// that the counting touches no other benchmark. Reads the game's data from RIGWORK_TEST_DATA.
#include "BenchDirectories.h"
#include "Resources/ResourceManager.h"
#include "core/math/Transform.h"
#include "core/memory/FrameAllocator.h"
#include "renderer/FrameSettings.h"
#include "renderer/LightManager.h"
#include "renderer/ReflectionManager.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableUtil.h"
#include "renderer/Renderer.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/matrix_transform.hpp>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>

namespace {
std::atomic<uint64_t> g_uAllocations{0};
} // namespace

// The replacements pair malloc with free themselves; GCC sees the inlined free beside a new
// expression and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t uSize) {
  g_uAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(uSize ? uSize : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t uSize) { return operator new(uSize); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;

struct Frames {
  std::unique_ptr<RenderStateManager> pStates;
  std::unique_ptr<rend::Renderer> pRenderer;
  std::unique_ptr<ResourceManager> pResources;
  std::shared_ptr<rend::Renderable> pFloor, pBlocks;
  FrameSettings settings;
  Mat4 view, projection;
  bool bReady = false;
  bool bProbe = false;

  Frames() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    if (szData == nullptr) return;
    const std::filesystem::path cache = std::filesystem::temp_directory_path() / "rigwork-frame-bench";
    std::filesystem::create_directories(cache);
    if (!BenchDirectories::set("$GAME_DATA", std::string(szData) + "/Data") ||
        !BenchDirectories::set("$SURVIVAL_DATA", std::string(szData) + "/Survival") ||
        !BenchDirectories::set("$CACHE_DATA", cache.string()) ||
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
    std::ofstream((cache / "block.rend").string()) << R"({"lodList": [{"mesh": "$GAME_DATA/Mesh/cube.mesh",
              "subMeshList": [{"material": "Default", "textureList": ["$GAME_DATA/Textures/white.png"]}]}]})";
    pFloor = RenderableUtil::loadRenderable("$TEST_DATA/block.rend", rend::RenderableLoadOptions{0});
    pBlocks = RenderableUtil::loadRenderable("$TEST_DATA/block.rend", rend::RenderableLoadOptions{0});
    if (!pFloor || !pBlocks) return;
    rend::InstanceDataAsset data;
    pFloor->addInstance(
        Transform(Vec3(0.0f, 0.0f, -0.1f), Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(60.0f, 60.0f, 0.2f)), data);
    pBlocks->m_bCullInstances = 1;
    for (int x = 0; x < 20; ++x)
      for (int y = 0; y < 20; ++y) {
        data.uColor = 0xFF3C28D2u + uint32_t(x * 20 + y);
        pBlocks->addInstance(Transform(Vec3(float(x) * 2.0f - 19.0f, float(y) * 2.0f - 19.0f, 0.5f),
                                       Quat(1.0f, 0.0f, 0.0f, 0.0f), Vec3(1.0f)),
                             data);
      }
    pResources->finishLoadTasks();
    pStates->getScene(0).addRenderable(pFloor.get());
    pStates->getScene(0).addRenderable(pBlocks.get());
    if (rend::LightManager* pLights = pStates->m_pLightManager.get()) {
      rend::LightDesc desc;
      desc.position = Vec3(3.0f, 0.0f, 3.0f);
      desc.fRadius = 6.0f;
      desc.fIntensity = 4.0f;
      pLights->addPointLight(desc);
      desc.position = Vec3(-3.0f, 0.0f, 5.0f);
      desc.direction = Vec3(0.0f, 0.0f, -1.0f);
      desc.fConeAngle = 0.6f;
      desc.fRange = 10.0f;
      desc.iShadowMode = 2;
      pLights->addSpotLight(desc);
    }
    view = Mat4(glm::lookAt(glm::vec3(0.0f, -30.0f, 14.0f), glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f)));
    settings.m_fFarPlane = 500.0f;
    if (!pStates->buildProjection(projection, 60.0f, settings.m_fFarPlane)) return;
    for (int i = 0; i < 60; ++i)
      frame();
    bReady = true;
  }
  ~Frames() {
    if (pStates) {
      pStates->getScene(0).removeRenderable(pFloor.get());
      pStates->getScene(0).removeRenderable(pBlocks.get());
    }
    pFloor.reset();
    pBlocks.reset();
    if (pStates) pStates->shutdown();
    pResources.reset();
    pRenderer.reset();
    pStates.reset();
  }
  void frame() {
    FrameAllocator::resetAll();
    if (bProbe) {
      pStates->getReflectionManager()->addProbe(Vec3(0.0f, 0.0f, 4.0f), Vec3(20.0f, 20.0f, 4.5f), 1);
      // Around noon, so that only the probe's refreshes follow the time (no night lighting).
      settings.m_fLastValue = 0.45f + std::fmod(settings.m_fLastValue - 0.45f + 0.01f, 0.1f);
    }
    pStates->render(0.016f, view, projection, settings);
    pResources->finishLoadTasks();
    pResources->update();
  }
};

Frames& frames() {
  static Frames s_frames;
  return s_frames;
}

void countFrames(benchmark::State& state, Frames& frameSet) {
  if (!frameSet.bReady) {
    state.SkipWithError("no renderer or no RIGWORK_TEST_DATA");
    return;
  }
  uint64_t uFrames = 0;
  const uint64_t uBefore = g_uAllocations.load(), uFallbacksBefore = FrameAllocator::getHeapFallbackCount();
  for (auto _ : state) {
    frameSet.frame();
    ++uFrames;
  }
  const uint64_t uFallbacks = FrameAllocator::getHeapFallbackCount() - uFallbacksBefore;
  state.counters["allocations_per_frame"] =
      double(g_uAllocations.load() - uBefore + uFallbacks) / double(uFrames);
  state.counters["frame_memory_from_heap"] = double(uFallbacks) / double(uFrames);
}

void BM_SteadyFrame(benchmark::State& state) { countFrames(state, frames()); }

void BM_SteadyFrameWithProbe(benchmark::State& state) {
  Frames& frameSet = frames();
  // The probe is built and its first refreshes run before the counting starts.
  if (frameSet.bReady && !frameSet.bProbe) {
    frameSet.bProbe = true;
    for (int i = 0; i < 30; ++i)
      frameSet.frame();
  }
  countFrames(state, frameSet);
}

} // namespace

BENCHMARK(BM_SteadyFrame)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SteadyFrameWithProbe)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();
