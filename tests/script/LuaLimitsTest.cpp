// The bounds of what scripts from outside may take: a callback that runs too long or holds too
// much ends with a script error naming it, and the machine goes on; the engine's own work is not
// bounded.
#include "support/ScriptTestSupport.h"

#include "core/io/BitStream.h"
#include "script/Bitser.h"
#include "script/LuaObjectSerializer.h"
#include "scriptapi/ScriptApiKinds.h"
#include "scriptapi/ScriptApiValues.h"

#include <gtest/gtest.h>

#include <chrono>

namespace lua_limits_test {

namespace {

bool registerJson(LuaVM& vm) { return ScriptApi::registerJsonNamespace(vm); }
const LuaRegistrationFn kJsonList[] = {registerJson, nullptr};
const LuaRegistrationFn* const kEngineLists[] = {ScriptApi::getEngineRegistrations(), kJsonList, nullptr};

// testSerialise(value) -> the bits its serialisation takes; the engine's calls that send or
// store a script's value write it so.
int testSerialise(lua_State* L) {
  BitStream stream;
  LuaObjectSerializer::Serialize(L, stream, 1);
  lua_pushnumber(L, double(stream.GetNumberOfBitsUsed()));
  return 1;
}

class LuaLimitsTest : public ::testing::Test {
protected:
  void SetUp() override {
    LuaVM::Limits limits;
    limits.uCallMilliseconds = 100;
    limits.uMemoryBytes = uint64_t(64) << 20;
    m_vm.setLimits(limits);
    ASSERT_TRUE(runScript(m_vm, m_uid,
                          "Mod = {}\n"
                          "function Mod.server_onFixedUpdate(self) while true do end end\n"
                          "function Mod.server_onCreate(self)\n"
                          "  while true do pcall(function() while true do end end) end\n"
                          "end\n"
                          "function Mod.server_onRefresh(self)\n"
                          "  self.t = {} for i = 1, 1e9 do self.t[i] = string.rep('x', 1000000) .. i end\n"
                          "end\n"
                          "function Mod.sum(self, n) local s = 0 for i = 1, n do s = s + i end return s end\n"
                          "return Mod",
                          1));
    m_iMod = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_vm.getScriptEnvironment(m_uid));
    ASSERT_TRUE(lua_istable(L, -1));
    lua_pushstring(L, "testSerialise");
    lua_pushcfunction(L, testSerialise);
    lua_rawset(L, -3);
    lua_pushstring(L, "bitser");
    ASSERT_TRUE(Bitser::pushModule(L));
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }

  // Calls a method of the mod's table; the seconds it took.
  double callMod(const char* szName, bool& bOk, int iArgument = -1) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_iMod);
    EXPECT_TRUE(m_vm.prepareTableMethodCall(szName, m_uid)); // the table stays as self
    if (iArgument >= 0) lua_pushnumber(L, iArgument);
    const auto start = std::chrono::steady_clock::now();
    bOk = m_vm.call(iArgument >= 0 ? 1 : 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  LuaVM m_vm{kEngineLists, 0};
  lua_State* L = m_vm.getState();
  const Uuid m_uid = testUuid(0x41);
  int m_iMod = -1;
};

TEST_F(LuaLimitsTest, ACallbackThatNeverEndsIsEndedWithAnErrorNamingIt) {
  struct Case {
    const char* szName;
  } const arrCases[] = {{"server_onFixedUpdate"}, {"server_onCreate"}}; // the second catches its errors
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    m_log.clear();
    bool bOk = true;
    const double dSeconds = callMod(c.szName, bOk);
    EXPECT_FALSE(bOk);
    EXPECT_LT(dSeconds, 5.0);
    EXPECT_GE(dSeconds, 0.09);
    EXPECT_TRUE(m_log.contains(std::string("Script callback '") + c.szName + "' ran longer than 100 ms"))
        << m_log.all();
    EXPECT_EQ(lua_gettop(L), 0);
  }
  // The machine goes on, and each callback has its own time.
  bool bOk = false;
  callMod("sum", bOk, 1000);
  ASSERT_TRUE(bOk) << m_log.all();
  EXPECT_EQ(lua_tonumber(L, -1), 500500.0);
  lua_pop(L, 1);
}

