#pragma once
// The melee namespace of every script, bv.melee.meleeAttack: a swing of a defined attack (by name
// or uuid) from a player or a unit, handed to the melee manager, which sends it to every peer and
// resolves it on the tick it lands on. Registered for every VM through getGameRegistrations.
//
// Threads: the game-logic side, like every binding.
#include "script/LuaVM.h"

namespace ScriptApi {

bool registerMeleeNamespace(LuaVM& vm);

} // namespace ScriptApi
