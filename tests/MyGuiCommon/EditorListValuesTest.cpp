// Stepping through an edit box's value list with Shift: separators are skipped and the ends wrap.
#include "MyGuiCommon/EditorListValues.h"

#include <gtest/gtest.h>

namespace editor_list_values_test {

namespace {

TEST(EditorListValuesTest, ShiftSteppingSkipsSeparatorsAndWraps) {
  EXPECT_EQ(g_sListSeparator, "#seperator#");
  EXPECT_EQ(g_sListSeparator.size(), 11u);
  const std::vector<std::string> vecValues = {"Low",  "Mid", g_sListSeparator, g_sListSeparator,
                                              "High", "Max"};
  struct Row {
    int iCurrent;
    bool bForward;
    int iExpected;
  };
  const Row kRows[] = {
      {1, true, 4},  // from the value before the separators to the one after them
      {4, false, 1}, // and back
      {5, true, 0},  // forward from the last value wraps to the first
      {0, false, 5}, // backward from the first wraps to the last
      {0, true, 1},  {-1, true, 0}, {6, false, 5}, // outside the list: from its ends
      {2, true, 4},                                // from a separator itself to the next value
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(::testing::Message() << row.iCurrent << (row.bForward ? " forward" : " back"));
    EXPECT_EQ(stepListValue(vecValues, row.iCurrent, row.bForward), row.iExpected);
  }
  EXPECT_EQ(stepListValue({}, 0, true), -1);
  EXPECT_EQ(stepListValue({g_sListSeparator}, 0, true), -1);
  EXPECT_EQ(g_sGizmoRingTexture, "$GAME_DATA/Gui/Editor/ed_gizmo_ring.png");
}

} // namespace

} // namespace editor_list_values_test
