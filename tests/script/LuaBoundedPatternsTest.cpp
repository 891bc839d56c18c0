// The string library's pattern functions in a machine keep its time bound: a backtracking pattern
// that would hold the thread for minutes ends with the bound's error, logged like any callback
// that runs too long. Everything else they answer as the library itself does: each call of a table
// runs in a plain state with the library's own functions and in a machine, and both give the same
// results or the same error.
#include "script/LuaBoundedPatterns.h"
#include "support/ScriptTestSupport.h"

#include "scriptapi/ScriptApiKinds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace lua_bounded_patterns_test {

namespace {

// Compares the bounded pattern functions with the Lua library's own and then checks that they stop
// in time. The first test sends a list of one-line chunks through outcome in two bare states, one
// of them with the bounded functions installed, and compares the texts. The fixture instead runs a
// full LuaVM with a 100 ms call limit and a script whose methods backtrack almost without end. Its
// callMod runs one method by name and measures it, while the log capture shows what was reported.
const LuaRegistrationFn* const kEngineLists[] = {ScriptApi::getEngineRegistrations(), nullptr};

// Runs the chunk and turns what it returns (or its error, without the place) into one text.
std::string outcome(lua_State* L, const std::string& sChunk) {
  // The stack height is restored on both ways out, so one state can serve the whole list of calls.
  const int iTop = lua_gettop(L);
  // The chunk runs inside pcall, so r[1] is the success flag and an error becomes an ordinary
  // result to compare. table.maxn is used because a nil among the results would make the # length
  // unreliable. Writing the type before the value keeps the number 5 apart from the string '5':
  // finding 'o w' in 'hello world' gives "boolean:true | number:5 | number:7".
  const std::string sCode = "local r = { pcall(function() " + sChunk +
                            " end) }\n"
                            "local t = {}\n"
                            "for i = 1, table.maxn(r) do\n"
                            "  local v = r[i]\n"
                            "  if i == 2 and not r[1] then v = tostring(v):gsub('^[^:]*:%d+: ', '') end\n"
                            "  t[#t + 1] = type(v) .. ':' .. tostring(v)\n"
                            "end\n"
                            "return table.concat(t, ' | ')";
  // Catches failures outside the inner pcall, such as a chunk that does not compile; the prefix
  // tells them apart from errors of the call under test.
  if (luaL_loadstring(L, sCode.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    std::string sError = lua_tostring(L, -1);
    lua_settop(L, iTop);
    return "harness: " + sError;
  }
  // The text must be copied before the stack is cut, since Lua owns the characters and may free
  // them once the value is popped.
  std::string sResult = lua_tostring(L, -1);
  lua_settop(L, iTop);
  return sResult;
}

TEST(LuaBoundedPatterns, EachCallAnswersAsTheLibrarysOwnFunction) {
  // The plain state supplies the expected answers, so the list below needs none written down.
  lua_State* pPlain = luaL_newstate();
  luaL_openlibs(pPlain);
  lua_State* pBounded = luaL_newstate();
  luaL_openlibs(pBounded);
  // Comes after luaL_openlibs, which fills the string table with the library's own functions.
  LuaBoundedPatterns::install(pBounded);
  // Backslashes are doubled so that Lua, not C++, reads the escapes: '\\0' reaches the chunk as a
  // backslash and a zero. A start of -3 in 'hello world' means position 9, past the last 'o', so
  // the answer is nil, while -100 is clamped to the beginning and finds the 'o' at 5. The error
  // rows compare messages, and the row with 300 optional items drives the matcher deep.
  const char* const szCalls[] = {
      // find: plain texts, starts, anchors, captures
      "return string.find('hello world', 'o w')",
      "return string.find('hello world', 'o', 6)",
      "return string.find('hello world', 'o', -3)",
      "return string.find('hello world', 'o', -100)",
      "return string.find('hello world', 'o', 100)",
      "return string.find('hello', '', 10)",
      "return string.find('hello', '')",
      "return string.find('a.b', '.', 1, true)",
      "return string.find('a.b', '%.')",
      "return string.find('a+b', '+', 1, true)",
      "return string.find('aaa', 'a-', 2)",
      "return string.find('key = value', '(%w+)%s*=%s*(%w+)')",
      "return string.find('hello', '()ll()')",
      "return string.find('hello', '^h')",
      "return string.find('hello', '^e')",
      "return string.find('hello', 'o$')",
      "return string.find('hel$lo', 'l$l')",
      "return string.find('x\\0y', '\\0', 1, true)",
      "return string.find(12345, 34)",
      "return ('abc'):find('b')",
      // match: classes, sets, repetitions, balance, frontier, back references
      "return string.match('  trim me  ', '^%s*(.-)%s*$')",
      "return string.match('2024-01-15', '(%d+)-(%d+)-(%d+)')",
      "return string.match('ABCdef123_!', '%u+%l+%d+%p*')",
      "return string.match('ABCdef', '%U+')",
      "return string.match('hex: 0x1fA', '0x(%x+)')",
      "return string.match('a,b;c', '[,;]')",
      "return string.match('abc]def', '[]]')",
      "return string.match('a-z', '[a%-z]+')",
      "return string.match('xyz', '[^a-x]+')",
      "return string.match('f(a(b)c)d', '%b()')",
      "return string.match('THE (quick) fox', '%f[%a]%a+')",
      "return string.match('THE (quick) fox', '%f[%a]%a+%f[%A]$')",
      "return string.match('hello hello', '(h%a+) %1')",
      "return string.match('aXb', 'a(.?)b')",
      "return string.match('ab', 'a(.?)b')",
      "return string.match('\\1\\2 \\n', '%c+')",
      "return string.match('a\\0b', 'a%zb')",
      "return string.match('caf\\195\\169', '%a+')",
      "return string.match('hello', '(h)(e)(l)(l)(o)')",
      "return string.match('hello', '()')",
      "return string.match('hello', '.-(l+)(.*)')",
      "return string.match('x', '')",
      // gmatch
      "local t = {} for k, v in string.gmatch('a=1, b=2, c=3', '(%w+)=(%w+)') do t[#t+1] = k .. v end "
      "return table.concat(t, ',')",
      "local t = {} for w in string.gmatch('one two  three', '%a*') do t[#t+1] = '[' .. w .. ']' end "
      "return table.concat(t)",
      "local t = {} for w in string.gmatch('^a^b', '^%a') do t[#t+1] = w end return table.concat(t, ',')",
      "local t = {} for p in string.gmatch('abc', '()') do t[#t+1] = p end return table.concat(t, ',')",
      // gsub: texts, captures, tables, functions, counts, anchors
      "return string.gsub('hello world', 'o', '0')",
      "return string.gsub('hello world', 'o', '0', 1)",
      "return string.gsub('hello world', '(%w+)', '<%1>')",
      "return string.gsub('hello', '', '-')",
      "return string.gsub('abc', '%w', '%0%0')",
      "return string.gsub('abc', '%w', '%%')",
      "return string.gsub('abc', '%w', '%q')",
      "return string.gsub('abc', '^%w', 'X')",
      "return string.gsub('$name is $age', '%$(%w+)', { name = 'Ann', age = 7 })",
      "return string.gsub('$name is $unknown', '%$(%w+)', { name = 'Ann' })",
      "return string.gsub('1 2 3', '%d', function(d) return d * 2 end)",
      "return string.gsub('1 2 3', '%d', function(d) if d == '2' then return false end return 'x' end)",
      "return string.gsub('abc', 'b', 5)",
      "return string.gsub('abc', '()b()', '%1%2')",
      // errors
      "return string.find('a', '%')",
      "return string.find('a', '[a')",
      "return string.find('a', '(a')",
      "return string.find('a', 'a)')",
      "return string.find('a', '%1')",
      "return string.find('a', '%f')",
      "return string.find('a', '%b')",
      "return string.gsub('abc', '(b)', '%2')",
      "return string.gsub('abc', 'b', true)",
      "return string.gsub('abc', 'b', function() return {} end)",
      "return string.find('a', string.rep('(', 33))",
      "return string.find(string.rep('a', 300), string.rep('a?', 300))",
      "return string.find()",
      "return string.gmatch('a')",
  };
  for (const char* szCall : szCalls)
    EXPECT_EQ(outcome(pBounded, szCall), outcome(pPlain, szCall)) << szCall;
  lua_close(pPlain);
  lua_close(pBounded);
}

// Holds a machine with a short call limit and a loaded Mod table, ready for its methods to be
// called by name.
class LuaBoundedPatternsLimits : public ::testing::Test {
protected:
  void SetUp() override {
    LuaVM::Limits limits;
    limits.uCallMilliseconds = 100;
    m_vm.setLimits(limits);
    // The text has no 'b', so the pattern can never match, and the 24 starred items try every way
    // to share out up to 40 letters: about 2.5e17 ways from the first position alone. The methods
    // reach the matcher through find, match as a string method, gsub and the gmatch iterator.
    // server_onRefresh catches the first error with pcall and then loops forever, so the bound
    // must also end a callback that swallowed it.
    ASSERT_TRUE(runScript(m_vm, m_uid,
                          "Mod = {}\n"
                          "local text = string.rep('a', 40)\n"
                          "local pattern = string.rep('a*', 24) .. 'b'\n"
                          "function Mod.server_onFixedUpdate(self) return string.find(text, pattern) end\n"
                          "function Mod.server_onCreate(self) return text:match(pattern) end\n"
                          "function Mod.server_onRefresh(self)\n"
                          "  local ok = pcall(string.gsub, text, pattern, '') while true do end\n"
                          "end\n"
                          "function Mod.server_onDestroy(self)\n"
                          "  for w in string.gmatch(text, pattern) do end\n"
                          "end\n"
                          "function Mod.find(self) return string.find('hello world', 'w(or)') end\n"
                          "return Mod",
                          1));
    // luaL_ref pops the returned Mod table and keeps it alive in the registry, which leaves the
    // stack empty for the later height checks.
    m_iMod = luaL_ref(L, LUA_REGISTRYINDEX);
  }

  double callMod(const char* szName, bool& bOk, int iResults = 0) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_iMod);
    EXPECT_TRUE(m_vm.prepareTableMethodCall(szName, m_uid));
    // The clock starts after the method is prepared, so only the call itself is timed; its results
    // stay on the stack for the caller.
    const auto start = std::chrono::steady_clock::now();
    bOk = m_vm.call(iResults);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  // Declared before the machine, so the capture is built first and destroyed last and covers the
  // machine's whole life. L must likewise follow m_vm, which it is read from.
  LogCapture m_log{LogCapture::Asserts::Apart};
  LuaVM m_vm{kEngineLists, 0};
  lua_State* L = m_vm.getState();
  const Uuid m_uid = testUuid(0x42);
  int m_iMod = -1;
};

TEST_F(LuaBoundedPatternsLimits, ABacktrackingPatternIsEndedByTheTimeBoundAndLogged) {
  for (const char* szName :
       {"server_onFixedUpdate", "server_onCreate", "server_onRefresh", "server_onDestroy"}) {
    SCOPED_TRACE(szName);
    // Without clearing, a message from an earlier method would remain in the capture while this
    // one is checked.
    m_log.clear();
    bool bOk = true;
    const double dSeconds = callMod(szName, bOk);
    EXPECT_FALSE(bOk);
    // Far above the 100 ms limit to allow for slow test machines, yet far below what the pattern
    // would need unbounded.
    EXPECT_LT(dSeconds, 5.0);
    EXPECT_TRUE(m_log.contains(std::string("Script callback '") + szName + "' ran longer than 100 ms"))
        << m_log.all();
    // A call that was cut off must leave neither results nor its error behind.
    EXPECT_EQ(lua_gettop(L), 0);
  }
  // The machine goes on, its patterns answering.
  bool bOk = false;
  // The 'w' stands at 7 and the match ends at 9, so the three results are 7, 9 and the capture
  // "or".
  callMod("find", bOk, 3);
  ASSERT_TRUE(bOk) << m_log.all();
  EXPECT_EQ(lua_tonumber(L, -3), 7.0);
  EXPECT_EQ(lua_tonumber(L, -2), 9.0);
  EXPECT_STREQ(lua_tostring(L, -1), "or");
  lua_settop(L, 0);
}

} // namespace

} // namespace lua_bounded_patterns_test
