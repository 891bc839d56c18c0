#pragma once
// The client's estimate of how many ticks it runs behind the host, from the client ticks the host
// echoes in its low-priority object messages. Main thread only.
#include <array>
#include <cstdint>

class TickLag {
public:
  static constexpr uint32_t kSampleCount = 40;
  struct Sample {
    uint32_t uClientTick = 0; // the echoed client tick
    uint32_t uServerTick = 0;
    uint32_t uEchoDelay = 0; // client tick at arrival - echoed tick
  };

  TickLag();
  ~TickLag();
  TickLag(const TickLag&) = delete;
  TickLag& operator=(const TickLag&) = delete;

  void addSample(uint32_t uEchoedClientTick, uint32_t uServerTick, uint32_t uClientTick);
  // Half the largest echo delay among the samples plus 3 ticks.
  int32_t estimateLatency() const;
  // The per-frame hysteresis step towards the newest sample's target offset.
  void update(uint32_t uClientTick);

  uint64_t m_uSampleCount = 0;
  int32_t m_iSampleIndex = -1;
  std::array<Sample, kSampleCount> m_arrSamples{};
  int32_t m_iTickOffset = 0;
  uint32_t m_uAboveCount = 0;
  uint32_t m_uBelowCount = 0;
};

inline TickLag* g_rigworkTickLag = nullptr;
