// The Player handle as scripts call it: who the player is, its character and the host's swap of
// it, its containers by the game's inventory rule, its carry colour, a character event, the tables
// server and client scripts share through it, and every player of the game; the wrong side,
// counts, types and a player who left are refused and change nothing.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/MessageManager.h"
#include "core/blob/BlobDataManager.h"
#include "gameplay/GameScript.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiValues.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

namespace player_handle_script_test {

namespace {

class PlayerHandleScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    m_messages.setServerUser(1);
    m_messages.registerReceiver(MessageManager::CharacterEvent, [this](BitStream& payload) {
      int32_t iCharacter = 0;
      uint8_t uLength = 0;
      payload.Read(iCharacter);
      payload.Read(uLength);
      std::string sName(uLength, '\0');
      if (uLength > 0) payload.ReadAlignedBytes(sName.data(), uLength);
      m_vecEvents.push_back(std::to_string(iCharacter) + ":" + sName);
    });
    m_pAda = m_players.addPlayer(3);
    m_pAda->m_uUserId = 300;
    m_pAda->m_sName = "Ada";
    m_pAda->m_iInventoryContainerId = 41;
    m_pAda->m_iCarryContainerId = 42;
    m_pAda->m_uCarryColor = 0x80FF3300; // red 0x00, green 0x33, blue 0xFF, alpha 0x80
    m_pAda->m_customization.characterType = 1;
    m_pBo = m_players.addPlayer(5);
    m_pBo->m_uUserId = 500;
    m_pBo->m_sName = "Bo";
    m_pBo->m_customization.characterType = 7;
    for (const auto& [iId, uOwner] :
         {std::pair{21, uint64_t(300)}, {22, uint64_t(300)}, {23, uint64_t(500)}}) {
      auto pCharacter = std::make_shared<Character>(iId);
      pCharacter->m_uOwnerUserId = uOwner;
      m_characters.addCharacter(pCharacter);
    }
    m_pAda->m_iCharacterId = 21;
    // Ada and Bo are in the game; Cy joined once and left, so the manager keeps it without a record.
    m_pAda->writePublicRecord();
    m_pBo->writePublicRecord();
    m_players.addPlayer(7)->m_sName = "Cy";
    start(true);
    m_iRef = createChunkRunner(LuaScriptClassId::Game, 70);
    ASSERT_GT(m_iRef, 0) << m_log.all();
    lua_getglobal(L, "bv");
    for (const auto& [szName, iId] : {std::pair{"ada", 3}, {"bo", 5}, {"gone", 9}}) {
      ScriptApi::pushPlayer(L, iId);
      lua_setfield(L, -2, szName);
    }
    for (const auto& [szName, iId] : {std::pair{"mine", 22}, {"theirs", 23}}) {
      ScriptApi::pushCharacter(L, iId);
      lua_setfield(L, -2, szName);
    }
    lua_pop(L, 1);
  }
  void TearDown() override {
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  std::string call(const std::string& sChunk, bool bServer = true) {
    return runChunk(m_iRef, "local ada, bo, gone = bv.ada, bv.bo, bv.gone " + sChunk, bServer);
  }
  // The character events sent since the last call, as "character:name".
  std::vector<std::string> events() {
    RecordingSend send;
    m_messages.writeClientMessages(send);
    m_messages.dispatch(m_messages.getLocalStream());
    m_messages.getLocalStream().Reset();
    std::vector<std::string> vec;
    vec.swap(m_vecEvents);
    return vec;
  }
  struct Row {
    const char* szChunk;
    bool bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  };
  void expectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      const int iTop = lua_gettop(L);
      const std::string sResult = call(row.szChunk, row.bServer);
      EXPECT_EQ(lua_gettop(L), iTop) << row.szChunk;
      const std::string sExpected = row.szResult;
      if (sExpected.rfind("error: ", 0) == 0)
        EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
      else
        EXPECT_EQ(sResult, sExpected) << row.szChunk;
    }
  }

  ScopedRole m_host{ScopedRole::Host, 1};
  MessageManager m_messages;
  std::vector<std::string> m_vecEvents;
  CharacterManager m_characters;
  GenericDataManager m_genericData;
  PlayerManager m_players;
  GameScript m_game;
  std::shared_ptr<Player> m_pAda, m_pBo;
  int32_t m_iRef = -1;
};

TEST_F(PlayerHandleScriptTest, QueriesMembersAndTheirRefusals) {
  expectRows({
      {"return ada.id .. ' ' .. ada:getId() .. ' ' .. gone:getId() .. ' ' .. gone.id", false, "3 3 9 9"},
      {"return ada.name .. bo:getName()", false, "AdaBo"},
      {"return ada:getCharacter():getId() .. ' ' .. ada.character.id .. ' ' .. tostring(bo:getCharacter())",
       false, "21 21 nil"},
      {"return tostring(ada:isFemale()) .. tostring(ada:isMale()) .. tostring(bo:isMale()) .. "
       "tostring(bo:isFemale())",
       false, "truefalsefalsefalse"},
      {"return ada == bv.ada and ada ~= bo", false, "true"},
      {"return bv.container.getId(ada:getCarry())", false, "42"},
      {"local c = ada:getCarryColor() return string.format('%.4f %.4f %.4f %.4f', c.r, c.g, c.b, c.a)", true,
       "0.0000 0.2000 1.0000 0.5020"},
      {"local n = {} for i, p in ipairs(bv.player.getAllPlayers()) do n[#n + 1] = p.name end table.sort(n) "
       "return table.concat(n, ',')",
       false, "Ada,Bo"},
      {"return ada:getCarryColor()", false, "error: Sandbox violation: calling server function from client"},
      {"return gone:getName()", false, "error: Player does not exist"},
      {"return gone:getCharacter()", false, "error: Player does not exist"},
      {"return ada:getName(1)", false, "error: Expected 1 arguments (got 2)"},
      {"return bv.player.getAllPlayers(ada)", false, "error: Expected 0 arguments (got 1)"},
      {"return bv.mine:getId() .. ada.getName(bv.mine)", false, "error: Player expected, got userdata"},
      {"ada.name = 'Eve'", false, "error: Cannot modify member 'name' in userdata"},
      {"return ada.nickname", false, "error: Unknown member 'nickname' in userdata"},
      {"return type(bv.player.getId)", false, "nil"},
  });
}

