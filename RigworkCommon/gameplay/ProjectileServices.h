#pragma once
// Fills the physics layer's projectile hooks (physics/PhysicsHooks.h) with what projectiles meet in
// the game: shooters, hit child shapes, the scripts of the hit objects and worlds, units and the
// host's ammunition. Called once at start-up on the main thread, before any projectile flies (the
// program's registerLayerHooks; test programs that fire through the managers call it themselves).
void registerProjectileServices();
