/*
 * Creates, damages, opens and describes save files and checks both the answer and what is left on
 * disk. openSave tells three outcomes apart: false for a save it created, true for one it found,
 * and an exception for a file it refuses. Game information travels through an open manager with
 * writeGameInfo and loadGameInfo, or by path with readGameInfo and updateSaveInfo. Tests that
 * compare bytes or shape a file with SQL first let the manager or connection that wrote it close,
 * since they need the finished file.
 */
#include "SaveTestUtil.h"

#include "core/RigworkException.h"
#include "core/io/DirectoryManager.h"
#include "network/GameInfo.h"
#include "network/UniqueIdProvider.h"
#include "savedb/Database.h"
#include "savedb/DatabaseManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"
#include "ugc/UgcManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace open_save_tests {

namespace {

namespace fs = std::filesystem;

const std::vector<uint8_t> kZeroCount = {0, 0, 0, 0};

// Runs SQL on a file outside the manager (to shape test saves).
void sqlOnFile(const fs::path& path, const std::string& sSql) {
  sqlite3* pDb = nullptr;
  ASSERT_EQ(sqlite3_open(path.string().c_str(), &pDb), SQLITE_OK);
  char* szError = nullptr;
  const int iResult = sqlite3_exec(pDb, sSql.c_str(), nullptr, nullptr, &szError);
  // Only an expectation, so that a failing statement still reaches the two calls that free the
  // message and close the connection.
  EXPECT_EQ(iResult, SQLITE_OK) << (szError ? szError : "");
  sqlite3_free(szError);
  sqlite3_close(pDb);
}

// Makes a finished, closed save whose mode is valid, so that a test can then spoil one thing in
// it. The path must not hold a save yet: openSave would return true and the assertion would end
// the function before the information is written.
void createSave(const fs::path& path, uint32_t uMode = 1) {
  DatabaseManager manager;
  ASSERT_FALSE(manager.openSave(path.string(), false));
  GameInfo info;
  info.m_eGameMode = uMode;
  manager.writeGameInfo(info);
}

TEST(OpenSave, NewSaveHasTheSchemaAndACurrentGameRowAndReopensAsExisting) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path path = dir / "World.db";
  {
    DatabaseManager manager;
    EXPECT_FALSE(manager.openSave(path.string(), false));
    sqlite3* pDb = manager.getDatabase()->handle();
    EXPECT_EQ(sqlInt(pDb, "SELECT savegameversion FROM Game"), 27);
    EXPECT_EQ(sqlInt(pDb, "SELECT flags FROM Game"), 0);
    EXPECT_EQ(sqlInt(pDb, "SELECT seed FROM Game"), 0);
    EXPECT_EQ(sqlInt(pDb, "SELECT gametick FROM Game"), 0);
    EXPECT_EQ(sqlInt(pDb, "SELECT COUNT(*) FROM Game"), 1);
    EXPECT_EQ(sqlBlob(pDb, "SELECT mods FROM Game"), kZeroCount);
    EXPECT_EQ(sqlBlob(pDb, "SELECT uniqueIds FROM Game"), kZeroCount);
    EXPECT_TRUE(manager.getDatabase()->findMissingTable().empty());
    // The name filter leaves out the indexes SQLite creates by itself for unique and primary keys,
    // so 18 counts those the schema declares. Adding or removing an index there changes this
    // number.
    EXPECT_EQ(
        sqlInt(pDb, "SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name NOT LIKE 'sqlite_%'"),
        18);
  }
  DatabaseManager manager;
  EXPECT_TRUE(manager.openSave(path.string(), false));
}

TEST(OpenSave, InMemoryTouchesNoFileAndCountsAsNew) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path path = dir / "memory.db";
  DatabaseManager manager;
  EXPECT_FALSE(manager.openSave(path.string(), true));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(sqlInt(manager.getDatabase()->handle(), "SELECT savegameversion FROM Game"), 27);
}

