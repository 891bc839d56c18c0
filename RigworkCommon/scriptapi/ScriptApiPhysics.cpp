/*
 * Turns a script's explode call into up to three requests: a networked effect, the destruction and
 * the push. The Lua arguments are read and range-checked first, and only then does anything leave
 * this code, so a bad argument raises before any part of the explosion has begun. Destruction and
 * push go through two function pointers in one shared struct, which must be set before they do
 * anything; a null pointer skips its half without an error.
 */
#include "scriptapi/ScriptApiPhysics.h"

#include "core/Log.h"
#include "effect/EffectManager.h"
#include "script/ScriptApi.h"
#include "scriptapi/ScriptApiEffect.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// Both pointers are null until setScriptPhysicsServices runs.
ScriptApi::ScriptPhysicsServices s_services;

// Both bounds are allowed: 0 and 64 pass, while 64.5 raises an argument error.
float checkRadius(lua_State* L, int iIndex) {
  const float fRadius = ScriptApi::checkFiniteNumber(L, iIndex);
  if (fRadius < 0.0f || fRadius > ScriptApi::kMaxExplosionRadius)
    luaL_argerror(L, iIndex,
                  lua_pushfstring(L, "radius must lie in [0, %d]", int(ScriptApi::kMaxExplosionRadius)));
  return fRadius;
}

// The effect parameters of a table with string keys: numbers and Vec3 values.
std::vector<EffectParameter> readEffectParameters(lua_State* L, int iIndex) {
  std::vector<EffectParameter> vecParameters;
  for (ScriptApi::TableWalk walk(L, iIndex, "bv.physics.explode", ScriptApi::kMaxEffectParameters);
       walk.next();) {
    // The type is tested before lua_tostring, which would turn a number key into a string in place
    // and upset the table walk.
    if (lua_type(L, -2) != LUA_TSTRING)
      luaL_error(L, "Expected a table with string keys. Found a number key.");
    EffectParameter parameter;
    parameter.uNameHash = hashEffectName(lua_tostring(L, -2));
    if (lua_type(L, -1) == LUA_TNUMBER)
      parameter.value = float(lua_tonumber(L, -1));
    else if (lua_type(L, -1) == LUA_TUSERDATA && std::strcmp(ScriptApi::typeNameOf(L, -1), "Vec3") == 0)
      parameter.value = ScriptApi::checkVec3(L, lua_gettop(L));
    else
      luaL_error(L, "Unsupported effect parameter value: %s", ScriptApi::typeNameOf(L, -1));
    vecParameters.push_back(std::move(parameter));
    // Drops the value and leaves the key on the stack, which the walk needs to find the next
    // entry.
    lua_pop(L, 1);
  }
  return vecParameters;
}

// bv.physics.explode(position, level, destructionRadius, impulseRadius, magnitude [, effect [,
// source [, effectParameters]]])
int explode(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentRange(L, 5, 8);
  const int iArguments = lua_gettop(L);
  const Vec3 position = ScriptApi::checkVec3(L, 1);
  const int64_t iLevel = ScriptApi::checkInteger(L, 2);
  // The upper bound keeps the later cast to int32_t from changing the value.
  if (iLevel < 0 || iLevel > std::numeric_limits<int32_t>::max())
    luaL_argerror(L, 2, "level must not be negative");
  const float fDestructionRadius = checkRadius(L, 3);
  const float fImpulseRadius = checkRadius(L, 4);
  const float fMagnitude = ScriptApi::checkFiniteNumber(L, 5);
  // A nil counts as no effect, so a script can still pass a source shape in place 7.
  const char* szEffect = iArguments >= 6 && !lua_isnil(L, 6) ? ScriptApi::checkString(L, 6) : nullptr;
  const int32_t iSourceShapeId =
      iArguments >= 7 && !lua_isnil(L, 7) ? ScriptApi::checkHandle(L, 7, "Shape") : -1;
  if (iArguments == 8) ScriptApi::checkTable(L, 8);
  std::vector<EffectParameter> vecParameters;
  if (iArguments == 8) vecParameters = readEffectParameters(L, 8);
  const uint16_t uWorldId = ScriptApi::checkScriptWorld(L);
  // A position that is not a finite number makes no explosion.
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return 0;

  if (szEffect && g_rigworkEffectManager) {
    PlayedEffect effect;
    effect.uNameHash = hashEffectName(szEffect);
    effect.uWorldId = uWorldId;
    effect.position = position;
    effect.vecParams = std::move(vecParameters);
    // An unknown effect is only logged; destruction and push still follow.
    if (!g_rigworkEffectManager->findDefinition(effect.uNameHash))
      RW_LOG_ERROR("Failed to network play effect with hash name: '", effect.uNameHash, "' does not exist");
    else
      g_rigworkEffectManager->playEffectNetworked(effect);
  }
  if (s_services.fnExplode)
    s_services.fnExplode(uWorldId, position, int32_t(iLevel), fDestructionRadius, iSourceShapeId);
  if (s_services.fnQueueImpulse) s_services.fnQueueImpulse(uWorldId, position, fImpulseRadius, fMagnitude);
  return 0;
}

} // namespace

namespace ScriptApi {

// The struct is copied, so the caller's own need not outlive the call.
void setScriptPhysicsServices(const ScriptPhysicsServices& services) { s_services = services; }
const ScriptPhysicsServices& getScriptPhysicsServices() { return s_services; }

bool registerPhysicsServices(LuaVM& vm) {
  static const luaL_Reg functions[] = {{"explode", explode}, {nullptr, nullptr}};
  vm.registerFunctions("bv.physics", functions);
  return true;
}

} // namespace ScriptApi
