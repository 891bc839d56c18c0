// Saving and loading a painted tile of 4 x 4 cells that holds 10,000 to 100,000 entities (assets
// and harvestables of the shipped catalogues, placed through the editor's entity manager): its image
// built in parallel over cells on a scheduler of every processor against one of a single processor,
// the image loaded back into the editor, and writing the same bytes raw to a file as the floor.
// Each run prints its time per entity and its ratio to the raw write of its own image.
#include "BenchDirectories.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/EditorTerrainClutter.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileWriter.h"
#include "platform/concurrency/Parallel.h"
#include "platform/concurrency/Scheduler.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>
#include <lz4.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::array<Uuid, 3> kAssets = {Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000001"),
                                     Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000002"),
                                     Uuid::fromString("7d1a0c00-3b5e-4e11-9a40-2c7f00000003")};
const std::array<Uuid, 3> kHarvestables = {Uuid::fromString("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d01"),
                                           Uuid::fromString("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d02"),
                                           Uuid::fromString("3f6b2c10-8a4e-4d2b-9c71-5e0a1b2c3d03")};

// The editor core with a 4 x 4 tile whose ground is painted and whose cells hold the entities,
// half assets and half harvestables, at fixed pseudo-random places spread over the whole tile.
struct PopulatedTile {
  explicit PopulatedTile(int64_t iEntities) {
    BenchDirectories::set("$GAME_DATA", RIGWORK_SHIPPED_GAME_DATA);
    pCore = std::make_unique<plotsmith::Plotsmith>(camera, false, 0, nullptr);
    pCore->newTile(4, 4);
    plotsmith::EditorTerrainSurface& surface = pCore->getSurface();
    for (int i = 0; i < 40; ++i) {
      const plotsmith::BrushStroke stroke{float(i * 37 % 256), float(i * 91 % 256), 18.0f, 0.7f, nullptr};
      surface.adjustHeight(float(i % 3) - 1.0f, stroke);
      surface.paintColor({0.2f, 0.6f, 0.1f, 1.0f}, stroke);
      surface.paintMaterial(i % 8, false, stroke);
    }
    uint32_t uSeed = 12345u;
    const auto next = [&uSeed] {
      uSeed = uSeed * 1664525u + 1013904223u;
      return float(uSeed >> 8) / float(1u << 24);
    };
    for (int64_t i = 0; i < iEntities; ++i) {
      const Vec3 vAt(0.5f + 255.0f * next(), 0.5f + 255.0f * next(), 1.0f + 4.0f * next());
      const Transform transform(vAt, glm::angleAxis(6.28f * next(), Vec3(0.0f, 0.0f, 1.0f)),
                                Vec3(0.5f + next()));
      plotsmith::EntityCreateArgs args =
          i % 2 == 0 ? plotsmith::EntityCreateArgs::makeAsset(kAssets[size_t(i / 2) % 3], transform, {}, {})
                     : plotsmith::EntityCreateArgs::makeHarvestable(kHarvestables[size_t(i / 2) % 3],
                                                                    transform, 0, {}, {});
      if (pCore->m_pEntities->createEntity(args).isNull()) ++uRefused;
    }
  }
  plotsmith::Tile& tile() const { return pCore->getTile(); }
  plotsmith::TileSnapshot image() const {
    return tile().writeHeaders(plotsmith::ImageFlag::File | plotsmith::ImageFlag::Saving);
  }

  EditorCamera camera;
  std::unique_ptr<plotsmith::Plotsmith> pCore;
  uint32_t uRefused = 0;
};

std::filesystem::path rawPath() { return std::filesystem::temp_directory_path() / "rigwork-tile-bench.tile"; }

void writeRaw(const std::vector<uint8_t>& vecBytes) {
  std::FILE* pFile = std::fopen(rawPath().string().c_str(), "wb");
  if (pFile == nullptr) return;
  std::fwrite(vecBytes.data(), 1, vecBytes.size(), pFile);
  std::fclose(pFile);
}

// The median of nine raw writes of the bytes, in seconds.
double rawWriteSeconds(const std::vector<uint8_t>& vecBytes) {
  std::array<double, 9> arrSeconds{};
  for (double& fSeconds : arrSeconds) {
    const Clock::time_point start = Clock::now();
    writeRaw(vecBytes);
    fSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  std::filesystem::remove(rawPath());
  std::nth_element(arrSeconds.begin(), arrSeconds.begin() + 4, arrSeconds.end());
  return arrSeconds[4];
}

void report(benchmark::State& state, double fSeconds, int64_t iEntities, const std::vector<uint8_t>& vecImage,
            uint32_t uRefused) {
  const double fEach = fSeconds / double(std::max<int64_t>(state.iterations(), 1));
  state.counters["entities"] = double(iEntities);
  state.counters["refused"] = double(uRefused);
  state.counters["bytes"] = double(vecImage.size());
  state.counters["us_per_entity"] = iEntities > 0 ? 1e6 * fEach / double(iEntities) : 0.0;
  state.counters["x_raw"] = fEach / rawWriteSeconds(vecImage);
}

// state.range(0): the entities; state.range(1): the scheduler's processors, 0 for all of them.
void BM_TileSaveImage(benchmark::State& state) {
  const PopulatedTile populated(state.range(0));
  concurrency::SchedulerPolicy policy;
  policy.uMaxConcurrency = unsigned(state.range(1));
  concurrency::Scheduler* pScheduler = concurrency::Scheduler::create(policy);
  pScheduler->attach();
  std::vector<uint8_t> vecImage;
  double fSeconds = 0.0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    plotsmith::TileSnapshot image = populated.image();
    fSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(image.vecImage.data());
    vecImage = std::move(image.vecImage);
  }
  state.counters["processors"] = double(pScheduler->getNumberOfVirtualProcessors());
  concurrency::CurrentScheduler::detach();
  pScheduler->release();
  report(state, fSeconds, state.range(0), vecImage, populated.uRefused);
}

