#include "platform/concurrency/Parallel.h"

#include "platform/concurrency/internal/Backend.h"
#include "platform/concurrency/internal/SchedulerImpl.h"

#include <algorithm>

namespace concurrency {

namespace {
thread_local int t_iParallelDepth = 0;
thread_local bool t_bSerial = false;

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
  return internal::arenaSlot();
}

SerialScope::SerialScope() : m_bWasSerial(t_bSerial) { t_bSerial = true; }

SerialScope::~SerialScope() { t_bSerial = m_bWasSerial; }

unsigned getMaxConcurrency() { return CurrentScheduler::getOrDefault()->getNumberOfVirtualProcessors(); }

} // namespace concurrency

namespace concurrency::internal {

bool isSerial() { return t_bSerial; }

void parallelForImpl(int64_t iFirst, int64_t iLast, int64_t iChunk, bool bFixedChunks,
                     const RangeBody& body) {
  if (t_bSerial) {
    // Chunk by chunk as the parallel loop would cut them, so that a body sees the same ranges.
    const int64_t iStep = bFixedChunks ? iChunk : iLast - iFirst;
    for (int64_t iBegin = iFirst; iBegin < iLast; iBegin += iStep)
      body.pfnCall(body.pContext, iBegin, std::min(iLast, iBegin + iStep));
    return;
  }
  Scheduler* pScheduler = CurrentScheduler::getOrDefault();
  Arena& arena = pScheduler->impl().m_arena;
  arena.execute([&] {
    if (bFixedChunks) {
      // Chunks on exact multiples of the chunk size: a simple partitioner splits down to the
      // grain, so the range is pre-cut instead.
      const int64_t iChunks = (iLast - iFirst + iChunk - 1) / iChunk;
      loopRange(arena, 0, iChunks, 1, true, [&](int64_t iFirstChunk, int64_t iEndChunk) {
        BodyScope scope(pScheduler);
        for (int64_t c = iFirstChunk; c < iEndChunk; ++c) {
          const int64_t iBegin = iFirst + c * iChunk;
          const int64_t iEnd = std::min(iLast, iBegin + iChunk);
          body.pfnCall(body.pContext, iBegin, iEnd);
        }
      });
    } else {
      loopRange(arena, iFirst, iLast, iChunk, false, [&](int64_t iBegin, int64_t iEnd) {
        BodyScope scope(pScheduler);
        body.pfnCall(body.pContext, iBegin, iEnd);
      });
    }
  });
}

void parallelInvokeImpl(const std::function<void()>* pFunctions, size_t uCount) {
  // parallelInvoke runs a single function, and any in a serial scope, on the caller itself.
  Scheduler* pScheduler = CurrentScheduler::getOrDefault();
  Arena& arena = pScheduler->impl().m_arena;
  arena.execute([&] {
    loopRange(arena, 0, int64_t(uCount), 1, true, [&](int64_t iBegin, int64_t iEnd) {
      BodyScope scope(pScheduler);
      for (int64_t i = iBegin; i < iEnd; ++i)
        pFunctions[i]();
    });
  });
}

} // namespace concurrency::internal
