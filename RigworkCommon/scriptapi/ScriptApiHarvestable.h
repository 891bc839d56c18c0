#pragma once
// The harvestable's script side: bv.harvestable.create (host; the new harvestable joins its world
// at the manager's next tick) and destroy (host; queued with the request manager); its type,
// material, mass, scale, bounds, world and definition data; the colour, UV frame and pose weights
// (client side; the frame's render update writes them into its instance); moving a kinematic one;
// its creation parameters (host), the tables scripts share through it (public data on the host,
// client public data on a client) and its seat. Most functions are also methods of Harvestable,
// whose handles have members (id, uuid, type, ..., publicData) and compare by id.
//
// Threads: the game-logic side, like every binding.
#include "script/LuaVM.h"

namespace ScriptApi {

bool registerHarvestableNamespace(LuaVM& vm);
const luaL_Reg* getHarvestableMethods();
const luaL_Reg* getHarvestableMetaMethods();
// bv.exists: a held harvestable that is not being removed (queued ones do not count).
bool harvestableExists(lua_State* L);

} // namespace ScriptApi
