// The settings a world takes from its recipe: the world script class's fields over the game
// mode's terrain settings, the terrain parameters, and what only some game modes read.
#include "support/ScriptManagerFixture.h"

#include "core/io/DirectoryManager.h"
#include "network/NetObjManager.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiGame.h"
#include "support/LogCapture.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <optional>

namespace world_recipe_test {

namespace {

// Checks where a world's settings come from and what the script calls that make worlds leave in a
// WorldManager. The first tests build a World from a game mode's terrain settings and let
// applyRecipe lay a script class, a seed and a JSON text over them. The later ones go through Lua
// in a callback of the game script, after making a WorldManager and registering the game services.
// A world made from Lua stays pending, so it is looked up with getPendingWorld and not with
// getWorld.
constexpr const char* kFile = "$GAME_DATA/Scripts/test/Worlds.lua";

// Starts as host with a game script ready. There is no WorldManager in the fixture: a test that
// needs one makes its own and thus begins with no worlds.
class WorldRecipeTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    start(true);
    m_iGame = create(LuaScriptClassId::Game, 3);
    ASSERT_GT(m_iGame, 0);
  }
  // luaL_dostring inside a host callback of the game script, which alone may make worlds.
  int runAsGame(const char* szCode) {
    // Gives 0 on success and otherwise leaves the error message on top of the stack. The results
    // stay there too, so the caller reads them and then clears the stack itself.
    auto* pInstance = const_cast<LuaScriptInstance*>(m_pManager->findInstance(m_iGame));
    m_pManager->beginGenericCallback(pInstance, "test", 1, 1);
    const int iResult = luaL_dostring(L, szCode);
    m_pManager->endCallback();
    return iResult;
  }
  int32_t m_iGame = -1;
  // Hides the m_log that ScriptManagerTest already has; the tests here read this one.
  LogCapture m_log{LogCapture::Asserts::Apart};
  std::optional<NetObjManager> m_host{std::in_place};
};

