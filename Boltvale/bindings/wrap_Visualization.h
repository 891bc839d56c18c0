#pragma once
// bv.visualization: what client scripts show in the world through the visualisation: the tool
// scripts' creation ghost and lift ghost (setCreation*, setLift*: tool scripts' client callbacks
// only), any client script's block markers (setBlockVisualization, for one frame), blueprint ghosts
// and builder guides (BlueprintVisualization handles), and the read-back of the placement ghost
// (getShapePlacementVisualization).
//
// Threads: the game-logic side, like every binding.
#include "script/LuaVM.h"

namespace ScriptApi {

bool registerVisualizationNamespace(LuaVM& vm);

} // namespace ScriptApi
