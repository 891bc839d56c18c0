/*
 * Compares the easing curves with known values, both through lookup by name and by direct call.
 * The expected middle values lie in one table that must match Easing::getTable in length and
 * order, so adding or moving a curve means changing both. The remaining tests cover exact ends,
 * unknown names, overshoot and the joins between bounce arcs.
 */
#include "core/math/Easing.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace easing_test {

namespace {

struct MidValue {
  const char* szName;
  float fHalf; // f(0.5), from the curve's formula evaluated in double precision
};

// The rows check each other: an easeOut value is 1 minus its easeIn value, as with -0.375 and
// 1.375 for the Back pair, and each easeInOut curve passes through 0.5.
const MidValue kMidValues[] = {
    {"linear", 0.5000000f},           {"easeInQuad", 0.2500000f},     {"easeOutQuad", 0.7500000f},
    {"easeInOutQuad", 0.5000000f},    {"easeInCubic", 0.1250000f},    {"easeOutCubic", 0.8750000f},
    {"easeInOutCubic", 0.5000000f},   {"easeInQuart", 0.0625000f},    {"easeOutQuart", 0.9375000f},
    {"easeInOutQuart", 0.5000000f},   {"easeInQuint", 0.0312500f},    {"easeOutQuint", 0.9687500f},
    {"easeInOutQuint", 0.5000000f},   {"easeInSine", 0.2928932f},     {"easeOutSine", 0.7071068f},
    {"easeInOutSine", 0.5000000f},    {"easeInCirc", 0.1339746f},     {"easeOutCirc", 0.8660254f},
    {"easeInOutCirc", 0.5000000f},    {"easeInExpo", 0.0312500f},     {"easeOutExpo", 0.9687500f},
    {"easeInOutExpo", 0.5000000f},    {"easeInElastic", -0.0220971f}, {"easeOutElastic", 1.0220971f},
    {"easeInOutElastic", 0.5000000f}, {"easeInBack", -0.3750000f},    {"easeOutBack", 1.3750000f},
    {"easeInOutBack", 0.5000000f},    {"easeInBounce", 0.2812500f},   {"easeOutBounce", 0.7187500f},
    {"easeInOutBounce", 0.5000000f},
};

TEST(Easing, EveryCurveAtStartMiddleAndEnd) {
  size_t uCount = 0;
  const Easing::Entry* pTable = Easing::getTable(uCount);
  // This has to stop the test, since the loop below indexes kMidValues with the engine's count.
  ASSERT_EQ(uCount, std::size(kMidValues));
  for (size_t i = 0; i < uCount; ++i) {
    const MidValue& expected = kMidValues[i];
    ASSERT_STREQ(pTable[i].szName, expected.szName) << "table order at " << i;
    const Easing::Function f = Easing::getFunction(expected.szName);
    EXPECT_EQ(f, pTable[i].function) << expected.szName;
    EXPECT_NEAR(f(0.0f), 0.0f, 1e-5f) << expected.szName;
    EXPECT_NEAR(f(0.5f), expected.fHalf, 1e-5f) << expected.szName;
    EXPECT_NEAR(f(1.0f), 1.0f, 1e-5f) << expected.szName;
  }
}

// A bare 2^(10(t - 1)) gives about 0.00098 at t = 0, so the ends need exact values of their own.
TEST(Easing, ExactEndsOfTheExponentialCurves) {
  EXPECT_EQ(Easing::easeInExpo(0.0f), 0.0f);
  EXPECT_EQ(Easing::easeOutExpo(1.0f), 1.0f);
  EXPECT_EQ(Easing::easeInOutExpo(0.0f), 0.0f);
  EXPECT_EQ(Easing::easeInOutExpo(1.0f), 1.0f);
  EXPECT_EQ(Easing::easeInOutExpo(0.5f), 0.5f);
}

// Case and trailing spaces count. A miss gives linear, so the result can be called without a null
// check.
TEST(Easing, LookupIsExactAndFallsBackToLinear) {
  EXPECT_EQ(Easing::getFunction("EaseInQuad"), &Easing::linear);
  EXPECT_EQ(Easing::getFunction(""), &Easing::linear);
  EXPECT_EQ(Easing::getFunction("easeInQuad "), &Easing::linear);
  EXPECT_EQ(Easing::getFunction("easeOutBounce"), &Easing::easeOutBounce);
}

TEST(Easing, BackCurvesOvershootAndValuesAreNotClamped) {
  float fMin = 1.0f;
  for (int i = 0; i <= 100; ++i)
    fMin = std::min(fMin, Easing::easeInBack(static_cast<float>(i) / 100.0f));
  EXPECT_NEAR(fMin, -0.38f, 0.01f);
  // Out is In turned around: out(t) = 1 - in(1 - t), here with 0.45 and 0.55.
  EXPECT_NEAR(Easing::easeOutBack(0.45f), 1.0f - Easing::easeInBack(0.55f), 1e-6f);
  EXPECT_FLOAT_EQ(Easing::easeInQuad(2.0f), 4.0f);
  EXPECT_FLOAT_EQ(Easing::linear(-1.5f), -1.5f);
}

// Each join is sampled just before and at the switch to the next arc; a gap between arcs would
// exceed the tolerance.
TEST(Easing, BounceArcsMeetAtTheirJoins) {
  const float joins[] = {0.36363637f, 0.72727275f, 0.9f};
  for (float fJoin : joins)
    EXPECT_NEAR(Easing::easeOutBounce(fJoin - 1e-4f), Easing::easeOutBounce(fJoin), 2e-3f) << fJoin;
}

} // namespace

} // namespace easing_test
