/*
 * Reads the monotonic clock and measures intervals from it in seconds. The sum and average timers
 * let SimpleTimer take each measurement and add it to a double total, which their getElapsed
 * reports in place of the last interval.
 */
#include "core/Timer.h"

#include <time.h>

int64_t counterToNanoseconds(int64_t iCount, int64_t iFrequency) {
  // At 10 MHz one tick is exactly 100 ns. Otherwise the fraction is truncated: 7 ticks at 3 Hz
  // give 2 s plus 333333333 ns.
  if (iFrequency == 10000000) return iCount * 100;
  // Split into whole seconds and the rest so that the product cannot overflow.
  return (iCount / iFrequency) * 1000000000 + (iCount % iFrequency) * 1000000000 / iFrequency;
}

int64_t monotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return counterToNanoseconds(int64_t(now.tv_sec) * 1000000000 + now.tv_nsec, 1000000000);
}

void steadyNow(int64_t& iOutNanoseconds) { iOutNanoseconds = monotonicNanoseconds(); }

SimpleTimer::SimpleTimer(bool bStartNow) : m_bRunning(bStartNow) {
  if (bStartNow) m_iStartTime = monotonicNanoseconds();
}

int64_t SimpleTimer::start() {
  m_bRunning = true;
  m_iStartTime = monotonicNanoseconds();
  return m_iStartTime;
}

float SimpleTimer::stop() {
  m_bRunning = false;
  // Subtracting as integers first keeps the precision that large clock values would lose as
  // floats.
  m_fElapsed = float(double(monotonicNanoseconds() - m_iStartTime) * 1e-9);
  return m_fElapsed;
}

float SimpleTimer::getElapsed() { return m_fElapsed; }

float SimpleTimer::peek() const {
  if (!m_bRunning) return 0.0f;
  return float(double(monotonicNanoseconds() - m_iStartTime) * 1e-9);
}

float SumTimer::stop() {
  const float fElapsed = SimpleTimer::stop();
  // Each stop adds the whole time since the last start, so stopping twice counts that time twice.
  m_dTotal += fElapsed;
  return fElapsed;
}

float SumTimer::getElapsed() { return float(m_dTotal); }

void SumTimer::reset() { m_dTotal = 0.0; }

float AvgTimer::stop() {
  ++m_iCount;
  const float fElapsed = SimpleTimer::stop();
  m_dTotal += fElapsed;
  return fElapsed;
}

// Dividing by at least 1 makes the mean 0 before the first stop.
float AvgTimer::getElapsed() { return float(m_dTotal / double(m_iCount > 0 ? m_iCount : 1)); }

void AvgTimer::reset() {
  m_dTotal = 0.0;
  m_iCount = 0;
}
