// Tool sets: each data root's list names tool set files whose tools become definitions (a later
// file's tool of the same uuid wins); malformed lists, elements and uuids are logged and skipped;
// the shipped sets fill the unlimited container with tools.
#include "core/GameMode.h"
#include "core/io/DirectoryManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/IToolImpl.h"
#include "gameplay/ToolManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "shape/ShapeDataFiles.h"
#include "support/LogCapture.h"
#include "support/ShippedData.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace tool_set_test {

namespace {

// The synthetic tests write small tool sets with these four ids into temporary data roots, load
// them through a fresh ToolManager and compare which ids became definitions. kLift stands in two
// roots, so its content shows which file won. The later tests load the shipped data instead, or
// hand parsed JSON straight to the manager.
const Uuid kHammer = Uuid::fromString("10000000-0000-4000-8000-000000000001");
const Uuid kLift = Uuid::fromString("20000000-0000-4000-8000-000000000002");
const Uuid kLog = Uuid::fromString("30000000-0000-4000-8000-000000000003");
const Uuid kFlag = Uuid::fromString("40000000-0000-4000-8000-000000000004");

class ToolSetTest : public ::testing::Test {
protected:
  // The three keys come first because the list paths written below start with them and resolve
  // through the directory manager. Each key points to its own folder in the temporary directory,
  // so a tool found can only have come from the roots a test loads.
  void SetUp() override {
    DirectoryManager::addKey("$GAME_DATA", (m_dir.path() / "game").string());
    DirectoryManager::addKey("$SURVIVAL_DATA", (m_dir.path() / "survival").string());
    DirectoryManager::addKey("$CHALLENGE_DATA", (m_dir.path() / "challenge").string());
    // Game: the hammer and the lift; survival: its own lift and the log; challenge: the flag.
    root("game", R"({"toolSetList": ["$GAME_DATA/Tools/ToolSets/tools.json"]})",
         R"({"toolList": [{"uuid": "10000000-0000-4000-8000-000000000001"},
                          {"uuid": "20000000-0000-4000-8000-000000000002", "name": "game lift"}]})");
    // This lift repeats the game lift's uuid under another name, so the name tells which
    // definition was kept. The log's autoTool is the number 1, not a boolean, to cover the
    // conversion checked in the first test.
    root("survival", R"({"toolSetList": ["$SURVIVAL_DATA/Tools/ToolSets/tools.json"]})",
         R"({"toolList": [{"uuid": "20000000-0000-4000-8000-000000000002", "name": "survival lift"},
                          {"uuid": "30000000-0000-4000-8000-000000000003", "autoTool": 1}]})");
    root("challenge", R"({"toolSetList": ["$CHALLENGE_DATA/Tools/ToolSets/tools.json"]})",
         R"({"toolList": [{"uuid": "40000000-0000-4000-8000-000000000004"}]})");
  }
  // Lays out one root as the loader reads it: the list in Tools/toolsets.json and one set in
  // Tools/ToolSets/tools.json. Creating the deeper folder also creates Tools, so both writes have
  // a place to go. A test may call it again for the same folder to put its own list and set in
  // place.
  void root(const std::string& sFolder, const std::string& sList, const std::string& sSet) {
    const std::filesystem::path tools = m_dir.path() / sFolder / "Tools";
    std::filesystem::create_directories(tools / "ToolSets");
    writeAll(tools / "toolsets.json", sList);
    writeAll(tools / "ToolSets" / "tools.json", sSet);
  }
  // Asks only about the four ids above, so a definition under another uuid does not show in the
  // result.
  std::set<Uuid> defined(const ToolManager& tools) const {
    std::set<Uuid> set;
    for (const Uuid& uuid : {kHammer, kLift, kLog, kFlag})
      if (tools.isTool(uuid)) set.insert(uuid);
    return set;
  }

  // Members are built in this order and destroyed in reverse, so the log capture covers the whole
  // life of the directories below it.
  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_dir;
  DirectoryManager m_directories;
};

