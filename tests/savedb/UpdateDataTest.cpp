/*
 * Checks the record that carries one collection's data to the save: its starting values, and that
 * a move takes along the stream, the keyed data and the object block. The second test moves it
 * into a list, forces that list to grow, and then releases the block by hand.
 */
#include "savedb/DatabaseManager.h"

#include "core/memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace update_data_test {

namespace {

TEST(UpdateData, StartsWithItsValuesAnEmptyInlineStreamAndNoRecords) {
  DatabaseManager::UpdateData update(12, 4000, nullptr, 0);
  EXPECT_EQ(update.m_uSequenceNumber, 12u);
  EXPECT_EQ(update.m_uGameTick, 4000u);
  EXPECT_EQ(update.m_pObjectData, nullptr);
  EXPECT_EQ(update.m_uObjectDataSize, 0u);
  EXPECT_EQ(update.m_bsUniqueIds.GetNumberOfBitsUsed(), 0u);
  EXPECT_EQ(update.m_bsUniqueIds.GetNumberOfBitsAllocated(), BitStream::kInlineBits);
  EXPECT_TRUE(update.m_vecScriptData.empty());
  EXPECT_TRUE(update.m_vecGenericData.empty());
}

TEST(UpdateData, MovingKeepsTheStreamAndHandsOverTheObjectData) {
  auto* pBlock = static_cast<uint8_t*>(RW_LINEAR_ALLOC(16));
  std::memset(pBlock, 0xAB, 16);
  std::vector<DatabaseManager::UpdateData> vecPending;
  {
    DatabaseManager::UpdateData update(1, 2, pBlock, 16);
    update.m_bsUniqueIds.Write<uint32_t>(0x01020304);
    update.m_vecScriptData.push_back(std::make_shared<BlobData>());
    vecPending.push_back(std::move(update));
    // The source gives up its pointer, so just one record refers to the block when this scope
    // ends.
    EXPECT_EQ(update.m_pObjectData, nullptr);
  }
  vecPending.emplace_back(2, 3, nullptr, 0); // reallocates the list: the first record moves again
  DatabaseManager::UpdateData& first = vecPending[0];
  ASSERT_EQ(first.m_pObjectData, pBlock);
  EXPECT_EQ(first.m_uObjectDataSize, 16u);
  EXPECT_EQ(first.m_vecScriptData.size(), 1u);
  uint32_t uIds = 0;
  ASSERT_TRUE(first.m_bsUniqueIds.Read(uIds));
  EXPECT_EQ(uIds, 0x01020304u) << "the stream's inline bytes moved with it";
  // Releasing clears pointer and size together, leaving no size without a block.
  first.releaseObjectData();
  EXPECT_EQ(first.m_pObjectData, nullptr);
  EXPECT_EQ(first.m_uObjectDataSize, 0u);
}

} // namespace

} // namespace update_data_test
