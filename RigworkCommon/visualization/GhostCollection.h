#pragma once
// One body collection of the build visualisation: a shape group holding ghost bodies and their
// parts (a registered blueprint set, the creation ghost of one style, the placement ghost, the
// highlighted joints), with the render queues, style, visible flag and rank the visualisation shape
// render system draws it by. It joins that system when made and leaves it when freed. Main thread.
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"

#include <cstdint>
#include <memory>

class VisualizationShapeRenderSystem;

struct GhostCollection {
  // bVisualizationBlocks: every block face meshed into the visualisation array.
  GhostCollection(uint64_t uQueueMask, uint8_t uStyle, bool bVisualizationBlocks);
  ~GhostCollection();
  GhostCollection(const GhostCollection&) = delete;
  GhostCollection& operator=(const GhostCollection&) = delete;

  rend::DynamicShapeGroup& group() { return *m_pGroup; }
  const rend::DynamicShapeGroup& group() const { return *m_pGroup; }
  void setStyle(uint8_t uStyle) { m_uStyle = uStyle; }
  uint8_t getStyle() const { return m_uStyle; }
  void setDrawn(bool bDrawn) { m_bDrawn = bDrawn; }
  bool isDrawn() const { return m_bDrawn; }
  void setQueueMask(uint64_t uMask) { m_uQueueMask = uMask; }
  uint64_t getQueueMask() const { return m_uQueueMask; }
  // Of two collections drawing bodies by the same transform, only the higher rank's are drawn.
  void setRank(int32_t iRank) { m_iRank = iRank; }
  int32_t getRank() const { return m_iRank; }
  // Joint highlights: drawn only while the system's joint pass is on.
  void setJointPass(bool bJointPass) { m_bJointPass = bJointPass; }
  bool isJointPass() const { return m_bJointPass; }
  bool hasVisualizationBlocks() const { return m_bVisualizationBlocks; }
  // What this frame's collects of the collection saw.
  rend::ShapeCollectCounters& counters() { return m_counters; }
  const rend::ShapeCollectCounters& counters() const { return m_counters; }

private:
  std::unique_ptr<rend::DynamicShapeGroup> m_pGroup;
  std::shared_ptr<VisualizationShapeRenderSystem> m_pSystem;
  uint64_t m_uQueueMask;
  uint8_t m_uStyle;
  bool m_bVisualizationBlocks;
  bool m_bDrawn = true;
  bool m_bJointPass = false;
  int32_t m_iRank = 1;
  rend::ShapeCollectCounters m_counters;
};
