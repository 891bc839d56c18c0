#include "scriptapi/ScriptApiNetwork.h"

#include <lua.hpp>

#include <cstring>

namespace ScriptApi {

namespace {
void pushWords(lua_State* L, const char* szKind, const int32_t* pWords, size_t uCount) {
  void* pData = lua_newuserdata(L, uCount * sizeof(int32_t));
  std::memcpy(pData, pWords, uCount * sizeof(int32_t));
  luaL_getmetatable(L, szKind);
  if (lua_istable(L, -1))
    lua_setmetatable(L, -2);
  else
    lua_pop(L, 1);
}
} // namespace

void pushNetwork(lua_State* L, int32_t iObjectId, int32_t iScriptRef, int32_t iInstanceNumber,
                 uint8_t uClassId) {
  const int32_t arr[4] = {iObjectId, iScriptRef, iInstanceNumber, uClassId};
  pushWords(L, "Network", arr, 4);
}

void pushStorage(lua_State* L, int32_t iObjectId, uint8_t uClassId) {
  const int32_t arr[2] = {iObjectId, uClassId};
  pushWords(L, "Storage", arr, 2);
}

} // namespace ScriptApi
