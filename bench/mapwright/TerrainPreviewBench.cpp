// The world editor's preview of one tile against the game's ground of the same world file: every
// height, colour and material sample of a 2 x 2 tile's four cells at full detail, asked of the
// editor's generator (after its per-frame take) and of the generator the game makes for the
// created world, both running the custom terrain script; beside them the tile reader's own samples
// of the same cells, the floor under any script. Goal: the preview within 1.5 times the game.
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/MapwrightTerrainGenerator.h"
#include "PlotsmithCommon/TileWriter.h"
#include "core/GameMode.h"
#include "core/dd/DynamicDataManager.h"
#include "core/io/DirectoryManager.h"
#include "script/ScriptPaths.h"
#include "scriptapi/ScriptApiValues.h"
#include "terrain/TerrainTileReader.h"
#include "world/World.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>

namespace {

const Uuid kTile = Uuid::fromString("b1d2c3e4-0000-4000-8000-0000000000b7");
constexpr const char* kTilePath = "$USER_DATA/Tiles/bench.tile";

struct Environment {
  Environment() {
    m_dir = std::filesystem::temp_directory_path() /
            ("rigwork-bench-preview-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(m_dir / "Tiles");
    DirectoryManager::addKey("$GAME_DATA", RIGWORK_SHIPPED_GAME_DATA);
    DirectoryManager::addKey("$USER_DATA", m_dir.string());
    ScriptPaths::setDefaultContentUuid(Uuid::fromString("7e57c0de-0000-4000-8000-00000000be01"));
    ScriptApi::installCommonNamespaces();
    m_pManager = std::make_unique<DynamicDataManager>();
    tile::TileDescription tile;
    tile.uuid = kTile;
    tile.ulCreatorId = 1;
    tile.uSizeX = tile.uSizeY = 2;
    for (int c = 0; c < 4; ++c) {
      tile::CellContent cell;
      cell.ground = tile::CellGround::flat(float(c), 0xFF204060u);
      tile.vecCells.push_back(cell);
    }
    tile::saveTile((m_dir / "Tiles" / "bench.tile").string(), tile);
    m_tiles.add(kTilePath, 2);
    m_editor.initialise();
    m_editor.newWorld({-2, -2}, {2, 2});
    m_editor.getWorldData()->setTileTable(&m_tiles);
    m_editor.getWorldData()->placeTile({0, 0}, 1, mw::TileTable::keyOf(kTilePath), false);
    m_editor.applyChangedCells();
    m_editor.getGenerator()->takePendingCells();
    m_editor.getWorldData()->saveAs("$USER_DATA/bench.world", {});
    m_pGame = std::make_unique<World>(1, TerrainInfo::fromGameMode(EGameMode::CreatedTerrain));
    m_pGame->applyRecipe(EGameMode::CreatedTerrain, 1, "", "",
                         R"({ "worldFile": "$USER_DATA/bench.world" })");
    m_pGame->m_worldScriptSettings.sTerrainScript = terrain::MapwrightTerrainGenerator::kScriptPath;
    std::vector<std::shared_ptr<terrain::ITerrainGenerator>> vecGenerators;
    m_pGame->createTerrainGenerators(1, vecGenerators, false);
    if (!vecGenerators.empty()) m_pPlayed = vecGenerators[0];
  }
  ~Environment() {
    m_pPlayed.reset();
    m_pGame.reset();
    m_editor.shutdown();
    m_pManager.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }
  DirectoryManager m_directories;
  std::filesystem::path m_dir;
  std::unique_ptr<DynamicDataManager> m_pManager;
  mw::TileTable m_tiles;
  mw::EditorWorld m_editor;
  std::unique_ptr<World> m_pGame;
  std::shared_ptr<terrain::ITerrainGenerator> m_pPlayed;
};

Environment& environment() {
  static Environment s_environment;
  return s_environment;
}

// Every sample of the tile's four cells at level 0; the sum keeps the answers alive.
float sampleTile(terrain::ITerrainGenerator& generator) {
  float fSum = 0.0f;
  generator.beginAccess();
  for (int32_t y = 0; y <= 128; y += 2)
    for (int32_t x = 0; x <= 128; x += 2) {
      fSum += generator.getHeightAt(x, y, 0);
      fSum += float(generator.getColorAt(x, y, 0) & 0xFF);
    }
  for (int32_t y = 0; y <= 128; ++y)
    for (int32_t x = 0; x <= 128; ++x) {
      uint32_t uWord0 = 0, uWord1 = 0;
      generator.getMaterialAt(x, y, 0, uWord0, uWord1);
      fSum += float(uWord0 & 0xFF);
    }
  generator.endAccess();
  return fSum;
}

void BM_PreviewTile(benchmark::State& state) {
  Environment& env = environment();
  for (auto _ : state) {
    // A frame of the editor: the take forgets the cached answers first.
    env.m_editor.getGenerator()->takePendingCells();
    benchmark::DoNotOptimize(sampleTile(*env.m_editor.getGenerator()));
  }
}
BENCHMARK(BM_PreviewTile)->Unit(benchmark::kMillisecond);

void BM_GameTile(benchmark::State& state) {
  Environment& env = environment();
  if (!env.m_pPlayed) {
    state.SkipWithError("the game made no generator");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(sampleTile(*env.m_pPlayed));
}
BENCHMARK(BM_GameTile)->Unit(benchmark::kMillisecond);

void BM_TileReaderSamples(benchmark::State& state) {
  environment();
  terrain::TerrainTileReader reader([](const Uuid&) { return std::string(kTilePath); });
  for (auto _ : state) {
    float fSum = 0.0f;
    for (int32_t c = 0; c < 4; ++c) {
      terrain::TileCellKey key;
      key.uuid = kTile;
      key.m_offset.x = c % 2;
      key.m_offset.y = c / 2;
      for (uint32_t y = 0; y <= 64; y += 2)
        for (uint32_t x = 0; x <= 64; x += 2) {
          fSum += reader.getHeightSample(key, 0, x, y);
          fSum += float(reader.getColorSample(key, 0, x, y) & 0xFF);
        }
      for (uint32_t y = 0; y <= 64; ++y)
        for (uint32_t x = 0; x <= 64; ++x) {
          uint32_t uWord0 = 0, uWord1 = 0;
          reader.getMaterialSample(key, 0, x, y, uWord0, uWord1);
          fSum += float(uWord0 & 0xFF);
        }
    }
    benchmark::DoNotOptimize(fSum);
  }
}
BENCHMARK(BM_TileReaderSamples)->Unit(benchmark::kMillisecond);

} // namespace
