/*
 * Pushes engine values into Lua as userdata that hold a plain copy of their bytes. Each function
 * picks a kind name and a byte layout, and pushBytes does the rest; the layouts must match what
 * the check functions of ScriptApi read back.
 */
#include "script/ScriptApiPush.h"

#include <lua.hpp>

#include <cstring>

namespace ScriptApi {

namespace {
// Leaves one value on the stack. If the kind has no metatable yet, the userdata is pushed bare,
// and luaL_checkudata will later refuse it.
void pushBytes(lua_State* L, const char* szKind, const void* pBytes, size_t uSize) {
  void* pData = lua_newuserdata(L, uSize);
  std::memcpy(pData, pBytes, uSize);
  luaL_getmetatable(L, szKind);
  if (lua_istable(L, -1))
    lua_setmetatable(L, -2);
  else
    lua_pop(L, 1);
}
} // namespace

// Stores only the 4-byte id, which checkHandle reads back.
void pushIdUserdata(lua_State* L, const char* szKind, int32_t iId) {
  pushBytes(L, szKind, &iId, sizeof(iId));
}
void pushShape(lua_State* L, int32_t iId) { pushIdUserdata(L, "Shape", iId); }
void pushHarvestable(lua_State* L, int32_t iId) { pushIdUserdata(L, "Harvestable", iId); }
void pushCharacter(lua_State* L, int32_t iId) { pushIdUserdata(L, "Character", iId); }
void pushPlayer(lua_State* L, int32_t iId) { pushIdUserdata(L, "Player", iId); }
void pushUnit(lua_State* L, int32_t iId) { pushIdUserdata(L, "Unit", iId); }
void pushLift(lua_State* L, int32_t iId) { pushIdUserdata(L, "Lift", iId); }
void pushInteractable(lua_State* L, int32_t iId) { pushIdUserdata(L, "Interactable", iId); }
void pushVec3(lua_State* L, const Vec3& value) {
  const float arr[3] = {value.x, value.y, value.z};
  pushBytes(L, "Vec3", arr, sizeof(arr));
}
void pushQuat(lua_State* L, const Quat& value) {
  const float arr[4] = {value.x, value.y, value.z, value.w};
  pushBytes(L, "Quat", arr, sizeof(arr));
}
// Copies the struct as it lies in memory, so its layout must stay the four floats checkColor
// reads.
void pushColor(lua_State* L, const Color& value) { pushBytes(L, "Color", &value, sizeof(Color)); }
void pushUuid(lua_State* L, const Uuid& value) { pushBytes(L, "Uuid", value.m_arrBytes.data(), 16); }

} // namespace ScriptApi
