// The Lift handle (a player's lift: its place, level and the bodies on it; removal on the host)
// and the VoxelTerrain value that projectile and melee callbacks pass for a hit on voxel terrain.
// Neither has a namespace.
#include "scriptapi/ScriptApiLift.h"

#include "body/Lift.h"
#include "request/RequestManager.h"
#include "script/LuaStackAssert.h"
#include "script/LuaVM.h"
#include "script/LuaValueTypes.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiKindRecord.h"

#include <lua.hpp>

namespace {

using namespace ScriptApi;

constexpr char kLift[] = "Lift";

// Takes the id from the handle through handleId and does not fetch the Lift, unlike the other
// getters.
int luaGetId(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushinteger(L, handleId(L, 1, kLift));
  return 1;
}
int luaGetWorldPosition(lua_State* L) {
  checkArgumentCount(L, 1);
  // The lift's position counts whole cells, four to a world unit: cell (4, -2, 10) becomes (1.0,
  // -0.5, 2.5).
  const Vec3i& position = checkLift(L, 1)->getPosition();
  pushVec3(L, Vec3(float(position.x) * 0.25f, float(position.y) * 0.25f, float(position.z) * 0.25f));
  return 1;
}
int luaGetLevel(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushnumber(L, checkLift(L, 1)->getLevel());
  return 1;
}
int luaHasBodies(lua_State* L) {
  checkArgumentCount(L, 1);
  lua_pushboolean(L, !checkLift(L, 1)->getBodies().empty());
  return 1;
}
int luaDestroy(lua_State* L) {
  // The kind is registered for both sides, so the host restriction has to be made here, in the
  // method itself.
  checkServerSandbox(L);
  checkArgumentCount(L, 1);
  const std::shared_ptr<Lift> pLift = checkLift(L, 1);
  // Only queues the removal, so the lift is still there when the script's call returns. Without a
  // request manager the call ends quietly.
  if (g_rigworkRequestManager) g_rigworkRequestManager->requestLiftRemoval(int32_t(pLift->getId()));
  return 0;
}

const LuaUserdataMember kMembers[] = {{"id", luaGetId, nullptr},
                                      {"worldPosition", luaGetWorldPosition, nullptr},
                                      {"level", luaGetLevel, nullptr},
                                      {nullptr, nullptr, nullptr}};
const luaL_Reg kMethods[] = {{"getId", luaGetId},       {"getWorldPosition", luaGetWorldPosition},
                             {"getLevel", luaGetLevel}, {"hasBodies", luaHasBodies},
                             {"destroy", luaDestroy},   {nullptr, nullptr}};
// Lua compares two userdata by identity unless __eq is given; with it, separate handles of one
// lift can be equal.
const luaL_Reg kMetaMethods[] = {{"__index", memberIndexOf<kMembers>},
                                 {"__newindex", memberNewIndexOf<kMembers>},
                                 {"__eq", eqByIdOf<kLift>},
                                 {nullptr, nullptr}};
const luaL_Reg kVoxelTerrainMetaMethods[] = {
    {"__index", plainIndex}, {"__newindex", plainNewIndex}, {nullptr, nullptr}};

// Leaves bStream at its default of true, so a Lift handle can be written into script data as its
// id.
const LuaUserdataType s_liftType =
    handleKind<kLift>(LuaUserdataTypeId::Lift, LuaUserdataScope::Everywhere, liftExists);

} // namespace

namespace ScriptApi {

bool registerLiftApi(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  vm.registerUserdataType(s_liftType, kMethods, kMetaMethods);
  recordMembers(kLift, kMembers);
  return true;
}

// Adds metamethods to a kind that already exists, with null for the methods, where registerLiftApi
// creates its kind.
bool registerVoxelTerrainApi(LuaVM& vm) {
  RW_LUA_STACK_ASSERT(vm.getState(), 0);
  // The kind itself is every VM's from its start (it has no stream form).
  vm.addTypeFunctions(LuaUserdataTypeId::VoxelTerrain, nullptr, kVoxelTerrainMetaMethods);
  return true;
}

} // namespace ScriptApi
