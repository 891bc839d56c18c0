#pragma once
// The handles through which a script instance reaches its network channel and its saved storage.
#include <cstdint>

struct lua_State;
struct luaL_Reg;

namespace ScriptApi {
// A 16-byte "Network" userdata: object id, script reference, instance number, script class id.
void pushNetwork(lua_State* L, int32_t iObjectId, int32_t iScriptRef, int32_t iInstanceNumber,
                 uint8_t uClassId);
// The Network kind's methods (sendToServer, sendToClient, sendToClients, setClientData: each only
// for the instance whose callback runs) and its member-less __index / __newindex.
const luaL_Reg* getNetworkMethods();
const luaL_Reg* getNetworkMetaMethods();
// An 8-byte "Storage" userdata: object id and script class id.
void pushStorage(lua_State* L, int32_t iObjectId, uint8_t uClassId);
} // namespace ScriptApi
