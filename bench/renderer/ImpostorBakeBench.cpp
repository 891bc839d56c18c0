// Baking the impostor of each default terrain asset (rock, tree, bush): the 36 views drawn into the
// two 1024 x 1024 targets and both read back, as the impostor manager does for a new asset.
// Reported per asset; there is no bare-library baseline (the baking is the renderer's own work).
// Reads the game's data from RIGWORK_TEST_DATA (the repository's data folder).
#include "BenchDirectories.h"
#include "Resources/ResourceManager.h"
#include "renderer/ImpostorManager.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableUtil.h"
#include "renderer/Renderer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct Baker {
  std::unique_ptr<RenderStateManager> pStates;
  std::unique_ptr<rend::Renderer> pRenderer;
  std::unique_ptr<ResourceManager> pResources;
  bool bReady = false;

  Baker() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    if (szData == nullptr) return;
    const std::string sCache = (std::filesystem::temp_directory_path() / "rigwork-impostor-bench").string();
    if (!BenchDirectories::set("$GAME_DATA", std::string(szData) + "/Data") ||
        !BenchDirectories::set("$SURVIVAL_DATA", std::string(szData) + "/Survival") ||
        !BenchDirectories::set("$CACHE_DATA", sCache))
      return;
    pStates = std::make_unique<RenderStateManager>();
    pRenderer.reset(rend::createRenderer());
    if (pRenderer->initHeadless(64, 64) != rend::RendererResult::Ok) return;
    pStates->setRenderer(pRenderer.get());
    pStates->setViewSize(64, 64);
    pResources = std::make_unique<ResourceManager>(2);
    pResources->m_bLoadingPhase = true;
    if (pStates->init() != 0) return;
    pResources->finishLoadTasks();
    bReady = true;
  }
  ~Baker() {
    if (pStates) pStates->shutdown();
    pResources.reset();
    pRenderer.reset();
    pStates.reset();
  }
};

Baker& baker() {
  static Baker s_baker;
  return s_baker;
}

void BM_ImpostorBake(benchmark::State& state, const char* szRenderable) {
  Baker& b = baker();
  if (!b.bReady) {
    state.SkipWithError("no renderer or no RIGWORK_TEST_DATA");
    return;
  }
  std::shared_ptr<rend::Renderable> pRenderable =
      RenderableUtil::loadRenderable(szRenderable, rend::RenderableLoadOptions{rend::Renderable::Asset});
  if (!pRenderable) {
    state.SkipWithError("the renderable did not load");
    return;
  }
  for (int i = 0; i < 200; ++i) {
    pRenderable->touchTextures();
    b.pResources->finishLoadTasks();
    b.pResources->update();
  }
  ImpostorRecord record;
  record.pRenderable = pRenderable;
  record.uResourceHashBase = 1;
  if (!ImpostorManager::createCompleteResourceHashAndAabb(record)) {
    state.SkipWithError("no bounds to picture");
    return;
  }
  ImpostorManager& manager = b.pStates->getImpostorManager();
  for (auto _ : state) {
    ImpostorDrawData data = manager.drawImpostor(*b.pRenderer, record);
    benchmark::DoNotOptimize(data);
  }
}

BENCHMARK_CAPTURE(BM_ImpostorBake, rock, "$GAME_DATA/Terrain/Assets/rock_01.rend")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImpostorBake, tree, "$GAME_DATA/Terrain/Assets/tree_01.rend")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImpostorBake, bush, "$GAME_DATA/Terrain/Assets/bush_01.rend")
    ->Unit(benchmark::kMillisecond);

} // namespace
