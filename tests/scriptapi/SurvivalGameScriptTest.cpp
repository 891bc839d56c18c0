// The survival game script as it ships: a new player gets the starting items in its inventory, a
// craft spends exactly the recipe's ingredients and collects exactly what it makes, a craft that
// lacks an ingredient changes nothing, and the container bindings keep every change inside the
// one transaction.
#include "support/ScriptManagerFixture.h"

#include "character/Character.h"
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

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace survival_game_script_test {

namespace {

const char* const kProbeFile = "$GAME_DATA/Scripts/test/SurvivalProbe.lua";

// The world and character services as doubles: the game makes world 1, characters are not made;
// the cells' water volumes are those the test puts into "waterNodes" by "x,y" of the cell.
// The client's own services too: the local player is player 1, and a status HUD asked for records
// what its script sets in the global tables "hudCalls" (creation), "hudBars" (bar positions by
// name), "hudVisible" and "pickups" (one "uuid quantity" text per row).
bool registerWorldDoubles(LuaVM& vm) {
  return luaL_dostring(vm.getState(), R"(
    bv.world.createWorld = function() return 1 end
    bv.world.loadWorld = function() return false end
    bv.character.createCharacter = function() end
    waterNodes = {}
    bv.cell = {
      getNodesByTag = function( x, y, tag )
        return tag == "WATER" and waterNodes[x .. "," .. y] or {}
      end
    }
    bv.localPlayer = { getId = function() return 1 end }
    hudCalls = {}
    hudBars = {}
    hudVisible = {}
    pickups = {}
    bv.gui = bv.gui or {}
    bv.gui.createSurvivalHudGui = function()
      local hud = {}
      function hud.setSliderData( _, name, range, position )
        hudCalls[#hudCalls + 1] = name .. " " .. range .. " " .. position
      end
      function hud.open() hudCalls[#hudCalls + 1] = "open" end
      function hud.setSliderPosition( _, name, position ) hudBars[name] = position end
      function hud.setVisible( _, name, visible ) hudVisible[name] = visible end
      function hud.addToPickupDisplay( _, item, quantity )
        pickups[#pickups + 1] = tostring( item ) .. " " .. quantity
      end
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
    // The host plays as the first user who joins, so that what its scripts send that player's
    // client reaches this process's client side.
    m_uPreviousUser = g_localUserId;
    g_localUserId = 1001;
    players.setGameMode(14);
    static const LuaRegistrationFn arrServices[] = {ScriptApi::registerUuidNamespace,
                                                    ScriptApi::registerVec3Namespace,
                                                    ScriptApi::registerQuatNamespace,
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

  void TearDown() override {
    ScriptManagerTest::TearDown();
    g_localUserId = m_uPreviousUser;
  }

  // What the scripts sent this tick reaches the other side, whose receivers run.
  void deliver() {
    scriptData.endTick();
    m_pManager->update();
  }

  // Runs a chunk in a callback of the player's own script instance on the chosen side (the chunk
  // sees the instance as "..."); its first result as text, or "error: " and the message.
  std::string runOnPlayer(const Player& player, const std::string& sChunk, bool bServer) {
    const int32_t iRef = player.m_iScriptRef;
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    if (luaL_loadstring(L, sChunk.c_str()) != 0) {
      std::string sError = lua_tostring(L, -1);
      lua_pop(L, 2);
      return "load error: " + sError;
    }
    lua_setfield(L, -2, "chunk");
    luaL_dostring(L, "return function( self ) local ok, r = pcall( self.chunk, self ) "
                     "self.result = ok and tostring( r ) or ( 'error: ' .. tostring( r ) ) end");
    lua_setfield(L, -2, "run");
    lua_pop(L, 1);
    m_pManager->pushGenericCallback("run", iRef, 0, nullptr, bServer);
    m_pManager->update();
    const std::string sResult = field(iRef, "result");
    deliver();
    deliver();
    return sResult;
  }

  // Plays logic ticks (40 a second): the scripts' fixed updates, with the script manager's update
  // (which delivers their messages) once a second of them.
  void playTicks(uint32_t uTicks) {
    for (uint32_t u = 1; u <= uTicks; ++u) {
      m_pManager->runFixedUpdateCallbacks();
      if (u % 40 == 0 || u == uTicks) deliver();
    }
    deliver();
    deliver();
  }

  // The player's script instance made again, as when its save opens: what it had is what its
  // storage kept.
  void reopen(Player& player) {
    m_pManager->destroyScriptInstance(player.m_iScriptRef);
    m_pManager->update();
    m_pManager->pushCreateScriptInstance(LuaScriptClassId::Player, player.m_iId, UWorldId_NoWorld,
                                         "$SURVIVAL_DATA/Scripts/game/SurvivalPlayer.lua", "SurvivalPlayer");
    m_pManager->update();
    deliver();
    deliver();
  }

  double stat(const Player& player, const char* szName) {
    return std::stod(runOnPlayer(player, std::string("return ( ... ).sv.stats.") + szName, true));
  }
  int64_t hudBar(const char* szName) {
    lua_getglobal(L, "hudBars");
    lua_getfield(L, -1, szName);
    const int64_t iValue = lua_isnumber(L, -1) ? int64_t(lua_tonumber(L, -1)) : -1;
    lua_pop(L, 2);
    return iValue;
  }
  std::vector<std::string> globalList(const char* szName) {
    std::vector<std::string> vecOut;
    lua_getglobal(L, szName);
    for (int i = 1; lua_istable(L, -1); ++i) {
      lua_rawgeti(L, -1, i);
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      vecOut.push_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return vecOut;
  }

  NetObjManager host;
  ScriptDataManager scriptData;
  UniqueIdProvider ids;
  GenericDataManager genericData;
  CharacterManager characters;
  ContainerManager2 containers;
  PlayerManager players;
  GameScript game;
  uint64_t m_uPreviousUser = 0;
  std::string m_sData;
  int32_t m_iGameRef = -1;
};

TEST_F(SurvivalGameScriptTest, ANewPlayerStartsWithTheStartingItemsAndAReturningOneGetsNoMore) {
  std::shared_ptr<Player> pPlayer = join(1001);
  const std::map<std::string, int64_t> expected = {
      {"8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8", 20}, // wood block
      {"9c420c36-4831-5df0-9c54-7c1f02822028", 10}, // wood
      {"d4a36b96-036f-5f19-bc66-7124de59cf7d", 5},  // stone
      {"7ad0451c-1ddc-56b6-81ca-65bda8bf271e", 4},  // ration
      {"2e13ee0e-8e61-5b9c-bd8b-cd231c691ccc", 4},  // water bottle
      {"6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8f01", 1}}; // sledgehammer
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
  // Health in tenths of a percent, so that its loss caption reads in percent.
  const std::vector<std::string> expected = {"Health 1001 1000", "Food 101 100", "Water 101 100",
                                             "Breath 101 100",   "open",         "track FirstShelter true 3",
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

// Time runs the survivor's stats down on the host: food over 20 minutes, water over 12, and once
// water is empty health pays for it. The owning client's bars follow, and the stats are what the
// player's storage gives back when its save opens again.
TEST_F(SurvivalGameScriptTest, TheStatsRunDownWithTimeReachTheHudAndComeBackWithTheSave) {
  std::shared_ptr<Player> pPlayer = join(1001);
  playTicks(40 * 60); // one minute
  EXPECT_NEAR(stat(*pPlayer, "Food"), 95.0, 0.01) << m_log.all();
  EXPECT_NEAR(stat(*pPlayer, "Water"), 100.0 - 100.0 / 12.0, 0.01);
  EXPECT_NEAR(stat(*pPlayer, "Health"), 1000.0, 0.01) << "fed and watered, health does not fall";
  EXPECT_NEAR(stat(*pPlayer, "Breath"), 100.0, 0.01) << "breath stays full above water";
  // The client's bars show the stats in whole units, empty only when a stat is all gone.
  EXPECT_EQ(hudBar("Food"), 95) << m_log.all();
  EXPECT_EQ(hudBar("Water"), 92);
  EXPECT_EQ(hudBar("Health"), 1000);

  playTicks(40 * 60 * 12); // thirteen minutes: water ran out a minute ago
  EXPECT_NEAR(stat(*pPlayer, "Water"), 0.0, 1e-9);
  EXPECT_NEAR(stat(*pPlayer, "Food"), 100.0 - 13.0 * 5.0, 0.01);
  const double fHealth = stat(*pPlayer, "Health");
  EXPECT_NEAR(fHealth, 1000.0 - 1000.0 / 5.0, 1.0) << "a minute of thirst costs a fifth of health";
  EXPECT_EQ(hudBar("Water"), 0);
  EXPECT_EQ(hudBar("Health"), int64_t(std::ceil(fHealth - 1e-6)));

  reopen(*pPlayer);
  EXPECT_NEAR(stat(*pPlayer, "Water"), 0.0, 1e-9) << m_log.all();
  EXPECT_NEAR(stat(*pPlayer, "Food"), 35.0, 0.05);
  EXPECT_NEAR(stat(*pPlayer, "Health"), fHealth, 1.0);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// Items a host script puts into the survivor's inventory show as pickup rows on the owning client:
// a station's craft shows what it made, a craft that cannot be made shows nothing, a report without
// items or with nonsense in it shows nothing for those.
TEST_F(SurvivalGameScriptTest, ItemsGainedOnTheHostShowAsPickupRowsOnTheOwningClient) {
  join(1001);
  const std::string sWoodBlock = "8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8";
  const std::string sWood = "9c420c36-4831-5df0-9c54-7c1f02822028";
  struct Case {
    const char* szWhat;
    std::string sChunk;
    std::vector<std::string> vecRows;
  } cases[] = {
      {"a craft of two wood blocks from one wood",
       "return ( ... ):craftAtStation( { itemId = '" + sWoodBlock +
           "', quantity = 2, ingredientList = { { itemId = '" + sWood + "', quantity = 1 } } } )",
       {sWoodBlock + " 2"}},
      {"a craft lacking its ingredient",
       "return ( ... ):craftAtStation( { itemId = '" + sWoodBlock +
           "', quantity = 1, ingredientList = { { itemId = '" + sWood + "', quantity = 500 } } } )",
       {}},
      {"a report of two items, one of them without a quantity",
       "return ( ... ):reportGained( { { uuid = '" + sWood + "', quantity = 3 }, { uuid = '" + sWoodBlock +
           "' } } )",
       {sWood + " 3"}},
      {"an empty report", "return ( ... ):reportGained( {} )", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    luaL_dostring(L, "pickups = {}");
    const std::string sResult = run(c.sChunk);
    EXPECT_EQ(sResult.rfind("error", 0), std::string::npos) << sResult;
    deliver();
    deliver();
    EXPECT_EQ(globalList("pickups"), c.vecRows) << m_log.all();
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// What reaches the survivor's inventory from a chest shows as pickup rows, one per item that came
// in; what goes into the chest, a move inside the inventory and a transaction that fails show none.
TEST_F(SurvivalGameScriptTest, ItemsTakenFromAChestShowAsPickupRowsAndNothingElseDoes) {
  std::shared_ptr<Player> pPlayer = join(1001);
  const int32_t iInventory = pPlayer->m_iInventoryContainerId;
  constexpr int32_t kChest = 900;
  const Uuid wood = Uuid::fromString("9c420c36-4831-5df0-9c54-7c1f02822028");
  const Uuid stone = Uuid::fromString("d4a36b96-036f-5f19-bc66-7124de59cf7d");
  Container* pChest = containers.createContainer(kChest, 20, 256);
  ASSERT_NE(pChest, nullptr);
  pChest->setSlot(0, ContainerSlot{wood, 12});
  pChest->setSlot(1, ContainerSlot{stone, 3});
  const uint16_t uFree = 10; // the starting items fill the first six slots
  struct Case {
    const char* szWhat;
    std::function<bool()> transaction;
    bool bCommits;
    std::vector<std::string> vecRows;
  } cases[] = {
      {"one stack dragged out",
       [&] { return containers.moveTransaction(kChest, iInventory, 0, uFree, 7, true); },
       true,
       {wood.toString() + " 7"}},
      {"everything taken at once",
       [&] {
         containers.beginTransaction();
         containers.moveAll(kChest, iInventory, false);
         return containers.endTransaction();
       },
       true,
       {wood.toString() + " 5", stone.toString() + " 3"}},
      {"put back into the chest",
       [&] { return containers.moveTransaction(iInventory, kChest, uFree, 5, 4, true); },
       true,
       {}},
      {"moved inside the inventory",
       [&] { return containers.moveTransaction(iInventory, iInventory, uFree, uFree + 1, 3, true); },
       true,
       {}},
      {"more than the chest holds",
       [&] { return containers.moveTransaction(kChest, iInventory, 5, uFree + 2, 9, true); },
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    deliver();
    luaL_dostring(L, "pickups = {}");
    EXPECT_EQ(c.transaction(), c.bCommits);
    deliver();
    deliver();
    EXPECT_EQ(globalList("pickups"), c.vecRows) << m_log.all();
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// Eating and drinking spend one item from the inventory on the host and raise the stat by what the
// item gives, never past full; a full stat, an empty stack or something that is not food spends
// nothing. Every other item stays as it was.
TEST_F(SurvivalGameScriptTest, EatingAndDrinkingSpendOneItemAndRaiseTheirStat) {
  std::shared_ptr<Player> pPlayer = join(1001);
  const int32_t iInventory = pPlayer->m_iInventoryContainerId;
  const std::string sRation = "7ad0451c-1ddc-56b6-81ca-65bda8bf271e";
  const std::string sWater = "2e13ee0e-8e61-5b9c-bd8b-cd231c691ccc";
  const std::string sWood = "9c420c36-4831-5df0-9c54-7c1f02822028";
  runOnPlayer(*pPlayer, "local s = ( ... ).sv.stats s.Food = 50 s.Water = 90 return true", true);
  struct Case {
    const char* szWhat;
    std::string sItem;
    double fFood, fWater;
    int64_t iRations, iWater;
  } cases[] = {
      {"a ration", sRation, 80.0, 90.0, 3, 4},
      {"a water bottle, up to full", sWater, 80.0, 100.0, 3, 3},
      {"a water bottle while watered: kept", sWater, 80.0, 100.0, 3, 3},
      {"wood is not food", sWood, 80.0, 100.0, 3, 3},
      {"a ration again, up to full", sRation, 100.0, 100.0, 2, 3},
      {"and one more while full: kept", sRation, 100.0, 100.0, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    std::map<std::string, int64_t> expected = counts(iInventory);
    expected[sRation] = c.iRations;
    expected[sWater] = c.iWater;
    runOnPlayer(*pPlayer, "( ... ):sv_e_onConsume( '" + c.sItem + "' ) return true", true);
    EXPECT_NEAR(stat(*pPlayer, "Food"), c.fFood, 1e-6) << m_log.all();
    EXPECT_NEAR(stat(*pPlayer, "Water"), c.fWater, 1e-6);
    EXPECT_EQ(counts(iInventory), expected);
    EXPECT_FALSE(containers.isTransactionOpen());
  }
  EXPECT_EQ(hudBar("Food"), 100) << "the owning client's bar follows";
  // With the stack eaten up nothing more is eaten.
  runOnPlayer(*pPlayer, "( ... ).sv.stats.Food = 10 return true", true);
  for (int i = 0; i < 3; ++i)
    runOnPlayer(*pPlayer, "( ... ):sv_e_onConsume( '" + sRation + "' ) return true", true);
  EXPECT_EQ(counts(iInventory).count(sRation), 0u);
  EXPECT_NEAR(stat(*pPlayer, "Food"), 70.0, 1e-6) << "two rations left, each 30";
  // Berries picked from a bush are food too, a tenth of the bar each.
  const std::string sBerry = "e77d9577-589a-446b-96c1-f6d0d7495489";
  runOnPlayer(*pPlayer,
              "local inventory = ( ... ).player:getInventory() bv.container.beginTransaction() "
              "bv.container.collect( inventory, bv.uuid.new( '" +
                  sBerry + "' ), 2 ) return bv.container.endTransaction()",
              true);
  ASSERT_EQ(counts(iInventory)[sBerry], 2);
  runOnPlayer(*pPlayer, "( ... ):sv_e_onConsume( '" + sBerry + "' ) return true", true);
  EXPECT_NEAR(stat(*pPlayer, "Food"), 80.0, 1e-6);
  EXPECT_EQ(counts(iInventory)[sBerry], 1);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// Health run out: the survivor's character is downed and its stats stand still; five seconds later
// it stands up again, sent back to the spawn with every stat full and its inventory as it was.
TEST_F(SurvivalGameScriptTest, ASurvivorWithoutHealthIsDownedAndRespawnsWithFullStatsAndItsItems) {
  std::shared_ptr<Player> pPlayer = join(1001);
  constexpr int32_t kCharacter = 77;
  auto pCharacter = std::make_shared<Character>(kCharacter);
  pCharacter->m_bIsPlayer = true;
  pCharacter->m_uOwnerUserId = 1001;
  // In no world: this process's client has none loaded, and the player's script data goes with its
  // character's world.
  pCharacter->m_uWorldId = UWorldId_NoWorld;
  characters.addCharacter(pCharacter);
  pPlayer->m_iCharacterId = kCharacter;
  const std::map<std::string, int64_t> items = counts(pPlayer->m_iInventoryContainerId);
  runOnPlayer(*pPlayer, "local s = ( ... ).sv.stats s.Health = 0.01 s.Water = 0 s.Food = 40 return true",
              true);

  playTicks(1);
  EXPECT_TRUE(pCharacter->isDowned()) << m_log.all();
  EXPECT_EQ(stat(*pPlayer, "Health"), 0.0);
  EXPECT_EQ(hudBar("Health"), 0);
  const double fFood = stat(*pPlayer, "Food");
  // Downed, nothing is eaten and the stats do not run.
  runOnPlayer(*pPlayer, "( ... ):sv_e_onConsume( '7ad0451c-1ddc-56b6-81ca-65bda8bf271e' ) return true", true);
  playTicks(5 * 40 - 1);
  EXPECT_TRUE(pCharacter->isDowned());
  EXPECT_EQ(stat(*pPlayer, "Food"), fFood);
  EXPECT_EQ(field(m_iGameRef, "respawned"), "") << "no respawn yet";

  playTicks(1);
  EXPECT_FALSE(pCharacter->isDowned()) << m_log.all();
  for (const char* szStat : {"Health", "Food", "Water", "Breath"})
    EXPECT_EQ(stat(*pPlayer, szStat), std::string(szStat) == "Health" ? 1000.0 : 100.0) << szStat;
  EXPECT_EQ(hudBar("Health"), 1000);
  EXPECT_EQ(field(m_iGameRef, "respawned"), std::to_string(pPlayer->m_iId)) << m_log.all();
  ASSERT_TRUE(pCharacter->hasPendingTeleport()) << "sent back to the spawn";
  EXPECT_EQ(pCharacter->getPendingTeleport(), Vec3(0.0f, 0.0f, 0.7f));
  EXPECT_EQ(counts(pPlayer->m_iInventoryContainerId), items) << "the items are kept";
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// A survivor who lay down in a bed wakes there once downed; the bed is kept with the player's save;
// once that bed is taken down (another bed's removal changes nothing) it wakes at the spawn again. A
// bed report without a position is refused.
TEST_F(SurvivalGameScriptTest, ADownedSurvivorWakesAtTheBedItLastLayInOrAtTheSpawnWithoutOne) {
  std::shared_ptr<Player> pPlayer = join(1001);
  auto pCharacter = std::make_shared<Character>(78);
  pCharacter->m_bIsPlayer = true;
  pCharacter->m_uOwnerUserId = 1001;
  pCharacter->m_uWorldId = UWorldId_NoWorld;
  characters.addCharacter(pCharacter);
  pPlayer->m_iCharacterId = 78;
  const Vec3 spawn(0.0f, 0.0f, 0.7f), bed(12.0f, -3.0f, 1.5f), other(40.0f, 8.0f, 1.25f);
  struct Case {
    const char* szWhat;
    std::string sChunk; // run in the player's host script before it is downed
    bool bReopen;       // the player's script made again from its save first
    Vec3 wakes;
  };
  const Case cases[] = {
      {"no bed yet: the spawn", "", false, spawn},
      {"lay down in a bed: there",
       "( ... ):sv_e_setBed( { bed = 5, position = bv.vec3.new( 12, -3, 1.5 ) } )", false, bed},
      {"the bed outlives the save", "", true, bed},
      {"a report without a position is refused", "( ... ):sv_e_setBed( { bed = 6, position = { 1, 2, 3 } } )",
       false, bed},
      {"another bed's removal leaves it", "( ... ):sv_e_bedRemoved( 6 )", false, bed},
      {"a later bed replaces it", "( ... ):sv_e_setBed( { bed = 7, position = bv.vec3.new( 40, 8, 1.25 ) } )",
       false, other},
      {"the first bed's removal leaves the later one", "( ... ):sv_e_bedRemoved( 5 )", false, other},
      {"its own bed taken down: the spawn again", "( ... ):sv_e_bedRemoved( 7 )", false, spawn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    if (c.bReopen) reopen(*pPlayer);
    ASSERT_EQ(runOnPlayer(*pPlayer, c.sChunk + " return true", true), "true");
    // A place no respawn goes to, so that the respawn's own teleport shows.
    ASSERT_EQ(runOnPlayer(*pPlayer,
                          "local self = ... self.player:getCharacter():setWorldPosition( "
                          "bv.vec3.new( -9, -9, 9 ) ) self.sv.stats.Health = 0 return true",
                          true),
              "true");
    playTicks(5 * 40 + 1);
    EXPECT_FALSE(pCharacter->isDowned());
    ASSERT_TRUE(pCharacter->hasPendingTeleport()) << m_log.all();
    EXPECT_EQ(pCharacter->getPendingTeleport(), c.wakes) << field(m_iGameRef, "respawned") << m_log.all();
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// In a cell's water volume the survivor swims once the surface is above its chest and dives with
// its eyes under it; on the way out it swims until it has risen clear. Out of the water, a dive set
// by another script holds. Diving, breath runs down over 30 s and comes back above the water within
// 3 s; with no breath left health drops, and not before.
TEST_F(SurvivalGameScriptTest, TheSurvivorSwimsAndDivesInTheCellsWaterAndLosesBreathUnderIt) {
  std::shared_ptr<Player> pPlayer = join(1001);
  auto pCharacter = std::make_shared<Character>(79);
  pCharacter->m_bIsPlayer = true;
  pCharacter->m_uOwnerUserId = 1001;
  pCharacter->m_uWorldId = UWorldId_NoWorld;
  characters.addCharacter(pCharacter);
  pPlayer->m_iCharacterId = 79;
  // A pool in cell (0, -1), its surface at 0 and its bottom 3 m down; (0, -1) is where y lies in
  // -64..0. The character is 1.4 m tall, its position its middle.
  ASSERT_EQ(luaL_dostring(L, "waterNodes['0,-1'] = { { position = bv.vec3.new( 10, -10, -1.5 ), "
                             "rotation = bv.quat.new( 0, 0, 0, 1 ), scale = bv.vec3.new( 8, 8, 3 ), "
                             "tags = { 'WATER' } } }"),
            0)
      << lua_tostring(L, -1);
  struct Case {
    const char* szWhat;
    Vec3 at;
    bool bSwimming, bDiving;
  };
  auto diving = [&] { return (pCharacter->m_uStateFlags & 0x04) != 0; };
  const Case cases[] = {
      {"on dry land", Vec3(30.0f, -10.0f, 0.7f), false, false},
      {"knee deep at the edge", Vec3(10.0f, -10.0f, 0.2f), false, false},
      {"chest deep: swims, eyes above", Vec3(10.0f, -10.0f, -0.4f), true, false},
      {"eyes under: dives", Vec3(10.0f, -10.0f, -0.7f), true, true},
      {"deep down", Vec3(12.0f, -12.0f, -2.0f), true, true},
      {"back up: swims", Vec3(10.0f, -10.0f, -0.4f), true, false},
      {"rising out: still swims", Vec3(10.0f, -10.0f, 0.0f), true, false},
      {"risen clear: walks", Vec3(10.0f, -10.0f, 0.2f), false, false},
      {"beside the pool's box", Vec3(14.5f, -10.0f, -0.4f), false, false},
      {"the same spot of a dry cell", Vec3(10.0f, 54.0f, -0.4f), false, false},
      {"above the pool", Vec3(10.0f, -10.0f, 3.0f), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szWhat);
    pCharacter->m_position = c.at;
    playTicks(1);
    EXPECT_EQ(pCharacter->isSwimming(), c.bSwimming);
    EXPECT_EQ(diving(), c.bDiving);
  }
  EXPECT_EQ(runOnPlayer(*pPlayer, "( ... ).player:getCharacter():setDiving( true ) return true", true),
            "true");
  playTicks(40);
  EXPECT_TRUE(diving()) << "another script's dive holds on dry land";
  EXPECT_EQ(runOnPlayer(*pPlayer, "( ... ).player:getCharacter():setDiving( false ) return true", true),
            "true");

  // Breath under water.
  runOnPlayer(*pPlayer, "local s = ( ... ).sv.stats s.Breath = 100 s.Health = 1000 return true", true);
  pCharacter->m_position = Vec3(10.0f, -10.0f, -2.0f);
  playTicks(10 * 40);
  EXPECT_TRUE(diving());
  EXPECT_NEAR(stat(*pPlayer, "Breath"), 100.0 - 100.0 / 3.0, 0.5);
  EXPECT_EQ(stat(*pPlayer, "Health"), 1000.0) << "no health lost while there is breath";
  playTicks(20 * 40 + 40);
  EXPECT_EQ(stat(*pPlayer, "Breath"), 0.0);
  const double fHealth = stat(*pPlayer, "Health");
  EXPECT_LT(fHealth, 1000.0) << "out of breath, the survivor drowns";
  EXPECT_GT(fHealth, 900.0) << "at 50 a second, for about a second";
  EXPECT_LT(hudBar("Breath"), 1);
  pCharacter->m_position = Vec3(10.0f, -10.0f, -0.4f);
  playTicks(3 * 40);
  EXPECT_FALSE(diving());
  EXPECT_EQ(stat(*pPlayer, "Breath"), 100.0);
  EXPECT_EQ(hudBar("Breath"), 100);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// A new survivor's logbook holds the crash site's entry, unread, and the status HUD marks it; once
// the logbook tool says it was read, the mark goes and the record, read, is what the save gives back.
TEST_F(SurvivalGameScriptTest, TheFoundLogbookEntriesAreKeptReadOrUnreadWithThePlayer) {
  std::shared_ptr<Player> pPlayer = join(1001);
  deliver();
  deliver();
  const char* szEntries =
      "local e = {} for _, x in ipairs( ( ... ).player:getClientPublicData().logbook.entries ) "
      "do e[#e + 1] = x.uuid .. ( x.read and ' read' or ' unread' ) end return table.concat( e, ',' )";
  const std::string sCrashSite = "6c0f1d52-3b7e-4a61-9a0c-1f3e5d7b9a01";
  EXPECT_EQ(runOnPlayer(*pPlayer, szEntries, false), sCrashSite + " unread") << m_log.all();
  lua_getglobal(L, "hudVisible");
  lua_getfield(L, -1, "LogbookNotification");
  EXPECT_TRUE(lua_toboolean(L, -1)) << "an unread entry lights the logbook mark";
  lua_pop(L, 2);

  runOnPlayer(*pPlayer, "( ... ).player:getClientPublicData().logbook.markRead() return true", false);
  playTicks(1); // the mark is sent from the player script's own update
  lua_getglobal(L, "hudVisible");
  lua_getfield(L, -1, "LogbookNotification");
  EXPECT_FALSE(lua_toboolean(L, -1));
  lua_pop(L, 2);
  const char* szSaved =
      "local e = {} for _, x in ipairs( ( ... ).storage:load().logs ) "
      "do e[#e + 1] = x.uuid .. ( x.read and ' read' or ' unread' ) end return table.concat( e, ',' )";
  EXPECT_EQ(runOnPlayer(*pPlayer, szSaved, true), sCrashSite + " read") << m_log.all();

  reopen(*pPlayer);
  EXPECT_EQ(runOnPlayer(*pPlayer, szEntries, false), sCrashSite + " read") << m_log.all();
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

} // namespace

} // namespace survival_game_script_test
