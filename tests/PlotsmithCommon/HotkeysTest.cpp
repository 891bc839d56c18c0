// The tile editor's hotkey table: every key shortcut fires its own action and no other, only with
// exactly its modifiers, once in the frame of the press, and only while its gates hold; the wheel
// bindings get whole notches; menus spell each binding.
#include "PlotsmithCommon/Hotkeys.h"
#include "core/input/InputManager.h"
#include "core/input/KeyCodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace hotkeys_test {

namespace {

using plotsmith::Hotkeys;

struct Shortcut {
  int32_t iId;
  uint32_t uKey;
  uint32_t uModifiers; // 1 shift, 2 ctrl, 4 alt
  bool bNeedsNoKeyFocus;
};

// Every key shortcut of the editor, with the gates its action is given.
const Shortcut kShortcuts[] = {
    {0, 0x46, 0, false},  {1, 0x46, 1, false},  {6, 0x2E, 0, false},  {8, 0x4E, 2, true},
    {9, 0x53, 2, false},  {10, 0x53, 3, true},  {11, 0x4F, 2, true},  {13, 0x20, 0, true},
    {14, 0x51, 0, false}, {15, 0x57, 0, false}, {16, 0x45, 0, false}, {17, 0x31, 0, false},
    {18, 0x32, 0, false}, {19, 0x33, 0, false}, {20, 0x34, 0, false}, {21, 0x35, 0, false},
    {28, 0x49, 0, true},  {31, 0x47, 0, true},  {32, 0x47, 1, true},  {33, 0x53, 0, false},
    {34, 0x58, 0, true},  {40, 0x43, 0, true},  {41, 0x47, 2, true},  {42, 0x47, 3, true},
    {43, 0x47, 7, true},  {44, 0x48, 2, true},  {45, 0x48, 3, true},  {46, 0x43, 2, true},
    {47, 0x56, 2, true},  {48, 0x56, 3, true},  {49, 0x54, 2, true},  {50, 0x51, 2, true},
    {51, 0x57, 2, true},  {52, 0x45, 2, true},  {53, 0x52, 2, true},  {54, 0x52, 3, true},
    {55, 0x55, 0, true},  {56, 0x55, 1, true},  {57, 0x55, 5, true},  {58, 0x55, 7, true},
    {59, 0x43, 1, true},  {61, 0x4F, 1, true},  {62, 0x48, 0, true},
};

class HotkeyTable : public testing::Test {
protected:
  void SetUp() override {
    m_keys.setInput(&m_input);
    for (const Shortcut& s : kShortcuts)
      if (s.iId != 13 && s.iId != 31) // polled by the core, never given an action
        m_keys.setAction(
            s.iId, [this, id = s.iId] { m_vecFired.push_back(id); }, s.bNeedsNoKeyFocus);
    for (int32_t iId : {2, 3, 4, 5})
      m_keys.setWheelAction(
          iId,
          [this, iId](int32_t iSteps, int32_t iDelta) {
            m_vecWheel.push_back({iId, iSteps, iDelta});
          },
          iId == 2 || iId == 3);
  }
  // The key down this frame (state 1) with the modifier keys held.
  void press(uint32_t uKey, uint32_t uModifiers) {
    std::fill(std::begin(m_input.m_arrKeyStates), std::end(m_input.m_arrKeyStates), 0);
    std::fill(std::begin(m_input.m_arrKeyDown), std::end(m_input.m_arrKeyDown), 0);
    m_input.m_arrKeyDown[VirtualKey::Shift] = (uModifiers & 1) ? 1 : 0;
    m_input.m_arrKeyDown[VirtualKey::Control] = (uModifiers & 2) ? 1 : 0;
    m_input.m_arrKeyDown[VirtualKey::Menu] = (uModifiers & 4) ? 1 : 0;
    m_input.m_arrKeyStates[uKey] = InputManager::State_Pressed;
    m_input.m_arrKeyDown[uKey] = 1;
  }
  struct Wheel {
    int32_t iId, iSteps, iDelta;
    bool operator==(const Wheel&) const = default;
  };
  InputManager m_input;
  Hotkeys m_keys;
  std::vector<int32_t> m_vecFired;
  std::vector<Wheel> m_vecWheel;
};

TEST_F(HotkeyTable, EveryShortcutFiresItsOwnActionOnlyWithExactlyItsModifiers) {
  for (const Shortcut& s : kShortcuts) {
    for (bool bEvent : {false, true}) {
      m_vecFired.clear();
      if (bEvent) {
        // A tap reported by the window's key event (down and up within the frame).
        press(0, 0);
        m_keys.onKeyPressed(int32_t(s.uKey), int32_t(s.uModifiers));
      } else {
        press(s.uKey, s.uModifiers);
      }
      m_keys.update(true, true);
      m_keys.endFrame();
      const std::vector<int32_t> expected =
          s.iId == 13 || s.iId == 31 ? std::vector<int32_t>{} : std::vector<int32_t>{s.iId};
      EXPECT_EQ(m_vecFired, expected) << "id " << s.iId << (bEvent ? " by event" : " by state");
      if (bEvent) {
        EXPECT_FALSE(m_keys.isTriggered(s.iId, true, true)) << "the frame is over";
      }
    }
    // The polled bindings are triggered all the same.
    press(s.uKey, s.uModifiers);
    EXPECT_TRUE(m_keys.isTriggered(s.iId, true, true)) << s.iId;
  }
  // Ctrl+Shift+S is only save-as; with modifier bits above Alt it is still save-as.
  m_vecFired.clear();
  press(0, 0);
  m_keys.onKeyPressed(0x53, 3 | 8);
  m_keys.update(true, true);
  EXPECT_EQ(m_vecFired, std::vector<int32_t>{10});
  EXPECT_FALSE(m_keys.isTriggered(99, true, true)) << "no such binding";
}

TEST_F(HotkeyTable, AHeldKeyFiresOnceInTheFrameOfItsPress) {
  press('S', 0);
  m_keys.update(true, true);
  m_input.m_arrKeyStates['S'] = InputManager::State_Held;
  for (int i = 0; i < 5; ++i)
    m_keys.update(true, true);
  EXPECT_EQ(m_vecFired, std::vector<int32_t>{33});
}

// Gate A: the view has the input; gate B: no widget holds the key focus.
TEST_F(HotkeyTable, TheGatesDecideWhichShortcutsFire) {
  struct Case {
    const char* szWhere;
    bool bViewInput, bNoKeyFocus;
    bool bSaveFires, bNewFires;
  };
  const Case cases[] = {
      {"over the view, no focus", true, true, true, true},
      {"the mouse over a window", false, true, false, false},
      {"key focus in a text box", false, false, false, false},
      {"key focus on a button, mouse over the view", true, false, true, false},
  };
  for (const Case& c : cases) {
    for (const auto& [uKey, iId, bFires] :
         {std::tuple{0x53u, 9, c.bSaveFires}, std::tuple{0x4Eu, 8, c.bNewFires}}) {
      m_vecFired.clear();
      press(uKey, 2);
      m_keys.update(c.bViewInput, c.bNoKeyFocus);
      EXPECT_EQ(m_vecFired, bFires ? std::vector<int32_t>{iId} : std::vector<int32_t>{})
          << c.szWhere << " " << iId;
    }
  }
}

TEST_F(HotkeyTable, WheelBindingsGetWholeNotchesWithTheirModifiers) {
  press(0, 0);
  m_input.m_iDz = 240; // two notches towards the user
  m_input.m_lastWheel = {-240, 0};
  m_keys.update(true, true);
  EXPECT_EQ(m_vecWheel, (std::vector<Wheel>{{2, -2, -240}, {3, -2, -240}, {5, -2, -240}}));
  m_vecWheel.clear();
  m_input.m_iDz = -60; // half a notch away: no whole notch, the raw delta still given
  m_input.m_lastWheel = {60, 2};
  m_keys.update(true, true);
  EXPECT_EQ(m_vecWheel, (std::vector<Wheel>{{4, 0, 60}}));
  m_vecWheel.clear();
  m_input.m_lastWheel = {-120, 0};
  m_input.m_iDz = 120;
  m_keys.update(true, false); // a widget has the key focus: the bindings that need none are quiet
  EXPECT_EQ(m_vecWheel, (std::vector<Wheel>{{5, -1, -120}}));
  m_vecWheel.clear();
  m_input.m_iDz = 0;
  m_keys.update(true, true);
  EXPECT_TRUE(m_vecWheel.empty()) << "no movement";
}

TEST(Hotkeys, MenusSpellEachBindingInGrey) {
  Hotkeys keys;
  EXPECT_EQ(keys.getHotkeyText(58), "#BBBBBB(ctrl+shift+alt+u)");
  EXPECT_EQ(keys.getHotkeyText(10), "#BBBBBB(ctrl+shift+s)");
  EXPECT_EQ(keys.getHotkeyText(9), "#BBBBBB(ctrl+s)");
  EXPECT_EQ(keys.getHotkeyText(61), "#BBBBBB(shift+o)");
  EXPECT_EQ(keys.getHotkeyText(13), "#BBBBBB(space)");
  // Delete is named by its place, the keypad's key.
  EXPECT_EQ(keys.getHotkeyText(6), "#BBBBBB(keypad .)");
  EXPECT_EQ(keys.getHotkeyText(7), "") << "no such binding";
  EXPECT_EQ(keys.get(9).toString(), "#BBBBBB(ctrl+s)");
}

} // namespace

} // namespace hotkeys_test
