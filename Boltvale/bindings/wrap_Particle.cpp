/*
 * Lets a client script start a particle system by queueing a request under the name the manager
 * knows it by. The name is resolved first, then the script's world, and the colour travels as a
 * parameter of the request.
 */
#include "Boltvale/bindings/wrap_Particle.h"

#include "core/Log.h"
#include "effect/ParamValue.h"
#include "effect/ParticleSystemManager.h"
#include "script/ScriptApi.h"

#include <lua.hpp>

#include <string>

namespace {

// The name in double quotes, a quote or backslash inside it escaped.
std::string quoted(const std::string& sName) {
  std::string sOut = "\"";
  for (const char c : sName) {
    if (c == '"' || c == '\\') sOut += '\\';
    sOut += c;
  }
  return sOut + "\"";
}

// Returns the name the manager knows, or an empty string for none. The plain name is tried first
// and so wins over the content's own system of that name, whose key is the uuid text followed
// directly by the name, with no separator.
std::string findParticle(lua_State* L, const std::string& sName) {
  const ParticleSystemManager* pManager = g_rigworkParticleSystemManager;
  if (pManager == nullptr) return {};
  if (pManager->hasParticleSystem(sName)) return sName;
  const LuaVM* pVM = ScriptApi::getVM(L);
  const std::string sOwn = (pVM != nullptr ? pVM->m_uidEnvironment : Uuid()).toString() + sName;
  return pManager->hasParticleSystem(sOwn) ? sOwn : std::string();
}

// bv.particle.createParticle(name, position [, rotation [, colour]]): the identity rotation and
// opaque white by default (nil counts as absent).
int createParticle(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 2, 4);
  const std::string sName = ScriptApi::checkString(L, 1);
  const Vec3 position = ScriptApi::checkVec3(L, 2);
  const Quat rotation = ScriptApi::optQuat(L, 3, Quat(1.0f, 0.0f, 0.0f, 0.0f));
  const Color colour = lua_isnoneornil(L, 4) ? Color(1.0f, 1.0f, 1.0f, 1.0f) : ScriptApi::checkColor(L, 4);
  const std::string sParticle = findParticle(L, sName);
  if (sParticle.empty()) {
    RW_LOG_ERROR("Particle not found: ", quoted(sName));
    return 0;
  }
  const uint16_t uWorldId = ScriptApi::checkScriptWorld(L);
  ParamMap parameters;
  parameters[nameHash("Color")] = ParamValue::makeColor(Vec4(colour.r, colour.g, colour.b, colour.a));
  // No null test is needed here: findParticle returns an empty name without a manager, and that
  // case has already returned above.
  g_rigworkParticleSystemManager->queueParticleSystem(sParticle, uWorldId, position, rotation, parameters);
  return 0;
}

} // namespace

namespace ScriptApi {

bool registerParticleNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {{"createParticle", createParticle}, {nullptr, nullptr}};
  vm.registerFunctions("bv.particle", kFunctions);
  return true;
}

} // namespace ScriptApi