TEST_F(LuaLimitsTest, ACallbackThatTakesAllMemoryIsEndedAndTheMachineGoesOn) {
  bool bOk = true;
  callMod("server_onRefresh", bOk);
  EXPECT_FALSE(bOk);
  EXPECT_TRUE(m_log.contains("Script callback 'server_onRefresh' ran out of memory (64 MiB) and was ended"))
      << m_log.all();
  EXPECT_LE(m_vm.getAllocatedBytes(), uint64_t(64) << 20);
  // What it left behind may be taken away again; the engine's own work is never refused.
  ASSERT_TRUE(runScript(m_vm, m_uid, "Mod.t = nil collectgarbage = nil return 1", 1));
  lua_pop(L, 1);
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_LT(m_vm.getAllocatedBytes(), uint64_t(16) << 20);
  callMod("sum", bOk, 10);
  ASSERT_TRUE(bOk);
  EXPECT_EQ(lua_tonumber(L, -1), 55.0);
  lua_pop(L, 1);
}

// Library and API calls that work through a large argument inside one instruction ask the bound
// as they go: the call is stopped, and one line names it with the mod, its file and line.
TEST_F(LuaLimitsTest, LongLibraryCallsAreStoppedByTheTimeBoundAndNamed) {
  LuaVM::Limits unbounded;
  unbounded.uCallMilliseconds = 0;
  unbounded.uMemoryBytes = 0;
  m_vm.setLimits(unbounded);
  ASSERT_TRUE(runScript(m_vm, m_uid,
                        "big = {} for i = 1, 2^22 do big[i] = (i * 7919) % 1000003 + 0.5 end "
                        "bigObject = {} for i = 1, 2^20 do bigObject['k' .. i] = i end "
                        "bigText = string.rep('abcdefgh', 2^24) midText = bigText:sub(1, 2^25) return true"));
  lua_pop(L, 1);
  LuaVM::Limits bounded;
  bounded.uCallMilliseconds = 50;
  bounded.uMemoryBytes = 0;
  m_vm.setLimits(bounded);
  struct Case {
    const char* szCall;
    const char* szCode;
  } const arrCases[] = {
      {"table.sort", "table.sort(big)"},
      {"table.concat", "local s = table.concat(big, ',')"},
      {"string.rep", "local s = string.rep('abcdefgh', 2^28)"},
      {"a JSON conversion", "local s = bv.json.writeJsonString(bigObject)"},
      {"a Lua value serialisation", "local n = testSerialise({ big, big, big, big })"},
      {"a Lua value serialisation",
       "local n = testSerialise({ bigObject, bigObject, bigObject, bigObject })"},
      // Each of these calls fits in far fewer instructions than the count hook waits for.
      {"table.maxn", "for i = 1, 1000 do local n = table.maxn(bigObject) end"},
      {"string.upper", "for i = 1, 100 do local s = bigText:upper() end"},
      {"string.lower", "for i = 1, 100 do local s = string.lower(bigText) end"},
      {"string.reverse", "for i = 1, 100 do local s = bigText:reverse() end"},
      {"table.insert", "for i = 1, 100 do table.insert(big, 1, i) end"},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szCall);
    m_log.clear();
    EXPECT_FALSE(runScript(m_vm, m_uid, std::string("\n") + c.szCode + " return true"));
    EXPECT_EQ(m_log.count(std::string(c.szCall) + " was stopped"), 1u) << m_log.all();
    EXPECT_TRUE(m_log.contains("Mod content " + m_uid.toString() + " (")) << m_log.all();
    EXPECT_TRUE(m_log.contains(":2): " + std::string(c.szCall))) << m_log.all();
    EXPECT_EQ(lua_gettop(L), 0);
  }
  // The replacements give the library's results.
  ASSERT_TRUE(runScript(
      m_vm, m_uid,
      "local t = { 5, 2, 9, 1 } table.sort(t) local u = { 'a', 'c', 'b' } "
      "table.sort(u, function(a, b) return a > b end) "
      "return table.concat(t, ',') .. ' ' .. table.concat(u) .. ' ' .. table.concat({ 1, 2, 3 }, '-', 2, 3) "
      ".. ' ' .. string.rep('ab', 3) .. '|' .. string.rep('x', 0) .. '|' .. ('z'):rep(2) "
      ".. ' ' .. tostring(pcall(table.concat, { {} })) .. ' ' .. table.concat({})"));
  EXPECT_STREQ(lua_tostring(L, -1), "1,2,5,9 cba 2-3 ababab||zz false ");
  lua_pop(L, 1);
  ASSERT_TRUE(runScript(
      m_vm, m_uid,
      "local t = { 'b', 'd' } table.insert(t, 1, 'a') table.insert(t, 3, 'c') table.insert(t, 'e') "
      "table.insert(t, #t + 1, 'f') local m = { 1, 2, [7] = 1, [9.5] = 1, x = 1, [-3] = 1 } "
      "return table.concat(t) .. ' ' .. table.maxn(m) .. ' ' .. table.maxn({}) .. ' ' .. "
      "tostring(pcall(table.insert, t, 1, 2, 3)) .. ' ' .. ('aBc-Z'):upper() .. ('aBc-Z'):lower() .. "
      "('abc'):reverse() .. ('x'):reverse() .. (''):upper() .. '|' .. ('\\0A\\255'):lower():byte(2)"));
  EXPECT_STREQ(lua_tostring(L, -1), "abcdef 9.5 0 false ABC-Zabc-zcbax|97");
  lua_pop(L, 1);
  // An instruction that copies a large string is one step of the count hook: the large block it
  // asks for looks at the clock. bitser's dumps and loads are Lua code the hook counts.
  const struct {
    const char* szWhat;
    const char* szCode;
  } arrStopped[] = {
      {"concatenation", "for i = 1, 1e9 do local s = midText .. i end"},
      {"substrings", "for i = 1, 1e9 do local s = midText:sub(i + 1) end"},
      {"bitser dumps", "local s = bitser.dumps({ big, bigObject })"},
  };
  // Under a memory bound, so that a machine that missed the clock ends out of memory, not the
  // test's host.
  bounded.uMemoryBytes = uint64_t(1536) << 20;
  m_vm.setLimits(bounded);
  for (const auto& c : arrStopped) {
    SCOPED_TRACE(c.szWhat);
    m_log.clear();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(runScript(m_vm, m_uid, c.szCode));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    EXPECT_TRUE(m_log.contains("ran longer than 50 ms")) << m_log.all();
    EXPECT_EQ(lua_gettop(L), 0);
  }
  ASSERT_TRUE(runScript(m_vm, m_uid, "return bitser.loads(bitser.dumps({ 1, 'two', x = true })).x", 1));
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
  // A small value is written whole under a bound it does not reach: the same bits as with none.
  bounded.uCallMilliseconds = 10000;
  m_vm.setLimits(bounded);
  const char* szSmall = "local t = {} for i = 1, 5000 do t[i] = { i, 'v' .. i } end return testSerialise(t)";
  ASSERT_TRUE(runScript(m_vm, m_uid, szSmall, 1)) << m_log.all();
  const double dBounded = lua_tonumber(L, -1);
  lua_pop(L, 1);
  m_vm.setLimits(unbounded);
  ASSERT_TRUE(runScript(m_vm, m_uid, szSmall, 1));
  EXPECT_EQ(lua_tonumber(L, -1), dBounded);
  EXPECT_GT(dBounded, 5000.0 * 8);
  lua_pop(L, 1);
}

TEST(LuaLimits, NewMachinesTakeTheDefaultBoundsAndZeroSwitchesABoundOff) {
  const LuaVM::Limits previous = LuaVM::getDefaultLimits();
  EXPECT_EQ(previous.uCallMilliseconds, 5000u);
  EXPECT_EQ(previous.uMemoryBytes, uint64_t(2048) << 20);
  LuaVM::Limits none;
  none.uCallMilliseconds = 0;
  none.uMemoryBytes = 0;
  LuaVM::setDefaultLimits(none);
  LuaVM vm{kEngineLists, 0};
  EXPECT_EQ(vm.getLimits().uCallMilliseconds, 0u);
  EXPECT_EQ(vm.getLimits().uMemoryBytes, 0u);
  LuaVM::setDefaultLimits(previous);
  LuaVM bounded{kEngineLists, 0};
  EXPECT_EQ(bounded.getLimits().uCallMilliseconds, 5000u);
}

} // namespace

} // namespace lua_limits_test
