// Opening a save: what an earlier crash left, damage the full check finds, and refusals that say
// what is wrong.
#include "SaveTestUtil.h"

#include "core/RigworkException.h"
#include "network/NetObjManager.h"
#include "network/NetObjUser.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace open_check_tests {

namespace {

namespace fs = std::filesystem;

// Changes the file through a connection of its own, outside any DatabaseManager, and closes it
// before returning, so that the next opening or byte comparison finds a file this function no
// longer holds.
void sqlOnFile(const fs::path& path, const std::string& sSql) {
  sqlite3* pDb = nullptr;
  ASSERT_EQ(sqlite3_open(path.string().c_str(), &pDb), SQLITE_OK);
  char* szError = nullptr;
  // Expected rather than asserted: an assertion would return here, before the message is freed and
  // the connection closed.
  EXPECT_EQ(sqlite3_exec(pDb, sSql.c_str(), nullptr, nullptr, &szError), SQLITE_OK)
      << (szError ? szError : "");
  sqlite3_free(szError);
  sqlite3_close(pDb);
}

// A save holding a few objects of two kinds indexed by world.
void createSaveWithObjects(const fs::path& path) {
  NetObjManager netObjs;
  DatabaseManager manager;
  ASSERT_FALSE(manager.openSave(path.string(), false));
  for (uint32_t i = 1; i <= 20; ++i) {
    // Odd ids become Harvestable and even ids Unit, so ids 1 to 20 give ten rows of each kind; the
    // row counts expected further down rest on this split.
    auto p = makeStored(i % 2 ? NetObjType::Harvestable : NetObjType::Unit, i);
    p->setChanged();
    netObjs.findUser(0)->queueObjectUpdate(p);
  }
  manager.collectUpdates(1, true);
  manager.flush(true);
}

// Turns the outcome of an opening into text: the message of the refusal, or "opened" if nothing
// was thrown, which then fails the caller's search. The manager is gone before the caller compares
// the file's bytes.
std::string openMessage(const fs::path& path) {
  try {
    DatabaseManager manager;
    manager.openSave(path.string(), false);
  } catch (const RigworkException& e) {
    return e.what();
  }
  return "opened";
}

// Replaces the disk space probe, which belongs to the class and not to one manager, for as long as
// it lives. The destructor sets an empty probe, not the one before, so two of these must not
// overlap.
class FreeSpace {
public:
  explicit FreeSpace(uint64_t uBytes) {
    DatabaseManager::setDiskSpaceProbe([uBytes](const std::string&) { return uBytes; });
  }
  ~FreeSpace() { DatabaseManager::setDiskSpaceProbe({}); }
};

// Each case leaves something at or beside the path that is no finished save. The first opening has
// to return false, meaning a save was created, and the second true, meaning it was found.
TEST(OpenCheck, WhatAKilledCreationLeftIsMadeAnewAndCreationLeavesNothingBehind) {
  struct Case {
    const char* szName;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"empty file and journal",
       [](const fs::path& p) {
         std::ofstream(p).close();
         std::ofstream(p.string() + "-journal") << std::string(512, 'j');
       }},
      {"empty file", [](const fs::path& p) { std::ofstream(p).close(); }},
      {"database without tables",
       [](const fs::path& p) { sqlOnFile(p, "CREATE TABLE t (x); DROP TABLE t;"); }},
      {"temporary file of an earlier creation",
       [](const fs::path& p) { std::ofstream(p.string() + ".creating") << "half a save"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    LogCapture console{LogCapture::Asserts::Apart};
    TempDir dir;
    const fs::path path = dir / "World.db";
    c.make(path);
    {
      DatabaseManager manager;
      EXPECT_FALSE(manager.openSave(path.string(), false));
      EXPECT_EQ(sqlInt(manager.getDatabase()->handle(), "SELECT savegameversion FROM Game"), 27);
    }
    // Only the save is left, and it opens as an existing save.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    DatabaseManager manager;
    EXPECT_TRUE(manager.openSave(path.string(), false));
  }
}

// An index can be derived again from its table, so damage there is repaired on opening; the rows
// themselves have no second copy, so damage to a table ends in a refusal.
TEST(OpenCheck, DamagedIndexesAreRebuiltAndADamagedTableIsRefused) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path path = dir / "World.db";
  createSaveWithObjects(path);
  // Two indexes of one integer column swap their pages: each now holds the other table's rows,
  // which a page-by-page check does not notice.
  sqlite3* pDb = nullptr;
  ASSERT_EQ(sqlite3_open(path.string().c_str(), &pDb), SQLITE_OK);
  const int64_t iA = sqlInt(pDb, "SELECT rootpage FROM sqlite_master WHERE name='Harvestable_idx_world'");
  const int64_t iB = sqlInt(pDb, "SELECT rootpage FROM sqlite_master WHERE name='Unit_idx_world'");
  sqlite3_close(pDb);
  // SQLite lets sqlite_master be updated only with writable_schema on. The roots are crossed: if
  // they were 5 and 9, the Harvestable index would now point to 9 and the Unit index to 5.
  sqlOnFile(path, "PRAGMA writable_schema=ON; UPDATE sqlite_master SET rootpage=" + std::to_string(iB) +
                      " WHERE name='Harvestable_idx_world'; UPDATE sqlite_master SET rootpage=" +
                      std::to_string(iA) + " WHERE name='Unit_idx_world';");
  {
    DatabaseManager manager;
    ASSERT_TRUE(manager.openSave(path.string(), false));
    EXPECT_TRUE(console.contains("has damaged indexes"));
    EXPECT_TRUE(console.contains("indexes rebuilt"));
    sqlite3* pOpen = manager.getDatabase()->handle();
    EXPECT_EQ(sqlInt(pOpen, "SELECT COUNT(*) FROM Harvestable WHERE worldId = 1"), 10);
    EXPECT_EQ(sqlInt(pOpen, "SELECT COUNT(*) FROM Unit WHERE worldId = 1"), 10);
    std::vector<std::string> vecProblems;
    EXPECT_TRUE(manager.getDatabase()->checkIntegrity(true, vecProblems));
  }

  // Garbage over a table's page cannot be rebuilt: refused, the file left as it was.
  ASSERT_EQ(sqlite3_open(path.string().c_str(), &pDb), SQLITE_OK);
  const int64_t iPage = sqlInt(pDb, "SELECT rootpage FROM sqlite_master WHERE name='Harvestable'");
  const int64_t iPageSize = sqlInt(pDb, "PRAGMA page_size");
  sqlite3_close(pDb);
  {
    // Opened for reading as well as writing, because output alone would truncate the file.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite counts pages from 1, so page 3 of 4096 bytes starts at byte 8192. The garbage covers
    // the start of the page, where the header that tells the kind of page lies.
    file.seekp((iPage - 1) * iPageSize);
    file << std::string(64, '\x7F');
  }
  // Taken after the damage was done, so the comparison shows what the refused opening itself
  // changed.
  const std::vector<uint8_t> before = fileBytes(path);
  const std::string sMessage = openMessage(path);
  EXPECT_NE(sMessage.find("is damaged"), std::string::npos) << sMessage;
  EXPECT_EQ(fileBytes(path), before);
}

TEST(OpenCheck, ADiskWithLittleSpaceSkipsCompactionAndAFullOneIsRefusedAsFull) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path path = dir / "World.db";
  createSaveWithObjects(path);
  // Free pages that a compaction would remove.
  sqlOnFile(path, "CREATE TABLE Filler (data BLOB); INSERT INTO Filler SELECT randomblob(100000) FROM Unit; "
                  "DROP TABLE Filler;");
  // One blob of 100,000 bytes for each of the ten Unit rows leaves about a million bytes of free
  // pages in this snapshot.
  const std::vector<uint8_t> before = fileBytes(path);
  {
    // Enough to open the save but, with only 4096 bytes above the minimum, too little to compact
    // it.
    FreeSpace space(DatabaseManager::kMinimumFreeBytes + 4096);
    DatabaseManager manager;
    EXPECT_TRUE(manager.openSave(path.string(), false));
    EXPECT_TRUE(console.contains("is not compacted"));
    EXPECT_FALSE(console.contains("damaged"));
  }
  EXPECT_EQ(fileBytes(path), before);
  {
    FreeSpace space(1000);
    const std::string sMessage = openMessage(path);
    EXPECT_NE(sMessage.find("there is no space left on its disk (1000 bytes free)"), std::string::npos)
        << sMessage;
  }
  EXPECT_EQ(fileBytes(path), before);
  // With room the save is compacted.
  {
    // Both FreeSpace objects are gone, so the probe is empty again here.
    DatabaseManager manager;
    EXPECT_TRUE(manager.openSave(path.string(), false));
  }
  EXPECT_LT(fs::file_size(path), before.size());
}