TEST(OpenSave, RefusedFilesAreLeftByteForByte) {
  struct Case {
    const char* szName;
    std::function<void(const fs::path&)> make;
    bool bUpgrade; // UpgradeFailedException instead of OpenSaveFailedException
    const char* szText;
  } cases[] = {
      {"text file", [](const fs::path& p) { std::ofstream(p) << "not a save, just some words in a file"; },
       false, "is not a save file"},
      {"newer version",
       [](const fs::path& p) {
         // Starts from a complete save, so that version 28, one above the current 27, is the only
         // reason to refuse it.
         createSave(p);
         sqlOnFile(p, "UPDATE Game SET savegameversion = 28");
       },
       false, "is newer than game version"},
      {"empty game table",
       [](const fs::path& p) {
         // With no row there is no version to read; the message gives it as -1, and the refusal
         // comes as a failed upgrade and not as a failed opening.
         createSave(p);
         sqlOnFile(p, "DELETE FROM Game");
       },
       true, "version -1"},
      {"other database",
       [](const fs::path& p) {
         // Carries the current version but no other table, so a matching version alone does not
         // make it a save.
         sqlOnFile(p, "CREATE TABLE Game (savegameversion INTEGER); INSERT INTO Game VALUES (27);");
       },
       false, "has no RigidBody table"},
      {"truncated",
       [](const fs::path& p) {
         createSave(p);
         // The recursion counts i from 1 to 200, adding about 200,000 bytes. Cutting the file in
         // half then loses pages that its header still counts, while its start stays recognisable
         // as a database.
         sqlOnFile(p, "CREATE TABLE Filler (data BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i "
                      "+ 1 FROM n "
                      "WHERE i < 200) INSERT INTO Filler SELECT randomblob(1000) FROM n;");
         fs::resize_file(p, fs::file_size(p) / 2);
       },
       false, "damaged"},
  };
  for (const Case& c : cases) {
    LogCapture console{LogCapture::Asserts::Apart};
    TempDir dir;
    const fs::path path = dir / "World.db";
    c.make(path);
    const std::vector<uint8_t> before = fileBytes(path);
    // An empty file would be turned into a new save instead of refused, and two empty snapshots
    // would compare equal without proving anything.
    ASSERT_FALSE(before.empty()) << c.szName;
    std::string sMessage;
    bool bUpgrade = false;
    try {
      DatabaseManager manager;
      manager.openSave(path.string(), false);
      ADD_FAILURE() << c.szName << ": opened";
    } catch (const UpgradeFailedException& e) {
      // Handlers are tried in order, so naming this type first sets the flag even if it derives
      // from the other one.
      bUpgrade = true;
      sMessage = e.what();
    } catch (const OpenSaveFailedException& e) {
      sMessage = e.what();
    }
    EXPECT_EQ(bUpgrade, c.bUpgrade) << c.szName << ": " << sMessage;
    EXPECT_NE(sMessage.find(c.szText), std::string::npos) << c.szName << ": " << sMessage;
    EXPECT_EQ(fileBytes(path), before) << c.szName;
    // The file is the only entry: no journal, temporary file or backup may stay behind after a
    // refusal.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << c.szName;
  }
}

TEST(OpenSave, AFileThatCannotBeOpenedIsNeverCreatedOver) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  // A directory where the save should be: it exists but is no file to open.
  const fs::path path = dir / "World.db";
  fs::create_directory(path);
  DatabaseManager manager;
  EXPECT_THROW(manager.openSave(path.string(), false), OpenSaveFailedException);
  EXPECT_TRUE(fs::is_directory(path));
  // A save in a folder that does not exist is not created either.
  DatabaseManager other;
  EXPECT_THROW(other.openSave((dir / "missing" / "World.db").string(), false), OpenSaveFailedException);
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

