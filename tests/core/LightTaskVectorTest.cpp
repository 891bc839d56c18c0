#include "core/task/LightTaskVector.h"

#include "platform/concurrency/Event.h"
#include "platform/concurrency/Scheduler.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using concurrency::Event;

namespace {

constexpr unsigned kSafetyMs = 30000;

// Input of the gated jobs: the job waits for its gate (if any), then doubles its value.
struct GatedInput {
  Event* pGate = nullptr;
  int iValue = 0;
  bool bThrowCancel = false;
  bool bThrowError = false;
};

void gatedWork(LightTask<GatedInput, int>& task) {
  if (task.m_input.pGate) task.m_input.pGate->wait(kSafetyMs);
  if (task.m_input.bThrowCancel && task.isCanceled()) throw LightTaskCancelException();
  if (task.m_input.bThrowError) throw std::runtime_error("bad cell data");
  task.m_output = task.m_input.iValue * 2;
}

using GatedVector = LightTaskVector<GatedInput, int, &gatedWork>;

concurrency::Scheduler* oneThreadScheduler() {
  concurrency::SchedulerPolicy policy;
  policy.uMinConcurrency = 1;
  policy.uMaxConcurrency = 1;
  return concurrency::Scheduler::create(policy);
}

class LightTaskVectorTest : public ::testing::Test {
protected:
  LogCapture m_reports{LogCapture::Asserts::Apart};
  std::array<Event, 4> m_gates;
  std::vector<int> m_vecCompleted;
  GatedVector::Completion record() {
    return [this](int& iOut) { m_vecCompleted.push_back(iOut); };
  }
};

// A fresh instantiation, so that its id counter is its own.
void idWork(LightTask<int, int>& task) { task.m_output = task.m_input; }

TEST(LightTaskVectorIdTest, IdsCountUpAcrossAllVectorsOfAnInstantiation) {
  // The counter lives for the process: 1 on the first run, later on repeated runs.
  static uint32_t s_uExpected = 1;
  LightTaskVector<int, int, &idWork> first, second;
  EXPECT_EQ(first.add(10), s_uExpected);
  EXPECT_EQ(second.add(20), s_uExpected + 1);
  const int iCopied = 30;
  EXPECT_EQ(first.add(iCopied), s_uExpected + 2);
  s_uExpected += 3;
  first.waitAll();
  second.waitAll();
}

TEST_F(LightTaskVectorTest, CompletionsRunOnTheCollectingThreadInAddOrder) {
  GatedVector vec;
  for (int i = 1; i <= 5; ++i)
    vec.add(GatedInput{nullptr, i}, record());
  vec.waitAll();
  vec.processFinished();
  EXPECT_EQ(m_vecCompleted, (std::vector<int>{2, 4, 6, 8, 10}));
  EXPECT_EQ(vec.size(), 0u);
}

TEST_F(LightTaskVectorTest, ProcessFinishedTakesOnlyFinishedJobsAndKeepsTheOthersInOrder) {
  GatedVector vec;
  const uint32_t uFirst = vec.add(GatedInput{&m_gates[0], 1}, record());
  const uint32_t uSecond = vec.add(GatedInput{&m_gates[1], 2}, record());
  const uint32_t uThird = vec.add(GatedInput{&m_gates[2], 3}, record());
  m_gates[1].set();
  vec.waitFor(uSecond);
  vec.processFinished();
  EXPECT_EQ(m_vecCompleted, (std::vector<int>{4}));
  EXPECT_EQ(vec.size(), 2u);

  m_gates[2].set();
  vec.waitFor(uThird);
  m_gates[0].set();
  vec.waitFor(uFirst);
  vec.processFinished();
  EXPECT_EQ(m_vecCompleted, (std::vector<int>{4, 2, 6}));
  EXPECT_EQ(m_reports.asserts().size(), 0u);
}

TEST_F(LightTaskVectorTest, AJobCancelledBeforeItStartsFinishesWithoutItsCompletion) {
  // One thread, held by the first job, so the second cannot have started when it is cancelled.
  GatedVector vec(oneThreadScheduler());
  vec.add(GatedInput{&m_gates[0], 1}, record());
  const uint32_t uCancelled = vec.add(GatedInput{nullptr, 2, true}, record());
  vec.cancel(uCancelled);
  m_gates[0].set();
  vec.waitAll();
  vec.processFinished();
  EXPECT_EQ(m_vecCompleted, (std::vector<int>{2}));
  EXPECT_EQ(vec.size(), 0u);
  EXPECT_EQ(m_reports.asserts().size(), 0u);
}

TEST_F(LightTaskVectorTest, CancelAndWaitAllWaitsForEveryJobAndCallsNoCompletion) {
  GatedVector vec;
  vec.cancelAndWaitAll(); // empty: nothing happens
  std::atomic<int> iFinished{0};
  for (int i = 0; i < 3; ++i) {
    vec.add(GatedInput{&m_gates[i], i}, [&](int&) { ++iFinished; });
  }
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int i = 0; i < 3; ++i)
      m_gates[i].set();
  });
  vec.cancelAndWaitAll();
  // Only returns once every gate was opened, i.e. every job ran to its end.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(m_gates[i].isSet());
  releaser.join();
  EXPECT_EQ(vec.size(), 0u);
  vec.processFinished();
  EXPECT_EQ(iFinished.load(), 0);
}

TEST_F(LightTaskVectorTest, ThrowingWorkStillEndsItsJob) {
  GatedVector vec;
  const uint32_t uError = vec.add(GatedInput{nullptr, 5, false, true}, record());
  const uint32_t uCancel = vec.add(GatedInput{&m_gates[0], 6, true}, record());
  vec.cancel(uCancel);
  m_gates[0].set();
  vec.waitFor(uError);
  vec.waitFor(uCancel);
  EXPECT_EQ(m_reports.count("bad cell data"), 1u);
  EXPECT_EQ(m_reports.asserts().size(), 0u);
  vec.processFinished();
  // The failed job is done and not cancelled: its completion gets the default output.
  EXPECT_EQ(m_vecCompleted, (std::vector<int>{0}));
}

void schedulerWork(LightTask<int, concurrency::Scheduler*>& task) {
  task.m_output = concurrency::CurrentScheduler::get();
}

TEST(LightTaskVectorSchedulerTest, JobsRunOnTheOwnSchedulerElseOnTheAddingThreadsCurrent) {
  concurrency::Scheduler* pOwn = oneThreadScheduler();
  concurrency::Scheduler* pSeen = nullptr;
  {
    LightTaskVector<int, concurrency::Scheduler*, &schedulerWork> vec(pOwn);
    vec.add(0, [&](concurrency::Scheduler*& pOut) { pSeen = pOut; });
    vec.waitAll();
    vec.processFinished();
  } // the destructor waits for the own scheduler's shutdown
  EXPECT_EQ(pSeen, pOwn);

  concurrency::Scheduler* pCurrent = oneThreadScheduler();
  pCurrent->attach();
  LightTaskVector<int, concurrency::Scheduler*, &schedulerWork> vec;
  vec.add(0, [&](concurrency::Scheduler*& pOut) { pSeen = pOut; });
  vec.waitAll();
  vec.processFinished();
  EXPECT_EQ(pSeen, pCurrent);
  concurrency::CurrentScheduler::detach();
  pCurrent->release();
}

} // namespace
