// The survival game script as it ships: a new player gets the starting items in its inventory, a
// craft spends exactly the recipe's ingredients and collects exactly what it makes, a craft that
// lacks an ingredient changes nothing, and the container bindings keep every change inside the
// one transaction.
#include "support/ScriptManagerFixture.h"

#include "character/CharacterManager.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/DirectoryManager.h"
#include "core/net/SharedCore.h"
#include "core/task/ThreadContext.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "scriptapi/LuaGameScriptType.h"
#include "scriptapi/LuaPlayerScriptType.h"
#include "scriptapi/ScriptApiGame.h"
#include "scriptapi/ScriptApiValues.h"

#include <json/json.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const kProbeFile = "$GAME_DATA/Scripts/test/SurvivalProbe.lua";

// The world and character services as doubles: the game makes world 1, characters are not made.
// The client's own services too: the local player is player 1, and a status HUD asked for records
// what its script sets in the global table "hudCalls".
bool registerWorldDoubles(LuaVM& vm) {
  return luaL_dostring(vm.getState(), R"(
    bv.world.createWorld = function() return 1 end
    bv.world.loadWorld = function() return false end
    bv.character.createCharacter = function() end
    bv.localPlayer = { getId = function() return 1 end }
    hudCalls = {}
    bv.gui = bv.gui or {}
    bv.gui.createSurvivalHudGui = function()
      local hud = {}
      function hud.setSliderData( _, name, range, position )
        hudCalls[#hudCalls + 1] = name .. " " .. range .. " " .. position
      end
      function hud.open() hudCalls[#hudCalls + 1] = "open" end
      return hud
    end
    bv.gui.createQuestTrackerGui = function()
      local tracker = {}
      function tracker.trackQuest( _, quest, title, main, tasks )
        hudCalls[#hudCalls + 1] = "track " .. quest .. " " .. tostring( main ) .. " " .. #tasks
      end
      function tracker.open() hudCalls[#hudCalls + 1] = "open tracker" end
      return tracker
    end
  )") == 0;
}

Json::Value readJson(const std::string& sPath) {
  std::ifstream in(sPath);
  Json::Value value;
  in >> value;
  return value;
}

class SurvivalGameScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    m_sData = std::string(szData ? szData : "data");
    DirectoryManager::addKey("$SURVIVAL_DATA", m_sData + "/Survival");
    m_mapTypeOverrides[LuaScriptClassId::Game] = LuaGameScript::scriptType();
    m_mapTypeOverrides[LuaScriptClassId::Player] = LuaPlayerScript::scriptType();
    tls_threadContext = ThreadContext::Synchronized;
    players.setGameMode(14);
    static const LuaRegistrationFn arrServices[] = {ScriptApi::registerUuidNamespace,
                                                    ScriptApi::registerVec3Namespace,
                                                    ScriptApi::registerJsonNamespace,
                                                    ScriptApi::registerGameServices,
                                                    registerWorldDoubles,
                                                    nullptr};
    m_pExtraRegistrations = arrServices;
    start(true);
    ASSERT_TRUE(LuaGameScript::loadClass(game.m_gameClass, kProbeFile, "SurvivalProbe")) << m_log.all();
    m_iGameRef = m_pManager->createScriptInstanceNow(LuaScriptClassId::Game, 1, UWorldId_NoWorld, kProbeFile,
                                                     "SurvivalProbe");
    ASSERT_GT(m_iGameRef, 0) << m_log.all();
    game.m_scriptRef = m_iGameRef;
  }

  // Runs a chunk inside a server callback of the game instance; its first result as text.
  std::string run(const std::string& sChunk) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_iGameRef);
    if (luaL_loadstring(L, sChunk.c_str()) != 0) {
      std::string sError = lua_tostring(L, -1);
      lua_pop(L, 2);
      return "load error: " + sError;
    }
    lua_setfield(L, -2, "chunk");
    lua_pop(L, 1);
    m_pManager->pushGenericCallback("run", m_iGameRef, 0, nullptr, true);
    m_pManager->update();
    return field(m_iGameRef, "result");
  }

  std::shared_ptr<Player> join(uint64_t uUser) {
    std::shared_ptr<Player> pPlayer = players.createPlayer(uUser);
    EXPECT_TRUE(game.onPlayerJoined(pPlayer->m_iId, true)) << m_log.all();
    m_pManager->update();
    return pPlayer;
  }

  std::map<std::string, int64_t> counts(int32_t iContainer) {
    std::map<std::string, int64_t> result;
    const Container* pContainer = containers.getContainer(iContainer);
    for (uint16_t u = 0; pContainer && u < pContainer->getSize(); ++u) {
      const ContainerSlot& slot = pContainer->getSlot(u);
      if (!slot.isEmpty()) result[slot.uuid.toString()] += slot.uQuantity;
    }
    return result;
  }

  NetObjManager host;
  ScriptDataManager scriptData;
  UniqueIdProvider ids;
  GenericDataManager genericData;
  CharacterManager characters;
  ContainerManager2 containers;
  PlayerManager players;
  GameScript game;
  std::string m_sData;
  int32_t m_iGameRef = -1;
};

