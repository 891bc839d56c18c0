// The entity icons as one billboard batch: every icon of a frame in one renderable, textured from
// the array of every gizmo icon (index i is the gizmo list's icon i).
#include "PlotsmithCommon/Entities.h"
#include "PlotsmithCommon/Gizmo.h"
#include "Resources/MaterialManager.h"
#include "Resources/ResourceManager.h"
#include "Resources/TextureResource.h"
#include "renderer/BillboardBatch.h"
#include "renderer/RenderStateManager.h"
#include "renderer/SharedRenderPrimitives.h"
#include "renderer/dx11/d3d11_texture.h"

namespace plotsmith {

namespace {

// The render queues the icons are drawn in (those of the tools' markers).
constexpr uint64_t kIconRenderQueues = 16;

} // namespace

void Entities::drawIcons() {
  if (!m_bIconBatchTried) {
    m_bIconBatchTried = true;
    if (g_rigworkResourceManager != nullptr && g_rigworkMaterialManager != nullptr &&
        g_rigworkRenderStateManager != nullptr && rend::g_pBillboardBuffer != nullptr) {
      m_pIconTextures = g_rigworkResourceManager->loadFileTextureArray(
          Gizmo::loadGizmoPaths(), -1, -1, resource::TextureResourceLayout_RGBA8, 0, 0);
      m_pIconBatch = std::make_unique<BillboardBatch>();
      m_pIconBatch->init("Dif", kIconRenderQueues, m_pIconTextures, rend::g_pBillboardBuffer);
    }
  }
  if (!m_pIconBatch) return;
  m_pIconBatch->hide();
  for (const EntityIcon& icon : m_vecIcons)
    m_pIconBatch->addBillboard(icon.vPosition, Vec2(icon.fSize), icon.vColor, icon.uGizmo);
  m_pIconBatch->submit();
}

void Entities::releaseIcons() {
  if (m_pIconBatch) m_pIconBatch->destroy();
  m_pIconBatch.reset();
  if (m_pIconTextures != nullptr && g_rigworkResourceManager != nullptr)
    g_rigworkResourceManager->destroyFileTexture(m_pIconTextures);
  m_pIconTextures = nullptr;
}

} // namespace plotsmith
