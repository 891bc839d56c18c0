/*
 * Converts colours between float channels and 32-bit words in two byte orders. The word functions
 * only place bytes; scaling and truncation happen in the two channel functions.
 */
#include "terrain/TerrainRecords.h"

#include <bit>
#include <cmath>

namespace terrain {

// Truncates and wraps: 0.5 gives 127, while 1.2 scales to 306 and keeps 306 - 256 = 50. The range
// check matters because converting an unrepresentable float to int64_t is undefined.
uint8_t packColorChannel(float fValue) {
  const float fScaled = fValue * 255.0f;
  // Out-of-range products keep the low bits of their integer part; non-finite ones give 0.
  if (!std::isfinite(fScaled) || std::fabs(fScaled) >= 9.2e18f) return 0;
  return uint8_t(uint64_t(int64_t(fScaled)) & 0xFFu);
}

uint32_t packColorRGBA(float fR, float fG, float fB, float fA) {
  return uint32_t(packColorChannel(fR)) | uint32_t(packColorChannel(fG)) << 8 |
         uint32_t(packColorChannel(fB)) << 16 | uint32_t(packColorChannel(fA)) << 24;
}

// Pure red with zero alpha gives 0xFF000000 here but 0x000000FF from packColorRGBA.
uint32_t packColorABGR(float fR, float fG, float fB, float fA) {
  return uint32_t(packColorChannel(fA)) | uint32_t(packColorChannel(fB)) << 8 |
         uint32_t(packColorChannel(fG)) << 16 | uint32_t(packColorChannel(fR)) << 24;
}

// Byte 255 comes back as exactly 1.0 after rounding.
float unpackColorChannel(uint8_t uByte) { return float(uByte) * std::bit_cast<float>(0x3B808081u); }

Color unpackColorRGBA(uint32_t uWord) {
  return Color{unpackColorChannel(uint8_t(uWord)), unpackColorChannel(uint8_t(uWord >> 8)),
               unpackColorChannel(uint8_t(uWord >> 16)), unpackColorChannel(uint8_t(uWord >> 24))};
}

Color unpackColorABGR(uint32_t uWord) {
  return Color{unpackColorChannel(uint8_t(uWord >> 24)), unpackColorChannel(uint8_t(uWord >> 16)),
               unpackColorChannel(uint8_t(uWord >> 8)), unpackColorChannel(uint8_t(uWord))};
}

} // namespace terrain
