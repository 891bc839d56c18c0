#include "visualization/BlockBoxVisualization.h"

#include "visualization/BlueprintVisualizationManager.h"

#include <glm/gtc/quaternion.hpp>

const char* const BlockBoxVisualization::kBoxBlockUuid = "a6c6ce30-dd47-4587-b475-085d55c6a3b4";

void BlockBoxVisualization::release(BlueprintVisualizationManager& pool) {
  if (m_uHandle != kNoHandle) pool.requestDestroy(m_uHandle);
  m_uHandle = kNoHandle;
}

void BlockBoxVisualization::update(bool bVisible, BlueprintVisualizationManager& pool, int16_t iWorldId) {
  if (!bVisible || !bEnabled) {
    release(pool);
    return;
  }
  // A handle the pool no longer knows counts as none; a ghost made for another world than the one
  // shown now is made again for this one.
  const BlueprintVisualization* pShown = pool.get(m_uHandle);
  if (pShown == nullptr) m_uHandle = kNoHandle;
  if (m_uHandle == kNoHandle || size != m_shownSize || pShown->getWorldId() != iWorldId) {
    release(pool);
    m_uHandle = pool.allocate(iWorldId);
    BlueprintVisualization* pGhost = pool.get(m_uHandle);
    if (pGhost == nullptr) {
      m_uHandle = kNoHandle;
      return;
    }
    pGhost->setBlockBox(Uuid::fromString(kBoxBlockUuid), size);
    pool.requestAdd(m_uHandle);
    m_shownSize = size;
  }
  BlueprintVisualization* pGhost = pool.get(m_uHandle);
  if (pGhost == nullptr) return;
  // The ghost stands a little outside the cells it covers, so that its faces are drawn in front of
  // the faces of the blocks in them rather than in the same plane. Its origin is the grown box's
  // lowest corner: the centre less half the turned grown extent.
  const Vec3 extent = Vec3(size) * 0.25f;
  const Vec3 grown = extent + Vec3(2.0f * kMargin);
  pGhost->setScale(grown / glm::max(extent, Vec3(1e-6f)));
  pGhost->setPosition(position - (rotation * grown) * 0.5f);
  pGhost->setRotation(rotation);
  pGhost->setStyle(uStyle);
}
