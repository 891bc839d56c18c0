/*
 * Connects the game script to the script manager: setup fills the instance table and records its
 * reference on the one GameScript object that SharedCore hands out. The object id plays no part in
 * finding that object; it is only passed on to the network and storage handles.
 */
#include "scriptapi/LuaGameScriptType.h"

#include "core/Assert.h"
#include "core/net/SharedCore.h"
#include "gameplay/GameScript.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaStackAssert.h"
#include "scriptapi/LuaSelfFields.h"
#include "scriptapi/ScriptApiNetwork.h"

#include <lua.hpp>

namespace {
constexpr uint8_t kClassId = LuaScriptClassId::Game;
} // namespace

bool LuaGameScript::setup(LuaManager& manager, int32_t iObjectId, int32_t iScriptRef,
                          int32_t iInstanceNumber) {
  lua_State* L = manager.vm().getState();
  RW_LUA_STACK_ASSERT(L, 0);
  GameScript* pGame = SharedCore::getGameScript();
  if (!pGame) {
    RW_ASSERT_TEXT("SharedCore::getGameScript()");
    return false;
  }
  pGame->m_scriptRef = iScriptRef;
  lua_rawgeti(L, LUA_REGISTRYINDEX, iScriptRef);
  ScriptApi::pushNetwork(L, iObjectId, iScriptRef, iInstanceNumber, kClassId);
  lua_setfield(L, -2, "network");
  // Clients get no storage field, so self.storage is nil there unless the script sets it.
  if (SharedCore::isServer()) {
    ScriptApi::pushStorage(L, iObjectId, kClassId);
    lua_setfield(L, -2, "storage");
  }
  LuaSelfFields::setData(L, pGame->m_scriptData);
  lua_pop(L, 1);
  return true;
}

int32_t LuaGameScript::getScriptRef(int32_t) {
  GameScript* pGame = SharedCore::getGameScript();
  return pGame ? pGame->m_scriptRef : -1;
}

const LuaScriptType& LuaGameScript::scriptType() {
  // The null entry stands where other script types give their world lookup, so whoever calls
  // through this record must test it first.
  static const LuaScriptType s_type{kClassId, &setup, &getScriptRef, nullptr,
                                    LuaClassCallbacks::getTable(kClassId)};
  return s_type;
}
