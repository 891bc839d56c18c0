#pragma once
// Internal to the concurrency layer: the task arenas, task groups and parallel loops it runs on.
// The ordinary build uses the work-stealing runtime; the thread-sanitizer build
// (RIGWORK_OWN_THREADS) uses the std::thread ones of OwnThreads.h, whose hand-offs the sanitizer
// sees. Both have the same interface and meaning as far as this layer uses them.
#include <cstdint>

#if defined(RIGWORK_OWN_THREADS)
#include "platform/concurrency/internal/OwnThreads.h"

#include <algorithm>
#include <functional>
#else
#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#endif

namespace concurrency::internal {

#if defined(RIGWORK_OWN_THREADS)

using Arena = own::Arena;
using TaskGroup = own::TaskGroup;

inline int arenaSlot() { return own::currentSlot(); }
inline int defaultConcurrency() { return own::defaultConcurrency(); }

// body(begin, end) over [iFirst, iLast), called inside arena.execute. bFixed: pieces of iGrain
// indices; otherwise of at least iGrain, about four per thread.
template <typename Body>
void loopRange(Arena& arena, int64_t iFirst, int64_t iLast, int64_t iGrain, bool bFixed, const Body& body) {
  int64_t iPiece = iGrain;
  if (!bFixed) {
    const int64_t iPieces = 4 * int64_t(arena.maxConcurrency());
    iPiece = std::max(iGrain, (iLast - iFirst + iPieces - 1) / iPieces);
  }
  arena.loop(iFirst, iLast, iPiece, std::function<void(int64_t, int64_t)>(std::cref(body)));
}

#else

using Arena = tbb::task_arena;
using TaskGroup = tbb::task_group;

inline int arenaSlot() {
  const int iIndex = tbb::this_task_arena::current_thread_index();
  return iIndex == tbb::task_arena::not_initialized ? -1 : iIndex;
}
inline int defaultConcurrency() { return tbb::info::default_concurrency(); }

template <typename Body>
void loopRange(Arena&, int64_t iFirst, int64_t iLast, int64_t iGrain, bool bFixed, const Body& body) {
  auto run = [&body](const tbb::blocked_range<int64_t>& range) { body(range.begin(), range.end()); };
  if (bFixed)
    tbb::parallel_for(tbb::blocked_range<int64_t>(iFirst, iLast, iGrain), run, tbb::simple_partitioner());
  else
    tbb::parallel_for(tbb::blocked_range<int64_t>(iFirst, iLast, iGrain), run, tbb::auto_partitioner());
}

#endif

} // namespace concurrency::internal
