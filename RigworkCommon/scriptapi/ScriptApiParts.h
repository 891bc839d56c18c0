#pragma once
// The methods of the Interactable and Body handles: a scripted part's outputs and links, and who
// sits on a body.
#include <cstdint>

class LuaVM;
struct luaL_Reg;

namespace ScriptApi {

// A controller kind's script name ("unknown iTtype" for a number that is no kind).
const char* controllerScriptName(int32_t iKind);
// The bv.interactable namespace: getType and the tables types (kind names in script order),
// connectionType, actions and steering.
bool registerInteractableNamespace(LuaVM& vm);

// Null-terminated method lists of the two kinds, for their userdata registration.
const luaL_Reg* getInteractableMethods();
const luaL_Reg* getBodyMethods();

} // namespace ScriptApi
