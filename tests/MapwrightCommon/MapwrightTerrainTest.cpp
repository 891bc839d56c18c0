// The world editor's terrain: the generator's queue between the layout and the terrain script
// (reset, edits, the per-frame take and its lock), and the preview terrain it feeds.
#include "MapwrightCommon/MapwrightTerrain2.h"
#include "MapwrightCommon/MapwrightTerrainGenerator.h"
#include "core/io/DirectoryManager.h"
#include "renderer/Renderable.h"
#include "script/LuaVM.h"
#include "script/ScriptPaths.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "world/StaticAssetRendering.h"
#include "world/Terrain3.h"
#include "world/Terrain3Assets.h"
#include "world/Terrain3Surface.h"

#include <gtest/gtest.h>
#include <json/value.h>
#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace mapwright_terrain_test {

namespace {

using terrain::IntPos;
using terrain::MapwrightTerrainGenerator;

// Scripts are looked up under a default content uuid, which each test sets to this one and the
// fixture sets back afterwards.
const Uuid kGameContent = Uuid::fromString("7e57c0de-0000-4000-8000-00000000ed17");

// Records what the script was told: "Create" keeps its arguments and the world's cell count,
// "LoadTerrain" appends each update's tag; heights count the questions asked.
constexpr const char* kRecordingScript = R"(
created = 0
loads = ""
asked = 0
function Create(minX, maxX, minY, maxY, zero, world)
  created = created + 1
  args = minX .. "," .. maxX .. "," .. minY .. "," .. maxY .. "," .. zero
  cellCount = #world.cellData
end
function LoadTerrain(update)
  loads = loads .. update.tag .. ":" .. #update.cellData .. ";"
end
function GetHeightAt(x, y, lod)
  asked = asked + 1
  return 2
end
)";

// Gives each test a data root in a temporary folder, mapped to $GAME_DATA, and builds generators
// from script text. The tests then look at what the script recorded in its own globals, so the Lua
// side of a call is checked as well as the C++ side.
class MapwrightTerrainTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(m_root / "Scripts" / "terrain");
    DirectoryManager::addKey("$GAME_DATA", m_root.string());
    // The default uuid is static state shared with other tests in the same program, so the old
    // value has to be read before it is replaced.
    m_uidPrevious = ScriptPaths::getDefaultContentUuid();
    ScriptPaths::setDefaultContentUuid(kGameContent);
  }
  void TearDown() override { ScriptPaths::setDefaultContentUuid(m_uidPrevious); }

  // Writes the code to a script file of its own and returns a generator already initialised with
  // it. The counter gives custom0.lua, custom1.lua and so on, so a test that builds a generator
  // per row never runs an earlier row's script.
  std::unique_ptr<MapwrightTerrainGenerator> make(const std::string& sCode) {
    const std::string sName = "custom" + std::to_string(m_iScripts++) + ".lua";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the generator reads it.
    std::ofstream(m_root / "Scripts" / "terrain" / sName, std::ios::binary) << sCode;
    auto p = std::make_unique<MapwrightTerrainGenerator>("$GAME_DATA/Scripts/terrain/" + sName);
    p->init(0, 0, -1);
    return p;
  }

  static std::string global(MapwrightTerrainGenerator& generator, const char* szName) {
    LuaVM& vm = generator.getVM();
    lua_State* L = vm.getState();
    lua_rawgeti(L, LUA_REGISTRYINDEX, vm.getScriptEnvironment(generator.getContentUuid()));
    lua_getfield(L, -1, szName);
    const std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
    // Pops the value and the environment table, leaving the stack as it was found. The text was
    // copied into a std::string first, because Lua may free its own once the value is popped.
    lua_pop(L, 2);
    return s;
  }

  // Builds the smallest world the scripts here need. The cells are empty objects, as the recording
  // script only counts them, and both lists are made arrays explicitly so that a world of 0 cells
  // still has a list and not a null.
  static Json::Value worldOf(int iCells) {
    Json::Value world;
    world["version"] = 1;
    world["cellData"] = Json::Value(Json::arrayValue);
    for (int i = 0; i < iCells; ++i)
      world["cellData"].append(Json::Value(Json::objectValue));
    world["cornerData"] = Json::Value(Json::arrayValue);
    return world;
  }

  // An update has the shape of a world plus a tag, by which the recording script shows which
  // update arrived and in what order.
  static Json::Value update(const std::string& sTag, int iCells) {
    Json::Value value = worldOf(iCells);
    value["tag"] = sTag;
    return value;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  // Must stay above m_root, which is initialised from its path; members are built in the order
  // they are declared.
  TempDir m_dir;
  std::filesystem::path m_root = m_dir.path() / "Data";
  int m_iScripts = 0;
  Uuid m_uidPrevious;
};