TEST_F(SurvivalGameScriptTest, ANewPlayerStartsWithTheStartingItemsAndAReturningOneGetsNoMore) {
  std::shared_ptr<Player> pPlayer = join(1001);
  const std::map<std::string, int64_t> expected = {{"8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8", 20}, // wood block
                                                   {"9c420c36-4831-5df0-9c54-7c1f02822028", 10}, // wood
                                                   {"d4a36b96-036f-5f19-bc66-7124de59cf7d", 5}}; // stone
  EXPECT_EQ(counts(pPlayer->m_iInventoryContainerId), expected) << m_log.all();
  EXPECT_TRUE(game.onPlayerJoined(pPlayer->m_iId, false));
  m_pManager->update();
  EXPECT_EQ(counts(pPlayer->m_iInventoryContainerId), expected) << "a returning player keeps what it has";
  EXPECT_FALSE(containers.isTransactionOpen());
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// The player script opens the status HUD, with its four bars full, and the quest tracker with the
// first quest, on the local player's own client only: a second player who joins gets none there.
TEST_F(SurvivalGameScriptTest, TheLocalPlayersScriptOpensTheStatusHudAndTheQuestTrackerAndNoOtherDoes) {
  join(1001);
  join(1002);
  lua_getglobal(L, "hudCalls");
  std::vector<std::string> vecCalls;
  for (int i = 1;; ++i) {
    lua_rawgeti(L, -1, i);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    vecCalls.push_back(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  const std::vector<std::string> expected = {"Health 101 100", "Food 101 100", "Water 101 100",
                                             "Breath 101 100", "open",         "track FirstShelter true 3",
                                             "open tracker"};
  EXPECT_EQ(vecCalls, expected) << m_log.all();
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

TEST_F(SurvivalGameScriptTest, EveryRecipeSpendsItsIngredientsAndMakesItsItemOrChangesNothing) {
  std::shared_ptr<Player> pPlayer = join(1001);
  const int32_t iInventory = pPlayer->m_iInventoryContainerId;
  for (const char* szStation : {"workbench", "craftbot"}) {
    const Json::Value recipes = readJson(m_sData + "/Survival/CraftingRecipes/" + szStation + ".json");
    ASSERT_TRUE(recipes.isArray() && !recipes.empty()) << szStation;
    for (Json::ArrayIndex i = 0; i < recipes.size(); ++i) {
      SCOPED_TRACE(std::string(szStation) + " recipe " + std::to_string(i + 1));
      const Json::Value& recipe = recipes[i];
      std::map<std::string, int64_t> before = counts(iInventory);
      bool bCanCraft = true;
      std::map<std::string, int64_t> expected = before;
      for (const Json::Value& ingredient : recipe["ingredientList"]) {
        const std::string sItem = ingredient["itemId"].asString();
        bCanCraft = bCanCraft && before[sItem] >= ingredient["quantity"].asInt64();
        expected[sItem] -= ingredient["quantity"].asInt64();
      }
      expected[recipe["itemId"].asString()] += recipe["quantity"].asInt64();
      const std::string sResult = run("local self = ... return self:craft( self.lastPlayer, '" +
                                      std::string(szStation) + "', " + std::to_string(i + 1) + " )");
      EXPECT_EQ(sResult, bCanCraft ? "true" : "false") << m_log.all();
      for (auto itr = expected.begin(); itr != expected.end();)
        itr = itr->second == 0 ? expected.erase(itr) : std::next(itr);
      for (auto itr = before.begin(); itr != before.end();)
        itr = itr->second == 0 ? before.erase(itr) : std::next(itr);
      EXPECT_EQ(counts(iInventory), bCanCraft ? expected : before);
      EXPECT_FALSE(containers.isTransactionOpen());
    }
  }
}

TEST_F(SurvivalGameScriptTest, TheContainerBindingsChangeNothingOutsideATransactionAndAllOrNothingInside) {
  std::shared_ptr<Player> pPlayer = join(1001);
  const std::map<std::string, int64_t> start = counts(pPlayer->m_iInventoryContainerId);
  struct Case {
    const char* szChunk;
    const char* szResult;
  } cases[] = {
      // Outside a transaction a change is ignored with its line.
      {"local p = ... return bv.container.collect( p.lastPlayer:getInventory(), bv.uuid.new( "
       "\"9c420c36-4831-5df0-9c54-7c1f02822028\" ), 5 )",
       "0"},
      // A strict spend of more than there is fails the whole transaction, the collect before it too.
      {"local p = ... local inv = p.lastPlayer:getInventory() bv.container.beginTransaction() "
       "bv.container.collect( inv, bv.uuid.new( \"ebd0692d-6fe0-5210-b624-201ccb47a96d\" ), 3 ) "
       "bv.container.spend( inv, bv.uuid.new( \"d4a36b96-036f-5f19-bc66-7124de59cf7d\" ), 6 ) return "
       "bv.container.endTransaction()",
       "false"},
      // Reads inside the transaction see its changes; an abort drops them.
      {"local p = ... local inv = p.lastPlayer:getInventory() bv.container.beginTransaction() "
       "bv.container.spend( inv, bv.uuid.new( \"d4a36b96-036f-5f19-bc66-7124de59cf7d\" ), 2 ) "
       "local seen = bv.container.totalQuantity( inv, bv.uuid.new( \"d4a36b96-036f-5f19-bc66-7124de59cf7d\" "
       ") ) "
       "bv.container.abortTransaction() return seen",
       "3"},
      // A slot index past every container names no slot: the transaction fails.
      {"local p = ... local inv = p.lastPlayer:getInventory() bv.container.beginTransaction() "
       "bv.container.collectToSlot( inv, 70000, bv.uuid.new( \"9c420c36-4831-5df0-9c54-7c1f02822028\" ), 1 ) "
       "return bv.container.endTransaction()",
       "false"},
      // A negative quantity counts as none.
      {"local p = ... local inv = p.lastPlayer:getInventory() bv.container.beginTransaction() "
       "local n = bv.container.collect( inv, bv.uuid.new( \"9c420c36-4831-5df0-9c54-7c1f02822028\" ), -4 ) "
       "bv.container.endTransaction() return n",
       "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szChunk);
    EXPECT_EQ(run(c.szChunk), c.szResult) << m_log.all();
    EXPECT_EQ(counts(pPlayer->m_iInventoryContainerId), start);
    EXPECT_FALSE(containers.isTransactionOpen());
  }
  EXPECT_EQ(m_log.count("No pending container transaction! collect ignored"), 1u);
}

} // namespace
