// The culling result's array containers: the growth rule (powers of two, always above what was
// asked), storage kept across clears, default contents of new elements, and the parallel writes
// of the fixed buffer with its overflow count.
#include "renderer/NodeBuffer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace node_buffer_test {

namespace {

// Neither default is zero, so elements left as merely zeroed memory would fail the test.
struct Defaulted {
  uint32_t uValue = 7;
  int32_t iIndex = -1;
};

TEST(NodeBufferTest, PushGrowsToPowersOfTwo) {
  rend::NodeBuffer<uint32_t> buffer;
  // A push needs count + 1 places and grows the buffer only when that exceeds the capacity: the
  // third needs 3 of 2 and gets 4, the ninth needs 9 of 8 and gets 16.
  const uint32_t arrExpected[] = {2, 2, 4, 4, 8, 8, 8, 8, 16};
  for (uint32_t i = 0; i < 9; ++i) {
    *buffer.push() = i;
    EXPECT_EQ(buffer.capacity, arrExpected[i]) << "after push " << i + 1;
  }
  EXPECT_EQ(buffer.size(), 9u);
  for (uint32_t i = 0; i < 9; ++i)
    EXPECT_EQ(buffer[i], i);
}

TEST(NodeBufferTest, ReserveAsksForMoreThanItNeeds) {
  // Growth goes past a need that is itself a power of two: 3 + 5 = 8 gives 16. But 3 + 1 = 4 still
  // fits a capacity of 4, so nothing grows.
  struct Case {
    uint32_t uCount, uCapacityBefore, uExtra, uCapacityAfter;
  };
  for (const Case& c :
       {Case{0, 0, 0, 0}, Case{0, 0, 3, 4}, Case{0, 0, 4, 8}, Case{3, 4, 5, 16}, Case{3, 4, 1, 4}}) {
    rend::NodeBuffer<uint64_t> buffer;
    // One less than a power of two lands on it: asking for 3 gives 4, while asking for 4 would
    // give 8.
    if (c.uCapacityBefore) buffer.reserve(c.uCapacityBefore - 1);
    ASSERT_EQ(buffer.capacity, c.uCapacityBefore);
    buffer.count = c.uCount;
    EXPECT_TRUE(buffer.reserve(c.uExtra));
    EXPECT_EQ(buffer.capacity, c.uCapacityAfter) << c.uCount << " + " << c.uExtra;
    EXPECT_EQ(buffer.items == nullptr, c.uCapacityAfter == 0);
  }
}

TEST(NodeBufferTest, ClearKeepsStorageAndNewElementsTakeTheirDefaults) {
  rend::NodeBuffer<Defaulted> buffer;
  buffer.reserve(5);
  const Defaulted* pStorage = buffer.items;
  // The count is still 0 here, so this covers elements that were never pushed.
  for (uint32_t i = 0; i < buffer.capacity; ++i) {
    EXPECT_EQ(buffer.items[i].uValue, 7u);
    EXPECT_EQ(buffer.items[i].iIndex, -1);
  }
  buffer.push()->uValue = 1;
  buffer.clear();
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_EQ(buffer.items, pStorage);
  buffer.reserve(5);
  EXPECT_EQ(buffer.items, pStorage) << "a cleared buffer does not grow again";
  const Defaulted arr[3] = {{1, 2}, {3, 4}, {5, 6}};
  ASSERT_TRUE(buffer.append(arr, 3));
  EXPECT_EQ(buffer[2].iIndex, 6);
}

TEST(NodeBufferTest, FixedBufferDropsWritesPastItsCapacityAndCountsThem) {
  rend::FixedNodeBuffer<uint32_t> buffer;
  ASSERT_TRUE(buffer.setCapacity(100000));
  std::vector<std::thread> vecThreads;
  for (uint32_t t = 0; t < 4; ++t)
    vecThreads.emplace_back([&buffer, t] {
      // Thread 0 tries one push more than the others, which makes 100001 attempts for 100000
      // places in whatever order they run.
      for (uint32_t i = 0; i < 25000 + (t == 0 ? 1 : 0); ++i)
        buffer.tryPush(t);
    });
  for (std::thread& thread : vecThreads)
    thread.join();
  EXPECT_EQ(buffer.written(), 100001u);
  EXPECT_EQ(buffer.size(), 100000u);
  EXPECT_TRUE(buffer.overflowed());
  buffer.clear();
  const uint32_t arr[4] = {1, 2, 3, 4};
  // Two places are left: 1 and 2 are stored at 99998 and 99999, 3 and 4 are dropped, and the
  // result counts only the stored ones.
  buffer.count = 99998;
  EXPECT_EQ(buffer.tryAppend(arr, 4), 2u);
  EXPECT_EQ(buffer[99999], 2u);
  // Growing keeps what was written.
  ASSERT_TRUE(buffer.setCapacity(200000));
  EXPECT_EQ(buffer[99998], 1u);
  EXPECT_EQ(buffer[150000], 0u);
}

} // namespace

} // namespace node_buffer_test
