/*
 * Gives a fresh VM its engine-wide globals and the common bv members. registerCommonBase must come
 * first: it assigns a new empty bv table, so running it later would drop what registerCommonBv had
 * added. The functions that need their VM find it from the lua_State they are called with, and the
 * host flag is shared by all VMs of the process.
 */
#include "script/LuaBaseLibrary.h"

#include "core/Log.h"
#include "script/LuaManager.h"
#include "script/LuaStackAssert.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"
#include "script/ScriptUtils.h"

#include <lua.hpp>

#include <atomic>
#include <sstream>

namespace {

// Atomic, so setHostFlag may run on one thread while another reads the flag in pushIsHost.
std::atomic<bool> s_bHost{false};

// Engine Lua helpers, defined in the real global table so that they may use what scripts cannot.
constexpr const char* kBaseLua = R"LUA(
function class(base)
  local c = {}
  if base ~= nil then
    for k, v in pairs(base) do c[k] = v end
  end
  c.__index = c
  return setmetatable(c, { __call = function(cls) return setmetatable({}, cls) end })
end

-- Points an existing instance at the code of a freshly made one (hot reload).
function overloadMetaMethods(from, to)
  setmetatable(to, getmetatable(from))
end

function cleanTable(t)
  for k in next, t do rawset(t, k, nil) end
end
)LUA";

// Joins all arguments with single spaces into one log entry; developer mode decides which log flag
// it carries.
int luaPrint(lua_State* L) {
  std::ostringstream out;
  const int iTop = lua_gettop(L);
  for (int i = 1; i <= iTop; ++i) {
    if (i > 1) out << ' ';
    ScriptUtils::printValue(L, out, i);
  }
  UTILS::logText(out.str(), UTILS::LogColour::Done, g_bDevMode ? UTILS::LogFlag::Lua : UTILS::LogFlag::Print);
  return 0;
}

// The file's results are not passed back to the script, and without a VM for this state the call
// does nothing.
int luaDofile(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const std::string sPath = ScriptApi::checkString(L, 1);
  LuaVM* pVM = ScriptApi::getVM(L);
  if (pVM) pVM->doFile(sPath, pVM->m_uidEnvironment);
  return 0;
}

// No count check: no argument is the runtime's "no value".
int luaType(lua_State* L) {
  lua_pushstring(L, ScriptApi::typeNameOf(L, 1));
  return 1;
}

int luaIsServerMode(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 0);
  lua_pushboolean(L, ScriptApi::isServerCallback());
  return 1;
}

// nil gives false, a registered kind is asked through its own exists function, and anything else
// raises an error instead of returning false.
int luaExists(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const int iType = lua_type(L, 1);
  if (iType == LUA_TNIL) {
    lua_pushboolean(L, 0);
    return 1;
  }
  LuaVM* pVM = ScriptApi::getVM(L);
  // Values without a metatable are no registered kind; a metatable without a kind id (strings,
  // class instances) fails the id read like any integer argument.
  if (!lua_getmetatable(L, 1)) return luaL_error(L, "Unknown userdata received");
  lua_getfield(L, -1, "__typeid");
  if (lua_type(L, -1) != LUA_TNUMBER)
    return luaL_argerror(L, 1, lua_pushfstring(L, "number expected, got %s", luaL_typename(L, -1)));
  const int32_t iTypeId = static_cast<int32_t>(lua_tointeger(L, -1));
  // Drops the id and the metatable so that the kind's exists function finds just the argument on
  // the stack, at index 1.
  lua_pop(L, 2);
  const LuaUserdataType* pType = pVM ? pVM->getUserdataTypeName(iTypeId) : nullptr;
  if (!pType) return luaL_error(L, "Unknown userdata received");
  if (!pType->exists) return luaL_error(L, "Failed exists check: '%s'", pType->name);
  lua_pushboolean(L, pType->exists(L));
  return 1;
}

} // namespace

namespace LuaBaseLibrary {

void setHostFlag(bool bHost) { s_bHost = bHost; }

bool registerCommonBase(LuaVM& vm) {
  lua_State* L = vm.getState();
  RW_LUA_STACK_ASSERT(L, 0);
  lua_newtable(L);
  lua_setfield(L, LUA_GLOBALSINDEX, "bv");
  lua_register(L, "print", luaPrint);
  lua_register(L, "dofile", luaDofile);
  lua_register(L, "type", luaType);
  // A compile error and a run error both leave one message on the stack, popped below so that the
  // stack check holds.
  if (luaL_loadstring(L, kBaseLua) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    RW_LOG_ERROR("LuaVM: failed to define the base functions: ", lua_tostring(L, -1));
    lua_pop(L, 1);
    return false;
  }
  return true;
}

void pushVersion(lua_State* L) { lua_pushstring(L, RIGWORK_VERSION_STRING); }
void pushIsHost(lua_State* L) { lua_pushboolean(L, s_bHost.load()); }

bool registerCommonBv(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  static const LuaConstant kConstants[] = {
      {"version", pushVersion}, {"isHost", pushIsHost}, {nullptr, nullptr}};
  vm.registerConstants("bv", kConstants);
  static const luaL_Reg kFunctions[] = {
      {"isServerMode", luaIsServerMode}, {"exists", luaExists}, {nullptr, nullptr}};
  vm.registerFunctions("bv", kFunctions);
  return true;
}

} // namespace LuaBaseLibrary
