/*
 * Passes a tool script's settings for the lift's ghost on to the visualisation. Each setter starts
 * with enterToolCall, which raises a script error for the wrong side, a callback of another script
 * class or a wrong argument count, and returns a pointer that may be null. The argument is checked
 * before that pointer is tested, so a bad value is an error even without a visualisation, while a
 * good one is then dropped silently.
 */
#include "Boltvale/wrap_Visualization.h"

#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/ScriptApi.h"
#include "visualization/Visualization.h"

#include <lua.hpp>

#include <cmath>

namespace {

// A tool script's client callback with one argument; the visualisation, when the game has one.
Visualization* enterToolCall(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  // Without a Lua manager the calling class cannot be known, which counts as a mismatch.
  if (g_rigworkLuaManager == nullptr ||
      g_rigworkLuaManager->getCallbackState().uClassId != LuaScriptClassId::Tool)
    luaL_error(L, "Sandbox violation: mismatching scriptTypeID.");
  ScriptApi::checkArgumentCount(L, 1);
  return g_rigworkVisualization;
}

// An optional boolean: nil or none is false, another non-boolean an error.
bool optBoolean(lua_State* L, int iIndex) {
  if (lua_isnoneornil(L, iIndex)) return false;
  // Checked because lua_toboolean alone would take any value, and would turn the number 0 into
  // true.
  ScriptApi::checkType(L, iIndex, LUA_TBOOLEAN, "boolean");
  return lua_toboolean(L, iIndex) != 0;
}

int setLiftPosition(lua_State* L) {
  Visualization* pVisualization = enterToolCall(L);
  const Vec3 cell = *static_cast<const Vec3*>(luaL_checkudata(L, 1, "Vec3"));
  // NaN and infinities have no integer value, so they must be refused before the casts below,
  // which cut towards zero: 1.7 becomes cell 1.
  if (!std::isfinite(cell.x) || !std::isfinite(cell.y) || !std::isfinite(cell.z))
    return luaL_error(L, "finite number expected, got %s", "Vec3");
  if (pVisualization != nullptr)
    pVisualization->setLiftPosition(Vec3i(int32_t(cell.x), int32_t(cell.y), int32_t(cell.z)));
  return 0;
}

int setLiftLevel(lua_State* L) {
  Visualization* pVisualization = enterToolCall(L);
  const int32_t iLevel = int32_t(ScriptApi::checkInteger(L, 1));
  if (pVisualization != nullptr) pVisualization->setLiftLevel(iLevel);
  return 0;
}

int setLiftValid(lua_State* L) {
  Visualization* pVisualization = enterToolCall(L);
  const bool bValid = optBoolean(L, 1);
  if (pVisualization != nullptr) pVisualization->setLiftValid(bValid);
  return 0;
}

// A nil hides the ghost, as false does.
int setLiftVisible(lua_State* L) {
  Visualization* pVisualization = enterToolCall(L);
  const bool bVisible = optBoolean(L, 1);
  if (pVisualization != nullptr) pVisualization->setLiftVisible(bVisible);
  return 0;
}

} // namespace

namespace ScriptApi {

bool registerVisualizationNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {{"setLiftPosition", setLiftPosition},
                                        {"setLiftLevel", setLiftLevel},
                                        {"setLiftVisible", setLiftVisible},
                                        {"setLiftValid", setLiftValid},
                                        {nullptr, nullptr}};
  vm.registerFunctions("bv.visualization", kFunctions);
  return true;
}

} // namespace ScriptApi
