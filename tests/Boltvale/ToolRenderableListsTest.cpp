// The built-in tools' renderable lists: two entries in first person and three in third, each ending
// with the tool model; the builder bot's hands shared by all five tools, and the sledgehammer's own
// third-person moves for the builder bot; the choice by character type.
#include "Boltvale/ToolRenderableLists.h"
#include "core/Uuid.h"
#include "core/UuidConstants.h"

#include <gtest/gtest.h>

namespace {

// Both roots keep their placeholder prefix, because the lists are compared as stored and not as
// resolved paths.
const std::string kTools = "$GAME_DATA/Character/Char_Tools/";
const std::string kHands = "$CHALLENGE_DATA/Character/Char_Builderbot/Animations/char_builderbot_fp.rend";

// Builds the expected paths for each kind from two name parts, so a new tool that follows the same
// naming needs just a row. A tool that departs from it needs a case like the sledgehammer's below.
TEST(ToolRenderableListsTest, EveryToolListsItsTakesThenItsModel) {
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
    // For the weld row this gives $GAME_DATA/Character/Char_Tools/Char_weldtool/char_weldtool, to
    // which the suffixes are added.
    const std::string sBase = kTools + row.szFolder + "/char_" + row.szFile;
    const std::string sModel = sBase + ".rend";
    // Only the builder bot's list uses this name; the ordinary third-person list keeps
    // _tp_animlist.rend for the sledgehammer too.
    const std::string sThirdPersonTakes =
        sBase +
        (std::string(row.szKind) == "sledgehammer" ? "_tp_animlist_builderbot.rend" : "_tp_animlist.rend");
    // Comparing whole vectors fixes the order as well as the content.
    EXPECT_EQ(pLists->vecFirstPerson, (std::vector<std::string>{sBase + "_fp_animlist.rend", sModel}));
    EXPECT_EQ(pLists->vecThirdPerson,
              (std::vector<std::string>{"$GAME_DATA/Character/Char_Male/Animations/char_male_tp_" +
                                            std::string(row.szFile) + ".rend",
                                        sBase + "_tp_animlist.rend", sModel}));
    EXPECT_EQ(pLists->vecBuilderBotFirstPerson, (std::vector<std::string>{kHands, sModel}));
    EXPECT_EQ(
        pLists->vecBuilderBotThirdPerson,
        (std::vector<std::string>{"$CHALLENGE_DATA/Character/Char_Builderbot/Animations/char_builderbot_tp_" +
                                      std::string(row.szFile) + ".rend",
                                  sThirdPersonTakes, sModel}));
    // Comparing addresses shows that the accessors hand out the stored list itself and not a copy.
    // True picks the builder bot's list, false the ordinary one.
    EXPECT_EQ(&pLists->firstPerson(true), &pLists->vecBuilderBotFirstPerson);
    EXPECT_EQ(&pLists->thirdPerson(false), &pLists->vecThirdPerson);
  }
  // A kind without lists gives null, so a caller has to test the pointer before using it.
  EXPECT_EQ(findToolRenderableLists("lift"), nullptr);
  EXPECT_EQ(findToolRenderableLists("Weld"), nullptr); // names compare by bytes
}

TEST(ToolRenderableListsTest, OnlyTheSpecialCharacterTypeIsTheBuilderBot) {
  EXPECT_TRUE(isBuilderBotCharacterType(UidSpecialCharacter));
  // The same type written out as text, which pins the constant's value. The refused uuid below
  // differs from it in the last digit alone.
  EXPECT_TRUE(isBuilderBotCharacterType(Uuid::fromString("b6cafd3e-970b-4974-bb9f-ba7184b02797")));
  EXPECT_FALSE(isBuilderBotCharacterType(UidNil));
  EXPECT_FALSE(isBuilderBotCharacterType(Uuid::fromString("b6cafd3e-970b-4974-bb9f-ba7184b02798")));
}

} // namespace
