#pragma once
// bv.render: what client scripts read of the render set-up and the one render value they set: the
// outdoor lighting the renderer reads (kept with the game script's state, 0.5 from the start), the
// view distance of the running game's mode, whether the world shown is an outdoor world, and where
// a world position falls on a screen of a given size under the current camera (x to the right, y
// downwards; a point behind the camera gives mirrored coordinates). Client callbacks only, but the
// screen projection, which any code may ask.
//
// Threads: the game-logic side, like every binding.
#include "script/LuaVM.h"

namespace ScriptApi {

bool registerRenderNamespace(LuaVM& vm);

} // namespace ScriptApi
