#pragma once
// Runs Lua in the local player's script instance, as the game's own client scripts run, and reads
// back what the chunk left in the instance: the program tests' way to play a script that drives a
// window.
#include "Boltvale/player/MyPlayer.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "script/LuaManager.h"
#include "script/LuaVM.h"

#include <lua.hpp>

#include <string>

namespace player_script {

// Runs a chunk in a script instance (as its `self`), on the client's side or, on a host, the
// server's; the error text, empty when none (szNoInstance when the instance is gone). The VM belongs
// to the game's logic task while that runs: call it where the task has finished (the frame's end
// hook), or where the caller knows it is idle.
inline std::string runInScriptInstance(int32_t iRef, const std::string& sCode, bool bServer,
                                       const char* szNoInstance) {
  auto* pInstance = g_rigworkLuaManager != nullptr
                        ? const_cast<LuaScriptInstance*>(g_rigworkLuaManager->findInstance(iRef))
                        : nullptr;
  if (pInstance == nullptr) return szNoInstance;
  lua_State* L = g_rigworkLuaManager->getLuaVM()->getState();
  g_rigworkLuaManager->beginGenericCallback(pInstance, "test", 1, bServer ? 1 : 0);
  std::string sError;
  if (luaL_loadstring(L, ("local self = ...\n" + sCode).c_str()) != 0) {
    sError = lua_tostring(L, -1);
  } else {
    lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
    if (lua_pcall(L, 1, 0, 0) != 0) sError = lua_tostring(L, -1);
  }
  lua_settop(L, 0);
  g_rigworkLuaManager->endCallback();
  return sError;
}

// The same in the local player's script instance.
inline std::string runInPlayerScript(MyPlayer& player, const std::string& sCode, int32_t& iRef,
                                     bool bServer = false) {
  const std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager != nullptr ? g_rigworkPlayerManager->getPlayer(player.getPlayerId()) : nullptr;
  iRef = pPlayer ? pPlayer->m_iScriptRef : -2;
  return runInScriptInstance(iRef, sCode, bServer, "no script instance of the local player");
}

// A string field of the script instance (empty when it is none).
inline std::string instanceField(int32_t iRef, const char* szName) {
  lua_State* L = g_rigworkLuaManager->getLuaVM()->getState();
  lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
  std::string s;
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, szName);
    if (lua_isstring(L, -1)) s = lua_tostring(L, -1);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return s;
}

} // namespace player_script
