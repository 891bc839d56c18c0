// The game script hears of joining and leaving players through its instant callbacks, with the
// player object and the new-player flag as the script value record carries them.
#include "support/ScriptManagerFixture.h"

#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "core/task/ThreadContext.h"
#include "gameplay/GameScript.h"
#include "script/LuaUserdataType.h"
#include "script/ScriptApi.h"
#include "scriptapi/LuaGameScriptType.h"
#include "scriptapi/ScriptApiGame.h"
#include "scriptapi/ScriptApiValues.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace game_script_join_test {

namespace {

const char* const kJoinFile = "$GAME_DATA/Scripts/test/Join.lua";

class GameScriptJoinTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    m_pPrevious = g_rigworkNetObjManager;
    m_mapTypeOverrides[LuaScriptClassId::Game] = LuaGameScript::scriptType();
    tls_threadContext = ThreadContext::Synchronized;
  }
  void TearDown() override {
    ScriptManagerTest::TearDown();
    g_rigworkNetObjManager = m_pPrevious;
  }
  int32_t startGame(GameScript& game, const char* szClass, const char* szFile = kJoinFile,
                    const LuaRegistrationFn* pRegistrations = nullptr) {
    g_rigworkNetObjManager = reinterpret_cast<NetObjManager*>(&s_marker);
    m_pExtraRegistrations = pRegistrations;
    start(true);
    EXPECT_TRUE(LuaGameScript::loadClass(game.m_gameClass, szFile, szClass)) << m_log.all();
    return m_pManager->createScriptInstanceNow(LuaScriptClassId::Game, 1, UWorldId_NoWorld, szFile, szClass);
  }

  // The id a "Player" userdata the script kept holds; -1 when the field is no Player.
  int32_t playerId(int32_t iRef, const char* szField) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    lua_getfield(L, -1, szField);
    int32_t iId = -1;
    if (lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) == 4 &&
        std::string(ScriptApi::typeNameOf(L, -1)) == "Player")
      std::memcpy(&iId, lua_touserdata(L, -1), 4);
    lua_pop(L, 2);
    return iId;
  }

  static inline char s_marker = 0;
  NetObjManager* m_pPrevious = nullptr;
};

TEST_F(GameScriptJoinTest, JoinAndLeaveReachTheScriptWithThePlayerAndTheNewPlayerFlag) {
  GameScript game;
  const int32_t iRef = startGame(game, "JoinMode");
  ASSERT_GT(iRef, 0) << m_log.all();
  // The engine's own Player kind reads the record: a "Player" userdata of the id.
  EXPECT_TRUE(game.onPlayerJoined(7, true));
  EXPECT_EQ(field(iRef, "joined"), "Player,true");
  EXPECT_EQ(playerId(iRef, "joinedPlayer"), 7);
  EXPECT_TRUE(game.onPlayerJoined(8, false));
  EXPECT_EQ(field(iRef, "joined"), "Player,false");
  EXPECT_EQ(playerId(iRef, "joinedPlayer"), 8);
  EXPECT_TRUE(game.onPlayerLeft(8));
  EXPECT_EQ(field(iRef, "left"), "Player");
  EXPECT_EQ(playerId(iRef, "leftPlayer"), 8);
  // A joined machine is never told.
  g_rigworkNetObjManager = nullptr;
  EXPECT_FALSE(game.onPlayerJoined(9, true));
  EXPECT_EQ(playerId(iRef, "joinedPlayer"), 8);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// The creative game's world and character services as doubles, in place before the sandbox copies
// them: the characters it asks for are kept in "spawned" as { x, y, z } rows; players have no
// character yet (the players joining are in no player manager, so the Player kind's own method
// would find none).
bool registerCreativeDoubles(LuaVM& vm) {
  lua_State* L = vm.getState();
  luaL_getmetatable(L, "Player");
  if (!lua_istable(L, -1)) return false;
  lua_pushcfunction(L, [](lua_State* LS) {
    lua_pushnil(LS);
    return 1;
  });
  lua_setfield(L, -2, "getCharacter");
  lua_pop(L, 1);
  return luaL_dostring(L, R"(
    spawned = {}
    bv.world.createWorld = function() return 1 end
    bv.world.loadWorld = function() return false end
    bv.character.createCharacter = function(player, world, position)
      spawned[#spawned + 1] = { position.x, position.y, position.z }
    end
  )") == 0;
}

TEST_F(GameScriptJoinTest, EveryNewPlayerOfACreativeGameSpawnsClearOfTheOthers) {
  // Capsules of radius 0.3 that spawn into each other are thrown apart; every spot must leave room.
  GameScript game;
  // The game asks for its spots as Vec3 values, one of the common namespaces every game VM has.
  ScriptApi::installCommonNamespaces();
  static const LuaRegistrationFn arrServices[] = {ScriptApi::registerGameServices, registerCreativeDoubles,
                                                  nullptr};
  const int32_t iRef =
      startGame(game, "CreativeGame", "$GAME_DATA/Scripts/game/CreativeGame.lua", arrServices);
  ASSERT_GT(iRef, 0) << m_log.all();
  // Without a script data manager the game cannot read what it saved; the joins must not fail.
  const size_t uCreateErrors = m_log.errorCount();
  constexpr int kPlayers = 49; // the spawn point and three rings
  for (int32_t iPlayer = 1; iPlayer <= kPlayers + 1; ++iPlayer)
    ASSERT_TRUE(game.onPlayerJoined(iPlayer, true)) << m_log.all();
  std::vector<std::array<double, 3>> vecSpots;
  for (int i = 1; i <= kPlayers + 1; ++i) {
    ASSERT_EQ(
        luaL_dostring(L, ("local s = spawned[" + std::to_string(i) + "] return s[1], s[2], s[3]").c_str()), 0)
        << i << ": " << lua_tostring(L, -1);
    vecSpots.push_back({lua_tonumber(L, 1), lua_tonumber(L, 2), lua_tonumber(L, 3)});
    lua_settop(L, 0);
  }
  // Positions are Vec3 values: 32-bit floats.
  EXPECT_EQ(vecSpots[0], (std::array<double, 3>{0.0, 0.0, double(0.7f)}))
      << "the first player at the spawn point";
  for (int i = 0; i < kPlayers; ++i) {
    EXPECT_DOUBLE_EQ(vecSpots[size_t(i)][2], double(0.7f)) << i;
    EXPECT_LE(std::hypot(vecSpots[size_t(i)][0], vecSpots[size_t(i)][1]), 3.0 + 1e-6) << i;
    for (int j = 0; j < i; ++j) {
      const double fApart = std::hypot(vecSpots[size_t(i)][0] - vecSpots[size_t(j)][0],
                                       vecSpots[size_t(i)][1] - vecSpots[size_t(j)][1]);
      EXPECT_GT(fApart, 0.7) << "players " << j + 1 << " and " << i + 1;
    }
  }
  EXPECT_EQ(vecSpots[kPlayers], vecSpots[0]) << "past the last ring the spots come round again";
  EXPECT_EQ(m_log.errorCount(), uCreateErrors) << m_log.all();
  LuaVM::setGlobalRegistrationList(nullptr);
}

} // namespace

} // namespace game_script_join_test
