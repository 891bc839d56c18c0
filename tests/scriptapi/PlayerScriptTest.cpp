// The player's script set-up and lookups: handles on every machine, storage only on the host, the
// world of the player's character.
#include "support/ScriptManagerFixture.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/net/SharedCore.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "scriptapi/LuaPlayerScriptType.h"

namespace player_script_test {

namespace {

class PlayerScriptTest : public ScriptManagerTest {
protected:
  void begin(bool bHost) {
    m_pPrevious = g_rigworkNetObjManager;
    g_rigworkNetObjManager = bHost ? reinterpret_cast<NetObjManager*>(&s_marker) : nullptr;
    m_mapTypeOverrides[LuaScriptClassId::Player] = LuaPlayerScript::scriptType();
    start(bHost);
  }
  void TearDown() override {
    ScriptManagerTest::TearDown();
    g_rigworkNetObjManager = m_pPrevious;
  }
  bool hasField(int32_t iRef, const char* szName) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    lua_getfield(L, -1, szName);
    const bool bHas = lua_type(L, -1) == LUA_TUSERDATA;
    lua_pop(L, 2);
    return bHas;
  }

  static inline char s_marker = 0;
  NetObjManager* m_pPrevious = nullptr;
  PlayerManager m_players;
  CharacterManager m_characters;
};

TEST_F(PlayerScriptTest, StorageOnlyOnTheHost) {
  for (bool bHost : {true, false}) {
    SCOPED_TRACE(bHost ? "host" : "joined machine");
    begin(bHost);
    auto pPlayer = m_players.addPlayer(4);
    const int iTop = lua_gettop(L);
    m_pManager->pushCreateScriptInstance(LuaScriptClassId::Player, 4, UWorldId_NoWorld,
                                         "$GAME_DATA/Scripts/test/Probe.lua", "Probe");
    m_pManager->update();
    EXPECT_EQ(lua_gettop(L), iTop);
    ASSERT_GT(pPlayer->m_iScriptRef, 0) << m_log.all();
    EXPECT_EQ(LuaPlayerScript::getScriptRef(4), pPlayer->m_iScriptRef);
    EXPECT_TRUE(hasField(pPlayer->m_iScriptRef, "player"));
    EXPECT_TRUE(hasField(pPlayer->m_iScriptRef, "network"));
    EXPECT_EQ(hasField(pPlayer->m_iScriptRef, "storage"), bHost);
    TearDown();
    m_players.removePlayer(4);
    SetUp();
  }
}

TEST_F(PlayerScriptTest, LookupsOfMissingPlayersAndCharacters) {
  begin(true);
  EXPECT_EQ(LuaPlayerScript::getScriptRef(9), -1);
  EXPECT_EQ(LuaPlayerScript::getWorldId(9, 0x42), 0x42);
  auto pPlayer = m_players.addPlayer(9);
  pPlayer->m_iCharacterId = 30;
  EXPECT_EQ(LuaPlayerScript::getWorldId(9, 0x42), 0x42); // no such character
  auto pCharacter = std::make_shared<Character>(30);
  pCharacter->m_uWorldId = 5;
  m_characters.addCharacter(pCharacter);
  EXPECT_EQ(LuaPlayerScript::getWorldId(9, 0x42), 5);
  lua_newtable(L);
  const int32_t iRef = luaL_ref(L, LUA_REGISTRYINDEX);
  EXPECT_FALSE(LuaPlayerScript::setup(*m_pManager, 77, iRef, 1));
}

} // namespace

} // namespace player_script_test
