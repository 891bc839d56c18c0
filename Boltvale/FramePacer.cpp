#include "Boltvale/FramePacer.h"

#include "core/GameSettings.h"
#include "core/Timer.h"

#include <algorithm>

FramePacer::FramePacer(Clock clock) : m_clock(clock ? std::move(clock) : Clock(&monotonicNanoseconds)) {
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