TEST_F(ToolSetTest, EachGameModeReadsItsRootsListsOnce) {
  struct Row {
    const char* szWhat;
    bool bGame, bChallenge, bSurvival;
    std::set<Uuid> expected;
    const char* szLiftName;
  } const rows[] = {
      {"the game data", true, false, false, {kHammer, kLift}, "game lift"},
      {"the challenge data", false, true, false, {kFlag}, nullptr},
      {"game then survival: the later lift wins", true, false, true, {kHammer, kLift, kLog}, "survival lift"},
  };
  // Each row needs its own manager, since a manager loads its sets only once.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    ToolManager tools;
    EXPECT_TRUE(tools.loadToolSets(row.bGame, row.bChallenge, row.bSurvival));
    // The second call asks for every root yet must return false. The comparison after it shows
    // that nothing was added: in the challenge row, a second load would bring in kHammer.
    EXPECT_FALSE(tools.loadToolSets(true, true, true)) << "once";
    EXPECT_EQ(defined(tools), row.expected);
    // The challenge row has no lift, so its name is null and the definition checks are left out.
    if (row.szLiftName) {
      const ToolDefinition* pLift = tools.findToolDefinition(kLift);
      ASSERT_NE(pLift, nullptr);
      EXPECT_EQ(pLift->element["name"].asString(), row.szLiftName);
      // The root flag must come from the file whose definition won. With game and survival both
      // loaded, the lift carries survival's flag along with survival's name, not the flag of the
      // game file read before it.
      EXPECT_EQ(pLift->uRoot,
                shapefiles::getPathRootFlag(row.bSurvival ? "$SURVIVAL_DATA/Tools/ToolSets/tools.json"
                                                          : "$GAME_DATA/Tools/ToolSets/tools.json"));
      EXPECT_EQ(pLift->iModIndex, 0);
    }
  }
  // The game mode picks the root as the shape sets do.
  ToolManager survival;
  // The mode alone selects survival's root without the game's, so kHammer is absent here, unlike
  // in the last row above where both flags were set.
  EXPECT_TRUE(survival.loadToolSets(uint32_t(EGameMode::Survival)));
  EXPECT_EQ(defined(survival), (std::set<Uuid>{kLift, kLog}));
  EXPECT_TRUE(survival.isAutoTool(kLog)) << "a number not 0";
  EXPECT_FALSE(survival.isAutoTool(kLift));
  EXPECT_TRUE(m_log.errors().empty()) << m_log.all();
}

// The game mode picks the sets: the creative game's for the creative worlds, the menu scene and
// development; the challenges' and survival's for theirs; the test terrain and unknown modes none.
TEST_F(ToolSetTest, TheGameModePicksTheToolSets) {
  struct Row {
    uint32_t uMode;
    std::set<Uuid> expected;
  } const rows[] = {
      {EGameMode::AlphaTerrain, {kHammer, kLift}},
      {EGameMode::FlatTerrain, {kHammer, kLift}},
      {EGameMode::ClassicTerrain, {kHammer, kLift}},
      {EGameMode::CreatedTerrain_Test, {}},
      {EGameMode::CreatedTerrain, {kHammer, kLift}},
      {EGameMode::Challenge, {kFlag}},
      {EGameMode::ChallengeBuilder, {kFlag}},
      {EGameMode::Terrain, {kHammer, kLift}},
      {EGameMode::MenuCreation, {kHammer, kLift}},
      {EGameMode::Survival, {kLift, kLog}},
      {EGameMode::Development, {kHammer, kLift}},
      {9, {}},
      {EGameMode::Error, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.uMode);
    ToolManager tools;
    // The result is true even for a mode that picks no set, such as 9: it tells that this was the
    // first load, not that tools were found.
    EXPECT_TRUE(tools.loadToolSets(row.uMode));
    EXPECT_EQ(defined(tools), row.expected);
  }
  // Picking no root is a valid outcome, so the modes with an empty set must not log an error
  // either.
  EXPECT_TRUE(m_log.errors().empty()) << m_log.all();
}

