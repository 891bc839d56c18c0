/*
 * Binds a unit script's instance table to its unit and finds the unit's world through its
 * character. The set-up stores the reference on the unit and fills the table, but getScriptRef
 * does not read it back and gives a constant for every id.
 */
#include "scriptapi/LuaUnitScriptType.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaStackAssert.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/LuaSelfFields.h"
#include "scriptapi/ScriptApiNetwork.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include <lua.hpp>

namespace {
constexpr uint8_t kClassId = LuaScriptClassId::Unit;

std::shared_ptr<Unit> find(int32_t iId) {
  return g_rigworkUnitManager ? g_rigworkUnitManager->getUnit(iId) : nullptr;
}
} // namespace

bool LuaUnitScript::setup(LuaManager& manager, int32_t iId, int32_t iScriptRef, int32_t) {
  lua_State* L = manager.vm().getState();
  RW_LUA_STACK_ASSERT(L, 0);
  std::shared_ptr<Unit> pUnit = find(iId);
  if (!pUnit) return false;
  pUnit->m_iScriptRef = iScriptRef;
  lua_rawgeti(L, LUA_REGISTRYINDEX, iScriptRef);
  ScriptApi::pushUnit(L, iId);
  lua_setfield(L, -2, "unit");
  // Storage depends on the unit being persistent and not on a host check in this function.
  if (pUnit->isPersistent()) {
    ScriptApi::pushStorage(L, iId, kClassId);
    lua_setfield(L, -2, "storage");
  }
  LuaSelfFields::setData(L, pUnit->m_data);
  LuaSelfFields::setParams(L, pUnit->m_params);
  lua_pop(L, 1);
  return true;
}

int32_t LuaUnitScript::getScriptRef(int32_t) { return -2; }

uint16_t LuaUnitScript::getWorldId(int32_t iId, uint16_t uDefault) {
  std::shared_ptr<Unit> pUnit = find(iId);
  // A missing unit, manager or character ends in uDefault alike, so callers cannot tell these
  // cases apart by the result.
  if (!pUnit || !g_rigworkCharacterManager) return uDefault;
  std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager->getCharacter(pUnit->getCharacterId());
  return pCharacter ? pCharacter->getWorldId() : uDefault;
}

const LuaScriptType& LuaUnitScript::scriptType() {
  static const LuaScriptType s_type{kClassId, &setup, &getScriptRef, &getWorldId,
                                    LuaClassCallbacks::getTable(kClassId)};
  return s_type;
}
