// The world editor's key bindings: every binding of the table has its action, fires in the frame
// its key went down with exactly its modifiers (so undo and redo never fire together), over the
// menus too, never while an edit box has the keys; and the hints name the keys as they are held.
#include "MapwrightCommon/MapwrightInterface.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mapwright_hotkeys_test {

namespace {

using namespace mw;

TEST(MapwrightHotkeys, EachBindingFiresWithExactlyItsModifiersAndNeverWhileAnEditBoxHasTheKeys) {
  InputManager input;
  HotkeyTable table;
  std::vector<int32_t> vecFired;
  const int32_t arrIds[] = {hotkey::TilePicker, hotkey::TileGrab,   hotkey::Erasor, hotkey::Brush,
                            hotkey::Rotator,    hotkey::CornerTool, hotkey::Undo,   hotkey::Redo,
                            hotkey::NewWorld,   hotkey::Save,       hotkey::SaveAs, hotkey::OpenWorld};
  for (int32_t iId : arrIds)
    table.bind(iId, [&vecFired, iId](const InputManager&, bool) { vecFired.push_back(iId); });
  // A binding the table does not hold changes nothing.
  table.bind(11, [&vecFired](const InputManager&, bool) { vecFired.push_back(11); });
  EXPECT_EQ(table.find(11), nullptr);

  struct Case {
    const char* szName;
    int iKey;
    bool bShift, bCtrl, bAlt;
    bool bMouseFree, bKeyboardFree;
    std::vector<int32_t> vecExpected;
  };
  const Case arrCases[] = {
      {"I picks the Tile Picker", 'I', false, false, false, true, true, {hotkey::TilePicker}},
      {"C picks Tile Grab", 'C', false, false, false, true, true, {hotkey::TileGrab}},
      {"E picks the Erasor", 'E', false, false, false, true, true, {hotkey::Erasor}},
      {"B picks the Brush, over the menus too", 'B', false, false, false, false, true, {hotkey::Brush}},
      {"R picks the Rotator", 'R', false, false, false, true, true, {hotkey::Rotator}},
      {"G picks the Corner Tool", 'G', false, false, false, true, true, {hotkey::CornerTool}},
      {"Ctrl+Z undoes only", 'Z', false, true, false, true, true, {hotkey::Undo}},
      {"Ctrl+Shift+Z redoes only", 'Z', true, true, false, true, true, {hotkey::Redo}},
      {"Ctrl+Alt+Z does neither", 'Z', false, true, true, true, true, {}},
      {"Ctrl+N opens the create-world window", 'N', false, true, false, true, true, {hotkey::NewWorld}},
      {"Ctrl+S saves", 'S', false, true, false, true, true, {hotkey::Save}},
      {"Ctrl+Shift+S asks for a name", 'S', true, true, false, true, true, {hotkey::SaveAs}},
      {"Ctrl+O shows the world list", 'O', false, true, false, true, true, {hotkey::OpenWorld}},
      {"B with Shift is no binding", 'B', true, false, false, true, true, {}},
      {"nothing while an edit box has the keys", 'S', false, true, false, true, false, {}},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    for (int i = 0; i < InputManager::kKeyCount; ++i) {
      input.m_arrKeyDown[i] = 0;
      input.m_arrKeyStates[i] = InputManager::State_Up;
    }
    input.m_arrKeyDown[VirtualKey::Shift] = c.bShift ? 1 : 0;
    input.m_arrKeyDown[VirtualKey::Control] = c.bCtrl ? 1 : 0;
    input.m_arrKeyDown[VirtualKey::Menu] = c.bAlt ? 1 : 0;
    input.m_arrKeyDown[c.iKey] = 1;
    input.m_arrKeyStates[c.iKey] = InputManager::State_Pressed;
    vecFired.clear();
    table.dispatch(input, c.bMouseFree, c.bKeyboardFree);
    EXPECT_EQ(vecFired, c.vecExpected);
    // Held from an earlier frame, the key fires nothing.
    input.m_arrKeyStates[c.iKey] = InputManager::State_Held;
    vecFired.clear();
    table.dispatch(input, c.bMouseFree, c.bKeyboardFree);
    EXPECT_TRUE(vecFired.empty());
  }
  EXPECT_EQ(table.getHint(hotkey::Redo), "#696967(ctrl+shift+z)");
  EXPECT_EQ(table.getHint(hotkey::TilePicker), "#696967(i)");
  EXPECT_EQ(table.getHint(11), "");
}

} // namespace

} // namespace mapwright_hotkeys_test
