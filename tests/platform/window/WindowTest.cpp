// The window under SDL's offscreen driver: creation, and the messages it turns into input
// records, size and focus reports. SDL events are queued by hand, as the platform would.
#include "platform/window/Window.h"
#include "core/input/InputManager.h"
#include "core/input/InputTarget.h"
#include "platform/window/KeyTranslation.h"
#include "platform/window/internal/SdlWindow.h"
#include "support/LogCapture.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace window_test {

namespace {

class RecordingTarget final : public InputTarget {
public:
  std::vector<InputEvent> vecKeys, vecButtons, vecWheels, vecMoves;
  bool onKeyPressed(const InputEvent& event) override {
    vecKeys.push_back(event);
    return true;
  }
  bool onKeyReleased(const InputEvent& event) override {
    vecKeys.push_back(event);
    return true;
  }
  bool onMousePressed(const InputEvent& event) override {
    vecButtons.push_back(event);
    return true;
  }
  bool onMouseReleased(const InputEvent& event) override {
    vecButtons.push_back(event);
    return true;
  }
  bool onMouseWheel(const InputEvent& event) override {
    vecWheels.push_back(event);
    return true;
  }
  bool onMouseMoved(const InputEvent& event) override {
    vecMoves.push_back(event);
    return true;
  }
};

class RecordingListener final : public platform::WindowListener {
public:
  std::vector<std::pair<uint32_t, uint32_t>> vecSizes;
  std::vector<bool> vecFocus;
  int iClosed = 0;
  void onWindowResized(uint32_t uWidth, uint32_t uHeight) override { vecSizes.emplace_back(uWidth, uHeight); }
  void onWindowFocusChanged(bool bActive) override { vecFocus.push_back(bActive); }
  void onWindowClosed() override { ++iClosed; }
};

// An edit box with the focus, as the GUI hands it to the input manager for compositions.
class FakeTextBox final : public ImeTextBox {
public:
  std::u32string sText;
  size_t uCursor = 0;
  size_t getTextCursor() const override { return uCursor; }
  std::u32string getTextWithoutFormatting() const override { return sText; }
  void setCaption(const std::u32string& sCaption) override { sText = sCaption; }
  void setTextCursor(size_t uPosition) override { uCursor = uPosition; }
  void fireTextChanged() override {}
};

class FakeGui final : public GuiInputSink {
public:
  FakeTextBox box;
  // Typed characters go into the box at its cursor.
  bool injectKeyPress(int32_t, uint32_t uCharacter) override {
    if (uCharacter < 0x20) return false;
    box.sText.insert(box.uCursor++, 1, char32_t(uCharacter));
    return true;
  }
  bool injectKeyRelease(int32_t) override { return false; }
  bool injectMousePress(int32_t, int32_t, int32_t) override { return false; }
  bool injectMouseRelease(int32_t, int32_t, int32_t) override { return false; }
  bool injectMouseMove(int32_t, int32_t, int32_t) override { return false; }
  ImeTextBox* getFocusedEditBox() override { return &box; }
};

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::WindowDesc desc;
    desc.bHidden = true;
    std::string sError;
    m_pWindow = platform::Window::create(desc, &sError);
    ASSERT_TRUE(m_pWindow) << sError;
    m_uWindowId = SDL_GetWindowID(platform::sdlWindowOf(*m_pWindow));
    m_pWindow->setInputManager(&m_input);
    m_pWindow->setListener(&m_listener);
    m_input.setTarget(&m_target);
    m_pWindow->pumpMessages();
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    m_pWindow->pumpMessages();
    m_listener.vecFocus.clear();
  }

  void pushWindowEvent(uint8_t uEvent, int32_t iData1 = 0, int32_t iData2 = 0) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = m_uWindowId;
    event.window.event = uEvent;
    event.window.data1 = iData1;
    event.window.data2 = iData2;
    SDL_PushEvent(&event);
  }

  void pushKey(bool bDown, SDL_Scancode eScan, SDL_Keycode iSym = 0, uint16_t uMod = 0) {
    SDL_Event event{};
    event.type = bDown ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = m_uWindowId;
    event.key.state = bDown ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = eScan;
    event.key.keysym.sym = iSym;
    event.key.keysym.mod = uMod;
    SDL_PushEvent(&event);
  }

  void pushText(uint32_t uType, const char* pUtf8) {
    SDL_Event event{};
    event.type = uType;
    if (uType == SDL_TEXTINPUT) {
      event.text.windowID = m_uWindowId;
      std::strncpy(event.text.text, pUtf8, sizeof(event.text.text) - 1);
    } else {
      event.edit.windowID = m_uWindowId;
      std::strncpy(event.edit.text, pUtf8, sizeof(event.edit.text) - 1);
    }
    SDL_PushEvent(&event);
  }

  // Pumps and drains: what reached the target this frame.
  void frame() {
    m_pWindow->pumpMessages();
    m_input.processEvents();
  }

  LogCapture m_log;
  InputManager m_input;
  RecordingTarget m_target;
  RecordingListener m_listener;
  std::unique_ptr<platform::Window> m_pWindow;
  uint32_t m_uWindowId = 0;
};

