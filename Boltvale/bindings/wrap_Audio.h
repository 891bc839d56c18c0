#pragma once
// bv.audio: client scripts play one-shot sounds by name, at a world position or at the listener,
// through the audio manager, in the world of the calling script. A name is the sound table's game
// event name or its audio event path; a name the table lacks is tried once more after the calling
// content's uuid (a mod's own sounds are filed that way). bv.audio.soundList names every sound of
// the table as the VM was made. Client callbacks only.
//
// Threads: the game-logic side, like every binding; the audio manager takes requests from any
// thread.
#include "script/LuaVM.h"

namespace ScriptApi {

bool registerAudioNamespace(LuaVM& vm);

} // namespace ScriptApi
