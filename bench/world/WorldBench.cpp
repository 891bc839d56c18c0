// Cell generation against the bare samples it is made of, on the default creative tiles: a cell's
// surface and lists from the alpha generator against sampling the same 33 x 33 heights, and both
// against bilinear sampling of a plain array; and the cells per second the physics terrain's
// loader sustains with all its generators, against what a player driving at 30 m/s needs.
#include "core/io/DirectoryManager.h"
#include "network/NetObjManager.h"
#include "physics/PhysicsBase.h"
#include "terrain/AlphaTerrainGenerator.h"
#include "world/Cell.h"
#include "world/SimplePhysicsTerrain.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct Data {
  Data() {
    directories = std::make_unique<DirectoryManager>();
    DirectoryManager::addKey("$GAME_DATA", std::string(RIGWORK_DATA_DIR) + "/Data");
  }
  std::unique_ptr<DirectoryManager> directories;
};

std::unique_ptr<terrain::AlphaTerrainGenerator> makeGenerator() {
  auto p = std::make_unique<terrain::AlphaTerrainGenerator>();
  p->init(1, 0, 0);
  p->create(7, 0, 0, 0, 0);
  return p;
}

void CellGeneration(benchmark::State& state) {
  Data data;
  auto pGenerator = makeGenerator();
  int32_t i = 0;
  for (auto _ : state) {
    Cell cell(i % 16 - 8, (i / 16) % 16 - 8, 1);
    cell.m_addedFeatures = CellFeature::Surface | CellFeature::Assets | CellFeature::Nodes;
    cell.generateFeatures(*pGenerator);
    benchmark::DoNotOptimize(cell.getSurface());
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CellGeneration)->Unit(benchmark::kMicrosecond);

void BareHeightSampling(benchmark::State& state) {
  Data data;
  auto pGenerator = makeGenerator();
  int32_t i = 0;
  for (auto _ : state) {
    const int32_t iX0 = (i % 16 - 8) * 64, iY0 = ((i / 16) % 16 - 8) * 64;
    float fSum = 0.0f;
    for (int32_t r = 0; r <= 64; r += 2)
      for (int32_t c = 0; c <= 64; c += 2)
        fSum += pGenerator->getHeightAt(iX0 + c, iY0 + r, 0);
    benchmark::DoNotOptimize(fSum);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BareHeightSampling)->Unit(benchmark::kMicrosecond);

void PlainArraySampling(benchmark::State& state) {
  std::vector<float> vecHeights(33 * 33);
  for (size_t i = 0; i < vecHeights.size(); ++i)
    vecHeights[i] = float(i % 7);
  for (auto _ : state) {
    float fSum = 0.0f;
    for (int32_t r = 0; r <= 64; r += 2)
      for (int32_t c = 0; c <= 64; c += 2)
        fSum += vecHeights[size_t((r / 2) * 33 + c / 2)];
    benchmark::DoNotOptimize(fSum);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PlainArraySampling)->Unit(benchmark::kMicrosecond);

// A batch of 64 cells through the loader (request, build on the workers, apply, release).
void LoaderCellsPerSecond(benchmark::State& state) {
  Data data;
  NetObjManager host;
  PhysicsBase physics;
  physics.createWorlds(1);
  TerrainInfo info = TerrainInfo::fromGameMode(0);
  std::vector<std::shared_ptr<terrain::ITerrainGenerator>> vecGenerators;
  for (int i = 0; i < int(state.range(0)); ++i)
    vecGenerators.push_back(makeGenerator());
  terrain::SimplePhysicsTerrain loader(info, 1, vecGenerators, &physics, nullptr);
  const uint32_t uFeatures = CellFeature::Surface | CellFeature::Assets | CellFeature::Nodes;
  bool bLoad = true;
  for (auto _ : state) {
    for (int32_t y = -4; y < 4; ++y)
      for (int32_t x = -4; x < 4; ++x)
        loader.requestCellFeatures({x, y}, bLoad ? uFeatures : 0u, 0);
    loader.waitAll();
    loader.processFinished();
    loader.update(1);
    bLoad = !bLoad;
  }
  state.SetItemsProcessed(state.iterations() * 64);
  // Driving at 30 m/s crosses a cell every 64 / 30 s; each crossing brings a new row of the
  // nodes square at draw distance 2 (27 cells) and of the ground square (7 cells).
  state.counters["needed_cells_per_s"] = 27.0 * 30.0 / 64.0;
  loader.shutdown();
}
BENCHMARK(LoaderCellsPerSecond)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
