#include "platform/concurrency/TaskCollection.h"
#include "platform/concurrency/Event.h"
#include "platform/concurrency/Parallel.h"
#include "platform/concurrency/Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace task_collection_test {

using namespace concurrency;

namespace {

constexpr unsigned kSafetyMs = 30000;

class TaskCollectionTest : public ::testing::TestWithParam<TaskCollection::Threads> {
protected:
  void SetUp() override {
    SchedulerPolicy policy;
    policy.uMinConcurrency = 2;
    policy.uMaxConcurrency = 2;
    m_pScheduler = Scheduler::create(policy);
    m_pScheduler->attach();
  }
  void TearDown() override {
    CurrentScheduler::detach();
    m_pScheduler->release();
  }
  Scheduler* m_pScheduler = nullptr;
};

TEST_P(TaskCollectionTest, WaitReturnsOnlyWhenEveryTaskHasRun) {
  TaskCollection collection(GetParam());
  std::atomic<int> iRan{0}, iWrongScheduler{0};
  for (int iBatch = 0; iBatch < 3; ++iBatch) {
    for (int i = 0; i < 64; ++i) {
      collection.schedule([&] {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (CurrentScheduler::get() != m_pScheduler) ++iWrongScheduler;
        ++iRan;
      });
    }
    collection.wait();
    EXPECT_EQ(iRan.load(), 64 * (iBatch + 1));
  }
  EXPECT_EQ(iWrongScheduler.load(), 0);
  collection.wait(); // an empty batch returns at once
}

TEST_P(TaskCollectionTest, ATaskFailureReachesTheWaiterAndTheCollectionStaysUsable) {
  TaskCollection collection(GetParam());
  std::atomic<int> iRan{0};
  collection.schedule([] { throw std::runtime_error("task failed"); });
  collection.schedule([&] { ++iRan; });
  EXPECT_THROW(collection.wait(), std::runtime_error);
  collection.schedule([&] { ++iRan; });
  collection.runAndWait([&] { ++iRan; });
  EXPECT_GE(iRan.load(), 2);
}

TEST_P(TaskCollectionTest, TasksCanStartParallelLoopsOnTheSameScheduler) {
  TaskCollection collection(GetParam());
  std::atomic<int64_t> iSum{0};
  for (int t = 0; t < 8; ++t) {
    collection.schedule([&] { parallelFor(0, 1000, [&](int64_t i) { iSum += i; }); });
  }
  collection.wait();
  EXPECT_EQ(iSum.load(), 8 * (999 * 1000 / 2));
}

INSTANTIATE_TEST_SUITE_P(Threads, TaskCollectionTest,
                         ::testing::Values(TaskCollection::Threads::Shared, TaskCollection::Threads::Own),
                         [](const auto& info) {
                           return info.param == TaskCollection::Threads::Own ? "Own" : "Shared";
                         });

// Every task waits until all tasks of the batch have arrived: only possible when each task has a
// thread of its own, on a scheduler of two threads, with many more tasks than processors.
TEST(OwnThreadCollectionTest, TasksThatWaitForEachOtherNeverStarve) {
  SchedulerPolicy policy;
  policy.uMinConcurrency = 2;
  policy.uMaxConcurrency = 2;
  Scheduler* pScheduler = Scheduler::create(policy);
  const size_t uTasks = 4 * std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::unique_ptr<Event>> vecArrived;
  std::vector<Event*> vecEvents;
  for (size_t i = 0; i < uTasks; ++i) {
    vecArrived.push_back(std::make_unique<Event>());
    vecEvents.push_back(vecArrived.back().get());
  }
  std::atomic<int> iTimedOut{0};
  TaskCollection collection(TaskCollection::Threads::Own, pScheduler);
  for (size_t i = 0; i < uTasks; ++i) {
    collection.schedule([&, i] {
      vecArrived[i]->set();
      if (Event::waitForMultiple(vecEvents, true, kSafetyMs) != 0) ++iTimedOut;
    });
  }
  collection.wait();
  EXPECT_EQ(iTimedOut.load(), 0);
  pScheduler->release();
}

// A task added while every thread that started tasks is blocked waiting for it must still get a
// thread. On a scheduler of one, the first and the last waiter are taken first (the waiting thread
// takes the newest); the adder and the middle waiter then run elsewhere, and the adder's task is
// the one they all wait for.
TEST(OwnThreadCollectionTest, ATaskAddedWhileTheRunningTasksAllBlockStillRuns) {
  SchedulerPolicy policy;
  policy.uMinConcurrency = 1;
  policy.uMaxConcurrency = 1;
  Scheduler* pScheduler = Scheduler::create(policy);
  constexpr unsigned kWaitMs = 5000;
  Event release;
  std::vector<std::unique_ptr<Event>> vecArrived;
  std::vector<Event*> vecEvents;
  for (int i = 0; i < 3; ++i) {
    vecArrived.push_back(std::make_unique<Event>(Event::Reset::Manual));
    vecEvents.push_back(vecArrived.back().get());
  }
  std::atomic<int> iTimedOut{0}, iReleased{0};
  TaskCollection collection(TaskCollection::Threads::Own, pScheduler);
  auto waiter = [&](int i) {
    return [&, i] {
      vecArrived[size_t(i)]->set();
      if (release.wait(kWaitMs) != 0) ++iTimedOut;
    };
  };
  collection.schedule(waiter(0));
  collection.schedule([&] {
    if (Event::waitForMultiple(vecEvents, true, kWaitMs) != 0) ++iTimedOut;
    // Long enough for the others to be inside their waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    collection.schedule([&] {
      ++iReleased;
      release.set();
    });
  });
  collection.schedule(waiter(1));
  collection.schedule(waiter(2));
  collection.wait();
  EXPECT_EQ(iTimedOut.load(), 0);
  EXPECT_EQ(iReleased.load(), 1);
  pScheduler->release();
}

// Tasks that never wait share the scheduler's threads (and the waiting thread, which helps): a
// batch of many busy tasks does not get a thread each.
TEST(OwnThreadCollectionTest, TasksThatDoNotWaitShareTheSchedulersThreads) {
  SchedulerPolicy policy;
  policy.uMinConcurrency = 2;
  policy.uMaxConcurrency = 2;
  Scheduler* pScheduler = Scheduler::create(policy);
  std::atomic<int> iActive{0}, iPeak{0}, iRan{0};
  std::mutex mutex;
  std::set<std::thread::id> setThreads;
  TaskCollection collection(TaskCollection::Threads::Own, pScheduler);
  for (int i = 0; i < 40; ++i) {
    collection.schedule([&] {
      const int iNow = ++iActive;
      int iSeen = iPeak.load();
      while (iNow > iSeen && !iPeak.compare_exchange_weak(iSeen, iNow)) {
      }
      {
        std::lock_guard lock(mutex);
        setThreads.insert(std::this_thread::get_id());
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      --iActive;
      ++iRan;
    });
  }
  collection.wait();
  EXPECT_EQ(iRan.load(), 40);
  EXPECT_LE(iPeak.load(), 3);
  EXPECT_LE(setThreads.size(), 3u);
  pScheduler->release();
}

TEST(StructuredTaskGroupTest, RunAndWaitFinishesEveryTask) {
  StructuredTaskGroup group;
  std::atomic<int> iMask{0};
  for (int i = 0; i < 4; ++i)
    group.run([&, i] { iMask |= 1 << i; });
  group.runAndWait([&] { iMask |= 1 << 4; });
  EXPECT_EQ(iMask.load(), 0x1F);
}

} // namespace

} // namespace task_collection_test
