/*
 * Fills the particle scene's hook table with functions that forward to the debris manager. A
 * particle first registers a kind, spawns a body of that kind, then syncs with it by handle. The
 * lambdas capture nothing and read the global manager at each call, so the hooks can be installed
 * before the manager exists.
 */
#include "physics/ParticleDebrisHooks.h"

#include "effect/EffectHooks.h"
#include "physics/DebrisManager.h"
#include "renderer/ParticleMeshRendering.h"

void installParticleDebrisHooks(ParticleDebrisHooks& hooks) {
  hooks.registerShapeDebris = [](const Uuid& shapeUuid, const int32_t(&arrSize)[3]) -> int64_t {
    if (!g_rigworkDebrisManager) return -1;
    return g_rigworkDebrisManager->registerShapeType(shapeUuid, arrSize[0], arrSize[1], arrSize[2]);
  };
  hooks.registerRenderableDebris = [](const std::string& sRenderable, const std::string& sCollisionMesh,
                                      float fMass) -> int64_t {
    if (!g_rigworkDebrisManager) return -1;
    return g_rigworkDebrisManager->registerMeshType(sRenderable, sCollisionMesh, fMass);
  };
  hooks.debrisUvFrames = [](int64_t iKind, int32_t& iRows, int32_t& iColumns) {
    if (!g_rigworkDebrisManager) return false;
    std::shared_ptr<Renderable> pRenderable = g_rigworkDebrisManager->getTypeRenderable(iKind);
    // The frame counts are read from the renderable, so false also covers a kind that has none.
    return pRenderable && rend::readRenderableUvFrames(*pRenderable, iRows, iColumns);
  };
  hooks.spawnVisualDebris = [](int64_t iKind, const ParticleDebrisSpawn& spawn) -> int64_t {
    if (!g_rigworkDebrisManager) return -1;
    DebrisSpawnRequest request;
    request.uWorldId = spawn.uWorldId;
    request.position = spawn.position;
    request.rotation = spawn.rotation;
    request.scale = spawn.size;
    request.linearVelocity = spawn.velocity;
    request.angularVelocity = spawn.angularVelocity;
    request.uInstanceParamA = spawn.uTile;
    request.uColor = spawn.uColor;
    request.fLifetime = spawn.fLifetime;
    request.fContactLifetimeFactor = spawn.fLifetimeKeep;
    // The body is queued here rather than created on the spot.
    return g_rigworkDebrisManager->queueDebris(iKind, request);
  };
  hooks.syncVisualDebris = [](uint64_t uHandle, ParticleDebrisLink& link) {
    VisualDebris* pVisual =
        g_rigworkDebrisManager ? g_rigworkDebrisManager->findVisualDebris(uHandle) : nullptr;
    // False tells the particle that no visual body has this handle; the link is then left
    // untouched.
    if (!pVisual) return false;
    pVisual->uColor = link.uColor;
    pVisual->uInstanceParamA = link.uTile;
    pVisual->uInstanceParamB = link.uPoseWeights01;
    pVisual->uInstanceParamC = link.uPoseWeight2;
    pVisual->scale = link.size;
    // Data crosses both ways: look and size go to the body, while position alone comes back, since
    // the simulation owns the movement.
    link.position = pVisual->position;
    return true;
  };
}
