#pragma once
// The handles through which a script instance reaches its network channel and its saved storage.
#include <cstdint>

struct lua_State;

namespace ScriptApi {
// A 16-byte "Network" userdata: object id, script reference, instance number, script class id.
void pushNetwork(lua_State* L, int32_t iObjectId, int32_t iScriptRef, int32_t iInstanceNumber,
                 uint8_t uClassId);
// An 8-byte "Storage" userdata: object id and script class id.
void pushStorage(lua_State* L, int32_t iObjectId, uint8_t uClassId);
} // namespace ScriptApi
