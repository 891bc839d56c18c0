// The game script hears of joining and leaving players through its instant callbacks, with the
// player object and the new-player flag as the script value record carries them.
#include "script/ScriptManagerFixture.h"

#include "core/io/BitStream.h"
#include "core/task/ThreadContext.h"
#include "gameplay/GameScript.h"
#include "network/SharedCore.h"
#include "script/LuaUserdataType.h"
#include "scriptapi/LuaGameScriptType.h"

namespace {

const char* const kJoinFile = "$GAME_DATA/Scripts/test/Join.lua";

// The player object of the record read back as its id, enough to see which player was meant.
bool readPlayerId(lua_State* L, BitStream& stream, const char*) {
  int32_t iId = 0;
  if (!stream.Read(iId)) return false;
  lua_pushinteger(L, iId);
  return true;
}
const LuaUserdataType kPlayerType = {
    "TestPlayer", 10030, LuaUserdataScope::Everywhere, nullptr, nullptr, nullptr, readPlayerId};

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
    m_pManager->getLuaVM()->registerUserdataType(kPlayerType, nullptr, nullptr);
    EXPECT_TRUE(LuaGameScript::loadClass(game.m_gameClass, kJoinFile, szClass)) << m_log.all();
    return m_pManager->createScriptInstanceNow(LuaScriptClassId::Game, 1, UWorldId_NoWorld, kJoinFile,
                                               szClass);
  }

  static inline char s_marker = 0;
  NetObjManager* m_pPrevious = nullptr;
};

TEST_F(GameScriptJoinTest, JoinAndLeaveReachTheScriptWithThePlayerAndTheNewPlayerFlag) {
  GameScript game;
  const int32_t iRef = startGame(game, "JoinMode");
  ASSERT_GT(iRef, 0) << m_log.all();
  EXPECT_TRUE(game.onPlayerJoined(7, true));
  EXPECT_EQ(field(iRef, "joined"), "7,true");
  EXPECT_TRUE(game.onPlayerJoined(8, false));
  EXPECT_EQ(field(iRef, "joined"), "8,false");
  EXPECT_TRUE(game.onPlayerLeft(8));
  EXPECT_EQ(field(iRef, "left"), "8");
  // A joined machine is never told.
  g_rigworkNetObjManager = nullptr;
  EXPECT_FALSE(game.onPlayerJoined(9, true));
  EXPECT_EQ(field(iRef, "joined"), "8,false");
}

} // namespace
