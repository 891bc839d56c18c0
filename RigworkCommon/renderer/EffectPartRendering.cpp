#include "renderer/EffectPartRendering.h"

#include "core/Log.h"
#include "renderer/LightManager.h"
#include "renderer/RenderStateManager.h"

namespace rend {

namespace {

LightDesc toLightDesc(const EffectLightDesc& e) {
  LightDesc d;
  d.position = e.position;
  d.direction = e.direction;
  d.colour = e.colour;
  d.fRadius = e.fRadius;
  d.fInnerAngle = e.fInnerAngle;
  d.fConeAngle = e.fOuterAngle;
  d.fRange = e.fRange;
  d.fIntensity = e.fIntensity;
  d.fMaxIntensity = e.fMaxIntensity;
  d.iFalloffMode = int32_t(e.uFalloffMode);
  d.iShadowMode = int32_t(e.uShadowMode);
  d.fFalloffFactor = e.fExtra;
  d.fAmbientMaxIntensity = e.fAmbientMaxIntensity;
  d.fAmbientRangeScale = e.fAmbientRangeScale;
  d.fAmbientIntensityScale = e.fAmbientIntensityScale;
  d.fAmbientPositionScale = e.fAmbientPosScale;
  d.bAdditive = e.bAdditive;
  d.bAmbient = e.bAmbient;
  return d;
}

} // namespace

LightManager* EffectPartRendering::lights() const {
  if (m_pLights) return m_pLights;
  RenderStateManager* pStates = RenderStateManager::s_pInstance;
  return pStates ? pStates->m_pLightManager.get() : nullptr;
}

int32_t EffectPartRendering::createLight(uint32_t uKind, const EffectLightDesc& desc) {
  LightManager* pLights = lights();
  if (!pLights) return -1;
  switch (uKind) {
  case kPointLight:
    return int32_t(pLights->addPointLight(toLightDesc(desc)));
  case kSpotLight:
    return int32_t(pLights->addSpotLight(toLightDesc(desc)));
  case kAmbientLight:
    return int32_t(pLights->addAmbientLight(desc.position, desc.fRadius, desc.fIntensity, desc.colour));
  default:
    RW_LOG_ERROR("An effect part of kind ", uKind, " is not a light");
    return -1;
  }
}

void EffectPartRendering::updateLight(uint32_t uKind, int32_t iIndex, const EffectLightDesc& desc) {
  LightManager* pLights = lights();
  if (!pLights || iIndex < 0) return;
  if (uKind == kPointLight)
    pLights->updatePointLight(uint32_t(iIndex), toLightDesc(desc));
  else if (uKind == kSpotLight)
    pLights->updateSpotLight(uint32_t(iIndex), toLightDesc(desc));
  else if (uKind == kAmbientLight)
    pLights->updateAmbientLight(uint32_t(iIndex), desc.position, desc.fRadius, desc.fIntensity, desc.colour);
}

void EffectPartRendering::removeLight(uint32_t uKind, int32_t iIndex) {
  LightManager* pLights = lights();
  if (!pLights || iIndex < 0) return;
  if (uKind == kPointLight)
    pLights->removePointLight(uint32_t(iIndex));
  else if (uKind == kSpotLight)
    pLights->removeSpotLight(uint32_t(iIndex));
  else if (uKind == kAmbientLight)
    pLights->removeAmbientLight(uint32_t(iIndex));
}

void* EffectPartRendering::createRenderable(const std::string&, uint8_t, bool) { return nullptr; }

void* EffectPartRendering::createText(uint8_t) { return nullptr; }

} // namespace rend
