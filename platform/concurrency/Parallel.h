#pragma once
// Parallel loops and invokes on the calling thread's current scheduler (the default scheduler
// when it has none). The calling thread takes part; every call returns when all of its work is
// done. Bodies run concurrently in no particular order and must not block on events.
#include <cstdint>
#include <functional>
#include <type_traits>

namespace concurrency {

namespace internal {
// A non-owning view of a callable taking (begin, end).
struct RangeBody {
  void* pContext;
  void (*pfnCall)(void* pContext, int64_t iBegin, int64_t iEnd);
};
void parallelForImpl(int64_t iFirst, int64_t iLast, int64_t iChunk, bool bFixedChunks, const RangeBody& body);
void parallelInvokeImpl(const std::function<void()>* pFunctions, size_t uCount);
// Whether the calling thread is inside a SerialScope.
bool isSerial();
} // namespace internal

// The calling thread's slot among the threads running the current scheduler's parallel work
// (0 .. getMaxConcurrency() - 1) inside a body of a parallel loop or invoke, -1 elsewhere. Bodies
// that run inline on the caller (a range within one chunk) count as elsewhere.
int getWorkerIndex();
// The number of threads the current scheduler (or the default one) runs parallel work on.
unsigned getMaxConcurrency();

// While one lives on a thread, the parallel loops and invokes that thread starts (and those their
// bodies start) run on it alone, in index order, as inline bodies do: for work so small that
// waking other threads costs more than it. Scopes nest; the outermost one ends it.
class SerialScope {
public:
  SerialScope();
  ~SerialScope();
  SerialScope(const SerialScope&) = delete;
  SerialScope& operator=(const SerialScope&) = delete;

private:
  bool m_bWasSerial;
};

// fn(index) for every index in [iFirst, iLast); the runtime chunks the range by its number of
// threads. A range of one index runs inline on the caller; an empty range does nothing.
template <typename F> void parallelFor(int64_t iFirst, int64_t iLast, F&& fn) {
  if (iLast <= iFirst) return;
  if (iLast - iFirst == 1) {
    fn(iFirst);
    return;
  }
  using Fn = std::remove_reference_t<F>;
  internal::RangeBody body{const_cast<void*>(static_cast<const void*>(&fn)),
                           [](void* pContext, int64_t iBegin, int64_t iEnd) {
                             Fn& f = *static_cast<Fn*>(pContext);
                             for (int64_t i = iBegin; i < iEnd; ++i)
                               f(i);
                           }};
  internal::parallelForImpl(iFirst, iLast, 1, false, body);
}

// fn(begin, end) for consecutive chunks of iChunk indices (the last one may be shorter); each
// chunk runs on one thread. A range within one chunk runs inline on the caller. A chunk size
// below 1 is refused: nothing runs and false is returned.
template <typename F> bool parallelForChunked(int64_t iFirst, int64_t iLast, int64_t iChunk, F&& fn) {
  if (iChunk < 1) return false;
  if (iLast <= iFirst) return true;
  if (iLast - iFirst <= iChunk) {
    fn(iFirst, iLast);
    return true;
  }
  using Fn = std::remove_reference_t<F>;
  internal::RangeBody body{
      const_cast<void*>(static_cast<const void*>(&fn)),
      [](void* pContext, int64_t iBegin, int64_t iEnd) { (*static_cast<Fn*>(pContext))(iBegin, iEnd); }};
  internal::parallelForImpl(iFirst, iLast, iChunk, true, body);
  return true;
}

// Runs every function, concurrently where threads are free; returns when all are done.
template <typename... F> void parallelInvoke(F&&... fns) {
  // Run on the caller, in order, without wrapping the functions for the scheduler: for work that
  // is culled or drawn many times a frame the wrapping alone costs more than the smallest bodies.
  if (sizeof...(F) <= 1 || internal::isSerial()) {
    (fns(), ...);
    return;
  }
  const std::function<void()> arrFunctions[] = {std::function<void()>(std::ref(fns))...};
  internal::parallelInvokeImpl(arrFunctions, sizeof...(F));
}

} // namespace concurrency
