/*
 * Connects character scripts to the script manager: setup ties a new instance table to its
 * character and fills in its fields, and the lookups lead from an id back to that table's
 * reference and world. The script reference is kept on the character itself, so getScriptRef works
 * once setup has run.
 */
#include "scriptapi/LuaCharacterScriptType.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaStackAssert.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/LuaSelfFields.h"
#include "scriptapi/ScriptApiNetwork.h"

#include <json/value.h>
#include <lua.hpp>

namespace {
constexpr uint8_t kClassId = LuaScriptClassId::Character;

// Falls back to the pending characters, so a script can be set up for one the manager does not yet
// return by id.
std::shared_ptr<Character> find(int32_t iId, bool bIncludeDestroyed) {
  if (!g_rigworkCharacterManager) return nullptr;
  std::shared_ptr<Character> p = g_rigworkCharacterManager->getCharacter(iId, bIncludeDestroyed);
  return p ? p : g_rigworkCharacterManager->getPendingCharacter(iId);
}
} // namespace

bool LuaCharacterScript::setup(LuaManager& manager, int32_t iId, int32_t iScriptRef,
                               int32_t iInstanceNumber) {
  lua_State* L = manager.vm().getState();
  RW_LUA_STACK_ASSERT(L, 0);
  std::shared_ptr<Character> pCharacter = find(iId, true);
  if (!pCharacter) return false;
  pCharacter->m_iScriptRef = iScriptRef;
  lua_rawgeti(L, LUA_REGISTRYINDEX, iScriptRef);
  ScriptApi::pushCharacter(L, iId);
  lua_setfield(L, -2, "character");
  ScriptApi::pushNetwork(L, iId, iScriptRef, iInstanceNumber, kClassId);
  lua_setfield(L, -2, "network");
  // Without script data the step is skipped and setup still succeeds.
  if (pCharacter->m_pScriptData) LuaSelfFields::setData(L, *pCharacter->m_pScriptData);
  lua_pop(L, 1);
  return true;
}

int32_t LuaCharacterScript::getScriptRef(int32_t iId) {
  std::shared_ptr<Character> pCharacter = find(iId, false);
  return pCharacter ? pCharacter->m_iScriptRef : -1;
}

// The caller's default is ignored: an unknown character gives UWorldId_NoWorld.
uint16_t LuaCharacterScript::getWorldId(int32_t iId, uint16_t) {
  std::shared_ptr<Character> pCharacter = find(iId, false);
  return pCharacter ? pCharacter->getWorldId() : UWorldId_NoWorld;
}

const LuaScriptType& LuaCharacterScript::scriptType() {
  static const LuaScriptType s_type{kClassId, &setup, &getScriptRef, &getWorldId,
                                    LuaClassCallbacks::getTable(kClassId)};
  return s_type;
}
