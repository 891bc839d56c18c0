// The Lift kind and a player's lift placement as host scripts call them: a lift's id, place in
// metres, level and bodies, its removal and a player's placement and removal queued for the request
// manager; each wrong count, type, value, a lift that is gone or a player who left raises its error
// in the calling script and queues nothing; the host's functions raise on a client.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "body/Lift.h"
#include "body/LiftManager.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "request/RequestManager.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiValues.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

namespace lift_script_test {

namespace {

class LiftScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    m_pAda = m_players.addPlayer(3);
    m_pAda->m_uUserId = 300;
    m_pAda->m_iCharacterId = 21;
    auto pCharacter = std::make_shared<Character>(21);
    pCharacter->m_uOwnerUserId = 300;
    pCharacter->m_uWorldId = 6;
    m_characters.addCharacter(pCharacter);
    // Bo has no character: a placement for Bo is checked and then makes nothing.
    m_pBo = m_players.addPlayer(5);
    m_pBo->m_uUserId = 500;
    m_pLift = std::make_shared<Lift>(77, 6, 300);
    m_pLift->place(Vec3i(8, -4, 2), 3);
    ASSERT_TRUE(m_lifts.addLift(m_pLift));
    start(true);
    m_iRef = createChunkRunner(LuaScriptClassId::Game, 70);
    ASSERT_GT(m_iRef, 0) << m_log.all();
    lua_getglobal(L, "bv");
    for (const auto& [szName, iId] : {std::pair{"ada", 3}, {"bo", 5}, {"gone", 9}}) {
      ScriptApi::pushPlayer(L, iId);
      lua_setfield(L, -2, szName);
    }
    for (const auto& [szName, iId] : {std::pair{"lift", 77}, {"lost", 78}}) {
      ScriptApi::pushLift(L, iId);
      lua_setfield(L, -2, szName);
    }
    lua_pop(L, 1);
  }
  void TearDown() override {
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  struct Row {
    const char* szChunk;
    bool bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  };
  void expectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      const int iTop = lua_gettop(L);
      const std::string sResult = runChunk(
          m_iRef,
          std::string("local ada, bo, gone, lift, lost = bv.ada, bv.bo, bv.gone, bv.lift, bv.lost ") +
              row.szChunk,
          row.bServer);
      EXPECT_EQ(lua_gettop(L), iTop) << row.szChunk;
      const std::string sExpected = row.szResult;
      if (sExpected.rfind("error: ", 0) == 0)
        EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
      else
        EXPECT_EQ(sResult, sExpected) << row.szChunk;
    }
  }

  ScopedRole m_host{ScopedRole::Host, 1};
  CharacterManager m_characters;
  PlayerManager m_players;
  LiftManager m_lifts;
  RequestManager m_requests;
  std::shared_ptr<Player> m_pAda, m_pBo;
  std::shared_ptr<Lift> m_pLift;
  int32_t m_iRef = -1;
};

TEST_F(LiftScriptTest, ALiftsPlaceLevelAndBodiesAndItsRefusals) {
  expectRows({
      {"return lift:getId() .. ' ' .. lift.id", false, "77 77"},
      // Cells of a quarter metre.
      {"local p = lift:getWorldPosition() return p.x .. ' ' .. p.y .. ' ' .. p.z", false, "2 -1 0.5"},
      {"local p = lift.worldPosition return p.x .. ' ' .. p.y .. ' ' .. p.z", true, "2 -1 0.5"},
      {"return lift:getLevel() .. ' ' .. lift.level", false, "3 3"},
      {"return tostring(lift:hasBodies())", true, "false"},
      {"return tostring(lift == bv.lift) .. ' ' .. tostring(lift == lost)", true, "true false"},
      // The id of a lift that is gone is still its handle's; everything else refuses it.
      {"return lost:getId()", true, "78"},
      {"return lost:getLevel()", true, "error: Lift does not exist"},
      {"return lost:getWorldPosition()", false, "error: Lift does not exist"},
      {"return lost:hasBodies()", true, "error: Lift does not exist"},
      {"lost:destroy()", true, "error: Lift does not exist"},
      {"return lift:getLevel(1)", true, "error: Expected 1 arguments (got 2)"},
      {"return lift.getLevel()", true, "error: Expected 1 arguments (got 0)"},
      {"return lift.getLevel(5)", true, "error: Lift expected, got number"},
      {"return lift.getLevel(ada)", true, "error: Lift expected, got userdata"},
      {"return lift.getLevel(nil)", true, "error: Lift expected, got nil"},
      {"lift.level = 2", true, "error: "},
      {"return lift.nothing", true, "error: Unknown member"},
      {"lift:destroy()", false, "error: Sandbox violation: calling server function from client callback."},
  });
  EXPECT_TRUE(m_requests.getLiftRemovalQueue().empty()) << "no refused call queued a removal";
  EXPECT_EQ(m_pLift->getLevel(), 3);
  // Removal goes through the request manager's queue.
  expectRows({{"lift:destroy()", true, "nil"}});
  EXPECT_EQ(m_requests.getLiftRemovalQueue(), (std::deque<int32_t>{77}));
}

