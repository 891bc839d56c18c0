// Class records read from script classes: typed fields and callback presence flags.
#include "support/ScriptManagerFixture.h"

#include "script/LuaScriptClasses.h"

namespace lua_script_classes_test {

namespace {

// Loads script classes from one test Lua file into typed records and compares the record fields,
// the callback flags and the logged messages. Each test starts the manager, fills a fresh record
// through the loader of its kind and then reads the record back, so what the record holds after a
// refused or partly bad load is tested as much as the return value. A wrongly typed field is
// logged and keeps its default while the load succeeds; an out-of-range pose count or a missing
// class makes it fail. The Lua stack must end empty.
constexpr const char* kFile = "$GAME_DATA/Scripts/test/Classes.lua";

TEST_F(ScriptManagerTest, PresenceFlagsFollowTheClassFunctions) {
  start(true);
  ShapeScriptClass shape;
  ASSERT_TRUE(LuaShapeScript::loadClass(shape, kFile, "OnlyInteract"));
  // Flag i of arrHas belongs to name i of kCallbacks, so the two must keep the same order. The
  // class has a single callback, so one slot is 1 and the others must be 0.
  for (size_t i = 0; i < ShapeScriptClass::kCallbacks.size(); ++i)
    EXPECT_EQ(shape.arrHas[i], std::string(ShapeScriptClass::kCallbacks[i]) == "client_onInteract" ? 1 : 0)
        << i;
  HarvestableScriptClass harvestable;
  ASSERT_TRUE(LuaHarvestableScript::loadClass(harvestable, kFile, "MeleeChild"));
  EXPECT_TRUE(classHasCallback(harvestable, "server_onMelee"));
  EXPECT_FALSE(classHasCallback(harvestable, "client_onMelee"));
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptManagerTest, PoseWeightCountIsLimitedToThree) {
  start(true);
  struct Case {
    const char* szClass;
    bool bLoads;
    int32_t iStored;
  };
  // Three is the last accepted count. Both 4 and the negative count make the load fail, yet the
  // record then holds 3, and the same "maximum value 3" message is logged once for either.
  for (const Case& c :
       {Case{"PoseThree", true, 3}, Case{"PoseFour", false, 3}, Case{"PoseNegative", false, 3}}) {
    m_log.clear();
    ShapeScriptClass shape;
    EXPECT_EQ(LuaShapeScript::loadClass(shape, kFile, c.szClass), c.bLoads) << c.szClass;
    EXPECT_EQ(shape.iPoseWeightCount, c.iStored);
    EXPECT_EQ(m_log.count(std::string("On loading: bad value for '") + c.szClass +
                          ".poseWeightCount' (maximum value 3)"),
              c.bLoads ? 0u : 1u);
    EXPECT_EQ(lua_gettop(L), 0);
  }
  ShapeScriptClass shape;
  LuaShapeScript::loadClass(shape, kFile, "PoseFour");
  EXPECT_TRUE(classHasCallback(shape, "client_onInteract")); // flags read before the refusal
}

TEST_F(ScriptManagerTest, FieldsOfTheWrongTypeKeepTheDefaults) {
  start(true);
  ShapeScriptClass shape;
  EXPECT_TRUE(LuaShapeScript::loadClass(shape, kFile, "StringChildren"));
  // The string is not converted: the load still returns true and the count stays at 0.
  EXPECT_EQ(shape.iMaxChildCount, 0);
  EXPECT_EQ(shape.iMaxParentCount, 2);
  EXPECT_TRUE(m_log.contains(
      "On loading: bad value for 'StringChildren.maxChildCount' (integer expected, got string)"));
  EXPECT_TRUE(LuaShapeScript::loadClass(shape, kFile, "NumberColour"));
  EXPECT_EQ(shape.colorNormal, (Color{0.5f, 0.5f, 0.5f, 1.0f}));
  EXPECT_TRUE(
      m_log.contains("On loading: bad value for 'NumberColour.colorNormal' (Color expected, got number)"));

  WorldScriptSettings world;
  EXPECT_TRUE(LuaWorldScript::loadClass(world, kFile, "IndoorNumber"));
  EXPECT_EQ(world.bIsIndoor, 0);
  // The Given flag tells a value set by the script from a default. No isStatic was read here, so
  // it stays 0.
  EXPECT_EQ(world.bIsStaticGiven, 0);
  EXPECT_TRUE(
      m_log.contains("On loading: bad value for 'IndoorNumber.isIndoor' (boolean expected, got number)"));
  WorldScriptSettings staticWorld;
  // Starting from 1 makes the script's explicit false visible, as it has to overwrite the value
  // and also set bIsStaticGiven.
  staticWorld.bIsStatic = 1;
  EXPECT_TRUE(LuaWorldScript::loadClass(staticWorld, kFile, "StaticFalse"));
  EXPECT_EQ(staticWorld.bIsStatic, 0);
  EXPECT_EQ(staticWorld.bIsStaticGiven, 1);
  EXPECT_EQ(staticWorld.iCellMinX, -4);
  // A cell bound that was not read holds the kNotGiven marker, while iCellMinX was read as -4.
  EXPECT_EQ(staticWorld.iCellMaxX, WorldScriptSettings::kNotGiven);
  EXPECT_EQ(staticWorld.sTerrainScript, "$CONTENT_DATA/Scripts/terrain.lua");

  GameScriptClass game;
  EXPECT_TRUE(LuaGameScript::loadClass(game, kFile, "Rules"));
  EXPECT_EQ(game.bEnableLimitedInventory, 1);
  EXPECT_EQ(game.bEnableAggro, 1);
  EXPECT_EQ(game.iDefaultInventorySize, 30);
  EXPECT_TRUE(classHasCallback(game, "server_onPlayerJoined"));
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptManagerTest, MissingClassesAreReported) {
  start(true);
  UnitScriptClass unit;
  EXPECT_FALSE(LuaUnitScript::loadClass(unit, kFile, "NotATable"));
  EXPECT_FALSE(LuaUnitScript::loadClass(unit, kFile, "Nobody"));
  EXPECT_EQ(m_log.count("Class table 'NotATable' not found in the environment"), 1u);
  EXPECT_EQ(m_log.count("Class table 'Nobody' not found in the environment"), 1u);
  EXPECT_FALSE(LuaUnitScript::loadClass(unit, "$GAME_DATA/Scripts/test/Absent.lua", "Nobody"));
  EXPECT_TRUE(m_log.contains("Failed to load file: '$GAME_DATA/Scripts/test/Absent.lua'"));
  // After three failed loads the record still has its default.
  EXPECT_EQ(unit.bIsSaveObject, 1);
  EXPECT_EQ(lua_gettop(L), 0);
}

} // namespace

} // namespace lua_script_classes_test
