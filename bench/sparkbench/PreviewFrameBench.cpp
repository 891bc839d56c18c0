// The particle editor's preview frame of a 10,000-particle system (three emitters of 4096, 4096 and
// 1808 alpha-blended billboards kept full), as the tool draws it: the preview's update and render
// with its interface, presented (`BM_PreviewFrame`); against the game drawing the same file: the
// game's particle manager reading it through a particle list, its update, the render state
// manager's world frame with the game's frame settings from the same view, presented
// (`BM_GameFrame`). Both wait until all 10,000 particles are drawn and no particle pipeline is
// compiling. The game's run prints the ratio of the two mean frames (goal: within 1.2x). One tool
// window (SDL's offscreen driver unless SDL_VIDEODRIVER says otherwise) over the source tree's data
// serves both; the tool is shut down before the game's manager starts.
#include "Sparkbench/Sparkbench.h"
#include "Sparkbench/SparkbenchProgram.h"
#include "bootstrap/CommandLineUtil.h"
#include "bootstrap/RigworkBootstrap.h"
#include "core/FrameGlobals.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "core/memory/FrameAllocator.h"
#include "core/task/ThreadContext.h"
#include "effect/ParticleScene.h"
#include "effect/ParticleSystemManager.h"
#include "renderer/FrameSettings.h"
#include "renderer/ParticleRendering.h"
#include "renderer/RenderStateManager.h"
#include "renderer/dx11/d3d11_device.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr uint32_t kParticles = 10000;
constexpr float kFrameTime = 1.0f / 60.0f;
constexpr int kFrames = 30;

// Particles that live far longer than the run, emitted until each emitter is full.
std::string emitter(int iParticles) {
  return R"({"particle": "billboard", "max_particles": )" + std::to_string(iParticles) +
         R"(, "billboard_type": "world", "keep_local": false,
    "material": {"diffuse": "Textures/glow.tga", "scene_blend": "alpha_blend"},
    "default_particle": [0.08, 0.08],
    "emitter": [{"type": "sphere", "sphere_radius": 0.8, "emission_mode": "loop", "duration": 0,
                 "emission_rate": 20000, "time_to_live": [1000, 0], "velocity": [0.02, 0.01],
                 "direction_type": "shape", "color": [1, 0.7, 0.3, 0.8]}]})";
}

std::string systemText() {
  return R"({"system": {"emitters": [)" + emitter(4096) + ", " + emitter(4096) + ", " + emitter(1808) +
         "]}}\n";
}

struct PreviewBench {
  std::filesystem::path folder;
  RigworkBootstrap bootstrap;
  std::unique_ptr<Sparkbench> pApp;
  Mat4 view = Mat4::identity, projection = Mat4::identity;
  double fPreviewMs = 0.0, fGameMs = 0.0;
  bool bStarted = false;