TEST_F(LiftScriptTest, APlayersPlacementAndRemovalAreQueuedAndRefusalsQueueNothing) {
  expectRows({
      {"ada:placeLift({}, bv.vec3.new(2.9, -1.1, 0.5), 2, 1)", true, "nil"},
      {"bv.player.placeLift(ada, {}, bv.vec3.new(-3.5, 0, 1), 0, 3)", true, "nil"},
  });
  const auto& queue = m_requests.getLiftPlacementQueue();
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0].position, Vec3i(2, -1, 0)) << "each component cut toward zero";
  EXPECT_EQ(queue[0].level, 2);
  EXPECT_EQ(queue[0].rotation, 1);
  EXPECT_EQ(queue[0].bodyId, -1) << "no creation to carry";
  EXPECT_EQ(queue[0].worldId, 6) << "the player's character's world";
  EXPECT_EQ(queue[0].owner, 300u);
  EXPECT_EQ(queue[1].position, Vec3i(-3, 0, 1));
  EXPECT_EQ(queue[1].rotation, 3);

  // Each refusal raises in the script and queues nothing; a player without a character is
  // checked and places nothing.
  expectRows({
      {"bo:placeLift({}, bv.vec3.zero(), 0, 0)", true, "nil"},
      {"ada:placeLift({}, bv.vec3.zero(), 0, 0)", false,
       "error: Sandbox violation: calling server function from client callback."},
      {"ada:placeLift({}, bv.vec3.zero(), 0)", true, "error: Expected 5 arguments (got 4)"},
      {"ada:placeLift({}, bv.vec3.zero(), 0, 0, 0)", true, "error: Expected 5 arguments (got 6)"},
      {"gone:placeLift({}, bv.vec3.zero(), 0, 0)", true, "error: Player does not exist"},
      {"bv.player.placeLift(nil, {}, bv.vec3.zero(), 0, 0)", true, "error: Player expected, got nil"},
      {"bv.player.placeLift(lift, {}, bv.vec3.zero(), 0, 0)", true, "error: Player expected, got userdata"},
      {"ada:placeLift(5, bv.vec3.zero(), 0, 0)", true, "error: table expected, got number"},
      {"ada:placeLift({ 5 }, bv.vec3.zero(), 0, 0)", true, "error: Body expected, got number"},
      {"ada:placeLift({}, 5, 0, 0)", true, "error: Vec3 expected, got number"},
      // A Vec3 stays finite as it is made; only arithmetic overflows it.
      {"ada:placeLift({}, bv.vec3.new(0, 3e38, 0) * 10, 0, 0)", true,
       "error: Expected a finite Vec3 as argument 3"},
      {"ada:placeLift({}, bv.vec3.new(0, 0, 1e30), 0, 0)", true,
       "error: Expected a finite Vec3 as argument 3"},
      {"ada:placeLift({}, bv.vec3.zero(), 'high', 0)", true, "error: integer expected, got string"},
      {"bo:placeLift({}, bv.vec3.zero(), 0, 'left')", true, "error: integer expected, got string"},
  });
  EXPECT_EQ(queue.size(), 2u);

  // Removal names the player's own lift; a player without one removes nothing.
  expectRows({
      {"bo:removeLift()", true, "nil"},
      {"ada:removeLift()", false, "error: Sandbox violation: calling server function from client callback."},
      {"ada:removeLift(1)", true, "error: Expected 1 arguments (got 2)"},
      {"gone:removeLift()", true, "error: Player does not exist"},
  });
  EXPECT_TRUE(m_requests.getLiftRemovalQueue().empty());
  expectRows({{"bv.player.removeLift(ada)", true, "nil"}});
  EXPECT_EQ(m_requests.getLiftRemovalQueue(), (std::deque<int32_t>{77}));
}

} // namespace

} // namespace lift_script_test
