#pragma once
// Manual- or auto-reset events: set, reset, wait, wait for many.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace concurrency {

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
  // 0 once the event is set, kWaitTimeout when the time-out (milliseconds) passed first.
  size_t wait(unsigned uTimeoutMs = kInfinite);
  // Waits until every event was set (bWaitAll); 0 on success, kWaitTimeout on time-out.
  static size_t waitForMultiple(Event* const* ppEvents, size_t uCount, bool bWaitAll,
                                unsigned uTimeoutMs = kInfinite);
  static size_t waitForMultiple(const std::vector<Event*>& vecEvents, bool bWaitAll,
                                unsigned uTimeoutMs = kInfinite) {
    return waitForMultiple(vecEvents.data(), vecEvents.size(), bWaitAll, uTimeoutMs);
  }

private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_bSignalled;
  bool m_bAutoReset;
};

} // namespace concurrency
