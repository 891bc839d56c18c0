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

#include <cstring>
#include <string>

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
  int32_t startGame(GameScript& game, const char* szClass) {
    g_rigworkNetObjManager = reinterpret_cast<NetObjManager*>(&s_marker);
    start(true);
    EXPECT_TRUE(LuaGameScript::loadClass(game.m_gameClass, kJoinFile, szClass)) << m_log.all();
    return m_pManager->createScriptInstanceNow(LuaScriptClassId::Game, 1, UWorldId_NoWorld, kJoinFile,
                                               szClass);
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

} // namespace
