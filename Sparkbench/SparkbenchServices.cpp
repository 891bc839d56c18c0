// The engine services the preview plays through besides the particle system manager: the renderer's
// options and lighting set-up, the shape database, the debris manager with the physics its bodies
// fall in, and the transform store; the effect layer's hooks that draw billboards, mesh particles
// and debris particles through them, as the game's.
#include "Sparkbench/Sparkbench.h"

#include "effect/EffectHooks.h"
#include "physics/DebrisManager.h"
#include "physics/ParticleDebrisHooks.h"
#include "physics/PhysicsBase.h"
#include "renderer/ParticleMeshRendering.h"
#include "renderer/ParticleRendering.h"
#include "renderer/RenderStateManager.h"
#include "renderer/TransformManager.h"
#include "renderer/dx11/d3d11_device.h"
#include "shape/ShapeManager.h"

#include <string>

namespace {

// The preview's render options: high shadows and shaders, medium SSAO, no anti-aliasing, depth of
// field, god rays or dynamic lights; the particle quality is the Editor menu's.
RenderQualitySettings previewRenderOptions(int32_t iParticleQuality) {
  RenderQualitySettings options;
  options.iFov = 45;
  options.iShadowResolution = 3;
  options.iShadowQuality = 3;
  options.iShaderQuality = 3;
  options.iReflectionQuality = 3;
  options.iDrawDistance = 2;
  options.iSsao = 2;
  options.iTextureFiltering = 1;
  options.iParticleQuality = iParticleQuality;
  options.bVerticalSync = 1;
  options.bFxaa = 0;
  options.bDof = 0;
  options.bBloom = 1;
  options.bGodrays = 0;
  options.bDynamicLights = 0;
  options.fBrightness = 0.0f;
  return options;
}

} // namespace

void Sparkbench::startPreviewServices() {
  RenderStateManager* pStates = g_rigworkRenderStateManager;
  if (pStates != nullptr) {
    m_pPreviousRenderOptions = std::make_unique<RenderQualitySettings>(pStates->getQualitySettings());
    m_iPreviousSceneMode = pStates->getSceneMode();
    pStates->setQualitySettings(previewRenderOptions(m_iPreviewQuality));
    // The indoor lighting set-up: the sun from above the viewer's side, no sky to light the scene.
    pStates->setSceneMode(1);
  }
  m_fFov = 45.0f;

  // Mesh and debris particles that show a shape take it from the shape database, with the shapes
  // of the contents the tool has installed. Without a renderer (the tool headless) nothing is drawn
  // and neither they nor the debris bodies are needed.
  if (pStates != nullptr && g_rigworkShapeManager == nullptr) {
    m_pShapes = std::make_unique<ShapeManager>();
    m_pShapes->loadGameShapeSets();
    m_pShapes->loadSurvivalShapeSets();
    m_pShapes->loadChallengeShapeSets();
    m_pShapes->loadContentShapeSetsOnce();
    m_pShapes->registerNewShapeRenderables(true);
    if (!m_pShapes->isShapeRenderingInitialized()) m_pShapes->initShapeRendering();
  }

  // Debris particles are bodies of the debris manager, falling in a physics of its own (the tool has
  // no world: world 0 is the preview's, with nothing in it to land on).
  if (pStates != nullptr && g_rigworkDebrisManager == nullptr) {
    m_pDebris = std::make_unique<DebrisManager>();
    m_pPhysics = std::make_shared<PhysicsBase>();
    m_pPhysics->createWorlds(kPreviewWorld);
    m_pPhysics->m_preTickCallback = [](int32_t) {};
    m_pPhysics->m_postTickCallback = [](int32_t) {};
    m_pDebris->setWorld(int16_t(kPreviewWorld), m_pPhysics);
  }
  if (pStates != nullptr && g_rigworkTransformManager == nullptr)
    m_pTransforms = std::make_unique<TransformManager>();

  m_previousEffectHooks = getEffectHooks();
  m_bEffectHooksSet = true;
  EffectHooks hooks = m_previousEffectHooks;
  // Billboards are drawn through the renderer's particle side while there is a graphics device.
  hooks.particleDevice = []() -> ParticleDrawDevice* {
    return rend::D3D11Device::getInstance() ? &rend::ParticleRendering::getInstance() : nullptr;
  };
  // Mesh particles are drawn by the renderer, shapes as the shape database makes them; debris
  // particles are the debris manager's bodies.
  hooks.pParticleMeshes = std::make_shared<rend::ParticleMeshRendering>(
      [](const Uuid& shapeUuid, Aabb& bounds) -> std::shared_ptr<Renderable> {
        return g_rigworkShapeManager ? g_rigworkShapeManager->createShapeRenderable(shapeUuid, bounds)
                                     : nullptr;
      });
  installParticleDebrisHooks(hooks.debris);
  setEffectHooks(hooks);
}

void Sparkbench::updatePreviewServices(float fDt) {
  if (!m_pDebris) return;
  // The ticks of this frame step the bodies; then the bodies the particles asked for are made and
  // every live one is drawn where it is.
  m_pDebris->run(fDt);
  m_pDebris->update(fDt);
}

void Sparkbench::stopPreviewServices() {
  // The debris bodies and kinds go before the physics they fall in and the shapes they show.
  m_pDebris.reset();
  m_pPhysics.reset();
  m_pTransforms.reset();
  m_pShapes.reset();
  if (m_bEffectHooksSet) setEffectHooks(m_previousEffectHooks);
  m_bEffectHooksSet = false;
  // The renderer draws on as it did before the tool (a frame after it is the game's own).
  if (RenderStateManager* pStates = g_rigworkRenderStateManager;
      pStates != nullptr && m_pPreviousRenderOptions) {
    pStates->setQualitySettings(*m_pPreviousRenderOptions);
    pStates->setSceneMode(m_iPreviousSceneMode);
  }
  m_pPreviousRenderOptions.reset();
}
