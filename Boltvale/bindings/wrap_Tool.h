#pragma once
// bv.tool: what tool scripts ask of the game beside their Tool. So far checkLiftCollision(bodies,
// position, rotation), the lift tool's placement test: whether a lift standing at the position
// (cells) carrying the creation of the table's first existing body (none for an empty table),
// turned by the rotation, finds a free level in the script's world, and which.
//
// Threads: the game-logic side, like every binding.
#include "script/LuaVM.h"

namespace ScriptApi {

bool registerToolNamespace(LuaVM& vm);

} // namespace ScriptApi
