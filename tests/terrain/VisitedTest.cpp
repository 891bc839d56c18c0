// The visited-cell record: block keys, marking, and its stored bytes.
#include <gtest/gtest.h>

#include "core/Uuid.h"
#include "core/blob/BlobDataManager.h"
#include "network/NetObjManager.h"
#include "support/LogCapture.h"
#include "terrain/Visited.h"

#include <vector>

namespace visited_test {

using namespace terrain;

namespace {

TEST(Visited, CellsFindTheirBlockAndIndex) {
  struct Case {
    int32_t x, y;
    int16_t bx, by;
    size_t uIndex;
  } cases[] = {
      {-1, -1, -1, -1, 63}, {8, 0, 1, 0, 0}, {0, 0, 0, 0, 0}, {-8, 7, -1, 0, 56}, {-9, -128, -2, -16, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(Visited::blockOf(c.x, c.y), (VisitedBlockKey{c.bx, c.by})) << c.x << ", " << c.y;
    EXPECT_EQ(Visited::indexInBlock(c.x, c.y), c.uIndex) << c.x << ", " << c.y;
  }
}

TEST(Visited, MarkingReturnsTheOldByteAndDirtiesOnlyOnChange) {
  Visited visited(3, false);
  EXPECT_FALSE(visited.isDirty());
  EXPECT_EQ(visited.markVisited(5, 5, 0), 0); // reading creates the block
  EXPECT_TRUE(visited.isDirty());
  ASSERT_TRUE(visited.decode(visited.encode().data(), visited.encode().size())); // clean again
  EXPECT_FALSE(visited.isDirty());
  EXPECT_EQ(visited.markVisited(5, 5, 0x08), 0);
  EXPECT_TRUE(visited.isDirty());
  ASSERT_TRUE(visited.decode(visited.encode().data(), visited.encode().size()));
  EXPECT_EQ(visited.markVisited(5, 5, 0x08), 0x08);
  EXPECT_FALSE(visited.isDirty()); // nothing changed
}

TEST(Visited, TwoBlocksRoundTripIn140Bytes) {
  Visited visited(1, false);
  visited.markVisited(-1, -1, 0x81);
  visited.markVisited(8, 0, 0x04);
  const std::vector<uint8_t> vecBytes = visited.encode();
  ASSERT_EQ(vecBytes.size(), 140u);
  EXPECT_EQ(vecBytes[3], 2u);
  // Blocks in map order: y first, so (-1, -1) before (1, 0); coordinates big-endian.
  EXPECT_EQ(vecBytes[4], 0xFF);
  EXPECT_EQ(vecBytes[5], 0xFF);
  EXPECT_EQ(vecBytes[8 + 63], 0x81);
  EXPECT_EQ(vecBytes[72 + 1], 1u);
  Visited copy(1, false);
  ASSERT_TRUE(copy.decode(vecBytes.data(), vecBytes.size()));
  EXPECT_EQ(copy.getBlocks(), visited.getBlocks());
  EXPECT_EQ(copy.markVisited(-1, -1, 0), 0x81);
}

TEST(Visited, MalformedRecordsAreRefusedAndChangeNothing) {
  LogCapture log(LogCapture::Asserts::Apart);
  Visited visited(1, false);
  visited.markVisited(0, 0, 0x10);
  const auto before = visited.getBlocks();
  std::vector<uint8_t> vecHuge = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  EXPECT_FALSE(visited.decode(vecHuge.data(), vecHuge.size()));
  std::vector<uint8_t> vecShort = Visited(1, false).encode();
  vecShort.resize(2);
  EXPECT_FALSE(visited.decode(vecShort.data(), vecShort.size()));
  std::vector<uint8_t> vecTrailing = visited.encode();
  vecTrailing.push_back(0);
  EXPECT_FALSE(visited.decode(vecTrailing.data(), vecTrailing.size()));
  EXPECT_EQ(visited.getBlocks(), before);
  EXPECT_EQ(log.count("are malformed"), 3u);
}

// A stored record with malformed bytes is replaced at the first save: the cells visited since are
// kept, and a later load reads them (so one-time features are not made again at every opening).
TEST(Visited, AMalformedStoredRecordIsReplacedAtTheNextSave) {
  LogCapture log(LogCapture::Asserts::Apart);
  NetObjManager host; // records are kept by the host
  GenericDataManager data;
  const BlobDataKey key(Uuid::fromString(Visited::kChannel), 4);
  const uint8_t garbage[] = {0, 0, 0, 9, 1, 2, 3};
  ASSERT_EQ(data.setRawData(key, 4, 3, garbage, sizeof(garbage)), BlobDataManager::Result::Success);
  {
    Visited visited(4, true);
    EXPECT_TRUE(visited.getBlocks().empty());
    visited.markVisited(2, 3, 0x08);
    visited.save();
  }
  EXPECT_TRUE(log.contains("malformed stored record is replaced")) << log.all();
  Visited reread(4, true);
  EXPECT_EQ(reread.markVisited(2, 3, 0), 0x08) << "the cell visited after the bad record was not kept";
}

} // namespace

} // namespace visited_test
