/*
 * Runs single statements of the save database and checks what comes back. Each test opens a
 * database of its own and stops if that does not report it as newly created, so no rows pass
 * between tests. Rows go in through the store calls and come back as framed bytes or ids; the last
 * test makes a read fail and checks both the exception and the log.
 */
#include "SaveTestUtil.h"

#include "core/RigworkException.h"
#include "core/blob/BlobData.h"
#include "savedb/Database.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace database_statement_tests {

namespace {

TEST(DatabaseRows, ObjectAndKeyedRowsComeBackFramedByTheirLengths) {
  // Declared before the database, so it is destroyed after it and still stands while the database
  // closes.
  LogCapture console{LogCapture::Asserts::Apart};
  Database database;
  int32_t iVersion = 0;
  ASSERT_EQ(database.open("", true, iVersion), Database::OpenResult::Created);
  const uint8_t abc[] = {'a', 'b', 'c'};
  database.storeRow("INSERT OR REPLACE INTO Container (id, data) VALUES(?, ?)", 1, {}, nullptr, 0, __LINE__);
  database.storeRow("INSERT OR REPLACE INTO Container (id, data) VALUES(?, ?)", 2, {}, abc, 3, __LINE__);
  BitStream objects;
  objects.WriteBool(true); // a length goes where the stream stands, its payload from the next byte
  database.readAllContainers(objects);
  // The length here is 16 bits and counts its own two bytes. After the single bit, the empty row's
  // 2 lands shifted as 80 01 00; the next row starts on a whole byte with 00 05, being 2 + 3.
  EXPECT_EQ(streamBytes(objects), (std::vector<uint8_t>{0x80, 0x01, 0x00, 0x00, 0x05, 'a', 'b', 'c'}));

  const Uuid channel = Uuid::generateRandom();
  const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  database.storeScriptData(BlobDataKey(channel, 1), 0, 1, ten, 10);
  database.storeScriptData(BlobDataKey(channel, 2), 0, 2, abc, 3);
  BitStream keyed;
  // Picks the row stored with 1 and passes over the one with 2; the pair 0, 0 further down picks
  // both.
  database.readScriptDataByFlags(keyed, 1, 1);
  // Keyed rows have a four-byte length that also counts itself: 4 + 10 = 14.
  std::vector<uint8_t> expected = {0, 0, 0, 14};
  expected.insert(expected.end(), ten, ten + 10);
  EXPECT_EQ(streamBytes(keyed), expected);
  // Same uuid, other id bytes: another row; a second delete of a key changes nothing.
  BitStream all;
  database.readScriptDataByFlags(all, 0, 0);
  EXPECT_EQ(all.GetNumberOfBytesUsed(), 14u + 7u);
  database.deleteScriptData(BlobDataKey(channel, 2));
  database.deleteScriptData(BlobDataKey(channel, 2));
  BitStream left;
  database.readScriptDataByFlags(left, 0, 0);
  EXPECT_EQ(left.GetNumberOfBytesUsed(), 14u);
}

TEST(DatabaseRows, AnAreaQueryFindsBoxesTouchingItsEdgeOnlyInItsWorld) {
  LogCapture console{LogCapture::Asserts::Apart};
  Database database;
  int32_t iVersion = 0;
  ASSERT_EQ(database.open("", true, iVersion), Database::OpenResult::Created);
  // Body 1 begins at 64, exactly where the queried area ends. Body 2 overlaps the area but lies in
  // world 2, and body 3 shares the world but starts at 100.
  database.storeRigidBody(1, 1, AreaBounds{64, 70, 0, 10}, nullptr, 0);
  database.storeRigidBody(2, 2, AreaBounds{0, 10, 0, 10}, nullptr, 0);
  database.storeRigidBody(3, 1, AreaBounds{100, 110, 0, 10}, nullptr, 0);
  std::vector<int32_t> ids;
  database.queryRigidBodiesInArea(ids, 1, AreaBounds{0, 64, 0, 64});
  EXPECT_EQ(ids, (std::vector<int32_t>{1}));
  // Storing again moves the box: the body is found only at its new bounds.
  database.storeRigidBody(1, 1, AreaBounds{200, 210, 0, 10}, nullptr, 0);
  ids.clear();
  database.queryRigidBodiesInArea(ids, 1, AreaBounds{0, 64, 0, 64});
  EXPECT_TRUE(ids.empty());
}

TEST(DatabaseRows, AStatementOnAMissingTableThrowsWithItsCodeAfterTheReport) {
  LogCapture console{LogCapture::Asserts::Apart};
  Database database;
  int32_t iVersion = 0;
  ASSERT_EQ(database.open("", true, iVersion), Database::OpenResult::Created);
  database.exec("DROP TABLE Tool");
  BitStream out;
  try {
    database.readAllTools(out);
    ADD_FAILURE() << "no exception";
  } catch (const DatabaseException& e) {
    // The closing full stop keeps codes such as 11 from matching.
    EXPECT_NE(e.m_strErrorCode.find("Error code: 1."), std::string::npos) << e.m_strErrorCode;
  }
  EXPECT_TRUE(console.contains("Database result was: 1"));
  EXPECT_TRUE(console.contains("Last Rtree id:"));
}

} // namespace

} // namespace database_statement_tests
