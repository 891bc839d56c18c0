#pragma once
// Where a character sits, as the physics camera sweep passes through it: the body and child shape
// of the part it is seated in (while that body lives) and the harvestable it is locked to. Taken
// on the logic side or the main thread, at each sweep.
#include "physics/PhysicsTypes.h"

class Character;

CameraSeat cameraSeatOf(const Character& character);
