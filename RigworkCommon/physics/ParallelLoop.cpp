#include "physics/ParallelLoop.h"

#include <LinearMath/btThreads.h>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include <mutex>

namespace physics {

void parallelRange(int iBegin, int iEnd, int iGrain, const std::function<void(int, int)>& body) {
  if (iEnd <= iBegin) return;
  if (iGrain < 1) iGrain = 1;
  if (iEnd - iBegin <= iGrain) {
    body(iBegin, iEnd);
    return;
  }
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(
        tbb::blocked_range<int>(iBegin, iEnd, static_cast<size_t>(iGrain)),
        [&](const tbb::blocked_range<int>& range) { body(range.begin(), range.end()); },
        tbb::simple_partitioner());
  });
}

void parallelInvoke(const std::function<void()>& first, const std::function<void()>& second) {
  tbb::this_task_arena::isolate([&] { tbb::parallel_invoke(first, second); });
}

int workerIndex() {
  const int iIndex = tbb::this_task_arena::current_thread_index();
  return iIndex < 0 ? 0 : iIndex;
}

namespace {

// Bullet's scheduler interface bound to our loops, for Bullet code that asks for one.
class EngineTaskScheduler final : public btITaskScheduler {
public:
  EngineTaskScheduler() : btITaskScheduler("RigworkTasks") {}
  int getMaxNumThreads() const override { return tbb::this_task_arena::max_concurrency(); }
  int getNumThreads() const override { return tbb::this_task_arena::max_concurrency(); }
  void setNumThreads(int) override {}
  void parallelFor(int iBegin, int iEnd, int iGrain, const btIParallelForBody& body) override {
    parallelRange(iBegin, iEnd, iGrain, [&](int b, int e) { body.forLoop(b, e); });
  }
  btScalar parallelSum(int iBegin, int iEnd, int iGrain, const btIParallelSumBody& body) override {
    (void)iGrain;
    return body.sumLoop(iBegin, iEnd);
  }
};

} // namespace

void installTaskScheduler() {
  static std::once_flag s_once;
  static EngineTaskScheduler s_scheduler;
  std::call_once(s_once, [] {
    if (btGetTaskScheduler() == nullptr) btSetTaskScheduler(&s_scheduler);
  });
}

} // namespace physics