// A reset has to cover the old extent as well as the new one, or cells that the new world no
// longer has would never be listed for an update. Each row gets a fresh generator, so the counts
// in its script start at 0.
TEST_F(MapwrightTerrainTest, ResetQueuesEveryCellOfBothExtentsAndHandsTheScriptTheNewWorld) {
  struct Row {
    const char* szName;
    IntPos newMin, newEnd, oldMin, oldEnd;
    size_t uCells;
    IntPos first, last;
    const char* szArgs;
  };
  // Extents include their minimum and exclude their end, while Create is given inclusive maxima:
  // -4 to 4 is 8 cells a side, 64 in all, and arrives as -4 to 3. Shrinking still lists the old 16
  // by 16 = 256 cells. The last row has 2 new cells beside 2 old ones, 4 in all, running from x =
  // -2 to 1.
  const Row rows[] = {
      {"first world", {-4, -4}, {4, 4}, {0, 0}, {0, 0}, 64, {-4, -4}, {3, 3}, "-4,3,-4,3,0"},
      {"growing 8 to 16", {-8, -8}, {8, 8}, {-4, -4}, {4, 4}, 256, {-8, -8}, {7, 7}, "-8,7,-8,7,0"},
      {"shrinking 16 to 8", {-4, -4}, {4, 4}, {-8, -8}, {8, 8}, 256, {-8, -8}, {7, 7}, "-4,3,-4,3,0"},
      {"moved aside", {0, 0}, {2, 1}, {-2, 0}, {0, 1}, 4, {-2, 0}, {1, 0}, "0,1,0,0,0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    auto pGenerator = make(kRecordingScript);
    pGenerator->queueChange({IntPos{50, 50}}, update("stale", 1));
    pGenerator->reset(row.newMin, row.newEnd, worldOf(7), row.oldMin, row.oldEnd);
    // Create has already run by the time reset returns; the take that follows is not needed for
    // it.
    EXPECT_EQ(global(*pGenerator, "created"), "1");
    EXPECT_EQ(global(*pGenerator, "args"), row.szArgs);
    EXPECT_EQ(global(*pGenerator, "cellCount"), "7");
    const std::vector<IntPos> vecCells = pGenerator->takePendingCells();
    // The edit queued before the reset is gone: neither its cell nor its update remain.
    EXPECT_EQ(global(*pGenerator, "loads"), "");
    // Stops the test on a wrong count, since front and back must not be called on an empty vector.
    ASSERT_EQ(vecCells.size(), row.uCells);
    EXPECT_EQ(vecCells.front(), row.first);
    EXPECT_EQ(vecCells.back(), row.last);
    // Row by row: y outer, x inner, every cell once.
    for (size_t i = 1; i < vecCells.size(); ++i)
      EXPECT_TRUE(vecCells[i - 1].y < vecCells[i].y ||
                  (vecCells[i - 1].y == vecCells[i].y && vecCells[i - 1].x < vecCells[i].x));
  }
}

// The queue is emptied in the same way whether or not the script defines LoadTerrain. Without it
// the updates are dropped quietly, but their cells are still returned.
TEST_F(MapwrightTerrainTest, TheTakeGivesTheScriptEveryUpdateInEditOrderAndReturnsAllTheirCells) {
  struct Row {
    const char* szName;
    const char* szScript;
    const char* szLoads;
  };
  const Row rows[] = {
      {"script with LoadTerrain", kRecordingScript, "a:1;b:2;"},
      {"script without LoadTerrain", "loads = 'untouched'", "untouched"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    auto pGenerator = make(row.szScript);
    pGenerator->queueChange({IntPos{1, 2}}, update("a", 1));
    // The second update names cell (1, 2) again and carries two cells of data, so the script logs
    // it as "b:2" after the first one's "a:1".
    pGenerator->queueChange({IntPos{3, 4}, IntPos{1, 2}}, update("b", 2));
    const std::vector<IntPos> vecCells = pGenerator->takePendingCells();
    EXPECT_EQ(global(*pGenerator, "loads"), row.szLoads);
    // A cell changed twice is listed twice.
    EXPECT_EQ(vecCells, (std::vector<IntPos>{{1, 2}, {3, 4}, {1, 2}}));
    EXPECT_EQ(pGenerator->getPendingUpdateCount(), 0u);
    // A second take finds nothing, and the script's log stays the same, so no update is delivered
    // twice.
    EXPECT_TRUE(pGenerator->takePendingCells().empty());
    EXPECT_EQ(global(*pGenerator, "loads"), row.szLoads);
  }
}

// Cells, not updates, decide whether a take hands anything to the script. An update queued with no
// cells stays in the queue, counted as pending, and goes out ahead of the later one that brings a
// cell.
TEST_F(MapwrightTerrainTest, UpdatesWithoutCellsWaitForTheFirstTakeWithCells) {
  auto pGenerator = make(kRecordingScript);
  pGenerator->queueChange({}, update("early", 0));
  EXPECT_TRUE(pGenerator->takePendingCells().empty());
  EXPECT_EQ(global(*pGenerator, "loads"), "");
  EXPECT_EQ(pGenerator->getPendingUpdateCount(), 1u);
  pGenerator->queueChange({IntPos{0, 0}}, update("late", 1));
  EXPECT_EQ(pGenerator->takePendingCells().size(), 1u);
  EXPECT_EQ(global(*pGenerator, "loads"), "early:0;late:1;");
}

// The take must give up at once when another thread has the generator. If it waited instead, this
// test would hang, because the user is only released after the take has returned.
TEST_F(MapwrightTerrainTest, ATakeWhileAUserHoldsTheGeneratorReturnsNothingAndLosesNothing) {
  auto pGenerator = make(kRecordingScript);
  pGenerator->queueChange({IntPos{5, 6}}, update("held", 1));
  // The first promise tells the test that the user has the generator, the second tells the user to
  // let go. With them the order of steps is fixed and needs no sleeps.
  std::promise<void> holding, release;
  std::thread user([&] {
    pGenerator->beginAccess();
    holding.set_value();
    release.get_future().wait();
    pGenerator->endAccess();
  });
  // Without this wait the take could run before the thread has begun its access, and would then
  // succeed.
  holding.get_future().wait();
  EXPECT_TRUE(pGenerator->takePendingCells().empty());
  // Reading the script's state here does not race with the other thread, which is only waiting on
  // its future.
  EXPECT_EQ(global(*pGenerator, "loads"), "");
  release.set_value();
  // The join ensures that endAccess has finished, so the next take can get the generator and find
  // the held update still queued.
  user.join();
  EXPECT_EQ(pGenerator->takePendingCells(), (std::vector<IntPos>{{5, 6}}));
  EXPECT_EQ(global(*pGenerator, "loads"), "held:1;");
}

// Heights are cached between takes. The script counts the questions that reach it, so its counter
// tells a cached answer from a fresh one, though both return 2.
TEST_F(MapwrightTerrainTest, EveryTakeThatGetsTheGeneratorAsksTheScriptAgain) {
  auto pGenerator = make(kRecordingScript);
  pGenerator->beginAccess();
  EXPECT_FLOAT_EQ(pGenerator->getHeightAt(4, 4, 0), 2.0f);
  EXPECT_FLOAT_EQ(pGenerator->getHeightAt(4, 4, 0), 2.0f);
  pGenerator->endAccess();
  // Two calls for the same point, one question: the second answer came from the cache.
  EXPECT_EQ(global(*pGenerator, "asked"), "1");
  // No cells are pending, yet the answers cached so far are forgotten.
  EXPECT_TRUE(pGenerator->takePendingCells().empty());
  pGenerator->beginAccess();
  pGenerator->getHeightAt(4, 4, 0);
  pGenerator->endAccess();
  // The same point as before reached the script again, so the count goes from 1 to 2.
  EXPECT_EQ(global(*pGenerator, "asked"), "2");
}

// Runs the terrain around two centres, the second far from the origin, and expects the same
// regions both times. A preview that followed its centre would fail on the second.
TEST_F(MapwrightTerrainTest, ThePreviewDrawsTheFixedAreaAroundTheOriginWhereverItIsCentred) {
  auto pGenerator = std::shared_ptr<MapwrightTerrainGenerator>(make(kRecordingScript));
  MapwrightTerrain2 preview;
  preview.init();
  const std::shared_ptr<terrain::Terrain3> pTerrain = preview.getTerrain3();
  ASSERT_NE(pTerrain, nullptr);
  ASSERT_NE(pTerrain->getSurface(), nullptr);
  ASSERT_NE(pTerrain->getAssets(), nullptr);
  EXPECT_EQ(pTerrain->getAssets()->getMode(), uint32_t(terrain::Terrain3Assets::AllLevels));
  EXPECT_EQ(pTerrain->getInterval(), 0.0f);
  EXPECT_EQ(preview.getGroundMaterialSetPath(), "$GAME_DATA/Terrain/Materials/gnd_standard_materialset.json");
  pTerrain->setGenerator(pGenerator);

  // From -2 to 2 is 4 cells a side, which matches the 16 cells of the world passed in.
  pGenerator->reset({-2, -2}, {2, 2}, worldOf(16), {0, 0}, {0, 0});
  // The test moves the cells from the generator to the terrain itself: what a take returns is gone
  // from the queue, so every cell has to be passed on.
  for (const IntPos& cell : pGenerator->takePendingCells())
    pTerrain->addChangedCell(cell.x, cell.y);
  for (const std::pair<int32_t, int32_t>& centre : {std::pair{0, 0}, std::pair{9000, -7000}}) {
    SCOPED_TRACE(centre.first);
    pTerrain->runImmediate(centre.first, centre.second);
    std::set<std::pair<int32_t, int32_t>> setRegions;
    for (const auto& entry : pTerrain->getSurface()->getRegions())
      setRegions.insert({entry.first.x, entry.first.y});
    std::set<std::pair<int32_t, int32_t>> setExpected;
    // Region origins lie 736 apart, from -2 * 736 = -1472 up to 736 on each axis, which makes 4 by
    // 4 = 16 regions.
    for (int32_t y : {-1472, -736, 0, 736})
      for (int32_t x : {-1472, -736, 0, 736})
        setExpected.insert({x, y});
    EXPECT_EQ(setRegions, setExpected);
    EXPECT_FALSE(pTerrain->getSurface()->getTileMap().empty());
  }
}

// Tells a rebuilt tile from a kept one by its address: the tiles in the map are noted before the
// set is changed and compared after the next run.
TEST_F(MapwrightTerrainTest, AnotherGroundMaterialSetRebuildsEveryTileWithItsMaterials) {
  // Two sets of the three materials, told apart by their names.
  for (const char* szSet : {"Meadow", "Moor"}) {
    std::ofstream file(m_root / (std::string(szSet) + ".json"), std::ios::binary);
    file << R"({ "groundMaterials": { "width": 64, "height": 64, "textures": [)";
    for (int i = 0; i < 3; ++i)
      file << (i ? "," : "") << R"({ "name": ")" << szSet << i
           << R"(", "diffuse": "$GAME_DATA/d.tga", "asgMap": "$GAME_DATA/a.tga", )"
           << R"("normalMap": "$GAME_DATA/n.tga" })";
    file << "] } }";
  }
  auto pGenerator = std::shared_ptr<MapwrightTerrainGenerator>(make(kRecordingScript));
  MapwrightTerrain2 preview;
  preview.init();
  const std::shared_ptr<terrain::Terrain3> pTerrain = preview.getTerrain3();
  ASSERT_NE(pTerrain, nullptr);
  pTerrain->setGenerator(pGenerator);
  pGenerator->reset({-2, -2}, {2, 2}, worldOf(16), {0, 0}, {0, 0});
  pTerrain->runImmediate(0, 0);
  const size_t uTiles = pTerrain->getSurface()->getTileMap().size();
  // With no tiles at all, the comparisons of rebuilt tiles below would hold without showing
  // anything.
  ASSERT_GT(uTiles, 0u);

  // Moor comes twice, so the third round asks for the set already in use and must leave every tile
  // alone.
  for (const char* szSet : {"Meadow", "Moor", "Moor"}) {
    SCOPED_TRACE(szSet);
    const std::string sPath = "$GAME_DATA/" + std::string(szSet) + ".json";
    // Has to be worked out before the set is changed, as afterwards the two paths are equal in
    // every round.
    const bool bChange = preview.getGroundMaterialSetPath() != sPath;
    std::set<const void*> setBefore;
    for (const auto& entry : pTerrain->getSurface()->getTileMap())
      setBefore.insert(entry.second.get());
    preview.setGroundMaterialSet(sPath);
    EXPECT_EQ(preview.getGroundMaterialSetPath(), sPath);
    ASSERT_EQ(pTerrain->getSurface()->m_groundMaterials.m_vecNames.size(), 3u);
    // Material names are the set's name and an index, so the first one reads "Meadow0" or "Moor0"
    // and shows which file was loaded.
    EXPECT_EQ(pTerrain->getSurface()->m_groundMaterials.m_vecNames[0], std::string(szSet) + "0");
    pTerrain->runImmediate(0, 0);
    // A new set builds every tile again; the same set asked twice builds nothing.
    size_t uRebuilt = 0;
    for (const auto& entry : pTerrain->getSurface()->getTileMap())
      uRebuilt += setBefore.count(entry.second.get()) == 0 ? 1 : 0;
    EXPECT_EQ(pTerrain->getSurface()->getTileMap().size(), uTiles);
    EXPECT_EQ(uRebuilt, bChange ? uTiles : 0u);
  }
}

