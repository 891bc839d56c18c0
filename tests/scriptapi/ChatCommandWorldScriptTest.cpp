// bv.game.bindChatCommand, the game rules and a world's removal as the game script calls them on
// the host: a bound command is registered with the chat with its parameters and help and kept by
// the game script; a rule set by the game script is the game's and read by every script; a world
// is queued for removal. Each wrong count, type, value, a
// command bound twice, a world that is gone, a call from another script or (for the removal) from
// a client callback raises its error in the calling script and registers or queues nothing.
#include "support/NetworkFakes.h"
#include "support/ScriptManagerFixture.h"

#include "gameplay/ChatCommandManager.h"
#include "gameplay/GameScript.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiValues.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

namespace chat_command_world_script_test {

namespace {

// The fixture owns the host role, the chat, the game script and the worlds, and runs Lua chunks
// through two scripts, one of the Game class and one of the World class. The same chunk can so be
// tried from the script that may call it and from one that may not, on the server or the client
// side.
class ChatCommandWorldScriptTest : public ScriptManagerTest {
protected:
  // The world is created before the scripts, since its id goes into the handle that the chunks
  // know as w. The assertions stop the setup where a later step would otherwise work with a null
  // world or a script that was not created.
  void SetUp() override {
    ScriptManagerTest::SetUp();
    ScriptApi::installCommonNamespaces();
    m_pWorld = m_worlds.createWorld(WorldInfo{});
    ASSERT_TRUE(m_pWorld);
    start(true);
    // The two scripts differ in class and in object id, so a chunk refused in the second one is
    // refused for the kind of script it runs in.
    m_iGameRef = createChunkRunner(LuaScriptClassId::Game, 70);
    m_iWorldRef = createChunkRunner(LuaScriptClassId::World, 71);
    ASSERT_GT(m_iGameRef, 0) << m_log.all();
    ASSERT_GT(m_iWorldRef, 0) << m_log.all();
    ScriptApi::pushIdUserdata(L, "World", m_pWorld->getWorldId());
    lua_setglobal(L, "w");
    // No world is created with this id. The handle is of the right type, so a call on lost passes
    // the type check and fails at the lookup, with "World does not exist" instead of "World
    // expected".
    ScriptApi::pushIdUserdata(L, "World", 4000);
    lua_setglobal(L, "lost");
  }
  // The registration list is static and would outlive this fixture, so it is cleared once the base
  // class has torn down what it started.
  void TearDown() override {
    ScriptManagerTest::TearDown();
    LuaVM::setGlobalRegistrationList(nullptr);
  }
  // A chunk with the script and the side it runs on. For example, true, false is the game script
  // in a client callback, and false, true is the world script on the server.
  struct Row {
    const char* szChunk;
    bool bGame, bServer;
    const char* szResult; // the result, or a part of the error after "error: "
  };
  // Runs the rows in order against the same managers, so what one row changes is there for the
  // next. A row that fails does not stop the ones after it.
  void expectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      // The stack height is taken before the call and compared after it, for refused chunks too,
      // so a value left behind by an error path is noticed at the row that left it.
      const int iTop = lua_gettop(L);
      const std::string sResult = runChunk(row.bGame ? m_iGameRef : m_iWorldRef, row.szChunk, row.bServer);
      EXPECT_EQ(lua_gettop(L), iTop) << row.szChunk;
      const std::string sExpected = row.szResult;
      // Looking for the prefix at position 0 alone makes this a "starts with" test. The 7
      // characters of "error: " are then cut off and the rest may stand anywhere in the result, so
      // text around the message does not matter; results without the prefix must match exactly.
      if (sExpected.rfind("error: ", 0) == 0)
        EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << row.szChunk << " gave " << sResult;
      else
        EXPECT_EQ(sResult, sExpected) << row.szChunk;
    }
  }

  // Declared ahead of the managers, so the role is in place while they are built and, as members
  // are destroyed in reverse order, still there when they go.
  ScopedRole m_host{ScopedRole::Host, 1};
  ChatCommandManager m_chat;
  GameScript m_game;
  WorldManager m_worlds;
  std::shared_ptr<World> m_pWorld;
  // Stays at -1 until the setup has run; a reference above 0 is what the setup takes as a created
  // script.
  int32_t m_iGameRef = -1, m_iWorldRef = -1;
};

