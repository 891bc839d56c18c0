#pragma once
// The world particle scene's debris hooks over the debris manager (g_rigworkDebrisManager): debris
// kinds of shapes and renderable files, the visual bodies of debris particles and the record each
// particle writes its look into and reads its body's position back from. The program installs them
// at start-up; each does nothing (-1, false) while there is no debris manager.
struct ParticleDebrisHooks;

void installParticleDebrisHooks(ParticleDebrisHooks& hooks);