TEST_F(WindowTest, CreatesTheGameWindow) {
  uint32_t uWidth = 0, uHeight = 0;
  m_pWindow->getClientSize(uWidth, uHeight);
  EXPECT_EQ(uWidth, 1280u);
  EXPECT_EQ(uHeight, 720u);
  EXPECT_STREQ(SDL_GetWindowTitle(platform::sdlWindowOf(*m_pWindow)), "Boltvale");
  EXPECT_FALSE(m_pWindow->isFullscreen());
  // The input method starts switched off and follows the switch.
  EXPECT_FALSE(m_pWindow->hasInputContext());
  m_pWindow->setEnabled(true);
  EXPECT_TRUE(m_pWindow->hasInputContext());
  m_pWindow->setEnabled(false);
  EXPECT_FALSE(m_pWindow->hasInputContext());
}

TEST(KeyTranslationTest, MapsPhysicalKeysToSetOneAndVirtualKeys) {
  struct Case {
    SDL_Scancode eScan;
    int32_t iMake;
    bool bExtended;
    int32_t iVirtualKey;
  };
  const Case arrCases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01, false, 0x1B}, {SDL_SCANCODE_A, 0x1E, false, 'A'},
      {SDL_SCANCODE_W, 0x11, false, 'W'},       {SDL_SCANCODE_1, 0x02, false, '1'},
      {SDL_SCANCODE_0, 0x0B, false, '0'},       {SDL_SCANCODE_SPACE, 0x39, false, 0x20},
      {SDL_SCANCODE_LSHIFT, 0x2A, false, 0x10}, {SDL_SCANCODE_RSHIFT, 0x36, false, 0x10},
      {SDL_SCANCODE_LCTRL, 0x1D, false, 0x11},  {SDL_SCANCODE_RCTRL, 0x1D, true, 0x11},
      {SDL_SCANCODE_LALT, 0x38, false, 0x12},   {SDL_SCANCODE_RALT, 0x38, true, 0x12},
      {SDL_SCANCODE_F1, 0x3B, false, 0x70},     {SDL_SCANCODE_F4, 0x3E, false, 0x73},
      {SDL_SCANCODE_F12, 0x58, false, 0x7B},    {SDL_SCANCODE_UP, 0x48, true, 0x26},
      {SDL_SCANCODE_LEFT, 0x4B, true, 0x25},    {SDL_SCANCODE_DELETE, 0x53, true, 0x2E},
      {SDL_SCANCODE_KP_8, 0x48, false, 0x68},   {SDL_SCANCODE_KP_ENTER, 0x1C, true, 0x0D},
      {SDL_SCANCODE_RETURN, 0x1C, false, 0x0D}, {SDL_SCANCODE_GRAVE, 0x29, false, 0xC0},
      {SDL_SCANCODE_SLASH, 0x35, false, 0xBF},  {SDL_SCANCODE_KP_DIVIDE, 0x35, true, 0x6F},
      {SDL_SCANCODE_LGUI, 0x5B, true, 0x5B},    {SDL_SCANCODE_PAUSE, 0x45, true, 0x13},
  };
  for (const Case& c : arrCases) {
    const platform::EngineKey key = platform::translateKey(c.eScan);
    EXPECT_EQ(key.iMakeCode, c.iMake) << SDL_GetScancodeName(c.eScan);
    EXPECT_EQ(key.bExtended, c.bExtended) << SDL_GetScancodeName(c.eScan);
    EXPECT_EQ(key.iVirtualKey, c.iVirtualKey) << SDL_GetScancodeName(c.eScan);
    // Plain keys must agree with the input manager's own scan-code mapping (which gives the
    // keypad its navigation keys, as the platform's mapping does).
    if (!c.bExtended && c.eScan != SDL_SCANCODE_KP_8) {
      EXPECT_EQ(InputManager::mapScanCodeUs(c.iMake), c.iVirtualKey) << SDL_GetScancodeName(c.eScan);
    }
  }
  EXPECT_EQ(platform::translateKey(SDL_SCANCODE_UNKNOWN).iMakeCode, 0);
  EXPECT_EQ(platform::translateKey(-5).iMakeCode, 0);
  EXPECT_EQ(platform::translateKey(100000).iMakeCode, 0);
  EXPECT_EQ(platform::characterForKey('a', true, false), 'A');
  EXPECT_EQ(platform::characterForKey('a', true, true), 'a');
  EXPECT_EQ(platform::characterForKey('2', true, false), '@');
  EXPECT_EQ(platform::characterForKey(SDLK_UP, false, false), 0);
}

