// The settings a world takes from its recipe: the world script class's fields over the game
// mode's terrain settings, the terrain parameters, and what only some game modes read.
#include "support/ScriptManagerFixture.h"

#include "network/NetObjManager.h"
#include "scriptapi/ScriptApiGame.h"
#include "support/LogCapture.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <lua.hpp>

#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr const char* kFile = "$GAME_DATA/Scripts/test/Worlds.lua";

class WorldRecipeTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    start(true);
  }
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
    m_log.clear();
    World world(1, TerrainInfo::fromGameMode(row.uMode));
    world.applyRecipe(row.uMode, 5, row.szClass[0] ? kFile : "", row.szClass, "");
    const TerrainInfo& info = world.m_terrainInfo;
    EXPECT_EQ(info.iCellMinX, row.iMinX);
    EXPECT_EQ(info.iCellMaxX, row.iMaxX);
    EXPECT_EQ(info.worldType, row.worldType);
    EXPECT_EQ(info.bWorldBorder, row.bBorder);
    EXPECT_EQ(info.m_bStatic, row.bStatic);
    EXPECT_EQ(info.bClutter, row.bClutter);
    EXPECT_EQ(world.m_scriptClass.sTerrainScript, row.szTerrainScript);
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
  broken.applyRecipe(1, 0, "", "", "{\"flat\": ");
  EXPECT_TRUE(broken.m_data.isNull());
  EXPECT_EQ(m_log.errorCount(), 1u);

  World missing(3, TerrainInfo::fromGameMode(1));
  missing.applyRecipe(1, 0, kFile, "NoSuchClass", "");
  EXPECT_TRUE(missing.m_scriptClass.sTerrainScript.empty());
  EXPECT_TRUE(missing.m_terrainInfo.m_bStatic) << "the mode's settings stand";
  EXPECT_TRUE(m_log.contains("World script class 'NoSuchClass' could not be read"));
}

TEST_F(WorldRecipeTest, AScriptMadeWorldKeepsItsDataAndSeedInItsRecipe) {
  WorldManager worlds;
  worlds.setGameMode(1);
  ASSERT_TRUE(ScriptApi::registerGameServices(*m_pManager->getLuaVM()));
  ASSERT_EQ(luaL_dostring(L, "return bv.world.createWorld('$GAME_DATA/Scripts/test/Worlds.lua', 'Dynamic', "
                             "{ flat = true }, 42)"),
            0)
      << lua_tostring(L, -1);
  lua_settop(L, 0);
  WorldInfo info;
  ASSERT_TRUE(worlds.getWorldInfo(1, info));
  EXPECT_EQ(info.iSeed, 42);
  EXPECT_EQ(info.sTerrainParams, "{\"flat\":true}\n");
  EXPECT_FALSE(worlds.getWorld(1)) << "added at the next world update";
  const std::shared_ptr<World> pWorld = worlds.getPendingWorld(1);
  ASSERT_TRUE(pWorld);
  EXPECT_EQ(pWorld->m_iSeed, 42);
  EXPECT_TRUE(pWorld->m_data["flat"].asBool());
  EXPECT_FALSE(pWorld->m_terrainInfo.m_bStatic) << "from its class";

  // A seed that is not a number is refused and makes no world.
  EXPECT_NE(
      luaL_dostring(L, "bv.world.createWorld('$GAME_DATA/Scripts/test/Worlds.lua', 'Dynamic', nil, 'seven')"),
      0);
  lua_settop(L, 0);
  EXPECT_FALSE(worlds.getPendingWorld(2));
}

} // namespace
