#pragma once
// The render system of one DynamicShapeGroup: once a frame it keeps each body's block collection and
// bounds current and lists the cells whose meshes must be (re)built; once per culling job it culls
// bodies by sphere then box, then the cells, parts and slants of the visible bodies against the
// job's frustum taken into each body's space, and appends job items and sort records to the shape
// streams of the job's render queues; it answers spot light cone queries with its moving bodies.
//
// All of a job's work runs in parallel tasks on lists in per-thread frame memory; nothing is locked.
// Every owner creates it with the mask 0x4003F94703 and registers it with its scene.
#include "renderer/BlockRendering.h"
#include "renderer/DynamicShapeGroup.h"
#include "renderer/Renderable.h"
#include "renderer/ShapeRenderSystem.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <unordered_set>

struct Frustum;
class ShapeGridData;

namespace rend {

// What the collects of a system saw this frame (all jobs together; update starts them at 0): its
// visible bodies, cells, parts and slants.
struct ShapeCollectCounters {
  std::atomic<uint32_t> uBodies{0};
  std::atomic<uint32_t> uCells{0};
  std::atomic<uint32_t> uParts{0};
  std::atomic<uint32_t> uSlants{0};
};

// The lod a job draws a part renderable at: mode 1 the coarsest, 2 lod 0, 0 by projected size (0
// when the camera is inside the sphere along the view axis, -1 below the smallest visible size).
int32_t selectShapeLod(uint32_t uMode, const Renderable& renderable, const Vec3& centre, float fRadius,
                       const Frustum& localFrustum);

// Whether a body of the group (by its transform index) takes part in a collect.
using ShapeBodyFilter = std::function<bool(uint32_t uTransformIndex)>;

// The frame's refresh of one group (its blocks' collections and bounds, the cells to mesh, the
// bones), as a system's update does it; the counters start again at 0.
void refreshShapeGroup(DynamicShapeGroup& group, BoneBuffer& bones,
                       std::vector<CellRebuildRecord>& vecRebuild, bool bVisualizationBlocks,
                       ShapeCollectCounters& counters);
// One job's collect of one group into the queues of uMask with the style in every key, as a
// system's collect does it; bodies the filter turns down are passed over.
void collectShapeGroup(const DynamicShapeGroup& group, const CullingJob& job, uint64_t uMask, uint8_t uStyle,
                       RenderQueueSet& output, ShapeCollectCounters& counters,
                       const ShapeBodyFilter* pFilter = nullptr);

// An entry's own meshes of its body's cells, built with the entry's transform (and, for ghosts,
// every face in the visualisation array): meshed again whenever the body's grid changes, so that
// the entry shows the body's blocks as they are while the body's own meshes stay the world's.
struct ShapeEntryBlocks {
  BlockCollection blocks;
  const ShapeGridData* pMeshedGrid = nullptr;
  uint32_t uMeshedRevision = 0;
};

// One body a collection draws out of a group it does not own: the body's id in the group and the
// shape ids of the parts and slants of it that are drawn (every one when null; a filtered body
// draws no blocks); the transform it is drawn by when that is not the body's own; its blocks from
// meshes of the entry's own (none without them: the body's own meshes carry the body's transform).
struct ShapeBodyEntry {
  static constexpr uint32_t kBodyTransform = 0xFFFFFFFFu;
  uint32_t uBodyId = 0xFFFFFFFFu;
  const std::unordered_set<uint64_t>* pPartFilter = nullptr;
  uint32_t uTransformIndex = kBodyTransform;
  ShapeEntryBlocks* pBlocks = nullptr;
};
// The transform index an entry draws its body by.
uint32_t entryTransformIndex(const DynamicShapeGroup& group, const ShapeBodyEntry& entry);
// The frame's refresh of some bodies of a group (their blocks' collections and bounds, the cells to
// mesh); the group's cell count grows by theirs (the caller starts it at 0 for a group only such
// refreshes keep). An entry with meshes of its own has them meshed (when its body's grid changed)
// and leaves its body, which its world keeps, as it is.
void refreshShapeBodies(DynamicShapeGroup& group, const std::vector<ShapeBodyEntry>& vecEntries,
                        std::vector<CellRebuildRecord>& vecRebuild, bool bVisualizationBlocks);
// One job's collect of some bodies of a group, as collectShapeGroup does it for all of them.
void collectShapeBodies(const DynamicShapeGroup& group, const std::vector<ShapeBodyEntry>& vecEntries,
                        const CullingJob& job, uint64_t uMask, uint8_t uStyle, RenderQueueSet& output,
                        ShapeCollectCounters& counters, const ShapeBodyFilter* pFilter = nullptr);

class DynamicShapeRenderSystem : public ShapeRenderSystem {
public:
  static constexpr uint64_t kRenderSystemMask = 0x4003F94703ull;

  DynamicShapeRenderSystem(DynamicShapeGroup& group, uint64_t uMask = kRenderSystemMask)
      : ShapeRenderSystem(uMask), m_pGroup(&group) {}
  // Allocates one; null after the logged allocation failure.
  static DynamicShapeRenderSystem* create(const char* szFile, int iLine, DynamicShapeGroup& group,
                                          uint64_t uMask = kRenderSystemMask);

  void update(BoneBuffer& bones, std::vector<CellRebuildRecord>& vecRebuild) override;
  void collect(const CullingJob& job, uint32_t uContext, RenderQueueSet& output) override;
  bool queryCone(const LightCone& cone, float& fOutDistance) override;

  DynamicShapeGroup& getGroup() const { return *m_pGroup; }
  // The style every sort key carries (its low byte picks the visualisation colour of the
  // visualisation programs); 0 for the world's own shapes.
  void setStyle(uint8_t uStyle) { m_uStyle = uStyle; }
  uint8_t getStyle() const { return m_uStyle; }
  // Every block face meshed into the visualisation array (ghosts); off for the world's own blocks.
  void setVisualizationBlocks(bool bOn) { m_bVisualizationBlocks = bOn; }
  // The counts of this frame's collects (for tests and the frame's statistics).
  const ShapeCollectCounters& getFrameCounters() const { return m_counters; }

private:
  DynamicShapeGroup* m_pGroup;
  ShapeCollectCounters m_counters;
  uint8_t m_uStyle = 0;
  bool m_bVisualizationBlocks = false;
};

} // namespace rend
