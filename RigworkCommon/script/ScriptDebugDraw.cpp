#include "script/ScriptDebugDraw.h"

#include "script/LuaStackAssert.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"

#include <lua.hpp>

namespace {

using ScriptApi::checkArgumentRange;
using ScriptApi::checkString;

// A userdata of the kind, or nil when bOptional.
void checkKind(lua_State* L, int iIndex, const char* szKind, bool bOptional) {
  if (bOptional && lua_isnoneornil(L, iIndex)) return;
  luaL_checkudata(L, iIndex, szKind);
}

void checkOptionalFinite(lua_State* L, int iIndex) {
  if (!lua_isnoneornil(L, iIndex)) ScriptApi::checkFiniteNumber(L, iIndex);
}

// addArrow(name, start, end?, colour?)
int luaAddArrow(lua_State* L) {
  checkArgumentRange(L, 2, 4);
  checkString(L, 1);
  checkKind(L, 2, "Vec3", false);
  checkKind(L, 3, "Vec3", true);
  checkKind(L, 4, "Color", true);
  return 0;
}

// addSphere(name, centre, radius?, colour?)
int luaAddSphere(lua_State* L) {
  checkArgumentRange(L, 2, 4);
  checkString(L, 1);
  checkKind(L, 2, "Vec3", false);
  checkOptionalFinite(L, 3);
  checkKind(L, 4, "Color", true);
  return 0;
}

// addTransform(name, position, rotation, size?)
int luaAddTransform(lua_State* L) {
  checkArgumentRange(L, 3, 4);
  checkString(L, 1);
  checkKind(L, 2, "Vec3", false);
  checkKind(L, 3, "Quat", false);
  checkOptionalFinite(L, 4);
  return 0;
}

// removeArrow / removeSphere / removeTransform(name)
int luaRemove(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  checkString(L, 1);
  return 0;
}

// clear(name?)
int luaClear(lua_State* L) {
  checkArgumentRange(L, 0, 1);
  if (!lua_isnoneornil(L, 1)) checkString(L, 1);
  return 0;
}

} // namespace

namespace ScriptApi {

bool registerDebugDrawNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {{"addArrow", luaAddArrow},
                                        {"removeArrow", luaRemove},
                                        {"addSphere", luaAddSphere},
                                        {"removeSphere", luaRemove},
                                        {"addTransform", luaAddTransform},
                                        {"removeTransform", luaRemove},
                                        {"clear", luaClear},
                                        {nullptr, nullptr}};
  vm.registerFunctions("bv.debugDraw", kFunctions);
  return true;
}

} // namespace ScriptApi
