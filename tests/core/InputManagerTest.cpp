/*
 * Feeds hand-built key, mouse and input-method reports to an InputManager and checks what it
 * passes on and what state it keeps. The raw key and mouse handlers queue events; processEvents
 * empties the queue, offers each event to the GUI sink and hands it to the target unless the GUI
 * consumed it. The fake GUI and the fake target share one call log, so a test can compare a single
 * ordered list for both. Key and button states advance once per processEvents call, so where a
 * test places that call decides which state it sees.
 */
#include "core/input/InputManager.h"
#include "core/input/InputTarget.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace input_manager_test {

namespace {

// Records every call of both receivers in one log, so order across GUI and target shows.
struct CallLog {
  std::vector<std::string> vecCalls;
};

// The call is logged before the consume flag is returned, so a consumed event still shows in the
// log. Both flags start false, which lets events through to the target unless a test sets them.
class FakeGui : public GuiInputSink {
public:
  explicit FakeGui(CallLog& log) : m_log(log) {}
  bool injectKeyPress(int32_t iKeyCode, uint32_t uCharacter) override {
    m_log.vecCalls.push_back("gui key press " + std::to_string(iKeyCode) + " " + std::to_string(uCharacter));
    return m_bConsumeKeys;
  }
  bool injectKeyRelease(int32_t iKeyCode) override {
    m_log.vecCalls.push_back("gui key release " + std::to_string(iKeyCode));
    return m_bConsumeKeys;
  }
  bool injectMousePress(int32_t iX, int32_t iY, int32_t iButton) override {
    m_log.vecCalls.push_back("gui press " + std::to_string(iX) + "," + std::to_string(iY) + " " +
                             std::to_string(iButton));
    return m_bConsumeMouse;
  }
  bool injectMouseRelease(int32_t, int32_t, int32_t iButton) override {
    m_log.vecCalls.push_back("gui release " + std::to_string(iButton));
    return m_bConsumeMouse;
  }
  bool injectMouseMove(int32_t iX, int32_t iY, int32_t iZ) override {
    m_log.vecCalls.push_back("gui move " + std::to_string(iX) + "," + std::to_string(iY) + "," +
                             std::to_string(iZ));
    return m_bConsumeMouse;
  }
  // Not logged, so focus queries cannot upset the exact call lists that tests compare.
  ImeTextBox* getFocusedEditBox() override { return m_pFocused; }

  bool m_bConsumeKeys = false;
  bool m_bConsumeMouse = false;
  ImeTextBox* m_pFocused = nullptr;

private:
  CallLog& m_log;
};

// Keeps a copy of each event beside its log text, so that tests can check fields the text leaves
// out, such as modifiers, the character and the release flag.
class RecordingTarget : public InputTarget {
public:
  explicit RecordingTarget(CallLog& log) : m_log(log) {}
  bool onKeyPressed(const InputEvent& e) override {
    return record("key pressed " + std::to_string(e.key.iVirtualKey), e);
  }
  bool onKeyReleased(const InputEvent& e) override {
    return record("key released " + std::to_string(e.key.iVirtualKey), e);
  }
  bool onMousePressed(const InputEvent& e) override {
    return record("pressed " + std::to_string(e.button.iButton), e);
  }
  bool onMouseReleased(const InputEvent& e) override {
    return record("released " + std::to_string(e.button.iButton), e);
  }
  bool onMouseWheel(const InputEvent& e) override {
    return record("wheel " + std::to_string(e.wheel.iDelta), e);
  }
  bool onMouseMoved(const InputEvent& e) override {
    // Relative motion comes first, then the cursor position: "moved 3,-2 at 100,50".
    return record("moved " + std::to_string(e.move.iDx) + "," + std::to_string(e.move.iDy) + " at " +
                      std::to_string(e.move.iX) + "," + std::to_string(e.move.iY),
                  e);
  }
  std::vector<InputEvent> m_vecEvents;

private:
  bool record(const std::string& sCall, const InputEvent& event) {
    m_log.vecCalls.push_back(sCall);
    m_vecEvents.push_back(event);
    return true;
  }
  CallLog& m_log;
};

// setCaption leaves the cursor where it was, so a cursor position seen by a test was set through
// setTextCursor. The change counter shows how many times the manager announced new text.
class FakeTextBox : public ImeTextBox {
public:
  size_t getTextCursor() const override { return m_uCursor; }
  std::u32string getTextWithoutFormatting() const override { return m_sText; }
  void setCaption(const std::u32string& sText) override { m_sText = sText; }
  void setTextCursor(size_t uPosition) override { m_uCursor = uPosition; }
  void fireTextChanged() override { ++m_iChanges; }

