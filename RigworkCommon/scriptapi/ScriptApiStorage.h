#pragma once
// The methods of the Storage userdata kind, a host script instance's own saved value: save
// replaces it, load gives it back (nil when nothing was saved). The record lives in script data,
// keyed by the instance's class and object id, and is kept in the save.
struct luaL_Reg;

namespace ScriptApi {
const luaL_Reg* getStorageMethods();
} // namespace ScriptApi
