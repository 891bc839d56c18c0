// The world-layout tool's tables: the corner types in menu order with their colours and ids, the
// corner selection, the tool buttons' highlight colours and the world browser's list and choices.
#include "MapwrightCommon/MapwrightTables.h"
#include "support/AssertCapture.h"

#include <gtest/gtest.h>

namespace mapwright_tables_test {

namespace {

using namespace mw;

// Colours are written as bytes from 0 to 255. The test divides them by 255 to compare with the
// table's floats, so an alpha of 128 is expected as about 0.502.
struct CornerRow {
  const char* szName;
  int arrBytes[4];
  uint32_t uId;
};

TEST(MapwrightTablesTest, CornerTypesInMenuOrderWithTheirColoursAndIds) {
  const CornerRow kRows[] = {
      {"Clear", {224, 239, 255, 128}, 0},     {"Meadow", {170, 255, 0, 128}, 1},
      {"Forest", {0, 170, 0, 128}, 2},        {"Water", {102, 215, 234, 128}, 8},
      {"Desert", {255, 190, 94, 128}, 3},     {"Field", {255, 164, 60, 128}, 4},
      {"Burnt Forest", {255, 85, 0, 128}, 5}, {"Autumn", {160, 59, 9, 128}, 6},
  };
  // The loop below indexes the table by row number, so a table of another length has to end the
  // test here, before it reads past the end.
  ASSERT_EQ(g_arrCornerTypes.size(), std::size(kRows));
  for (size_t i = 0; i < std::size(kRows); ++i) {
    SCOPED_TRACE(kRows[i].szName);
    EXPECT_EQ(g_arrCornerTypes[i].sName, kRows[i].szName);
    // The id is not the menu place: Water is at index 3 with id 8, which moves Desert at index 4
    // to id 3.
    EXPECT_EQ(g_arrCornerTypes[i].uId, kRows[i].uId);
    for (int c = 0; c < 4; ++c)
      EXPECT_FLOAT_EQ(g_arrCornerTypes[i].arrColour[c], float(kRows[i].arrBytes[c]) / 255.0f);
  }
}

TEST(MapwrightTablesTest, SelectionStartsClearAndCopiesTheChosenEntry) {
  // The selection is a global that outlives this test, so a copy is kept here and put back in the
  // last line.
  const CornerType before = g_selectedCornerType;
  EXPECT_EQ(before.sName, "Clear");
  EXPECT_EQ(before.uId, 0u);
  EXPECT_EQ(selectedCornerTypeIndex(), 0);

  ASSERT_TRUE(selectCornerType(3));
  EXPECT_EQ(g_selectedCornerType.sName, "Water");
  EXPECT_EQ(g_selectedCornerType.uId, 8u); // not its place in the table
  EXPECT_EQ(selectedCornerTypeIndex(), 3);
  // The corner tool takes its highlight from the selected type. Black is only passed as the
  // fallback, so a result of 102, 215, 234 shows the selection was used.
  const MyGUI::Colour corner = toolHighlightColour(uint32_t(LayoutTool::Corner), MyGUI::Colour::Black);
  EXPECT_FLOAT_EQ(corner.red, 102.0f / 255.0f);
  EXPECT_FLOAT_EQ(corner.blue, 234.0f / 255.0f);
  EXPECT_FLOAT_EQ(corner.alpha, 128.0f / 255.0f);

  // The table's size is the first index out of range. It is refused and Water stays selected.
  EXPECT_FALSE(selectCornerType(g_arrCornerTypes.size()));
  EXPECT_EQ(g_selectedCornerType.sName, "Water");
  g_selectedCornerType = before;
}

TEST(MapwrightTablesTest, ToolButtonsHighlightInTheirOwnColours) {
  struct Row {
    uint32_t uTool;
    float arr[4];
  };
  // Tools 1 to 5 have fixed colours, with 1 and 5 alike. Tool 6 has none, so its row repeats the
  // fallback colour passed in below.
  const Row kRows[] = {
      {1, {0.169f, 0.788f, 1.0f, 0.5f}}, {2, {1.0f, 1.0f, 1.0f, 0.5f}},     {3, {1.0f, 0.31f, 0.2f, 0.5f}},
      {4, {0.169f, 1.0f, 0.639f, 0.5f}}, {5, {0.169f, 0.788f, 1.0f, 0.5f}}, {6, {0.1f, 0.2f, 0.3f, 1.0f}},
  };
  const MyGUI::Colour fallback(0.1f, 0.2f, 0.3f, 1.0f);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.uTool);
    const MyGUI::Colour c = toolHighlightColour(row.uTool, fallback);
    EXPECT_FLOAT_EQ(c.red, row.arr[0]);
    EXPECT_FLOAT_EQ(c.green, row.arr[1]);
    EXPECT_FLOAT_EQ(c.blue, row.arr[2]);
    EXPECT_FLOAT_EQ(c.alpha, row.arr[3]);
  }
}

TEST(MapwrightTablesTest, WorldBrowserStartsWithTheNewWorldEntry) {
  const std::vector<WorldBrowserItem> vecEmpty = worldBrowserItems({});
  ASSERT_EQ(vecEmpty.size(), 1u);
  EXPECT_EQ(vecEmpty[0].sDisplayName, "Create New World...");
  EXPECT_EQ(vecEmpty[0].sWorldPath, "");
  EXPECT_EQ(vecEmpty[0].sPreviewImage, "new_world.png");
  EXPECT_FALSE(vecEmpty[0].bPublished);

  const std::vector<WorldBrowserItem> vecItems =
      worldBrowserItems({{"Valley", "$USER_DATA/Worlds/valley.world", "valley.png", false}});
  ASSERT_EQ(vecItems.size(), 2u);
  EXPECT_EQ(vecItems[0].sDisplayName, "Create New World...");
  EXPECT_EQ(vecItems[1].sDisplayName, "Valley");

  // The capture is shown to be empty after the two good choices, so the message found at the end
  // can only come from the broken item.
  AssertCapture asserts;
  EXPECT_EQ(chooseWorldBrowserItem(vecItems[0]), WorldBrowserChoice::NewWorld);
  EXPECT_EQ(chooseWorldBrowserItem(vecItems[1]), WorldBrowserChoice::OpenWorld);
  EXPECT_TRUE(asserts.empty());
  EXPECT_EQ(chooseWorldBrowserItem({"Broken", "", "broken.png", false}), WorldBrowserChoice::BadWorld);
  EXPECT_TRUE(asserts.saw("Bad World File"));
}

TEST(MapwrightTablesTest, LabelStyleStartsGreyWithTheTinyLabelFont) {
  // The grey is 133 / 255, about 0.5216, in all three channels. The tolerance leaves room for
  // rounding in how the style works out its value.
  EXPECT_NEAR(g_layoutStyle.labelColour.red, 133.0f / 255.0f, 1e-6f);
  EXPECT_NEAR(g_layoutStyle.labelColour.green, 133.0f / 255.0f, 1e-6f);
  EXPECT_NEAR(g_layoutStyle.labelColour.blue, 133.0f / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(g_layoutStyle.labelColour.alpha, 1.0f);
  EXPECT_EQ(g_layoutStyle.sLabelFont, "BV_LabelTiny");
  EXPECT_EQ(g_layoutStyle.sSmallLabelFont, "BV_LabelTiny");
}

} // namespace

} // namespace mapwright_tables_test
