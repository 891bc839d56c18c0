// Saving and loading a painted tile of 4 x 4 cells: its image built in parallel over cells on a
// scheduler of every processor against one of a single processor, the image loaded back into the
// editor, and writing the same number of bytes raw to a file as the floor.
#include "PlotsmithCommon/EditorTerrainClutter.h"
#include "PlotsmithCommon/EditorTerrainSurface.h"
#include "PlotsmithCommon/Tile.h"
#include "PlotsmithCommon/TileWriter.h"
#include "platform/concurrency/Scheduler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

struct PaintedTile {
  PaintedTile() : surface(nullptr, nullptr), clutter(surface, {Uuid::generateRandom()}, nullptr) {
    plotsmith::Tile::Editor editor;
    editor.pSurface = &surface;
    editor.pClutter = &clutter;
    editor.setupForTile = [this](const plotsmith::Tile& t) {
      surface.create(64 * t.m_iSizeX, 64 * t.m_iSizeY);
      clutter.resize(64 * t.m_iSizeX, 64 * t.m_iSizeY);
    };
    pTile = std::make_unique<plotsmith::Tile>(std::move(editor));
    pTile->m_iSizeX = pTile->m_iSizeY = 4;
    surface.create(256, 256);
    clutter.resize(256, 256);
    for (int i = 0; i < 40; ++i) {
      const plotsmith::BrushStroke stroke{float(i * 37 % 256), float(i * 91 % 256), 18.0f, 0.7f, nullptr};
      surface.adjustHeight(float(i % 3) - 1.0f, stroke);
      surface.paintColor({0.2f, 0.6f, 0.1f, 1.0f}, stroke);
      surface.paintMaterial(i % 8, false, stroke);
      clutter.paint({0}, stroke, false);
    }
  }
  plotsmith::EditorTerrainSurface surface;
  plotsmith::EditorTerrainClutter clutter;
  std::unique_ptr<plotsmith::Tile> pTile;
};

// state.range(0): the scheduler's processors, 0 for all of them.
void BM_TileSaveImage(benchmark::State& state) {
  PaintedTile painted;
  concurrency::SchedulerPolicy policy;
  policy.uMaxConcurrency = unsigned(state.range(0));
  concurrency::Scheduler* pScheduler = concurrency::Scheduler::create(policy);
  pScheduler->attach();
  size_t uBytes = 0;
  for (auto _ : state) {
    const plotsmith::TileSnapshot image =
        painted.pTile->writeHeaders(plotsmith::ImageFlag::File | plotsmith::ImageFlag::Saving);
    uBytes = image.vecImage.size();
    benchmark::DoNotOptimize(image.vecImage.data());
  }
  concurrency::CurrentScheduler::detach();
  state.counters["bytes"] = double(uBytes);
  state.counters["processors"] = double(pScheduler->getNumberOfVirtualProcessors());
  pScheduler->release();
}

void BM_TileLoadImage(benchmark::State& state) {
  PaintedTile painted;
  const plotsmith::TileSnapshot image =
      painted.pTile->writeHeaders(plotsmith::ImageFlag::File | plotsmith::ImageFlag::Saving);
  for (auto _ : state)
    benchmark::DoNotOptimize(painted.pTile->load(image, "$GAME_DATA", "bench.tile", true));
  state.counters["bytes"] = double(image.vecImage.size());
}

// The floor: the image's bytes written to a file as they are.
void BM_Raw_WriteImageBytes(benchmark::State& state) {
  PaintedTile painted;
  const plotsmith::TileSnapshot image =
      painted.pTile->writeHeaders(plotsmith::ImageFlag::File | plotsmith::ImageFlag::Saving);
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "rigwork-tile-bench.tile";
  for (auto _ : state) {
    std::FILE* pFile = std::fopen(path.string().c_str(), "wb");
    std::fwrite(image.vecImage.data(), 1, image.vecImage.size(), pFile);
    std::fclose(pFile);
  }
  std::filesystem::remove(path);
  state.counters["bytes"] = double(image.vecImage.size());
}

} // namespace

BENCHMARK(BM_TileSaveImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TileLoadImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_WriteImageBytes)->Unit(benchmark::kMillisecond);
