#pragma once
// The render systems of shape groups: each draws the bodies and shapes of one group. The render
// state manager keeps the registered systems, prepares every one once per frame (with the frame's
// skinning buffer and its list of block meshes to build) and lets every one collect once per view
// into that view's result: what it sees and the draws of its render queues.
//
// Render thread.
#include "core/math/MathTypes.h"
#include "renderer/ShapeGroup.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct Frustum;
class ShapeGridData;
class ZoneTree;
struct ZonePortalSet;

namespace rend {

// Six planes (normal, d), inside where normal . p + d >= 0.
using FrustumPlanes = std::array<Vec4, 6>;

// A block mesh the block renderer must build for a chunk of a body's grid, into the chunk's 16
// sub-mesh slots.
struct BlockBuildJob {
  std::shared_ptr<ShapeGridData> pGrid;
  uint32_t uChunk = 0;
  uint8_t uFlags = 0;
  uint32_t uTransformIndex = 0;
  BlockSubMeshes* pSubMeshes = nullptr;
};

// What one frame's preparation fills: the bones of the skinned instances and the block meshes to
// build. Emptied at the start of each frame.
struct FrameContext {
  SkinningBuffer skinning;
  std::vector<BlockBuildJob> vecBlockJobs;
  void reset() {
    skinning.reset();
    vecBlockJobs.clear();
  }
};

// What builds the frame's block jobs into their sub-mesh slots, between the preparation of the
// shape render systems and their views. The block mesher sits above this layer and registers it
// at start-up; without one the jobs stay unbuilt.
using BlockBuildJobRunner = void (*)(std::vector<BlockBuildJob>& vecJobs);
void setBlockBuildJobRunner(BlockBuildJobRunner runner);
BlockBuildJobRunner getBlockBuildJobRunner();

// One draw of a visible item's sub-mesh in one render queue.
struct ShapeDraw {
  uint32_t uVisibleItem = 0; // zone << 18 | index in that zone's collection
  uint32_t uSubMesh = 0;
  uint32_t uLod = 0; // parts only
  uint64_t uSortKey = 0;
  uint32_t uQueue = 0;
};

// What one view sees of a group.
struct ViewResult {
  const ZoneTree* pZoneTree = nullptr;
  const std::vector<ZonePortalSet>* pPortalSets = nullptr;
  uint32_t uZoneCount = 0;
  uint32_t uBlockChunkTotal = 0;
  // Per zone, the frusta it was reached by.
  std::vector<std::vector<FrustumPlanes>> vecVisibleZones;
  // Visible items: zone << 18 | index in that zone's collection, each at most once.
  std::vector<uint32_t> vecVisibleChunks, vecVisibleParts, vecVisibleSlants;
  std::vector<ShapeDraw> vecBlockDraws, vecPartDraws, vecSlantDraws;

  // Empties the result for the next view, keeping the lists' storage (the per-zone lists too).
  void reset() {
    pZoneTree = nullptr;
    pPortalSets = nullptr;
    uZoneCount = 0;
    uBlockChunkTotal = 0;
    for (std::vector<FrustumPlanes>& vec : vecVisibleZones)
      vec.clear();
    for (std::vector<uint32_t>* pVec : {&vecVisibleChunks, &vecVisibleParts, &vecVisibleSlants})
      pVec->clear();
    for (std::vector<ShapeDraw>* pVec : {&vecBlockDraws, &vecPartDraws, &vecSlantDraws})
      pVec->clear();
  }
};

class ShapeRenderSystem {
public:
  explicit ShapeRenderSystem(uint64_t uQueueMask) : m_uQueueMask(uQueueMask) {}
  virtual ~ShapeRenderSystem() = default;
  ShapeRenderSystem(const ShapeRenderSystem&) = delete;
  ShapeRenderSystem& operator=(const ShapeRenderSystem&) = delete;

  // Once per frame, before the views.
  virtual void prepareFrame(FrameContext& frame) = 0;
  // Once per view: the view's render-queue mask and pass flags.
  virtual void collect(const Frustum& view, uint64_t uViewQueueMask, ViewResult& result,
                       uint32_t uPassFlags) = 0;
  virtual bool pick() const { return false; }
  virtual void endFrame() {}

  // The render queues the system fills.
  uint64_t getQueueMask() const { return m_uQueueMask; }
  // A scene, and the render state's frame, collect only enabled systems (every registered one is
  // still prepared and ended each frame); a new one is not enabled. A world's systems are enabled
  // only while it is the visible one.
  bool isEnabled() const { return m_arrFlags[0] != 0; }
  void setEnabled(bool bEnabled) { m_arrFlags[0] = bEnabled ? 1 : 0; }
  // Set while a render scene lists the system (the scene alone changes it).
  bool isRegistered() const { return m_arrFlags[1] != 0; }

protected:
  friend class RenderScene;
  uint64_t m_uQueueMask;
  uint8_t m_arrFlags[2] = {}; // enabled, registered
};

} // namespace rend