TEST_F(WindowTest, KeysBecomeEngineKeyEvents) {
  pushKey(true, SDL_SCANCODE_A, 'a', KMOD_LSHIFT);
  pushKey(true, SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL);
  frame();
  ASSERT_EQ(m_target.vecKeys.size(), 2u);
  const KeyEventData& a = m_target.vecKeys[0].key;
  EXPECT_EQ(a.iReleased, 0);
  EXPECT_EQ(a.iVirtualKey, 'A');
  EXPECT_EQ(a.iScanCode, 0x1E);
  EXPECT_EQ(a.uCharacter, uint32_t('A')); // text input off: the US layout types it
  EXPECT_EQ(a.iModifiers, InputModifier::Shift);
  const KeyEventData& ctrl = m_target.vecKeys[1].key;
  EXPECT_EQ(ctrl.iVirtualKey, 0x11);
  EXPECT_EQ(ctrl.iScanCode, 0x1D + 0x80);
  EXPECT_EQ(ctrl.iModifiers, InputModifier::Control);
  EXPECT_EQ(m_input.getKeyState('A'), InputManager::State_Pressed);

  pushKey(false, SDL_SCANCODE_A, 'a');
  frame();
  EXPECT_EQ(m_target.vecKeys.back().key.iReleased, 1);
  EXPECT_EQ(m_input.getKeyState('A'), InputManager::State_Released);
}

TEST_F(WindowTest, TypedTextMergesIntoItsKeyAndCompositionsBecomePhases) {
  m_pWindow->setEnabled(true);
  pushKey(true, SDL_SCANCODE_E, 'e');
  pushText(SDL_TEXTINPUT, "\xC3\xA9"); // é
  pushKey(true, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  frame();
  ASSERT_EQ(m_target.vecKeys.size(), 2u);
  EXPECT_EQ(m_target.vecKeys[0].key.uCharacter, 0xE9u);
  EXPECT_EQ(m_target.vecKeys[1].key.uCharacter, uint32_t('\b'));

  // A composition: start, text, result. Through the input manager the composed text replaces
  // itself in the focused box until the result takes its place.
  FakeGui gui;
  m_input.setGui(&gui);
  pushText(SDL_TEXTEDITING, "ni");
  pushText(SDL_TEXTEDITING, "nih");
  m_pWindow->pumpMessages();
  EXPECT_EQ(m_input.getQueuedCount(), 3u); // start and two compositions
  m_input.processEvents();
  EXPECT_EQ(gui.box.sText, U"nih");
  pushText(SDL_TEXTINPUT, "\xE4\xBD\xA0"); // 你
  frame();
  EXPECT_EQ(gui.box.sText, U"\u4F60");
  EXPECT_EQ(gui.box.uCursor, 1u);
  // A key that opens a composition types its letter, which the composition then takes over; a
  // composition given up ends with an empty result and leaves the earlier text alone.
  pushKey(true, SDL_SCANCODE_X, 'x');
  pushText(SDL_TEXTEDITING, "x");
  m_pWindow->pumpMessages();
  m_input.processEvents();
  EXPECT_EQ(gui.box.sText, U"\u4F60x");
  pushText(SDL_TEXTEDITING, "");
  frame();
  EXPECT_EQ(gui.box.sText, U"\u4F60");
  m_input.setGui(nullptr);
  m_pWindow->setEnabled(false);
}

TEST_F(WindowTest, MouseMotionButtonsAndWheel) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = m_uWindowId;
  motion.motion.x = 100;
  motion.motion.y = 50;
  motion.motion.xrel = 4;
  motion.motion.yrel = -3;
  SDL_PushEvent(&motion);
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.windowID = m_uWindowId;
  button.button.button = SDL_BUTTON_RIGHT;
  SDL_PushEvent(&button);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.windowID = m_uWindowId;
  wheel.wheel.y = 1;
  SDL_PushEvent(&wheel);
  frame();
  ASSERT_EQ(m_target.vecMoves.size(), 1u);
  EXPECT_EQ(m_target.vecMoves[0].move.iDx, 4);
  EXPECT_EQ(m_target.vecMoves[0].move.iDy, -3);
  EXPECT_EQ(m_target.vecMoves[0].move.iX, 100);
  EXPECT_EQ(m_target.vecMoves[0].move.iY, 50);
  ASSERT_EQ(m_target.vecButtons.size(), 1u);
  EXPECT_EQ(m_target.vecButtons[0].button.iButton, 1);
  EXPECT_EQ(m_target.vecButtons[0].button.iReleased, 0);
  ASSERT_EQ(m_target.vecWheels.size(), 1u);
  EXPECT_EQ(m_target.vecWheels[0].wheel.iDelta, 120);
  EXPECT_EQ(m_input.m_iDz, -120);
}