// Writes a set list at a data path naming one set beside it, whose one entry has the uuid and a
// renderable of the given name.
void writeSetList(const std::filesystem::path& root, const std::string& sKey, const std::string& sList,
                  bool bKinematic, const char* szUuid, const std::string& sName) {
  const std::filesystem::path list = root / sList;
  std::filesystem::create_directories(list.parent_path());
  // The path is relative, as it is used twice: under the root for the file on disk and under the
  // key for the name in the list. For the harvestables and "GameBush" it is
  // Harvestables/Database/GameBush.json.
  const std::string sSet = std::filesystem::path(sList).parent_path().string() + "/" + sName + ".json";
  std::ofstream(list, std::ios::binary) << "{\"" << (bKinematic ? "kinematicSetList" : "harvestableSetList")
                                        << "\": [{\"name\": \"" << sKey << "/" << sSet << "\"}]}";
  std::ofstream(root / sSet, std::ios::binary)
      << "{\"" << (bKinematic ? "kinematicList" : "harvestableList") << "\": [{\"uuid\": \"" << szUuid
      << "\", \"name\": \"" << sName << "\", \"renderable\": {\"lodList\": [{\"subMeshList\": [{}]}]}}]}";
}

// Each definition carries its own renderable name, so the name found under a uuid tells which file
// it came from.
TEST_F(MapwrightTerrainTest, ThePreviewLoadsTheHarvestablesOfEveryRootThenSurvivalsKinematics) {
  const std::filesystem::path challenge = m_dir.path() / "Challenge", survival = m_dir.path() / "Survival";
  DirectoryManager::addKey("$CHALLENGE_DATA", challenge.string());
  DirectoryManager::addKey("$SURVIVAL_DATA", survival.string());
  const char* kShared = "5ca1ab1e-0000-4000-8000-000000000001";
  const char* kChallengeOnly = "5ca1ab1e-0000-4000-8000-000000000002";
  const char* kKinematic = "5ca1ab1e-0000-4000-8000-000000000003";
  const std::string kHarvestables = "Harvestables/Database/harvestablesets.json";
  // The shared uuid is defined by the game and again by survival, and then by the kinematic list:
  // the load order decides which definition stays.
  writeSetList(m_root, "$GAME_DATA", kHarvestables, false, kShared, "GameBush");
  writeSetList(challenge, "$CHALLENGE_DATA", kHarvestables, false, kChallengeOnly, "ChallengeBush");
  writeSetList(survival, "$SURVIVAL_DATA", kHarvestables, false, kShared, "SurvivalBush");
  // This entry has a uuid of its own, so finding it shows that the kinematic list was read as well
  // as the harvestable ones.
  writeSetList(survival, "$SURVIVAL_DATA", "Kinematics/Database/kinematicsets.json", true, kKinematic, "Cow");

  MapwrightTerrain2 preview;
  preview.init();
  ASSERT_NE(preview.getTerrain3()->getAssets(), nullptr);
  const terrain::StaticAssetRendering& rendering = *preview.getTerrain3()->getAssets()->getRendering();
  // The shared uuid is expected with survival's name: the later definition replaces the game's,
  // and the log notes the repeat.
  const struct {
    const char* szUuid;
    const char* szName;
  } kCases[] = {{kShared, "SurvivalBush"}, {kChallengeOnly, "ChallengeBush"}, {kKinematic, "Cow"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.szName);
    const terrain::AssetRendering::Asset* pAsset = rendering.findAsset(Uuid::fromString(c.szUuid));
    ASSERT_NE(pAsset, nullptr);
    EXPECT_EQ(pAsset->m_pRenderable->m_sName, c.szName);
  }
  EXPECT_TRUE(m_log.contains(std::string("Terrain asset {") + kShared + "} defined again"));
}

