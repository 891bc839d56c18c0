// Argument checks of the bindings and JSON conversion.
#include "support/ScriptTestSupport.h"

#include "script/LuaUserdataType.h"
#include "script/ScriptApi.h"
#include "script/ScriptUtils.h"

#include "scriptapi/ScriptApiKinds.h"

#include <gtest/gtest.h>
#include <json/json.h>

namespace script_api_test {

namespace {

// The engine's own registrations, as the VMs of a game get them.
const LuaRegistrationFn* const kEngineLists[] = {ScriptApi::getEngineRegistrations(), nullptr};

// Calls one check on the arguments a Lua expression list gives; the error text or "" on success.
using Check = int (*)(lua_State*);
// Registers the check as a global and calls it through pcall, so a raised error comes back as text
// instead of ending the test. The arguments are pasted in as Lua source: "1, 2" gives pcall(check,
// 1, 2). An empty list also leaves out the comma, so the check gets no argument at all, which is
// not the same as nil.
std::string runCheck(LuaVM& vm, Check check, const std::string& sArguments) {
  lua_State* L = vm.getState();
  lua_pushcfunction(L, check);
  lua_setfield(L, LUA_GLOBALSINDEX, "check");
  const std::string sCode = "local ok, e = pcall(check" +
                            (sArguments.empty() ? std::string() : ", " + sArguments) +
                            ") return ok and '' or e";
  EXPECT_EQ(luaL_dostring(L, sCode.c_str()), 0);
  // The text is copied before the stack is cleared, because Lua owns the string and may free it
  // afterwards. An error value that is no string gives "?".
  std::string sOut = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
  lua_settop(L, 0);
  return sOut;
}

int checkStringAt1(lua_State* L) {
  ScriptApi::checkString(L, 1);
  return 0;
}
int checkNumberAt1(lua_State* L) {
  ScriptApi::checkFiniteNumber(L, 1);
  return 0;
}
int checkBooleanAt1(lua_State* L) {
  ScriptApi::checkBoolean(L, 1);
  return 0;
}
int optBooleanAt1(lua_State* L) {
  // Passes true as the default for an absent argument. A value of the wrong type is still an
  // error, as the row with 1 shows.
  lua_pushboolean(L, ScriptApi::optBoolean(L, 1, true));
  return 1;
}
int checkRange2To3(lua_State* L) {
  ScriptApi::checkArgumentRange(L, 2, 3);
  return 0;
}
int checkCount1(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  return 0;
}

// Makes a userdata that has the registered Uuid metatable, so an error can name its type. The 16
// bytes are not filled in; the row using it expects only the name.
int makeUuid(lua_State* L) {
  lua_newuserdata(L, 16);
  luaL_getmetatable(L, "Uuid");
  lua_setmetatable(L, -2);
  return 1;
}
// With no metatable there is no type name to find, so the error must fall back to "<Unknown
// userdata>".
int makeUnknown(lua_State* L) {
  lua_newuserdata(L, 4);
  return 1;
}

TEST(ScriptApiTest, ChecksNameWhatWasExpectedAndWhatCame) {
  LogCapture log{LogCapture::Asserts::Apart};
  LuaVM vm(kEngineLists, 0);
  lua_register(vm.getState(), "makeUuid", makeUuid);
  lua_register(vm.getState(), "makeUnknown", makeUnknown);
  struct Case {
    Check check;
    const char* szArguments;
    const char* szError; // "" when the check passes
  };
  // The checks are stricter than Lua's own conversions: 5 is no string and '5' is no number. 1e39
  // is finite as a double but beyond the largest float, about 3.4e38, so it counts as not finite.
  // For checkBoolean a nil that is passed is accepted, while a missing argument is not.
  const Case cases[] = {
      {checkStringAt1, "'text'", ""},
      {checkStringAt1, "5", "string expected, got number"},
      {checkNumberAt1, "'5'", "number expected, got string"},
      {checkNumberAt1, "3.5", ""},
      {checkNumberAt1, "1e39", "finite number expected, got 1e+39"},
      {checkNumberAt1, "makeUuid()", "number expected, got Uuid"},
      {checkNumberAt1, "makeUnknown()", "number expected, got <Unknown userdata>"},
      {checkBooleanAt1, "nil", ""},
      {checkBooleanAt1, "", "boolean expected, got no value"},
      {checkBooleanAt1, "1", "boolean expected, got number"},
      {optBooleanAt1, "", ""},
      {optBooleanAt1, "1", "boolean expected, got number"},
      {checkRange2To3, "1, 2", ""},
      {checkRange2To3, "1, 2, 3, 4", "Expected at most 3 arguments (got 4)"},
      {checkRange2To3, "1", "Expected at least 2 arguments (got 1)"},
      {checkCount1, "1, 2", "Expected 1 arguments (got 2)"},
  };
  for (const Case& c : cases) {
    const std::string sError = runCheck(vm, c.check, c.szArguments);
    // Passing rows must give exactly "". Failing rows are searched for the expected part only, so
    // any text Lua puts around it does not matter.
    if (*c.szError == 0)
      EXPECT_EQ(sError, "") << c.szArguments;
    else
      EXPECT_NE(sError.find(c.szError), std::string::npos) << c.szArguments << " -> " << sError;
  }
}

TEST(ScriptUtilsTest, JsonConversionsBothWays) {
  LuaVM vm(kEngineLists, 0);
  lua_State* L = vm.getState();
  Json::Value value;
  value["b"] = 2;
  value["a"].append(true);
  value["a"].append(Json::Value());
  ScriptUtils::pushJson(L, value);
  lua_setfield(L, LUA_GLOBALSINDEX, "v");
  // JSON element 0 becomes Lua index 1, and the JSON null in second place reads as nil.
  ASSERT_EQ(luaL_dostring(L, "return v.b == 2 and v.a[1] == true and v.a[2] == nil"), 0);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_settop(L, 0);

  LogCapture log{LogCapture::Asserts::Apart};
  // Numbers come out as doubles, hence 10.0. An empty table gives null, as nothing in it tells
  // array from object. A field that cannot be converted, such as the userdata from newproxy() or a
  // table's reference to itself, is left out and its neighbours are kept.
  const std::pair<const char*, const char*> cases[] = {
      {"{10, 20}", "[10.0,20.0]"},
      {"{x = 1}", "{\"x\":1.0}"},
      {"{}", "null"},
      {"{pos = newproxy(), name = 'n'}", "{\"name\":\"n\"}"},
      {"(function() local t = {} t.self = t t.k = 1 return t end)()", "{\"k\":1.0}"},
  };
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  for (const auto& [szLua, szJson] : cases) {
    ASSERT_EQ(luaL_dostring(L, (std::string("return ") + szLua).c_str()), 0);
    Json::Value out;
    ScriptUtils::toJson(L, out, -1);
    EXPECT_EQ(Json::writeString(builder, out), szJson) << szLua;
    lua_settop(L, 0);
  }
  // Keys 3 and 1 become an array in traversal order, whichever that is.
  ASSERT_EQ(luaL_dostring(L, "return {[3] = 'c', [1] = 'a'}"), 0);
  Json::Value out;
  ScriptUtils::toJson(L, out, -1);
  EXPECT_TRUE(out.isArray());
  // The gap at key 2 is not filled with null: two entries give a size of 2, not 3.
  EXPECT_EQ(out.size(), 2u);
}

} // namespace

} // namespace script_api_test