TEST(OpenSave, AWriteProtectedSaveIsRefusedUnchanged) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path path = dir / "World.db";
  createSave(path);
  // Root may write to a file whatever its permissions say, so the refusal can only be seen as
  // another user.
  runUnprivileged(
      [&] {
        fs::permissions(path, fs::perms::owner_read);
        const std::vector<uint8_t> before = fileBytes(path);
        ASSERT_FALSE(before.empty());
        DatabaseManager manager;
        EXPECT_THROW(manager.openSave(path.string(), false), OpenSaveFailedException);
        EXPECT_EQ(fileBytes(path), before);
        fs::permissions(path, fs::perms::owner_all);
      },
      {dir.path()});
}

TEST(GameInformation, WrittenIntoANewSaveAndReadBackWithItsMods) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path path = dir / "World.db";
  GameInfo written;
  written.m_eGameMode = 3;
  // Larger than a signed 32-bit number can hold, so a value cut or sign-extended on its way
  // through the database would show.
  written.m_uSeed = 0xCAFEF00D;
  written.m_uGameTick = 123456;
  written.m_vecUsedUgcIdPairs = {{77, Uuid::generateRandom()}, {0, Uuid::generateRandom()}};
  {
    DatabaseManager manager;
    ASSERT_FALSE(manager.openSave(path.string(), false));
    EXPECT_TRUE(manager.writeGameInfo(written));
    GameInfo invalid;
    invalid.m_eGameMode = 255;
    // Mode 255 is refused and leaves the row as it was: the reads below still find mode 3.
    EXPECT_FALSE(manager.writeGameInfo(invalid));
  }
  DatabaseManager manager;
  ASSERT_TRUE(manager.openSave(path.string(), false));
  GameInfo read;
  ASSERT_TRUE(manager.loadGameInfo(read));
  EXPECT_EQ(read.m_eGameMode, 3u);
  EXPECT_EQ(read.m_uSeed, 0xCAFEF00Du);
  EXPECT_EQ(read.m_uGameTick, 123456u);
  ASSERT_EQ(read.m_vecUsedUgcIdPairs.size(), 2u);
  EXPECT_EQ(read.m_vecUsedUgcIdPairs[0].m_uFileId, 77u);
  EXPECT_EQ(read.m_vecUsedUgcIdPairs[1].m_localId, written.m_vecUsedUgcIdPairs[1].m_localId);

  const GameInfo info = DatabaseManager::readGameInfo(path.string());
  EXPECT_EQ(info.m_eGameMode, 3u);
  EXPECT_EQ(info.m_uSeed, 0xCAFEF00Du);
  EXPECT_EQ(info.m_strDatabasePath, path.string());
  EXPECT_EQ(info.m_vecUsedUgcIdPairs.size(), 2u);
}

TEST(GameInformation, AStoredInvalidModeOpensButDoesNotLoad) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path path = dir / "World.db";
  createSave(path);
  // The flags column holds the game mode. Opening does not judge it; loadGameInfo does and returns
  // false.
  sqlOnFile(path, "UPDATE Game SET flags = 255");
  DatabaseManager manager;
  ASSERT_TRUE(manager.openSave(path.string(), false));
  GameInfo info;
  EXPECT_FALSE(manager.loadGameInfo(info));
}

