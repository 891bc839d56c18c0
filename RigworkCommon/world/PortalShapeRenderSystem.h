#pragma once
// Draws a zoned world's portal shape group: each frame it sorts changed block chunks into their
// zones, clusters re-sorted zones' parts, rebuilds the openings of zones whose blocks changed
// from the blocks' boundary layers, and for each view walks from the camera's zone through the
// openings it can see, culls every reached zone's contents against the frusta that reach it and
// lists what is drawn.
//
// Render thread. The per-zone re-sort runs as a parallel loop over the zones, the three culling
// kinds and then the three draw kinds as parallel invokes, on the calling thread's scheduler; each
// zone's task touches only its zone (the shape index map under the group's mutex), the culling
// tasks share only their output counters. Does nothing until the group has a zone tree.
#include "renderer/Frustum.h"
#include "world/PortalShapeGroup.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

using PortalPlanes = std::array<Vec4, 6>;

// A block mesh the block renderer must build for a chunk of a body's grid.
struct PortalBlockBuildJob {
  std::shared_ptr<ShapeGridData> pGrid;
  uint32_t uChunk = 0;
  uint8_t uFlags = 0;
  uint32_t uTransformIndex = 0;
  rend::BlockSubMeshes* pSubMeshes = nullptr;
};

// One draw of a visible item's sub-mesh in one render queue.
struct PortalDraw {
  uint32_t uVisibleItem = 0; // zone << 18 | index in that zone's collection
  uint32_t uSubMesh = 0;
  uint32_t uLod = 0; // parts only
  uint64_t uSortKey = 0;
  uint32_t uQueue = 0;
};

// What one view sees of the group.
struct PortalViewResult {
  const ZoneTree* pZoneTree = nullptr;
  const std::vector<ZonePortalSet>* pPortalSets = nullptr;
  uint32_t uZoneCount = 0;
  uint32_t uBlockChunkTotal = 0;
  // Per zone, the frusta it was reached by.
  std::vector<std::vector<PortalPlanes>> vecVisibleZones;
  // Visible items: zone << 18 | index in that zone's collection, each at most once.
  std::vector<uint32_t> vecVisibleChunks, vecVisibleParts, vecVisibleSlants;
  std::vector<PortalDraw> vecBlockDraws, vecPartDraws, vecSlantDraws;
};

class PortalShapeRenderSystem {
public:
  static constexpr uint64_t kRenderQueueMask = 0x4003F94703ull;
  static constexpr uint32_t kMaxCullingEntries = 1024;
  static constexpr float kClusterSize = 10.5f;

  explicit PortalShapeRenderSystem(PortalShapeGroup& group, uint64_t uQueueMask = kRenderQueueMask)
      : m_group(group), m_uQueueMask(uQueueMask) {}

  // Per frame, before the views: blocks into zones, build jobs, parts clustered, openings rebuilt,
  // skinned parts' bones into the frame's skinning buffer.
  void prepareFrame(rend::SkinningBuffer& skinning, std::vector<PortalBlockBuildJob>& vecJobs);
  // Per view: the zones seen through the openings, their contents culled, the draws listed. The
  // pass flags choose the parts' level-of-detail mode (0x2 mode 1, else 0x4 mode 2, else 0).
  void collect(const Frustum& view, uint64_t uViewQueueMask, PortalViewResult& result,
               uint32_t uPassFlags = 0);
  bool pick() const { return false; }
  void endFrame() {}

  // One zone's openings from its block chunks (part of prepareFrame, for zones whose blocks moved).
  void rebuildPortals(uint32_t uZone);
  // The culling of collect: each zone's chunks, parts (by cluster) and slants against the frusta
  // the result lists for it; each item listed at most once.
  void cull(PortalViewResult& result);
  // The draws of collect's visible items in the queues of the mask.
  void emit(const Frustum& view, uint64_t uQueueMask, uint32_t uPassFlags, PortalViewResult& result);

private:
  void distributeBlocks();
  void resortZone(uint32_t uZone);
  void uploadSkinning(rend::SkinningBuffer& skinning);
  void cullBlocks(PortalViewResult& result);
  void cullParts(PortalViewResult& result);
  void cullSlants(PortalViewResult& result);

  PortalShapeGroup& m_group;
  uint64_t m_uQueueMask;
};
