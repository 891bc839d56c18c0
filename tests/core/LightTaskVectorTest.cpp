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
#include <thread>
#include <vector>

namespace light_task_vector_test {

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

// Jobs whose work allocates and fills an output of its own size, some of them blocking on a gate
// first (their pool thread then lets the pool grow), as texture loads do.
struct StressInput {
  uint32_t uSeed = 0;
  Event* pGate = nullptr;
};

void stressWork(LightTask<StressInput, std::vector<uint32_t>>& task) {
  if (task.m_input.pGate) task.m_input.pGate->wait(kSafetyMs);
  std::vector<uint32_t> vecOut(8 + task.m_input.uSeed % 97);
  for (size_t i = 0; i < vecOut.size(); ++i)
    vecOut[i] = task.m_input.uSeed * 31u + uint32_t(i);
  task.m_output = std::move(vecOut);
}

bool stressOutputMatches(uint32_t uSeed, const std::vector<uint32_t>& vecOut) {
  if (vecOut.size() != 8 + uSeed % 97) return false;
  for (size_t i = 0; i < vecOut.size(); ++i)
    if (vecOut[i] != uSeed * 31u + uint32_t(i)) return false;
  return true;
}

// Several threads add jobs while the pool runs others and the owner collects, so the job list
// grows and shrinks under the adders; the others' gated jobs hold pool threads until every job is
// added (the pool grows meanwhile); one adder cancels and waits for some of its own jobs, and
// some completions add follow-up jobs, as a texture's preparation queues its load. Every job runs
// once, and every completion not cancelled sees its own output.
TEST(LightTaskVectorStressTest, JobsAddedFromSeveralThreadsWhileOthersRunEachFinishOnce) {
  using StressVector = LightTaskVector<StressInput, std::vector<uint32_t>, &stressWork>;
  constexpr uint32_t kAdders = 4, kPerAdder = 3000, kFollowUpBase = kAdders * kPerAdder;
  concurrency::SchedulerPolicy policy;
  policy.uMinConcurrency = 1;
  policy.uMaxConcurrency = 4;
  Event gate;
  std::vector<uint8_t> vecCompletions(2 * kFollowUpBase, 0);
  std::vector<uint8_t> vecCancelled(kFollowUpBase, 0);
  uint32_t uBadOutputs = 0;
  {
    StressVector vec(concurrency::Scheduler::create(policy));
    StressVector::Completion complete;
    complete = [&](std::vector<uint32_t>& vecOut) {
      if (vecOut.empty()) {
        ++uBadOutputs;
        return;
      }
      const uint32_t uSeed = (vecOut[0]) / 31u;
      if (uSeed >= vecCompletions.size() || !stressOutputMatches(uSeed, vecOut)) {
        ++uBadOutputs;
        return;
      }
      ++vecCompletions[uSeed];
      if (uSeed < kFollowUpBase && uSeed % 5 == 0) vec.add(StressInput{kFollowUpBase + uSeed}, complete);
    };
    std::atomic<uint32_t> uAddersDone{0};
    std::vector<std::thread> vecAdders;
    for (uint32_t uAdder = 0; uAdder < kAdders; ++uAdder) {
      vecAdders.emplace_back([&, uAdder] {
        for (uint32_t i = 0; i < kPerAdder; ++i) {
          const uint32_t uSeed = uAdder * kPerAdder + i;
          const uint32_t uId =
              vec.add(StressInput{uSeed, uAdder != 0 && i % 256 == 7 ? &gate : nullptr}, complete);
          if (uAdder == 0 && i % 10 == 3) {
            vecCancelled[uSeed] = 1;
            vec.cancel(uId);
            vec.waitFor(uId);
          }
        }
        ++uAddersDone;
      });
    }
    while (uAddersDone.load() != kAdders)
      vec.processFinished();
    for (std::thread& adder : vecAdders)
      adder.join();
    gate.set();
    while (vec.size() != 0) {
      vec.waitAll();
      vec.processFinished();
    }
  }
  EXPECT_EQ(uBadOutputs, 0u);
  uint32_t uWrong = 0;
  for (uint32_t uSeed = 0; uSeed < kFollowUpBase; ++uSeed) {
    const bool bCancelled = vecCancelled[uSeed] != 0;
    if (vecCompletions[uSeed] > 1 || (!bCancelled && vecCompletions[uSeed] != 1)) ++uWrong;
    const bool bFollowed = vecCompletions[uSeed] == 1 && uSeed % 5 == 0;
    if (vecCompletions[kFollowUpBase + uSeed] != (bFollowed ? 1 : 0)) ++uWrong;
  }
  EXPECT_EQ(uWrong, 0u);
}

} // namespace

} // namespace light_task_vector_test
