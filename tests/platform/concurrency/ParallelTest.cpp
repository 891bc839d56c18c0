/*
 * Checks that parallel loops, chunked loops and invokes run their bodies in full, on the current
 * scheduler's threads, and that an exception thrown by a body comes out of the call. Bodies may
 * run on several threads at once, so they count through atomics or record under a mutex, and the
 * results are read once the call has returned. Where the thread count matters, the test creates a
 * scheduler, attaches it to its own thread, and detaches and releases it at the end. The serial
 * scope test records into plain containers instead, because there everything must run on the
 * caller.
 */
#include "platform/concurrency/Parallel.h"
#include "platform/concurrency/Scheduler.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace parallel_test {

using namespace concurrency;

namespace {

struct RangeCase {
  int64_t iFirst;
  int64_t iLast;
};

class ParallelForTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ParallelForTest, EveryIndexRunsExactlyOnce) {
  const RangeCase& c = GetParam();
  // A reversed range such as {5, 3} gives -2, which is clamped to 0: such a loop must run nothing.
  const int64_t iSize = std::max<int64_t>(0, c.iLast - c.iFirst);
  // One counter per index, and a last one for indices outside the range, so that a stray index is
  // counted instead of written past the vector. For {-50, 50} index -50 counts in slot 0, 49 in
  // slot 99, and slot 100 must stay 0.
  std::vector<std::atomic<int>> vecHits(size_t(iSize) + 1);
  parallelFor(c.iFirst, c.iLast, [&](int64_t i) {
    if (i >= c.iFirst && i < c.iLast)
      ++vecHits[size_t(i - c.iFirst)];
    else
      ++vecHits[size_t(iSize)]; // out of range
  });
  for (int64_t i = 0; i < iSize; ++i)
    EXPECT_EQ(vecHits[size_t(i)].load(), 1) << "index " << i;
  EXPECT_EQ(vecHits[size_t(iSize)].load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ranges, ParallelForTest,
                         ::testing::Values(RangeCase{0, 0}, RangeCase{5, 3}, RangeCase{7, 8}, RangeCase{0, 2},
                                           RangeCase{-50, 50}, RangeCase{0, 100000}),
                         namedBy([](const RangeCase& c) {
                           // GoogleTest allows only letters, digits and underscores in these names
                           // and wants them unique within the suite, so both bounds go into the
                           // name.
                           return "From" + numberName(c.iFirst) + "To" + numberName(c.iLast);
                         }));

TEST(ParallelTest, ARangeOfOneRunsOnTheCaller) {
  // A default-constructed id equals that of no running thread, so the check also fails if the body
  // never runs.
  std::thread::id id;
  parallelFor(3, 4, [&](int64_t) { id = std::this_thread::get_id(); });
  EXPECT_EQ(id, std::this_thread::get_id());
}

struct ChunkCase {
  int64_t iFirst, iLast, iChunk;
  // Half-open begin and end pairs in ascending order, because they are compared with the contents
  // of a sorted set.
  std::vector<std::pair<int64_t, int64_t>> vecExpected;
};

class ParallelForChunkedTest : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ParallelForChunkedTest, ChunksAreConsecutiveRunsOfTheChunkSize) {
  const ChunkCase& c = GetParam();
  std::mutex mutex;
  // Chunks can arrive in any order; the set sorts them by their begin, so the comparison does not
  // depend on timing.
  std::set<std::pair<int64_t, int64_t>> setChunks;
  EXPECT_TRUE(parallelForChunked(c.iFirst, c.iLast, c.iChunk, [&](int64_t iBegin, int64_t iEnd) {
    std::lock_guard lock(mutex);
    setChunks.insert({iBegin, iEnd});
  }));
  using Chunks = std::vector<std::pair<int64_t, int64_t>>;
  EXPECT_EQ(Chunks(setChunks.begin(), setChunks.end()), c.vecExpected);
}