// A custom game reads the roots of the content it is built on, not the creative game's.
TEST_F(ToolSetTest, ACustomGameReadsTheRootsOfItsBaseContent) {
  struct Row {
    const char* szWhat;
    uint32_t uKind;
    std::set<Uuid> expected;
  } const rows[] = {
      {"its own content only", 0, {}},
      {"on the creative game", 1, {kHammer, kLift}},
      {"on the challenges", 2, {kFlag}},
      {"on survival", 3, {kLift, kLog}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    // The custom mode takes its base content from this global setting, so it must be set before
    // the load.
    g_rigworkCustomGameSettings.m_eBaseGameContent = row.uKind;
    ToolManager tools;
    EXPECT_TRUE(tools.loadToolSets(uint32_t(EGameMode::Custom)));
    EXPECT_EQ(defined(tools), row.expected);
  }
  // The setting outlives the test, so it is reset to keep the last row's 3 from reaching other
  // tests. The loop uses EXPECT rather than ASSERT, so a failed check still gets here.
  g_rigworkCustomGameSettings.reset();
  EXPECT_TRUE(m_log.errors().empty()) << m_log.all();
}

TEST_F(ToolSetTest, MalformedListsElementsAndUuidsAreLoggedAndSkipped) {
  // The valid entry is last in both the list and the set, so kHammer is defined only if loading
  // goes on past every bad entry before it. The third uuid has 11 digits in its last group instead
  // of 12.
  root("game", R"({"toolSetList": [5, "$GAME_DATA/Tools/ToolSets/missing.json",
                                   "$GAME_DATA/Tools/ToolSets/broken.json", "$GAME_DATA/Tools/ToolSets/tools.json"]})",
       R"({"toolList": [{"uuid": 1234}, {"name": "no uuid"}, {"uuid": "10000000-0000-4000-8000-00000000000"},
                        {"uuid": "10000000-0000-4000-8000-000000000001"}]})");
  // Written after root(), which creates the folder. The text ends inside the array, so the file
  // exists but does not parse, while missing.json is never written at all.
  writeAll(m_dir.path() / "game" / "Tools" / "ToolSets" / "broken.json", "{\"toolList\": [");
  ToolManager tools;
  // Bad entries do not change the result: the load still counts as done and returns true.
  EXPECT_TRUE(tools.loadToolSets(true, false, false));
  EXPECT_EQ(defined(tools), std::set<Uuid>{kHammer}) << m_log.all();
  struct Row {
    const char* szLine;
  } const rows[] = {
      {"Json error: item in set list not a string $GAME_DATA/Tools/toolsets.json"},
      {"Invalid uuid {1234} ignoring inserting tool"},
      {"Invalid uuid {} ignoring inserting tool"},
      {"Invalid uuid {10000000-0000-4000-8000-00000000000} ignoring inserting tool"},
      {"missing.json"},
      {"broken.json"},
  };
  // Exactly one message per fault, neither lost nor repeated. The uuid messages quote what was
  // read: the number 1234 appears as text, and an element without a uuid gives empty braces.
  for (const Row& row : rows)
    EXPECT_EQ(m_log.count(row.szLine), 1u) << row.szLine << "\n" << m_log.all();
}

// The shipped data roots of the game, survival and the challenges.
class ShippedToolSets : public ::testing::Test {
protected:
  // A skip in SetUp keeps the test body from running, so the tests below may rely on the shipped
  // roots being registered.
  void SetUp() override {
    if (!addShippedDataRoots()) GTEST_SKIP() << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  }
  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
};

TEST_F(ShippedToolSets, TheUnlimitedContainerListsTheShownTools) {
  const Uuid kHandbook = Uuid::fromString("3384010e-bc1c-42bb-83ef-dbc78a1f9636");
  const Uuid kLogbook = Uuid::fromString("a6113860-f4d4-42df-b8f9-129efdbaf777");
  struct Row {
    const char* szWhat;
    uint32_t uGameMode;
    size_t uShown;
    bool bHandbookShown;
  } const rows[] = {
      {"creative: the welder, the sledgehammer and the connect tool too", EGameMode::FlatTerrain, 8, true},
      {"survival: the sledgehammer too, the logbook stays out", EGameMode::Survival, 4, true},
      {"challenge: the connect tool too", EGameMode::Challenge, 4, true},
      {"menu creation: no handbook", EGameMode::MenuCreation, 6, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    ToolManager tools;
    // The sets are loaded before the container is filled, and the manager stays alive until the
    // slots have been checked against it.
    ASSERT_TRUE(tools.loadToolSets(row.uGameMode));
    ContainerManager2 containers;
    containers.initToolContainer(row.uGameMode);
    Container* pUnlimited = containers.getContainer(ContainerManager2::kUnlimitedContainerId);
    ASSERT_NE(pUnlimited, nullptr);
    EXPECT_EQ(size_t(pUnlimited->getSize()), row.uShown);
    bool bHandbook = false, bLogbook = false;
    // Together with the size check, this shows that each slot counted holds a defined tool: for
    // the creative row, all 8 slots, with no empty one among them. The flags gather over the
    // slots, so the position of the handbook does not matter.
    for (uint16_t i = 0; i < pUnlimited->getSize(); ++i) {
      EXPECT_TRUE(tools.isTool(pUnlimited->getSlot(i).uuid));
      bHandbook |= pUnlimited->getSlot(i).uuid == kHandbook;
      bLogbook |= pUnlimited->getSlot(i).uuid == kLogbook;
    }
    EXPECT_EQ(bHandbook, row.bHandbookShown);
    // The logbook must stay out in every mode, so it needs no column in the rows.
    EXPECT_FALSE(bLogbook);
  }
  EXPECT_TRUE(m_log.errors().empty()) << m_log.all();
}

// Every tool a new player of a mode is made is defined by the tool sets that mode loads (the
// challenge builder loads the challenge's sets but makes the creative game's lifter).
TEST_F(ShippedToolSets, EachModesSetsDefineTheToolsItsNewPlayersAreMade) {
  // Declared outside the loop, so one of each serves all the modes and outlives every manager made
  // in it.
  NetObjManager host;
  UniqueIdProvider ids;
  for (uint32_t uMode : {EGameMode::FlatTerrain, EGameMode::Survival, EGameMode::Challenge,
                         EGameMode::ChallengeBuilder, EGameMode::MenuCreation}) {
    SCOPED_TRACE(uMode);
    // Cleared per mode so that the count below, and the log printed on failure, concern this mode
    // alone.
    m_log.clear();
    ToolManager tools;
    ASSERT_TRUE(tools.loadToolSets(uMode));
    // The definitions must be loaded before the tools are made from them. The 7 is an arbitrary
    // player id, and the lookup below has to use the same one.
    tools.createDefaultTools(7, uMode);
    EXPECT_EQ(m_log.count("is not a tool"), 0u) << m_log.all();
    // Every mode but menu creation must give the player a handbook; for that mode the second
    // operand makes the check pass either way.
    EXPECT_TRUE(tools.findPlayerTool(Uuid::fromString("3384010e-bc1c-42bb-83ef-dbc78a1f9636"), 7) ||
                uMode == EGameMode::MenuCreation)
        << "the handbook";
  }
}

} // namespace

