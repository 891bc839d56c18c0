/*
 * Exercises the allocation wrappers, the per-thread scratch buffer and the per-thread frame
 * allocator. The wrapper tests force a failure, then compare the null result with the log line
 * caught by a LogCapture. The frame allocator tests do their allocating on short-lived threads,
 * because an allocator belongs to its thread and its slot in g_arrUsedAllocators empties when that
 * thread ends. That table and its counter are shared by the whole process, so tests measure the
 * slots they find instead of assuming a fresh table.
 */
#include "core/memory/MemoryManager.h"
#include "core/Assert.h"
#include "core/memory/FrameAllocator.h"

#include "support/AssertCapture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace memory_manager_test {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Larger than any heap can give, so the underlying allocation fails at once.
constexpr size_t kImpossible = SIZE_MAX / 4;

// The constructor's bad_alloc imitates running out of memory without using any up. The char array
// makes the size exactly 72, the number expected in the log lines.
struct ThrowsOnConstruction {
  ThrowsOnConstruction() { throw std::bad_alloc(); }
  char m_arrPayload[72];
};

// A null pointer passes too, so null has to be checked separately where it matters.
bool isAligned(const void* p, size_t uAlignment) { return reinterpret_cast<uintptr_t>(p) % uAlignment == 0; }

// Joins before returning, so work may capture the caller's locals by reference, and the thread's
// own cleanup is finished by then. A failing ASSERT inside work leaves only work, not the test.
void runOnThread(const std::function<void()>& work) { std::thread(work).join(); }

} // namespace

TEST(MemoryManagerWrappers, FailuresLogSizeAndCallerAndReturnNull) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer allocator aborts on impossible sizes";
  struct Case {
    const char* szMessage;
    std::function<void*()> call;
  };
  // Both reallocation cases need a live block to grow. A failed reallocation leaves ownership
  // here, so the same pointers are released at the end.
  void* pSmall = std::malloc(8);
  void* pAligned = MemoryManager::alignedAllocate("x", 1, 8, 16);
  // The calls are wrapped in lambdas so that they run later, one by one, inside the loop's
  // LogCapture.
  const Case cases[] = {
      {"Linear memory allocation failed (", [] { return linearAllocate("Caller.cpp", 11, kImpossible); }},
      {"Linear memory reallocation failed (",
       [&] { return MemoryManager::reallocate("Caller.cpp", 11, pSmall, kImpossible); }},
      {"Aligned linear memory allocation failed (",
       [] { return MemoryManager::alignedAllocate("Caller.cpp", 11, kImpossible, 16); }},
      {"Aligned linear memory reallocation failed (",
       [&] { return MemoryManager::alignedReallocate("Caller.cpp", 11, pAligned, kImpossible, 16); }},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so the size of 1 counts this case's line alone.
    LogCapture log;
    EXPECT_EQ(c.call(), nullptr) << c.szMessage;
    ASSERT_EQ(log.size(), 1u) << c.szMessage;
    const LogCapture::Line line = log.lines()[0];
    EXPECT_EQ(line.uFlags, 0x80000000u);
    // With a 64-bit size_t the first case gives "Linear memory allocation failed
    // (4611686018427387903 bytes) - Caller.cpp:11".
    const std::string sExpected =
        std::string(c.szMessage) + std::to_string(kImpossible) + " bytes) - Caller.cpp:11";
    EXPECT_NE(line.sText.find(sExpected), std::string::npos) << line.sText;
    // rfind limited to position 0 is a starts-with test: the line opens with the wrapper's own
    // source file, while the caller's file and line come at the end.
    EXPECT_EQ(line.sText.rfind("MemoryManager.cpp:", 0), 0u) << line.sText;
  }
  // A block that failed to grow is still the caller's, contents intact.
  std::memset(pSmall, 0x5A, 8);
  EXPECT_EQ(static_cast<unsigned char*>(pSmall)[7], 0x5A);
  std::free(pSmall);
  MemoryManager::alignedFree(pAligned);
}

// SIZE_MAX / 4 elements of 8 bytes come to nearly twice SIZE_MAX, so the byte count does not fit
// in size_t. The result must be a logged failure, not a small block from a wrapped product.
TEST(MemoryManagerWrappers, ArrayReallocationSizeOverflowIsAFailure) {
  LogCapture log;
  uint64_t* pBlock = nullptr;
  EXPECT_EQ(MemoryManager::reallocateArray("Caller.cpp", 5, pBlock, SIZE_MAX / 4), nullptr);
  EXPECT_EQ(log.count("Linear memory reallocation failed ("), 1u);
  // pBlock is still null after the failure, so this starts from nothing and asks for 16 * 8 = 128
  // bytes.
  uint64_t* pGrown = MemoryManager::reallocateArray("Caller.cpp", 5, pBlock, 16);
  ASSERT_NE(pGrown, nullptr);
  std::free(pGrown);
}

