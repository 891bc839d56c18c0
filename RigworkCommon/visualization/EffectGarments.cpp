/*
 * Makes, places, clips and frees posed garment meshes behind an opaque pointer. createGarment
 * looks the id up in the catalogue, pairs the mesh with the model that lists it and gives the pair
 * to the caller to own. updateGarment poses and places it, and releaseGarment must get the same
 * pointer back. The sink itself keeps no state.
 */
#include "visualization/EffectGarments.h"

#include "character/AnimatedMesh.h"
#include "character/CharacterCustomizationManager.h"
#include "character/CustomizationRenderables.h"
#include "core/Assert.h"
#include "renderer/RenderHandle.h"
#include "renderer/Renderable.h"
#include "visualization/SkinnedModel.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

namespace {

// Members are destroyed in reverse order, so the model goes before this reference to the mesh.
struct Garment {
  std::shared_ptr<AnimatedMesh> pMesh;
  SkinnedModel model;
};

} // namespace

bool EffectGarments::hasManager() const { return g_rigworkCharacterCustomizationManager != nullptr; }

// Null means no manager, an id whose preview has a nil uuid, or a mesh that could not be made. The
// bounds are written only past those checks, so on null the caller's values stand.
void* EffectGarments::createGarment(const Uuid& garmentUuid, uint8_t uLayer, Bounds& bounds) {
  if (!g_rigworkCharacterCustomizationManager) return nullptr;
  const CustomizationItemPreview preview =
      g_rigworkCharacterCustomizationManager->getItemPreview(garmentUuid);
  if (preview.uuid.isNil()) return nullptr;
  std::shared_ptr<AnimatedMesh> pMesh =
      CustomizationRenderables::createOutfitPosePreview(preview.malePath, preview.category, uLayer);
  if (!pMesh) {
    RW_ASSERT_TEXT("m_pAnimatedMesh");
    return nullptr;
  }
  bounds.fMinX = preview.projection[0];
  bounds.fMaxX = preview.projection[1];
  bounds.fMinY = preview.projection[2];
  bounds.fMaxY = preview.projection[3];
  // The base carries the skeleton and its poses; the garment is what shows.
  pMesh->setRenderableVisible(0, false);
  auto pGarment = std::make_unique<Garment>();
  pGarment->pMesh = std::move(pMesh);
  pGarment->pMesh->setVisible(true);
  pGarment->model.setMesh(pGarment->pMesh, uLayer, 0);
  return pGarment.release();
}

void EffectGarments::updateGarment(void* pObject, const EffectPlacement& placement, bool bVisible,
                                   const uint32_t* pScissor) {
  auto* pGarment = static_cast<Garment*>(pObject);
  if (!pGarment || !pGarment->pMesh) return;
  pGarment->pMesh->update(bVisible);
  pGarment->model.place(placement.position, placement.rotation, bVisible, placement.scale);
  if (!pScissor) return;
  for (const auto& [uSlot, part] : pGarment->pMesh->getParts()) {
    const RenderHandle* pHandle = pGarment->model.getHandle(uSlot);
    if (!pHandle || !pHandle->getRenderable()) continue;
    rend::Renderable& renderable = *pHandle->getRenderable();
    // A value above INT32_MAX would turn negative in the signed scissor: 4294967295 becomes
    // 2147483647 here, not -1.
    auto pixel = [](uint32_t u) { return int32_t(std::min<uint32_t>(u, uint32_t(INT32_MAX))); };
    renderable.m_scissor.bEnabled = true;
    renderable.m_scissor.iLeft = pixel(pScissor[0]);
    renderable.m_scissor.iTop = pixel(pScissor[1]);
    renderable.m_scissor.iRight = pixel(pScissor[2]);
    renderable.m_scissor.iBottom = pixel(pScissor[3]);
  }
}

// The cast is needed: deleting through void* would not run the destructors of the mesh reference
// and the model.
void EffectGarments::releaseGarment(void* pObject) { delete static_cast<Garment*>(pObject); }

const AnimatedMesh* EffectGarments::meshOf(const void* pGarment) {
  return pGarment ? static_cast<const Garment*>(pGarment)->pMesh.get() : nullptr;
}

const SkinnedModel* EffectGarments::modelOf(const void* pGarment) {
  return pGarment ? &static_cast<const Garment*>(pGarment)->model : nullptr;
}