TEST_F(ChatCommandWorldScriptTest, ABoundCommandIsRegisteredWithItsParametersAndRefusalsBindNothing) {
  // A parameter is a table of type, name and an optional flag. The true in the third place makes
  // times optional, which shows further down as brackets in the help: "(string)name" but
  // "[(int)times]".
  expectRows({{"bv.game.bindChatCommand('/greet', { { 'string', 'name' }, { 'int', 'times', true } }, "
               "'onGreet', 'Greets someone')",
               true, true, "nil"}});
  EXPECT_TRUE(m_chat.hasCommand("/greet"));
  EXPECT_TRUE(m_game.hasChatCommand("/greet"));
  // The help is asked for without the slash, although the command was bound as "/greet".
  const std::string sHelp = m_chat.getCommandHelp("greet");
  EXPECT_NE(sHelp.find("(string)name"), std::string::npos) << sHelp;
  EXPECT_NE(sHelp.find("[(int)times]"), std::string::npos) << sHelp;
  EXPECT_NE(sHelp.find("Greets someone"), std::string::npos) << sHelp;

  // Taken after the good call, so the list already holds "/greet" and any name that a refused call
  // added would make the later comparison fail.
  const std::vector<std::string> vecBefore = m_chat.getVisibleCommandNames();
  // The first row needs the binding made above, as it is refused for the name being taken. The
  // others each spoil one thing: a parameter definition may hold three values, so the 4 in '/b' is
  // one too many, and '/c' gives a string where the table of one parameter belongs. The arguments
  // of '/i' are good, so what refuses it is the script it is called from.
  expectRows({
      {"bv.game.bindChatCommand('/greet', {}, 'onGreet', 'Again')", true, true,
       "error: Command '/greet' already exists"},
      {"bv.game.bindChatCommand('', {}, 'onX', 'x')", true, true, "error: Command missing"},
      {"bv.game.bindChatCommand('wave', {}, 'onX', 'x')", true, true, "error: Command must start with '/'"},
      {"bv.game.bindChatCommand('/a', { { 'colour' } }, 'onX', 'x')", true, true,
       "error: Unknown type: 'colour'"},
      {"bv.game.bindChatCommand('/b', { { 'int', 'n', true, 4 } }, 'onX', 'x')", true, true,
       "error: Too many values in parameter definition"},
      {"bv.game.bindChatCommand('/c', { 'int' }, 'onX', 'x')", true, true,
       "error: table expected, got string"},
      {"bv.game.bindChatCommand('/d', { { 'int', 'n', 'yes' } }, 'onX', 'x')", true, true,
       "error: boolean expected, got string"},
      {"bv.game.bindChatCommand('/e', {}, 'onX')", true, true, "error: Expected 4 arguments (got 3)"},
      {"bv.game.bindChatCommand('/f', {}, 'onX', 'x', 1)", true, true, "error: Expected 4 arguments (got 5)"},
      {"bv.game.bindChatCommand(5, {}, 'onX', 'x')", true, true, "error: string expected, got number"},
      {"bv.game.bindChatCommand('/g', 5, 'onX', 'x')", true, true, "error: table expected, got number"},
      {"bv.game.bindChatCommand('/h', {}, nil, 'x')", true, true, "error: string expected, got nil"},
      {"bv.game.bindChatCommand('/i', {}, 'onX', 'x')", false, true,
       "error: Sandbox violation: mismatching scriptTypeID."},
  });
  EXPECT_EQ(m_chat.getVisibleCommandNames(), vecBefore) << "no refused call registered a command";
  // The game script keeps its own record of commands apart from the chat's, so a clean chat list
  // alone would not show that nothing was kept here.
  for (const char* szCommand : {"/a", "/b", "/c", "/d", "/e", "/f", "/h", "/i"})
    EXPECT_FALSE(m_game.hasChatCommand(szCommand)) << szCommand;
}

