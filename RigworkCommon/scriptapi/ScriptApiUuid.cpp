// bv.uuid and the method and operators of Uuid values.
#include "scriptapi/ScriptApiValues.h"

#include "core/Uuid.h"
#include "script/LuaStackAssert.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"

#include <lua.hpp>

#include <cstring>
#include <exception>

namespace {

using namespace ScriptApi;

// Lets scripts create, test, compare and print Uuid values. The creating functions end in one push
// helper that wraps an id as a Lua value, and the others read their operand back with checkUuid.
// Bad text and a failed random generation are raised as Lua errors rather than returned.
int push(lua_State* L, const Uuid& uid) {
  pushUuid(L, uid);
  return 1;
}

// Shared by new() without arguments and generateRandom(). The exception is caught here because it
// must not travel through Lua's own call frames.
int generateRandomOrRaise(lua_State* L) {
  Uuid uid;
  try {
    uid = Uuid::generateRandom();
  } catch (const std::exception& e) {
    return luaL_error(L, "Failed to generate a random uuid: %s", e.what());
  }
  return push(L, uid);
}

// No argument gives a random id, empty text the nil id, and other text must parse or the call
// raises an error.
int luaNew(lua_State* L) {
  checkArgumentRange(L, 0, 1);
  if (lua_gettop(L) == 0) return generateRandomOrRaise(L);
  size_t uLength = 0;
  checkString(L, 1);
  // Read again for the length, so that text with an embedded zero byte reaches the parser whole
  // instead of ending at that byte.
  const char* szText = lua_tolstring(L, 1, &uLength);
  const std::string_view text(szText, uLength);
  if (text.empty()) return push(L, UidNil);
  Uuid uid;
  if (!Uuid::tryParse(text, uid)) return luaL_error(L, "invalid uuid '%s'!", szText);
  return push(L, uid);
}
int luaGetNil(lua_State* L) {
  checkArgumentCount(L, 0);
  return push(L, UidNil);
}
int luaGenerateRandom(lua_State* L) {
  checkArgumentCount(L, 0);
  return generateRandomOrRaise(L);
}
int luaGenerateNamed(lua_State* L) {
  checkArgumentCount(L, 2);
  const Uuid nameSpace = checkUuid(L, 1);
  checkString(L, 2);
  size_t uLength = 0;
  const char* szName = lua_tolstring(L, 2, &uLength);
  return push(L, Uuid::generateNamed(nameSpace, std::string_view(szName, uLength)));
}
int luaIsNil(lua_State* L) {
  checkArgumentCount(L, 1);
  // A Lua nil counts as a nil id. It is tested first because the short circuit keeps it from
  // checkUuid, which expects a Uuid.
  lua_pushboolean(L, lua_isnil(L, 1) || checkUuid(L, 1).isNil());
  return 1;
}
int luaEq(lua_State* L) {
  checkArgumentCount(L, 2);
  // Lua consults __eq only for two userdata or two tables, so comparing an id with nil or a string
  // is false without coming here.
  lua_pushboolean(L, checkUuid(L, 1) == checkUuid(L, 2));
  return 1;
}
int luaToString(lua_State* L) {
  checkArgumentCount(L, 1);
  // lua_pushstring copies the text, so the temporary string may die at the end of this statement.
  lua_pushstring(L, checkUuid(L, 1).toString().c_str());
  return 1;
}

// The same function is also in the namespace table, so id:isNil() and bv.uuid.isNil(id) run the
// same code.
const luaL_Reg kMethods[] = {{"isNil", luaIsNil}, {nullptr, nullptr}};
const luaL_Reg kMetaMethods[] = {{"__eq", luaEq},
                                 {"__tostring", luaToString},
                                 {"__index", plainIndex},
                                 {"__newindex", plainNewIndex},
                                 {nullptr, nullptr}};
const luaL_Reg kFunctions[] = {{"new", luaNew},
                               {"getNil", luaGetNil},
                               {"generateRandom", luaGenerateRandom},
                               {"generateNamed", luaGenerateNamed},
                               {"isNil", luaIsNil},
                               {nullptr, nullptr}};

} // namespace

namespace ScriptApi {

bool registerUuidNamespace(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.addTypeFunctions(LuaUserdataTypeId::Uuid, kMethods, kMetaMethods);
  vm.registerFunctions("bv.uuid", kFunctions);
  return true;
}

} // namespace ScriptApi
