// Kills at random moments: a child process saves (or creates saves) in a loop and is killed with
// SIGKILL; every save it leaves opens, passes the full integrity check and holds exactly what its
// last committed update held.
#include "SaveTestUtil.h"

#include "network/NetObjManager.h"
#include "network/NetObjUser.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace durability_tests {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWindow = 40; // entry k holds containers k .. k + 39, each with create data k

std::string integrity(sqlite3* pDb) {
  sqlite3_stmt* pStatement = nullptr;
  std::string sResult;
  if (sqlite3_prepare_v2(pDb, "PRAGMA integrity_check", -1, &pStatement, nullptr) == SQLITE_OK)
    while (sqlite3_step(pStatement) == SQLITE_ROW)
      sResult += reinterpret_cast<const char*>(sqlite3_column_text(pStatement, 0));
  sqlite3_finalize(pStatement);
  return sResult;
}

// The child's loop: every entry moves the window of containers on by one (one store of each, one
// delete) and carries its number as the game tick. Never returns.
[[noreturn]] void saveForever(const std::string& sPath, int iReadyFd) {
  LogCapture console{LogCapture::Asserts::Apart};
  NetObjManager netObjs;
  DatabaseManager manager;
  manager.openSave(sPath, false);
  uint32_t k = uint32_t(sqlInt(manager.getDatabase()->handle(), "SELECT gametick FROM Game"));
  // The stored window, as a load would have made it: known to the save at its revision.
  std::map<uint32_t, std::shared_ptr<StoredObj>> objects;
  for (uint32_t id = k; k > 0 && id < k + kWindow; ++id) {
    auto& p = objects[id];
    p = makeStored(NetObjType::Container, id);
    p->makeRevision(1);
    netObjs.addLoadedObject(p);
  }
  const char cReady = 'r';
  if (write(iReadyFd, &cReady, 1) != 1) _exit(2);
  for (;;) {
    ++k;
    for (uint32_t id = k; id < k + kWindow; ++id) {
      auto& p = objects[id];
      if (!p) p = makeStored(NetObjType::Container, id);
      p->m_vecCreate = {uint8_t(k), uint8_t(k >> 8)};
      p->setChanged();
      netObjs.findUser(0)->queueObjectUpdate(p);
    }
    if (k > 1) {
      auto& p = objects[k - 1];
      p->setWantsDestroy();
      netObjs.findUser(0)->queueObjectUpdate(p);
      objects.erase(k - 1);
    }
    manager.collectUpdates(k, false);
  }
}

[[noreturn]] void createForever(const fs::path& folder, int iReadyFd) {
  LogCapture console{LogCapture::Asserts::Apart};
  const char cReady = 'r';
  if (write(iReadyFd, &cReady, 1) != 1) _exit(2);
  for (uint32_t i = 0;; ++i) {
    DatabaseManager manager;
    manager.openSave((folder / ("World" + std::to_string(i % 8) + ".db")).string(), false);
  }
}

// Starts the child, waits until it runs, lets it work for a random while and kills it.
void runAndKill(const std::function<void(int)>& child, std::mt19937& random) {
  int arrFds[2];
  ASSERT_EQ(pipe(arrFds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(arrFds[0]);
    child(arrFds[1]);
    _exit(0);
  }
  close(arrFds[1]);
  char c = 0;
  ASSERT_EQ(read(arrFds[0], &c, 1), 1);
  close(arrFds[0]);
  std::this_thread::sleep_for(
      std::chrono::microseconds(std::uniform_int_distribution<int>(200, 40000)(random)));
  kill(pid, SIGKILL);
  int iStatus = 0;
  waitpid(pid, &iStatus, 0);
  ASSERT_TRUE(WIFSIGNALED(iStatus));
}

TEST(Durability, KillsDuringSavesLeaveTheLastCommittedUpdateWhole) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const std::string sPath = (dir / "World.db").string();
  {
    DatabaseManager manager;
    ASSERT_FALSE(manager.openSave(sPath, false));
  }
  const unsigned uSeed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(uSeed));
  std::mt19937 random(uSeed);
  uint32_t uLast = 0;
  for (int iKill = 0; iKill < 20; ++iKill) {
    SCOPED_TRACE("kill " + std::to_string(iKill));
    runAndKill([&](int iFd) { saveForever(sPath, iFd); }, random);
    // The menus and "-open" read the game information first, on a connection of their own.
    const GameInfo info = DatabaseManager::readGameInfo(sPath);
    ASSERT_NE(info.m_eGameMode, GameInfo::kModeError);
    DatabaseManager manager;
    ASSERT_TRUE(manager.openSave(sPath, false));
    sqlite3* pDb = manager.getDatabase()->handle();
    EXPECT_EQ(integrity(pDb), "ok");
    const uint32_t k = uint32_t(sqlInt(pDb, "SELECT gametick FROM Game"));
    EXPECT_EQ(info.m_uGameTick, k);
    EXPECT_GE(k, uLast);
    uLast = k;
    if (k == 0) {
      EXPECT_EQ(sqlInt(pDb, "SELECT COUNT(*) FROM Container"), 0);
      continue;
    }
    // Exactly the window of entry k, each row with k as its create data.
    EXPECT_EQ(sqlInt(pDb, "SELECT COUNT(*) FROM Container"), kWindow);
    EXPECT_EQ(sqlInt(pDb, "SELECT MIN(id) FROM Container"), k);
    EXPECT_EQ(sqlInt(pDb, "SELECT MAX(id) FROM Container"), k + kWindow - 1);
    const uint32_t uHex = (k & 0xFF) << 8 | ((k >> 8) & 0xFF);
    EXPECT_EQ(sqlInt(pDb, "SELECT COUNT(*) FROM Container WHERE substr(hex(data), -6, 4) = printf('%04X', " +
                              std::to_string(uHex) + ")"),
              kWindow);
  }
  EXPECT_GT(uLast, 0u);
}

