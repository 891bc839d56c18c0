#pragma once
// The container's script side: bv.container (transactions, collect, spend, swap, moves and the
// reads) and the methods of the Container kind, over the game's container manager. Every change
// happens inside the host's one container transaction: begin, any number of changes, then end
// (all or nothing) or abort. Reads see the open transaction's changes on the host. A player's
// containers come from its Player handle. The kind's members are id, size, allowCollect and
// allowSpend.
//
// Threads: the game-logic side, like every binding.
#include "script/LuaVM.h"

namespace ScriptApi {

bool registerContainerNamespace(LuaVM& vm);
const luaL_Reg* getContainerMethods();
const luaL_Reg* getContainerMetaMethods();

} // namespace ScriptApi
