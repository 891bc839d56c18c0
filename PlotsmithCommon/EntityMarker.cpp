/*
 * Builds a marker's renderable and constant buffer, hands the renderable to the render scene's
 * list and takes it out again on destruction. The create method returns the marker early when a
 * step fails, so the other methods test m_pRenderable before they use it. The list is given a raw
 * pointer while the marker holds the owning one, so removal has to come before release.
 */
#include "PlotsmithCommon/EntityMarker.h"

#include "Resources/ResourceManager.h"
#include "core/memory/MemoryManager.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "renderer/RenderableList.h"
#include "renderer/RenderableUtil.h"
#include "renderer/dx11/d3d11_buffer.h"

namespace plotsmith {

std::unique_ptr<EntityMarker> EntityMarker::create(const std::string& sRenderable, const Transform& transform,
                                                   const Vec4& colour, bool bOverlay) {
  std::unique_ptr<EntityMarker> pMarker(RW_NEW(EntityMarker));
  if (!pMarker) return nullptr;
  // Without either manager the caller still gets a marker, one that draws nothing.
  if (g_rigworkResourceManager == nullptr || g_rigworkRenderStateManager == nullptr) return pMarker;
  rend::RenderableLoadOptions options;
  options.eCategory = MaterialCategory_PartsFulltransform;
  pMarker->m_pRenderable = RenderableUtil::loadRenderable(sRenderable, options);
  if (!pMarker->m_pRenderable) return pMarker;
  pMarker->m_arrBufferData = {colour.r, colour.g, colour.b, colour.a, 0.5f, 0.5f,
                              0.0f,     0.0f,     0.01f,    100.0f,   4.0f, 0.0f};
  // The buffer takes the 12 floats, 48 bytes, and is immutable, so the colour is fixed from here
  // on.
  pMarker->m_pBuffer = g_rigworkResourceManager->createBuffer(
      pMarker->m_arrBufferData.data(), sizeof(pMarker->m_arrBufferData), 0, resource::BufferType_Constant,
      "CB_VISUALIZATION_COLOR", resource::BufferUsage_Immutable);
  rend::Renderable& renderable = *pMarker->m_pRenderable;
  if (pMarker->m_pBuffer != nullptr) renderable.setConstantBuffer(pMarker->m_pBuffer);
  renderable.m_bVisible = 1;
  renderable.m_uPassMask = bOverlay ? kOverlayPassMask : kScenePassMask;
  rend::InstanceDataPartsFulltransform data;
  data.arrBytes.fill(0xFF);
  renderable.setSingleInstance(transform, data);
  // Joining the list comes last, when buffer, pass mask and instance are already set.
  if (RenderableList* pList = pMarker->sceneList()) pList->addRenderable(&renderable);
  return pMarker;
}

EntityMarker::~EntityMarker() {
  if (m_pRenderable) {
    // A renderable that did not get into the list must not be removed from it.
    if (RenderableList* pList = sceneList(); pList != nullptr && m_pRenderable->m_bInList != 0)
      pList->removeRenderable(m_pRenderable.get());
    m_pRenderable->destroy();
    m_pRenderable.reset();
  }
  // The buffer goes after the renderable that was bound to it.
  if (m_pBuffer != nullptr && g_rigworkResourceManager != nullptr)
    g_rigworkResourceManager->destroyBuffer(m_pBuffer);
}

rend::RenderScene* EntityMarker::sceneList() const {
  // The scene number is checked here because it selects the list below.
  if (!m_pRenderable || g_rigworkRenderStateManager == nullptr ||
      m_pRenderable->m_eScene >= RenderStateManager::Scene_COUNT)
    return nullptr;
  return g_rigworkRenderStateManager->getRenderableList(m_pRenderable->m_eScene);
}

void EntityMarker::setTransform(const Transform& transform) {
  if (m_pRenderable && !m_pRenderable->m_vecInstances.empty()) m_pRenderable->setInstanceData(0, transform);
}

void EntityMarker::setVisible(bool bVisible) {
  if (m_pRenderable) m_pRenderable->m_bVisible = bVisible ? 1 : 0;
}

bool EntityMarker::isVisible() const { return m_pRenderable && m_pRenderable->m_bVisible != 0; }

bool EntityMarker::getBounds(Aabb& box) const {
  if (!m_pRenderable) return false;
  box = RenderableUtil::getBounds(*m_pRenderable);
  return true;
}

} // namespace plotsmith
