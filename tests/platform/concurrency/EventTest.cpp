/*
 * Checks the event that threads use to wait for one another, in its manual and its auto-reset
 * form. A table of cases covers set, reset and wait on one thread; the tests after it bring in
 * other threads and waits on several events. A wait answers 0 or an index when it succeeds and
 * kWaitTimeout when it does not. Waits expected to succeed across threads have a limit of 20000,
 * so a lost wake-up ends as a failure instead of a hang.
 */
#include "platform/concurrency/Event.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace event_test {

using concurrency::Event;
using concurrency::kWaitTimeout;

namespace {

struct WaitCase {
  const char* szName;
  Event::Reset eReset;
  bool bSet;
  bool bResetAfterSet;
  size_t uFirstWait;
  size_t uSecondWait; // a manual event stays set, an auto-reset one is consumed by the first wait
};

class EventWaitTest : public ::testing::TestWithParam<WaitCase> {};

// The second wait tells the two kinds apart: after a set both answer 0 first, then the manual
// event 0 again and the auto-reset one a time-out.
TEST_P(EventWaitTest, WaitResultFollowsTheEventState) {
  const WaitCase& c = GetParam();
  Event event(c.eReset);
  if (c.bSet) event.set();
  if (c.bResetAfterSet) event.reset();
  EXPECT_EQ(event.wait(5), c.uFirstWait);
  EXPECT_EQ(event.wait(5), c.uSecondWait);
}

// The name field becomes part of the test name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventWaitTest,
    ::testing::Values(
        WaitCase{"ManualUnset", Event::Reset::Manual, false, false, kWaitTimeout, kWaitTimeout},
        WaitCase{"ManualSet", Event::Reset::Manual, true, false, 0, 0},
        WaitCase{"ManualSetThenReset", Event::Reset::Manual, true, true, kWaitTimeout, kWaitTimeout},
        WaitCase{"AutoSet", Event::Reset::Auto, true, false, 0, kWaitTimeout},
        WaitCase{"AutoSetThenReset", Event::Reset::Auto, true, true, kWaitTimeout, kWaitTimeout}),
    NameField<&WaitCase::szName>());

TEST(EventTest, SetFromAnotherThreadWakesEveryWaiterOfAManualEvent) {
  Event event;
  std::vector<std::thread> vecWaiters;
  // 99 is no valid answer here, so a waiter that never wrote its slot shows up. The vector keeps
  // its size while the threads hold references into it.
  std::vector<size_t> vecResults(4, 99);
  for (size_t i = 0; i < vecResults.size(); ++i)
    vecWaiters.emplace_back([&, i] { vecResults[i] = event.wait(20000); });
  // Gives the waiters time to block first; a late one still passes, as the event stays set.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  event.set();
  for (auto& thread : vecWaiters)
    thread.join();
  for (size_t uResult : vecResults)
    EXPECT_EQ(uResult, 0u);
}

TEST(EventTest, WaitForAnyReturnsTheIndexOfTheEventThatWasSet) {
  Event a, b, c;
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c.set();
  });
  Event* arrEvents[] = {&a, &b, &c};
  EXPECT_EQ(Event::waitForMultiple(arrEvents, 3, false, 20000), 2u);
  setter.join();
  // Already set: found without waiting; none set: time-out.
  EXPECT_EQ(Event::waitForMultiple(arrEvents, 3, false, 0), 2u);
  c.reset();
  EXPECT_EQ(Event::waitForMultiple(arrEvents, 3, false, 10), kWaitTimeout);
}

TEST(EventTest, WaitForAnyConsumesOnlyOneAutoResetEvent) {
  Event a(Event::Reset::Auto), b(Event::Reset::Auto);
  a.set();
  b.set();
  Event* arrEvents[] = {&a, &b};
  // With both set, the lower index wins and b must keep its signal for the next wait.
  EXPECT_EQ(Event::waitForMultiple(arrEvents, 2, false, 0), 0u);
  EXPECT_FALSE(a.isSet());
  EXPECT_TRUE(b.isSet());
  EXPECT_EQ(Event::waitForMultiple(arrEvents, 2, false, 0), 1u);
  EXPECT_EQ(Event::waitForMultiple(arrEvents, 2, false, 0), kWaitTimeout);
}

TEST(EventTest, WaitForAllNeedsEveryEvent) {
  Event a, b;
  std::vector<Event*> vecEvents{&a, &b};
  a.set();
  // The failed wait leaves a set, so setting b is enough for the next one.
  EXPECT_EQ(Event::waitForMultiple(vecEvents, true, 10), kWaitTimeout);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    b.set();
  });
  EXPECT_EQ(Event::waitForMultiple(vecEvents, true, 20000), 0u);
  setter.join();
  // An empty list counts as satisfied in both modes, even with a null array.
  EXPECT_EQ(Event::waitForMultiple(nullptr, 0, true, 0), 0u);
  EXPECT_EQ(Event::waitForMultiple(nullptr, 0, false, 0), 0u);
}

// Many setters and many any-waiters at once: no wake-up is lost and no waiter stays registered
// with an event after it returned (the events die right after).
TEST(EventTest, ConcurrentWaitForAnyNeverLosesASet) {
  for (int iRound = 0; iRound < 200; ++iRound) {
    Event a(Event::Reset::Auto), b(Event::Reset::Auto);
    Event* arrEvents[] = {&a, &b};
    size_t uFirst = 99, uSecond = 99;
    std::thread w1([&] { uFirst = Event::waitForMultiple(arrEvents, 2, false, 20000); });
    std::thread w2([&] { uSecond = Event::waitForMultiple(arrEvents, 2, false, 20000); });
    std::thread s1([&] { a.set(); });
    std::thread s2([&] { b.set(); });
    s1.join();
    s2.join();
    w1.join();
    w2.join();
    // Checked after all joins, since leaving the test with a joinable thread would terminate the
    // program.
    ASSERT_NE(uFirst, kWaitTimeout);
    ASSERT_NE(uSecond, kWaitTimeout);
    EXPECT_NE(uFirst, uSecond) << "each auto-reset set wakes exactly one waiter";
  }
}

} // namespace

} // namespace event_test
