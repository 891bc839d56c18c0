#pragma once
// bv.gui.widget and the Widget userdata: the single-widget interface scripts once used. Its names
// stay so that an old script still loads and runs: every function logs that the interface has been
// removed and returns nothing. Nothing makes a Widget any more; the kind stays registered so that
// its metatable and member names exist.
//
// Threads: the game-logic side, like every binding.
#include "script/LuaVM.h"

namespace ScriptApi {

// Registers after bv.gui, into which the namespace nests.
bool registerWidgetNamespace(LuaVM& vm);

} // namespace ScriptApi
