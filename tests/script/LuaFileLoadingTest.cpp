// Script file path rules, one run per file and environment, and developer-mode reload.
#include "support/ScriptTestSupport.h"
#include "support/TempDir.h"

#include "core/io/DirectoryManager.h"
#include "script/ScriptApi.h"

#include "scriptapi/ScriptApiKinds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace lua_file_loading_test {

namespace fs = std::filesystem;

namespace {

// The engine's own registrations, as the VMs of a game get them.
const LuaRegistrationFn* const kEngineLists[] = {ScriptApi::getEngineRegistrations(), nullptr};

// Builds a game data folder and a content package side by side in a temporary directory and maps
// path keys to them, so the tests drive the real file rules through doFile. Scripts leave their
// traces in the globals of their environment, which global() reads back.
class LuaFileLoadingTest : public ::testing::Test {
protected:
  // The files outside the allowed places really exist. A refusal in the tests therefore comes from
  // the path rules and not from a file that could not be read.
  void SetUp() override {
    fs::create_directories(m_root / "Scripts" / "game");
    fs::create_directories(m_root / "Other");
    fs::create_directories(m_content / "Scripts");
    DirectoryManager::addKey("$GAME_DATA", m_root.string());
    // The key carries the package's id, while scripts write $CONTENT_DATA; the environment a file
    // is run for decides which package that means.
    DirectoryManager::addKey("$CONTENT_" + m_uidContent.toString(), m_content.string());
    // Every file counts its runs in the global of its environment.
    write(m_root / "Scripts" / "game" / "main.lua",
          "runs = (runs or 0) + 1 dofile('helper.lua') dofile('../top.lua')");
    write(m_root / "Scripts" / "game" / "helper.lua", "helperRuns = (helperRuns or 0) + 1");
    write(m_root / "Scripts" / "top.lua", "topRuns = (topRuns or 0) + 1");
    // From Scripts/game this climbs two levels to the data root and goes down into Other, which
    // lies outside Scripts.
    write(m_root / "Scripts" / "game" / "leave.lua", "dofile('../../Other/x.lua')");
    write(m_root / "Other" / "x.lua", "escaped = true");
    write(m_root / "Scripts" / "data.txt", "x = 1");
    write(m_root / "Scripts" / "UPPER.LUA", "upper = true");
    write(m_root / "Scripts" / "broken.lua", "this is not lua");
    write(m_content / "Scripts" / "mod.lua", "modRuns = (modRuns or 0) + 1");
  }
  // The flag is global to the process, so a test that switched it on would otherwise change how
  // the following tests load files.
  void TearDown() override { g_bDevMode = false; }
  static void write(const fs::path& path, const std::string& sText) {
    // Binary mode keeps line ends as written. The temporary stream closes at the end of the
    // statement, so the text is complete on disk before a script load reads it.
    std::ofstream(path, std::ios::binary) << sText;
  }
  // Reads a global from the environment of the given id, not from Lua's shared global table. A
  // missing global gives -1, and true gives 0 because lua_tonumber does not convert booleans, so
  // even a flag such as escaped can be told apart from one never set.
  double global(const Uuid& uid, const char* szName) {
    lua_State* L = m_vm.getState();
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_vm.getScriptEnvironment(uid));
    lua_getfield(L, -1, szName);
    const double f = lua_isnil(L, -1) ? -1.0 : lua_tonumber(L, -1);
    lua_pop(L, 2);
    return f;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_dir;
  // m_root and m_content are computed from m_dir and therefore have to be declared after it.
  fs::path m_root = m_dir.path() / "Data";
  fs::path m_content = m_dir.path() / "Mod";
  Uuid m_uidContent = testUuid(0x5c);
  Uuid m_uidGame = testUuid(0x01);
  LuaVM m_vm{kEngineLists, 0};
};

TEST_F(LuaFileLoadingTest, PathRules) {
  struct Case {
    const char* szPath;
    const Uuid* pEnvironment;
    bool bLoads;
    const char* szMessage;
  };
  // A refused nested dofile does not fail the file that asked for it: leave.lua counts as loaded
  // while its inner path is logged as invalid. The extension check ignores case, so UPPER.LUA
  // loads.
  const Case cases[] = {
      {"", &m_uidGame, false, "LuaVM: Empty path"},
      {"main.lua", &m_uidGame, false, "LuaVM: Absolute path not supported: 'main.lua'"},
      {"$GAME_DATA/Other/x.lua", &m_uidGame, false, "LuaVM: Invalid file location: '$GAME_DATA/Other/x.lua'"},
      {"$GAME_DATA/Scripts/data.txt", &m_uidGame, false,
       "LuaVM: Invalid call point location: '$GAME_DATA/Scripts/data.txt'"},
      {"$NOPE_DATA/Scripts/x.lua", &m_uidGame, false,
       "LuaVM: Invalid file location: '$NOPE_DATA/Scripts/x.lua'"},
      {"$GAME_DATA/Scripts/missing.lua", &m_uidGame, false,
       "LuaVM: Failed to read file: '$GAME_DATA/Scripts/missing.lua'"},
      {"$GAME_DATA/Scripts/UPPER.LUA", &m_uidGame, true, nullptr},
      {"$CONTENT_DATA/Scripts/mod.lua", &m_uidContent, true, nullptr},
      {"$GAME_DATA/Scripts/game/leave.lua", &m_uidGame, true,
       "LuaVM: Invalid file location: '../../Other/x.lua'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szPath);
    m_log.clear();
    EXPECT_EQ(m_vm.doFile(c.szPath, *c.pEnvironment), c.bLoads);
    if (c.szMessage) {
      EXPECT_EQ(m_log.count(c.szMessage), 1u) << m_log.all();
    }
  }
  EXPECT_EQ(global(m_uidContent, "modRuns"), 1);
  // x.lua was asked for directly and through leave.lua; -1 shows that neither way ran it.
  EXPECT_EQ(global(m_uidGame, "escaped"), -1);
}

// Wraps the argument check in a C function because a refused path is raised as a Lua error, which
// needs a protected call around it. An accepted path is returned as the single result.
int checkPath(lua_State* L) {
  lua_pushstring(L, ScriptApi::checkPathArgument(L, 1).c_str());
  return 1;
}

// Symbolic links in a content package are followed before a file is opened: one that leads out of
// the package is refused like any other path outside it, one that stays inside loads.
TEST_F(LuaFileLoadingTest, LinksOutOfAPackageAreRefused) {
  const fs::path outside = m_dir.path() / "Outside";
  fs::create_directories(outside);
  write(outside / "evil.lua", "escaped = true");
  write(m_content / "Scripts" / "real.lua", "inside = 1");
  // The links cover three ways out: a file outside everything, a file in the game's own data,
  // which is just as foreign to the package, and a whole directory. alias.lua stays inside and is
  // the case that must still load.
  fs::create_symlink(outside / "evil.lua", m_content / "Scripts" / "evil.lua");
  fs::create_symlink(m_root / "Other" / "x.lua", m_content / "Scripts" / "game.lua");
  fs::create_directory_symlink(outside, m_content / "Scripts" / "linked");
  fs::create_symlink(m_content / "Scripts" / "real.lua", m_content / "Scripts" / "alias.lua");
  // hop.lua reaches the linked directory by a relative path, so the check has to apply to nested
  // loads as well.
  write(m_content / "Scripts" / "hop.lua", "dofile('linked/evil.lua')");

  const std::pair<const char*, const char*> refused[] = {
      {"$CONTENT_DATA/Scripts/evil.lua", "LuaVM: Invalid file location: '$CONTENT_DATA/Scripts/evil.lua'"},
      {"$CONTENT_DATA/Scripts/game.lua", "LuaVM: Invalid file location: '$CONTENT_DATA/Scripts/game.lua'"},
      {"$CONTENT_DATA/Scripts/linked/evil.lua",
       "LuaVM: Invalid file location: '$CONTENT_DATA/Scripts/linked/evil.lua'"},
  };
  for (const auto& [szPath, szMessage] : refused) {
    SCOPED_TRACE(szPath);
    m_log.clear();
    EXPECT_FALSE(m_vm.doFile(szPath, m_uidContent));
    EXPECT_EQ(m_log.count(szMessage), 1u) << m_log.all();
  }
  m_log.clear();
  EXPECT_TRUE(m_vm.doFile("$CONTENT_DATA/Scripts/hop.lua", m_uidContent));
  EXPECT_EQ(m_log.count("LuaVM: Invalid file location: 'linked/evil.lua'"), 1u) << m_log.all();
  EXPECT_EQ(global(m_uidContent, "escaped"), -1);
  EXPECT_TRUE(m_vm.doFile("$CONTENT_DATA/Scripts/alias.lua", m_uidContent));
  EXPECT_EQ(global(m_uidContent, "inside"), 1);

  // Data files a script names are checked the same way.
  lua_State* L = m_vm.getState();
  // No script is running here, so the environment that gives $CONTENT_DATA its meaning is set by
  // hand.
  m_vm.m_uidEnvironment = m_uidContent;
  // new.json does not exist, yet it is refused: its parent directory is the link that leads
  // outside, so a file about to be created is held to the same rule.
  const std::pair<const char*, bool> data[] = {
      {"$CONTENT_DATA/Scripts/real.lua", true},         {"$CONTENT_DATA/Scripts/alias.lua", true},
      {"$CONTENT_DATA/Scripts/evil.lua", false},        {"$CONTENT_DATA/Scripts/linked/evil.lua", false},
      {"$CONTENT_DATA/Scripts/linked/new.json", false},
  };
  for (const auto& [szPath, bAccepted] : data) {
    SCOPED_TRACE(szPath);
    lua_pushcfunction(L, checkPath);
    lua_pushstring(L, szPath);
    const int iStatus = lua_pcall(L, 1, 1, 0);
    // One value is on the stack in both outcomes, the path or the error message, which is why a
    // single pop ends each round.
    EXPECT_EQ(iStatus == 0, bAccepted) << lua_tostring(L, -1);
    if (!bAccepted) {
      EXPECT_NE(std::string(lua_tostring(L, -1)).find("is not located in a valid directory"),
                std::string::npos);
    }
    lua_pop(L, 1);
  }
}

TEST_F(LuaFileLoadingTest, RelativeLoadsAndOneRunPerEnvironment) {
  EXPECT_TRUE(m_vm.doFile("$GAME_DATA/Scripts/game/main.lua", m_uidGame));
  // The second request reports success without running the file, so the counters stay at 1. Inside
  // main.lua, '../top.lua' is resolved from the folder of the running file and leads to
  // Scripts/top.lua.
  EXPECT_TRUE(m_vm.doFile("$GAME_DATA/Scripts/game/main.lua", m_uidGame));
  EXPECT_EQ(global(m_uidGame, "runs"), 1);
  EXPECT_EQ(global(m_uidGame, "helperRuns"), 1);
  EXPECT_EQ(global(m_uidGame, "topRuns"), 1);
  EXPECT_TRUE(m_vm.doFile("$GAME_DATA/Scripts/game/main.lua", m_uidContent));
  EXPECT_EQ(global(m_uidContent, "runs"), 1);
  EXPECT_EQ(global(m_uidGame, "runs"), 1);
  // Relative paths depend on this stack, so an entry left behind would make later loads resolve
  // against the wrong folder.
  EXPECT_TRUE(m_vm.m_dequeDirectoryStack.empty());
  EXPECT_NE(LuaVM::computeFileKey("$GAME_DATA/Scripts/game/main.lua", m_uidGame),
            LuaVM::computeFileKey("$GAME_DATA/Scripts/game/main.lua", m_uidContent));
}

TEST_F(LuaFileLoadingTest, BrokenFileIsReportedOnce) {
  EXPECT_FALSE(m_vm.doFile("$GAME_DATA/Scripts/broken.lua", m_uidGame));
  EXPECT_EQ(m_log.count("On parsing: "), 1u);
  // The failed file is remembered like one that ran, so the second request returns true without
  // parsing it or logging again. A true result therefore does not prove that the file's code has
  // run.
  EXPECT_TRUE(m_vm.doFile("$GAME_DATA/Scripts/broken.lua", m_uidGame));
  EXPECT_EQ(m_log.count("On parsing: "), 1u);
}

TEST_F(LuaFileLoadingTest, ChunkNamesKeepTheirTail) {
  const std::string s46(46, 'a');
  EXPECT_EQ(LuaVM::shortenChunkName(s46), s46);
  // One character over the limit of 46: the first four are dropped and three dots put in front, so
  // 3 + 43 gives 46 again. The end is kept because it holds the file name.
  const std::string s47 = "b" + std::string(46, 'c');
  EXPECT_EQ(LuaVM::shortenChunkName(s47), "..." + s47.substr(4));
  EXPECT_EQ(LuaVM::shortenChunkName(s47).size(), 46u);
}

TEST_F(LuaFileLoadingTest, DeveloperModeRunsEditedFilesAgain) {
  g_bDevMode = true;
  int iReloads = 0;
  // The callback holds a reference to the local counter, so no reload may happen after this test
  // body has ended.
  m_vm.m_fnOnFileReloaded = [&](const LuaVM::LoadedFile&) { ++iReloads; };
  const fs::path file = m_root / "Scripts" / "top.lua";
  write(file, "topRuns = (topRuns or 0) + 1\n");
  EXPECT_TRUE(m_vm.doFile("$GAME_DATA/Scripts/top.lua", m_uidGame));
  EXPECT_EQ(global(m_uidGame, "topRuns"), 1);
  m_vm.reloadChangedFiles();
  EXPECT_EQ(global(m_uidGame, "topRuns"), 1);

  // Touch the file: the next request runs it again, and so does the reload check.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
  EXPECT_TRUE(m_vm.doFile("$GAME_DATA/Scripts/top.lua", m_uidGame));
  EXPECT_EQ(global(m_uidGame, "topRuns"), 2);
  // The run made by doFile does not settle the change for the reload check, which runs the file
  // once more and brings the count to 3. Only the following check finds nothing left to do.
  m_vm.reloadChangedFiles();
  EXPECT_EQ(global(m_uidGame, "topRuns"), 3);
  EXPECT_EQ(iReloads, 2);
  m_vm.reloadChangedFiles();
  EXPECT_EQ(global(m_uidGame, "topRuns"), 3);

  g_bDevMode = false;
  EXPECT_TRUE(m_vm.doFile("$GAME_DATA/Scripts/top.lua", m_uidGame));
  EXPECT_EQ(global(m_uidGame, "topRuns"), 3);
}

TEST_F(LuaFileLoadingTest, PreprocessorRunsOnlyInDeveloperMode) {
  // The directives are ordinary Lua comments. Without the preprocessor both assignments run and
  // the last one wins, giving 2; with it only the QUESTS branch remains, giving 1.
  write(m_root / "Scripts" / "q.lua", "--#if QUESTS\nbranch = 1\n--#else\nbranch = 2\n--#end\n");
  // A second VM is needed because m_vm has already run q.lua, and an unchanged file is not run
  // again in the same environment.
  LuaVM other(nullptr, 0);
  EXPECT_TRUE(m_vm.doFile("$GAME_DATA/Scripts/q.lua", m_uidGame));
  EXPECT_EQ(global(m_uidGame, "branch"), 2); // both branches ran
  g_bDevMode = true;
  EXPECT_TRUE(other.doFile("$GAME_DATA/Scripts/q.lua", m_uidGame));
  lua_State* L = other.getState();
  // global() reads from m_vm, so the other VM's environment has to be fetched by hand.
  lua_rawgeti(L, LUA_REGISTRYINDEX, other.getScriptEnvironment(m_uidGame));
  lua_getfield(L, -1, "branch");
  EXPECT_EQ(lua_tonumber(L, -1), 1);
  lua_pop(L, 2);
}

} // namespace

} // namespace lua_file_loading_test