TEST(GameInformation, ReadingByVersionAndOfMissingOrForeignFiles) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path path = dir / "Old.db";
  createSave(path);
  sqlOnFile(path, "UPDATE Game SET gametick = 500, seed = 9, flags = 2");
  // The row stays the same and only its version changes, so the version decides which columns are
  // read. At 14 the stored tick 500 and the mod are left out, at 22 the mod is read but the tick
  // is still 0, and at 23 both arrive. Mode and seed are read at all three.
  struct Case {
    int iVersion;
    uint32_t uTick;
    size_t uMods;
  } cases[] = {{14, 0, 0}, {22, 0, 1}, {23, 500, 1}};
  // The stored form of a mod list: a 32-bit count, then a 64-bit file id and a Uuid for each mod.
  BitStream mods;
  mods.Write(uint32_t(1));
  mods.Write(uint64_t(5));
  mods.Write(Uuid::generateRandom());
  sqlite3* pDb = nullptr;
  ASSERT_EQ(sqlite3_open(path.string().c_str(), &pDb), SQLITE_OK);
  sqlite3_stmt* pStatement = nullptr;
  sqlite3_prepare_v2(pDb, "UPDATE Game SET mods = ?", -1, &pStatement, nullptr);
  sqlite3_bind_blob(pStatement, 1, mods.GetData(), int(mods.GetNumberOfBytesUsed()), SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(pStatement), SQLITE_DONE);
  sqlite3_finalize(pStatement);
  sqlite3_close(pDb);
  for (const Case& c : cases) {
    sqlOnFile(path, "UPDATE Game SET savegameversion = " + std::to_string(c.iVersion));
    const GameInfo info = DatabaseManager::readGameInfo(path.string());
    EXPECT_EQ(info.m_eGameMode, 2u) << c.iVersion;
    EXPECT_EQ(info.m_uSeed, 9u) << c.iVersion;
    EXPECT_EQ(info.m_uGameTick, c.uTick) << c.iVersion;
    EXPECT_EQ(info.m_vecUsedUgcIdPairs.size(), c.uMods) << c.iVersion;
  }

  const fs::path missing = dir / "Missing.db";
  // A failed read is told by mode 255 in the result, not by an exception, and must not create the
  // file it looked for.
  EXPECT_EQ(DatabaseManager::readGameInfo(missing.string()).m_eGameMode, 255u);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_TRUE(console.contains("Failed to read world info from '" + missing.string() + "'"));

  const fs::path text = dir / "Text.db";
  // The temporary stream is destroyed at the end of this statement, so the text is in the file
  // before it is read.
  std::ofstream(text) << "hello";
  EXPECT_EQ(DatabaseManager::readGameInfo(text.string()).m_eGameMode, 255u);
}

TEST(GameInformation, AModCountLargerThanTheListIsBoundedByItsBytes) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path path = dir / "World.db";
  createSave(path);
  BitStream mods;
  // Claims 4294967295 mods while the bytes that follow hold one. The reader has to stop where the
  // bytes end and return that single entry.
  mods.Write(uint32_t(0xFFFFFFFF));
  mods.Write(uint64_t(5));
  mods.Write(Uuid::generateRandom());
  {
    DatabaseManager manager;
    ASSERT_TRUE(manager.openSave(path.string(), false));
    // Goes straight to the database, because a GameInfo holds its mods as a list and cannot carry
    // a count that differs from it.
    manager.getDatabase()->setMods(mods.GetData(), mods.GetNumberOfBytesUsed());
  }
  const GameInfo info = DatabaseManager::readGameInfo(path.string());
  ASSERT_EQ(info.m_vecUsedUgcIdPairs.size(), 1u);
  EXPECT_EQ(info.m_vecUsedUgcIdPairs[0].m_uFileId, 5u);
}

TEST(GameInformation, TheStoredModListIsCompletedFromInstalledContentWhenLoading) {
  LogCapture console{LogCapture::Asserts::Apart};
  DirectoryManager directories;
  TempDir dir;
  const fs::path item = dir / "Workshop" / "4242";
  fs::create_directories(item);
  const Uuid localId = Uuid::generateRandom();
  std::ofstream(item / "description.json")
      << "{ \"name\": \"W\", \"type\": 3, \"version\": 1, \"localId\": \"" + localId.toString() + "\" }";
  UgcManager ugc((dir / "ugccache.json").string(), "");
  ASSERT_NE(ugc.addContentItem(item.string(), 4242), nullptr);

  const fs::path path = dir / "World.db";
  {
    DatabaseManager manager;
    ASSERT_FALSE(manager.openSave(path.string(), false));
    GameInfo info;
    info.m_eGameMode = 1;
    info.m_vecUsedUgcIdPairs = {{0, localId}};
    manager.writeGameInfo(info);
    // Loading replaces the stored file id 0 by 4242, found through the local id, and the list is
    // written back, which is why reading by path afterwards sees it.
    manager.startLoad();
  }
  const GameInfo info = DatabaseManager::readGameInfo(path.string());
  ASSERT_EQ(info.m_vecUsedUgcIdPairs.size(), 1u);
  EXPECT_EQ(info.m_vecUsedUgcIdPairs[0].m_uFileId, 4242u);
  EXPECT_EQ(info.m_vecUsedUgcIdPairs[0].m_localId, localId);
}

