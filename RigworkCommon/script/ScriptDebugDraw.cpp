#include "script/ScriptDebugDraw.h"

#include "script/LuaStackAssert.h"
#include "script/LuaVM.h"
#include "script/ScriptApi.h"

#include <lua.hpp>

namespace {

using ScriptApi::checkArgumentRange;
using ScriptApi::DebugDrawTarget;

// The target of the VM whose function runs: the functions' one upvalue, a light userdata, null in
// the VMs that only check.
const DebugDrawTarget* targetOf(lua_State* L) {
  return static_cast<const DebugDrawTarget*>(lua_touserdata(L, lua_upvalueindex(1)));
}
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
  if (const DebugDrawTarget* pTarget = targetOf(L)) {
    // Without an end the arrow stands a metre up from its start, a marker over the point.
    const Vec3 start = ScriptApi::checkVec3(L, 2);
    const Vec3 end = lua_isnoneornil(L, 3) ? start + Vec3(0.0f, 0.0f, 1.0f) : ScriptApi::checkVec3(L, 3);
    pTarget->fnSetArrow(lua_tostring(L, 1), start, end,
                        lua_isnoneornil(L, 4) ? Color() : ScriptApi::checkColor(L, 4));
  }
  return 0;
}

// addSphere(name, centre, radius?, colour?)
int luaAddSphere(lua_State* L) {
  checkArgumentRange(L, 2, 4);
  checkString(L, 1);
  checkKind(L, 2, "Vec3", false);
  checkOptionalFinite(L, 3);
  checkKind(L, 4, "Color", true);
  if (const DebugDrawTarget* pTarget = targetOf(L))
    pTarget->fnSetSphere(lua_tostring(L, 1), ScriptApi::checkVec3(L, 2),
                         lua_isnoneornil(L, 3) ? 0.125f : float(lua_tonumber(L, 3)),
                         lua_isnoneornil(L, 4) ? Color() : ScriptApi::checkColor(L, 4));
  return 0;
}

// addTransform(name, position, rotation, size?)
int luaAddTransform(lua_State* L) {
  checkArgumentRange(L, 3, 4);
  checkString(L, 1);
  checkKind(L, 2, "Vec3", false);
  checkKind(L, 3, "Quat", false);
  checkOptionalFinite(L, 4);
  if (const DebugDrawTarget* pTarget = targetOf(L))
    pTarget->fnSetTransform(lua_tostring(L, 1), ScriptApi::checkVec3(L, 2), ScriptApi::checkQuat(L, 3),
                            lua_isnoneornil(L, 4) ? 1.0f : float(lua_tonumber(L, 4)));
  return 0;
}

// removeArrow / removeSphere / removeTransform(name)
int luaRemove(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  checkString(L, 1);
  if (const DebugDrawTarget* pTarget = targetOf(L)) pTarget->fnRemove(lua_tostring(L, 1));
  return 0;
}

// clear(name?)
int luaClear(lua_State* L) {
  checkArgumentRange(L, 0, 1);
  if (!lua_isnoneornil(L, 1)) checkString(L, 1);
  if (const DebugDrawTarget* pTarget = targetOf(L)) {
    if (lua_isnoneornil(L, 1))
      pTarget->fnClear();
    else
      pTarget->fnRemove(lua_tostring(L, 1));
  }
  return 0;
}

} // namespace

namespace ScriptApi {

namespace {
bool registerWithTarget(LuaVM& vm, const DebugDrawTarget* pTarget) {
  static const luaL_Reg kFunctions[] = {{"addArrow", luaAddArrow},
                                        {"removeArrow", luaRemove},
                                        {"addSphere", luaAddSphere},
                                        {"removeSphere", luaRemove},
                                        {"addTransform", luaAddTransform},
                                        {"removeTransform", luaRemove},
                                        {"clear", luaClear},
                                        {nullptr, nullptr}};
  lua_State* L = vm.getState();
  RW_LUA_STACK_ASSERT(L, 0);
  // The namespace as registerFunctions makes it, each function closing over the target.
  lua_pushlightuserdata(L, const_cast<DebugDrawTarget*>(pTarget));
  luaL_openlib(L, "bv.debugDraw", kFunctions, 1);
  lua_pop(L, 1);
  return true;
}
} // namespace

bool registerDebugDrawNamespace(LuaVM& vm) { return registerWithTarget(vm, nullptr); }

bool registerDebugDrawNamespace(LuaVM& vm, const DebugDrawTarget& target) {
  return registerWithTarget(vm, &target);
}

} // namespace ScriptApi
