#pragma once
// Internal to the concurrency layer: a bounded look at a condition before a thread sleeps on it.
// Waking a sleeping thread costs a system call on each side and, on a busy machine, the wait for
// a processor; a burst of short work is over sooner than that. The look gives its processor away
// now and then, so that the thread it waits for runs even when both share one processor.
#include <sched.h>

#include <atomic>
#include <chrono>

namespace concurrency::internal {

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// True as soon as fnReady answers true, false once uSpan has passed without it.
template <typename Ready> bool spinUntil(Ready&& fnReady, std::chrono::microseconds uSpan) {
  const auto deadline = std::chrono::steady_clock::now() + uSpan;
  for (unsigned uSpin = 1;; ++uSpin) {
    if (fnReady()) return true;
    if ((uSpin & 63) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      sched_yield();
    }
    cpuRelax();
  }
}

// A lock for the pools' bookkeeping, which every thread holds for a few dozen instructions at a
// time (take or hand out an item, count a thread). A thread that finds it held spins rather than
// sleeps: a sleep there would cost a system call on both sides, far more than the hold. It gives
// its processor away while it waits, so a holder that was preempted gets to finish.
class SpinLock {
public:
  void lock() {
    for (unsigned uSpin = 1;; ++uSpin) {
      if (!m_bHeld.load(std::memory_order_relaxed) && !m_bHeld.exchange(true, std::memory_order_acquire))
        return;
      if ((uSpin & 63) == 0)
        sched_yield();
      else
        cpuRelax();
    }
  }
  bool try_lock() {
    return !m_bHeld.load(std::memory_order_relaxed) && !m_bHeld.exchange(true, std::memory_order_acquire);
  }
  void unlock() { m_bHeld.store(false, std::memory_order_release); }

private:
  std::atomic<bool> m_bHeld{false};
};

} // namespace concurrency::internal
