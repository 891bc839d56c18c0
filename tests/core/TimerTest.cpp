/*
 * Checks the conversion of counter ticks to nanoseconds against a table, the monotonic clock over
 * a thousand readings, and the timers over short real sleeps. Expected sums and averages are built
 * from the intervals that stop returned, so the tests do not depend on how long a sleep really
 * took.
 */
#include "core/Timer.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace timer_test {

namespace {

// One row holds ticks, ticks per second and the expected whole nanoseconds. Ten ticks at 3 Hz are
// 3.33 seconds, and the fraction of a nanosecond is cut off, giving 3333333333.
struct CounterCase {
  int64_t iCount;
  int64_t iFrequency;
  int64_t iNanoseconds;
};

class CounterTest : public ::testing::TestWithParam<CounterCase> {};

TEST_P(CounterTest, ConvertsExactly) {
  const CounterCase& c = GetParam();
  EXPECT_EQ(counterToNanoseconds(c.iCount, c.iFrequency), c.iNanoseconds);
}

INSTANTIATE_TEST_SUITE_P(Frequencies, CounterTest,
                         ::testing::Values(CounterCase{12345, 10000000, 1234500},
                                           CounterCase{10, 3, 3333333333},
                                           CounterCase{1000000000, 1000000000, 1000000000},
                                           // A day of a 3 GHz counter: the naive product would overflow.
                                           CounterCase{259200000000000, 3000000000, 86400000000000},
                                           CounterCase{0, 2400000, 0}),
                         namedBy([](const CounterCase& c) {
                           // Test names within a suite must be unique, so two rows may not share
                           // both count and frequency.
                           return numberName(c.iCount) + "At" + numberName(c.iFrequency) + "Hz";
                         }));

TEST(TimerTest, MonotonicClockNeverGoesBack) {
  int64_t iPrevious = monotonicNanoseconds();
  for (int i = 0; i < 1000; ++i) {
    int64_t iNow;
    steadyNow(iNow);
    // The first pass compares steadyNow with monotonicNanoseconds, so both must read the same
    // clock. Equal readings are accepted.
    ASSERT_GE(iNow, iPrevious);
    iPrevious = iNow;
  }
}

TEST(TimerTest, SimpleTimerPeeksZeroUntilStarted) {
  SimpleTimer timer;
  EXPECT_EQ(timer.peek(), 0.0f);
  timer.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_GT(timer.peek(), 0.0f);
  const float fFirst = timer.stop();
  EXPECT_EQ(timer.getElapsed(), fFirst);
  // Stopping brings peek back to zero, while getElapsed keeps the measured interval.
  EXPECT_EQ(timer.peek(), 0.0f);
  // A second stop measures from the same start again.
  EXPECT_GE(timer.stop(), fFirst);
  EXPECT_FALSE(timer.isRunning());
}

// Both collecting timers over the same three intervals: what each reports, and that a reset
// starts them over while the last interval stays readable from stop's result.
TEST(TimerTest, CollectingTimersSumAndAverageTheirIntervals) {
  SumTimer sum;
  AvgTimer avg;
  struct Case {
    const char* szName;
    SimpleTimer* pTimer;
    float (*fnExpected)(float fTotal, int iCount);
    // Reset is reached by casting back to the concrete timer, so pTimer and fnReset of a row must
    // belong to the same type.
    void (*fnReset)(SimpleTimer&);
  };
  const Case arrCases[] = {
      {"sum", &sum, [](float fTotal, int) { return fTotal; },
       [](SimpleTimer& t) { static_cast<SumTimer&>(t).reset(); }},
      {"average", &avg, [](float fTotal, int iCount) { return fTotal / float(iCount); },
       [](SimpleTimer& t) { static_cast<AvgTimer&>(t).reset(); }},
  };
  for (const Case& c : arrCases) {
    SimpleTimer& timer = *c.pTimer;
    EXPECT_EQ(timer.getElapsed(), 0.0f) << c.szName;
    float fTotal = 0.0f;
    for (int i = 0; i < 3; ++i) {
      timer.start();
      // Sleeps of 1, 2 and 3 ms make the intervals differ, so an average is not mistaken for the
      // last interval.
      std::this_thread::sleep_for(std::chrono::milliseconds(1 + i));
      const float fInterval = timer.stop();
      EXPECT_GT(fInterval, 0.0f) << c.szName;
      fTotal += fInterval;
      EXPECT_NEAR(timer.getElapsed(), c.fnExpected(fTotal, i + 1), 1e-6f) << c.szName;
    }
    c.fnReset(timer);
    EXPECT_EQ(timer.getElapsed(), 0.0f) << c.szName;
  }
  EXPECT_EQ(avg.getCount(), 0);
}

} // namespace

} // namespace timer_test
