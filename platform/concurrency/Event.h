#pragma once
// Events of the concurrency layer: set, reset, wait with a time-out, wait for many.
//
// A wait blocks the calling OS thread. Work that blocks on events of other work must therefore
// run where it holds a thread of its own (a TaskCollection with its own threads, a light task
// that announces oversubscription, or a plain thread); never inside a parallel loop body.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace concurrency {

// Wait results: 0 means the wait succeeded.
constexpr size_t kWaitTimeout = ~size_t(0);
constexpr unsigned kInfinite = ~0u;

class Event {
public:
  enum class Reset { Manual, Auto };

  explicit Event(Reset eReset = Reset::Manual, bool bInitiallySet = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void set();
  void reset();
  bool isSet() const;

  // Blocks until the event is set or the time-out (milliseconds) passes: 0 when set,
  // kWaitTimeout otherwise. An auto-reset event is consumed by the wait that sees it.
  size_t wait(unsigned uTimeoutMs = kInfinite);

  // bWaitAll: waits until every event was seen set, returns 0. Otherwise waits for any one and
  // returns its index. kWaitTimeout when the time-out passed first. An empty list returns 0.
  static size_t waitForMultiple(Event* const* ppEvents, size_t uCount, bool bWaitAll,
                                unsigned uTimeoutMs = kInfinite);
  static size_t waitForMultiple(const std::vector<Event*>& vecEvents, bool bWaitAll,
                                unsigned uTimeoutMs = kInfinite) {
    return waitForMultiple(vecEvents.data(), vecEvents.size(), bWaitAll, uTimeoutMs);
  }

private:
  struct MultiWaiter;
  bool tryConsumeLocked();

  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  // Changed under m_mutex only; read without it by a wait that looks before it sleeps.
  std::atomic<bool> m_bSignalled;
  bool m_bAutoReset;
  std::vector<MultiWaiter*> m_vecWaiters; // waiters of waitForMultiple (any) parked on this event
};

} // namespace concurrency
