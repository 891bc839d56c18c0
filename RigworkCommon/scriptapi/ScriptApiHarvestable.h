#pragma once
// The harvestable's script side as far as scripts make harvestables and change how they are drawn:
// bv.harvestable.create (host; the new harvestable joins its world at the manager's next tick) and
// the colour, UV frame and pose weights of a harvestable (client side; the frame's render update
// writes them into its instance). The same functions, but create, are methods of Harvestable.
//
// Threads: the game-logic side, like every binding.
#include "script/LuaVM.h"

namespace ScriptApi {

bool registerHarvestableNamespace(LuaVM& vm);
const luaL_Reg* getHarvestableMethods();

} // namespace ScriptApi
