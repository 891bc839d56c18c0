#pragma once
// bv.camera: the client scripts' view of the local player's camera: where it is and how it is
// turned now, where it would be by default, the script's own place, rotation, look direction and
// field of view (which the cutscene states show), the shake, the camera state (bv.camera.state),
// the pull-back levels on foot and seated, and a sphere cast for placing a camera. Client
// callbacks only; every function but getDefaultFov and cameraSphereCast raises "Local player
// doesn't exist" while there is none.
//
// Threads: the game-logic side, like every binding.
#include "script/LuaVM.h"

namespace ScriptApi {

bool registerCameraNamespace(LuaVM& vm);

} // namespace ScriptApi