TEST_F(WindowTest, ResizeFocusAndClose) {
  pushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600);
  pushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 600); // minimised: no report
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_TRUE(m_pWindow->pumpMessages());
  ASSERT_EQ(m_listener.vecSizes.size(), 1u);
  EXPECT_EQ(m_listener.vecSizes[0], (std::pair<uint32_t, uint32_t>{800, 600}));
  ASSERT_EQ(m_listener.vecFocus.size(), 1u);
  EXPECT_FALSE(m_listener.vecFocus[0]);
  EXPECT_FALSE(m_pWindow->hasFocus());

  // Without the focus, input is dropped.
  pushKey(true, SDL_SCANCODE_B, 'b');
  frame();
  EXPECT_TRUE(m_target.vecKeys.empty());

  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  EXPECT_FALSE(m_pWindow->pumpMessages());
  EXPECT_EQ(m_listener.vecFocus.size(), 2u);
  EXPECT_EQ(m_listener.iClosed, 1);
  EXPECT_TRUE(m_pWindow->isQuitRequested());
}

// Shift pressed while another window had the focus, then a click into this one: Shift is held
// here too, and the letter pressed next comes with it.
TEST_F(WindowTest, ModifiersAlreadyHeldAsTheFocusComesAreHeld) {
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  frame();
  SDL_SetModState(SDL_Keymod(KMOD_LSHIFT | KMOD_RCTRL));
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  frame();
  SDL_SetModState(KMOD_NONE);
  EXPECT_TRUE(m_input.isKeyDown(0x10)) << "Shift";
  EXPECT_TRUE(m_input.isKeyDown(0x11)) << "Control";
  EXPECT_FALSE(m_input.isKeyDown(0x12)) << "Alt";
  ASSERT_EQ(m_target.vecKeys.size(), 2u);
  EXPECT_EQ(m_target.vecKeys[0].key.iScanCode, 0x2A);
  EXPECT_EQ(m_target.vecKeys[1].key.iScanCode, 0x1D + 0x80); // the right one
  EXPECT_EQ(m_target.vecKeys[1].key.iModifiers, InputModifier::Shift | InputModifier::Control);

  pushKey(true, SDL_SCANCODE_S, 's', KMOD_LSHIFT | KMOD_RCTRL);
  frame();
  EXPECT_TRUE(m_input.isKeyDown(0x10) && m_input.isKeyDown(0x11) && m_input.isKeyDown('S'));

  // Nothing held: the focus brings no keys.
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  m_target.vecKeys.clear();
  frame();
  EXPECT_TRUE(m_target.vecKeys.empty());
}

TEST_F(WindowTest, PostedQuitEndsThePumpAfterPendingInput) {
  pushKey(true, SDL_SCANCODE_C, 'c');
  m_pWindow->postQuit();
  EXPECT_FALSE(m_pWindow->pumpMessages());
  m_input.processEvents();
  EXPECT_EQ(m_target.vecKeys.size(), 1u);
  EXPECT_TRUE(m_pWindow->isQuitRequested());
}

TEST_F(WindowTest, CursorClipAndVisibility) {
  const platform::CursorRect rect{10, 10, 200, 100};
  m_pWindow->setCursorClip(&rect);
  m_pWindow->setCursorClip(nullptr);
  EXPECT_FALSE(m_pWindow->isCursorClipped());
  m_pWindow->setCursorVisible(false);
  m_pWindow->setCursorVisible(true);
  // Offscreen has no display: the box goes to stderr instead of blocking.
  platform::showMessageBox("Fatal Error", "test message", platform::MessageBoxKind::Error, m_pWindow.get());
}

} // namespace

} // namespace window_test
