#include "Boltvale/bindings/wrap_Audio.h"

#include "core/Log.h"
#include "effect/AudioManager.h"
#include "script/ScriptApi.h"

#include <lua.hpp>

#include <string>

namespace {

// The name as the table knows it: as given, else after the calling content's uuid; empty when
// neither is known.
std::string findSound(lua_State* L, const std::string& sName) {
  const AudioManager* pAudio = g_rigworkAudioManager;
  if (pAudio == nullptr) return {};
  if (pAudio->isKnownSound(sName)) return sName;
  const LuaVM* pVM = ScriptApi::getVM(L);
  const std::string sOwn = (pVM != nullptr ? pVM->m_uidEnvironment : Uuid()).toString() + sName;
  return pAudio->isKnownSound(sOwn) ? sOwn : std::string();
}

// bv.audio.play(name [, position]): once, at the position or at the listener, in the script's
// world. An unknown name is logged (once per name) and plays nothing; it is not a script error.
int play(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentRange(L, 1, 2);
  const std::string sName = ScriptApi::checkString(L, 1);
  const bool bPositioned = !lua_isnoneornil(L, 2);
  const Vec3 position = bPositioned ? ScriptApi::checkVec3(L, 2) : Vec3(0.0f);
  const std::string sSound = findSound(L, sName);
  if (sSound.empty()) {
    RW_LOG_ERROR_ONCE("Sound not found: ", sName);
    return 0;
  }
  const uint16_t uWorldId = ScriptApi::checkScriptWorld(L);
  if (g_rigworkAudioManager == nullptr) return 0;
  if (bPositioned)
    g_rigworkAudioManager->playEventAt(sSound, position, uWorldId, Vec3(0.0f), false);
  else
    g_rigworkAudioManager->playEvent(sSound, uWorldId);
  return 0;
}

void pushSoundList(lua_State* L) {
  lua_newtable(L);
  if (g_rigworkAudioManager == nullptr) return;
  int iIndex = 1;
  for (const std::string& sName : g_rigworkAudioManager->getSoundNames()) {
    lua_pushlstring(L, sName.data(), sName.size());
    lua_rawseti(L, -2, iIndex++);
  }
}

} // namespace

namespace ScriptApi {

bool registerAudioNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {{"play", play}, {nullptr, nullptr}};
  vm.registerFunctions("bv.audio", kFunctions);
  static const LuaConstant kConstants[] = {{"soundList", pushSoundList}, {nullptr, nullptr}};
  vm.registerConstants("bv.audio", kConstants);
  return true;
}

} // namespace ScriptApi
