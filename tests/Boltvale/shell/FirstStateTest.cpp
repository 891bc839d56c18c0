/*
 * Checks which game state a command line leads to at start-up, and with which save, game mode and
 * loading screen. A test hands a line to choose(), which parses it and lets the game pick; the
 * pick is then read back from the load state and from the start-up parameters. No frame is run, so
 * only the choice itself is under test. The save folder and the developer flag are globals, so the
 * fixture points the folder at a temporary directory and puts both back afterwards.
 */
#include "Boltvale/shell/CommandLineOptions.h"
#include "Boltvale/shell/LoadState.h"
#include "Boltvale/shell/Rigwork.h"
#include "core/io/PathGlobals.h"

#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sqlite3.h>
#include <sstream>

namespace first_state_test {

namespace {

class FirstState : public testing::Test {
protected:
  void SetUp() override {
    // Kept for TearDown: the path is global, so without the restore later tests in this process
    // would look for saves in this test's folder.
    m_sSavedPath = g_sSavePath;
    g_sSavePath = (m_dir / "Save").string();
    std::filesystem::create_directories(m_dir / "Save" / "Survival");
    // Comes after the redirect, so the states are made with the temporary folder in place; m_game
    // itself was constructed earlier, while the original path was still set.
    m_game.createGameStates();
  }
  void TearDown() override {
    g_sSavePath = m_sSavedPath;
    // Two tests change this global; resetting it here also covers one that ends early on a failed
    // assertion.
    g_rigworkDevMode = false;
  }

  // What the parser prints goes into a local stream and is dropped. The start-up parameters live
  // in m_game and are not reset here, so a second call in one test starts from what the first
  // left.
  void choose(const std::string& sLine) {
    CommandLineOptions options;
    std::ostringstream out;
    options.parse(sLine, out);
    m_game.chooseFirstState(options);
  }

  // A missing state reads as Null, so a wrong choice shows up as a failed comparison and not as a
  // null dereference.
  GameStateType target() const {
    GameState* pState = m_game.getLoadState()->getLoadedState();
    return pState != nullptr ? pState->getStateType() : GameStateType::Null;
  }
  GameStateType fallback() const {
    GameState* pState = m_game.getLoadState()->getFallbackState();
    return pState != nullptr ? pState->getStateType() : GameStateType::Null;
  }
  uint8_t kind() const { return m_game.getLoadState()->getLoadingScreenKind(); }
  bool hint() const { return m_game.getLoadState()->getShowHint(); }
  GameStartupParams& params() { return m_game.getStartupParams(); }

