// The world file against the JSON library beneath it: loading a world of 100 to 1,000 tiles (its
// template read, sorting, the size and density checks) and saving it (the copy, the styled write,
// the replacing rename), next to a bare parse and a bare styled write of the same text. The larger
// worlds report their time against the 100-tile world's.
#include "MapwrightCommon/WorldData.h"
#include "core/dd/DynamicDataManager.h"
#include "core/io/DirectoryManager.h"

#include <benchmark/benchmark.h>
#include <json/json.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>

namespace {

struct Environment {
  Environment() {
    m_dir = std::filesystem::temp_directory_path() /
            ("rigwork-bench-world-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(m_dir);
    DirectoryManager::addKey("$GAME_DATA", RIGWORK_SHIPPED_GAME_DATA);
    DirectoryManager::addKey("$USER_DATA", m_dir.string());
    m_pManager = std::make_unique<DynamicDataManager>();
  }
  ~Environment() {
    m_pManager.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }
  DirectoryManager m_directories;
  std::filesystem::path m_dir;
  std::unique_ptr<DynamicDataManager> m_pManager;
};

Environment& environment() {
  static Environment s_environment;
  return s_environment;
}

// A world of 32 columns and as many rows as the tiles need (the last row partly filled), one tile
// of its own on every filled cell; saved once, so that every run reads the writer's own text.
std::string makeWorld(int64_t iTiles, const std::string& sName) {
  environment();
  const int32_t iRows = int32_t((iTiles + 31) / 32);
  mw::TileTable tiles;
  mw::WorldData world({-16, -16}, {16, -16 + iRows}, nullptr);
  world.setTileTable(&tiles);
  for (int64_t i = 0; i < iTiles; ++i) {
    const uint64_t uTile = tiles.add("$GAME_DATA/Terrain/Tiles/bench" + std::to_string(i) + ".tile", 1);
    world.placeTile({int32_t(-16 + i % 32), int32_t(-16 + i / 32)}, int32_t(i % 4), uTile, false);
  }
  world.saveAs("$USER_DATA/" + sName, {});
  DynamicDataManager::releaseUnusedResources();
  std::ifstream file(environment().m_dir / sName);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Each size's mean time of one load or save, so that the larger sizes report how many times the
// 100-tile world's time they take ("x100"; a linear cost gives 10 at 1,000 tiles, less while the
// fixed part weighs) and that per tile ("perTile", 1 when linear).
double& meanOf(const char* szWhat, int64_t iTiles) {
  static std::map<std::pair<std::string, int64_t>, double> s_mapMeans;
  return s_mapMeans[{szWhat, iTiles}];
}

template <class Fn> void timeRuns(benchmark::State& state, const char* szWhat, Fn&& fnRun) {
  double fTotal = 0.0;
  int64_t iRuns = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    fnRun();
    fTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++iRuns;
  }
  const int64_t iTiles = state.range(0);
  if (iRuns == 0) return;
  meanOf(szWhat, iTiles) = fTotal / double(iRuns);
  const double fBase = meanOf(szWhat, 100);
  if (iTiles != 100 && fBase > 0.0) {
    state.counters["x100"] = meanOf(szWhat, iTiles) / fBase;
    state.counters["perTile"] = (meanOf(szWhat, iTiles) / double(iTiles)) / (fBase / 100.0);
  }
}

void BM_WorldLoad(benchmark::State& state) {
  makeWorld(state.range(0), "load.world");
  timeRuns(state, "load", [&] {
    std::unique_ptr<mw::WorldData> pWorld = mw::WorldData::load("$USER_DATA/load.world");
    if (!pWorld) state.SkipWithError("the world did not load");
    benchmark::DoNotOptimize(pWorld.get());
    pWorld.reset();
    DynamicDataManager::releaseUnusedResources();
  });
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WorldLoad)
    ->Arg(100)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_WorldSave(benchmark::State& state) {
  makeWorld(state.range(0), "save.world");
  std::unique_ptr<mw::WorldData> pWorld = mw::WorldData::load("$USER_DATA/save.world");
  int iEdit = 0;
  timeRuns(state, "save", [&] {
    // An edit, so that the save has something to write.
    pWorld->getCorner(pWorld->m_minCell)
        .getObject()
        ->set(DynamicData::nameHash("type"), DynamicData::Value::fromInt(++iEdit));
    if (!pWorld->saveAs("$USER_DATA/save.world", {})) state.SkipWithError("the world did not save");
    DynamicDataManager::releaseUnusedResources();
  });
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WorldSave)
    ->Arg(100)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_Raw_ParseAndWrite(benchmark::State& state) {
  const std::string sText = makeWorld(state.range(0), "raw.world");
  for (auto _ : state) {
    Json::Value json;
    Json::Reader().parse(sText, json);
    std::string sOut = Json::StyledWriter().write(json);
    benchmark::DoNotOptimize(sOut.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_Raw_ParseAndWrite)
    ->Arg(100)
    ->Arg(1000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace
