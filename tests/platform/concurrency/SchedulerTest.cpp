/*
 * Checks how a scheduler is created from a policy, attached to threads and shut down by its
 * reference count, and how the light tasks posted to it run. Tasks record into atomics and events
 * that live on the test's stack, and the test waits for an event before it looks at the outcome. A
 * wait returns 0 when the event was set and kWaitTimeout when the time ran out. The shutdown
 * event, where one is registered, tells that the last reference is gone and the queued tasks have
 * run.
 */
#include "platform/concurrency/Scheduler.h"
#include "platform/concurrency/Event.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace scheduler_test {

using namespace concurrency;

namespace {

constexpr unsigned kSafetyMs = 30000; // a hang fails the test instead of blocking the run

SchedulerPolicy policyOf(unsigned uMin, unsigned uMax) {
  SchedulerPolicy policy;
  policy.uMinConcurrency = uMin;
  policy.uMaxConcurrency = uMax;
  return policy;
}

TEST(SchedulerTest, ProcessorCountIsPositive) { EXPECT_GE(getProcessorCount(), 1u); }

TEST(SchedulerTest, ReleaseRunsQueuedLightTasksBeforeTheShutdownEvent) {
  Scheduler* pScheduler = Scheduler::create(policyOf(1, 2));
  Event shutdown(Event::Reset::Auto);
  pScheduler->registerShutdownEvent(&shutdown);
  std::atomic<int> iRan{0};
  // Fifty tasks of at least 200 microseconds take 5 ms or more on two threads, so many of them are
  // normally still queued when release is called.
  for (int i = 0; i < 50; ++i) {
    pScheduler->scheduleTask([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      ++iRan;
    });
  }
  // 0 is the number of references left, not a sign that the work is done; the count is therefore
  // read only after the shutdown event.
  EXPECT_EQ(pScheduler->release(), 0u);
  ASSERT_EQ(shutdown.wait(kSafetyMs), 0u);
  EXPECT_EQ(iRan.load(), 50);
}

TEST(SchedulerTest, AnAttachedThreadKeepsTheSchedulerAliveUntilItDetaches) {
  Scheduler* pScheduler = Scheduler::create(policyOf(1, 2));
  Event shutdown(Event::Reset::Auto);
  pScheduler->registerShutdownEvent(&shutdown);
  EXPECT_EQ(CurrentScheduler::get(), nullptr);
  pScheduler->attach();
  EXPECT_EQ(CurrentScheduler::get(), pScheduler);
  // Creating gives one reference and attaching a second, so the creator's release leaves one.
  EXPECT_EQ(pScheduler->release(), 1u);
  // This wait is meant to run out, so it is kept short: its whole length is spent on each passing
  // run.
  EXPECT_EQ(shutdown.wait(20), kWaitTimeout);
  // The detach gives up the last reference and starts the shutdown; from here on the test uses
  // only the event, not the scheduler.
  EXPECT_TRUE(CurrentScheduler::detach());
  EXPECT_EQ(CurrentScheduler::get(), nullptr);
  EXPECT_EQ(shutdown.wait(kSafetyMs), 0u);
  EXPECT_FALSE(CurrentScheduler::detach());
}

TEST(SchedulerTest, NestedAttachRestoresThePreviousScheduler) {
  Scheduler* pOuter = Scheduler::create(policyOf(1, 1));
  Scheduler* pInner = Scheduler::create(policyOf(1, 1));
  pOuter->attach();
  pInner->attach();
  EXPECT_EQ(CurrentScheduler::get(), pInner);
  // Attachments nest like a stack: this detach ends the newest one, pInner's, and uncovers pOuter.
  CurrentScheduler::detach();
  EXPECT_EQ(CurrentScheduler::get(), pOuter);
  CurrentScheduler::detach();
  EXPECT_EQ(CurrentScheduler::get(), nullptr);
  pOuter->release();
  pInner->release();
}

TEST(SchedulerTest, LightTasksSeeTheirSchedulerAsCurrentAndRespectItsMaximum) {
  Scheduler* pScheduler = Scheduler::create(policyOf(1, 2));
  std::atomic<int> iActive{0}, iPeak{0}, iWrongScheduler{0}, iRan{0};
  Event done;
  for (int i = 0; i < 40; ++i) {
    pScheduler->scheduleTask([&] {
      if (CurrentScheduler::get() != pScheduler) ++iWrongScheduler;
      const int iNow = ++iActive;
      int iSeen = iPeak.load();
      // Raises the peak to iNow unless another task has stored as much already. A failed exchange
      // reloads iSeen: with iNow 2 and iSeen 1, a 2 stored meanwhile by another task ends the
      // loop.
      while (iNow > iSeen && !iPeak.compare_exchange_weak(iSeen, iNow)) {
      }
      // Keeps the task active for a while, so that tasks running side by side overlap and show in
      // the peak.
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      --iActive;
      // Counting itself is the last step of each task before the event, so once done is set all 40
      // have recorded their figures.
      if (++iRan == 40) done.set();
    });
  }
  ASSERT_EQ(done.wait(kSafetyMs), 0u);
  EXPECT_EQ(iWrongScheduler.load(), 0);
  EXPECT_LE(iPeak.load(), 2);
  pScheduler->release();
}

// Background work at below normal runs five nice steps under the thread that made the scheduler;
// a normal scheduler's tasks keep that thread's priority.
TEST(SchedulerTest, BelowNormalLightTasksRunFiveNiceStepsLower) {
  // -1 is a valid nice value as well as the error result, so only errno, cleared beforehand, can
  // tell them apart.
  errno = 0;
  const int iOwn = getpriority(PRIO_PROCESS, 0);
  ASSERT_EQ(errno, 0);
  // Nice values end at 19: a thread at 0 expects 5, one at 17 expects 19 and not 22.
  for (const auto& [ePriority, iExpected] : {std::pair{ThreadPriority::BelowNormal, std::min(iOwn + 5, 19)},
                                             std::pair{ThreadPriority::Normal, iOwn}}) {
    SCOPED_TRACE(int(ePriority));
    SchedulerPolicy policy = policyOf(2, 2);
    policy.ePriority = ePriority;
    Scheduler* pScheduler = Scheduler::create(policy);
    // Outside the nice range of -20 to 19, so it cannot pass for a value the task has read.
    std::atomic<int> iSeen{-100};
    Event done;
    pScheduler->scheduleTask([&] {
      // On Linux a nice value belongs to a single thread and 0 names the calling one, so this
      // reads the worker's priority and not the test's.
      iSeen = getpriority(PRIO_PROCESS, 0);
      done.set();
    });
    ASSERT_EQ(done.wait(kSafetyMs), 0u);
    EXPECT_EQ(iSeen.load(), iExpected);
    pScheduler->release();
  }
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), iOwn) << "the creating thread keeps its own";
}

// On a one-thread scheduler a task that waits for a later task's event deadlocks unless it
// announces that it blocks.
TEST(SchedulerTest, OversubscriptionLetsALaterTaskRunWhileOneBlocks) {
  Scheduler* pScheduler = Scheduler::create(policyOf(1, 1));
  Event fromSecond, finished;
  // Any value but 0 would do: it makes the last check fail if the first task never stores its
  // result.
  size_t uFirstWait = 99;
  pScheduler->scheduleTask([&] {
    OversubscribeScope blocking;
    uFirstWait = fromSecond.wait(kSafetyMs);
  });
  pScheduler->scheduleTask([&] { fromSecond.set(); });
  pScheduler->scheduleTask([&] { finished.set(); });
  ASSERT_EQ(finished.wait(kSafetyMs), 0u);
  pScheduler->release();
  EXPECT_EQ(uFirstWait, 0u);
}

// A task that waits for an event blocks cooperatively even without announcing it: on a one-thread
// scheduler the task queued after it still runs and sets the event.
TEST(SchedulerTest, AnEventWaitLetsALaterTaskRunWhileOneBlocks) {
  Scheduler* pScheduler = Scheduler::create(policyOf(1, 1));
  Event fromSecond, finished;
  size_t uFirstWait = 99;
  pScheduler->scheduleTask([&] { uFirstWait = fromSecond.wait(kSafetyMs); });
  pScheduler->scheduleTask([&] { fromSecond.set(); });
  pScheduler->scheduleTask([&] { finished.set(); });
  ASSERT_EQ(finished.wait(kSafetyMs), 0u);
  pScheduler->release();
  EXPECT_EQ(uFirstWait, 0u);
}

