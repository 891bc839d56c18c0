#pragma once
// The methods of the Interactable handle: a scripted part's outputs, links, seats and steering.
#include <cstdint>

class LuaVM;
struct luaL_Reg;

namespace ScriptApi {

// A controller kind's script name ("unknown iTtype" for a number that is no kind).
const char* controllerScriptName(int32_t iKind);
// The bv.interactable namespace: getType and the tables types (kind names in script order),
// connectionType, actions and steering.
bool registerInteractableNamespace(LuaVM& vm);

// The null-terminated method list of the kind, for its userdata registration.
const luaL_Reg* getInteractableMethods();
// Its members (id, type, active, power, publicData, shape, body) and __eq.
const luaL_Reg* getInteractableMetaMethods();

} // namespace ScriptApi
