// Scattering the ground clutter of one 32 m cell at the highest density, all four tiers, through
// the clutter manager (its sample pattern, the terrain's answer per point, the kind's mesh and
// height, the culling group of each point) against a plain loop over the same points that asks the
// same function and fills the same items. Goal: within 1.5x.
#include "BenchDirectories.h"
#include "renderer/StaticCullingGroup.h"
#include "renderer/Terrain3ClutterManager.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::array<float, 4> kTiers = {22.0f, 54.0f, 86.0f, 118.0f};

// Grass on the western two thirds of the cell, bare ground beyond, a gentle slope.
uint8_t ground(const ClutterTileKey&, const Vec2& sample, float& fHeight, uint32_t& uColor, Vec3& normal) {
  fHeight = 0.05f * sample.x;
  uColor = 0xFF3A7A2Eu;
  normal = Vec3(-0.05f, 0.0f, 0.99875f);
  return sample.x < 21.0f ? 0 : 255;
}

struct Clutter {
  std::unique_ptr<Terrain3ClutterManager> pManager;
  Terrain3ClutterManager::ClutterIndexMap map;
  bool bReady = false;
  Clutter() {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    if (szData == nullptr) return;
    BenchDirectories::set("$GAME_DATA", std::string(szData) + "/Data");
    BenchDirectories::set("$SURVIVAL_DATA", std::string(szData) + "/Survival");
    pManager = std::make_unique<Terrain3ClutterManager>(32, kTiers);
    pManager->setDensityLevel(4);
    pManager->init(map, ground);
    bReady = !Terrain3ClutterManager::getKinds().empty();
  }
};

Clutter& clutter() {
  static Clutter s_clutter;
  return s_clutter;
}

void BM_ClutterScatterCell(benchmark::State& state) {
  Clutter& c = clutter();
  if (!c.bReady) {
    state.SkipWithError("no clutter kinds (RIGWORK_TEST_DATA)");
    return;
  }
  std::vector<ClutterItem> vec;
  for (auto _ : state) {
    vec.clear();
    for (int32_t iTier = 0; iTier < 4; ++iTier)
      c.pManager->generateCell(ClutterTileKey{3, -2, iTier, 0}, vec);
    benchmark::DoNotOptimize(vec.data());
  }
  state.counters["items"] = double(vec.size());
}
BENCHMARK(BM_ClutterScatterCell);

void BM_PlainLoopSameItems(benchmark::State& state) {
  Clutter& c = clutter();
  if (!c.bReady) {
    state.SkipWithError("no clutter kinds (RIGWORK_TEST_DATA)");
    return;
  }
  const std::vector<ClutterKind>& vecKinds = Terrain3ClutterManager::getKinds();
  const Terrain3ClutterManager::Generator generator = ground;
  std::vector<ClutterItem> vec;
  for (auto _ : state) {
    vec.clear();
    for (int32_t iTier = 0; iTier < 4; ++iTier) {
      const ClutterTileKey key{3, -2, iTier, 0};
      for (const Vec2& sample : c.pManager->getSampleLists()[size_t(iTier)]) {
        ClutterItem item;
        const uint8_t uKind = generator(key, sample, item.fHeight, item.uColor, item.normal);
        if (uKind == 255) continue;
        item.uKind = uKind;
        item.fX = 96.0f + sample.x;
        item.fY = -64.0f + sample.y;
        item.uColor = __builtin_bswap32(item.uColor);
        item.fMaxHeight = vecKinds[uKind].fHeight * (1.0f + vecKinds[uKind].fScaleVariance);
        item.uGroupId = StaticCullingGroup::groupIdAt(item.fX, item.fY);
        vec.push_back(item);
      }
    }
    benchmark::DoNotOptimize(vec.data());
  }
  state.counters["items"] = double(vec.size());
}
BENCHMARK(BM_PlainLoopSameItems);

} // namespace
