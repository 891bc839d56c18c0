/*
 * Converts between signed axis codes and unit vectors, each function undoing the other for the six
 * valid codes.
 */
#include "core/math/Vec3.h"

#include "core/Assert.h"

Vec3i Vec3i::fromAxis(int8_t iCode, const Vec3i& fallback) {
  switch (iCode) {
  case 1:
    return {1, 0, 0};
  case 2:
    return {0, 1, 0};
  case 3:
    return {0, 0, 1};
  case -1:
    return {-1, 0, 0};
  case -2:
    return {0, -1, 0};
  case -3:
    return {0, 0, -1};
  default:
    RW_ASSERT_TEXT("!\"Invalid fromAxis value\"");
    return fallback;
  }
}

int8_t Vec3i::toAxis(const Vec3i& v) {
  for (int8_t i = 0; i < 3; ++i) {
    // The other two components: {0, -1, 0} is skipped at i = 0 and returns -2 at i = 1.
    const int32_t a = v[(i + 1) % 3];
    const int32_t b = v[(i + 2) % 3];
    if (a != 0 || b != 0) continue;
    if (v[i] == 1) return static_cast<int8_t>(i + 1);
    if (v[i] == -1) return static_cast<int8_t>(-(i + 1));
  }
  RW_ASSERT_TEXT("!\"Not an axis\"");
  return 0;
}
