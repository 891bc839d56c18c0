/*
 * Binds a world script's instance table to its world, which is found by an id that the script side
 * carries as 32 bits and the world manager takes as 16. The set-up stores the reference on the
 * world, and getScriptRef reads it from there.
 */
#include "scriptapi/LuaWorldScriptType.h"

#include "core/net/SharedCore.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaStackAssert.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/LuaSelfFields.h"
#include "scriptapi/ScriptApiNetwork.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <lua.hpp>

namespace {
constexpr uint8_t kClassId = LuaScriptClassId::World;

std::shared_ptr<World> find(int32_t iWorldId) {
  // The range is tested before the cast, which would otherwise wrap: 65537 would become 1 and find
  // a different world. An id out of range thus counts as an unknown world.
  if (!g_rigworkWorldManager || iWorldId < 0 || iWorldId > 0xffff) return nullptr;
  return g_rigworkWorldManager->getWorld(static_cast<uint16_t>(iWorldId));
}
} // namespace

bool LuaWorldScript::setup(LuaManager& manager, int32_t iWorldId, int32_t iScriptRef,
                           int32_t iInstanceNumber) {
  lua_State* L = manager.vm().getState();
  RW_LUA_STACK_ASSERT(L, 0);
  std::shared_ptr<World> pWorld = find(iWorldId);
  if (!pWorld) return false;
  pWorld->m_iScriptRef = iScriptRef;
  lua_rawgeti(L, LUA_REGISTRYINDEX, iScriptRef);
  // The handle holds the 16-bit world id zero-extended.
  ScriptApi::pushIdUserdata(L, "World", static_cast<int32_t>(pWorld->getWorldId()));
  lua_setfield(L, -2, "world");
  ScriptApi::pushNetwork(L, iWorldId, iScriptRef, iInstanceNumber, kClassId);
  lua_setfield(L, -2, "network");
  if (SharedCore::isServer()) {
    ScriptApi::pushStorage(L, iWorldId, kClassId);
    lua_setfield(L, -2, "storage");
  }
  LuaSelfFields::setData(L, pWorld->m_data);
  lua_pop(L, 1);
  return true;
}

int32_t LuaWorldScript::getScriptRef(int32_t iWorldId) {
  std::shared_ptr<World> pWorld = find(iWorldId);
  return pWorld ? pWorld->m_iScriptRef : -1;
}

// The caller's fallback is ignored; an id of -1 or 70000 gives UWorldId_NoWorld.
uint16_t LuaWorldScript::getWorldId(int32_t iWorldId, uint16_t) {
  std::shared_ptr<World> pWorld = find(iWorldId);
  return pWorld ? pWorld->getWorldId() : UWorldId_NoWorld;
}

const LuaScriptType& LuaWorldScript::scriptType() {
  static const LuaScriptType s_type{kClassId, &setup, &getScriptRef, &getWorldId,
                                    LuaClassCallbacks::getTable(kClassId)};
  return s_type;
}
