/*
 * Connects harvestable scripts to the script manager. Setup records the script reference on the
 * harvestable and fills its instance table, and both lookups go through the same find, so they see
 * the same harvestables as setup does.
 */
#include "scriptapi/LuaHarvestableScriptType.h"

#include "core/net/SharedCore.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaStackAssert.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/LuaSelfFields.h"
#include "scriptapi/ScriptApiNetwork.h"

#include <lua.hpp>

namespace {
constexpr uint8_t kClassId = LuaScriptClassId::Harvestable;

// Gives null both for an unknown id and while no harvestable manager exists, so callers have one
// case to test.
std::shared_ptr<Harvestable> find(int32_t iId) {
  return g_rigworkHarvestableManager ? g_rigworkHarvestableManager->getHarvestable(iId, true) : nullptr;
}
} // namespace

bool LuaHarvestableScript::setup(LuaManager& manager, int32_t iId, int32_t iScriptRef,
                                 int32_t iInstanceNumber) {
  lua_State* L = manager.vm().getState();
  RW_LUA_STACK_ASSERT(L, 0);
  std::shared_ptr<Harvestable> pHarvestable = find(iId);
  // Leaves before anything is pushed or recorded, so a failed setup changes neither the stack nor
  // the harvestable.
  if (!pHarvestable) return false;
  pHarvestable->m_iScriptRef = iScriptRef;
  // The instance table stays at the top between the steps: each push puts a value above it, and
  // lua_setfield at -2 stores that value and pops it.
  lua_rawgeti(L, LUA_REGISTRYINDEX, iScriptRef);
  ScriptApi::pushHarvestable(L, iId);
  lua_setfield(L, -2, "harvestable");
  ScriptApi::pushNetwork(L, iId, iScriptRef, iInstanceNumber, kClassId);
  lua_setfield(L, -2, "network");
  if (SharedCore::isServer()) {
    ScriptApi::pushStorage(L, iId, kClassId);
    lua_setfield(L, -2, "storage");
  }
  LuaSelfFields::setData(L, pHarvestable->m_data);
  LuaSelfFields::setParams(L, pHarvestable->m_params);
  lua_pop(L, 1);
  return true;
}

int32_t LuaHarvestableScript::getScriptRef(int32_t iId) {
  std::shared_ptr<Harvestable> pHarvestable = find(iId);
  return pHarvestable ? pHarvestable->m_iScriptRef : -1;
}

// The caller's default is ignored in favour of UWorldId_NoWorld.
uint16_t LuaHarvestableScript::getWorldId(int32_t iId, uint16_t) {
  std::shared_ptr<Harvestable> pHarvestable = find(iId);
  return pHarvestable ? pHarvestable->getWorldId() : UWorldId_NoWorld;
}

const LuaScriptType& LuaHarvestableScript::scriptType() {
  static const LuaScriptType s_type{kClassId, &setup, &getScriptRef, &getWorldId,
                                    LuaClassCallbacks::getTable(kClassId)};
  return s_type;
}
