#include "platform/concurrency/Parallel.h"

#include "platform/concurrency/internal/SchedulerImpl.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

namespace concurrency {

namespace {
thread_local int t_iParallelDepth = 0;

// Marks the calling thread as running a body of a parallel loop or invoke, and makes the loop's
// scheduler its current one meanwhile.
class BodyScope {
public:
  explicit BodyScope(Scheduler* pScheduler) : m_current(pScheduler) { ++t_iParallelDepth; }
  ~BodyScope() { --t_iParallelDepth; }
  BodyScope(const BodyScope&) = delete;
  BodyScope& operator=(const BodyScope&) = delete;

private:
  internal::CurrentScope m_current;
};
} // namespace

int getWorkerIndex() {
  if (t_iParallelDepth == 0) return -1;
  const int iIndex = tbb::this_task_arena::current_thread_index();
  return iIndex == tbb::task_arena::not_initialized ? -1 : iIndex;
}

unsigned getMaxConcurrency() { return CurrentScheduler::getOrDefault()->getNumberOfVirtualProcessors(); }

} // namespace concurrency

namespace concurrency::internal {

void parallelForImpl(int64_t iFirst, int64_t iLast, int64_t iChunk, bool bFixedChunks,
                     const RangeBody& body) {
  Scheduler* pScheduler = CurrentScheduler::getOrDefault();
  auto run = [&](const tbb::blocked_range<int64_t>& range) {
    BodyScope scope(pScheduler);
    body.pfnCall(body.pContext, range.begin(), range.end());
  };
  pScheduler->impl().m_arena.execute([&] {
    if (bFixedChunks) {
      // Chunks on exact multiples of the chunk size: a simple partitioner splits down to the
      // grain, so the range is pre-cut instead.
      const int64_t iChunks = (iLast - iFirst + iChunk - 1) / iChunk;
      tbb::parallel_for(
          tbb::blocked_range<int64_t>(0, iChunks, 1),
          [&](const tbb::blocked_range<int64_t>& chunks) {
            BodyScope scope(pScheduler);
            for (int64_t c = chunks.begin(); c < chunks.end(); ++c) {
              const int64_t iBegin = iFirst + c * iChunk;
              const int64_t iEnd = std::min(iLast, iBegin + iChunk);
              body.pfnCall(body.pContext, iBegin, iEnd);
            }
          },
          tbb::simple_partitioner());
    } else {
      tbb::parallel_for(tbb::blocked_range<int64_t>(iFirst, iLast, iChunk), run, tbb::auto_partitioner());
    }
  });
}

void parallelInvokeImpl(const std::function<void()>* pFunctions, size_t uCount) {
  if (uCount == 0) return;
  if (uCount == 1) {
    pFunctions[0]();
    return;
  }
  Scheduler* pScheduler = CurrentScheduler::getOrDefault();
  pScheduler->impl().m_arena.execute([&] {
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, uCount, 1),
        [&](const tbb::blocked_range<size_t>& range) {
          BodyScope scope(pScheduler);
          for (size_t i = range.begin(); i < range.end(); ++i)
            pFunctions[i]();
        },
        tbb::simple_partitioner());
  });
}

} // namespace concurrency::internal
