/*
 * Binds bv.gui.hideGui: after the side check and a count of exactly one argument, the boolean is
 * left with the in-game GUI manager as a request, or dropped when there is no manager.
 */
#include "Boltvale/wrap_Gui.h"

#include "Boltvale/InGameGuiManager.h"
#include "script/ScriptApi.h"

#include <lua.hpp>

namespace {

// A nil hides nothing.
int hideGui(lua_State* L) {
  ScriptApi::checkClientSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  const bool bHide = ScriptApi::optBoolean(L, 1, false);
  if (g_rigworkInGameGuiManager != nullptr) g_rigworkInGameGuiManager->setScriptHideRequest(bHide);
  return 0;
}

} // namespace

namespace ScriptApi {

bool registerGuiNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {{"hideGui", hideGui}, {nullptr, nullptr}};
  vm.registerFunctions("bv.gui", kFunctions);
  return true;
}

} // namespace ScriptApi
