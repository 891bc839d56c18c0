/*
 * Carries effect parts into the renderer: lights go to a light manager, renderables and texts
 * become objects handed back as untyped pointers. A part is created once, updated with its current
 * state and then released with the pointer or index its create call returned. Light calls must
 * repeat the kind used at creation, because the kind picks the light manager's function. A
 * renderable's state sits in a heap entry that the caller holds until release, while a text
 * belongs to the text manager and its list of active texts. Without the needed manager, light and
 * text calls do nothing or return -1 or null.
 */
#include "renderer/EffectPartRendering.h"

#include "Resources/BufferResource.h"
#include "Resources/ResourceManager.h"
#include "core/Log.h"
#include "renderer/LightManager.h"
#include "renderer/RenderHandle.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableUtil.h"
#include "renderer/TextRenderableManager.h"

#include <algorithm>
#include <array>
#include <memory>

namespace rend {

namespace {

// Copies field by field, since some names differ: fOuterAngle becomes fConeAngle and fExtra
// becomes fFalloffFactor. Point and spot lights use it; ambient lights pass their four values
// directly.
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

// A renderable part: the renderable, its listing in its scene and its shader values' buffer.
struct EffectRenderable {
  std::shared_ptr<Renderable> pRenderable;
  std::unique_ptr<RenderHandle> pListed;
  BufferResource* pParameters = nullptr;
  // The values last written to the buffer. NaN equals nothing, itself included, so the first
  // update sees a difference and writes.
  std::array<Vec4, 2> arrUploaded{Vec4(NAN), Vec4(NAN)};
};

TextRenderableManager* textManager() {
  RenderStateManager* pStates = RenderStateManager::s_pInstance;
  return pStates ? pStates->getTextRenderableManager() : nullptr;
}

} // namespace

// A manager given at construction wins over the render state manager's. The lookup is repeated on
// each call, and the result may be null.
LightManager* EffectPartRendering::lights() const {
  if (m_pLights) return m_pLights;
  RenderStateManager* pStates = RenderStateManager::s_pInstance;
  return pStates ? pStates->m_pLightManager.get() : nullptr;
}

// Returns the light manager's index, or -1 without a manager or for a kind that is no light. The
// index means something only together with its kind.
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
  // A negative index is ignored, so the -1 of a failed createLight can be passed here and to
  // removeLight.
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

// Returns null when the file can't be loaded; otherwise the caller owns the entry and must hand it
// to releaseRenderable.
void* EffectPartRendering::createRenderable(const std::string& sName, uint8_t uLayer, bool bMarker) {
  std::shared_ptr<Renderable> pRenderable =
      RenderableUtil::loadRenderable(sName, RenderableLoadOptions{MaterialCategory_PartsFulltransform});
  if (!pRenderable) return nullptr;
  pRenderable->m_eScene = uLayer;
  pRenderable->m_uFlags |= RenderableFlag_Pickable;
  if (bMarker) {
    pRenderable->m_uPassMask = kMarkerPassMask;
    if (RenderStateManager* pStates = RenderStateManager::s_pInstance)
      if (BufferResource* pShared = pStates->getVisualizationColorBuffer(0))
        pRenderable->setConstantBuffer(pShared);
  } else {
    // Clears bits 26 to 37 and keeps the rest. The marker bit, 36, lies in that range, so an
    // ordinary renderable leaves the marker's pass too.
    pRenderable->m_uPassMask &= ~kVisualizationPasses;
  }
  auto pEntry = std::make_unique<EffectRenderable>();
  if (g_rigworkResourceManager) {
    const std::array<Vec4, 2> arrZero{Vec4(0.0f), Vec4(0.0f)};
    pEntry->pParameters = g_rigworkResourceManager->createBuffer(
        arrZero.data(), sizeof(arrZero), 16, resource::BufferType_Constant, "CB_EFFECT_PARAMS",
        resource::BufferUsage_Dynamic);
    // Without a buffer the part still works: updateRenderable then skips the shader values.
    if (pEntry->pParameters) pRenderable->setConstantBuffer(pEntry->pParameters);
  }
  pEntry->pRenderable = std::move(pRenderable);
  // Listed only once layer, flags, mask and buffers are set. A layer of 4 or more gets no handle,
  // yet its entry can still be updated and released.
  if (uLayer < 4) pEntry->pListed = std::make_unique<RenderHandle>(pEntry->pRenderable, 0);
  return pEntry.release();
}

// Placement is taken over even while the part is hidden, so it is current when shown again.
void EffectPartRendering::updateRenderable(void* pObject, const EffectPlacement& placement, bool bVisible,
                                           const Vec4& shader0, const Vec4& shader1) {
  auto* pEntry = static_cast<EffectRenderable*>(pObject);
  if (!pEntry || !pEntry->pRenderable) return;
  Renderable& renderable = *pEntry->pRenderable;
  renderable.m_bVisible = bVisible ? 1 : 0;
  const std::array<Vec4, 2> arrValues{shader0, shader1};
  // Both values are written together, and only when one has changed.
  if (pEntry->pParameters && arrValues != pEntry->arrUploaded) {
    pEntry->pParameters->writeData(arrValues.data(), uint64_t(sizeof(arrValues)));
    pEntry->arrUploaded = arrValues;
  }
  renderable.setSingleInstance(Transform(placement.position, placement.rotation, placement.scale),
                               InstanceDataPartsFulltransform{});
  // Must follow setSingleInstance, which is handed default instance data on every update; colour
  // bytes set before it would not last.
  if (renderable.m_vecInstances.size() == 1)
    if (uint8_t* pBytes = renderable.getInstanceBytes(0, InstanceDataPartsFulltransform::kSize))
      std::fill(pBytes, pBytes + 4, uint8_t(0xFF)); // white: the material's own colours
}

void EffectPartRendering::releaseRenderable(void* pObject) {
  // Takes ownership back, so the entry is deleted on return and the pointer is dead afterwards.
  std::unique_ptr<EffectRenderable> pEntry(static_cast<EffectRenderable*>(pObject));
  if (!pEntry) return;
  // Out of its scene and gone before the buffer it binds.
  pEntry->pListed.reset();
  pEntry->pRenderable.reset();
  if (pEntry->pParameters && g_rigworkResourceManager)
    g_rigworkResourceManager->destroyBuffer(pEntry->pParameters);
}

// Appends to vecOut without clearing it. A local box from -1 to 1 on x, moved by 5 along x, is
// added as 4 to 6.
void EffectPartRendering::appendRenderableWorldBoxes(void* pObject, std::vector<Aabb>& vecOut) const {
  const auto* pEntry = static_cast<const EffectRenderable*>(pObject);
  if (!pEntry || !pEntry->pRenderable || pEntry->pRenderable->m_vecLods.empty()) return;
  const Renderable& renderable = *pEntry->pRenderable;
  Aabb local;
  for (const RenderableSubMesh& subMesh : renderable.m_vecLods[0].m_vecSubMeshes)
    if (subMesh.m_bounds.m_uState == Aabb::Finite) local.merge(subMesh.m_bounds);
  // No finite sub-mesh box means no extent to report, so nothing is appended.
  if (local.m_uState != Aabb::Finite) return;
  for (const RenderableInstance& instance : renderable.m_vecInstances) {
    Transform transform = instance.m_transform;
    vecOut.push_back(Aabb::transform(local, transform.getMatrix()));
  }
}

// Changes the flag alone; the next updateRenderable sets it again from its own argument.
void EffectPartRendering::setRenderableVisible(void* pObject, bool bVisible) {
  auto* pEntry = static_cast<EffectRenderable*>(pObject);
  if (pEntry && pEntry->pRenderable) pEntry->pRenderable->m_bVisible = bVisible ? 1 : 0;
}

void* EffectPartRendering::createText(uint8_t uLayer) {
  TextRenderableManager* pTexts = textManager();
  if (!pTexts) return nullptr;
  TextRenderable* pText = pTexts->createTextRenderable();
  pText->m_uScene = uLayer;
  // Assigns the whole flag word, so the visible bit is off until updateText is given a visible
  // state.
  pText->m_uFlags = TextRenderableFlag_Dirty;
  pTexts->m_vecActiveTexts.push_back(pText);
  return pText;
}

void EffectPartRendering::updateText(void* pObject, const TextState& state) {
  TextRenderableManager* pTexts = textManager();
  auto* pText = static_cast<TextRenderable*>(pObject);
  if (!pTexts || !pText) return;
  bool bDirty = false;
  // Copies a value only when it differs and notes the change, so an unchanged text isn't marked
  // dirty again.
  auto take = [&bDirty](auto& field, const auto& value) {
    if (field == value) return;
    field = value;
    bDirty = true;
  };
  take(pText->m_strText, state.sContent);
  take(pText->m_strFontName, state.sFont);
  take(pText->m_strMaterial, state.sMaterial);
  take(pText->m_iFontSize, state.iFontSize);
  const bool bWasVisible = (pText->m_uFlags & TextRenderableFlag_Visible) != 0;
  if (bWasVisible != state.bVisible) {
    // The toggle is right only because the two states are known to differ here: shown becomes
    // hidden, hidden becomes shown.
    pText->m_uFlags ^= TextRenderableFlag_Visible;
    bDirty = true;
  }
  if (bDirty) pText->m_uFlags |= TextRenderableFlag_Dirty;
  // Runs on every call, dirty or not, since placement and colours are not part of the comparison
  // above. The flags are already settled by then.
  pTexts->update(pText, Transform(state.placement.position, state.placement.rotation, state.placement.scale),
                 {state.uColour, state.uSecondColour});
}

void EffectPartRendering::releaseText(void* pObject) {
  TextRenderableManager* pTexts = textManager();
  auto* pText = static_cast<TextRenderable*>(pObject);
  if (!pTexts || !pText) return;
  std::vector<TextRenderable*>& vec = pTexts->m_vecActiveTexts;
  // Leaves the active list before it is destroyed, or the list would keep a dangling pointer.
  vec.erase(std::remove(vec.begin(), vec.end(), pText), vec.end());
  pTexts->destroyTextRenderable(pText);
}

} // namespace rend
