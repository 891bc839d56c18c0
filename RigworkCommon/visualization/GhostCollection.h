#pragma once
// How a registered ghost set is drawn: a shape group of its own holding the set's bodies and
// parts, and the render system that lists them in the main scene, in the set's render queues and
// visualisation style. Made at registration, freed when the set is unregistered. Main thread.
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"

#include <cstdint>
#include <memory>

struct GhostCollection {
  // Registered with the main scene's render state manager while it lives.
  GhostCollection(uint64_t uQueueMask, uint8_t uStyle, bool bVisualizationBlocks);
  ~GhostCollection();
  GhostCollection(const GhostCollection&) = delete;
  GhostCollection& operator=(const GhostCollection&) = delete;

  rend::DynamicShapeGroup& group() { return *m_pGroup; }
  rend::DynamicShapeRenderSystem& system() { return *m_pSystem; }
  void setStyle(uint8_t uStyle) { m_pSystem->setStyle(uStyle); }
  void setDrawn(bool bDrawn) { m_pSystem->setEnabled(bDrawn); }

private:
  std::unique_ptr<rend::DynamicShapeGroup> m_pGroup;
  std::unique_ptr<rend::DynamicShapeRenderSystem> m_pSystem;
  bool m_bRegistered = false;
};
