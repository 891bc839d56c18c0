#pragma once
// bv.localPlayer: the client scripts' view of the player at this computer. So far its player
// (getPlayer, getId), where it stands and looks (getPosition, getDirection, getRight, getUp,
// getRaycastStart: the eye, where its look ray starts), its selected hotbar slot, getRaycast (a ray
// along its view, or from a given start along a given direction, through the shown world past its
// own character), its active item, setDirection (the character and the view turn to look along a
// vector), setLockedControls, getMouseDelta and getAimSensitivity. Client callbacks only; every function but
// getAimSensitivity raises "Local player doesn't exist" while there is none (in the menus).
//
// The game client's own registration list, which the game instance hands to its script manager
// after the engine's and the game's lists: on a joined client and on the host alike, whose one VM
// also runs its own client's scripts.
//
// Threads: the game-logic side, like every binding.
#include "script/LuaVM.h"

namespace ScriptApi {

bool registerLocalPlayerNamespace(LuaVM& vm);
// Null-terminated, for LuaManager::createVMs.
const LuaRegistrationFn* getClientRegistrations();

} // namespace ScriptApi
