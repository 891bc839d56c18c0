// The harvestable's script: no instance for a class that fails to load, the self fields of its
// set-up and its lookups.
#include "support/ScriptManagerFixture.h"

#include "core/net/SharedCore.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "scriptapi/LuaHarvestableScriptType.h"

#include <json/value.h>

namespace {

class HarvestableScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    m_pPrevious = g_rigworkNetObjManager;
    g_rigworkNetObjManager = reinterpret_cast<NetObjManager*>(&s_marker);
    m_mapTypeOverrides[LuaScriptClassId::Harvestable] = LuaHarvestableScript::scriptType();
    start(true);
  }
  void TearDown() override {
    ScriptManagerTest::TearDown();
    g_rigworkNetObjManager = m_pPrevious;
  }
  std::shared_ptr<Harvestable> add(int32_t iId, const char* szClass) {
    auto pHarvestable = std::make_shared<Harvestable>(iId, 3);
    m_harvestables.addHarvestable(pHarvestable, "$GAME_DATA/Scripts/test/Harvest.lua", szClass);
    return pHarvestable;
  }

  static inline char s_marker = 0;
  NetObjManager* m_pPrevious = nullptr;
  HarvestableManager m_harvestables;
};

TEST_F(HarvestableScriptTest, LoadedClassGetsAnInstanceWithItsFields) {
  auto pTree = std::make_shared<Harvestable>(11, 3);
  pTree->m_data["wood"] = 5;
  lua_newtable(L);
  lua_pushinteger(L, 9);
  lua_setfield(L, -2, "age");
  LuaObjectSerializer::Serialize(L, pTree->m_params, -1);
  lua_pop(L, 1);
  m_harvestables.addHarvestable(pTree, "$GAME_DATA/Scripts/test/Harvest.lua", "Tree");
  EXPECT_EQ(pTree->m_scriptClass.iPoseWeightCount, 2);
  EXPECT_TRUE(classHasCallback(pTree->m_scriptClass, "server_onMelee"));
  const int iTop = lua_gettop(L);
  m_pManager->update();
  EXPECT_EQ(lua_gettop(L), iTop);
  ASSERT_GT(pTree->m_iScriptRef, 0) << m_log.all();
  EXPECT_EQ(LuaHarvestableScript::getScriptRef(11), pTree->m_iScriptRef);
  EXPECT_EQ(LuaHarvestableScript::getWorldId(11, 0x10), 3);

  lua_rawgeti(L, LUA_REGISTRYINDEX, pTree->m_iScriptRef);
  for (const char* szField : {"harvestable", "network", "storage"}) {
    lua_getfield(L, -1, szField);
    EXPECT_EQ(lua_type(L, -1), LUA_TUSERDATA) << szField;
    lua_pop(L, 1);
  }
  lua_getfield(L, -1, "data");
  lua_getfield(L, -1, "wood");
  EXPECT_EQ(lua_tointeger(L, -1), 5);
  lua_getfield(L, -3, "params");
  lua_getfield(L, -1, "age");
  EXPECT_EQ(lua_tointeger(L, -1), 9);
  lua_settop(L, iTop);
}

TEST_F(HarvestableScriptTest, FailedClassRequestsNoInstance) {
  auto pBad = add(12, "BadTree");
  EXPECT_TRUE(m_log.contains("On loading: bad value for 'BadTree.poseWeightCount' (maximum value 3)"));
  EXPECT_EQ(pBad->m_scriptClass.iPoseWeightCount, 3);
  EXPECT_EQ(m_pManager->getWriteBuffer().m_uUsed, 0u);
  m_pManager->update();
  EXPECT_EQ(pBad->m_iScriptRef, -2);
}

TEST_F(HarvestableScriptTest, LookupsOfMissingHarvestablesAndRemovedOnes) {
  EXPECT_EQ(LuaHarvestableScript::getScriptRef(40), -1);
  EXPECT_EQ(LuaHarvestableScript::getWorldId(40, 0x10), UWorldId_NoWorld);
  auto pTree = add(13, "Tree");
  pTree->m_bRemoved = true;
  EXPECT_EQ(m_harvestables.getHarvestable(13), nullptr);
  m_pManager->update(); // a removed harvestable still gets the instance it asked for
  EXPECT_GT(pTree->m_iScriptRef, 0) << m_log.all();
  // No "data" field for null data, no "params" for an empty stream.
  EXPECT_EQ(field(pTree->m_iScriptRef, "data"), "");
  EXPECT_EQ(field(pTree->m_iScriptRef, "params"), "");
}

TEST_F(HarvestableScriptTest, UnloadingACellTellsTheHostsScriptFirst) {
  std::shared_ptr<Harvestable> pTree = add(21, "Tree");
  std::shared_ptr<Harvestable> pWeed = add(22, "Weed"); // no "server_onUnload"
  m_pManager->update();
  ASSERT_GT(pTree->m_iScriptRef, 0) << m_log.all();
  m_harvestables.unloadCellHarvestables(3, 0, 0, 0);
  EXPECT_TRUE(pTree->wantsUnload());
  EXPECT_TRUE(pWeed->wantsUnload());
  m_pManager->update();
  lua_rawgeti(L, LUA_REGISTRYINDEX, pTree->m_iScriptRef);
  lua_getfield(L, -1, "unloads");
  EXPECT_EQ(lua_tointeger(L, -1), 1) << m_log.all();
  lua_pop(L, 2);
}

} // namespace
