// The noise against values computed independently (tools/simplex_noise_table.py: the published
// algorithm with every step rounded to 32-bit floats), compared bit for bit.
#include "renderer/dx11/SimplexNoise.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace simplex_noise_test {

namespace {

// Checks one- and two-dimensional simplex noise against stored results by bit pattern, so that a
// difference in the last bit, or even in the sign of a zero, fails a row. The helper copies the
// four bytes of a float into an integer with memcpy, which changes no bit and keeps within the
// aliasing rules. A second test needs no table and holds to properties of the noise: its zeros and
// its period.
uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

TEST(SimplexNoise, MatchesTheReferenceTableBitForBit) {
  struct Row1 {
    float x;
    uint32_t uBits;
  };
  // The long decimals spell out the float nearest to a short number such as 3.7, so each literal
  // yields exactly the intended input. 255.5 and 511.5 lie one period of 256 apart and share a
  // pattern.
  const Row1 arrOne[] = {
      {0.0f, 0x00000000},                   // 0
      {0.5f, 0x3EDFF70B},                   // 0.437431663
      {1.0f, 0x00000000},                   // 0
      {-0.25f, 0xBF0E5545},                 // -0.55598861
      {3.700000047683716f, 0x3E2D0414},     // 0.168960869
      {-12.300000190734863f, 0xBCFDBC29},   // -0.0309735108
      {100.125f, 0x3DC00771},               // 0.0937641934
      {255.5f, 0xBE3FF852},                 // -0.187470704
      {511.5f, 0xBE3FF852},                 // -0.187470704
      {-1000.75f, 0x3E75C464},              // 0.240006983
      {0.0010000000474974513f, 0x3B4F17CA}, // 0.00315998727
      {42.41999816894531f, 0xBE02B012},     // -0.12762478
  };
  for (const Row1& row : arrOne)
    EXPECT_EQ(bits(SimplexNoise::simplexNoise1d(row.x)), row.uBits) << "x " << row.x;
  struct Row2 {
    float x, y;
    uint32_t uBits;
  };
  const Row2 arrTwo[] = {
      {0.0f, 0.0f, 0x00000000},                                    // 0
      {0.5f, 0.5f, 0xBF186CC3},                                    // -0.595409572
      {1.25f, -0.75f, 0xBEA4FC6F},                                 // -0.322238415
      {-3.5f, 2.25f, 0x3D134764},                                  // 0.0359567553
      {10.100000381469727f, 20.200000762939453f, 0xBCCF990B},      // -0.0253415313
      {-100.5f, 33.29999923706055f, 0xBEEE43D6},                   // -0.465361297
      {0.30000001192092896f, 0.699999988079071f, 0xBF2957EE},      // -0.661497951
      {7.769999980926514f, 7.769999980926514f, 0xBEF7031A},        // -0.482445538
      {255.89999389648438f, -255.89999389648438f, 0xBF386746},     // -0.720325828
      {-0.009999999776482582f, 0.019999999552965164f, 0xBDE6A7E9}, // -0.112624951
      {1000.5f, 2000.25f, 0xBF0B99B6},                             // -0.545314193
      {2.0f, 3.0f, 0x3E729C4B},                                    // 0.236924335
  };
  for (const Row2& row : arrTwo)
    EXPECT_EQ(bits(SimplexNoise::simplexNoise2d(row.x, row.y)), row.uBits) << row.x << ", " << row.y;
}

TEST(SimplexNoise, VanishesAtIntegersAndRepeatsEvery256) {
  // Float equality takes -0 for 0, so this is looser than the bit comparison above.
  for (float x : {-3.0f, 0.0f, 1.0f, 17.0f})
    EXPECT_EQ(SimplexNoise::simplexNoise1d(x), 0.0f) << x;
  // In two dimensions only the origin is checked, because whole coordinates are not zeros there in
  // general: 2, 3 gives 0.2369 in the table.
  EXPECT_EQ(SimplexNoise::simplexNoise2d(0.0f, 0.0f), 0.0f);
  for (float x : {0.25f, 5.5f, 100.125f}) // exact in floats after the shift too
    EXPECT_EQ(SimplexNoise::simplexNoise1d(x), SimplexNoise::simplexNoise1d(x + 256.0f)) << x;
}

} // namespace

} // namespace simplex_noise_test