TEST(OpenCheck, ASaveThatCouldNotBeSavedToSaysWhy) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path folder = dir / "Saves";
  fs::create_directory(folder);
  const fs::path writable = folder / "Writable.db";
  const fs::path locked = folder / "Locked.db";
  createSaveWithObjects(writable);
  createSaveWithObjects(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // A writable save in a folder that cannot be written: no save could write its journal there.
  // The step's user owns the saves but not the folder (not as root: the folder is made read-only).
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  // Others may enter both folders, so a step running as another user still reaches the saves.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  if (geteuid() != 0)
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
  const std::vector<uint8_t> writableBefore = fileBytes(writable);
  const std::vector<uint8_t> lockedBefore = fileBytes(locked);
  runUnprivileged(
      [&] {
        const std::string sFolder = openMessage(writable);
        EXPECT_NE(sFolder.find("its folder '" + folder.string() + "' cannot be written"), std::string::npos)
            << sFolder;
        const std::string sLocked = openMessage(locked);
        EXPECT_NE(sLocked.find("the file is write-protected"), std::string::npos) << sLocked;
        EXPECT_EQ(sFolder.find("damaged"), std::string::npos) << sFolder;
      },
      {writable, locked});
  // Files can be removed only from a folder that can be written, so its owner gets that right
  // back.
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(fileBytes(writable), writableBefore);
  EXPECT_EQ(fileBytes(locked), lockedBefore);
}

