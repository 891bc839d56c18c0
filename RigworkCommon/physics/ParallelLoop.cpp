/*
 * Forwards the physics loops to the engine's concurrency layer and wraps the same loops as a
 * Bullet task scheduler. Bullet code that asks for a scheduler therefore ends up in parallelRange,
 * like the engine's own stages.
 */
#include "physics/ParallelLoop.h"

#include <LinearMath/btThreads.h>

#include "platform/concurrency/Parallel.h"

#include <mutex>

namespace physics {

void parallelRange(int iBegin, int iEnd, int iGrain, const std::function<void(int, int)>& body) {
  if (iEnd <= iBegin) return;
  // A grain of 0 or less becomes 1, so each chunk holds at least one index.
  if (iGrain < 1) iGrain = 1;
  concurrency::parallelForChunked(iBegin, iEnd, iGrain, [&body](int64_t iFirst, int64_t iLast) {
    body(static_cast<int>(iFirst), static_cast<int>(iLast));
  });
}

void parallelInvoke(const std::function<void()>& first, const std::function<void()>& second) {
  concurrency::parallelInvoke(first, second);
}

int workerIndex() {
  const int iIndex = concurrency::getWorkerIndex();
  // Threads outside the pool report a negative index and share slot 0 with worker 0.
  return iIndex < 0 ? 0 : iIndex;
}

namespace {

// Bullet's scheduler interface bound to our loops, for Bullet code that asks for one.
class EngineTaskScheduler final : public btITaskScheduler {
public:
  EngineTaskScheduler() : btITaskScheduler("RigworkTasks") {}
  int getMaxNumThreads() const override { return int(concurrency::getMaxConcurrency()); }
  int getNumThreads() const override { return int(concurrency::getMaxConcurrency()); }
  // The pool's size belongs to the engine, so a count requested by Bullet is ignored.
  void setNumThreads(int) override {}
  void parallelFor(int iBegin, int iEnd, int iGrain, const btIParallelForBody& body) override {
    parallelRange(iBegin, iEnd, iGrain, [&](int b, int e) { body.forLoop(b, e); });
  }
  btScalar parallelSum(int iBegin, int iEnd, int iGrain, const btIParallelSumBody& body) override {
    (void)iGrain;
    // Sums run whole on the calling thread.
    return body.sumLoop(iBegin, iEnd);
  }
};

} // namespace

void installTaskScheduler() {
  static std::once_flag s_once;
  std::call_once(s_once, [] {
    // Bullet keeps the pointer for the life of the process, past static destruction: never freed.
    if (btGetTaskScheduler() == nullptr) btSetTaskScheduler(new EngineTaskScheduler());
  });
}

} // namespace physics
