#include "visualization/GhostCollection.h"

#include "visualization/VisualizationShapeRenderSystem.h"

GhostCollection::GhostCollection(uint64_t uQueueMask, uint8_t uStyle, bool bVisualizationBlocks)
    : m_pGroup(std::make_unique<rend::DynamicShapeGroup>()),
      m_pSystem(VisualizationShapeRenderSystem::acquire()), m_uQueueMask(uQueueMask), m_uStyle(uStyle),
      m_bVisualizationBlocks(bVisualizationBlocks) {
  if (m_pSystem) m_pSystem->addCollection(this);
}

GhostCollection::~GhostCollection() {
  if (m_pSystem) m_pSystem->removeCollection(this);
}