// Reading goes by path and needs no manager object, so it must neither disturb the open save nor
// fail because of it.
TEST(OpenCheck, GameInformationOfOtherSavesIsReadWhileASaveIsOpen) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const fs::path other = dir / "Other.db";
  {
    DatabaseManager manager;
    ASSERT_FALSE(manager.openSave(other.string(), false));
    GameInfo info;
    info.m_eGameMode = 6;
    info.m_uSeed = 77;
    manager.writeGameInfo(info);
  }
  NetObjManager netObjs;
  DatabaseManager playing;
  ASSERT_FALSE(playing.openSave((dir / "World.db").string(), false));
  // Repeated, so that anything one read leaves behind would show in the next.
  for (int i = 0; i < 3; ++i) {
    const GameInfo info = DatabaseManager::readGameInfo(other.string());
    EXPECT_EQ(info.m_eGameMode, 6u);
    EXPECT_EQ(info.m_uSeed, 77u);
  }
  // The played save still saves after the reads.
  auto p = makeStored(NetObjType::Container, 1);
  p->setChanged();
  netObjs.findUser(0)->queueObjectUpdate(p);
  playing.collectUpdates(1, true);
  playing.flush(true);
  EXPECT_TRUE(playing.lastSaveSucceeded());
  EXPECT_EQ(sqlInt(playing.getDatabase()->handle(), "SELECT COUNT(*) FROM Container"), 1);
}

} // namespace

} // namespace open_check_tests
