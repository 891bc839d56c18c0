#pragma once
// Building blocks for code that runs in a crash: nothing here allocates, and only
// async-signal-safe calls are made.
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace crash {

// The lock around state that the crash path reads.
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

// The decimal digits of a number, zero-padded to at least iMinDigits (at most 24), terminated;
// returns their count.
inline size_t formatUnsigned(uint64_t uValue, int iMinDigits, char (&szOut)[25]) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + uValue % 10);
    uValue /= 10;
  } while (uValue && n < 24);
  while (n < iMinDigits && n < 24)
    digits[n++] = '0';
  for (int i = 0; i < n; ++i)
    szOut[i] = digits[n - 1 - i];
  szOut[n] = '\0';
  return static_cast<size_t>(n);
}

} // namespace crash
