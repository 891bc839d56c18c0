// The custom terrain script over a laid-out world: the world editor's preview generator and the
// game's generator of the same world file answer the same ground, cell by cell, and both show each
// cell's tile turned as the layout turns it. A script that fails or runs past its bounds is
// refused with a line naming it, and leaves the user's world file alone.
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/MapwrightTables.h"
#include "MapwrightCommon/MapwrightTerrainGenerator.h"
#include "PlotsmithCommon/TileWriter.h"
#include "WorldDataFixture.h"
#include "core/GameMode.h"
#include "script/LuaVM.h"
#include "script/ScriptPaths.h"
#include "scriptapi/ScriptApiValues.h"
#include "terrain/ITerrainGenerator.h"
#include "world/World.h"

#include <glm/geometric.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace mapwright_generation_test {

namespace {

using mw::EditorWorld;
using mw::IntPos;
using terrain::MapwrightTerrainGenerator;

const Uuid kGameContent = Uuid::fromString("7e57c0de-0000-4000-8000-00000000ed18");
const Uuid kRock = Uuid::fromString("b1d2c3e4-0000-4000-8000-0000000000c3");
const Uuid kTile = Uuid::fromString("b1d2c3e4-0000-4000-8000-0000000000a2");
constexpr const char* kTilePath = "$USER_DATA/Tiles/two.tile";

// Heights of tile cell c (index y * 2 + x) at sample (i, j), 2 m apart: 100 c + i + 40 j.
float tileHeight(int c, float fX, float fY) { return 100.0f * float(c) + fX / 2.0f + 40.0f * (fY / 2.0f); }

class MapwrightGeneration : public WorldDataFixture {
protected:
  // The shipped data roots, but a game data root of the test's own with the shipped templates
  // and custom terrain script, where the test adds scripts of its own.
  void SetUp() override {
    if (!addShippedDataRoots()) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    const std::filesystem::path shipped = std::filesystem::path(std::getenv("RIGWORK_TEST_DATA")) / "Data";
    std::filesystem::create_directories(m_game / "Scripts" / "terrain");
    std::filesystem::copy(shipped / "Templates", m_game / "Templates",
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(shipped / "Scripts" / "terrain" / "terrain_custom.lua",
                               m_game / "Scripts" / "terrain" / "terrain_custom.lua");
    DirectoryManager::removeKey("$GAME_DATA");
    DirectoryManager::addKey("$GAME_DATA", m_game.string());
    DirectoryManager::addKey("$USER_DATA", m_dir.str());
    m_pManager = std::make_unique<DynamicDataManager>();
    ASSERT_NE(m_pManager->findTemplate(mw::WorldData::kTemplateName), nullptr);
    m_previousRegistrations = LuaVM::getGlobalRegistrationList();
    m_uidPreviousContent = ScriptPaths::getDefaultContentUuid();
    ScriptPaths::setDefaultContentUuid(kGameContent);
    ScriptApi::installCommonNamespaces();
    tile::TileDescription tile;
    tile.uuid = kTile;
    tile.ulCreatorId = 1;
    tile.uSizeX = tile.uSizeY = 2;
    const tile::RecordWriter writer(tile.uVersion);
    for (int c = 0; c < 4; ++c) {
      tile::CellContent cell;
      cell.ground = tile::CellGround::flat(0.0f, 0xFF203040u + uint32_t(c) * 0x101010u);
      if (c == 0) {
        // One rock in the tile's first cell, 10 m east and 20 m north of its corner.
        terrain::TerrainAsset rock;
        rock.uuid = kRock;
        rock.pos = Vec3(10.0f, 20.0f, 1.0f);
        writer.asset(cell.arrAssets[1], rock);
      }
      for (int j = 0; j < 33; ++j)
        for (int i = 0; i < 33; ++i)
          cell.ground.vecHeights[size_t(j * 33 + i)] = tileHeight(c, float(2 * i), float(2 * j));
      tile.vecCells.push_back(cell);
    }
    std::filesystem::create_directories(m_dir / "Tiles");
    ASSERT_TRUE(tile::saveTile((m_dir / "Tiles" / "two.tile").string(), tile));
    m_tiles.add(kTilePath, 2);
  }
  void TearDown() override {
    ScriptPaths::setDefaultContentUuid(m_uidPreviousContent);
    if (m_previousRegistrations) LuaVM::setGlobalRegistrationList(m_previousRegistrations);
  }

  const LuaRegistrationFn* m_previousRegistrations = nullptr;
  Uuid m_uidPreviousContent;
  TempDir m_gameDir;
  std::filesystem::path m_game = m_gameDir.path() / "Data";
  mw::TileTable m_tiles;
};

TEST_F(MapwrightGeneration, ThePreviewShowsEachCellsTileAsTheGameGeneratesTheSameCells) {
  EditorWorld editor;
  editor.initialise();
  ASSERT_FALSE(editor.getGenerator()->hasScriptFailed()) << m_log.all();
  editor.newWorld({-2, -2}, {2, 2});
  mw::WorldData& world = *editor.getWorldData();
  world.setTileTable(&m_tiles);
  const uint64_t uTile = mw::TileTable::keyOf(kTilePath);
  ASSERT_TRUE(world.placeTile({-2, -2}, 0, uTile, false));
  ASSERT_TRUE(world.placeTile({0, 0}, 1, uTile, false));
  editor.applyChangedCells();
  // The new world's 16 cells, then the two tiles' 8.
  EXPECT_EQ(editor.getGenerator()->takePendingCells().size(), 16u + 8u);
  ASSERT_TRUE(world.saveAs(path("game.world"), {}));

  // The game opens the same file as a created-terrain world.
  World game(1, TerrainInfo::fromGameMode(EGameMode::CreatedTerrain));
  game.applyRecipe(EGameMode::CreatedTerrain, 7, "", "", R"({ "worldFile": "$USER_DATA/game.world" })");
  game.m_worldScriptSettings.sTerrainScript = MapwrightTerrainGenerator::kScriptPath;
  std::vector<std::shared_ptr<terrain::ITerrainGenerator>> vecGenerators;
  game.createTerrainGenerators(1, vecGenerators, false);
  ASSERT_EQ(vecGenerators.size(), 1u);
  terrain::ITerrainGenerator& played = *vecGenerators[0];

  struct Row {
    const char* szName;
    int32_t iX, iY;
    float fHeight;
  };
  const Row rows[] = {
      // The tile at (-2, -2) unturned: world cells show tile cells (0, 0) and (1, 0) as they are.
      {"unturned origin cell", -128 + 10, -128 + 4, tileHeight(0, 10, 4)},
      {"unturned second cell", -64 + 0, -128 + 62, tileHeight(1, 0, 62)},
      // The tile at (0, 0) turned a quarter: a point (x, y) of a cell is the tile's (y, 64 - x).
      {"turned origin cell", 10, 4, tileHeight(2, 4, 54)},
      {"turned cell east", 64, 0, tileHeight(0, 0, 64)},
      {"turned cell north", 62, 64 + 2, tileHeight(3, 2, 2)},
      // A cell without a tile is flat; outside the world the shore lies 8 m down.
      {"empty cell", -128 + 10, 64 + 10, 0.0f},
      {"outside the world", 300, 300, -8.0f},
  };
  MapwrightTerrainGenerator& preview = *editor.getGenerator();
  preview.beginAccess();
  played.beginAccess();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    EXPECT_FLOAT_EQ(preview.getHeightAt(row.iX, row.iY, 0), row.fHeight);
    EXPECT_FLOAT_EQ(played.getHeightAt(row.iX, row.iY, 0), row.fHeight);
    EXPECT_EQ(preview.getColorAt(row.iX, row.iY, 0), played.getColorAt(row.iX, row.iY, 0));
    uint32_t uPreview0 = 0, uPreview1 = 0, uPlayed0 = 1, uPlayed1 = 1;
    preview.getMaterialAt(row.iX, row.iY, 0, uPreview0, uPreview1);
    played.getMaterialAt(row.iX, row.iY, 0, uPlayed0, uPlayed1);
    EXPECT_EQ(uPreview0, uPlayed0);
    EXPECT_EQ(uPreview1, uPlayed1);
  }
  // The tile's rock: where the tile lies unturned at its place, where it is turned a quarter round
  // the cell's middle with the ground, and turned with it.
  const struct {
    const char* szName;
    int32_t iCellX, iCellY;
    Vec3 pos;
    Vec3 east; // where the rock's own east points
  } rocks[] = {{"unturned", -2, -2, {10.0f, 20.0f, 1.0f}, {1.0f, 0.0f, 0.0f}},
               {"turned", 1, 0, {44.0f, 10.0f, 1.0f}, {0.0f, 1.0f, 0.0f}}};
  for (const auto& rock : rocks) {
    SCOPED_TRACE(rock.szName);
    for (terrain::ITerrainGenerator* pGenerator :
         {static_cast<terrain::ITerrainGenerator*>(&preview), &played}) {
      const std::vector<terrain::TerrainAsset> vecAssets =
          pGenerator->getAssetsForCell(rock.iCellX, rock.iCellY, 1);
      ASSERT_EQ(vecAssets.size(), 1u);
      EXPECT_EQ(vecAssets[0].uuid, kRock);
      EXPECT_NEAR(glm::distance(vecAssets[0].pos, rock.pos), 0.0f, 1e-4f);
      EXPECT_NEAR(glm::distance(vecAssets[0].rot * Vec3(1.0f, 0.0f, 0.0f), rock.east), 0.0f, 1e-4f);
    }
  }
  played.endAccess();
  preview.endAccess();
  EXPECT_FALSE(m_log.contains("Terrain script")) << m_log.all();
}

// The ground colour's channels of a packed colour (red in the low byte), 0-255.
struct Rgb {
  int r, g, b;
};
Rgb channels(uint32_t uColour) {
  return {int(uColour & 0xFFu), int((uColour >> 8) & 0xFFu), int((uColour >> 16) & 0xFFu)};
}

TEST_F(MapwrightGeneration, EveryGroundTypeTheEditorOffersIsDrawnAsNamedInTheEditorAndTheGame) {
  // What each type of the corner tool's menu looks like from above, and the ground material it
  // is textured with (1 grass, 2 dirt, 3 sand of the standard set).
  struct Row {
    const char* szName;
    std::function<bool(const Rgb&)> looks;
    int iMaterial;
  };
  const auto green = [](const Rgb& c) { return c.g > c.r + 20 && c.g > c.b + 20; };
  const Row rows[] = {
      {"Clear", green, 1},
      {"Meadow", [&](const Rgb& c) { return green(c) && c.g > 150; }, 1},
      {"Forest", [&](const Rgb& c) { return green(c) && c.g < 110; }, 1},
      {"Water", [](const Rgb& c) { return c.b > c.g + 20 && c.b > c.r + 40; }, 3},
      {"Desert", [](const Rgb& c) { return c.r > 190 && c.r > c.g && c.g > c.b + 40; }, 3},
      {"Field", [](const Rgb& c) { return c.r > c.g && c.g > c.b + 40 && c.r < 190; }, 2},
      {"Burnt Forest", [](const Rgb& c) { return c.r + c.g + c.b < 150; }, 2},
      {"Autumn", [](const Rgb& c) { return c.r > c.g + 40 && c.g > c.b + 30; }, 1},
  };
  ASSERT_EQ(std::size(rows), mw::g_arrCornerTypes.size());
  // Each type painted on a corner of its own along the world's south row, two cells apart.
  EditorWorld editor;
  editor.initialise();
  ASSERT_FALSE(editor.getGenerator()->hasScriptFailed()) << m_log.all();
  editor.newWorld({-8, -2}, {8, 2});
  for (size_t i = 0; i < mw::g_arrCornerTypes.size(); ++i) {
    ASSERT_EQ(mw::g_arrCornerTypes[i].sName, rows[i].szName);
    editor.paintCorners({-7 + 2 * int32_t(i), 0}, int32_t(mw::g_arrCornerTypes[i].uId), 1);
  }
  // The preview's script takes the painted corners, as the editor's next frame hands them over.
  editor.getGenerator()->takePendingCells();
  ASSERT_TRUE(editor.getWorldData()->saveAs(path("grounds.world"), {}));
  World game(1, TerrainInfo::fromGameMode(EGameMode::CreatedTerrain));
  game.applyRecipe(EGameMode::CreatedTerrain, 7, "", "", R"({ "worldFile": "$USER_DATA/grounds.world" })");
  game.m_worldScriptSettings.sTerrainScript = MapwrightTerrainGenerator::kScriptPath;
  std::vector<std::shared_ptr<terrain::ITerrainGenerator>> vecGenerators;
  game.createTerrainGenerators(1, vecGenerators, false);
  ASSERT_EQ(vecGenerators.size(), 1u);
  terrain::ITerrainGenerator& played = *vecGenerators[0];
  MapwrightTerrainGenerator& preview = *editor.getGenerator();
  preview.beginAccess();
  played.beginAccess();
  std::vector<uint32_t> vecColours;
  for (size_t i = 0; i < mw::g_arrCornerTypes.size(); ++i) {
    SCOPED_TRACE(rows[i].szName);
    // A point whose nearest corner is the painted one.
    const int32_t iX = 64 * (-7 + 2 * int32_t(i)) + 6, iY = 5;
    const uint32_t uColour = preview.getColorAt(iX, iY, 0);
    EXPECT_EQ(played.getColorAt(iX, iY, 0), uColour) << "the game draws it as the editor does";
    const Rgb c = channels(uColour);
    EXPECT_TRUE(rows[i].looks(c)) << "drawn " << c.r << "," << c.g << "," << c.b;
    uint32_t uPreview0 = 0, uPreview1 = 0, uPlayed0 = 1, uPlayed1 = 1;
    preview.getMaterialAt(iX, iY, 0, uPreview0, uPreview1);
    played.getMaterialAt(iX, iY, 0, uPlayed0, uPlayed1);
    EXPECT_EQ(uPlayed0, uPreview0);
    EXPECT_EQ(uPlayed1, uPreview1);
    // The whole weight on the type's material (weights 1-4 in the first word's bytes).
    EXPECT_EQ(uPreview0, 0xFFu << (8 * (rows[i].iMaterial - 1))) << std::hex << uPreview0;
    vecColours.push_back(uColour);
  }
  played.endAccess();
  preview.endAccess();
  // No two types look alike.
  for (size_t i = 0; i < vecColours.size(); ++i)
    for (size_t j = i + 1; j < vecColours.size(); ++j)
      EXPECT_NE(vecColours[i], vecColours[j]) << rows[i].szName << " and " << rows[j].szName;
  EXPECT_FALSE(m_log.contains("Terrain script")) << m_log.all();
}

TEST_F(MapwrightGeneration, AScriptThatFailsOrRunsPastItsBoundsIsRefusedByNameAndTheWorldFileIsLeftAlone) {
  mw::WorldData saved({0, 0}, {2, 2}, nullptr);
  ASSERT_TRUE(saved.saveAs(path("mine.world"), {}));
  const std::string sBefore = read("mine.world");
  const LuaVM::Limits previous = LuaVM::getDefaultLimits();
  LuaVM::setDefaultLimits(LuaVM::Limits{100, uint64_t(64) << 20});
  struct Row {
    const char* szName;
    const char* szCode;
    const char* szBound;
  };
  const Row rows[] = {
      {"failing", "function Create() error('no ground today') end", "no ground today"},
      {"endless", "function Create() while true do end end", ""},
      {"greedy", "function Create() local t = {} for i = 1, 1e9 do t[i] = {i} end end", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    m_log.clear();
    const std::string sScript = std::string("bad_") + row.szName + ".lua";
    std::ofstream(m_game / "Scripts" / "terrain" / sScript) << std::string(row.szCode);
    const std::string sScriptPath = "$GAME_DATA/Scripts/terrain/" + sScript;
    EditorWorld editor;
    editor.initialise(sScriptPath);
    editor.openWorld(path("mine.world"));
    // The world opens; its ground is the defaults.
    ASSERT_NE(editor.getWorldData(), nullptr);
    EXPECT_EQ(editor.getWorldPath(), path("mine.world"));
    EXPECT_TRUE(editor.getGenerator()->hasScriptFailed());
    EXPECT_TRUE(m_log.contains("Terrain script '" + sScriptPath + "' failed in Create")) << m_log.all();
    if (row.szBound[0] != 0) {
      EXPECT_TRUE(m_log.contains(row.szBound)) << m_log.all();
    }
    EXPECT_FALSE(editor.hasUnsavedChanges());
    editor.getGenerator()->beginAccess();
    EXPECT_FLOAT_EQ(editor.getGenerator()->getHeightAt(10, 10, 0), 0.0f);
    editor.getGenerator()->endAccess();
    editor.shutdown();
    EXPECT_EQ(read("mine.world"), sBefore);
  }
  LuaVM::setDefaultLimits(previous);
}

} // namespace

} // namespace mapwright_generation_test