TEST_F(WorldRecipeTest, TheClassSettingsReplaceTheModesWhereTheModeLetsThem) {
  struct Row {
    const char* szName;
    uint32_t uMode;
    const char* szClass;
    int32_t iMinX, iMaxX;
    uint8_t worldType;
    bool bBorder, bStatic, bClutter;
    const char* szTerrainScript;
  };
  // Compare FarWest with NoClass in mode 0: the bounds go from -11..10 to -128..3 and clutter is
  // switched off, while the border and world type 0 stay. In mode 14 the same class also sets
  // those two.
  const Row rows[] = {
      // Survival reads the render mode and the border; the bound below -128 is clamped.
      {"Survival", 14, "FarWest", -128, 3, 2, false, false, false,
       "$GAME_DATA/Scripts/terrain/CreativeTerrain.lua"},
      // The classic creative mode keeps its border and ignores the render mode.
      {"Creative", 0, "FarWest", -128, 3, 0, true, true, false,
       "$GAME_DATA/Scripts/terrain/CreativeTerrain.lua"},
      // A class that says it is not static makes the static creative world dynamic.
      {"NotStatic", 0, "Dynamic", -11, 10, 0, true, false, true, ""},
      // No class: the mode's settings stand.
      {"NoClass", 0, "", -11, 10, 0, true, true, true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    // The clamp message is counted for each row, so the messages of the row before must go.
    m_log.clear();
    World world(1, TerrainInfo::fromGameMode(row.uMode));
    // The mode is passed again, next to the terrain settings already made from it, because it
    // decides which class fields may replace them.
    world.applyRecipe(row.uMode, 5, row.szClass[0] ? kFile : "", row.szClass, "");
    const TerrainInfo& info = world.m_terrainInfo;
    EXPECT_EQ(info.iCellMinX, row.iMinX);
    EXPECT_EQ(info.iCellMaxX, row.iMaxX);
    EXPECT_EQ(info.worldType, row.worldType);
    EXPECT_EQ(info.bWorldBorder, row.bBorder);
    EXPECT_EQ(info.m_bStatic, row.bStatic);
    EXPECT_EQ(info.bClutter, row.bClutter);
    EXPECT_EQ(world.m_worldScriptSettings.sTerrainScript, row.szTerrainScript);
    EXPECT_EQ(world.m_iSeed, 5);
    EXPECT_EQ(m_log.count("Clamped world cellMinX to -128"), row.iMinX == -128 ? 1u : 0u);
    // The host's worlds always have creations, harvestables and voxel terrain.
    EXPECT_TRUE(world.getWorldFeatureFlags() & CellFeature::VoxelTerrain);
  }
}

TEST_F(WorldRecipeTest, TerrainParametersAreReadAndAnUnreadableTextLeavesNone) {
  World flat(1, TerrainInfo::fromGameMode(1));
  flat.applyRecipe(1, 0, "", "", "{\"flat\": true}\n");
  EXPECT_TRUE(flat.m_data["flat"].asBool());

  World broken(2, TerrainInfo::fromGameMode(1));
  // The text breaks off after the colon. The world is still usable, with null data and one logged
  // error, and that count also shows that the readable text above logged none.
  broken.applyRecipe(1, 0, "", "", "{\"flat\": ");
  EXPECT_TRUE(broken.m_data.isNull());
  EXPECT_EQ(m_log.errorCount(), 1u);

  World missing(3, TerrainInfo::fromGameMode(1));
  // The file can be read but has no such class, so the recipe changes nothing and the failure is
  // only logged.
  missing.applyRecipe(1, 0, kFile, "NoSuchClass", "");
  EXPECT_TRUE(missing.m_worldScriptSettings.sTerrainScript.empty());
  EXPECT_TRUE(missing.m_terrainInfo.m_bStatic) << "the mode's settings stand";
  EXPECT_TRUE(m_log.contains("World script class 'NoSuchClass' could not be read"));
}

TEST_F(WorldRecipeTest, AScriptMadeWorldKeepsItsDataAndSeedInItsRecipe) {
  WorldManager worlds;
  worlds.setGameMode(1);
  ASSERT_TRUE(ScriptApi::registerGameServices(*m_pManager->getLuaVM()));
  ASSERT_EQ(runAsGame("return bv.world.createWorld('$GAME_DATA/Scripts/test/Worlds.lua', 'Dynamic', "
                      "{ flat = true }, 42)"),
            0)
      << lua_tostring(L, -1);
  lua_settop(L, 0);
  WorldInfo info;
  ASSERT_TRUE(worlds.getWorldInfo(1, info));
  EXPECT_EQ(info.iSeed, 42);
  // The Lua table is kept as compact JSON with a newline at the end, the same form of text that
  // applyRecipe reads.
  EXPECT_EQ(info.sTerrainParams, "{\"flat\":true}\n");
  EXPECT_FALSE(worlds.getWorld(1)) << "added at the next world update";
  const std::shared_ptr<World> pWorld = worlds.getPendingWorld(1);
  ASSERT_TRUE(pWorld);
  EXPECT_EQ(pWorld->m_iSeed, 42);
  // The recipe is applied when the world is made, so its data can be read while it is still
  // pending.
  EXPECT_TRUE(pWorld->m_data["flat"].asBool());
  EXPECT_FALSE(pWorld->m_terrainInfo.m_bStatic) << "from its class";

  // A seed that is not a number is refused and makes no world.
  EXPECT_NE(runAsGame("bv.world.createWorld('$GAME_DATA/Scripts/test/Worlds.lua', 'Dynamic', nil, 'seven')"),
            0);
  lua_settop(L, 0);
  // The first call took id 1, so a second world would be waiting under 2.
  EXPECT_FALSE(worlds.getPendingWorld(2));
}

TEST_F(WorldRecipeTest, AContentsWorldScriptPathsNameThatContent) {
  const Uuid content = Uuid::fromString("2a7c9e41-5b3d-4f86-a0e2-7d19c4b85f63");
  const std::string sRoot = "$CONTENT_" + content.toString();
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  // Makes the content's key point to the test data, so that a path starting with it can be opened.
  ASSERT_TRUE(DirectoryManager::addKey(sRoot, std::string(szData ? szData : "data") + "/Data"));
  struct Row {
    const char* szName;
    std::string sScriptFile;
    std::string sTerrainScript, sGroundMaterialSet;
  };
  // ContentWorld writes its paths with $CONTENT_DATA and $MOD_DATA. The first row expects both
  // replaced by the root of the content that the script file's path names; the second expects them
  // as written.
  const Row rows[] = {
      {"in a content", sRoot + "/Scripts/test/Worlds.lua", sRoot + "/Scripts/terrain/Hills.lua",
       sRoot + "/Terrain/ground.json"},
      // A game-data script names no content: its placeholders stay and its files are not found.
      {"in the game data", kFile, "$CONTENT_DATA/Scripts/terrain/Hills.lua", "$MOD_DATA/Terrain/ground.json"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    World world(1, TerrainInfo::fromGameMode(14));
    world.applyRecipe(14, 0, row.sScriptFile, "ContentWorld", "");
    EXPECT_EQ(world.m_worldScriptSettings.sTerrainScript, row.sTerrainScript) << m_log.all();
    EXPECT_EQ(world.m_worldScriptSettings.sGroundMaterialSet, row.sGroundMaterialSet);
  }
}

TEST_F(WorldRecipeTest, LoadWorldMakesAKnownWorldAgainOnceAndCreateWorldChecksItsPath) {
  WorldManager worlds;
  worlds.setGameMode(1);
  WorldInfo saved;
  saved.sScriptFile = kFile;
  saved.sScriptClass = "Dynamic";
  // Stores only the recipe. No world 6 exists yet, which is what lets loadWorld make it.
  worlds.storeWorldInfo(6, saved);
  ASSERT_TRUE(ScriptApi::registerGameServices(*m_pManager->getLuaVM()));
  ScriptApi::pushIdUserdata(L, "World", 6);
  lua_setglobal(L, "saved");
  ScriptApi::pushIdUserdata(L, "World", 8);
  lua_setglobal(L, "unknown");
  struct Case {
    const char* szCode;
    const char* szResult; // "true", "false", or a part of the error
  };
  // The order matters: the first case makes the pending world that the second one runs into. An id
  // without a recipe gives false and a log line, while a wrong argument type raises an error.
  const Case arrCases[] = {
      {"return bv.world.loadWorld(saved)", "true"},
      {"return bv.world.loadWorld(saved)", "World already exists!"}, // waiting to be added
      {"return bv.world.loadWorld(unknown)", "false"},
      {"return bv.world.loadWorld(6)", "World expected, got number"},
      {"return bv.world.createWorld('$GAME_DATA/../../etc/passwd', 'Dynamic')",
       "is not located in a valid directory"},
  };
  for (const Case& c : arrCases) {
    std::string sOut;
    if (runAsGame(c.szCode) != 0)
      sOut = lua_tostring(L, -1);
    else
      sOut = lua_toboolean(L, -1) ? "true" : "false";
    lua_settop(L, 0);
    EXPECT_NE(sOut.find(c.szResult), std::string::npos) << c.szCode << ": " << sOut;
  }
  EXPECT_TRUE(worlds.getPendingWorld(6));
  EXPECT_FALSE(worlds.getPendingWorld(8));
  EXPECT_TRUE(m_log.contains("Load world 8 failed! No world info found."));
  // The first world that createWorld makes gets id 1, so an empty place there means none was made.
  // World 6 came from its stored recipe and keeps its own id.
  EXPECT_FALSE(worlds.getPendingWorld(1)) << "the refused path made no world";
}

TEST_F(WorldRecipeTest, WorldMethodsAnswerForALoadedWorldAndDestroyQueuesIt) {
  WorldManager worlds;
  worlds.setGameMode(14); // survival worlds are indoor
  // Added at once, unlike a world made by createWorld, so the methods find it loaded.
  worlds.addWorld(worlds.makeWorld(3, WorldInfo{}));
  ASSERT_TRUE(ScriptApi::registerGameServices(*m_pManager->getLuaVM()));
  ScriptApi::pushIdUserdata(L, "World", 3);
  lua_setglobal(L, "w");
  ScriptApi::pushIdUserdata(L, "World", 9);
  lua_setglobal(L, "gone");
  struct Case {
    const char* szCode;
    const char* szResult; // the result as text, or a part of the error
  };
  // destroy on w comes last because the cases before it need the world. The words 'set' and
  // 'queued' are returned only to show that the call before them raised nothing.
  const Case arrCases[] = {
      {"return w:getId()", "3"},
      {"return tostring(w:isIndoor())", "true"},
      {"return tostring(bv.world.isIndoor(w))", "true"},
      {"w:setTerrainScriptData({ flat = true }) return 'set'", "set"},
      {"return tostring(bv.world.getLegacyCreativeWorld())", "nil"},
      {"return tostring(gone:isIndoor())", "World does not exist"},
      {"gone:destroy()", "World does not exist"},
      {"w:destroy() return 'queued'", "queued"},
  };
  for (const Case& c : arrCases) {
    std::string sOut;
    // lua_isstring is also true for a number, so getId arrives here as "3". The isIndoor answers
    // are booleans, which it rejects, hence the tostring in those cases.
    if (runAsGame(c.szCode) != 0 || lua_isstring(L, -1)) sOut = lua_tostring(L, -1);
    lua_settop(L, 0);
    EXPECT_NE(sOut.find(c.szResult), std::string::npos) << c.szCode << ": " << sOut;
  }
  EXPECT_TRUE(worlds.isQueuedForRemoval(3));
  // destroy has only queued the world, so it can still be looked up and holds the terrain data set
  // through Lua.
  EXPECT_TRUE(worlds.getWorld(3, true)->m_data["flat"].asBool());
  // Storing a recipe under id 0 is enough to turn the nil from the case above into world 0; no
  // such world is made here.
  worlds.storeWorldInfo(0, WorldInfo{});
  ASSERT_EQ(runAsGame("return bv.world.getLegacyCreativeWorld():getId()"), 0) << lua_tostring(L, -1);
  EXPECT_EQ(lua_tointeger(L, -1), 0);
  lua_settop(L, 0);
}

} // namespace

} // namespace world_recipe_test