TEST(MemoryManagerWrappers, SingleAllocationCatchesOutOfMemory) {
  LogCapture log;
  EXPECT_EQ(MemoryManager::allocateSingle<ThrowsOnConstruction>("Caller.cpp", 42), nullptr);
  // find() gives the empty text when no line matches, so being unequal to "" means the line was
  // logged.
  EXPECT_NE(log.find("Single memory allocation failed (72 bytes) - Caller.cpp:42"), "");
  int* pValue = RW_NEW(int, 7);
  ASSERT_NE(pValue, nullptr);
  EXPECT_EQ(*pValue, 7);
  delete pValue;
}

TEST(MemoryManagerWrappers, SharedAllocationIsAlignedOrEmptyWithTheLine) {
  LogCapture log;
  EXPECT_EQ(MemoryManager::allocateShared<ThrowsOnConstruction>("Caller.cpp", 43), nullptr);
  EXPECT_NE(log.find("Single memory allocation failed (72 bytes) - Caller.cpp:43"), "");
  // Small objects of odd sizes as well: every one on a 16-byte boundary.
  struct Odd {
    // 24 chars need no alignment of their own and are no multiple of 16, so a 16-byte boundary has
    // to come from the allocation.
    explicit Odd(char c) { m_arrBytes[0] = c; }
    char m_arrBytes[24];
  };
  // Holding all 64 objects keeps their addresses distinct; releasing them at once could test one
  // reused block again and again.
  std::vector<std::shared_ptr<Odd>> vecObjects;
  for (int i = 0; i < 64; ++i) {
    vecObjects.push_back(RW_NEW_SHARED(Odd, char(i)));
    ASSERT_NE(vecObjects.back(), nullptr);
    EXPECT_TRUE(isAligned(vecObjects.back().get(), 16));
    EXPECT_EQ(vecObjects.back()->m_arrBytes[0], char(i));
  }
  // The single line is the failure provoked at the top; the 64 successes add none.
  EXPECT_EQ(log.size(), 1u);
}

TEST(MemoryManagerWrappers, ZeroSizesAreNotFailures) {
  LogCapture log;
  // A zero-size request may give null or a block, and std::free accepts both, so the pointer
  // itself is not checked.
  std::free(linearAllocate("Caller.cpp", 1, 0));
  MemoryManager::alignedFree(MemoryManager::alignedAllocate("Caller.cpp", 1, 0, 16));
  void* pBlock = MemoryManager::alignedAllocate("Caller.cpp", 1, 32, 16);
  // The null here means released, not failed, which is why no alignedFree follows and the log
  // stays empty.
  EXPECT_EQ(MemoryManager::alignedReallocate("Caller.cpp", 1, pBlock, 0, 16), nullptr); // frees
  EXPECT_EQ(log.size(), 0u);
}

// Each block goes from 100 to 10000 to 10 bytes. Growing must carry over all 100 old bytes,
// shrinking the first 10. After each call only the returned pointer is used, as the block may have
// moved.
TEST(MemoryManagerWrappers, AlignedReallocationKeepsContentsAndAlignment) {
  for (size_t uAlignment : {size_t(4), size_t(16), size_t(64), size_t(4096)}) {
    auto* pBlock = static_cast<uint8_t*>(MemoryManager::alignedAllocate(__FILE__, __LINE__, 100, uAlignment));
    ASSERT_NE(pBlock, nullptr);
    EXPECT_TRUE(isAligned(pBlock, uAlignment));
    for (int i = 0; i < 100; ++i)
      pBlock[i] = static_cast<uint8_t>(i);
    auto* pGrown = static_cast<uint8_t*>(
        MemoryManager::alignedReallocate(__FILE__, __LINE__, pBlock, 10000, uAlignment));
    ASSERT_NE(pGrown, nullptr);
    EXPECT_TRUE(isAligned(pGrown, uAlignment));
    for (int i = 0; i < 100; ++i)
      ASSERT_EQ(pGrown[i], i);
    auto* pShrunk =
        static_cast<uint8_t*>(MemoryManager::alignedReallocate(__FILE__, __LINE__, pGrown, 10, uAlignment));
    ASSERT_NE(pShrunk, nullptr);
    for (int i = 0; i < 10; ++i)
      ASSERT_EQ(pShrunk[i], i);
    MemoryManager::alignedFree(pShrunk);
  }
}