TEST(SchedulerTest, ReleaseFromOneOfItsOwnTasksStillShutsDown) {
  Scheduler* pScheduler = Scheduler::create(policyOf(1, 1));
  Event shutdown(Event::Reset::Auto);
  pScheduler->registerShutdownEvent(&shutdown);
  // The task gives up the creator's reference on the scheduler's only thread, so a shutdown that
  // waited right there for that thread would wait for itself. The pointer is captured by value and
  // the test does not touch the scheduler after posting.
  pScheduler->scheduleTask([pScheduler] { pScheduler->release(); });
  EXPECT_EQ(shutdown.wait(kSafetyMs), 0u);
}

TEST(SchedulerTest, CurrentSchedulerFallsBackToTheDefault) {
  EXPECT_EQ(CurrentScheduler::get(), nullptr);
  Scheduler* pDefault = CurrentScheduler::getOrDefault();
  ASSERT_NE(pDefault, nullptr);
  EXPECT_EQ(pDefault, Scheduler::getDefault());
  Event ran;
  CurrentScheduler::scheduleTask([&] {
    // The event is set only on a match, so a wrong scheduler shows as a wait that times out.
    if (CurrentScheduler::get() == pDefault) ran.set();
  });
  EXPECT_EQ(ran.wait(kSafetyMs), 0u);
}

TEST(SchedulerTest, VirtualProcessorsFollowThePolicy) {
  Scheduler* pFixed = Scheduler::create(policyOf(3, 3));
  EXPECT_EQ(pFixed->getNumberOfVirtualProcessors(), 3u);
  pFixed->release();
  // A maximum of 0 asks for as many threads as there are processors.
  Scheduler* pDefaultSized = Scheduler::create(policyOf(1, 0));
  EXPECT_EQ(pDefaultSized->getNumberOfVirtualProcessors(), getProcessorCount());
  pDefaultSized->release();
}

} // namespace

namespace {

// Several threads post at once while the pool's threads park and wake: no task is lost or run
// twice (a thread parked twice, or a wake-up owed to nobody, would show here).
TEST(SchedulerTest, LightTasksPostedFromManyThreadsRunExactlyOnce) {
  // Covers a single thread, fewer threads than the four posters, and more.
  for (unsigned uMax : {1u, 2u, 8u}) {
    Scheduler* pScheduler = Scheduler::create(policyOf(1, uMax));
    constexpr int kPosters = 4, kEach = 2000;
    std::vector<std::atomic<int>> vecRuns(kPosters * kEach);
    std::atomic<int> iDone{0};
    Event allDone;
    std::vector<std::thread> vecPosters;
    for (int p = 0; p < kPosters; ++p) {
      vecPosters.emplace_back([&, p] {
        for (int i = 0; i < kEach; ++i) {
          // Gives every task its own counter: poster 2 at i = 5 uses 4005. It is captured by value
          // because the task may run after this iteration has ended.
          const int iIndex = p * kEach + i;
          pScheduler->scheduleTask([&, iIndex] {
            ++vecRuns[size_t(iIndex)];
            if (++iDone == kPosters * kEach) allDone.set();
          });
          // The pauses let the queue run dry now and then, so posts meet parked threads as well as
          // busy ones.
          if (i % 97 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
      });
    }
    for (auto& thread : vecPosters)
      thread.join();
    ASSERT_EQ(allDone.wait(kSafetyMs), 0u) << "max " << uMax;
    pScheduler->release();
    for (size_t i = 0; i < vecRuns.size(); ++i)
      ASSERT_EQ(vecRuns[i].load(), 1) << "task " << i;
  }
}

} // namespace

} // namespace scheduler_test
