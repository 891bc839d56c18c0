#pragma once
// What the collision effect extractors (body/CollisionEffectsExtracter.h) look up of the objects
// of a pair: a body's child shape at a contact point with its material and the body's mass, a
// harvestable's definition material and mass, the ground material, the moving bodies of a
// creation, a character's velocity, whether a ragdoll is a player's; where the contact hook hands
// its contacts: the characters' contact sets and the live collision effects frame's recorder; and
// how a character's owner (its player or unit) hears of the character's collisions. Installed by
// the program's registerLayerHooks; test programs that extract effects through the managers call
// it themselves.
void registerCollisionEffectServices();
