// bv.melee.meleeAttack as scripts call it: what reaches the melee manager (attack, attacker and
// its world, delay, power) and what the binding refuses, quietly, with a logged error or with a
// script error.
#include "support/ScriptManagerFixture.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "gameplay/MeleeManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiMelee.h"
#include "support/NetworkFakes.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include <json/value.h>

#include <string>

namespace melee_script_test {

namespace {

// Runs one bv.melee.meleeAttack call per case in a plain Lua chunk and inspects what it left in
// the melee manager's queue. The fixture sets up one attack, a player and a unit with characters
// in different worlds, and a player without a character. Small Lua globals make the vectors and
// handles that the calls need. Each case starts with an empty queue and log at tick 100, so one
// queued record, one logged line or one script error can be tied to that call.
const Uuid kSwing = Uuid::fromString("6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8e01");

// Passes the numbers on unchecked, so a chunk can hand the binding a NaN component with vec(0/0,
// 2, 3).
int luaVec(lua_State* L) {
  ScriptApi::pushVec3(L,
                      Vec3(float(lua_tonumber(L, 1)), float(lua_tonumber(L, 2)), float(lua_tonumber(L, 3))));
  return 1;
}
// Makes a handle for whatever id it gets, whether or not such a player exists; player(9) relies on
// this to reach the binding's own check.
int luaPlayer(lua_State* L) {
  ScriptApi::pushPlayer(L, int32_t(lua_tointeger(L, 1)));
  return 1;
}
int luaUnit(lua_State* L) {
  ScriptApi::pushUnit(L, int32_t(lua_tointeger(L, 1)));
  return 1;
}
// Supplies a handle of a kind that cannot attack. No shape needs to exist, since the source is
// refused for its kind.
int luaShape(lua_State* L) {
  ScriptApi::pushShape(L, int32_t(lua_tointeger(L, 1)));
  return 1;
}
int luaSwingUuid(lua_State* L) {
  ScriptApi::pushUuid(L, kSwing);
  return 1;
}

class MeleeScriptTest : public ScriptManagerTest {
protected:
  void SetUp() override {
    ScriptManagerTest::SetUp();
    // The same attack can be found by its name or by its uuid, and the cases use both.
    Json::Value attack;
    attack["uuid"] = kSwing.toString();
    attack["name"] = "Swing";
    attack["hitSphere"]["radius"] = 0.1;
    m_melee.readAttack(attack);
    // Queued ticks are counted from this one: a swing without delay is due at 100, one with a
    // delay of 4 at 104.
    m_melee.setTickInProgress(100);
    auto addCharacter = [this](int32_t iId, uint16_t uWorld) {
      auto pCharacter = std::make_shared<Character>(iId);
      pCharacter->m_uWorldId = uWorld;
      m_characters.addCharacter(pCharacter);
    };
    // The two worlds differ so that the recorded world shows whose character was used: player 1
    // leads to character 10 in world 3, unit 7 to character 11 in world 4.
    addCharacter(10, 3);
    addCharacter(11, 4);
    m_players.addPlayer(1)->m_iCharacterId = 10;
    m_players.addPlayer(2)->m_iCharacterId = -1; // no character
    m_units.addUnit(std::make_shared<Unit>(7, 11));
    start(true);
    // Registration needs the Lua VM, which is there only after start; the helper globals wait for
    // the same reason.
    ScriptApi::registerMeleeNamespace(*m_pManager->getLuaVM());
    lua_register(L, "vec", luaVec);
    lua_register(L, "player", luaPlayer);
    lua_register(L, "unit", luaUnit);
    lua_register(L, "shape", luaShape);
    lua_register(L, "swingUuid", luaSwingUuid);
  }
  // Returns the error text, or an empty string if the chunk ran through. The message is copied
  // before the stack is emptied, because Lua may free the string once it is off the stack.
  std::string run(const std::string& sCode) {
    std::string sError;
    if (luaL_dostring(L, sCode.c_str()) != 0) sError = lua_tostring(L, -1);
    lua_settop(L, 0);
    return sError;
  }

