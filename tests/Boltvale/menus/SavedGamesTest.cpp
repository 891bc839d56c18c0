// The menu's saved games in a temporary save folder: only ".db" files are listed, newest first,
// names are free regardless of letter case, opening reads the save's game information and hosts it
// (a save that cannot be played stays in the menu), deleting removes the file and the entry.
#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/menus/MenuState.h"
#include "core/io/PathGlobals.h"
#include "savedb/DatabaseManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"
#include "ugc/SteamWorkshopManager.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utime.h>

namespace saved_games_test {

namespace {

namespace fs = std::filesystem;

void makeSave(const fs::path& path, uint32_t uMode, int64_t iTime, std::vector<UgcIdPair> vecMods = {}) {
  {
    DatabaseManager manager;
    ASSERT_FALSE(manager.openSave(path.string(), false));
    GameInfo info;
    info.m_eGameMode = uMode;
    info.m_vecUsedUgcIdPairs = std::move(vecMods);
    manager.writeGameInfo(info);
    manager.flush(false);
    manager.releaseDatabase();
  }
  utimbuf times{time_t(iTime), time_t(iTime)};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

class SavedGamesTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_sPrevious = g_sSavePath;
    g_sSavePath = m_dir.str();
    fs::create_directories(m_dir / "Survival");
    makeSave(m_dir / "Older.db", 1, 1700000000);
    makeSave(m_dir / "Newer.db", 1, 1700000001);
    makeSave(m_dir / "Test terrain.db", 3, 1600000000);
    std::ofstream(m_dir / "Capital.DB") << "x";
    std::ofstream(m_dir / "notes.txt") << "x";
    fs::create_directories(m_dir / "Nested.db");
    makeSave(m_dir / "Survival" / "Island.db", 3, 1700000000);
    m_menu.refreshSaveLists();
  }
  void TearDown() override { g_sSavePath = m_sPrevious; }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_dir;
  std::string m_sPrevious;
  GameStartupParams m_params;
  MenuState m_menu{&m_params};
};

TEST_F(SavedGamesTest, OnlyDbFilesAreListedNewestFirstPerKind) {
  std::vector<std::string> vecNames;
  for (const SaveEntry& save : m_menu.getSaves(SaveKind::Creative))
    vecNames.push_back(save.m_strName);
  EXPECT_EQ(vecNames, (std::vector<std::string>{"Newer", "Older", "Test terrain"}));
  ASSERT_EQ(m_menu.getSaves(SaveKind::Survival).size(), 1u);
  EXPECT_EQ(m_menu.getSaves(SaveKind::Survival)[0].m_strName, "Island");
  EXPECT_TRUE(m_menu.getSaves(SaveKind::Custom).empty());
  const SaveEntry& newer = m_menu.getSaves(SaveKind::Creative)[0];
  EXPECT_EQ(newer.m_lastWriteTime, 1700000001);
  EXPECT_EQ(newer.m_localTime.tm_year, 2023);
  EXPECT_GE(newer.m_localTime.tm_mon, 1);
}

TEST_F(SavedGamesTest, NamesAreFreeRegardlessOfCaseButOpenedOnlyExactly) {
  EXPECT_FALSE(m_menu.isSaveNameFree(SaveKind::Creative, "NEWER"));
  EXPECT_TRUE(m_menu.isSaveNameFree(SaveKind::Creative, "Newest"));
  EXPECT_TRUE(m_menu.isSaveNameFree(SaveKind::Survival, "Newer"));
  EXPECT_FALSE(m_menu.openCreativeSave("newer"));
  EXPECT_TRUE(m_log.contains("Failed to find (creative) save data for path: newer"));
  EXPECT_EQ(m_menu.getRequestedState(), GameStateType::Null);
}

TEST_F(SavedGamesTest, OpeningHostsThePlayableSavesOnly) {
  // The test terrain is refused for creative saves, accepted as a survival save.
  EXPECT_FALSE(m_menu.openCreativeSave("Test terrain"));
  EXPECT_EQ(m_menu.getRequestedState(), GameStateType::Null);
  EXPECT_TRUE(m_menu.openSurvivalSave("Island"));
  EXPECT_EQ(m_menu.getRequestedState(), GameStateType::Game);
  EXPECT_TRUE(m_menu.openCreativeSave("Older"));
  EXPECT_TRUE(m_params.m_bListenServer);
  EXPECT_EQ(m_params.m_uHostSteamId, 0u);
  EXPECT_EQ(m_params.m_gameInfo.m_eGameMode, 1u);
  EXPECT_EQ(m_params.m_sSavePath, (m_dir / "Older.db").string());
  GameInfo info;
  EXPECT_TRUE(m_menu.getGameInfo(SaveKind::Creative, "Newer", info));
  EXPECT_EQ(info.m_eGameMode, 1u);
}

TEST_F(SavedGamesTest, DeletingRemovesTheFileAndTheEntry) {
  EXPECT_TRUE(m_menu.deleteSurvivalSave("Island"));
  EXPECT_FALSE(fs::exists(m_dir / "Survival" / "Island.db"));
  EXPECT_TRUE(m_menu.getSaves(SaveKind::Survival).empty());
  EXPECT_FALSE(m_menu.deleteCreativeSave("Island"));
  EXPECT_EQ(m_menu.getSaves(SaveKind::Creative).size(), 3u);
  EXPECT_TRUE(fs::exists(m_dir / "Older.db"));
}

TEST_F(SavedGamesTest, PlayStartsANewCreativeGameUnderAFreeName) {
  std::ofstream(m_dir / "Creative.db") << "x";
  m_menu.startNewCreativeGame();
  EXPECT_EQ(m_menu.getRequestedState(), GameStateType::Game);
  EXPECT_TRUE(m_params.m_bListenServer);
  EXPECT_EQ(m_params.m_gameInfo.m_eGameMode, 1u);
  EXPECT_EQ(m_params.m_sSavePath, (m_dir / "Creative 2.db").string());
}

// A save's game information is rewritten in the file and kept for the next read; a name without a
// save, or a file that is no save of ours, is refused and the file left as it was.
TEST_F(SavedGamesTest, GameInfoIsRewrittenIntoTheSaveAndRefusedForWhatIsNoSave) {
  GameInfo info;
  ASSERT_TRUE(m_menu.getCreativeGameInfo("Older", info));
  EXPECT_EQ(info.m_eGameMode, 1u);
  info.m_uSeed = 4242;
  info.m_uGameTick = 800;
  ASSERT_TRUE(m_menu.writeCreativeGameInfo("Older", info)) << m_log.all();
  EXPECT_EQ(DatabaseManager::readGameInfo((m_dir / "Older.db").string()).m_uSeed, 4242u);
  GameInfo again;
  ASSERT_TRUE(m_menu.getCreativeGameInfo("Older", again));
  EXPECT_EQ(again.m_uSeed, 4242u);

  EXPECT_FALSE(m_menu.writeCreativeGameInfo("Missing", info));
  EXPECT_TRUE(m_log.contains("Failed to find (creative) save data for path: Missing"));
  std::ofstream(m_dir / "Broken.db") << "not a save";
  m_menu.refreshSaveLists();
  EXPECT_FALSE(m_menu.writeCreativeGameInfo("Broken", info));
  EXPECT_TRUE(m_log.contains("Failed to write the game info Broken"));
  std::ifstream broken(m_dir / "Broken.db");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(broken)), std::istreambuf_iterator<char>()),
            "not a save");
  GameInfo none;
  EXPECT_FALSE(m_menu.getCreativeGameInfo("Broken", none));
  EXPECT_EQ(none.m_eGameMode, GameInfo::kModeError);
}

