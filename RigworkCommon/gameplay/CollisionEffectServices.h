#pragma once
// What the collision effect extractors (body/CollisionEffectsExtracter.h) look up of the objects
// of a pair: a body's child shape at a contact point with its material and the body's mass, a
// harvestable's definition material and mass, the ground material, the moving bodies of a
// creation; and where the contact hook hands its contacts: the characters' contact sets and the
// live collision effects frame's recorder. Installed by the program's registerLayerHooks; test programs that
// extract effects through the managers call it themselves.
void registerCollisionEffectServices();
