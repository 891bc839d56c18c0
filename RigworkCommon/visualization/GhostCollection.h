#pragma once
// One body collection of the build visualisation, with the render queues, style, visible flag and
// rank the visualisation shape render system draws it by. Its bodies are either entries of the
// shown world's creation render groups (the ghost bodies a blueprint ghost or the placement ghost
// registers in the world's ghost group, or real bodies of the world's dynamic group drawn again,
// only some of their parts), or, where no world draws (previews, tests), bodies of a shape group
// the collection holds itself. It joins that system when made and leaves it when freed; a world
// removed meanwhile takes its groups with it, and the collection then draws nothing. Main thread.
#include "renderer/DynamicShapeGroup.h"
#include "renderer/DynamicShapeRenderSystem.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class VisualizationShapeRenderSystem;

struct GhostCollection {
  // The world group the entries live in.
  enum class WorldGroup : uint8_t { Dynamic, Ghost };

  // A collection of its own group. bVisualizationBlocks: every block face meshed into the
  // visualisation array.
  GhostCollection(uint64_t uQueueMask, uint8_t uStyle, bool bVisualizationBlocks);
  // A collection of entries of a world's group; bRefresh: the system keeps their blocks meshed (the
  // world's own drawing does it for real bodies).
  GhostCollection(uint16_t uWorldId, WorldGroup eGroup, uint64_t uQueueMask, uint8_t uStyle,
                  bool bVisualizationBlocks, bool bRefresh);
  ~GhostCollection();
  GhostCollection(const GhostCollection&) = delete;
  GhostCollection& operator=(const GhostCollection&) = delete;

  bool ownsGroup() const { return m_pOwnGroup != nullptr; }
  // The collection's own group, or the world's (null once the world is gone).
  rend::DynamicShapeGroup* findGroup() const;
  // As findGroup, for a group that must exist.
  rend::DynamicShapeGroup& group() { return *findGroup(); }
  const rend::DynamicShapeGroup& group() const { return *findGroup(); }
  uint16_t getWorldId() const { return m_uWorldId; }
  WorldGroup getWorldGroup() const { return m_eWorldGroup; }
  // A body of the world's group drawn by the collection; with a part filter (shape ids of the
  // group) only those parts are drawn, and none of its blocks.
  void addEntry(uint32_t uBodyId);
  void addEntry(uint32_t uBodyId, std::unordered_set<uint64_t> setParts);
  // A body of the world's group drawn again by a transform index of the caller's
  // (rend::ShapeBodyEntry::kBodyTransform: its own), its blocks from meshes the collection keeps of
  // them (the body's own carry its own transform); it shows the body as it is each frame.
  void addDrawnElsewhereEntry(uint32_t uBodyId, uint32_t uTransformIndex);
  const std::vector<rend::ShapeBodyEntry>& getEntries() const { return m_vecEntries; }
  void clearEntries() {
    m_vecEntries.clear();
    m_vecFilters.clear();
    m_vecOwnBlocks.clear();
  }
  bool refreshesEntries() const { return m_bRefresh; }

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

  // The group the system draws the collection from this frame (set by its update; null: nothing).
  rend::DynamicShapeGroup* m_pFrameGroup = nullptr;

private:
  std::unique_ptr<rend::DynamicShapeGroup> m_pOwnGroup;
  uint16_t m_uWorldId = 0xFFFF;
  WorldGroup m_eWorldGroup = WorldGroup::Ghost;
  std::vector<rend::ShapeBodyEntry> m_vecEntries;
  std::vector<std::unique_ptr<std::unordered_set<uint64_t>>> m_vecFilters;
  std::vector<std::unique_ptr<rend::ShapeEntryBlocks>> m_vecOwnBlocks;
  std::shared_ptr<VisualizationShapeRenderSystem> m_pSystem;
  uint64_t m_uQueueMask;
  uint8_t m_uStyle;
  bool m_bVisualizationBlocks;
  bool m_bRefresh = true;
  bool m_bDrawn = true;
  bool m_bJointPass = false;
  int32_t m_iRank = 1;
  rend::ShapeCollectCounters m_counters;
};