// A definition's kind is its script when it has one, else the first built-in member it holds not
// null in the fixed order; each kind's factory reaches exactly the tools of that kind.
TEST(ToolKinds, TheScriptThenTheFirstBuiltInMemberDecidesAndEachFactoryTakesItsOwn) {
  // An empty object and the number 0 count as held, while null does not, so a null script falls
  // through to weld. A definition that is an array has no members and thus no kind.
  struct Row {
    const char* szDefinition;
    const char* szKind;
  } const rows[] = {
      {R"({"script": {"file": "a.lua"}, "connect": {}})", "script"},
      {R"({"script": {}})", "script"},
      {R"({"script": null, "weld": {}})", "weld"},
      {R"({"connect": {}, "paint": {}})", "connect"},
      {R"({"paint": {}, "sledgehammer": true})", "sledgehammer"},
      {R"({"weld": {}, "handbook": {}})", "handbook"},
      {R"({"lift": {}})", "lift"},
      {R"({"paint": 0})", "paint"},
      {R"({"handbook": null})", ""},
      {R"({"name": "plain"})", ""},
      {R"([1, 2])", ""},
  };
  ToolManager tools;
  std::map<std::string, size_t> mapExpected;
  int iIndex = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szDefinition);
    Json::Value element;
    ASSERT_TRUE(Json::Reader().parse(row.szDefinition, element));
    EXPECT_EQ(ToolManagerBase::kindOf(element), row.szKind);
    ToolDefinition definition;
    // The index starts at 10 so that two digits always complete the last group to 12, giving 10 to
    // 20 for the eleven rows. The uuids must differ, because a repeated one would replace an
    // earlier definition and lower the counts.
    definition.uuid = Uuid::fromString("50000000-0000-4000-8000-0000000000" + std::to_string(10 + iIndex++));
    definition.element = element;
    tools.addToolDefinition(definition);
    ++mapExpected[row.szKind];
  }
  for (const char* szKind : {"script", "connect", "sledgehammer", "lift", "paint", "handbook", "weld"}) {
    SCOPED_TRACE(szKind);
    // Registering returns how many definitions the factory was given to, for example 2 for script
    // and 1 for connect. Only that number matters here, so the factory may return null.
    EXPECT_EQ(tools.registerKindFactory(szKind, [] { return std::shared_ptr<IToolImpl>(); }),
              mapExpected[szKind]);
  }
  // Three rows have no kind and are counted under the empty name in the map, yet the expected
  // number is 0: an empty name must not match them.
  EXPECT_EQ(tools.registerKindFactory("", [] { return std::shared_ptr<IToolImpl>(); }), 0u)
      << "no kind is not a kind";
}

} // namespace tool_set_test