TEST_F(PlayerHandleScriptTest, ContainersFollowTheGamesInventoryRule) {
  expectRows({
      {"return bv.container.getId(ada:getHotbar())", false, "41"},
      {"return ada:getInventory()", false, "error: Failed to find player inventory"},
      {"return bo:getHotbar()", false, "error: Failed to find player hotbar"},
  });
  m_game.m_gameClass.bEnableLimitedInventory = 1;
  expectRows({
      {"return bv.container.getId(ada:getInventory())", false, "41"},
      {"return ada:getHotbar()", false, "error: Not allowed to access hotbar in limited inventory mode"},
      {"return bo:getInventory()", false, "error: Failed to find player inventory"},
  });
}

TEST_F(PlayerHandleScriptTest, TheHostSwapsCharactersAtTheNextUpdateAndSendsCharacterEvents) {
  expectRows({
      {"ada:setCharacter(bv.theirs)", true, "error: This character is owned by another player"},
      {"ada:setCharacter(bv.mine)", false, "error: Sandbox violation: calling server function from client"},
      {"ada:setCharacter(bv.mine, 1)", true, "error: Expected 2 arguments (got 3)"},
      {"ada:setCharacter(5)", true, "error: Character expected, got number"},
      {"gone:setCharacter(bv.mine)", true, "error: Player does not exist"},
  });
  m_players.update(1);
  EXPECT_EQ(m_pAda->m_iCharacterId, 21) << "a refused swap queues nothing";
  EXPECT_EQ(m_characters.getCharacter(23)->getOwnerId(), -1) << "a refused swap changes no owner";

  expectRows({{"ada:setCharacter(bv.mine) return ada:getCharacter():getId()", true, "21"}});
  const std::shared_ptr<Character> pMine = m_characters.getCharacter(22);
  EXPECT_EQ(pMine->getOwnerId(), 3) << "the owner is set at once";
  m_players.update(1);
  EXPECT_EQ(m_pAda->m_iCharacterId, 22);
  expectRows({{"bo:setCharacter(nil) return tostring(bo.character)", true, "nil"}});
  m_players.update(1);
  EXPECT_EQ(m_pBo->m_iCharacterId, -1);

  const std::string sLong(300, 'x');
  expectRows({
      {"ada:sendCharacterEvent('wave')", true, "nil"},
      {("ada:sendCharacterEvent('" + sLong + "')").c_str(), true, "nil"},
      {"ada:sendCharacterEvent(4)", true, "error: string expected, got number"},
      {"ada:sendCharacterEvent('wave')", false,
       "error: Sandbox violation: calling server function from client"},
  });
  EXPECT_EQ(events(), (std::vector<std::string>{"22:wave", "22:" + sLong.substr(0, 255)}));
}

TEST_F(PlayerHandleScriptTest, ServerAndClientScriptsKeepTheirOwnTables) {
  expectRows({
      {"local t = { n = 1 } ada:setPublicData(t) t.n = 2 return ada:getPublicData().n", true, "2"},
      {"ada.clientPublicData = { n = 7 } return ada.clientPublicData.n .. ' ' .. ada.publicData.n", false,
       "error: Sandbox violation: calling server function from client"},
      {"return ada:getClientPublicData().n", false, "7"},
      {"return tostring(bo:getPublicData()) .. tostring(bo.publicData)", true, "nilnil"},
      {"ada.publicData = { n = 3 } return ada.publicData.n", true, "3"},
      {"return ada:getClientPublicData()", true,
       "error: Sandbox violation: calling client function from server"},
      {"return ada:setPublicData(5)", true, "error: table expected, got number"},
      {"return ada:setPublicData({ n = 9 }) or ada:getPublicData().n", false,
       "error: Sandbox violation: calling server function from client"},
      {"local t = { n = 8 } ada:setClientPublicData(t) t.n = 9 return ada:getClientPublicData().n", false,
       "9"},
      {"return ada:setClientPublicData({ n = 1 })", true,
       "error: Sandbox violation: calling client function from server"},
      {"return ada:setClientPublicData(5)", false, "error: table expected, got number"},
      {"return ada:setClientPublicData()", false, "error: Expected 2 arguments (got 1)"},
      {"return gone:setClientPublicData({})", false, "error: Player does not exist"},
      {"return ada:getClientPublicData().n", false, "9"},
  });
  EXPECT_NE(m_pAda->m_iPublicDataScriptRef, m_pAda->m_iClientPublicDataScriptRef);
  expectRows({{"return ada:getPublicData().n", true, "3"}});
}

} // namespace

} // namespace player_handle_script_test