  std::u32string m_sText;
  size_t m_uCursor = 0;
  int m_iChanges = 0;
};

// The input context is always present here; m_bWindow is the condition a test can take away.
class FakeImeSwitch : public InputMethodSwitch {
public:
  bool hasWindow() const override { return m_bWindow; }
  bool hasInputContext() const override { return true; }
  void cancelComposition() override { m_vecCalls.push_back("cancel"); }
  void setEnabled(bool bEnabled) override { m_vecCalls.push_back(bEnabled ? "on" : "off"); }
  bool m_bWindow = true;
  std::vector<std::string> m_vecCalls;
};

// Takes the virtual key from the same US table the manager offers, so scan code and virtual key
// agree. Tests that need a disagreement overwrite iVirtualKey afterwards.
RawKeyInput key(int iMakeCode, bool bReleased, uint16_t uCharacter = 0, int iModifiers = 0) {
  RawKeyInput input;
  input.iMakeCode = iMakeCode;
  input.iVirtualKey = InputManager::mapScanCodeUs(iMakeCode);
  input.bReleased = bReleased;
  input.uCharacter = uCharacter;
  input.iModifiers = iModifiers;
  return input;
}

// Motion and cursor position are independent inputs: the event's deltas come from the first pair,
// its position from the second.
RawMouseInput motion(int iDx, int iDy, int iX, int iY) {
  RawMouseInput input;
  input.iMotionX = iDx;
  input.iMotionY = iDy;
  input.iCursorX = iX;
  input.iCursorY = iY;
  return input;
}

// Takes a whole flag word, so presses and releases of several buttons can be joined with | into
// one report.
RawMouseInput buttons(uint16_t uFlags) {
  RawMouseInput input;
  input.uButtonFlags = uFlags;
  return input;
}

RawMouseInput wheel(int16_t iDelta) {
  RawMouseInput input;
  input.bWheel = true;
  input.iWheelDelta = iDelta;
  return input;
}

// In decimal these are 17 and 87. The GUI log shows the scan code ("gui key press 17") and the
// target log the virtual key ("key pressed 87").
constexpr int kMakeW = 0x11;
constexpr int kVkW = 0x57;

class InputManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_input.setGui(&m_gui);
    m_input.setTarget(&m_target);
  }

  // Order matters: the log comes first because both fakes hold a reference to it, and the manager
  // comes last so that it is destroyed before the GUI and target it points to.
  CallLog m_log;
  FakeGui m_gui{m_log};
  RecordingTarget m_target{m_log};
  InputManager m_input;
};

TEST_F(InputManagerTest, EventsReachGuiThenTargetInQueueOrder) {
  m_input.onRawKey(key(kMakeW, false, u'w', InputModifier::Shift));
  m_input.onRawMouse(motion(3, -2, 100, 50));
  m_input.onRawMouse(buttons(RawMouseButton::down(0)));
  m_input.onRawMouse(wheel(120));
  m_input.onRawMouse(buttons(RawMouseButton::up(0)));
  m_input.onRawKey(key(kMakeW, true));
  EXPECT_EQ(m_input.getQueuedCount(), 6u);
  m_input.processEvents();
  EXPECT_EQ(m_input.getQueuedCount(), 0u);

  // Six events give twelve calls, GUI before target each time. A wheel turn reaches the GUI as a
  // move with a new z. The first move already carries z 120 although the wheel report was queued
  // after it: the GUI gets the wheel total as it stands at processing, not as it was when the move
  // was queued.
  const std::vector<std::string> expected = {
      "gui key press 17 119", "key pressed 87", "gui move 100,50,120", "moved 3,-2 at 100,50",
      "gui press 100,50 0",   "pressed 0",      "gui move 100,50,120", "wheel 120",
      "gui release 0",        "released 0",     "gui key release 17",  "key released 87",
  };
  EXPECT_EQ(m_log.vecCalls, expected);
  ASSERT_EQ(m_target.m_vecEvents.size(), 6u);
  EXPECT_EQ(m_target.m_vecEvents[0].key.iModifiers, InputModifier::Shift);
  EXPECT_EQ(m_target.m_vecEvents[0].key.uCharacter, uint32_t(u'w'));
  EXPECT_EQ(m_input.m_lastKey.iReleased, 1);
  EXPECT_EQ(m_input.m_lastWheel.iDelta, 120);
}