TEST(ThreadScratchBuffer, OnePerThreadAndStableWithinIt) {
  uint8_t* pMain = MemoryManager::getThreadScratchBuffer();
  ASSERT_NE(pMain, nullptr);
  EXPECT_EQ(MemoryManager::getThreadScratchBuffer(), pMain);
  pMain[0] = 1;
  pMain[MemoryManager::kThreadScratchBufferSize - 1] = 2; // the whole 4 MiB is usable
  // Filled in by the other thread. Once that thread has ended the address is compared but not read
  // through.
  uint8_t* pOther = nullptr;
  runOnThread([&] {
    pOther = MemoryManager::getThreadScratchBuffer();
    pOther[0] = 9;
  });
  EXPECT_NE(pOther, pMain);
  // Still 1 although the other thread wrote 9 to byte 0 of its own buffer.
  EXPECT_EQ(pMain[0], 1);
}

TEST(FrameAllocator, RoundsToSixteenAndStaysAligned) {
  runOnThread([] {
    FrameAllocator* pAllocator = FrameAllocator::getThreadAllocator();
    ASSERT_NE(pAllocator, nullptr);
    EXPECT_EQ(FrameAllocator::getThreadAllocator(), pAllocator);
    struct Case {
      uint64_t uSize;
      uint64_t uAdvance;
    };
    // The advance is the size rounded up to a multiple of 16: 17 bytes need two units, 32, and 33
    // need three, 48. Zero bytes move nothing. Differences are compared because usage adds up
    // across the cases.
    for (const Case c : {Case{1, 16}, Case{16, 16}, Case{17, 32}, Case{0, 0}, Case{33, 48}}) {
      const uint64_t uBefore = pAllocator->getUsed();
      void* p = pAllocator->allocate(c.uSize);
      EXPECT_TRUE(isAligned(p, 16)) << c.uSize;
      EXPECT_EQ(pAllocator->getUsed() - uBefore, c.uAdvance) << c.uSize;
    }
    // Consecutive allocations do not overlap.
    auto* pA = static_cast<uint8_t*>(pAllocator->allocate(5));
    auto* pB = static_cast<uint8_t*>(pAllocator->allocate(5));
    // Five bytes take a full 16-byte unit, so the second block begins 16 bytes after the first.
    EXPECT_EQ(pB - pA, 16);
  });
}

TEST(FrameAllocator, OverflowGoesToTheHeapUntilTheNextReset) {
  runOnThread([] {
    LogCapture log;
    FrameAllocator* pAllocator = FrameAllocator::getThreadAllocator();
    ASSERT_NE(pAllocator, nullptr);
    // Starting from an empty block fixes the "Unused" figures in the message checked below.
    FrameAllocator::resetAll();
    // One byte more than the block holds. Rounding 4194305 up to a multiple of 16 gives the
    // 4194320 in the message, and the frame block's usage stays at 0.
    void* pHeap = pAllocator->allocate(FrameAllocator::kCapacity + 1);
    ASSERT_NE(pHeap, nullptr);
    EXPECT_TRUE(isAligned(pHeap, 16));
    std::memset(pHeap, 0xAB, FrameAllocator::kCapacity + 1);
    EXPECT_EQ(pAllocator->getUsed(), 0u);
    EXPECT_EQ(pAllocator->getOverflowCount(), 1u);
    EXPECT_NE(
        log.find("Out of frame memory! Heap used instead. Requested 4194320 bytes. Unused: 4194304/4194304"),
        "");
    EXPECT_EQ(log.lines()[0].uFlags, 0x80000000u);

    // A small request still fits in the frame block after an overflow.
    pAllocator->allocate(64);
    EXPECT_EQ(pAllocator->getUsed(), 64u);
    EXPECT_EQ(pAllocator->getOverflowCount(), 1u);

    // The reset clears the overflow count as well as the usage, and pHeap is not touched after it.
    FrameAllocator::resetAll();
    EXPECT_EQ(pAllocator->getUsed(), 0u);
    EXPECT_EQ(pAllocator->getOverflowCount(), 0u);
  });
}

TEST(FrameAllocator, ResetAllReachesEveryLiveThread) {
  std::mutex mutex;
  std::condition_variable cv;
  // Hand-over between the two threads, guarded by mutex: 1 means the worker has allocated, 2 means
  // the main thread has reset.
  int iStage = 0;
  FrameAllocator* pWorker = nullptr;
  std::thread worker([&] {
    FrameAllocator* pAllocator = FrameAllocator::getThreadAllocator();
    pAllocator->allocate(1000);
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Stored before the stage changes and under the same lock, so the main thread sees a valid
      // pointer once it sees stage 1.
      pWorker = pAllocator;
      iStage = 1;
    }
    cv.notify_all();
    std::unique_lock<std::mutex> lock(mutex);
    // Waiting keeps the worker, and so its allocator, alive during the reset. The predicate also
    // covers a notification sent before the wait began.
    cv.wait(lock, [&] { return iStage == 2; });
    EXPECT_EQ(pAllocator->getUsed(), 0u);
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return iStage == 1; });
    // 1000 bytes round up to 63 * 16 = 1008.
    EXPECT_EQ(pWorker->getUsed(), 1008u);
  }
  // The worker is parked on the condition variable, so nothing allocates from its block meanwhile.
  FrameAllocator::resetAll();
  {
    std::lock_guard<std::mutex> lock(mutex);
    iStage = 2;
  }
  cv.notify_all();
  worker.join();
}

