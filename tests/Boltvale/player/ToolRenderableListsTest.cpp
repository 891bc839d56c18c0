// The built-in tools' renderable lists: two entries in first person and three in third, each ending
// with the tool model; the builder bot's hands shared by all five tools, and the sledgehammer's own
// third-person moves for the builder bot; the choice by character type.
#include "Boltvale/player/ToolRenderableLists.h"
#include "Boltvale/player/ConnectTool.h"
#include "Boltvale/player/HandbookTool.h"
#include "Boltvale/player/PaintTool.h"
#include "Boltvale/player/SledgehammerTool.h"
#include "Boltvale/player/WeldTool.h"
#include "core/Uuid.h"
#include "core/UuidConstants.h"
#include "core/io/DirectoryManager.h"
#include "gameplay/ToolManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tool_renderable_lists_test {

namespace {

// Both path constants carry the part that does not change between rows. This one ends in a slash,
// so a row's folder is appended directly.
const std::string kTools = "$GAME_DATA/Character/Char_Tools/";
// The expected path holds no tool name, so a tool with first-person hands of its own for the
// builder bot would fail its row.
const std::string kHands = "$CHALLENGE_DATA/Character/Char_builderbot/Animations/char_builderbot_fp.rend";

TEST(ToolRenderableListsTest, EveryToolListsItsTakesThenItsModel) {
  // The kind is the lookup key, and the folder and file names can't be derived from it: "connect"
  // lives in Char_connecttool, while "handbook" lives in Char_handbook.
  struct Row {
    const char* szKind;
    const char* szFolder;
    const char* szFile;
  };
  const Row kRows[] = {{"connect", "Char_connecttool", "connecttool"},
                       {"paint", "Char_painttool", "painttool"},
                       {"handbook", "Char_handbook", "handbook"},
                       {"sledgehammer", "Char_sledgehammer", "sledgehammer"},
                       {"weld", "Char_weldtool", "weldtool"}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.szKind);
    const ToolRenderableLists* pLists = findToolRenderableLists(row.szKind);
    ASSERT_NE(pLists, nullptr);
    // For "connect" this gives $GAME_DATA/Character/Char_Tools/Char_connecttool/char_connecttool,
    // to which ".rend" adds the model and "_fp_animlist.rend" the first-person takes.
    const std::string sBase = kTools + row.szFolder + "/char_" + row.szFile;
    const std::string sModel = sBase + ".rend";
    // Used only for the builder bot's third-person list below. The ordinary third-person list
    // expects "_tp_animlist.rend" for the sledgehammer too. The kind is wrapped in a std::string
    // because comparing the bare pointer with the literal would compare addresses.
    const std::string sThirdPersonTakes =
        sBase +
        (std::string(row.szKind) == "sledgehammer" ? "_tp_animlist_builderbot.rend" : "_tp_animlist.rend");
    // Comparing whole vectors fixes the number of entries and their order as well as their names.
    EXPECT_EQ(pLists->vecFirstPerson, (std::vector<std::string>{sBase + "_fp_animlist.rend", sModel}));
    // The first entry belongs to the character, not the tool: it comes from the Char_Male folder
    // and has the tool's file name only as its ending.
    EXPECT_EQ(pLists->vecThirdPerson,
              (std::vector<std::string>{"$GAME_DATA/Character/Char_Male/Animations/char_male_tp_" +
                                            std::string(row.szFile) + ".rend",
                                        sBase + "_tp_animlist.rend", sModel}));
    EXPECT_EQ(pLists->vecBuilderBotFirstPerson, (std::vector<std::string>{kHands, sModel}));
    EXPECT_EQ(
        pLists->vecBuilderBotThirdPerson,
        (std::vector<std::string>{"$CHALLENGE_DATA/Character/Char_builderbot/Animations/char_builderbot_tp_" +
                                      std::string(row.szFile) + ".rend",
                                  sThirdPersonTakes, sModel}));
    // The addresses are compared, so the accessors must return references to the members
    // themselves; a copy with equal contents would fail. True picks the builder bot's list and
    // false the ordinary one.
    EXPECT_EQ(&pLists->firstPerson(true), &pLists->vecBuilderBotFirstPerson);
    EXPECT_EQ(&pLists->thirdPerson(false), &pLists->vecThirdPerson);
  }
  // A kind without lists gives null, so a caller has to check the result before using it.
  EXPECT_EQ(findToolRenderableLists("lift"), nullptr);
  EXPECT_EQ(findToolRenderableLists("Weld"), nullptr); // names compare by bytes
}

