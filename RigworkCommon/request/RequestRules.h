#pragma once
// The game's rules that the host's request handlers check, for every file of the handler.
//
// Threads: the logic side, inside the host's request handling.
#include "core/math/Vec3.h"

namespace RequestRules {

// Whether the game script turns restrictions on, so that a body's own restriction flags count.
bool restrictionsOn();
// Whether the game limits items: building spends them and removing gives them back.
bool limitedInventory();
// Whether every coordinate lies within the grid a request may name.
bool withinGrid(const Vec3i& v);

} // namespace RequestRules
