#include "renderer/DynamicShapeRenderSystem.h"

namespace rend {

void DynamicShapeRenderSystem::collect(const Frustum& /*view*/, uint64_t uViewQueueMask, ViewResult& result,
                                       uint32_t /*uPassFlags*/) {
  if ((uViewQueueMask & m_uQueueMask) == 0) return;
  DynamicBodyCollection& bodies = m_group.m_bodies;
  const uint32_t uWanted = BodyCollection::kStateUsed | DynamicShapeGroup::kStateDrawn;
  for (uint32_t uSlot = 0; uSlot < bodies.getCount(); ++uSlot) {
    if ((bodies.slot(uSlot).uState & uWanted) != uWanted) continue;
    if (uSlot < bodies.m_vecPartCollections.size())
      for (uint32_t i = 0; i < bodies.m_vecPartCollections[uSlot].size(); ++i)
        result.vecVisibleParts.push_back(uSlot << 18 | i);
    if (uSlot < bodies.m_vecSlantCollections.size())
      for (uint32_t i = 0; i < bodies.m_vecSlantCollections[uSlot].size(); ++i)
        result.vecVisibleSlants.push_back(uSlot << 18 | i);
  }
}

} // namespace rend
