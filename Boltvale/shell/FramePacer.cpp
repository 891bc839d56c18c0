/*
 * Holds the loop to a frame interval and thins out the drawing of a resting screen. poll keeps the
 * clock reading that frameDone makes the frame start, so a frame's own run time counts towards the
 * next interval. IdleDrawPace has separate state and reads no clock.
 */
#include "Boltvale/shell/FramePacer.h"

#include "core/GameSettings.h"
#include "core/Timer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <time.h>

FramePacer::FramePacer(Clock clock, Sleep sleep)
    : m_clock(clock ? std::move(clock) : Clock(&monotonicNanoseconds)),
      m_sleep(sleep ? std::move(sleep) : Sleep([](int64_t iNs) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(iNs));
      })) {
  reset();
}

double FramePacer::getFrameInterval(const GameSettings* pSettings) {
  float fCap = float(kDefaultCap);
  if (pSettings != nullptr && !pSettings->getFloat("FrameRateCap", fCap)) fCap = float(kDefaultCap);
  // The smaller of the cap and the limit; a cap that is not a number stays one and, like a cap
  // that is not positive, means the default.
  const double dCap = std::min(double(fCap), kMaxCap);
  return 1.0 / (dCap > 0.0 ? dCap : kDefaultCap);
}

void FramePacer::reset() {
  m_iNow = m_clock();
  m_iLast = m_iNow;
}

bool FramePacer::poll(double dInterval, double& dElapsed) {
  m_iNow = m_clock();
  dElapsed = double(m_iNow - m_iLast) * 1e-9;
  return dElapsed >= dInterval;
}

void FramePacer::waitForFrame(double dInterval) {
  const int64_t iDue = m_iLast + int64_t(dInterval * 1e9);
  // At 1/300 s with 1 ms gone, 2,333,333 ns are left and 2,083,333 are slept; an overdue frame
  // gives a negative rest and just yields.
  const int64_t iLeft = iDue - m_clock();
  if (iLeft > kYieldWindowNs)
    m_sleep(iLeft - kYieldWindowNs);
  else
    std::this_thread::yield();
}

bool IdleDrawPace::shouldDraw(double dNow, double dCpu) {
  const double dSince = dNow - m_dLastDraw;
  const bool bDraw = m_dLastDraw < 0.0 || !isResting(dNow) || dSince >= kSlowestInterval ||
                     dCpu - m_dLastCpu <= kCoreBudget * dSince;
  // A skipped frame leaves both marks alone, so elapsed time grows until it covers the processor
  // time: 0.1 s spent needs 0.2 s.
  if (bDraw) drawn(dNow, dCpu);
  return bDraw;
}

double processCpuSeconds() {
  // Zeroed so that a failed clock call yields 0.
  timespec time{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}