TEST_F(ChatCommandWorldScriptTest, EachGameRuleIsSetByTheHostsGameScriptAndReadByEveryScript) {
  // Ties the Lua names of a setter and a getter to the rule in C++. Asking getRule as well as the
  // Lua getter shows up a pair that agrees with itself but works on another rule.
  const struct {
    const char* szSetter;
    const char* szGetter;
    GameRule eRule;
  } arrRules[] = {{"setLimitedInventory", "getLimitedInventory", GameRule::LimitedInventory},
                  {"setEnableRestrictions", "getEnableRestrictions", GameRule::Restrictions},
                  {"setEnableAmmoConsumption", "getEnableAmmoConsumption", GameRule::AmmoConsumption},
                  {"setEnableFuelConsumption", "getEnableFuelConsumption", GameRule::FuelConsumption},
                  {"setEnableUpgrade", "getEnableUpgrade", GameRule::Upgrade},
                  {"setEnableAggro", "getEnableAggro", GameRule::Aggro}};
  for (const auto& rule : arrRules) {
    SCOPED_TRACE(rule.szSetter);
    const std::string sSet = std::string("bv.game.") + rule.szSetter;
    // Begins with return and is also used behind a setter in the same chunk, such as
    // "bv.game.setEnableAggro(true) return tostring(bv.game.getEnableAggro())". In Lua a return
    // must come last, so the setter goes in front.
    const std::string sGet = std::string("return tostring(bv.game.") + rule.szGetter + "())";
    // The chunks are put together at run time while a Row holds a bare pointer, so the text
    // travels beside the row and is pointed to just before use. The strings live in vecRows, which
    // lasts until expectRows has returned.
    auto rows = [&](const std::vector<std::pair<std::string, Row>>& vecRows) {
      for (auto& [sChunk, row] : vecRows) {
        Row r = row;
        r.szChunk = sChunk.c_str();
        expectRows({r});
      }
    };
    // Each rule starts as the game's default.
    EXPECT_EQ(runChunk(m_iGameRef, sGet, true), m_game.getRule(rule.eRule) ? "true" : "false");
    // The rows build on one another: the rule is set to true, read by the world script, read by
    // the game script on the client side, and then set with nil, which counts as false and is not
    // refused as a wrong type.
    rows({{sSet + "(true) " + sGet, {"", true, true, "true"}},
          // Read by another script, on either side.
          {sGet, {"", false, true, "true"}},
          {sGet, {"", true, false, "true"}},
          {sSet + "(nil) " + sGet, {"", true, true, "false"}}});
    // The rule has to be false at this point, because the refused calls below ask for true; if one
    // of them took effect, the check after them would see the rule flip.
    EXPECT_FALSE(m_game.getRule(rule.eRule));
    rows({{sSet + "(true)",
           {"", true, false, "error: Sandbox violation: calling server function from client callback."}},
          {sSet + "(true)", {"", false, true, "error: Sandbox violation: mismatching scriptTypeID."}},
          {sSet + "()", {"", true, true, "error: Expected 1 arguments (got 0)"}},
          {sSet + "(true, 1)", {"", true, true, "error: Expected 1 arguments (got 2)"}},
          {sSet + "('yes')", {"", true, true, "error: boolean expected, got string"}},
          {std::string("return bv.game.") + rule.szGetter + "(1)",
           {"", true, true, "error: Expected 0 arguments (got 1)"}}});
    EXPECT_FALSE(m_game.getRule(rule.eRule)) << "no refused call set the rule";
    // The call that was refused from the client side and from the world script now goes through,
    // so those refusals were not about the chunk itself.
    rows({{sSet + "(true)", {"", true, true, "nil"}}});
    EXPECT_TRUE(m_game.getRule(rule.eRule));
  }
}

// The two world ids that mean every world and no world, the same for every script on either side.
TEST_F(ChatCommandWorldScriptTest, TheWorldIdsNameEveryWorldAndNoWorld) {
  // The two ids are the highest values that fit in 16 bits, the width in which the tests hold a
  // world's id. The first two rows take opposite scripts and sides, and the last one shows that a
  // real world's id is not the one for no world.
  expectRows({{"return bv.world.ids.anyWorld .. ' ' .. bv.world.ids.noWorld", true, true, "65535 65534"},
              {"return bv.world.ids.anyWorld .. ' ' .. bv.world.ids.noWorld", false, false, "65535 65534"},
              {"return tostring(w:getId() ~= bv.world.ids.noWorld)", false, true, "true"}});
}

TEST_F(ChatCommandWorldScriptTest, AWorldIsQueuedForRemovalAndRefusalsQueueNothing) {
  const uint16_t uId = m_pWorld->getWorldId();
  // The first two rows use a good handle and differ from the accepted call in the side or in the
  // script alone. The later ones come from the right place and fail on the count, the type or the
  // lookup of the world.
  expectRows({
      {"w:destroy()", true, false, "error: Sandbox violation: calling server function from client callback."},
      {"w:destroy()", false, true, "error: Sandbox violation: mismatching scriptTypeID."},
      {"bv.world.destroyWorld(w, 1)", true, true, "error: Expected 1 arguments (got 2)"},
      {"bv.world.destroyWorld()", true, true, "error: Expected 1 arguments (got 0)"},
      {"bv.world.destroyWorld(5)", true, true, "error: World expected, got number"},
      {"bv.world.destroyWorld(nil)", true, true, "error: World expected, got nil"},
      {"lost:destroy()", true, true, "error: World does not exist"},
  });
  // Checked before the accepted calls, since after them the queue could no longer tell whether a
  // refused one had got through.
  EXPECT_FALSE(m_worlds.isQueuedForRemoval(uId));
  // The second row asks for the removal of a world that is already queued; it returns nil like the
  // first and raises no error.
  expectRows({{"w:destroy()", true, true, "nil"}, {"bv.world.destroyWorld(w)", true, true, "nil"}});
  EXPECT_TRUE(m_worlds.isQueuedForRemoval(uId));
  // Either lookup will do, as the test does not depend on whether the new world is still pending.
  EXPECT_TRUE(m_worlds.getWorld(uId, true) || m_worlds.getPendingWorld(uId)) << "kept until the removal pass";
}

} // namespace

} // namespace chat_command_world_script_test
