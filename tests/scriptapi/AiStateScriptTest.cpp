// A unit's script makes and runs its AI states through Unit:createState and the AiState values:
// names that make nothing, parameters read and written, the errors of unknown keys and wrong
// kinds, the methods, equality and the text form, and a state whose unit is gone.
#include "support/ScriptManagerFixture.h"

#include "network/NetObjManager.h"
#include "script/ScriptApiPush.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>

namespace ai_state_script_test {

namespace {

// Drives a unit's AI states from small Lua chunks and compares their text results. The fixture
// registers unit 7 with a unit manager, starts the scripts and stores the unit's handle in the bv
// table, where run() finds it for its chunks. Most cases are table rows of a chunk and its
// expected text, run one after another on the same fixture. States needed by a later chunk are
// kept in Lua globals, which is how the tests reach a state after its unit has been removed from
// the manager.
class AiStateScriptTest : public ScriptManagerTest {
protected:
  // The chunk runner exists only after start(), and the handle goes into bv last because the
  // script state must be up before anything can be pushed to it. The handle carries just the id 7,
  // so the unit has to be in m_units for scripts to resolve it.
  void SetUp() override {
    ScriptManagerTest::SetUp();
    m_pUnit = std::make_shared<Unit>(7, 40);
    m_units.addUnit(m_pUnit);
    start(true);
    m_iRef = createChunkRunner(LuaScriptClassId::World, 3);
    ASSERT_GT(m_iRef, 0) << m_log.all();
    lua_getglobal(L, "bv");
    ScriptApi::pushUnit(L, 7);
    lua_setfield(L, -2, "unitUnderTest");
    lua_pop(L, 1);
  }
  // The chunk's first result as text, or "error: " and the message, run in a server callback
  // with the unit as "unit".
  std::string run(const std::string& sChunk, bool bServer = true) {
    // The prefix and the chunk share one line of Lua, so a chunk can declare its own locals right
    // after it. An empty text becomes "nil", so a chunk that returns an empty string cannot be
    // told from one that returns nothing.
    const std::string s = runChunk(m_iRef, "local unit = bv.unitUnderTest " + sChunk, bServer);
    return s.empty() ? "nil" : s;
  }

