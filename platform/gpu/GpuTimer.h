#pragma once
// The GPU's own time for a span of submitted work, from GL_TIME_ELAPSED queries. The queries are
// kept in a ring of kDepth: a span's result is taken frames later, once the driver has it, so that
// no frame ever waits for the GPU to catch up; a frame whose ring is full of unanswered queries
// goes unmeasured. Main thread only, like its device, and it must die before the device.
#include <array>
#include <cstdint>
#include <optional>

namespace gpu {

class Device;

class FrameTimer {
public:
  static constexpr uint32_t kDepth = 3;

  explicit FrameTimer(Device& device);
  ~FrameTimer();
  FrameTimer(const FrameTimer&) = delete;
  FrameTimer& operator=(const FrameTimer&) = delete;

  // Opens a span; false when no query is free (the span is not measured, end does nothing) or
  // one is open already.
  bool begin();
  void end();
  bool isOpen() const { return m_bOpen; }
  // The results the driver has by now, oldest first, without waiting: the nanoseconds of the
  // newest one answered, or nothing when none came in since the last call.
  std::optional<uint64_t> collect();
  // Spans ended and not yet answered.
  uint32_t getPendingCount() const { return m_uPending; }

private:
  std::array<uint32_t, kDepth> m_arrQueries{};
  // The slot the next span takes, and the oldest unanswered one.
  uint32_t m_uNext = 0;
  uint32_t m_uPending = 0;
  bool m_bOpen = false;
};

} // namespace gpu
