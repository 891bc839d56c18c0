// The harvestable's script: no instance for a class that fails to load, the self fields of its
// set-up, its lookups and the client's questions to it (use, removal, seated actions).
#include "support/ScriptManagerFixture.h"

#include "core/net/SharedCore.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "scriptapi/LuaHarvestableScriptType.h"

#include <json/value.h>

#include <functional>

namespace harvestable_script_test {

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

// The host's scripts hear "server_onReceiveUpdate" in batches: none while no tick passes, the
// first batch on the first tick that passes one, each harvestable whose class has the callback once
// in a batch that covers them all, and the next batch only when the countdown has run out again.
TEST_F(HarvestableScriptTest, ScriptUpdatesComeInBatchesOnceTicksPass) {
  m_harvestables.seedRandom(7);
  std::vector<std::shared_ptr<Harvestable>> vecTrees = {add(31, "Tree"), add(32, "Tree"), add(33, "Tree")};
  std::shared_ptr<Harvestable> pWeed = add(34, "Weed"); // no "server_onReceiveUpdate"
  m_pManager->update();
  auto updates = [&](const Harvestable& harvestable) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, harvestable.m_iScriptRef);
    lua_getfield(L, -1, "updates");
    const lua_Integer i = lua_tointeger(L, -1);
    lua_pop(L, 2);
    return i;
  };
  m_harvestables.runScriptUpdates(0);
  m_pManager->update();
  for (const auto& pTree : vecTrees)
    EXPECT_EQ(updates(*pTree), 0) << "no tick passed";
  m_harvestables.runScriptUpdates(1);
  m_pManager->update();
  for (const auto& pTree : vecTrees)
    EXPECT_EQ(updates(*pTree), 1) << pTree->getId() << " " << m_log.all();
  EXPECT_EQ(updates(*pWeed), 0);
  // The next batch is hundreds of ticks away (about 600; far more than 20 with this seed).
  m_harvestables.runScriptUpdates(20);
  m_pManager->update();
  for (const auto& pTree : vecTrees)
    EXPECT_EQ(updates(*pTree), 1);
  for (int i = 0; i < 200; ++i)
    m_harvestables.runScriptUpdates(20);
  m_pManager->update();
  for (const auto& pTree : vecTrees)
    EXPECT_GT(updates(*pTree), 1) << "4,000 ticks later, more batches came";
}

// A batch at least as large as the list calls each listening harvestable once, whichever start the
// previous batch left: the walk steps by its prime stride alone, so no harvestable is called twice
// while another is skipped.
TEST_F(HarvestableScriptTest, EveryBatchCallsEachListeningHarvestableOnceFromAnyStart) {
  m_harvestables.seedRandom(7);
  std::vector<std::shared_ptr<Harvestable>> vecTrees;
  for (int32_t iId = 41; iId <= 46; ++iId)
    vecTrees.push_back(add(iId, "Tree"));
  m_pManager->update();
  auto updates = [&](const Harvestable& harvestable) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, harvestable.m_iScriptRef);
    lua_getfield(L, -1, "updates");
    const lua_Integer i = lua_tointeger(L, -1);
    lua_pop(L, 2);
    return i;
  };
  // Far more ticks than a countdown holds: every call runs one batch.
  for (lua_Integer iBatch = 1; iBatch <= 4; ++iBatch) {
    m_harvestables.runScriptUpdates(100000);
    m_pManager->update();
    for (const auto& pTree : vecTrees)
      EXPECT_EQ(updates(*pTree), iBatch) << "batch " << iBatch << ", harvestable " << pTree->getId();
  }
}

// Each question gets the script's answer when its class has the callback, else its default; a
// harvestable without a script answers no to use and removal and lets every action pass.
TEST_F(HarvestableScriptTest, ClientQuestionsAskTheScriptOrFallBack) {
  std::shared_ptr<Harvestable> pGate = add(31, "Gate");
  std::shared_ptr<Harvestable> pDoor = add(32, "Door");
  std::shared_ptr<Harvestable> pStump = add(33, "Stump");
  std::shared_ptr<Harvestable> pLatch = add(35, "Latch");
  auto pLoose = std::make_shared<Harvestable>(34, uint16_t(3)); // no script at all
  m_harvestables.addHarvestable(pLoose, "", "");
  m_pManager->update();
  ASSERT_GT(pGate->m_iScriptRef, 0) << m_log.all();
  ASSERT_GT(pDoor->m_iScriptRef, 0);
  ASSERT_GT(pStump->m_iScriptRef, 0);
  pStump->m_bRemovable = true; // the definition's "removable"
  pLoose->m_bRemovable = true;
  pLoose->m_bCanInteract = true;

  struct Case {
    const char* szName;
    std::shared_ptr<Harvestable> pHarvestable;
    std::function<bool(const Harvestable&)> fnAsk;
    bool bExpected;
  };
  const auto interact = [](int32_t iCharacter) {
    return [iCharacter](const Harvestable& h) { return h.canInteract(iCharacter); };
  };
  const auto erase = [](const Harvestable& h) { return h.canErase(); };
  const auto press = [](int32_t iAction) {
    return [iAction](const Harvestable& h) { return h.onActionPressed(iAction); };
  };
  const auto release = [](int32_t iAction) {
    return [iAction](const Harvestable& h) { return h.onActionReleased(iAction); };
  };
  const Case arrCases[] = {
      {"the script refuses though its class has client_onInteract", pGate, interact(7), false},
      {"the script allows though its class lacks client_onInteract", pLatch, interact(7), true},
      {"without the question, a class with client_onInteract may be used", pDoor, interact(8), true},
      {"a class with neither may not", pStump, interact(7), false},
      {"no script: never used", pLoose, interact(7), false},
      {"the script allows removal", pGate, erase, true},
      {"without the question, the definition decides", pStump, erase, true},
      {"and says no when it is not removable", pDoor, erase, false},
      {"no script: never removed", pLoose, erase, false},
      {"an action the script takes", pGate, press(1), true},
      {"one it refuses", pGate, press(3), false},
      {"refused on release too", pGate, release(3), false},
      {"no client_onAction: taken", pStump, press(3), true},
      {"no script: taken", pLoose, release(3), true},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    EXPECT_EQ(c.fnAsk(*c.pHarvestable), c.bExpected) << m_log.all();
  }
  EXPECT_EQ(field(pGate->m_iScriptRef, "actions"), "1+3+3-") << "pressed and released reach the script";
}

} // namespace

} // namespace harvestable_script_test