TEST(FrameAllocator, EndedThreadsFreeTheirSlotForReuse) {
  uint32_t uIndex = 0;
  runOnThread([&] {
    FrameAllocator* pAllocator = FrameAllocator::getThreadAllocator();
    ASSERT_NE(pAllocator, nullptr);
    uIndex = pAllocator->getIndex();
    EXPECT_EQ(g_arrUsedAllocators[uIndex].load(), pAllocator);
  });
  // The thread has been joined, so its exit has already emptied the slot.
  EXPECT_EQ(g_arrUsedAllocators[uIndex].load(), nullptr);

  // Once the counter has handed out every index, new threads take slots of ended ones.
  while (g_uUsedAllocatorCount.load() < FrameAllocator::kMaxAllocators)
    runOnThread([] { ASSERT_NE(FrameAllocator::getThreadAllocator(), nullptr); });
  // The counter has reached the limit, so this index can only come from a slot that an ended
  // thread gave back.
  runOnThread([] {
    FrameAllocator* pAllocator = FrameAllocator::getThreadAllocator();
    ASSERT_NE(pAllocator, nullptr);
    EXPECT_LT(pAllocator->getIndex(), FrameAllocator::kMaxAllocators);
    EXPECT_EQ(g_arrUsedAllocators[pAllocator->getIndex()].load(), pAllocator);
  });
}

TEST(FrameAllocator, NoFreeSlotGivesNullAndAnAssertion) {
  // Hold every slot with live threads (small stacks), then ask from one more.
  std::mutex mutex;
  std::condition_variable cv;
  bool bRelease = false;
  std::atomic<int> iHeld{0};
  // A pthread body takes a single void*, so the shared state travels as one struct of pointers. It
  // lives on this stack, hence the joins before the test returns.
  struct Holder {
    std::mutex* pMutex;
    std::condition_variable* pCv;
    bool* pRelease;
    std::atomic<int>* pHeld;
  } holder{&mutex, &cv, &bRelease, &iHeld};
  auto body = [](void* pArg) -> void* {
    auto* p = static_cast<Holder*>(pArg);
    // Counts only threads that really got an allocator, then parks so that the slot stays taken.
    if (FrameAllocator::getThreadAllocator()) ++*p->pHeld;
    std::unique_lock<std::mutex> lock(*p->pMutex);
    p->pCv->wait(lock, [p] { return *p->pRelease; });
    return nullptr;
  };
  // std::thread offers no way to choose a stack size, so pthreads are used directly.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  std::vector<pthread_t> vecThreads;
  // Slots already taken by other live threads are left out, so exactly as many holders start as
  // there are empty slots.
  int iFree = 0;
  for (auto& slot : g_arrUsedAllocators)
    iFree += slot.load() == nullptr ? 1 : 0;
  for (int i = 0; i < iFree; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, &attr, +body, &holder) != 0) break;
    vecThreads.push_back(thread);
  }
  pthread_attr_destroy(&attr);
  const bool bAllStarted = static_cast<int>(vecThreads.size()) == iFree;
  // A started thread may not have asked for its allocator yet, so wait until all of them hold one.
  while (bAllStarted && iHeld.load() < iFree)
    std::this_thread::yield();

  if (bAllStarted) {
    std::vector<std::string> vecAsserts;
    // Starts as a non-null dummy, so null afterwards must have come from the call.
    FrameAllocator* pExtra = reinterpret_cast<FrameAllocator*>(1);
    {
      // Only the extra request runs under the capture, and its texts are copied out before the
      // capture ends.
      AssertCapture asserts;
      runOnThread([&] { pExtra = FrameAllocator::getThreadAllocator(); });
      vecAsserts = asserts.texts();
    }
    EXPECT_EQ(pExtra, nullptr);
    ASSERT_EQ(vecAsserts.size(), 1u);
    EXPECT_EQ(vecAsserts[0], "!\"Out of used indices!\"");
  }
  {
    // Set under the mutex, so a holder between checking the flag and going to sleep cannot miss
    // the wake-up.
    std::lock_guard<std::mutex> lock(mutex);
    bRelease = true;
  }
  cv.notify_all();
  for (pthread_t thread : vecThreads)
    pthread_join(thread, nullptr);
  // GTEST_SKIP returns from the test, so it has to follow the release and the joins.
  if (!bAllStarted) GTEST_SKIP() << "could not start " << iFree << " threads";
}

} // namespace memory_manager_test
