// Start-up shader registration (every material and fixed program) warm from the .sco cache
// against a cold compile into an empty cache. Mesa's own shader cache is switched off so that a
// cold compile is one. Uses the repository's data: RIGWORK_BENCH_DATA, else RIGWORK_TEST_DATA (as the
// other benches), else ./data.
#include "BenchDirectories.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/Pipeline.h"
#include "renderer/dx11/d3d11_device.h"
#include "renderer/dx11/d3d11_shadercompiler.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Measures how long material registration takes with and without a filled shader cache. Registry
// owns the renderer, the resource manager and the cache folder's path; init has to succeed before
// clear or registerAll may run. Both benchmarks clear the materials with the clock paused and time
// registerAll alone. The cold one also deletes the cache folder before each pass, while the warm
// one registers once before its loop to fill it. Counters are read while the registry, and so the
// device, is still alive.
std::string dataRoot() {
  for (const char* szName : {"RIGWORK_BENCH_DATA", "RIGWORK_TEST_DATA"})
    if (const char* szData = std::getenv(szName)) return szData;
  return "data";
}

struct Registry {
  std::unique_ptr<rend::Renderer> pRenderer;
  std::unique_ptr<ResourceManager> pResources;
  std::string sCache;

  bool init() {
    // Overwrite 0 keeps a video driver the caller has already chosen; the Mesa switch below uses 1
    // and replaces whatever is set.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    sCache = (std::filesystem::temp_directory_path() / "rigwork-shader-bench").string();
    if (!BenchDirectories::set("$GAME_DATA", std::filesystem::absolute(dataRoot() + "/Data").string()))
      return false;
    if (!BenchDirectories::set("$CACHE_DATA", sCache)) return false;
    pRenderer.reset(rend::createRenderer());
    if (pRenderer->initHeadless(64, 64) != rend::RendererResult::Ok) return false;
    pResources = std::make_unique<ResourceManager>(2);
    return true;
  }
  // A non-zero result and an exception both become false, so the benchmark can report the failure
  // through SkipWithError instead of ending the process.
  bool registerAll() {
    try {
      return pResources->getMaterialManager()->registerShaders(0) == 0;
    } catch (...) {
      return false;
    }
  }
  void clear() { pResources->getMaterialManager()->clearMaterials(); }
  // The resource manager goes before the renderer it was created after. pResources is null when
  // init failed early, hence the test before clear, which dereferences it.
  ~Registry() {
    if (pResources) clear();
    pResources.reset();
    pRenderer.reset();
    std::error_code error;
    std::filesystem::remove_all(sCache, error);
  }
};

void BM_ShaderRegistrationCold(benchmark::State& state) {
  Registry registry;
  if (!registry.init()) return state.SkipWithError("no device or data");
  for (auto _ : state) {
    state.PauseTiming();
    registry.clear();
    std::error_code error;
    std::filesystem::remove_all(registry.sCache, error);
    state.ResumeTiming();
    if (!registry.registerAll()) return state.SkipWithError("registration failed");
  }
  const auto& compiler = rend::D3D11Device::getInstance()->getShaderCompilerState();
  state.counters["shaders"] = double(compiler.mapShaderJobs.size());
  state.counters["compiled"] = double(compiler.uCompiled);
}

void BM_ShaderRegistrationWarm(benchmark::State& state) {
  Registry registry;
  // This untimed registration leaves the cache filled for the loop.
  if (!registry.init() || !registry.registerAll()) return state.SkipWithError("no device or data");
  for (auto _ : state) {
    state.PauseTiming();
    registry.clear();
    state.ResumeTiming();
    if (!registry.registerAll()) return state.SkipWithError("registration failed");
  }
  const auto& compiler = rend::D3D11Device::getInstance()->getShaderCompilerState();
  state.counters["shaders"] = double(compiler.mapShaderJobs.size());
  state.counters["from cache"] = double(compiler.uCacheHits.load());
}

} // namespace

BENCHMARK(BM_ShaderRegistrationCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShaderRegistrationWarm)->Unit(benchmark::kMillisecond)->Iterations(3);