// The last chunk is cut at the end of the range: 0 to 10 by 4 ends with 8 to 10. An empty range
// gives no chunk but still returns true, unlike a bad chunk size.
INSTANTIATE_TEST_SUITE_P(Chunks, ParallelForChunkedTest,
                         ::testing::Values(ChunkCase{0, 0, 4, {}}, ChunkCase{0, 3, 4, {{0, 3}}},
                                           ChunkCase{0, 10, 4, {{0, 4}, {4, 8}, {8, 10}}},
                                           ChunkCase{2, 8, 2, {{2, 4}, {4, 6}, {6, 8}}},
                                           ChunkCase{0, 5, 1, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}}),
                         namedBy([](const ChunkCase& c) {
                           return "From" + numberName(c.iFirst) + "To" + numberName(c.iLast) + "By" +
                                  numberName(c.iChunk);
                         }));

TEST(ParallelTest, AChunkSizeBelowOneIsRefused) {
  int iCalls = 0;
  EXPECT_FALSE(parallelForChunked(0, 10, 0, [&](int64_t, int64_t) { ++iCalls; }));
  EXPECT_FALSE(parallelForChunked(0, 10, -3, [&](int64_t, int64_t) { ++iCalls; }));
  EXPECT_EQ(iCalls, 0);
}

TEST(ParallelTest, InvokeRunsEveryFunction) {
  // Each function sets a bit of its own, so the sum 31 is reached only if all five have run.
  std::atomic<int> iMask{0};
  parallelInvoke([&] { iMask |= 1; }, [&] { iMask |= 2; }, [&] { iMask |= 4; }, [&] { iMask |= 8; },
                 [&] { iMask |= 16; });
  EXPECT_EQ(iMask.load(), 31);
  parallelInvoke([&] { iMask = 0; });
  EXPECT_EQ(iMask.load(), 0);
}

TEST(ParallelTest, LoopsRunOnTheCurrentSchedulerOnly) {
  SchedulerPolicy policy;
  // Equal bounds fix the scheduler at two threads, so the figures expected below do not depend on
  // the machine.
  policy.uMinConcurrency = 2;
  policy.uMaxConcurrency = 2;
  Scheduler* pScheduler = Scheduler::create(policy);
  pScheduler->attach();
  std::mutex mutex;
  std::set<std::thread::id> setThreads;
  std::atomic<int> iWrongScheduler{0};
  parallelFor(0, 2000, [&](int64_t) {
    if (CurrentScheduler::get() != pScheduler) ++iWrongScheduler;
    std::lock_guard lock(mutex);
    setThreads.insert(std::this_thread::get_id());
  });
  EXPECT_EQ(iWrongScheduler.load(), 0);
  // Only an upper bound can be checked: one thread may finish the loop before the other joins in.
  EXPECT_LE(setThreads.size(), 2u);

  // Worker slots stay within the scheduler's concurrency and exist only inside parallel work.
  EXPECT_EQ(getMaxConcurrency(), 2u);
  // Attaching alone gives the thread no slot: outside a parallel body the index is -1, inside one
  // it is 0 or 1 here.
  EXPECT_EQ(getWorkerIndex(), -1);
  std::atomic<int> iBadSlot{0};
  parallelFor(0, 2000, [&](int64_t) {
    const int iSlot = getWorkerIndex();
    if (iSlot < 0 || iSlot >= 2) ++iBadSlot;
  });
  EXPECT_EQ(iBadSlot.load(), 0);
  // The attachment holds a reference of its own, so both the detach and the creator's release are
  // needed before the scheduler can shut down.
  CurrentScheduler::detach();
  pScheduler->release();
}

// Loops started inside a loop's body run fully, their bodies in the scheduler's slots, and the
// outer loop ends only after them.
TEST(ParallelTest, NestedLoopsRunEveryInnerIndexOnceInsideTheSchedulersSlots) {
  SchedulerPolicy policy;
  policy.uMinConcurrency = 3;
  policy.uMaxConcurrency = 3;
  Scheduler* pScheduler = Scheduler::create(policy);
  pScheduler->attach();
  std::vector<std::atomic<int>> vecRuns(40 * 50);
  std::atomic<int> iBadSlot{0};
  parallelFor(0, 40, [&](int64_t iOuter) {
    parallelFor(0, 50, [&](int64_t iInner) {
      const int iSlot = getWorkerIndex();
      if (iSlot < 0 || iSlot >= 3) ++iBadSlot;
      // Each pair of indices has its own counter: outer 3 and inner 7 count in 3 * 50 + 7 = 157.
      ++vecRuns[size_t(iOuter * 50 + iInner)];
    });
  });
  // Wrong counters are summed and checked once, so a broken loop gives one failure instead of up
  // to 2000.
  int iWrong = 0;
  for (const std::atomic<int>& iRuns : vecRuns)
    iWrong += iRuns.load() != 1;
  EXPECT_EQ(iWrong, 0);
  EXPECT_EQ(iBadSlot.load(), 0);
  CurrentScheduler::detach();
  pScheduler->release();
}