  // Declared before m_game and so destroyed after it: the directory object outlives the game that
  // works in it.
  TempDir m_dir;
  std::string m_sSavedPath;
  Rigwork m_game;
};

TEST_F(FirstState, NoArgumentsStartTheMenuOnTheStartScreen) {
  choose("");
  EXPECT_EQ(target(), GameStateType::Menu);
  EXPECT_EQ(fallback(), GameStateType::Menu);
  EXPECT_EQ(kind(), 4);
  EXPECT_FALSE(hint());
}

TEST_F(FirstState, OpenRandomCreatesASurvivalGameWithANewSave) {
  g_rigworkDevMode = true;
  choose("-open RANDOM");
  EXPECT_EQ(target(), GameStateType::Game);
  EXPECT_EQ(fallback(), GameStateType::Menu);
  EXPECT_EQ(kind(), 0);
  EXPECT_TRUE(hint());
  EXPECT_TRUE(params().m_bListenServer);
  EXPECT_EQ(params().m_gameInfo.m_eGameMode, 14u);
  EXPECT_EQ(params().m_gameInfo.m_sScriptData, "{ \"dev\": true }");
  // The folder is matched literally: each regex special character in it gets a backslash, "$&"
  // standing for the matched character, so "/tmp/a.b" becomes "/tmp/a\.b". After it must come a
  // lower-case UUID as the file name.
  const std::regex pattern(std::regex_replace(g_sSavePath, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                           "/Survival/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.db");
  EXPECT_TRUE(std::regex_match(params().m_sSavePath, pattern)) << params().m_sSavePath;
  // Choosing only names the new save; no file exists for it yet.
  EXPECT_FALSE(std::filesystem::exists(params().m_sSavePath));
}

TEST_F(FirstState, OpenOfAFileThatIsNoSaveGoesToTheMenu) {
  std::ofstream(m_dir / "broken.db") << "not a database";
  // One file exists but is no database, the other does not exist; both must end in the menu with
  // the mode still at 255.
  for (const std::string& sPath : {(m_dir / "broken.db").string(), (m_dir / "missing.db").string()}) {
    choose("-open " + sPath);
    EXPECT_EQ(target(), GameStateType::Menu) << sPath;
    EXPECT_EQ(kind(), 4);
    EXPECT_EQ(params().m_gameInfo.m_eGameMode, 255u);
  }
  // SQLite's plain open may create a missing file, so looking at a save that is not there must
  // leave nothing behind.
  EXPECT_FALSE(std::filesystem::exists(m_dir / "missing.db"));
}

TEST_F(FirstState, LastSaveWithoutSavesGoesToTheMenu) {
  choose("-last_save");
  EXPECT_EQ(target(), GameStateType::Menu);
  EXPECT_EQ(kind(), 4);
}

// A save with the Game row the game information is read from.
void writeSave(const std::filesystem::path& path, int iVersion, int iMode, int iSeed, int iTick) {
  sqlite3* pDb = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &pDb), SQLITE_OK);
  // The table is created each time, so a path can be written only once; a second call on it would
  // fail at CREATE TABLE.
  const std::string sSql =
      "CREATE TABLE Game (savegameversion INTEGER, flags INTEGER, seed INTEGER, gametick INTEGER);"
      "INSERT INTO Game VALUES (" +
      std::to_string(iVersion) + "," + std::to_string(iMode) + "," + std::to_string(iSeed) + "," +
      std::to_string(iTick) + ");";
  EXPECT_EQ(sqlite3_exec(pDb, sSql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(pDb);
}

TEST_F(FirstState, LastSaveOpensTheNewestSaveWithItsImage) {
  std::filesystem::create_directories(m_dir / "Save" / "Custom");
  writeSave(m_dir / "Save" / "Survival" / "old.db", 27, 14, 7, 100);
  // Set back an hour so that new.db is clearly the later one, even where file times are coarse.
  std::filesystem::last_write_time(m_dir / "Save" / "Survival" / "old.db",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  // Its row holds tick 100, but at version 22 that value must be ignored, which is why 0 is
  // expected below.
  writeSave(m_dir / "Save" / "Custom" / "new.db", 22, 15, 9, 100);
  choose("-last_save");
  EXPECT_EQ(target(), GameStateType::Game);
  EXPECT_EQ(kind(), 1); // not a survival save
  EXPECT_EQ(params().m_sSavePath, (m_dir / "Save" / "Custom" / "new.db").string());
  EXPECT_EQ(params().m_gameInfo.m_eGameMode, 15u);
  EXPECT_EQ(params().m_gameInfo.m_uSeed, 9u);
  EXPECT_EQ(params().m_gameInfo.m_uGameTick, 0u); // saves before version 23 keep no tick

  // Written last, so it replaces new.db as the choice; at version 27 its tick of 400 is taken
  // over.
  writeSave(m_dir / "Save" / "Survival" / "newest.db", 27, 14, 3, 400);
  choose("-last_save");
  EXPECT_EQ(kind(), 0);
  EXPECT_EQ(params().m_gameInfo.m_eGameMode, 14u);
  EXPECT_EQ(params().m_gameInfo.m_uGameTick, 400u);
}

// Every way of starting a game from the command line runs it in the program's developer mode,
// the flag a host sends its clients and the logic task's script reload follows: a save keeps no
// such flag, and a fresh game starts from an empty game information.
TEST_F(FirstState, EveryGameStartedFromTheCommandLineRunsInTheProgramsDeveloperMode) {
  writeSave(m_dir / "Save" / "Survival" / "game.db", 27, 14, 7, 100);
  const std::string arrLines[] = {"-open RANDOM",
                                  "-open " + (m_dir / "Save" / "Survival" / "game.db").string(), "-last_save",
                                  "--ugc 8a0f8c6b-4c55-4f0e-9d3b-2a7d3b9f2e11"};
  for (const bool bDev : {true, false})
    for (const std::string& sLine : arrLines) {
      SCOPED_TRACE(sLine + (bDev ? " in developer mode" : ""));
      g_rigworkDevMode = bDev;
      // Starts as the opposite of the expected value, so the check passes only if the choice
      // really writes the flag; one left over from the previous round would fail.
      params().m_gameInfo.m_bModDeveloperMode = !bDev;
      choose(sLine);
      EXPECT_EQ(target(), GameStateType::Game);
      EXPECT_EQ(params().m_gameInfo.m_bModDeveloperMode, bDev);
    }
}

TEST_F(FirstState, UgcNeedsAContentUuid) {
  choose("--ugc not-a-uuid");
  EXPECT_EQ(target(), GameStateType::Menu);
  choose("--ugc 00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(target(), GameStateType::Menu);
  choose("--ugc 8a0f8c6b-4c55-4f0e-9d3b-2a7d3b9f2e11");
  EXPECT_EQ(target(), GameStateType::Game);
  // SQLite's name for a database held in memory: this game has no save file on disk.
  EXPECT_EQ(params().m_sSavePath, ":memory:");
  EXPECT_EQ(params().m_gameInfo.m_eGameMode, 15u);
}

TEST_F(FirstState, PlotsmithLoadsTheEditorWithItselfAsFallback) {
  choose("-plotsmith");
  EXPECT_EQ(target(), GameStateType::Plotsmith);
  // Unlike a game, whose fallback is the menu, the editor falls back to itself.
  EXPECT_EQ(fallback(), GameStateType::Plotsmith);
  EXPECT_EQ(kind(), 1);
  EXPECT_TRUE(hint());
}

TEST_F(FirstState, JoinArgumentsWinOverOpen) {
  params().m_uHostSteamId = 76561198000000001ull; // as start-up sets it from the join arguments
  choose("-open RANDOM -connect_steam_id 76561198000000001 -friend_steam_id 5");
  EXPECT_EQ(target(), GameStateType::Game);
  EXPECT_EQ(fallback(), GameStateType::Menu);
  // Had -open won, this would be true and the mode 14, as in the RANDOM test; false and 255 show
  // that it was passed over.
  EXPECT_FALSE(params().m_bListenServer);
  EXPECT_EQ(params().m_gameInfo.m_eGameMode, 255u);
}

} // namespace

} // namespace first_state_test
