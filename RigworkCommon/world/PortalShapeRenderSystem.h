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
#include "renderer/ShapeRenderSystem.h"
#include "world/PortalShapeGroup.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class PortalShapeRenderSystem : public rend::ShapeRenderSystem {
public:
  static constexpr uint64_t kRenderQueueMask = 0x4003F94703ull;
  static constexpr uint32_t kMaxCullingEntries = 1024;
  static constexpr float kClusterSize = 10.5f;

  explicit PortalShapeRenderSystem(PortalShapeGroup& group, uint64_t uQueueMask = kRenderQueueMask)
      : rend::ShapeRenderSystem(uQueueMask), m_group(group) {}

  // The render scene's operations: the frame's preparation (the cells to mesh listed for the
  // scene), a job's zones, culling and block draws into its render queues, and the cone query
  // (none: the group's bodies do not move).
  void update(rend::BoneBuffer& bones, std::vector<rend::CellRebuildRecord>& vecRebuild) override;
  void collect(const rend::CullingJob& job, uint32_t uContext, rend::RenderQueueSet& output) override;
  bool queryCone(const rend::LightCone& cone, float& fOutDistance) override;

  // Per frame, before the views: blocks into zones, build jobs, parts clustered, openings rebuilt,
  // skinned parts' bones into the frame's skinning buffer.
  void prepareFrame(zoned::SkinningBuffer& skinning, std::vector<rend::CellRebuildRecord>& vecJobs);
  // Per view: the zones seen through the openings, their contents culled, the draws listed. The
  // pass flags choose the parts' level-of-detail mode (0x2 mode 1, else 0x4 mode 2, else 0).
  void collect(const Frustum& view, uint64_t uViewQueueMask, zoned::ViewResult& result, uint32_t uPassFlags);

  // One zone's openings from its block chunks (part of prepareFrame, for zones whose blocks moved).
  void rebuildPortals(uint32_t uZone);
  // The culling of collect: each zone's chunks, parts (by cluster) and slants against the frusta
  // the result lists for it; each item listed at most once.
  void cull(zoned::ViewResult& result);
  // The draws of collect's visible items in the queues of the mask.
  void emit(const Frustum& view, uint64_t uQueueMask, uint32_t uPassFlags, zoned::ViewResult& result);

  // A view's block draws as block items and sort records of the render queue set's streams; they
  // stay valid until the group's blocks change.
  void fillBlockQueues(const zoned::ViewResult& result, rend::RenderQueueSet& set);
  // A view's rooms as the set's culling data: every zone's box, its openings and the view volumes
  // through which the view sees it; the revision moves when any of that differs from what the set
  // held before. Nothing is written when the group has no zones.
  static void fillCullingData(const zoned::ViewResult& result, rend::RenderQueueSet& set);

private:
  void distributeBlocks();
  void resortZone(uint32_t uZone);
  void uploadSkinning(zoned::SkinningBuffer& skinning);
  void cullBlocks(zoned::ViewResult& result);
  void cullParts(zoned::ViewResult& result);
  void cullSlants(zoned::ViewResult& result);

  // One pending zone of the walk: the frustum that reaches it and the number of openings passed.
  struct CullingEntry {
    uint32_t uZone;
    zoned::FrustumPlanes planes;
    uint32_t uDepth;
  };

  PortalShapeGroup& m_group;
  std::vector<CullingEntry> m_vecCullingStack;
  std::vector<uint32_t> m_vecPath;
  std::vector<uint64_t> m_vecWrittenBits; // the part culling's, one bit per instance of a cluster
  zoned::SkinningBuffer m_skinning;
};
