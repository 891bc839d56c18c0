#include "scriptapi/ScriptApiEvent.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "creation/CreationManager.h"
#include "gameplay/GameScript.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/ScriptableObject.h"
#include "gameplay/ScriptableObjectManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManagerBase.h"
#include "interactable/PartControllers.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/ScriptApi.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <lua.hpp>

#include <optional>

namespace {

// Queues the method on the instance with the value at iValueIndex, if any; false (nothing queued)
// when the instance is gone or has no function of that name.
bool queueEvent(lua_State* L, int32_t iScriptRef, const char* szMethod, int iValueIndex = 3) {
  LuaManager* pManager = g_rigworkLuaManager;
  if (!pManager || !pManager->hasScriptFunction(iScriptRef, szMethod)) return false;
  BitStream stream;
  if (lua_gettop(L) >= iValueIndex) LuaObjectSerializer::Serialize(L, stream, iValueIndex);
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

// Sends to the script instance of the object a handle at index 1 names (find gives its script
// reference); raises "<kind> does not exist" for a handle that names nothing.
template <typename Find> int sendToObject(lua_State* L, const char* szKind, Find find) {
  ScriptApi::checkArgumentRange(L, 2, 3);
  const int32_t iId = ScriptApi::checkHandle(L, 1, szKind);
  const std::optional<int32_t> scriptRef = find(iId);
  if (!scriptRef) return luaL_error(L, "%s does not exist", szKind);
  const char* szMethod = ScriptApi::checkString(L, 2);
  lua_pushboolean(L, queueEvent(L, *scriptRef, szMethod));
  return 1;
}

// bv.event.sendToGame(name [, value]) -> boolean
int sendToGame(lua_State* L) {
  ScriptApi::checkArgumentRange(L, 1, 2);
  const char* szMethod = ScriptApi::checkString(L, 1);
  const GameScript* pGame = SharedCore::getGameScript();
  lua_pushboolean(L, pGame && queueEvent(L, pGame->m_scriptRef, szMethod, 2));
  return 1;
}

// bv.event.sendToWorld(world, name [, value]) -> boolean: the world must be loaded, being removed
// or waiting to be added.
int sendToWorld(lua_State* L) {
  return sendToObject(L, "World", [](int32_t iId) -> std::optional<int32_t> {
    if (!g_rigworkWorldManager || iId < 0 || iId > 0xFFFF) return std::nullopt;
    std::shared_ptr<World> pWorld = g_rigworkWorldManager->getWorld(uint16_t(iId), true);
    if (!pWorld) pWorld = g_rigworkWorldManager->getPendingWorld(uint16_t(iId));
    return pWorld ? std::optional<int32_t>(pWorld->m_iScriptRef) : std::nullopt;
  });
}

int sendToUnit(lua_State* L) {
  return sendToObject(L, "Unit", [](int32_t iId) -> std::optional<int32_t> {
    std::shared_ptr<Unit> pUnit = g_rigworkUnitManager ? g_rigworkUnitManager->getUnit(iId) : nullptr;
    return pUnit ? std::optional<int32_t>(pUnit->m_iScriptRef) : std::nullopt;
  });
}

int sendToPlayer(lua_State* L) {
  return sendToObject(L, "Player", [](int32_t iId) -> std::optional<int32_t> {
    std::shared_ptr<Player> pPlayer =
        g_rigworkPlayerManager ? g_rigworkPlayerManager->getPlayer(iId) : nullptr;
    return pPlayer ? std::optional<int32_t>(pPlayer->m_iScriptRef) : std::nullopt;
  });
}

int sendToCharacter(lua_State* L) {
  return sendToObject(L, "Character", [](int32_t iId) -> std::optional<int32_t> {
    std::shared_ptr<Character> pCharacter =
        g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacter(iId) : nullptr;
    return pCharacter ? std::optional<int32_t>(pCharacter->m_iScriptRef) : std::nullopt;
  });
}

// Created harvestables are found while they still wait in the manager's queue.
int sendToHarvestable(lua_State* L) {
  return sendToObject(L, "Harvestable", [](int32_t iId) -> std::optional<int32_t> {
    if (!g_rigworkHarvestableManager) return std::nullopt;
    std::shared_ptr<Harvestable> pHarvestable = g_rigworkHarvestableManager->getHarvestable(iId);
    if (!pHarvestable) pHarvestable = g_rigworkHarvestableManager->findQueuedHarvestable(iId);
    return pHarvestable ? std::optional<int32_t>(pHarvestable->m_iScriptRef) : std::nullopt;
  });
}

int sendToScriptableObject(lua_State* L) {
  return sendToObject(L, "ScriptableObject", [](int32_t iId) -> std::optional<int32_t> {
    std::shared_ptr<ScriptableObject> pObject =
        g_rigworkScriptableObjectManager ? g_rigworkScriptableObjectManager->getScriptableObject(iId)
                                         : nullptr;
    return pObject ? std::optional<int32_t>(pObject->m_iScriptRef) : std::nullopt;
  });
}

// bv.event.sendToTool(tool, name [, value]) -> boolean: the event goes to the script of the tool's
// implementation on this machine; a tool without a scripted implementation takes none (false).
int sendToTool(lua_State* L) {
  ScriptApi::checkArgumentRange(L, 2, 3);
  const int32_t iId = ScriptApi::checkHandle(L, 1, "Tool");
  std::shared_ptr<Tool> pTool = g_rigworkToolManager ? g_rigworkToolManager->getToolById(iId) : nullptr;
  if (!pTool) return luaL_error(L, "%s does not exist", "Tool");
  ScriptApi::checkString(L, 2);
  // No tool implementation carries a script instance yet.
  lua_pushboolean(L, false);
  return 1;
}

} // namespace

namespace ScriptApi {

bool registerEventNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {{"sendToGame", sendToGame},
                                        {"sendToWorld", sendToWorld},
                                        {"sendToUnit", sendToUnit},
                                        {"sendToPlayer", sendToPlayer},
                                        {"sendToCharacter", sendToCharacter},
                                        {"sendToHarvestable", sendToHarvestable},
                                        {"sendToInteractable", sendToInteractable},
                                        {"sendToScriptableObject", sendToScriptableObject},
                                        {"sendToTool", sendToTool},
                                        {nullptr, nullptr}};
  vm.registerFunctions("bv.event", kFunctions);
  return true;
}

} // namespace ScriptApi
