// The index pool: freed indices come back most recent first, before the pool grows.
#include "creation/SlotPool.h"

#include <gtest/gtest.h>

#include <vector>

namespace slot_pool_tests {

namespace {

struct Record {
  int iValue = 7;
};

TEST(SlotPool, FreedIndicesComeBackMostRecentFirstBeforeThePoolGrows) {
  SlotPool<Record> pool;
  for (uint32_t u = 0; u < 6; ++u)
    EXPECT_EQ(pool.acquire(), u);
  pool[3].iValue = 30;
  pool.release(3);
  pool.release(5);
  const std::vector<uint32_t> vecExpected = {5, 3, 6, 7};
  for (uint32_t uExpected : vecExpected)
    EXPECT_EQ(pool.acquire(), uExpected);
  EXPECT_EQ(pool.size(), 8u);
  EXPECT_EQ(pool.freeCount(), 0u);
  EXPECT_EQ(pool[6].iValue, 7) << "a new record starts as the default";
  EXPECT_EQ(pool[3].iValue, 30) << "a handed-back record is the user's to reset";
}

} // namespace

} // namespace slot_pool_tests
