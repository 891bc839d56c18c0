#pragma once
// bv.gui: the client scripts' hold on the game's windows. So far the least of it: hideGui (the
// script's request to hide the interface, which the in-game GUI manager applies at its next tick).
// Client callbacks only.
//
// Threads: the game-logic side, like every binding; the request is a plain flag the main thread's
// next GUI tick reads.
#include "script/LuaVM.h"

namespace ScriptApi {

bool registerGuiNamespace(LuaVM& vm);

} // namespace ScriptApi