// A body's failure reaches the loop's caller, and the scheduler runs the next loop in full.
TEST(ParallelTest, ABodysFailureReachesTheCallerAndTheNextLoopRunsInFull) {
  // Index 517 lies well inside the range, so the failure can come up on a worker; it must still
  // arrive here with its type kept.
  EXPECT_THROW(parallelFor(0, 1000,
                           [](int64_t i) {
                             if (i == 517) throw std::runtime_error("body failed");
                           }),
               std::runtime_error);
  EXPECT_THROW(parallelInvoke([] {}, [] { throw std::runtime_error("second failed"); }), std::runtime_error);
  std::atomic<int> iRuns{0};
  // All 1000 must run: a cancellation left over from the failed calls would cut this loop short.
  parallelFor(0, 1000, [&](int64_t) { ++iRuns; });
  EXPECT_EQ(iRuns.load(), 1000);
}

} // namespace

namespace {

// Inside a serial scope every loop, chunked loop and invoke, nested ones too, runs on the calling
// thread in index order with the chunks the parallel loop cuts; the scope ending (inner one first)
// gives the workers back.
TEST(ParallelTest, ASerialScopeRunsEveryLoopOnTheCallerInOrder) {
  const std::thread::id caller = std::this_thread::get_id();
  // Filled without a lock, so the order of the entries is the order in which the bodies ran on the
  // caller.
  std::vector<int64_t> vecOrder;
  std::vector<std::pair<int64_t, int64_t>> vecChunks;
  bool bElsewhere = false;
  auto note = [&](int64_t i) {
    bElsewhere = bElsewhere || std::this_thread::get_id() != caller;
    vecOrder.push_back(i);
  };
  {
    const SerialScope serial;
    parallelFor(0, 1000, [&](int64_t i) {
      note(i);
      // The nested loop must finish before index 11 starts, which gives 10, 2000, 2001, 2002, 11.
      if (i == 10) parallelFor(2000, 2003, note);
    });
    parallelForChunked(0, 10, 4, [&](int64_t iBegin, int64_t iEnd) {
      bElsewhere = bElsewhere || std::this_thread::get_id() != caller;
      vecChunks.emplace_back(iBegin, iEnd);
    });
    {
      const SerialScope inner;
      parallelInvoke([&] { note(-1); }, [&] { note(-2); }, [&] { note(-3); });
    }
    // The inner scope has ended but the outer one is still open, so -4 and -5 must also come in
    // order on the caller.
    parallelInvoke([&] { note(-4); }, [&] { note(-5); });
  }
  EXPECT_FALSE(bElsewhere);
  std::vector<int64_t> vecExpected;
  for (int64_t i = 0; i < 1000; ++i) {
    vecExpected.push_back(i);
    if (i == 10)
      for (int64_t j = 2000; j < 2003; ++j)
        vecExpected.push_back(j);
  }
  for (int64_t i = -1; i >= -5; --i)
    vecExpected.push_back(i);
  EXPECT_EQ(vecOrder, vecExpected);
  EXPECT_EQ(vecChunks, (std::vector<std::pair<int64_t, int64_t>>{{0, 4}, {4, 8}, {8, 10}}));

  // Outside the scope a loop long enough to share reaches the workers again.
  std::mutex mutex;
  std::set<std::thread::id> setThreads;
  // The caller may finish a loop before a worker wakes, so the loop is tried up to 50 times, until
  // a second thread has been seen.
  for (int iTry = 0; iTry < 50 && setThreads.size() < 2; ++iTry)
    parallelFor(0, 10000, [&](int64_t) {
      std::this_thread::sleep_for(std::chrono::microseconds(1));
      const std::lock_guard<std::mutex> lock(mutex);
      setThreads.insert(std::this_thread::get_id());
    });
  // With a concurrency of one there is no second thread to wait for.
  if (getMaxConcurrency() > 1) {
    EXPECT_GE(setThreads.size(), 2u);
  }
}

} // namespace

} // namespace parallel_test
