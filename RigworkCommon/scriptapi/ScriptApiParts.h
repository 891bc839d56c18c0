#pragma once
// The methods of the Interactable and Joint handles: a scripted part's outputs and links, and the
// bearing motor a script commands.
struct luaL_Reg;

namespace ScriptApi {

// Null-terminated method lists of the two kinds, for their userdata registration.
const luaL_Reg* getInteractableMethods();
const luaL_Reg* getJointMethods();

} // namespace ScriptApi