  CharacterManager m_characters;
  PlayerManager m_players;
  UnitManager m_units;
  MeleeManager m_melee;
};

TEST_F(MeleeScriptTest, ASwingReachesTheMeleeManagerOrIsRefused) {
  ScopedRole asHost(ScopedRole::Host, 1); // the host numbers the ticks
  struct Case {
    const char* szName;
    const char* szCode;
    const char* szError;  // part of the script error; null: none
    const char* szLogged; // part of a logged line; null: none expected
    bool bQueued;
    // The defaulted fields describe the queued record, so cases that queue nothing leave them out.
    uint8_t uKind = 0;
    int32_t iAttacker = 0;
    uint16_t uWorld = 0;
    uint32_t uTick = 0;
    float fPower = 0.0f;
  };
  // Refusals come in three kinds: a useless position or direction is dropped silently, a wrong
  // source or unknown attack is logged, and bad arguments or a missing player raise an error. Left
  // out or nil, the power becomes 5000, while -3 becomes 0. In the case with a number as the
  // source, the 3 in the message is Lua's type tag for numbers, not the value 12.
  const Case arrCases[] = {
      {"by name, from a player", "bv.melee.meleeAttack('Swing', 20, vec(1, 2, 3), vec(0, 2, 0), player(1))",
       nullptr, nullptr, true, MeleeManager::kPlayerAttacker, 1, 3, 100, 5000.0f},
      {"by uuid, from a unit, later and softer",
       "bv.melee.meleeAttack(swingUuid(), 5, vec(1, 2, 3), vec(0, 2, 0), unit(7), 4, 250)", nullptr, nullptr,
       true, MeleeManager::kUnitAttacker, 7, 4, 104, 250.0f},
      {"a nil delay and power",
       "bv.melee.meleeAttack('Swing', 5, vec(1, 2, 3), vec(0, 2, 0), unit(7), nil, nil)", nullptr, nullptr,
       true, MeleeManager::kUnitAttacker, 7, 4, 100, 5000.0f},
      {"a negative power swings with none",
       "bv.melee.meleeAttack('Swing', 5, vec(1, 2, 3), vec(0, 2, 0), player(1), 0, -3)", nullptr, nullptr,
       true, MeleeManager::kPlayerAttacker, 1, 3, 100, 0.0f},
      {"a position that is no number",
       "bv.melee.meleeAttack('Swing', 5, vec(0/0, 2, 3), vec(0, 2, 0), player(1))", nullptr, nullptr, false},
      {"a direction of no length", "bv.melee.meleeAttack('Swing', 5, vec(1, 2, 3), vec(0, 0, 0), player(1))",
       nullptr, nullptr, false},
      {"a shape as the source", "bv.melee.meleeAttack('Swing', 5, vec(1, 2, 3), vec(0, 2, 0), shape(4))",
       nullptr, "Invalid melee attack source. Expected a Player or Unit, but received:Shape", false},
      {"a number as the source", "bv.melee.meleeAttack('Swing', 5, vec(1, 2, 3), vec(0, 2, 0), 12)", nullptr,
       "Invalid melee attack source. Expected a Player or Unit, but received:3", false},
      {"a player without a character",
       "bv.melee.meleeAttack('Swing', 5, vec(1, 2, 3), vec(0, 2, 0), player(2))", nullptr,
       "Invalid melee attack source", false},
      {"an unknown name", "bv.melee.meleeAttack('Nothing', 5, vec(1, 2, 3), vec(0, 2, 0), player(1))",
       nullptr, "Melee attack 'Nothing' not found!", false},
      {"a player that does not exist",
       "bv.melee.meleeAttack('Swing', 5, vec(1, 2, 3), vec(0, 2, 0), player(9))", "Player does not exist",
       nullptr, false},
      {"too few arguments", "bv.melee.meleeAttack('Swing', 5, vec(1, 2, 3), vec(0, 2, 0))",
       "Expected at least 5 arguments (got 4)", nullptr, false},
      {"too many arguments",
       "bv.melee.meleeAttack('Swing', 5, vec(1, 2, 3), vec(0, 2, 0), player(1), 0, 1, 2)",
       "Expected at most 7 arguments (got 8)", nullptr, false},
      {"a damage that is no integer",
       "bv.melee.meleeAttack('Swing', 'a', vec(1, 2, 3), vec(0, 2, 0), player(1))", "integer", nullptr,
       false},
      {"an endless power",
       "bv.melee.meleeAttack('Swing', 5, vec(1, 2, 3), vec(0, 2, 0), player(1), 0, math.huge)", "finite",
       nullptr, false},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    // Without this a message logged by an earlier case could satisfy the check of a later one.
    m_log.clear();
    // Whatever waits is resolved (and dropped: there is no world) before the next swing.
    m_melee.setTickInProgress(1000);
    // Tick 1000 lies past the latest tick a case can queue, 104, so even the delayed swing is due
    // and leaves the queue.
    m_melee.update(0);
    // Back to 100 before the call, because the binding adds the delay to the current tick.
    m_melee.setTickInProgress(100);
    const std::string sError = run(c.szCode);
    if (c.szError) {
      EXPECT_NE(sError.find(c.szError), std::string::npos) << sError;
    } else {
      EXPECT_EQ(sError, "");
    }
    if (c.szLogged) {
      EXPECT_TRUE(m_log.contains(c.szLogged)) << m_log.all();
    }
    // An assertion rather than an expectation, since front() on an empty queue below would be
    // undefined.
    ASSERT_EQ(m_melee.getQueuedCount(), c.bQueued ? 1u : 0u);
    if (!c.bQueued) continue;
    const MeleeAttackRecord& record = m_melee.getQueued().front();
    // The key is derived from the uuid, so a swing asked for by name must end up with the same key
    // as one asked for by uuid.
    EXPECT_EQ(record.uAttackKey, MeleeManager::attackKey(kSwing));
    EXPECT_EQ(record.uAttackerKind, c.uKind);
    EXPECT_EQ(record.iAttackerId, c.iAttacker);
    EXPECT_EQ(record.uWorldId, c.uWorld);
    EXPECT_EQ(record.origin, Vec3(1, 2, 3));
    // The direction keeps its length of 2 and is not normalised, so it also carries the reach of
    // the swing.
    EXPECT_EQ(record.range, Vec3(0, 2, 0));
    EXPECT_EQ(record.uTick, c.uTick);
    EXPECT_EQ(record.fPower, c.fPower);
  }
}

} // namespace

} // namespace melee_script_test
