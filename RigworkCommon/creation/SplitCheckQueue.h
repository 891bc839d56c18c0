#pragma once
// The creation manager's queue of background split checks (private to the creation library).
#include "core/task/LightTaskVector.h"
#include "creation/CreationManager.h"

struct SplitCheckInput {
  int32_t iBodyId = -1;
  int32_t iRevision = 0;
  bool bFlag = false;
  uint64_t uSequence = 0;
  std::vector<uint32_t> vecShapeIds;
  // A copy of the body's neighbour lists: entry i names the child indices shape i touches.
  std::vector<std::vector<int32_t>> vecNeighbours;
};

using SplitCheckTask = LightTask<SplitCheckInput, CreationManager::SplitResult>;

void runSplitCheck(SplitCheckTask& task);

struct CreationManager::SplitCheckQueue {
  // Tasks run on the queueing thread's current scheduler; the queue keeps no scheduler of its own.
  LightTaskVector<SplitCheckInput, CreationManager::SplitResult, &runSplitCheck> tasks;
};
