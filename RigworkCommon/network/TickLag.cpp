/*
 * Keeps the latest 40 samples in a ring and derives from them an offset that moves only after
 * several updates in a row have found it off target. addSample fills the ring as echoes arrive,
 * and update compares the newest sample with the worst delay among them all.
 */
#include "network/TickLag.h"

#include <algorithm>
#include <cstddef>

#include "core/Assert.h"

TickLag::TickLag() {
  RW_ASSERT(g_rigworkTickLag == nullptr);
  g_rigworkTickLag = this;
}

TickLag::~TickLag() {
  RW_ASSERT(g_rigworkTickLag == this);
  if (g_rigworkTickLag == this) g_rigworkTickLag = nullptr;
}

void TickLag::addSample(uint32_t uEchoedClientTick, uint32_t uServerTick, uint32_t uClientTick) {
  m_iSampleIndex = m_iSampleIndex + 1 >= int32_t(kSampleCount) ? 0 : m_iSampleIndex + 1;
  if (m_uSampleCount < kSampleCount) ++m_uSampleCount;
  // Unsigned subtraction stays right when the tick counter wraps: client tick 5 less echoed tick
  // 0xFFFFFFFE is 7.
  m_arrSamples[size_t(m_iSampleIndex)] = {uEchoedClientTick, uServerTick, uClientTick - uEchoedClientTick};
}

int32_t TickLag::estimateLatency() const {
  uint32_t uLargest = 0;
  for (uint64_t i = 0; i < m_uSampleCount; ++i)
    if (m_arrSamples[i].uEchoDelay > uLargest) uLargest = m_arrSamples[i].uEchoDelay;
  // The half is capped at 2^30 so that adding 3 fits an int32_t. A largest delay of 10 gives 5 + 3
  // = 8.
  return int32_t(uLargest / 2 > (1u << 30) ? (1u << 30) : uLargest / 2) + 3;
}

void TickLag::update(uint32_t uClientTick) {
  if (m_uSampleCount == 0) return;
  const Sample& newest = m_arrSamples[size_t(m_iSampleIndex)];
  // In 64 bits and clamped: the ticks come from the network and may be anything.
  const int64_t iWide = int64_t((uint64_t(newest.uEchoDelay) + 1) / 2) +
                        int64_t(int32_t(newest.uServerTick - uClientTick)) - estimateLatency();
  // With a newest delay of 9, server tick 107, client tick 100 and a latency estimate of 8, the
  // target is 5 + 7 - 8 = 4.
  const int32_t iTarget = int32_t(std::clamp<int64_t>(iWide, -(int64_t(1) << 30), int64_t(1) << 30));
  // Raising takes two updates in a row and overshoots by 2; lowering takes five in a row more than
  // 4 above the target. One update inside the band resets the count.
  m_uAboveCount = m_iTickOffset < iTarget ? m_uAboveCount + 1 : 0;
  m_uBelowCount = m_iTickOffset > iTarget + 4 ? m_uBelowCount + 1 : 0;
  if (m_uAboveCount > 1) {
    m_uAboveCount = 0;
    m_iTickOffset = iTarget + 2;
  }
  if (m_uBelowCount > 4) {
    m_iTickOffset = iTarget;
    m_uBelowCount = 0;
  }
}
