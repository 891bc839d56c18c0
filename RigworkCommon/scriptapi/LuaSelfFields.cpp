/*
 * Fills optional fields of the instance table on top of the stack and leaves that table on top.
 */
#include "scriptapi/LuaSelfFields.h"

#include "core/io/BitStream.h"
#include "script/LuaObjectSerializer.h"
#include "script/ScriptUtils.h"

#include <json/value.h>
#include <lua.hpp>

void LuaSelfFields::setData(lua_State* L, const Json::Value& data) {
  if (data.isNull()) return;
  ScriptUtils::pushJson(L, data);
  lua_setfield(L, -2, "data");
}

void LuaSelfFields::setParams(lua_State* L, BitStream& params) {
  if (params.GetNumberOfBitsUsed() == 0) return;
  params.SetReadOffset(0);
  const int iTop = lua_gettop(L);
  // A faulty stream is logged by the serialiser and gives no field.
  if (LuaObjectSerializer::Deserialize(L, params) && lua_gettop(L) > iTop) {
    // Keeps the first value read: with the table at index 1 and three values above it, the cut to
    // 2 drops the last two.
    lua_settop(L, iTop + 1);
    lua_setfield(L, -2, "params");
  } else {
    lua_settop(L, iTop);
  }
}