  // Declared ahead of the units, so it is constructed before them and destroyed after them.
  NetObjManager m_host;
  UnitManager m_units;
  std::shared_ptr<Unit> m_pUnit;
  int32_t m_iRef = -1;
};

TEST_F(AiStateScriptTest, ScriptsMakeAndRunStatesByName) {
  // Names are matched by case: 'Idle' yields no value at all, which select('#') counts as 0 where
  // a nil would count as 1. The time is held as a 32-bit float, so 0.05 reads back as
  // 0.050000000745058. Event chances are scaled to sum to one: 2 and 2 give 2 / 4 = 0.5. A
  // started, interruptible wait already reports done after 0.25 of its 1 second, while the
  // uninterruptible one does not.
  const struct {
    const char* szChunk;
    const char* szResult;
  } arrCases[] = {
      {"return tostring(select('#', unit:createState('Idle')))", "0"},
      {"return tostring(select('#', unit:createState('')))", "0"},
      {"local s = unit:createState('wait') s.time = 0.05 s.name = 'wave' return tostring(s.time)",
       "0.050000000745058"},
      {"local s = unit:createState('wait') s.time = 1 s:start() s:onFixedUpdate(0.25) "
       "local done, text = s:isDone() return tostring(done) .. ' ' .. text .. ' ' .. s.elapsedTime",
       "true started 0.25"},
      {"local s = unit:createState('wait') s.interruptible = false s.time = 1 s:start() "
       "local done, text = s:isDone() return tostring(done) .. ' ' .. text",
       "false started"},
      {"local s = unit:createState('wait') local done, text = s:isDone() return tostring(done) .. ' ' .. "
       "text",
       "true done"},
      {"local s = unit:createState('idle') s.randomEvents = { { name = 'yawn', chance = 2, time = 1 }, "
       "{ name = 'look', chance = 2, interruptible = false } } local e = s.randomEvents "
       "return e[1].name .. ' ' .. e[1].chance .. ' ' .. tostring(e[1].interruptible) .. ' ' .. e[2].name .. "
       "' ' "
       ".. tostring(e[2].interruptible)",
       "yawn 0.5 true look false"},
      {"local s = unit:createState('idle') s.debugName = 'calm' return s.debugName .. "
       "s.randomEventCooldownMax",
       "calm8"},
      {"local s = unit:createState('idle') return s:getMovementType() .. ' ' .. tostring(s:getWantsJump())",
       "stand false"},
      {"local s = unit:createState('idle') return type(s:getMovementDirection()) .. "
       "type(s:getFacingDirection())",
       "Vec3Vec3"},
      {"local s = unit:createState('idle') return tostring(s == s) .. tostring(s == "
       "unit:createState('idle'))",
       "truefalse"},
      {"local s = unit:createState('wait') return tostring(s.start == s.stop)", "false"},
  };
  for (const auto& c : arrCases) {
    EXPECT_EQ(run(c.szChunk), c.szResult) << c.szChunk;
  }
}

TEST_F(AiStateScriptTest, UnknownKeysWrongKindsAndGoneStatesAreScriptErrors) {
  // elapsedTime can be read, as other cases show, but writing it is refused like an unknown key.
  // Numbers are not turned into strings as plain Lua would do, so createState(5) and name = 5
  // raise. In randomEvents the keys of an entry must be strings too, hence the error for [1].
  const struct {
    const char* szChunk;
    const char* szError;
  } arrCases[] = {
      {"local s = unit:createState('idle') return s.nothing", "Unknown unit state variable: 'nothing'"},
      {"local s = unit:createState('idle') s.nothing = 1", "Unknown unit state variable: 'nothing'"},
      {"local s = unit:createState('wait') s.elapsedTime = 1", "Unknown unit state variable: 'elapsedTime'"},
      {"local s = unit:createState('idle') s.debugName = 5", "string expected, got number"},
      {"local s = unit:createState('wait') s.name = 5", "string expected, got number"},
      {"local s = unit:createState('wait') s.time = 'long'", "number expected, got string"},
      {"local s = unit:createState('wait') s.time = 1/0", "finite number expected"},
      {"local s = unit:createState('wait') s.interruptible = 1", "boolean expected, got number"},
      {"local s = unit:createState('idle') s.randomEvents = 3", "table expected"},
      {"local s = unit:createState('idle') s.randomEvents = { { [1] = 'x' } }",
       "string expected, got number"},
      {"return unit:createState(5)", "string expected, got number"},
  };
  for (const auto& c : arrCases) {
    // The message is searched for inside the result because run() puts "error: " in front of it.
    const std::string sResult = run(c.szChunk);
    EXPECT_NE(sResult.find(c.szError), std::string::npos) << c.szChunk << " gave " << sResult;
  }
  // Units and their states answer server callbacks only.
  EXPECT_NE(run("kept = unit:createState('wait') return 'made'", false)
                .find("Sandbox violation: calling server function from client callback."),
            std::string::npos);
  // A wrong kind keeps the old value.
  EXPECT_EQ(run("local s = unit:createState('wait') s.time = 2 pcall(function() s.time = 'x' end) "
                "return tostring(s.time)"),
            "2");
  // A state of a unit that is gone no longer exists.
  EXPECT_EQ(run("kept = unit:createState('wait') return 'made'"), "made");
  // m_pUnit still owns the Unit, so the error that follows comes from the manager no longer
  // listing id 7, not from the object being freed. The state itself is reached through the global
  // that the previous chunk assigned.
  m_units.removeUnit(7);
  EXPECT_NE(run("kept:start()").find("AiState does not exist"), std::string::npos);
}

// The unit update of a state is its own call, not the fixed update: no state kind counts time in
// it. Its time step must be a finite number, it is a server call, and a gone state raises.
TEST_F(AiStateScriptTest, TheUnitUpdateOfAStateLeavesItsFixedTimeAlone) {
  // In the second row 0.25 goes to the unit update and 0.5 to the fixed update, and elapsedTime is
  // 0.5 rather than 0.75. The argument counts in the errors include the state itself, so a bare
  // s:onUnitUpdate() counts as 1.
  const struct {
    const char* szChunk;
    const char* szResult; // the result, or a part of the error after "error: "
    bool bServer;
  } arrCases[] = {
      {"local s = unit:createState('wait') s.time = 1 s:start() s:onUnitUpdate(0.25) "
       "local done, text = s:isDone() return s.elapsedTime .. ' ' .. tostring(done) .. ' ' .. text",
       "0 true started", true},
      {"local s = unit:createState('wait') s.time = 1 s:start() s:onUnitUpdate(0.25) s:onFixedUpdate(0.5) "
       "return s.elapsedTime",
       "0.5", true},
      {"local s = unit:createState('roam') s:start() s:onUnitUpdate(0.125) return 'ran'", "ran", true},
      {"local s = unit:createState('wait') s:onUnitUpdate()", "error: Expected 2 arguments (got 1)", true},
      {"local s = unit:createState('wait') s:onUnitUpdate(0.1, 2)", "error: Expected 2 arguments (got 3)",
       true},
      {"local s = unit:createState('wait') s:onUnitUpdate(1 / 0)", "error: finite number expected", true},
      {"local s = unit:createState('wait') s:onUnitUpdate('soon')", "error: number expected, got string",
       true},
      {"local s = unit:createState('wait') s.onUnitUpdate(unit, 0.1)", "error: AiState expected", true},
      {"gone:onUnitUpdate(0.1)", "error: Sandbox violation: calling server function from client callback.",
       false},
  };
  // An assertion, since the client row and the check after the loop both need this global; were it
  // nil, they would fail on indexing nil instead.
  ASSERT_EQ(run("gone = unit:createState('wait') return 'made'"), "made");
  for (const auto& c : arrCases) {
    const std::string sResult = run(c.szChunk, c.bServer);
    const std::string sExpected = c.szResult;
    // rfind with position 0 matches only at the start, so it works as a prefix test. substr(7)
    // then drops the seven characters of "error: " and leaves the part to look for.
    if (sExpected.rfind("error: ", 0) == 0)
      EXPECT_NE(sResult.find(sExpected.substr(7)), std::string::npos) << c.szChunk << " gave " << sResult;
    else
      EXPECT_EQ(sResult, sExpected) << c.szChunk;
  }
  // Same rule as for start(): the handle outlives the unit, but a call through it raises once the
  // manager has dropped the unit.
  m_units.removeUnit(7);
  EXPECT_NE(run("gone:onUnitUpdate(0.1)").find("AiState does not exist"), std::string::npos);
}

TEST_F(AiStateScriptTest, TheTextFormNamesTheUnitTheIdAndTheState) {
  // Name and time are set so that the event part of the text has known values; interruptible keeps
  // its default and is printed as 1, not true.
  const std::string sText =
      run("local s = unit:createState('wait') s.name = 'wave' s.time = 2 return tostring(s)");
  // The text is matched in two pieces around the state's own id, whose value this test does not
  // fix.
  EXPECT_NE(sText.find("{<AiState>, unit id = 7, id = "), std::string::npos) << sText;
  EXPECT_NE(
      sText.find(", cooldownRemaining = 0, CharacterEvent = {{ name = wave, time = 2, interruptible = 1 }}}"),
      std::string::npos)
      << sText;
}

} // namespace

} // namespace ai_state_script_test
