#include "platform/concurrency/Event.h"

#include "platform/concurrency/internal/Spin.h"
#include "platform/concurrency/internal/WorkerPool.h"

#include <algorithm>
#include <chrono>

namespace concurrency {

namespace {
using Clock = std::chrono::steady_clock;

// How long a wait looks at its event before it sleeps: about what a wake-up costs.
constexpr std::chrono::microseconds kSpinBeforeSleep{50};

Clock::time_point deadlineFor(unsigned uTimeoutMs) {
  if (uTimeoutMs == kInfinite) return Clock::time_point::max();
  return Clock::now() + std::chrono::milliseconds(uTimeoutMs);
}

unsigned remainingMs(Clock::time_point deadline) {
  if (deadline == Clock::time_point::max()) return kInfinite;
  auto now = Clock::now();
  if (now >= deadline) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  return static_cast<unsigned>(std::min<long long>(ms, kInfinite - 1));
}
} // namespace

// One waiter of a wait-for-any, registered with every event it waits on. Lock order: an event's
// mutex before the waiter's; the waiter never holds its own while taking an event's.
struct Event::MultiWaiter {
  std::mutex mutex;
  std::condition_variable cv;
  bool bFired = false;
};

Event::Event(Reset eReset, bool bInitiallySet)
    : m_bSignalled(bInitiallySet), m_bAutoReset(eReset == Reset::Auto) {}

Event::~Event() = default;

void Event::set() {
  std::lock_guard lock(m_mutex);
  m_bSignalled = true;
  for (MultiWaiter* pWaiter : m_vecWaiters) {
    std::lock_guard waiterLock(pWaiter->mutex);
    pWaiter->bFired = true;
    pWaiter->cv.notify_one();
  }
  if (m_bAutoReset)
    m_cv.notify_one();
  else
    m_cv.notify_all();
}

void Event::reset() {
  std::lock_guard lock(m_mutex);
  m_bSignalled = false;
}

bool Event::isSet() const {
  std::lock_guard lock(m_mutex);
  return m_bSignalled;
}

bool Event::tryConsumeLocked() {
  if (!m_bSignalled) return false;
  if (m_bAutoReset) m_bSignalled = false;
  return true;
}

size_t Event::wait(unsigned uTimeoutMs) {
  const Clock::time_point deadline = deadlineFor(uTimeoutMs);
  std::unique_lock lock(m_mutex);
  if (tryConsumeLocked()) return 0;
  if (uTimeoutMs == 0) return kWaitTimeout;
  lock.unlock();
  // Most waits are for short work already running (a job, a frame task): look a short while
  // before sleeping. An auto-reset event another waiter took first still means a sleep.
  if (internal::spinUntil([this] { return m_bSignalled.load(std::memory_order_relaxed); },
                          kSpinBeforeSleep)) {
    lock.lock();
    if (tryConsumeLocked()) return 0;
    lock.unlock();
  }
  // The wait blocks: a pool thread lets its pool start another meanwhile (taken outside the
  // event's lock, which the pool never needs).
  internal::BlockingScope blocking;
  lock.lock();
  auto ready = [this] { return m_bSignalled.load(std::memory_order_relaxed); };
  if (deadline == Clock::time_point::max()) {
    m_cv.wait(lock, ready);
  } else if (!m_cv.wait_until(lock, deadline, ready)) {
    return kWaitTimeout;
  }
  tryConsumeLocked();
  return 0;
}

size_t Event::waitForMultiple(Event* const* ppEvents, size_t uCount, bool bWaitAll, unsigned uTimeoutMs) {
  if (uCount == 0) return 0;
  const Clock::time_point deadline = deadlineFor(uTimeoutMs);

  if (bWaitAll) {
    // Each wait announces its own blocking.
    for (size_t i = 0; i < uCount; ++i) {
      if (ppEvents[i]->wait(remainingMs(deadline)) != 0) return kWaitTimeout;
    }
    return 0;
  }

  MultiWaiter waiter;
  auto unregisterFrom = [&](size_t uEnd) {
    for (size_t i = 0; i < uEnd; ++i) {
      std::lock_guard lock(ppEvents[i]->m_mutex);
      auto& vec = ppEvents[i]->m_vecWaiters;
      vec.erase(std::remove(vec.begin(), vec.end(), &waiter), vec.end());
    }
  };

  for (;;) {
    {
      std::lock_guard waiterLock(waiter.mutex);
      waiter.bFired = false;
    }
    // Register with each event, or take the first one found set.
    for (size_t i = 0; i < uCount; ++i) {
      Event* pEvent = ppEvents[i];
      bool bTaken;
      {
        std::lock_guard lock(pEvent->m_mutex);
        bTaken = pEvent->tryConsumeLocked();
        if (!bTaken) pEvent->m_vecWaiters.push_back(&waiter);
      }
      if (bTaken) {
        unregisterFrom(i);
        return i;
      }
    }
    bool bTimedOut = false;
    {
      internal::BlockingScope blocking;
      std::unique_lock waiterLock(waiter.mutex);
      auto fired = [&] { return waiter.bFired; };
      if (deadline == Clock::time_point::max())
        waiter.cv.wait(waiterLock, fired);
      else
        bTimedOut = !waiter.cv.wait_until(waiterLock, deadline, fired);
    }
    unregisterFrom(uCount);
    if (bTimedOut) {
      // One last look, so that an event set right at the deadline is not lost.
      for (size_t i = 0; i < uCount; ++i) {
        std::lock_guard lock(ppEvents[i]->m_mutex);
        if (ppEvents[i]->tryConsumeLocked()) return i;
      }
      return kWaitTimeout;
    }
  }
}

} // namespace concurrency
