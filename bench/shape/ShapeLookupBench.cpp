// Lookups by uuid and mass queries run per placement preview and per debris piece: one hash lookup
// and arithmetic. Compared with a plain std::unordered_map lookup of the same keys.
#include "core/ShapeGridData.h"
#include "shape/ShapeManager.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace {

std::vector<Uuid> makeUuids(size_t n) {
  std::vector<Uuid> vec;
  for (size_t i = 0; i < n; ++i)
    vec.push_back(Uuid::generateRandom());
  return vec;
}

struct Database {
  Database() : vecUuids(makeUuids(2000)) {
    for (size_t i = 0; i < vecUuids.size(); ++i) {
      ShapeDefinition def;
      def.m_uuid = vecUuids[i];
      def.m_uFlags = (i % 2) ? (ShapeFlag::Block | ShapeFlag::BoxCollision) : ShapeFlag::CylinderCollision;
      def.m_size = Vec3i(2, 3, 1);
      manager.registerDefinition(def);
      raw.emplace(vecUuids[i], def.m_uFlags);
    }
  }
  ShapeManager manager;
  std::vector<Uuid> vecUuids;
  std::unordered_map<Uuid, uint32_t, UuidHash> raw;
};

Database& database() {
  static Database s_database;
  return s_database;
}

void BM_GetShapeFlags(benchmark::State& state) {
  Database& db = database();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.manager.getShapeFlags(db.vecUuids[i]));
    i = (i + 1) % db.vecUuids.size();
  }
}
BENCHMARK(BM_GetShapeFlags);

void BM_RawUnorderedMapFind(benchmark::State& state) {
  Database& db = database();
  size_t i = 0;
  for (auto _ : state) {
    auto it = db.raw.find(db.vecUuids[i]);
    benchmark::DoNotOptimize(it->second);
    i = (i + 1) % db.vecUuids.size();
  }
}
BENCHMARK(BM_RawUnorderedMapFind);

void BM_GetMass(benchmark::State& state) {
  Database& db = database();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(db.manager.getMass(db.vecUuids[i], Vec3i(4, 1, 2)));
    i = (i + 1) % db.vecUuids.size();
  }
}
BENCHMARK(BM_GetMass);

// Entering a 16 x 16 x 16 block into an empty grid (its chunk and the 26 around it, each zeroed),
// against allocating 27 zeroed chunks of cells and filling one of them.
void BM_GridAddBlock(benchmark::State& state) {
  const uint32_t uRenderIndex = database().manager.getBlockRenderIndex(database().vecUuids[1]);
  for (auto _ : state) {
    ShapeGridData grid;
    grid.addBlock(uRenderIndex, Vec3i(0, 0, 0), Vec3i(16, 16, 16), 0x123456);
    benchmark::DoNotOptimize(grid.m_uChunkCount);
  }
}
BENCHMARK(BM_GridAddBlock);

void BM_RawZeroedChunks(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::unique_ptr<uint32_t[]>> chunks;
    for (int c = 0; c < 27; ++c)
      chunks.push_back(std::make_unique<uint32_t[]>(4096));
    for (size_t c = 0; c < 4096; ++c)
      chunks[13][c] = 0x123456;
    benchmark::DoNotOptimize(chunks.data());
  }
}
BENCHMARK(BM_RawZeroedChunks);

} // namespace
