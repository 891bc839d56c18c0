#pragma once
// The lock around state that the crash path reads: it never allocates and uses only
// async-signal-safe calls, and its bounded form gives up rather than hang when the crashing
// thread is the one that holds it.
#include <time.h>

#include <atomic>

namespace crash {

struct SpinLock {
  std::atomic_flag flag = ATOMIC_FLAG_INIT;
  void lock() {
    while (flag.test_and_set(std::memory_order_acquire)) {
    }
  }
  // Bounded, for the crash path: a thread that died holding the lock must not hang the report.
  bool tryLockFor(int iAttempts) {
    for (int i = 0; i < iAttempts; ++i) {
      if (!flag.test_and_set(std::memory_order_acquire)) return true;
      const timespec pause{0, 1000};
      nanosleep(&pause, nullptr);
    }
    return false;
  }
  void unlock() { flag.clear(std::memory_order_release); }
};

} // namespace crash
