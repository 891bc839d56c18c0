#pragma once
// The frame step of the voxel mesh kind, repeated until the kind has applied uRuns voxelisation
// runs (a run is a task on the scheduler; the step queues one whenever something changed and none
// is pending, and applies a finished one).
#include "PlotsmithCommon/VoxelMeshEntityType.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

inline void stepUntilApplied(plotsmith::VoxelMeshEntityType& kind, uint32_t uRuns) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (kind.getAppliedRuns() < uRuns && std::chrono::steady_clock::now() < deadline) {
    kind.update(0.0f);
    std::this_thread::yield();
  }
  ASSERT_GE(kind.getAppliedRuns(), uRuns);
}
