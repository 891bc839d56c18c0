#pragma once
// bv.visualization: what client scripts show in the world through the visualisation. So far the
// lift tool's ghost of the lift: setLiftPosition (a Vec3 of cells), setLiftLevel, setLiftValid and
// setLiftVisible, for tool scripts' client callbacks only.
//
// Threads: the game-logic side, like every binding.
#include "script/LuaVM.h"

namespace ScriptApi {

bool registerVisualizationNamespace(LuaVM& vm);

} // namespace ScriptApi