// A set list that no installed content has is skipped with a plain line, not an error; one that is
// there and does not read is an error.
TEST_F(MapwrightTerrainTest, ThePreviewStartsWithoutAnySetListAndRefusesABrokenOne) {
  {
    MapwrightTerrain2 preview;
    preview.init();
    ASSERT_NE(preview.getTerrain3()->getAssets(), nullptr);
    EXPECT_EQ(preview.getTerrain3()->getAssets()->getRendering()->getAssetCount(), 0u);
    EXPECT_EQ(preview.getTerrain3()->getInterval(), 0.0f);
  }
  // Every list must leave its own skip line, and none may be reported as a parse failure.
  for (const char* szList : {"$GAME_DATA/Harvestables/Database/harvestablesets.json",
                             "$CHALLENGE_DATA/Harvestables/Database/harvestablesets.json",
                             "$SURVIVAL_DATA/Harvestables/Database/harvestablesets.json",
                             "$SURVIVAL_DATA/Kinematics/Database/kinematicsets.json"}) {
    EXPECT_FALSE(m_log.contains(std::string("Failed to parse '") + szList)) << m_log.all();
    EXPECT_TRUE(m_log.contains(std::string("Skipped set list '") + szList + "'"));
  }
  const std::filesystem::path list = m_root / "Harvestables/Database/harvestablesets.json";
  std::filesystem::create_directories(list.parent_path());
  // The array and the object are never closed. The file exists, so it is not skipped but read, and
  // the parse fails.
  std::ofstream(list, std::ios::binary) << "{\"harvestableSetList\": [";
  MapwrightTerrain2 broken;
  broken.init();
  // The loop above found no such line for this path, so it must come from the second preview.
  EXPECT_TRUE(m_log.contains("Failed to parse '$GAME_DATA/Harvestables/Database/harvestablesets.json'"))
      << m_log.all();
}

