#include "scriptapi/ScriptApiEvent.h"

#include "core/io/BitStream.h"
#include "creation/CreationManager.h"
#include "interactable/PartControllers.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/ScriptApi.h"

#include <lua.hpp>

namespace {

// Queues the method on the instance with the value at index 3, if any; false (nothing queued) when
// the instance is gone or has no function of that name.
bool queueEvent(lua_State* L, int32_t iScriptRef, const char* szMethod) {
  LuaManager* pManager = g_rigworkLuaManager;
  if (!pManager || !pManager->hasScriptFunction(iScriptRef, szMethod)) return false;
  BitStream stream;
  if (lua_gettop(L) >= 3) LuaObjectSerializer::Serialize(L, stream, 3);
  // The event runs on the side of the callback that sent it.
  const bool bServer = pManager->getCallbackState().uServerFlag != 0;
  pManager->pushGenericCallback(szMethod, iScriptRef, stream.GetNumberOfBytesUsed(), stream.GetData(),
                                bServer);
  return true;
}

// bv.event.sendToInteractable(interactable, name [, value]) -> boolean
int sendToInteractable(lua_State* L) {
  ScriptApi::checkArgumentRange(L, 2, 3);
  const int32_t iId = ScriptApi::checkHandle(L, 1, "Interactable");
  std::shared_ptr<ControllerBase> pController =
      g_rigworkCreationManager ? g_rigworkCreationManager->getController(uint32_t(iId)) : nullptr;
  if (!pController || pController->wantsDestroyOrUnload())
    return luaL_error(L, "%s does not exist", "Interactable");
  const char* szMethod = ScriptApi::checkString(L, 2);
  if (pController->getControllerType() != ControllerType_Script)
    return luaL_error(L, "Only allowed to send events to scripted interactables");
  const auto& scripted = static_cast<const ScriptController&>(*pController);
  lua_pushboolean(L, queueEvent(L, scripted.m_iScriptRef, szMethod));
  return 1;
}

} // namespace

namespace ScriptApi {

bool registerEventNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {{"sendToInteractable", sendToInteractable}, {nullptr, nullptr}};
  vm.registerFunctions("bv.event", kFunctions);
  return true;
}

} // namespace ScriptApi