  PreviewBench() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    folder = std::filesystem::temp_directory_path() /
             ("sparkbench-preview-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    setenv("RIGWORK_INSTALL_DIR", RIGWORK_SOURCE_DIR, 1);
    setenv("RIGWORK_USER_DIR", (folder / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (folder / "logs").c_str(), 1);
    if (!bootstrap.init(sparkbench::kBootstrapFlags, sparkbench::makeBootstrapSettings())) return;
    const std::filesystem::path particles = std::filesystem::path(g_sTempPath) / "Particles";
    std::filesystem::create_directories(particles);
    std::filesystem::copy(std::filesystem::path(RIGWORK_SOURCE_DIR) / "data" / "Data" / "Particles" /
                              "Textures",
                          particles / "Textures", std::filesystem::copy_options::recursive);
    std::ofstream(particles / "many.json") << systemText();
    std::ofstream(particles / "bench_list.json") << R"({"particleSystemList": ["many.json"]})";
    std::ofstream(g_sSparkbenchSettingsFile)
        << R"({"settings": {"last_open_file": "$TEMP_DATA/Particles/many.json", "background_color": [0.05, 0.1, 0.3, 1]}})";
    cxxopts::Options options = sparkbench::makeOptions();
    auto outcome = CommandLineUtil::tryParseArguments(sparkbench::kProgramName, options, {});
    if (!outcome.result.has_value()) return;
    pApp = std::make_unique<Sparkbench>(bootstrap);
    bStarted = pApp->init(*outcome.result);
  }
  ~PreviewBench() {
    pApp.reset();
    bootstrap.shutdown();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
};

PreviewBench& bench() {
  static PreviewBench s_bench;
  return s_bench;
}

// Whether a pipeline the world frame draws the scene with is still compiling.
bool compiling(const ParticleScene& scene) {
  rend::ParticleRendering& device = rend::ParticleRendering::getInstance();
  for (bool bFog : {false, true}) {
    if (device.isCompiling(scene.commonPipelineDefines(bFog))) return true;
    for (bool bShadows : {false, true})
      if (device.isCompiling(scene.sortedPipelineDefines(bFog, bShadows))) return true;
  }
  return false;
}

void previewFrame(Sparkbench& app) {
  ++g_rigworkFrameCounter;
  FrameAllocator::resetAll();
  app.update(kFrameTime);
  app.render(kFrameTime);
}

void BM_PreviewFrame(benchmark::State& state) {
  PreviewBench& b = bench();
  if (!b.pApp || !b.bStarted) {
    state.SkipWithError("the particle editor does not start");
    return;
  }
  ParticleScene& scene = *b.pApp->getParticleSystemManager()->getParticleScene(0);
  for (int i = 0; i < 100000 && (scene.getVisibleBillboardCount() < kParticles || compiling(scene)); ++i)
    previewFrame(*b.pApp);
  if (scene.getVisibleBillboardCount() < kParticles) {
    state.SkipWithError("the preview never drew all its particles");
    return;
  }
  b.pApp->getPreviewView(b.view, b.projection);
  double fTotal = 0.0;
  int iFrames = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    previewFrame(*b.pApp);
    fTotal += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++iFrames;
  }
  state.counters["particles"] = double(scene.getVisibleBillboardCount());
  b.fPreviewMs = fTotal / double(std::max(iFrames, 1));
}

void BM_GameFrame(benchmark::State& state) {
  PreviewBench& b = bench();
  if (!b.bStarted || b.fPreviewMs <= 0.0) {
    state.SkipWithError("the preview's frame was not measured");
    return;
  }
  // One particle manager draws at a time: the tool's goes first.
  b.pApp.reset();
  ParticleSystemManager game;
  game.init();
  game.setDrawDevice(&rend::ParticleRendering::getInstance());
  game.loadParticleSystemList(0, "$TEMP_DATA/Particles/", "$TEMP_DATA/Particles/bench_list.json");
  while (game.finishLoading()) {
  }
  FrameSettings settings;
  settings.m_fNearPlane = 0.1f;
  settings.m_fFarPlane = 1500.0f;
  game.m_camera3d = ParticleSystemManager::viewCamera(b.view, settings.m_fFarPlane);
  game.createParticleSystem(nameHash("many"), 0xFFFF, std::numeric_limits<float>::max(), Vec3(0.0f),
                            Quat(1.0f, 0.0f, 0.0f, 0.0f), {}, 0);
  auto frame = [&] {
    ++g_rigworkFrameCounter;
    FrameAllocator::resetAll();
    game.update(kFrameTime, Vec3(1.0f, 0.0f, 0.0f));
    game.takeQueue();
    const ThreadContext previous = tls_threadContext;
    tls_threadContext = ThreadContext::Render;
    rend::D3D11Device* pDevice = rend::D3D11Device::getInstance();
    const float arrClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    pDevice->bindBackBuffer();
    pDevice->clearBackBuffer(arrClear);
    g_rigworkRenderStateManager->render(kFrameTime, b.view, b.projection, settings);
    pDevice->bindBackBuffer();
    b.bootstrap.present();
    tls_threadContext = previous;
  };
  ParticleScene& scene = *game.getParticleScene(0);
  for (int i = 0; i < 100000 && (scene.getVisibleBillboardCount() < kParticles || compiling(scene)); ++i)
    frame();
  if (scene.getVisibleBillboardCount() < kParticles) {
    state.SkipWithError("the game never drew all the particles");
    return;
  }
  double fTotal = 0.0;
  int iFrames = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    frame();
    fTotal += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++iFrames;
  }
  state.counters["particles"] = double(scene.getVisibleBillboardCount());
  b.fGameMs = fTotal / double(std::max(iFrames, 1));
  const double fRatio = b.fPreviewMs / b.fGameMs;
  state.counters["preview_over_game"] = fRatio;
  std::printf("preview frame %.2f ms, game frame %.2f ms: the preview takes %.2fx the game's frame (goal: "
              "within 1.2x)\n",
              b.fPreviewMs, b.fGameMs, fRatio);
  game.shutdown();
}

} // namespace

BENCHMARK(BM_PreviewFrame)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();