// Runs the real script instead of a recording one, and compares colour, height and material before
// and after a corner is painted.
TEST_F(MapwrightTerrainTest, TheShippedCustomScriptShowsTheLayoutAndFollowsEdits) {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  // The shipped script, read where the test's game data lies.
  std::filesystem::copy_file(std::filesystem::path(szData) / "Data" / "Scripts" / "terrain" /
                                 "terrain_custom.lua",
                             m_root / "Scripts" / "terrain" / "terrain_custom.lua");
  MapwrightTerrainGenerator generator;
  generator.init(0, 0, -1);
  ASSERT_FALSE(generator.hasScriptFailed());
  Json::Value world = worldOf(4);
  Json::Value corner;
  corner["x"] = 0;
  corner["y"] = 0;
  corner["type"] = 0;
  world["cornerData"].append(corner);
  // From -1 to 1 is 2 by 2 cells, the 4 that the world holds and the take returns.
  generator.reset({-1, -1}, {1, 1}, world, {0, 0}, {0, 0});
  EXPECT_EQ(generator.takePendingCells().size(), 4u);

  generator.beginAccess();
  // Inside the layout the ground is flat at 0; well away from it the ground lies below -7.
  EXPECT_FLOAT_EQ(generator.getHeightAt(10, 10, 0), 0.0f);
  EXPECT_LT(generator.getHeightAt(400, 10, 0), -7.0f);
  const uint32_t uGrass = generator.getColorAt(0, 0, 0);
  uint32_t uWord0 = 0, uWord1 = 0;
  generator.getMaterialAt(0, 0, 0, uWord0, uWord1);
  EXPECT_EQ(uWord0, 0xFFu);
  // Access ends before the edit is taken, since a take gets nothing while a user has the
  // generator.
  generator.endAccess();

  // Painting the corner Desert (the editor's 3, sand) changes what the preview shows there once the
  // edit is taken.
  Json::Value edit = update("paint", 1);
  // The world got its own copy of this corner when it was appended, so only the edit sees the new
  // type.
  corner["type"] = 3;
  edit["cornerData"].append(corner);
  generator.queueChange({IntPos{0, 0}}, edit);
  EXPECT_EQ(generator.takePendingCells().size(), 1u);
  generator.beginAccess();
  EXPECT_NE(generator.getColorAt(0, 0, 0), uGrass);
  generator.getMaterialAt(0, 0, 0, uWord0, uWord1);
  // The full byte has moved from the lowest place, 0xFF, to the third, 0xFF0000, so the painted
  // ground has replaced the first material entirely.
  EXPECT_EQ(uWord0, 0xFF0000u);
  generator.endAccess();
  EXPECT_EQ(m_log.errors(), std::vector<std::string>());
}

} // namespace

} // namespace mapwright_terrain_test