TEST(ToolRenderableListsTest, OnlyTheSpecialCharacterTypeIsTheBuilderBot) {
  EXPECT_TRUE(isBuilderBotCharacterType(UidSpecialCharacter));
  // The uuid is spelled out to pin the constant's value, which the line above alone would not
  // notice changing. The last line differs from it in the final digit only, so a comparison of
  // just the leading part would fail there.
  EXPECT_TRUE(isBuilderBotCharacterType(Uuid::fromString("b6cafd3e-970b-4974-bb9f-ba7184b02797")));
  EXPECT_FALSE(isBuilderBotCharacterType(UidNil));
  EXPECT_FALSE(isBuilderBotCharacterType(Uuid::fromString("b6cafd3e-970b-4974-bb9f-ba7184b02798")));
}

// A tool whose files are not shipped, or not readable, is still made: each file is told once with
// the tool's name and skipped, and nothing is loaded in its place (the tool shows without it).
TEST(ToolRenderableListsTest, AFileNotShippedOrUnreadableIsToldWithTheToolsNameAndSkipped) {
  TempDir data;
  DirectoryManager directories;
  // From here paths under $GAME_DATA lead into the temporary folder, so the files the test makes
  // are the only ones found there.
  DirectoryManager::addKey("$GAME_DATA", data.path().string());
  // An ofstream does not create folders, so this one must exist before the broken file is written.
  std::filesystem::create_directories(data / "Tools");
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the preload reads it.
  std::ofstream(data / "Tools" / "broken.rend") << "{ this is no renderable";
  const std::vector<std::string> vecFirst = {"$GAME_DATA/Tools/missing_fp_animlist.rend",
                                             "$GAME_DATA/Tools/broken.rend"};
  const std::vector<std::string> vecThird = {"$GAME_DATA/Tools/missing_tp.rend"};
  const std::vector<std::string> vecNone;
  // The two lists left empty keep the counts below down to the three files named above.
  const ToolRenderableLists lists{vecFirst, vecThird, vecNone, vecNone};
  LogCapture log{LogCapture::Asserts::Apart};
  // The result is zero because none of the three files loads: two are missing and one can't be
  // parsed.
  EXPECT_EQ(lists.preload("Spanner"), 0u);
  for (const char* szMissing : {"missing_fp_animlist.rend", "missing_tp.rend"})
    EXPECT_EQ(log.count(std::string("Spanner model not found, the placeholder shows: $GAME_DATA/Tools/") +
                        szMissing),
              1u)
        << szMissing;
  // The loop above accounts for both of these messages, so a third one, for broken.rend, would
  // show here.
  EXPECT_EQ(log.count("model not found"), 2u) << "a file that is there is not called missing";
  EXPECT_FALSE(log.errors().empty()) << "the unreadable file is told as an error";
  EXPECT_TRUE(log.asserts().empty());
}

// Every built-in kind a world's tool sets hold has its models in the cache before the first pick-up,
// loaded once however many games are loaded.
TEST(ToolRenderableListsTest, EveryBuiltInKindOfTheToolSetsIsPreloadedOnce) {
  TempDir data;
  DirectoryManager directories;
  DirectoryManager::addKey("$GAME_DATA", data.path().string());
  LogCapture log{LogCapture::Asserts::Apart};
  const struct {
    const char* szKind;
    // Each register function takes the manager's base class and returns a count, which is checked
    // below.
    size_t (*fnRegister)(ToolManagerBase&);
  } rows[] = {{"connect", registerConnectTools},
              {"paint", registerPaintTools},
              {"handbook", registerHandbookTools},
              {"sledgehammer", registerSledgehammerTools},
              {"weld", registerWeldTools}};
  int iKind = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.szKind);
    // A manager of its own for each kind keeps the expected count at 1; a shared one would also
    // hold the definitions of earlier rows.
    ToolManager tools;
    ToolDefinition definition;
    // The counter supplies the last of the uuid's twelve closing digits, 1 to 5 for the five rows.
    // A tenth row would add two digits and make the text too long for a uuid.
    definition.uuid = Uuid::fromString("e2000000-0000-4000-8000-00000000000" + std::to_string(++iKind));
    definition.element["uuid"] = definition.uuid.toString();
    // The key alone names the kind here; its value is an empty object, so registering must manage
    // without any settings in it.
    definition.element[row.szKind] = Json::Value(Json::objectValue);
    tools.addToolDefinition(definition);
    ASSERT_EQ(row.fnRegister(tools), 1u);
    const ToolRenderableLists* pLists = findToolRenderableLists(row.szKind);
    ASSERT_NE(pLists, nullptr);
    // Nothing in the test calls a preload before this, so registering the tools has to have done
    // it. The flag is set even though the temporary $GAME_DATA folder is empty.
    EXPECT_TRUE(pLists->isPreloaded());
    EXPECT_EQ(pLists->preloadOnce(row.szKind), 0u) << "a second game loads nothing again";
  }
}

} // namespace

} // namespace tool_renderable_lists_test
