#pragma once
// A box of cells shown as a ghost in the visualisation's ghost pool (the box block at the box's
// size, every face drawn, in the placement queues 34 and 35): the box the local player drags over
// a body's blocks to remove them, and the paint tool's boxes. Its owner sets where the box is
// (centre and rotation in the world, size in quarter-metre cells) and its style every frame; the
// update keeps one ghost in step with it, drawn a centimetre outside the box's cells: a ghost is made when
// the box shows, moved while only its place changes, made anew when its size changes, and given back to the
// pool when the box goes. Main thread.
#include "core/math/MathTypes.h"
#include "core/math/Vec3.h"

#include <cstdint>

class BlueprintVisualizationManager;

class BlockBoxVisualization {
public:
  static constexpr uint32_t kNoHandle = 0xFFFFFFFFu;
  // The box block, whose cells the ghost is made of.
  static const char* const kBoxBlockUuid;
  // How far the ghost's faces stand outside the box's cells, metres.
  static constexpr float kMargin = 0.01f;

  bool bEnabled = false;
  Vec3i size{0, 0, 0}; // cells per axis
  Vec3 position{0.0f}; // the box's centre, world
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  uint8_t uStyle = 0; // the visualisation style of its ghost

  // With visible false, or the box not enabled, its ghost goes. A full pool leaves the box without
  // a ghost until a later update finds a free slot. Ghosts are made for the world iWorldId (the
  // shown one; a change of it makes the ghost again).
  void update(bool bVisible, BlueprintVisualizationManager& pool, int16_t iWorldId);
  // Gives the ghost back to the pool (destroyed by its next update).
  void release(BlueprintVisualizationManager& pool);

  uint32_t getHandle() const { return m_uHandle; }
  const Vec3i& getShownSize() const { return m_shownSize; }

private:
  uint32_t m_uHandle = kNoHandle;
  Vec3i m_shownSize{0, 0, 0};
};