TEST(GameInformation, UpdatingASaveChangesOnlyACurrentExistingSave) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  GameInfo info;
  info.m_eGameMode = 4;
  info.m_uSeed = 31;
  info.m_vecUsedUgcIdPairs = {{12, Uuid::generateRandom()}};
  const fs::path current = dir / "Current.db";
  createSave(current);
  DatabaseManager manager;
  manager.updateSaveInfo(current.string(), info);
  EXPECT_EQ(manager.getDatabase(), nullptr);
  const GameInfo read = DatabaseManager::readGameInfo(current.string());
  EXPECT_EQ(read.m_eGameMode, 4u);
  EXPECT_EQ(read.m_uSeed, 31u);
  EXPECT_EQ(read.m_vecUsedUgcIdPairs.size(), 1u);

  const fs::path missing = dir / "Missing.db";
  manager.updateSaveInfo(missing.string(), info);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_TRUE(console.contains("Could not open file."));
  // Version 0 is not upgraded and 28 lies above the current 27; both files must stay byte for
  // byte.
  for (int iVersion : {0, 28}) {
    const fs::path path = dir / ("V" + std::to_string(iVersion) + ".db");
    createSave(path);
    sqlOnFile(path, "UPDATE Game SET savegameversion = " + std::to_string(iVersion));
    const std::vector<uint8_t> before = fileBytes(path);
    manager.updateSaveInfo(path.string(), info);
    EXPECT_EQ(fileBytes(path), before) << iVersion;
  }
  // Three refusals so far: the missing file and versions 0 and 28. The count is still 3 after the
  // upgrade below, so that update was not refused.
  EXPECT_EQ(console.count("Failed to to update mod list for '"), 3);

  // An older save is upgraded first (its original kept in the Backup folder), then updated.
  const fs::path older = dir / "V26.db";
  createSave(older);
  sqlOnFile(older, "UPDATE Game SET savegameversion = 26");
  manager.updateSaveInfo(older.string(), info);
  EXPECT_EQ(DatabaseManager::readGameInfo(older.string()).m_uSeed, 31u);
  EXPECT_EQ(console.count("Failed to to update mod list for '"), 3);
  EXPECT_TRUE(fs::exists(dir / "Backup"));
}

TEST(OpenSave, RestoresTheUniqueIdCounters) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path path = dir / "World.db";
  {
    UniqueIdProvider provider;
    // Ids start at 1, so 41 calls use up 1 to 41 and the restored counter has to go on with 42.
    // Counter 1 is left unused and still begins at 1 after the restore.
    for (int i = 0; i < 41; ++i)
      provider.getNextId(0);
    DatabaseManager manager;
    ASSERT_FALSE(manager.openSave(path.string(), false));
    BitStream counters;
    provider.writeCounters(counters);
    manager.getDatabase()->setGameTickAndUniqueIds(10, counters);
  }
  // Has to exist before openSave, which restores the counters into it without being handed it.
  UniqueIdProvider provider;
  DatabaseManager manager;
  ASSERT_TRUE(manager.openSave(path.string(), false));
  EXPECT_EQ(provider.getNextId(0), 42);
  EXPECT_EQ(provider.getNextId(1), 1);
}

} // namespace

} // namespace open_save_tests
