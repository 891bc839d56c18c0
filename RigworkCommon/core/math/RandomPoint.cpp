#include "core/math/RandomPoint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

Vec3 pointInSphere(const Vec3& centre, float fRadius, float fU1, float fU2, float fU3) {
  // A full turn of azimuth: the points fill the whole ball, not one quarter of it.
  const float fPhi = fU1 * 6.2831855f;
  // Rounding can put 2 u2 - 1 a hair outside -1..1, where acos has no answer.
  const float fTheta = std::acos(std::clamp(2.0f * fU2 - 1.0f, -1.0f, 1.0f));
  const float fR = fRadius * std::cbrt(fU3);
  return centre + Vec3(fR * std::sin(fTheta) * std::cos(fPhi), fR * std::cos(fTheta),
                       fR * std::sin(fTheta) * std::sin(fPhi));
}

Vec3 randomPointInSphere(const Vec3& centre, float fRadius) {
  // The draws are 15 bits whatever the C library's range, so 32767 is exactly 1.
  const float fU1 = float(std::rand() % 32768) / 32767.0f;
  const float fU2 = float(std::rand() % 32768) / 32767.0f;
  const float fU3 = float(std::rand() % 32768) / 32767.0f;
  return pointInSphere(centre, fRadius, fU1, fU2, fU3);
}
