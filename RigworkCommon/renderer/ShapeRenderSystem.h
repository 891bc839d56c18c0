#pragma once
// The interface through which a render scene drives every shape render system (dynamic, portal and
// visualisation shape systems): once a frame `update` keeps the system's meshes and bounds current
// and lists the block cells to mesh; once per culling job `collect` culls and appends job items and
// sort records to the shape streams of the job's render queues; `queryCone` answers a spot light's
// cone query; `endFrame` closes the frame.
//
// A scene lists a system once (the registered flag) and passes disabled systems over in collect and
// queryCone (not in update). Owners register a system right after making it and remove it before
// destroying it. The scene's thread runs update; collect calls for different jobs may run at the
// same time, each only reading the system.
#include "core/BlockVertexArray.h"

#include <cstdint>
#include <memory>
#include <vector>

class ShapeGridData;

namespace rend {

class BoneBuffer;
struct CullingJob;
struct LightCone;
struct RenderQueueSet;

// One block cell to mesh, handed from the shape render systems to the block cell mesher.
struct CellRebuildRecord {
  std::shared_ptr<ShapeGridData> pGrid; // kept alive until the record is dropped
  uint32_t uCellIndex = 0;
  uint8_t uFlag = 0; // set: every face to the visualisation array
  uint32_t uTransformIndex = 0;
  CellBlock* pTarget = nullptr;
  uint16_t* pFilled = nullptr; // the target's mask of filled arrays, set once it is meshed; may be null
};

class ShapeRenderSystem {
public:
  explicit ShapeRenderSystem(uint64_t uMask) : m_uRenderSystemMask(uMask) {}
  virtual ~ShapeRenderSystem() = default;
  ShapeRenderSystem(const ShapeRenderSystem&) = delete;
  ShapeRenderSystem& operator=(const ShapeRenderSystem&) = delete;

  // Once a frame on the scene's thread: bounds, cells to rebuild, bones into the frame's buffer.
  virtual void update(BoneBuffer& bones, std::vector<CellRebuildRecord>& vecRebuild) = 0;
  // Once per culling job (uContext is 0 from the scene).
  virtual void collect(const CullingJob& job, uint32_t uContext, RenderQueueSet& output) = 0;
  // Whether something of the system meets the cone; the smallest |centre - apex| - radius of the
  // hits, 3.4028235e38 when none.
  virtual bool queryCone(const LightCone& cone, float& fOutDistance) = 0;
  virtual void endFrame() {}

  bool isEnabled() const { return m_bEnabled != 0; }
  void setEnabled(bool bEnabled) { m_bEnabled = bEnabled ? 1 : 0; }
  bool isRegistered() const { return m_bRegistered != 0; }

  uint64_t m_uRenderSystemMask;
  uint8_t m_bEnabled = 0;
  uint8_t m_bRegistered = 0;
};

} // namespace rend
