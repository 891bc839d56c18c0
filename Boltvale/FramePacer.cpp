#include "Boltvale/FramePacer.h"

#include "core/GameSettings.h"
#include "core/Timer.h"

FramePacer::FramePacer(Clock clock) : m_clock(clock ? std::move(clock) : Clock(&monotonicNanoseconds)) {
  reset();
}

double FramePacer::getFrameInterval(const GameSettings* pSettings) {
  float fCap = float(kDefaultCap);
  if (pSettings != nullptr && !pSettings->getFloat("FrameRateCap", fCap)) fCap = float(kDefaultCap);
  double dCap = fCap < kMaxCap ? double(fCap) : kMaxCap;
  // Not positive (or not a number) means no cap was set.
  if (!(dCap > 0.0)) dCap = kDefaultCap;
  return 1.0 / dCap;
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
