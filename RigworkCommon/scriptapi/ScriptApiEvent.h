#pragma once
// bv.event: a script hands a named event with an optional value to another script instance. The
// call is queued in the script manager's call buffer and runs at its next update as a method of the
// target instance; nothing runs inside the sending call. So far the scripted interactable is the
// one target (bv.event.sendToInteractable).
#include "script/LuaVM.h"

namespace ScriptApi {

// Adds the functions to bv.event (the namespace is made when missing); for the engine's
// registration list.
bool registerEventNamespace(LuaVM& vm);

} // namespace ScriptApi
