#pragma once
// The frame and tick counters of core/FrameGlobals.h as the console reads them: every logged line's
// prefix prints them, from whichever thread logs (a loader, the audio thread) while their owners
// (the main loop, the play state, the game instance's logic task) change them. So those writes and
// that read are atomic; the frame's other reads come after the frame's hand-offs and stay plain.
#include "core/FrameGlobals.h"

#include <atomic>
#include <cstdint>

inline void setFrameCounter(uint32_t& uCounter, uint32_t uValue) {
  std::atomic_ref<uint32_t>(uCounter).store(uValue, std::memory_order_relaxed);
}

inline uint32_t readFrameCounter(uint32_t& uCounter) {
  return std::atomic_ref<uint32_t>(uCounter).load(std::memory_order_relaxed);
}