// The image read back as the editor reads an undo state: the entities of the image's kinds dropped
// and made again from their records, the ground and clutter replaced.
void BM_TileLoadImage(benchmark::State& state) {
  const PopulatedTile populated(state.range(0));
  const plotsmith::TileSnapshot image = populated.image();
  double fSeconds = 0.0;
  bool bLoaded = true;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    bLoaded = populated.tile().load(image, "$GAME_DATA", "bench.tile", true) && bLoaded;
    fSeconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  if (!bLoaded) state.SkipWithError("the image did not load");
  state.counters["loaded"] = double(populated.pCore->m_pEntities->getEntities().size());
  report(state, fSeconds, state.range(0), image.vecImage, populated.uRefused);
}

// The floor: the image's bytes written to a file as they are.
void BM_Raw_WriteImageBytes(benchmark::State& state) {
  const PopulatedTile populated(state.range(0));
  const plotsmith::TileSnapshot image = populated.image();
  for (auto _ : state)
    writeRaw(image.vecImage);
  std::filesystem::remove(rawPath());
  state.counters["bytes"] = double(image.vecImage.size());
}

// What the save's compression alone costs: every section of the image (the ground's and the
// entity lists), taken out of it once, compressed again with LZ4 HC at level 9 as a save does, each
// section one job of a parallel loop over a scheduler of every processor, the largest first. Next
// to the raw write this is the floor of the save at that compression.
void BM_Raw_CompressSections(benchmark::State& state) {
  const PopulatedTile populated(state.range(0));
  const plotsmith::TileSnapshot image = populated.image();
  std::vector<std::vector<uint8_t>> vecSections;
  tile::Header header;
  std::memcpy(&header, image.vecImage.data() + tile::kHeaderOffset, sizeof(header));
  const auto take = [&](uint32_t uOffset, uint32_t uCompressed, uint32_t uSize) {
    if (uSize == 0 || uCompressed == 0) return;
    std::vector<uint8_t> vecRaw(uSize);
    LZ4_decompress_safe(reinterpret_cast<const char*>(image.vecImage.data() + uOffset),
                        reinterpret_cast<char*>(vecRaw.data()), int(uCompressed), int(uSize));
    vecSections.push_back(std::move(vecRaw));
  };
  for (uint32_t c = 0; c < header.uSizeX * header.uSizeY; ++c) {
    tile::CellHeader h;
    std::memcpy(&h, image.vecImage.data() + tile::kCellHeadersOffset + c * sizeof(h), sizeof(h));
    for (int m = 0; m < tile::kMipCount; ++m)
      take(h.mipOffset[m], h.mipCompressedSize[m], h.mipSize[m]);
    take(h.clutterOffset, h.clutterCompressedSize, h.clutterSize);
    for (int l = 0; l < tile::kListLevels; ++l) {
      take(h.assetListOffset[l], h.assetListCompressedSize[l], h.assetListSize[l]);
      take(h.harvestableListOffset[l], h.harvestableListCompressedSize[l], h.harvestableListSize[l]);
      take(h.kinematicListOffset[l], h.kinematicListCompressedSize[l], h.kinematicListSize[l]);
    }
  }
  std::sort(vecSections.begin(), vecSections.end(),
            [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) { return a.size() > b.size(); });
  concurrency::Scheduler* pScheduler = concurrency::Scheduler::create(concurrency::SchedulerPolicy());
  pScheduler->attach();
  size_t uPacked = 0;
  double fSeconds = 0.0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    std::vector<size_t> vecPacked(vecSections.size());
    concurrency::parallelFor(0, int64_t(vecSections.size()), [&](int64_t i) {
      const std::vector<uint8_t>& raw = vecSections[size_t(i)];
      vecPacked[size_t(i)] = tile::compressBlock(raw.data(), raw.size(), true).size();
    });
    uPacked = 0;
    for (size_t u : vecPacked)
      uPacked += u;
    fSeconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["processors"] = double(pScheduler->getNumberOfVirtualProcessors());
  concurrency::CurrentScheduler::detach();
  pScheduler->release();
  state.counters["sections"] = double(vecSections.size());
  state.counters["packed_bytes"] = double(uPacked);
  report(state, fSeconds, state.range(0), image.vecImage, populated.uRefused);
}

void entityCounts(benchmark::internal::Benchmark* pBench, bool bProcessors) {
  for (int64_t iEntities : {10000, 25000, 50000, 100000}) {
    if (!bProcessors)
      pBench->Arg(iEntities);
    else
      for (int64_t iProcessors : {0, 1})
        pBench->Args({iEntities, iProcessors});
  }
}

} // namespace

BENCHMARK(BM_TileSaveImage)
    ->Apply([](benchmark::internal::Benchmark* p) { entityCounts(p, true); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TileLoadImage)
    ->Apply([](benchmark::internal::Benchmark* p) { entityCounts(p, false); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Raw_CompressSections)
    ->Apply([](benchmark::internal::Benchmark* p) { entityCounts(p, false); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Raw_WriteImageBytes)
    ->Apply([](benchmark::internal::Benchmark* p) { entityCounts(p, false); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