TEST_F(InputManagerTest, ConsumedEventsStopAtTheGuiButStillCountAsDown) {
  m_gui.m_bConsumeKeys = true;
  m_gui.m_bConsumeMouse = true;
  m_input.onRawKey(key(kMakeW, false));
  m_input.onRawMouse(buttons(RawMouseButton::down(1)));
  m_input.onRawMouse(wheel(-120));
  m_input.processEvents();
  EXPECT_TRUE(m_target.m_vecEvents.empty());
  EXPECT_EQ(m_input.getKeyState(kVkW), InputManager::State_Pressed);
  EXPECT_EQ(m_input.getButtonState(1), InputManager::State_Pressed);
  // One GUI call each for the key, the button and the wheel, and none from the target.
  EXPECT_EQ(m_log.vecCalls.size(), 3u);
}

TEST_F(InputManagerTest, HeldKeyRepeatsReachTheTargetOnce) {
  m_input.onRawKey(key(kMakeW, false));
  m_input.processEvents();
  EXPECT_EQ(m_input.getKeyState(kVkW), InputManager::State_Pressed);
  for (int i = 0; i < 3; ++i) {
    m_input.onRawKey(key(kMakeW, false)); // auto-repeat
    m_input.processEvents();
    EXPECT_EQ(m_input.getKeyState(kVkW), InputManager::State_Held);
  }
  m_input.onRawKey(key(kMakeW, true));
  m_input.processEvents();
  EXPECT_EQ(m_input.getKeyState(kVkW), InputManager::State_Released);
  // A call with an empty queue still counts as a frame: it takes the key from Released to Up.
  m_input.processEvents();
  EXPECT_EQ(m_input.getKeyState(kVkW), InputManager::State_Up);

  // The first press and three repeats make four GUI calls, while the target hears of the press
  // once.
  EXPECT_EQ(std::count(m_log.vecCalls.begin(), m_log.vecCalls.end(), "gui key press 17 0"), 4);
  EXPECT_EQ(std::count(m_log.vecCalls.begin(), m_log.vecCalls.end(), "key pressed 87"), 1);
  EXPECT_EQ(std::count(m_log.vecCalls.begin(), m_log.vecCalls.end(), "key released 87"), 1);
}

TEST_F(InputManagerTest, TapWithinOneFrameLeavesTheStateUp) {
  m_input.onRawKey(key(kMakeW, false));
  m_input.onRawKey(key(kMakeW, true));
  // One report with both flags of a button queues two events, a press and a release.
  m_input.onRawMouse(buttons(RawMouseButton::down(2) | RawMouseButton::up(2)));
  m_input.processEvents();
  EXPECT_EQ(m_input.getKeyState(kVkW), InputManager::State_Up);
  EXPECT_EQ(m_input.getButtonState(2), InputManager::State_Up);
  // The target still receives both key events and both button events, so a quick tap is not lost
  // even though polling the state never shows it.
  EXPECT_EQ(m_target.m_vecEvents.size(), 4u);
}

TEST_F(InputManagerTest, VirtualKeysComeFromTheScanCodeUnlessExtended) {
  RawKeyInput plain = key(kMakeW, false);
  plain.iVirtualKey = 0x41; // the report says A; the scan code says W
  m_input.onRawKey(plain);
  RawKeyInput rightControl;
  rightControl.iMakeCode = 0x1D;
  rightControl.bExtended = true;
  rightControl.iVirtualKey = 0xA3;
  m_input.onRawKey(rightControl);
  RawKeyInput reserved = key(kMakeW, false);
  // A report with virtual key 255 is dropped before the queue, so the count stays at two.
  reserved.iVirtualKey = 255;
  m_input.onRawKey(reserved);
  EXPECT_EQ(m_input.getQueuedCount(), 2u);
  // A mapper result of 300 is dropped as well. The W queued earlier keeps its code, because
  // mapping happens when a report arrives and not in processEvents.
  m_input.setScanCodeMapper([](int32_t) { return 300; });
  m_input.onRawKey(key(kMakeW, false));
  EXPECT_EQ(m_input.getQueuedCount(), 2u);

  m_input.processEvents();
  ASSERT_EQ(m_target.m_vecEvents.size(), 2u);
  EXPECT_EQ(m_target.m_vecEvents[0].key.iVirtualKey, kVkW);
  EXPECT_EQ(m_target.m_vecEvents[0].key.iScanCode, kMakeW);
  EXPECT_EQ(m_target.m_vecEvents[1].key.iVirtualKey, 0xA3);
  // The extended flag adds 0x80 to the scan code: 0x1D becomes 0x9D. The virtual key is taken from
  // the report unchanged.
  EXPECT_EQ(m_target.m_vecEvents[1].key.iScanCode, 0x9D);
}

