#include "visualization/GhostCollection.h"

#include "renderer/RenderStateManager.h"

GhostCollection::GhostCollection(uint64_t uQueueMask, uint8_t uStyle, bool bVisualizationBlocks)
    : m_pGroup(std::make_unique<rend::DynamicShapeGroup>()),
      m_pSystem(std::make_unique<rend::DynamicShapeRenderSystem>(*m_pGroup, uQueueMask)) {
  m_pSystem->setVisualizationBlocks(bVisualizationBlocks);
  m_pSystem->setStyle(uStyle);
  m_pSystem->setEnabled(true);
  if (g_rigworkRenderStateManager != nullptr) {
    g_rigworkRenderStateManager->registerShapeRenderSystem(m_pSystem.get());
    m_bRegistered = true;
  }
}

GhostCollection::~GhostCollection() {
  if (m_bRegistered && g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->unregisterShapeRenderSystem(m_pSystem.get());
}
