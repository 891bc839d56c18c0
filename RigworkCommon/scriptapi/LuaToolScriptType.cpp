/*
 * Binds a tool script's instance table to the tool's implementation object and finds the world the
 * tool is in. The reference lives on the implementation, so a tool without one can be neither set
 * up nor asked for its reference. The world is not read from the tool: getWorldId walks from the
 * tool to its player and on to that player's character. Data comes from the tool manager's
 * definitions, looked up by the tool's uuid.
 */
#include "scriptapi/LuaToolScriptType.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "gameplay/IToolImpl.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManagerBase.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaStackAssert.h"
#include "script/ScriptApiPush.h"
#include "script/ScriptUtils.h"
#include "scriptapi/ScriptApiNetwork.h"

#include <lua.hpp>

namespace {
constexpr uint8_t kClassId = LuaScriptClassId::Tool;

std::shared_ptr<Tool> find(int32_t iToolId) {
  return g_rigworkToolManager ? g_rigworkToolManager->getToolById(iToolId) : nullptr;
}

// The "data" member of the tool definition's "script"; null when there is none.
const Json::Value& scriptData(const Tool& tool) {
  // The result is a reference into the manager's definitions or to the shared null value, so
  // nothing is copied. Each level is tested to be an object before it is indexed, since jsoncpp's
  // const operator[] with a name accepts only an object or null; a missing member gives null.
  if (!g_rigworkToolManager) return Json::Value::nullSingleton();
  const auto& definitions = g_rigworkToolManager->getToolDefinitions();
  const auto it = definitions.find(tool.getToolUuid());
  if (it == definitions.end() || !it->second.element.isObject()) return Json::Value::nullSingleton();
  const Json::Value& script = it->second.element["script"];
  return script.isObject() ? script["data"] : Json::Value::nullSingleton();
}
} // namespace

namespace {
// The value on top goes into the table below it under the name, without a metamethod: nothing of
// the script runs while the engine fills in its fields, so nothing can raise an error out of it.
void setRawField(lua_State* L, const char* szName) {
  // With table and value on the stack, the push gives table, value, name; the insert turns that
  // into table, name, value, the order lua_rawset expects; the set pops both and leaves the table
  // on top.
  lua_pushstring(L, szName);
  lua_insert(L, -2);
  lua_rawset(L, -3);
}
} // namespace

bool LuaToolScript::setup(LuaManager& manager, int32_t iToolId, int32_t iScriptRef, int32_t iInstanceNumber) {
  lua_State* L = manager.vm().getState();
  RW_LUA_STACK_ASSERT(L, 0);
  std::shared_ptr<Tool> pTool = find(iToolId);
  std::shared_ptr<IToolImpl> pImplementation = pTool ? pTool->getToolImplementation() : nullptr;
  if (!pImplementation) return false;
  if (!lua_checkstack(L, 4)) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, iScriptRef);
  if (!lua_istable(L, -1)) {
    // A reference that holds no instance table (released, or from a VM that is gone).
    lua_pop(L, 1);
    RW_LOG_ERROR("Tool ", iToolId, " has no script table under reference ", iScriptRef);
    return false;
  }
  // The reference is handed over only after it proved to hold a table, so a failed set-up leaves
  // the implementation's earlier reference in place. pTool is not null here, as the implementation
  // is obtained only through it.
  pImplementation->setScriptReference(iScriptRef);
  ScriptApi::pushIdUserdata(L, "Tool", iToolId);
  setRawField(L, "tool");
  ScriptApi::pushNetwork(L, iToolId, iScriptRef, iInstanceNumber, kClassId);
  setRawField(L, "network");
  if (SharedCore::isServer()) {
    ScriptApi::pushStorage(L, iToolId, kClassId);
    setRawField(L, "storage");
  }
  const Json::Value& data = scriptData(*pTool);
  if (!data.isNull()) {
    ScriptUtils::pushJson(L, data);
    setRawField(L, "data");
  }
  lua_pop(L, 1);
  return true;
}

int32_t LuaToolScript::getScriptRef(int32_t iToolId) {
  std::shared_ptr<Tool> pTool = find(iToolId);
  std::shared_ptr<IToolImpl> pImplementation = pTool ? pTool->getToolImplementation() : nullptr;
  return pImplementation ? pImplementation->getScriptReference() : -1;
}

uint16_t LuaToolScript::getWorldId(int32_t iToolId, uint16_t uDefault) {
  std::shared_ptr<Tool> pTool = find(iToolId);
  if (!pTool) {
    RW_LOG_ERROR("Failed to find Tool: ", iToolId);
    return uDefault;
  }
  std::shared_ptr<Player> pPlayer =
      g_rigworkPlayerManager ? g_rigworkPlayerManager->getPlayer(pTool->getPlayerId()) : nullptr;
  if (!pPlayer) {
    RW_LOG_ERROR("Tool is owned by a missing player: ", pTool->getPlayerId());
    return uDefault;
  }
  std::shared_ptr<Character> pCharacter =
      g_rigworkCharacterManager ? g_rigworkCharacterManager->getCharacter(pPlayer->m_iCharacterId) : nullptr;
  if (!pCharacter) {
    RW_LOG_ERROR("Tool is owned by a missing character: ", pTool->getPlayerId());
    return uDefault;
  }
  return pCharacter->getWorldId();
}

const LuaScriptType& LuaToolScript::scriptType() {
  static const LuaScriptType s_type{kClassId, &setup, &getScriptRef, &getWorldId,
                                    LuaClassCallbacks::getTable(kClassId)};
  return s_type;
}