// A child that is killed with its write half done: the file already holds changed pages and the
// journal beside it is hot.
[[noreturn]] void dieMidWrite(const std::string& sPath, int iReadyFd) {
  sqlite3* pDb = nullptr;
  if (sqlite3_open_v2(sPath.c_str(), &pDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) _exit(2);
  // A cache of one page spills to the file while the transaction is still open.
  sqlite3_exec(pDb, "PRAGMA cache_size = 1", nullptr, nullptr, nullptr);
  sqlite3_exec(pDb, "BEGIN; UPDATE Game SET gametick = 999, flags = 254", nullptr, nullptr, nullptr);
  for (int i = 0; i < 400; ++i)
    sqlite3_exec(pDb,
                 "INSERT INTO Container (id, data) VALUES (100000 + abs(random() % 1000000), "
                 "randomblob(600))",
                 nullptr, nullptr, nullptr);
  const char cReady = 'r';
  if (write(iReadyFd, &cReady, 1) != 1) _exit(2);
  pause();
  _exit(0);
}

TEST(Durability, ASaveKilledMidWriteOpensForItsGameInformationWithTheWriteRolledBack) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  const std::string sPath = (dir / "World.db").string();
  {
    DatabaseManager manager;
    ASSERT_FALSE(manager.openSave(sPath, false));
    GameInfo info;
    info.m_eGameMode = 1;
    info.m_uSeed = 77;
    info.m_uGameTick = 41;
    manager.writeGameInfo(info);
  }
  int arrFds[2];
  ASSERT_EQ(pipe(arrFds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(arrFds[0]);
    dieMidWrite(sPath, arrFds[1]);
  }
  close(arrFds[1]);
  char c = 0;
  ASSERT_EQ(read(arrFds[0], &c, 1), 1);
  close(arrFds[0]);
  kill(pid, SIGKILL);
  int iStatus = 0;
  waitpid(pid, &iStatus, 0);
  ASSERT_TRUE(fs::exists(sPath + "-journal") && fs::file_size(sPath + "-journal") > 0);

  const GameInfo info = DatabaseManager::readGameInfo(sPath);
  EXPECT_EQ(info.m_eGameMode, 1u);
  EXPECT_EQ(info.m_uSeed, 77u);
  EXPECT_EQ(info.m_uGameTick, 41u);
  EXPECT_TRUE(console.contains("holds a write that never completed; it is rolled back before reading"));
  DatabaseManager manager;
  ASSERT_TRUE(manager.openSave(sPath, false));
  EXPECT_EQ(integrity(manager.getDatabase()->handle()), "ok");
  EXPECT_EQ(sqlInt(manager.getDatabase()->handle(), "SELECT COUNT(*) FROM Container"), 0);
}

TEST(Durability, KillsWhileSavesAreCreatedLeaveNoSaveThatCannotBeOpened) {
  LogCapture console{LogCapture::Asserts::Apart};
  TempDir dir;
  std::mt19937 random(std::random_device{}());
  for (int iKill = 0; iKill < 10; ++iKill) {
    runAndKill([&](int iFd) { createForever(dir.path(), iFd); }, random);
    for (int i = 0; i < 8; ++i) {
      const fs::path path = dir / ("World" + std::to_string(i) + ".db");
      if (!fs::exists(path)) continue;
      DatabaseManager manager;
      EXPECT_NO_THROW(manager.openSave(path.string(), false)) << path;
      EXPECT_EQ(integrity(manager.getDatabase()->handle()), "ok") << path;
    }
    // The next round creates half of them again and opens (and compacts) the others.
    for (int i = 0; i < 8; i += 2)
      fs::remove(dir / ("World" + std::to_string(i) + ".db"));
  }
}

} // namespace

} // namespace durability_tests