TEST_F(InputManagerTest, MouseDeltasAreFrameDifferencesFromThePreviousPosition) {
  m_input.onRawMouse(motion(5, 5, 40, 30));
  m_input.onRawMouse(wheel(120)); // one notch away from the user
  m_input.processEvents();
  // The first frame compares with zero: previous minus current.
  EXPECT_EQ(m_input.m_iDx, -40);
  EXPECT_EQ(m_input.m_iDy, -30);
  // The wheel follows the same rule as the position: 0 - 120 = -120.
  EXPECT_EQ(m_input.m_iDz, -120);

  m_input.onRawMouse(motion(-10, 0, 30, 30));
  m_input.processEvents();
  // 40 - 30 = 10, so a move to the left gives a positive difference, opposite in sign to the
  // motion of -10 in the report.
  EXPECT_EQ(m_input.m_iDx, 10);
  EXPECT_EQ(m_input.m_iDy, 0);
  EXPECT_EQ(m_input.m_iDz, 0);
  m_input.onRawMouse(motion(0, 0, 99, 99)); // no motion: nothing queued
  EXPECT_EQ(m_input.getQueuedCount(), 0u);
}

TEST_F(InputManagerTest, AbsoluteDevicesReportDifferencesAfterTheirFirstReport) {
  RawMouseInput absolute;
  absolute.bAbsolute = true;
  absolute.iCursorX = 200;
  absolute.iCursorY = 100;
  m_input.onRawMouse(absolute);
  absolute.iCursorX = 210;
  absolute.iCursorY = 90;
  m_input.onRawMouse(absolute);
  m_input.processEvents();
  ASSERT_EQ(m_target.m_vecEvents.size(), 2u);
  // The first absolute report has no earlier position to compare with, so it is queued with a zero
  // delta instead of a jump of 200.
  EXPECT_EQ(m_target.m_vecEvents[0].move.iDx, 0);
  // 210 - 200 = 10 and 90 - 100 = -10: current minus previous, the reverse of m_iDx.
  EXPECT_EQ(m_target.m_vecEvents[1].move.iDx, 10);
  EXPECT_EQ(m_target.m_vecEvents[1].move.iDy, -10);
  EXPECT_EQ(m_input.m_iX, 210);
}

// Events are sorted by button number, and a button's press comes before its release, whatever
// order the flags were joined in: 0 down, 0 up, 1 down, 4 down.
TEST_F(InputManagerTest, ButtonTransitionsOfOneReportQueueInAscendingOrder) {
  m_input.onRawMouse(buttons(RawMouseButton::down(1) | RawMouseButton::up(0) | RawMouseButton::down(0) |
                             RawMouseButton::down(4)));
  m_input.processEvents();
  ASSERT_EQ(m_target.m_vecEvents.size(), 4u);
  EXPECT_EQ(m_target.m_vecEvents[0].button.iButton, 0);
  EXPECT_EQ(m_target.m_vecEvents[0].button.iReleased, 0);
  EXPECT_EQ(m_target.m_vecEvents[1].button.iReleased, 1);
  EXPECT_EQ(m_target.m_vecEvents[2].button.iButton, 1);
  EXPECT_EQ(m_target.m_vecEvents[3].button.iButton, 4);
  EXPECT_EQ(m_input.getButtonState(4), InputManager::State_Pressed);
  EXPECT_EQ(m_input.getButtonState(0), InputManager::State_Up);
}

TEST_F(InputManagerTest, WithoutGuiOrTargetEventsStillUpdateTheState) {
  m_input.setGui(nullptr);
  m_input.setTarget(nullptr);
  m_input.onRawKey(key(kMakeW, false));
  m_input.onRawMouse(buttons(RawMouseButton::down(3)));
  m_input.processEvents();
  EXPECT_TRUE(m_input.isKeyDown(kVkW));
  EXPECT_TRUE(m_input.isButtonDown(3));
  // The fakes still exist but were detached, so an empty log shows that neither was called.
  EXPECT_TRUE(m_log.vecCalls.empty());
}

