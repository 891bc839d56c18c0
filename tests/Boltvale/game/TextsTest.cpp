/*
 * Pins the exact text of two formatters, one for tick counts and one for item counts.
 */
#include "Boltvale/game/TimeTexts.h"

#include <gtest/gtest.h>

namespace texts_test {

namespace {

TEST(TimeTexts, TicksAsMinutesAndSeconds) {
  // 40 ticks make a second, rounded down: 2399 / 40 = 59.975 gives 00:59. Minutes do not roll into
  // hours.
  const std::pair<uint64_t, const char*> arrCases[] = {{0, "00:00"},      {39, "00:00"},   {40, "00:01"},
                                                       {2399, "00:59"},   {2400, "01:00"}, {24000, "10:00"},
                                                       {240000, "100:00"}};
  for (const auto& [uTicks, szText] : arrCases)
    EXPECT_EQ(formatTicksAsTime(uTicks), szText) << uTicks;
}

TEST(TimeTexts, ItemCountColouredByShortage) {
  EXPECT_EQ(formatItemCountText(5, 10), "#f42b2b5#9f9e9e/10");
  EXPECT_EQ(formatItemCountText(10, 10), "#cff42b10#9f9e9e/10");
  EXPECT_EQ(formatItemCountText(999, 10), "#cff42b999#9f9e9e/10");
  // A count of 1000 shows as an asterisk, but its colour still follows the real comparison.
  EXPECT_EQ(formatItemCountText(1000, 10), "#cff42b*#9f9e9e/10");
  EXPECT_EQ(formatItemCountText(1000, 5000), "#f42b2b*#9f9e9e/5000");
}

} // namespace

} // namespace texts_test