// Changing only a save's mods leaves its mode and seed as they were, so those cannot tell whether
// the write took: a save that refuses it (locked by another program, or read-only) is reported as
// not changed, and the file and the menu's entry keep the old mods.
TEST_F(SavedGamesTest, AModChangeTheSaveRefusesIsReportedAsNotDone) {
  const Uuid oldMod = Uuid::generateRandom();
  const Uuid newMod = Uuid::generateRandom();
  const auto modsOf = [](const GameInfo& info) {
    std::vector<std::string> vecIds;
    for (const UgcIdPair& pair : info.m_vecUsedUgcIdPairs)
      vecIds.push_back(std::to_string(pair.m_uFileId) + ":" + pair.m_localId.toString());
    return vecIds;
  };
  const std::vector<std::string> vecOld = {"7:" + oldMod.toString()};
  struct Case {
    const char* szName;
    bool bLocked; // else read-only
  } cases[] = {{"Locked", true}, {"ReadOnly", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    const fs::path path = m_dir / (std::string(c.szName) + ".db");
    makeSave(path, 1, 1700000003, {{7, oldMod}});
    m_menu.refreshSaveLists();
    GameInfo info;
    ASSERT_TRUE(m_menu.getCreativeGameInfo(c.szName, info));
    info.m_vecUsedUgcIdPairs = {{8, newMod}};
    const auto refuse = [&] {
      LogCapture log{LogCapture::Asserts::Apart};
      EXPECT_FALSE(m_menu.writeCreativeGameInfo(c.szName, info));
      EXPECT_TRUE(log.contains(std::string("Failed to write the game info ") + c.szName)) << log.all();
      GameInfo kept;
      ASSERT_TRUE(m_menu.getCreativeGameInfo(c.szName, kept));
      EXPECT_EQ(modsOf(kept), vecOld);
    };
    if (c.bLocked) {
      // Another connection holds the write lock (readers may still read).
      sqlite3* pDb = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &pDb), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(pDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
      refuse();
      sqlite3_exec(pDb, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(pDb);
    } else {
      fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      runUnprivileged(refuse, {m_dir.path()});
    }
    EXPECT_EQ(modsOf(DatabaseManager::readGameInfo(path.string())), vecOld);
  }
}

// Looking at a creative or survival save queues its workshop items that are not queued yet, in
// the save's order; a custom game's items and content without a workshop id are not queued.
TEST_F(SavedGamesTest, ReadingASavesInfoQueuesItsMissingWorkshopItemsOnce) {
  TempDir workshop;
  SteamWorkshopManager manager(workshop.str());
  const Uuid local = Uuid::generateRandom();
  fs::create_directories(m_dir / "Custom");
  makeSave(m_dir / "Modded.db", 1, 1700000002, {{77, Uuid()}, {0, local}, {55, Uuid()}});
  makeSave(m_dir / "Survival" / "Camp.db", 14, 1700000002, {{55, Uuid()}, {88, Uuid()}});
  makeSave(m_dir / "Custom" / "Arena.db", 15, 1700000002, {{99, Uuid()}});
  m_menu.refreshSaveLists();

  struct Case {
    SaveKind eKind;
    const char* szName;
    std::deque<uint64_t> expectedQueue;
  };
  const Case cases[] = {
      {SaveKind::Creative, "Modded", {77, 55}},
      {SaveKind::Survival, "Camp", {77, 55, 88}},
      {SaveKind::Custom, "Arena", {77, 55, 88}},
      {SaveKind::Creative, "Older", {77, 55, 88}},
  };
  for (const Case& c : cases) {
    GameInfo info;
    ASSERT_TRUE(m_menu.getGameInfo(c.eKind, c.szName, info)) << c.szName;
    EXPECT_EQ(manager.getDownloadQueue(), c.expectedQueue) << c.szName;
  }
  // A fresh list reads the saves again; nothing already queued is queued twice.
  m_menu.refreshSaveLists();
  GameInfo info;
  ASSERT_TRUE(m_menu.getCreativeGameInfo("Modded", info));
  ASSERT_TRUE(m_menu.getSurvivalGameInfo("Camp", info));
  EXPECT_EQ(manager.getDownloadQueue(), (std::deque<uint64_t>{77, 55, 88}));
}

} // namespace

} // namespace saved_games_test
