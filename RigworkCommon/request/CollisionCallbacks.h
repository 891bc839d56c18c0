#pragma once
// The scripts' collision callbacks: the collision effects task hands every moving pair of a body
// or character and what it touched (body/CollisionEffectsFrame.h); here its sides are resolved to
// the touched child shape (with its scripted part), harvestable, character or lift, and what tells
// the world's script and each side's script is returned, to run at the end of the tick.
#include "body/CollisionEffectsExtracter.h"

#include <functional>

namespace CollisionCallbacks {
// The callbacks of one pair, or empty when nobody is told: the pair is too slow (relative point
// speed below 1 m/s), or two child shapes of one creation touch and neither is a harvestable part.
// Collision effects task; the objects are looked up now and held until the result runs.
std::function<void()> resolve(const CollisionPair& pair);
} // namespace CollisionCallbacks

// Installs resolve as the collision effects' callback source.
// Called by the program's registerLayerHooks; test programs that run collision callbacks call it.
void registerCollisionCallbacks();
