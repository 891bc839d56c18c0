#pragma once
// The methods of the Interactable, Joint and Body handles: a scripted part's outputs and links,
// the bearing motor a script commands, and who sits on a body.
struct luaL_Reg;

namespace ScriptApi {

// Null-terminated method lists of the two kinds, for their userdata registration.
const luaL_Reg* getInteractableMethods();
const luaL_Reg* getJointMethods();
const luaL_Reg* getBodyMethods();

} // namespace ScriptApi