TEST_F(InputManagerTest, CompositionReplacesTheTextFromBeforeTheCursor) {
  FakeTextBox box;
  box.m_sText = U"hello world";
  box.m_uCursor = 5;
  m_gui.m_pFocused = &box;
  m_input.onImeText(ImePhase::Start, U"");
  m_input.onImeText(ImePhase::Composition, U"ab");
  m_input.processEvents();
  // The composition starts one character before the cursor, at index 4, and takes the place of the
  // "o": "hell" + "ab" + " world". The cursor lands after the new text, at 4 + 2 = 6.
  EXPECT_EQ(box.m_sText, U"hellab world");
  EXPECT_EQ(box.m_uCursor, 6u);
  m_input.onImeText(ImePhase::Composition, U"abc");
  m_input.onImeText(ImePhase::Result, U"X");
  m_input.processEvents();
  // Each text replaces the one before it from index 4: "abc" replaces "ab", then the result "X"
  // replaces "abc", leaving the cursor at 5.
  EXPECT_EQ(box.m_sText, U"hellX world");
  EXPECT_EQ(box.m_uCursor, 5u);
  // Two compositions and one result; the start announces no change.
  EXPECT_EQ(box.m_iChanges, 3);

  // The composition ended: later text is not applied to the box.
  m_input.onImeText(ImePhase::Composition, U"zz");
  m_input.processEvents();
  EXPECT_EQ(box.m_sText, U"hellX world");

  // A composition whose box lost the focus leaves every box alone.
  FakeTextBox other;
  m_input.onImeText(ImePhase::Start, U"");
  // Processed before the focus moves, so the composition begins on the first box.
  m_input.processEvents();
  m_gui.m_pFocused = &other;
  m_input.onImeText(ImePhase::Composition, U"q");
  m_input.processEvents();
  EXPECT_EQ(other.m_iChanges, 0);
  EXPECT_EQ(box.m_sText, U"hellX world");
}

TEST_F(InputManagerTest, InputMethodFollowsTheEditBoxFocus) {
  FakeImeSwitch imeSwitch;
  m_input.setInputMethodSwitch(&imeSwitch);
  m_input.onKeyFocusChanged(true);
  EXPECT_EQ(m_input.m_bImeActive, 1);
  m_input.onKeyFocusChanged(false);
  EXPECT_EQ(m_input.m_bImeActive, 0);
  m_input.onKeyFocusChanged(false);
  // The first loss of focus cancels the composition and then switches off. The second finds the
  // input method already inactive and switches off without a cancel.
  EXPECT_EQ(imeSwitch.m_vecCalls, (std::vector<std::string>{"on", "cancel", "off", "off"}));
  imeSwitch.m_bWindow = false;
  m_input.onKeyFocusChanged(true);
  EXPECT_EQ(m_input.m_bImeActive, 0);
  // Without a window the switch is not called at all, so the four earlier calls remain the whole
  // list.
  EXPECT_EQ(imeSwitch.m_vecCalls.size(), 4u);
}

TEST(InputManagerSingleton, OneInstanceAtATime) {
  // Created before the manager, so it also captures what the constructor logs.
  LogCapture log;
  {
    InputManager first;
    EXPECT_EQ(g_rigworkInputManager, &first);
    EXPECT_EQ(log.errorCount(), 0u);
  }
  // The destructor clears the global pointer, which lets a later test create its own manager.
  EXPECT_EQ(g_rigworkInputManager, nullptr);
}

TEST(InputScanCodes, UsLayout) {
  // Letter and digit keys have their ASCII codes as virtual keys. Both shift keys, 0x2A and 0x36,
  // give the same 0x10, and a scan code without an entry, such as 0x7F, gives 0.
  const std::pair<int, int> cases[] = {{0x01, 0x1B}, {0x02, '1'},  {0x0B, '0'},  {0x10, 'Q'},  {0x1E, 'A'},
                                       {0x2C, 'Z'},  {0x2A, 0x10}, {0x36, 0x10}, {0x1D, 0x11}, {0x38, 0x12},
                                       {0x39, ' '},  {0x3B, 0x70}, {0x58, 0x7B}, {0x1C, 0x0D}, {0x7F, 0}};
  for (const auto& [iScan, iVirtualKey] : cases)
    EXPECT_EQ(InputManager::mapScanCodeUs(iScan), iVirtualKey) << iScan;
}

} // namespace

} // namespace input_manager_test
