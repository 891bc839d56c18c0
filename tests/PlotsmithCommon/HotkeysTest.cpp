// The tile editor's hotkey table: a key event triggers the hotkey bound to exactly its key and
// modifier set for the rest of the frame, rebinding replaces a binding, and menu captions spell
// each binding.
#include "PlotsmithCommon/Hotkeys.h"

#include <gtest/gtest.h>

namespace {

using plotsmith::Hotkeys;

TEST(Hotkeys, AKeyEventTriggersTheHotkeyOfExactlyItsKeyAndModifiersUntilTheFrameEnds) {
  struct Case {
    int32_t iKey;
    int32_t iModifiers;
    int32_t iTriggered; // the hotkey id, 0 for none
  };
  const Case arrCases[] = {
      {'O', 2, Hotkeys::OpenDataFile},
      {'S', 2, Hotkeys::SaveDataFile},
      {'T', 2, Hotkeys::ToggleSettings},
      {'O', 0, 0},
      {'O', 3, 0} /* Ctrl+Shift+O */,
      {'P', 2, 0},
      {'O', 2 | 8, Hotkeys::OpenDataFile} /* bits above Alt are no modifier */,
  };
  for (const Case& c : arrCases) {
    Hotkeys hotkeys;
    hotkeys.onKeyPressed(c.iKey, c.iModifiers);
    for (uint32_t uId : {Hotkeys::OpenDataFile, Hotkeys::SaveDataFile, Hotkeys::ToggleSettings})
      EXPECT_EQ(hotkeys.get(uId).isPressed(), int32_t(uId) == c.iTriggered) << c.iKey << " " << c.iModifiers;
    hotkeys.endFrame();
    for (uint32_t uId : {Hotkeys::OpenDataFile, Hotkeys::SaveDataFile, Hotkeys::ToggleSettings})
      EXPECT_FALSE(hotkeys.get(uId).isPressed()) << "the next frame";
  }
}

TEST(Hotkeys, BindingsAreSpeltForMenusAndCanBeReplaced) {
  Hotkeys hotkeys;
  EXPECT_EQ(hotkeys.get(Hotkeys::OpenDataFile).toString(), "#B3B4B3(ctrl+O)");
  hotkeys.bind(Hotkeys::OpenDataFile, 0x74, 1 | 4);
  EXPECT_EQ(hotkeys.get(Hotkeys::OpenDataFile).toString(), "#B3B4B3(shift+alt+F5)");
  hotkeys.onKeyPressed('O', 2);
  EXPECT_FALSE(hotkeys.get(Hotkeys::OpenDataFile).isPressed()) << "the old binding is gone";
  hotkeys.onKeyPressed(0x74, 5);
  EXPECT_TRUE(hotkeys.get(Hotkeys::OpenDataFile).isPressed());
  EXPECT_EQ(hotkeys.get(99).toString(), "") << "no binding";
  EXPECT_FALSE(hotkeys.get(99).isPressed());
}

} // namespace
