/*
 * Binds a Lua instance table to its scriptable object and answers the script manager's questions
 * about that object by id. The set-up stores the registry reference on the object, then adds
 * handles, storage, definition data and params to the table. The lookups find the object again on
 * each call, so they see its current state.
 */
#include "scriptapi/LuaScriptableObjectScript.h"

#include "core/Assert.h"
#include "core/net/SharedCore.h"
#include "gameplay/ScriptableObject.h"
#include "gameplay/ScriptableObjectManager.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaStackAssert.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/LuaSelfFields.h"
#include "scriptapi/ScriptApiNetwork.h"

#include <json/value.h>
#include <lua.hpp>

namespace {
constexpr uint8_t kClassId = LuaScriptClassId::ScriptableObject;

std::shared_ptr<ScriptableObject> find(int32_t iObjectId) {
  return g_rigworkScriptableObjectManager ? g_rigworkScriptableObjectManager->getScriptableObject(iObjectId)
                                          : nullptr;
}
} // namespace

bool LuaScriptableObjectScript::setup(LuaManager& manager, int32_t iObjectId, int32_t iScriptRef,
                                      int32_t iInstanceNumber) {
  lua_State* L = manager.vm().getState();
  RW_LUA_STACK_ASSERT(L, 0);
  // The manager is tested apart from find, which folds a missing manager and an unknown id into
  // one null, because the definition lookup further down uses the global directly.
  if (!g_rigworkScriptableObjectManager) {
    RW_ASSERT_TEXT("pScriptableObjectManager");
    return false;
  }
  std::shared_ptr<ScriptableObject> pObject = find(iObjectId);
  if (!pObject) {
    RW_ASSERT_TEXT("pScriptableObject");
    return false;
  }
  // The reference is stored before the fields are filled, so getScriptRef gives it from here on.
  // Both failure returns lie above the push of the table, which keeps the stack balanced.
  pObject->m_iScriptRef = iScriptRef;
  lua_rawgeti(L, LUA_REGISTRYINDEX, iScriptRef);

  ScriptApi::pushIdUserdata(L, "ScriptableObject", iObjectId);
  lua_setfield(L, -2, "scriptableObject");
  ScriptApi::pushNetwork(L, iObjectId, iScriptRef, iInstanceNumber, kClassId);
  lua_setfield(L, -2, "network");
  if (SharedCore::isServer() && pObject->m_bSaveObject) {
    ScriptApi::pushStorage(L, iObjectId, kClassId);
    lua_setfield(L, -2, "storage");
  }
  ScriptableObjectDefinition definition;
  // An object whose definition is not found still gets its params and a successful set-up; just
  // data is left out.
  if (g_rigworkScriptableObjectManager->getDefinition(pObject->getDefinitionUuid(), definition))
    LuaSelfFields::setData(L, definition.data);
  LuaSelfFields::setParams(L, pObject->m_params);
  lua_pop(L, 1);
  return true;
}

int32_t LuaScriptableObjectScript::getScriptRef(int32_t iObjectId) {
  std::shared_ptr<ScriptableObject> pObject = find(iObjectId);
  return pObject ? pObject->m_iScriptRef : -1;
}

uint16_t LuaScriptableObjectScript::getWorldId(int32_t iObjectId, uint16_t uDefault) {
  std::shared_ptr<ScriptableObject> pObject = find(iObjectId);
  return pObject ? pObject->getWorldId() : uDefault;
}

const LuaScriptType& LuaScriptableObjectScript::scriptType() {
  static const LuaScriptType s_type{kClassId, &setup, &getScriptRef, &getWorldId,
                                    LuaClassCallbacks::getTable(kClassId)};
  return s_type;
}
