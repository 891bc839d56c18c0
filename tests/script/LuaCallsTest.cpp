// Protected calls, their error reports, references, SoftPop and the name hash.
#include "support/ScriptTestSupport.h"

#include "script/LuaCallRecord.h"
#include "script/LuaStackAssert.h"
#include "script/ScriptUtils.h"

#include "scriptapi/ScriptApiKinds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace lua_calls_test {

namespace {

// The engine's own registrations, as the VMs of a game get them.
const LuaRegistrationFn* const kEngineLists[] = {ScriptApi::getEngineRegistrations(), nullptr};

// Members are built in declaration order and destroyed in reverse, so the log capture is already
// listening while the VM starts up and still listening while it shuts down. L is read from m_vm
// and so has to stay declared after it. The VM and stack are new for each test, which is why tests
// can compare lua_gettop with absolute numbers such as 0.
class LuaCallsTest : public ::testing::Test {
protected:
  LogCapture m_log{LogCapture::Asserts::Apart};
  LuaVM m_vm{kEngineLists, 0};
  lua_State* L = m_vm.getState();
  const Uuid m_uid = testUuid(0x31);

  // Returns the first captured line that starts with the traceback header, or an empty string when
  // there is none; rfind with position 0 is a prefix test. Because the first match wins, a test
  // that provokes several errors has to clear m_log between them or it reads an old report.
  std::string traceback() const {
    for (const auto& line : m_log.lines())
      if (line.sText.rfind("----- Lua Error Traceback -----", 0) == 0) return line.sText;
    return std::string();
  }
};

// Each refusal has to leave the VM as it was. The name pushed by hand stands for an outer call
// still in progress: a refused call that popped the name stack would take away an entry it never
// pushed.
TEST_F(LuaCallsTest, CallWithoutPreparedFunctionIsRefused) {
  m_vm.m_vecLastMethodStack.push_back("outer");
  EXPECT_FALSE(m_vm.call(0));
  EXPECT_TRUE(m_log.contains("LuaVM: Attempt to make a lua call with no function set."));
  EXPECT_EQ(m_vm.m_vecLastMethodStack.size(), 1u);
  EXPECT_FALSE(m_vm.prepareGlobalCall("doesNotExist"));
  EXPECT_FALSE(m_vm.prepareMethodCall("x", testUuid(0x99)));
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaCallsTest, ErrorIsReportedWithTheEnteringCallbackNameAndTheEngineGoesOn) {
  ASSERT_TRUE(runScript(m_vm, m_uid,
                        "Obj = {}\n"
                        "function Obj.server_onFixedUpdate(self, dt)\n"
                        "  local x = nil\n"
                        "  return x.field\n"
                        "end\n"
                        "return Obj",
                        1));
  // The table returned by the script is still on the stack and becomes self, so only dt is pushed
  // before the call.
  ASSERT_TRUE(m_vm.prepareTableMethodCall("server_onFixedUpdate", m_uid));
  lua_pushnumber(L, 0.025);
  EXPECT_FALSE(m_vm.call(0));
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_TRUE(m_vm.m_vecLastMethodStack.empty());
  EXPECT_TRUE(m_log.contains("test:4: attempt to index local 'x' (a nil value)")) << m_log.all();
  const std::string sTrace = traceback();
  EXPECT_NE(sTrace.find("'server_onFixedUpdate' (Lua entered on line number: 2)"), std::string::npos)
      << sTrace;
  // Lua writes [string "..."] for a chunk whose name is plain source text; the report has to show
  // the short chunk name instead.
  EXPECT_EQ(sTrace.find("[string \""), std::string::npos) << sTrace;

  // The next call runs normally.
  ASSERT_TRUE(runScript(m_vm, m_uid, "return 1 + 1"));
  EXPECT_EQ(lua_tonumber(L, -1), 2);
  lua_pop(L, 1);
}

// A call prepared from a reference carries its error handler below the function: whatever the
// outcome, the stack ends as the caller left it, plus the results asked for.
TEST_F(LuaCallsTest, ReferencePreparedCallsLeaveTheStackAsTheyFoundIt) {
  ASSERT_TRUE(runScript(m_vm, m_uid,
                        "Obj = {}\n"
                        "function Obj.twice(self, v) return v * 2 end\n"
                        "function Obj.fail(self) error('ref call failed') end\n"
                        "return Obj",
                        1));
  // luaL_ref pops the table, so from here it is reachable for the calls only through iRef.
  const int iRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushnumber(L, 99); // a value of the caller's that must survive every call
  struct Case {
    const char* szMethod;
    int iResults;
    bool bOk;
  };
  // Each method runs with and without a requested result, because the cleanup differs: success
  // leaves exactly the results asked for, while a failure leaves none even when one was requested.
  const Case cases[] = {{"twice", 1, true}, {"twice", 0, true}, {"fail", 0, false}, {"fail", 1, false}};
  for (const Case& c : cases) {
    m_log.clear();
    ASSERT_TRUE(m_vm.prepareRefMethodCall(c.szMethod, iRef, m_uid)) << c.szMethod;
    // Self comes from the reference, so this is the only argument pushed by hand. twice turns 21
    // into 42; fail takes no second parameter and Lua drops the value.
    lua_pushnumber(L, 21);
    EXPECT_EQ(m_vm.call(c.iResults), c.bOk) << c.szMethod;
    // The 1 is the caller's 99. twice with one result gives a top of 2, twice with none gives 1,
    // and fail gives 1 for either request. An error handler left below the function would show up
    // here as one more.
    const int iExpectedTop = 1 + (c.bOk ? c.iResults : 0);
    ASSERT_EQ(lua_gettop(L), iExpectedTop) << c.szMethod << " " << c.iResults;
    if (c.bOk && c.iResults == 1) {
      EXPECT_EQ(lua_tonumber(L, -1), 42);
    }
    if (!c.bOk) {
      EXPECT_NE(traceback().find("'fail' (Lua entered on line number: 3)"), std::string::npos);
    }
    // Drops the result, if there was one, so that the next case again starts with only the 99 on
    // the stack.
    lua_settop(L, 1);
    EXPECT_EQ(lua_tonumber(L, 1), 99);
    EXPECT_TRUE(m_vm.m_vecLastMethodStack.empty());
  }
  // A method that is not there leaves nothing behind; a prepared call given up is forgotten.
  EXPECT_FALSE(m_vm.prepareRefMethodCall("missing", iRef, m_uid));
  EXPECT_EQ(lua_gettop(L), 1);
  ASSERT_TRUE(m_vm.prepareRefMethodCall("twice", iRef, m_uid));
  // Giving up a prepared call takes two steps: the caller cuts the stack back itself, then
  // abandonPreparedCall clears the VM's record of it. The refused call further down shows that no
  // prepared function remains.
  lua_settop(L, 1);
  m_vm.abandonPreparedCall();
  EXPECT_TRUE(m_vm.m_vecLastMethodStack.empty());
  EXPECT_FALSE(m_vm.call(0));
  luaL_unref(L, LUA_REGISTRYINDEX, iRef);
}

// Callback names are kept as Lua strings between calls; each call still looks the method up
// through the instance and its class, so a method replaced between two calls is the one run.
TEST_F(LuaCallsTest, CallbackCallsLookTheMethodUpAgainEveryCall) {
  // One pointer is used for every call, so the later runs go through the kept string for this
  // address and not through a new one.
  static const char* const kName = "server_onReset";
  ASSERT_TRUE(runScript(m_vm, m_uid,
                        "Cls = class()\n"
                        "function Cls.server_onReset(self) return 'class' end\n"
                        "return Cls()",
                        1));
  const int iRef = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushnumber(L, 99);
  // Runs the callback once and pops its result, so the stack is level again between runs. The
  // bracketed texts keep a refused preparation, a failed call and a result that is not text apart
  // from each other.
  auto run = [&]() -> std::string {
    if (!m_vm.prepareRefCallbackCall(kName, iRef, m_uid)) return "<not prepared>";
    if (!m_vm.call(1)) return "<failed>";
    std::string sOut = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<no text>";
    lua_pop(L, 1);
    return sOut;
  };
  EXPECT_EQ(run(), "class");
  EXPECT_EQ(run(), "class");
  // Puts the instance on the stack first; the script then leaves its function above it, and
  // setfield at -2 stores that function in the instance, where it hides the class method.
  lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
  ASSERT_TRUE(runScript(m_vm, m_uid, "return function(self) return 'own' end", 1));
  lua_setfield(L, -2, kName);
  lua_pop(L, 1);
  EXPECT_EQ(run(), "own");
  lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
  // Assigning nil removes the instance's own field, so the lookup falls through to the class
  // again.
  lua_pushnil(L);
  lua_setfield(L, -2, kName);
  lua_pop(L, 1);
  EXPECT_EQ(run(), "class");
  // With the method gone from the class as well, preparation has to fail even though the name
  // itself is still kept from the earlier runs.
  ASSERT_TRUE(runScript(m_vm, m_uid, "Cls.server_onReset = nil return true", 1));
  lua_pop(L, 1);
  EXPECT_EQ(run(), "<not prepared>");
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(lua_tonumber(L, 1), 99);
  // A reference to something other than a table is refused without touching the stack.
  lua_pushnumber(L, 5);
  const int iNumberRef = luaL_ref(L, LUA_REGISTRYINDEX);
  EXPECT_FALSE(m_vm.prepareRefCallbackCall(kName, iNumberRef, m_uid));
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_TRUE(m_vm.m_vecLastMethodStack.empty());
  luaL_unref(L, LUA_REGISTRYINDEX, iNumberRef);
  luaL_unref(L, LUA_REGISTRYINDEX, iRef);
}

// The kept names are found by the text's address in a small table: two names whose addresses share
// a place there (4 KiB apart shares it for any table of up to 512 places) still run their own methods.
TEST_F(LuaCallsTest, CallbackNamesThatShareAKeptPlaceRunTheirOwnMethods) {
  // The distance between the two names is what matters here, so both live in one buffer; separate
  // string literals would lie wherever the compiler put them.
  alignas(8) static char s_arrNames[8192] = {};
  char* const szA = s_arrNames;
  char* const szB = s_arrNames + 4096;
  std::strcpy(szA, "server_onFirst");
  std::strcpy(szB, "server_onSecond");
  ASSERT_TRUE(runScript(m_vm, m_uid,
                        "Cls = class()\n"
                        "function Cls.server_onFirst(self) return 'first' end\n"
                        "function Cls.server_onSecond(self) return 'second' end\n"
                        "return Cls()",
                        1));
  const int iRef = luaL_ref(L, LUA_REGISTRYINDEX);
  auto run = [&](const char* szName) -> std::string {
    if (!m_vm.prepareRefCallbackCall(szName, iRef, m_uid)) return "<not prepared>";
    if (!m_vm.call(1)) return "<failed>";
    std::string sOut = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<no text>";
    lua_pop(L, 1);
    return sOut;
  };
  // The names alternate so that each run finds the shared place last used by the other name. A
  // lookup that trusted the place without comparing addresses would return "first" for szB.
  EXPECT_EQ(run(szA), "first");
  EXPECT_EQ(run(szB), "second");
  EXPECT_EQ(run(szA), "first");
  EXPECT_EQ(run(szB), "second");
  EXPECT_EQ(lua_gettop(L), 0);
  luaL_unref(L, LUA_REGISTRYINDEX, iRef);
}

// The VM arrives as a light userdata in upvalue 1, bound when the closure is made. The inner call
// fails, but its failure is not raised again as a Lua error, so the function returns normally and
// the outer Lua method carries on.
int callInner(lua_State* L) {
  LuaVM* pVM = static_cast<LuaVM*>(lua_touserdata(L, lua_upvalueindex(1)));
  lua_getfield(L, LUA_GLOBALSINDEX, "Inner");
  pVM->prepareTableMethodCall("client_onInner", UidNil);
  pVM->call(0);
  return 0;
}

TEST_F(LuaCallsTest, NestedCallsNameEachEntryPoint) {
  lua_pushlightuserdata(L, &m_vm);
  lua_pushcclosure(L, callInner, 1);
  lua_setfield(L, LUA_GLOBALSINDEX, "callInner");
  const char* szCode = "Inner = {}\n"
                       "function Inner.client_onInner(self)\n"
                       "  error('inner failed')\n"
                       "end\n"
                       "Outer = {}\n"
                       "function Outer.server_onOuter(self)\n"
                       "  callInner()\n"
                       "end\n";
  // Loaded and run directly, the chunk has the global table as its environment. Inner and Outer
  // therefore land where callInner and the test look them up, and the chunk itself can see
  // callInner.
  ASSERT_EQ(luaL_loadbuffer(L, szCode, std::strlen(szCode), "nested"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
  lua_getfield(L, LUA_GLOBALSINDEX, "Outer");
  ASSERT_TRUE(m_vm.prepareTableMethodCall("server_onOuter", UidNil));
  EXPECT_TRUE(m_vm.call(0)); // the inner failure is contained in the inner call
  const std::string sTrace = traceback();
  EXPECT_NE(sTrace.find("'client_onInner' (Lua entered on line number: 2)"), std::string::npos) << sTrace;
  EXPECT_NE(sTrace.find("'server_onOuter' (Lua entered on line number: 6)"), std::string::npos) << sTrace;
  // The innermost entry is printed first, so the inner callback has to appear before the one that
  // led to it.
  EXPECT_LT(sTrace.find("client_onInner"), sTrace.find("server_onOuter"));
}

// An error value that is a table carries neither a message nor a position, so the report has to
// supply a text of its own and still add the traceback.
TEST_F(LuaCallsTest, NonTextErrorValuesAreStillReported) {
  ASSERT_FALSE(runScript(m_vm, m_uid, "error({ code = 3 })"));
  EXPECT_TRUE(m_log.contains("(error object is a table value)"));
  EXPECT_FALSE(traceback().empty());
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaCallsTest, SoftPopConvertsOrFallsBack) {
  struct Case {
    const char* szValue;
    int iExpected;
    const char* szLog;
  };
  // The fallback 7 differs from the number 12, so the result shows which path was taken. The
  // string '12' is the telling case: Lua's own conversion would accept it, but SoftPop goes by the
  // actual type and falls back.
  const Case intCases[] = {{"12", 12, nullptr},
                           {"'12'", 7, "SoftPop expected integer, got string"},
                           {"nil", 7, "SoftPop expected integer, got nil"}};
  for (const Case& c : intCases) {
    m_log.clear();
    ASSERT_EQ(luaL_dostring(L, (std::string("return ") + c.szValue).c_str()), 0);
    EXPECT_EQ(m_vm.SoftPop<int>(7), c.iExpected) << c.szValue;
    EXPECT_EQ(c.szLog ? m_log.count(c.szLog) : m_log.errorCount(), c.szLog ? 1u : 0u) << c.szValue;
    // The value is popped even when its type is wrong; otherwise each bad value would shift the
    // stack for the code that follows.
    EXPECT_EQ(lua_gettop(L), 0);
  }
  lua_pushnumber(L, 1);
  EXPECT_TRUE(m_vm.SoftPop<bool>(true));
  EXPECT_TRUE(m_log.contains("SoftPop expected boolean, got number"));
  // 1e39 is a valid Lua number but lies above the float maximum of about 3.4e38. The type is
  // right, so the fallback 5 is not used: the value that is not finite becomes 0.
  lua_pushnumber(L, 1e39);
  EXPECT_EQ(m_vm.SoftPop<float>(5.0f), 0.0f);
  EXPECT_TRUE(m_log.contains("finite number expected, got "));
  lua_pushnumber(L, 3);
  EXPECT_STREQ(m_vm.SoftPopString(), "");
  EXPECT_TRUE(m_log.contains("SoftPop expected string, got number"));
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaCallsTest, DumpStackPrintsEveryEntry) {
  LuaVM::dumpStack(L);
  EXPECT_TRUE(m_log.contains("---- Lua Stack ----\n<Empty>"));
  lua_pushstring(L, "text");
  ASSERT_EQ(luaL_dostring(L, "return {1, 'a'}"), 0);
  // Clearing here makes the next check see only the second dump. In that dump a string directly on
  // the stack is printed bare, while one inside a table is quoted.
  m_log.clear();
  LuaVM::dumpStack(L);
  EXPECT_TRUE(m_log.contains("---- Lua Stack ----\n<1>:\ttext \n<2>:\t{1, \"a\"}")) << m_log.all();
  lua_settop(L, 0);
}

TEST_F(LuaCallsTest, PrintedValues) {
  // Keys that simply count up from 1 are left out, while a lone key 3 is written in brackets.
  // Numbers keep six significant digits, so 3.14159265 prints as 3.14159.
  const std::pair<const char*, const char*> cases[] = {
      {"{1, 'a'}", "{1, \"a\"}"},
      {"{name = 'x'}", "{name = \"x\"}"},
      {"{[3] = true}", "{[3] = true}"},
      {"3.14159265", "3.14159"},
      {"1e20", "1e+20"},
  };
  for (const auto& [szValue, szPrinted] : cases) {
    ASSERT_EQ(luaL_dostring(L, (std::string("return ") + szValue).c_str()), 0);
    std::ostringstream out;
    ScriptUtils::printValue(L, out, -1);
    EXPECT_EQ(out.str(), szPrinted);
    lua_pop(L, 1);
  }
  // The table contains itself, so printing must not follow the inner reference without end; it
  // appears as the word table.
  ASSERT_EQ(luaL_dostring(L, "local t = {} t[1] = t return t"), 0);
  std::ostringstream out;
  ScriptUtils::printValue(L, out, -1);
  EXPECT_EQ(out.str(), "{table}");
  lua_pop(L, 1);
}

TEST_F(LuaCallsTest, WeakReferencesGoStaleWhenTheValueIsCollected) {
  ASSERT_EQ(luaL_dostring(L, "return {}"), 0);
  const WeakScriptRef ref = m_vm.makeWeakRef();
  // makeWeakRef leaves the value on the stack. This pop removes the last strong reference, without
  // which the full collection below could not free the table.
  lua_pop(L, 1);
  EXPECT_GT(ref.iRef, 0);
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_TRUE(m_vm.isWeakRefStale(ref));
  m_vm.pushWeakRef(ref.iRef);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
}

// A late release has three visible states: queued and not yet reported as released, reported as
// released while the registry still holds the value, and finally freed. Code that still uses the
// number during the first update therefore finds its table.
TEST_F(LuaCallsTest, RegistryReferencesAreReleasedTwoUpdatesLate) {
  ASSERT_EQ(luaL_dostring(L, "return {}"), 0);
  const int iRef = luaL_ref(L, LUA_REGISTRYINDEX);
  EXPECT_FALSE(m_vm.isRefReleased(iRef));
  m_vm.releaseRefLate(iRef);
  EXPECT_FALSE(m_vm.isRefReleased(iRef));
  m_vm.releasePendingRefs();
  EXPECT_TRUE(m_vm.isRefReleased(iRef));
  lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
  EXPECT_TRUE(lua_istable(L, -1)); // still held during the first update
  lua_pop(L, 1);
  m_vm.releasePendingRefs();
  EXPECT_TRUE(m_vm.isRefReleased(iRef));
  lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
  // After luaL_unref the slot may hold a number from the registry's free list instead of nil, so
  // the check is only that the table is gone.
  EXPECT_FALSE(lua_istable(L, -1));
  lua_pop(L, 1);
}

TEST_F(LuaCallsTest, StackGuardReportsImbalance) {
  {
    // The guard notes the top of 0 and compares it when it is destroyed. The inner braces force
    // that to happen before the log is checked.
    LuaStackAssert guard(L, 0, "Guarded.cpp", 12);
    lua_pushnil(L);
  }
  EXPECT_TRUE(m_log.contains("LUA_STACK_ASSERT: Lua stack top was: 0 is now: 1. Guarded.cpp:12"));
  lua_settop(L, 0);
}

TEST(LuaNameHashTest, MatchesTheEngineHashes) {
  EXPECT_EQ(luaNameHash(""), 0u);
  EXPECT_EQ(luaNameHash("client_onCreate"), 0xde814190f8ccf667ull);
  EXPECT_EQ(luaNameHash("client_onDestroy"), 0xc8fedf09d8891969ull);
  EXPECT_EQ(LuaBaseCallbacks::client_onCreate.uHash, 0xde814190f8ccf667ull);
  // Bytes above 127 count as negative.
  EXPECT_EQ(luaNameHash("\xff"), static_cast<uint64_t>(-1));
  // The hash starts at 0 and, for each byte, multiplies by 101 and adds the signed byte: 'a' gives
  // 97, then 97 * 101 - 128 = 9669.
  EXPECT_EQ(luaNameHash("a\x80"), 97u * 101u - 128u);
  // Every descriptor carries the hash of its name, and server_ names carry the server flag.
  for (uint8_t uClass = 1; uClass < LuaScriptClassId::kCount; ++uClass) {
    // Each class table ends with an entry whose szName is null, so a table without that entry
    // would send this loop past its end.
    for (const LuaCallbackDescriptor* pDesc = LuaClassCallbacks::getTable(uClass); pDesc->szName; ++pDesc) {
      EXPECT_EQ(pDesc->uHash, luaNameHash(pDesc->szName)) << pDesc->szName;
      EXPECT_EQ(pDesc->uServerFlag, std::string(pDesc->szName).rfind("server_", 0) == 0 ? 1u : 0u)
          << pDesc->szName;
      EXPECT_NE(pDesc->fnDispatch, nullptr) << pDesc->szName;
      EXPECT_EQ(pDesc->uClassId, uClass);
    }
  }
  EXPECT_EQ(LuaScriptClassId::getName(9), "ScriptableObject");
  EXPECT_EQ(LuaScriptClassId::getName(12), "INVALID_SCRIPT_CLASS(12)");
}

} // namespace

} // namespace lua_calls_test
