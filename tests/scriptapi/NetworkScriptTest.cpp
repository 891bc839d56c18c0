// A script instance's Network handle on a host: a client side's message reaches the same
// instance's server side with the sending player, the server side's messages and client data reach
// its client side (the host's own client VM), and names, sizes, channels, sides and other
// instances' handles are refused before anything is sent.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "core/blob/BlobDataManager.h"
#include "core/net/SharedCore.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/LuaGameScriptType.h"
#include "scriptapi/ScriptApiNetwork.h"
#include "scriptapi/ScriptApiValues.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <string>

namespace network_script_test {

namespace {

// Drives one Game script instance through Lua chunks run on its server or its client side, and
// checks both what a call returns and what arrives. SetUp makes the instance and gives it
// receivers that append text to its field got. The helper send then runs a chunk, ends the script
// data's tick, updates the manager, and reads and clears that field, so each table row starts from
// an empty one. The last test goes below the Lua calls: it copies the raw words of the instance's
// handle, changes one at a time and expects the refusal to name that word.
const char* const kChunkFile = "$GAME_DATA/Scripts/test/Chunk.lua";

class NetworkScriptTest : public ScriptManagerTest {
protected:
  // The namespaces and the Game type are set before start, and the class is loaded before an
  // instance is made from it. The receivers come last because they are written into the finished
  // instance.
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    m_mapTypeOverrides[LuaScriptClassId::Game] = LuaGameScript::scriptType();
    m_pLocal = m_players.addPlayer(1);
    m_pLocal->m_uUserId = 1;
    // The second player's id (2) and user id (77) differ, while for the first player both are 1.
    m_pOther = m_players.addPlayer(2);
    m_pOther->m_uUserId = 77;
    start(true);
    ASSERT_TRUE(LuaGameScript::loadClass(m_game.m_gameClass, kChunkFile, "Chunk")) << m_log.all();
    m_iRef =
        m_pManager->createScriptInstanceNow(LuaScriptClassId::Game, 1, UWorldId_NoWorld, kChunkFile, "Chunk");
    ASSERT_GT(m_iRef, 0) << m_log.all();
    // The instance is made directly through the manager here, so the game object is handed its
    // reference by hand.
    m_game.m_scriptRef = m_iRef;
    // Chunks reach the two player handles as bv.me and bv.other. Each setfield pops its handle, so
    // the closing pop has just the bv table left to remove.
    lua_getglobal(L, "bv");
    ScriptApi::pushPlayer(L, 1);
    lua_setfield(L, -2, "me");
    ScriptApi::pushPlayer(L, 2);
    lua_setfield(L, -2, "other");
    lua_pop(L, 1);
    // The instance's receivers keep what they got as text in "got".
    ASSERT_EQ(runChunk(m_iRef, R"(
      local self = ...
      local function text(v)
        if type(v) == "table" then return "{n=" .. tostring(v.n) .. "}" end
        return tostring(v)
      end
      self.got = ""
      self.onPing = function(self, data, player) self.got = self.got .. "ping " .. text(data) .. " from " .. tostring(player and player.id) .. ";" end
      self.onPong = function(self, data) self.got = self.got .. "pong " .. text(data) .. ";" end
      self.client_onClientDataUpdate = function(self, data, channel) self.got = self.got .. "data " .. text(data) .. " on " .. channel .. ";" end
      return "ok"
    )",
                       true),
              "ok");
  }
  // The registration list is static state of LuaVM. Left set, it would carry over into later tests
  // of the same process.
  void TearDown() override {
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  // Runs the chunk, lets the script manager deliver what was sent and returns the chunk's result,
  // then what the receivers got.
  std::pair<std::string, std::string> send(const std::string& sChunk, bool bServer) {
    // The stack height is compared after the chunk, so a call that leaves a value behind on the
    // Lua stack fails under the name of its own chunk.
    const int iTop = lua_gettop(L);
    std::string sResult = runChunk(m_iRef, "local self = ... " + sChunk, bServer);
    EXPECT_EQ(lua_gettop(L), iTop) << sChunk;
    // The receivers run during delivery and not inside the chunk, so got is read after these two
    // steps. Read earlier, it would not yet hold the message.
    m_scriptData.endTick();
    m_pManager->update();
    std::string sGot = field(m_iRef, "got");
    // Both sides' receivers write to the same instance table, so one clearing on the server side
    // is enough for the next call.
    runChunk(m_iRef, "local self = ... self.got = ''", true);
    return {sResult, sGot};
  }

  // Declared before the managers, so the role is set up before they are constructed and is
  // destroyed after them.
  ScopedRole m_host{ScopedRole::Host, 1};
  ScriptDataManager m_scriptData;
  PlayerManager m_players;
  GameScript m_game;
  std::shared_ptr<Player> m_pLocal, m_pOther;
  // The instance's reference in the Lua registry, which a test can pass to lua_rawgeti; above 0
  // once SetUp has succeeded.
  int32_t m_iRef = -1;
};

TEST_F(NetworkScriptTest, MessagesAndClientDataReachTheOtherSideOfTheSameInstance) {
  const struct {
    const char* szChunk;
    bool bServer;
    const char* szGot;
  } rows[] = {
      {"self.network:sendToServer('onPing', { n = 4 })", false, "ping {n=4} from 1;"},
      {"self.network:sendToServer('onPing')", false, "ping nil from 1;"},
      {"self.network:sendToClients('onPong', 'hi')", true, "pong hi;"},
      {"self.network:sendToClient(bv.me, 'onPong', 5)", true, "pong 5;"},
      // To another user only: this machine's client side gets nothing.
      {"self.network:sendToClient(bv.other, 'onPong', 6)", true, ""},
      {"self.network:setClientData({ n = 8 })", true, "data {n=8} on 1;"},
      {"self.network:setClientData('x', 2)", true, "data x on 2;"},
      // A message of 65436 bytes: 1 + 6 for the name, 1 for the class, 12 for the value's header.
      {"self.network:sendToServer('onPing', string.rep('a', 65416))", false, "ping "},
      {"self.network:setClientData(string.rep('a', 65423))", true, "data "},
  };
  for (const auto& row : rows) {
    const auto [sResult, sGot] = send(row.szChunk, row.bServer);
    // A send returns nothing, which reads as "nil". A call that raised would show its error text
    // here instead.
    EXPECT_EQ(sResult, "nil") << row.szChunk;
    // The expected text is compared as a prefix, so the rows with very long strings need to name
    // just the start of what arrives.
    EXPECT_EQ(sGot.substr(0, std::string(row.szGot).size()), row.szGot) << row.szChunk;
  }
}

// The too-long strings are one byte past the longest sent in the test above: 65417 against 65416,
// and 65424 against 65423. By the sum given there, 1 + 6 + 1 + 12 + 65417 is 65437, so a message
// of exactly the limit is already refused.
TEST_F(NetworkScriptTest, RefusalsRaiseInTheCallerAndSendNothing) {
  const std::string sLongName(256, 'n');
  const std::string sLongest(255, 'n');
  // Argument counts in the errors include the handle itself, which the colon call passes first:
  // sendToServer() has got 1. The channel '1' is refused as a string, although Lua's own number
  // conversion would accept it.
  const struct {
    std::string sChunk;
    bool bServer;
    const char* szError;
  } rows[] = {
      {"self.network:sendToServer('" + sLongName + "')", false,
       "Lua network callback function name too long. Max size is 255 characters."},
      {"self.network:sendToServer('onPing', string.rep('a', 65417))", false,
       "Failed to send data. The packet is larger then the 65437 bytes limit."},
      {"self.network:setClientData(string.rep('a', 65424))", true,
       "Failed to send data. The packet is larger than the 65437 bytes limit."},
      {"self.network:setClientData(1, 3)", true, "Channel can only be 1 or 2"},
      {"self.network:setClientData(1, '1')", true, "integer expected, got string"},
      {"self.network:sendToClients('onPong')", false,
       "Sandbox violation: calling server function from client callback."},
      {"self.network:sendToServer('onPing')", true,
       "Sandbox violation: calling client function from server callback."},
      {"self.network:sendToServer()", false, "Expected at least 2 arguments (got 1)"},
      {"self.network:sendToClient(bv.other, 'a', 1, 2)", true, "Expected at most 4 arguments (got 5)"},
      {"self.network:sendToServer(5)", false, "string expected, got number"},
      {"self.network:sendToClient(5, 'onPong')", true, "Player expected, got number"},
      {"self.network.sendToServer(bv.vec3.zero(), 'onPing')", false, "Network expected, got userdata"},
      {"local n = self.network return n.nothing", false, "Unknown member 'nothing' in userdata"},
  };
  for (const auto& row : rows) {
    const auto [sResult, sGot] = send(row.sChunk, row.bServer);
    // The message is searched for within the result, since the raised text may carry more around
    // it.
    EXPECT_NE(sResult.find(row.szError), std::string::npos) << row.sChunk << " gave " << sResult;
    EXPECT_EQ(sGot, "") << row.sChunk;
  }
  // A name of 255 bytes is sent (the receiver has no such method: it logs that and goes on).
  EXPECT_EQ(send("self.network:sendToServer('" + sLongest + "')", false).first, "nil");
}

TEST_F(NetworkScriptTest, AnotherInstancesHandleIsRefused) {
  // The instance's own handle, then copies with one word changed.
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_iRef);
  lua_getfield(L, -1, "network");
  // The handle is a userdata of four 32-bit words. The copy below relies on that size, so a
  // mismatch stops the test before any memory is read.
  ASSERT_EQ(lua_objlen(L, -1), 4 * sizeof(int32_t));
  int32_t arrOwn[4] = {};
  std::memcpy(arrOwn, lua_touserdata(L, -1), sizeof(arrOwn));
  lua_pop(L, 2);
  // Going by the refusals below, the words are id, scriptRef, instanceID and scriptTypeID, in that
  // order.
  EXPECT_EQ(arrOwn[0], 1);
  EXPECT_EQ(arrOwn[1], m_iRef);
  EXPECT_EQ(arrOwn[3], LuaScriptClassId::Game);
  const struct {
    int iWord;
    const char* szError;
  } rows[] = {
      {1, "Sandbox violation: mismatching scriptRef."},
      {0, "Sandbox violation: mismatching id."},
      {3, "Sandbox violation: mismatching scriptTypeID."},
      {2, "Sandbox violation: mismatching instanceID."},
  };
  // One word differs per row and the others stay valid, so the order in which the words are
  // checked does not affect which error is expected.
  for (const auto& row : rows) {
    int32_t arrForged[4];
    std::memcpy(arrForged, arrOwn, sizeof(arrForged));
    // Adding 1 guarantees a value other than the instance's own: the id 1 becomes 2, for example.
    ++arrForged[row.iWord];
    lua_getglobal(L, "bv");
    ScriptApi::pushNetwork(L, arrForged[0], arrForged[1], arrForged[2], uint8_t(arrForged[3]));
    lua_setfield(L, -2, "forged");
    lua_pop(L, 1);
    // The call comes from the server side, where sendToClients is allowed, so the refusal can be
    // put down to the handle and not to the side.
    const auto [sResult, sGot] = send("return bv.forged:sendToClients('onPong')", true);
    EXPECT_NE(sResult.find(row.szError), std::string::npos) << row.iWord << " gave " << sResult;
    EXPECT_EQ(sGot, "");
  }
}

} // namespace

} // namespace network_script_test
