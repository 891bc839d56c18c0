#pragma once
// bv.particle: a client script starts a particle system by name at a point of its world, turned
// by a rotation and tinted by a colour ("Color" parameter). A name the particle system manager
// does not know is tried once more after the calling content's uuid (a mod's particle systems are
// known that way); a name known neither way is logged, not raised. The script keeps no hold on
// the system. Client callbacks only.
//
// Threads: the game-logic side, like every binding; the creation request reaches the particle
// system manager through its queue lock and is created by its next update.
#include "script/LuaVM.h"

namespace ScriptApi {

bool registerParticleNamespace(LuaVM& vm);

} // namespace ScriptApi
