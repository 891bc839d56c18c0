// Script network and client data reach the scripts through the game's own managers: the script
// data blob manager's queues, the world manager and the player manager, with no source handed to
// the script manager.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "core/blob/BlobDataManager.h"
#include "gameplay/GameScriptDataSource.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "script/ScriptApi.h"
#include "world/WorldManager.h"

#include <cstring>

namespace game_script_data_source_test {

namespace {

constexpr uint64_t kHostUser = 76561190000000001ull;
constexpr uint64_t kAlice = 76561190000000002ull;
constexpr const char* kFile = "$GAME_DATA/Scripts/test/ArgProbe.lua";

class GameScriptDataSourceTest : public ScriptManagerTest {
protected:
  // Lua value bytes of a string, as a script sends it.
  std::string valueOf(const char* szText) {
    BitStream stream;
    lua_pushstring(L, szText);
    LuaObjectSerializer::Serialize(L, stream, -1);
    lua_pop(L, 1);
    return std::string(reinterpret_cast<const char*>(stream.GetData()), stream.GetNumberOfBytesUsed());
  }
  std::string networkPayload(const std::string& sMethod, uint8_t uClass, const char* szValue) {
    std::string s(1, char(sMethod.size()));
    s += sMethod;
    s += char(uClass);
    return s + valueOf(szValue);
  }
  // The arguments the probe kept, as "kind:value" words (strings and numbers by value, a player by
  // its id).
  std::string args(int32_t iRef) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    lua_getfield(L, -1, "args");
    std::string sOut;
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, "n");
      const int n = int(lua_tointeger(L, -1));
      lua_pop(L, 1);
      for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, -1, i);
        if (!sOut.empty()) sOut += " ";
        if (lua_type(L, -1) == LUA_TUSERDATA) {
          int32_t iId = 0;
          std::memcpy(&iId, lua_touserdata(L, -1), 4);
          sOut += std::string(ScriptApi::typeNameOf(L, -1)) + "#" + std::to_string(iId);
        } else {
          sOut += lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1);
        }
        lua_pop(L, 1);
      }
    }
    lua_pop(L, 2);
    return sOut;
  }

  ScopedRole m_role{ScopedRole::Host, kHostUser};
  ScriptDataManager m_scriptData;
  WorldManager m_worlds;
  PlayerManager m_players;
};

TEST_F(GameScriptDataSourceTest, NetworkAndClientDataReachTheScriptsThroughTheGamesManagers) {
  ASSERT_NE(LuaManager::getDefaultScriptDataSource(), nullptr);
  std::shared_ptr<Player> pAlice = std::make_shared<Player>();
  pAlice->m_iId = 3;
  pAlice->m_uUserId = kAlice;
  m_players.registerPlayer(pAlice);
  start(true);
  const int32_t iRef = create(LuaScriptClassId::Shape, 7, "ArgProbe", kFile);
  ASSERT_GT(iRef, 0) << m_log.all();

  // A request a user sent to the host's script: the method gets the value and the sender's player.
  const std::string sRequest = networkPayload("fromNetwork", LuaScriptClassId::Shape, "hello");
  const BlobDataKey networkKey(LuaManager::getNetworkDataChannel(LuaScriptClassId::Shape), 7);
  {
    ScopedRole asAlice(ScopedRole::Host, kAlice); // the host's own requests carry its local user
    ASSERT_EQ(
        m_scriptData.sendToServer(networkKey, UWorldId_NoWorld, sRequest.data(), uint32_t(sRequest.size())),
        BlobDataManager::Result::Success);
  }
  m_pManager->update();
  EXPECT_EQ(args(iRef), "hello Player#3") << m_log.all();

  // Client data the host publishes for the object reaches its client side with the channel number.
  for (int iChannel : {1, 2}) {
    SCOPED_TRACE(iChannel);
    const std::string sData =
        std::string(1, char(LuaScriptClassId::Shape)) + valueOf(iChannel == 1 ? "one" : "two");
    const BlobDataKey clientKey(LuaManager::getClientDataChannel(LuaScriptClassId::Shape, iChannel), 7);
    ASSERT_EQ(m_scriptData.setRawData(clientKey, UWorldId_NoWorld, BlobDataFlag::Networked, sData.data(),
                                      uint32_t(sData.size())),
              BlobDataManager::Result::Success);
    m_pManager->update();
    EXPECT_EQ(args(iRef), std::string(iChannel == 1 ? "one" : "two") + " " + std::to_string(iChannel))
        << m_log.all();
  }
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
}

// A request from a user without a player still reaches the script, without a player.
TEST_F(GameScriptDataSourceTest, RequestOfAUserWithoutAPlayerComesWithoutOne) {
  start(true);
  const int32_t iRef = create(LuaScriptClassId::Shape, 7, "ArgProbe", kFile);
  const std::string sRequest = networkPayload("fromNetwork", LuaScriptClassId::Shape, "lost");
  const BlobDataKey networkKey(LuaManager::getNetworkDataChannel(LuaScriptClassId::Shape), 7);
  {
    ScopedRole asStranger(ScopedRole::Host, 99);
    m_scriptData.sendToServer(networkKey, UWorldId_NoWorld, sRequest.data(), uint32_t(sRequest.size()));
  }
  m_pManager->update();
  EXPECT_EQ(args(iRef), "lost nil");
  EXPECT_TRUE(m_log.contains("Could not find sending player for lua sendToServer from user: 99"))
      << m_log.all();
}

} // namespace

} // namespace game_script_data_source_test
