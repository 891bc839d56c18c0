/*
 * Checks how the table from old numeric shape ids to UUIDs is built out of built-in entries and
 * the shape sets listed in the game data, and which save versions get one. Each test writes a list
 * and its set files under a temporary $GAME_DATA, builds the table and looks up keys. Files that
 * cannot be read are passed over, but a bad entry in a readable set stops the build with an
 * exception.
 */
#include "core/RigworkException.h"
#include "core/io/DirectoryManager.h"
#include "network/LegacyShapeIds.h"
#include "savedb/DatabaseBlobUpgrader.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace legacy_shape_id_tests {

namespace {

const char* kA = "11111111-1111-1111-1111-111111111111";
const char* kB = "22222222-2222-2222-2222-222222222222";
const char* kC = "33333333-3333-3333-3333-333333333333";

class LegacyShapeIdTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_pDirectories = std::make_unique<DirectoryManager>();
    // The folder need not exist yet; write() creates it with the first file.
    DirectoryManager::addKey("$GAME_DATA", (m_dir / "Data").string());
  }
  void write(const std::string& sRelative, const std::string& sText) {
    const auto path = m_dir / ("Data/" + sRelative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << sText;
  }
  // The text goes into the JSON array as it is, so callers pass paths already quoted and separated
  // by commas.
  void writeList(const std::string& sSets) {
    write("Objects/Database/shapesets.json", "{\"shapeSetList\": [" + sSets + "]}");
  }
  static Uuid u(const char* sz) { return Uuid::parse(sz); }

  TempDir m_dir;
  std::unique_ptr<DirectoryManager> m_pDirectories;
};

TEST_F(LegacyShapeIdTest, BuiltInEntriesAloneWhenTheListIsMissingOrBroken) {
  // The first pass writes no file and so tests a missing list. It has to stay first, because the
  // later passes leave a file behind: one that is not JSON, then one whose list has the wrong
  // type.
  for (const char* szList : {"", "{ not json", "{\"shapeSetList\": 3}"}) {
    SCOPED_TRACE(szList);
    if (*szList) write("Objects/Database/shapesets.json", szList);
    const LegacyShapeIdMap map = NetObjUtil::buildLegacyShapeIdMap();
    ASSERT_EQ(map.size(), 6u);
    EXPECT_EQ(map.at(20000), u("8c7efc37-cd7c-4262-976e-39585f8527bf"));
    EXPECT_EQ(map.at(20003), u("c60b9627-fc2b-4319-97c5-05921cb976c6"));
    EXPECT_EQ(map.at(20005), u("3384010e-bc1c-42bb-83ef-dbc78a1f9636"));
  }
}

TEST_F(LegacyShapeIdTest, BlocksAreKeyedOneBelowTheirNumberAndTheFirstEntryWins) {
  // Block 1 takes key 0 before part 0 can; block 0 and the shape without a number are dropped;
  // a shape set cannot replace a built-in entry; unreadable set files are skipped.
  write("a.json", std::string("{\"blockList\": [") + "{\"legacyId\": 1, \"uuid\": \"" + kA + "\"}," +
                      "{\"legacyId\": 0, \"uuid\": \"" + kB + "\"}," + "{\"id\": 6, \"uuid\": \"" + kB +
                      "\"}," + "{\"legacyId\": null, \"id\": 8, \"uuid\": \"" + kC + "\"}," +
                      "{\"uuid\": \"" + kC + "\"}]," + "\"partList\": [{\"legacyId\": 0, \"uuid\": \"" + kB +
                      "\"}," + "{\"legacyId\": 20000, \"uuid\": \"" + kC + "\"}," +
                      "{\"id\": 9, \"uuid\": \"" + kC + "\"}]}");
  // Offers 5 and 9 again with another UUID, so a later set that replaced an earlier entry would
  // show up as kA.
  write("b.json", std::string("{\"partList\": [{\"legacyId\": 5, \"uuid\": \"") + kA +
                      "\"}, {\"legacyId\": 9, \"uuid\": \"" + kA + "\"}]}");
  write("broken.json", "{ nope");
  writeList("\"$GAME_DATA/a.json\", \"$GAME_DATA/missing.json\", \"$GAME_DATA/broken.json\", "
            "\"$GAME_DATA/b.json\"");

  const LegacyShapeIdMap map = NetObjUtil::buildLegacyShapeIdMap();
  // Blocks lose one from their number, so 1, 6 and 8 become 0, 5 and 7, while parts keep theirs.
  EXPECT_EQ(map.at(0), u(kA));
  EXPECT_EQ(map.at(5), u(kB)); // block "id" 6, before the later part 5
  EXPECT_EQ(map.at(7), u(kC)); // null "legacyId" falls back to "id"
  EXPECT_EQ(map.at(9), u(kC)); // part 9 of a.json, not b.json's
  EXPECT_EQ(map.at(20000), u("8c7efc37-cd7c-4262-976e-39585f8527bf"));
  EXPECT_EQ(map.count(-1), 0u);
  // The six built-in entries and the keys 0, 5, 7 and 9.
  EXPECT_EQ(map.size(), 6u + 4u);
}

TEST_F(LegacyShapeIdTest, UnreadableIdOrUuidThrowsNamingTheSetFile) {
  struct Case {
    const char* szEntry;
  } cases[] = {
      {"{\"blockList\": [{\"legacyId\": 3, \"uuid\": \"not-a-uuid\"}]}"},
      {"{\"blockList\": [{\"uuid\": \"bad\"}]}"}, // dropped for its key, but the uuid is still read
      {"{\"partList\": [{\"legacyId\": 3}]}"},
      {"{\"partList\": [{\"legacyId\": \"three\", \"uuid\": \"11111111-1111-1111-1111-111111111111\"}]}"},
      {"{\"partList\": [{\"legacyId\": null, \"uuid\": \"11111111-1111-1111-1111-111111111111\"}]}"},
  };
  // The message is the same whether the id or the UUID is at fault. The last case fails because
  // its null "legacyId" has no "id" to fall back on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szEntry);
    // Each pass overwrites the same file, so only the current entry is read.
    write("bad.json", c.szEntry);
    writeList("\"$GAME_DATA/bad.json\"");
    try {
      NetObjUtil::buildLegacyShapeIdMap();
      ADD_FAILURE() << "no exception";
    } catch (const MissingUuidException& e) {
      EXPECT_EQ(std::string(e.what()), "Missing UUID for shape in $GAME_DATA/bad.json");
    }
  }
}

TEST_F(LegacyShapeIdTest, OnlySavesUpToVersionTenBuildTheTable) {
  write("a.json", std::string("{\"partList\": [{\"legacyId\": 4, \"uuid\": \"") + kA + "\"}]}");
  writeList("\"$GAME_DATA/a.json\"");
  EXPECT_EQ(DatabaseBlobUpgrader(10).getLegacyShapeIds().at(4), u(kA));
  EXPECT_EQ(DatabaseBlobUpgrader(10).getSaveVersion(), 10);
  // Not even the built-in entries are there, so from version 11 on the table is not built at all.
  EXPECT_TRUE(DatabaseBlobUpgrader(11).getLegacyShapeIds().empty());
}

} // namespace

} // namespace legacy_shape_id_tests
