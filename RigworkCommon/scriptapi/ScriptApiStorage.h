#pragma once
// The methods of the Storage userdata kind, a host script instance's own saved value: save
// replaces it, load gives it back (nil when nothing was saved). The record lives in script data,
// keyed by the instance's class and object id, and is kept in the save.
//
// The bv.storage namespace keeps values under any Lua key within the calling script's content:
// save and saveAndSync (host; the second also sends the record to the clients) and load (either
// side; a client sees what the host synced).
struct luaL_Reg;
class LuaVM;

namespace ScriptApi {
const luaL_Reg* getStorageMethods();
bool registerStorageNamespace(LuaVM& vm);
} // namespace ScriptApi
