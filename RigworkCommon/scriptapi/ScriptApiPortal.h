#pragma once
// The methods of the Portal userdata kind: whether its openings are set and the transfers through
// them. A portal is looked up by id on every call, so a destroyed one raises a script error.
struct luaL_Reg;

namespace ScriptApi {
const luaL_Reg* getPortalMethods();
} // namespace ScriptApi
