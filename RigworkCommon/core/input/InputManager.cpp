/*
 * Input passes through here in two stages. The report functions only append events, though the
 * mouse position and wheel total move on at once; processEvents later dispatches the queue, and
 * that is when the key and button down flags change. After the queue is empty, those flags are
 * compared with the previous frame's to give the pressed, held and released states. Input-method
 * text shares the queue, so it edits the focused box in order with the keys around it.
 */
#include "core/input/InputManager.h"

#include "core/Assert.h"
#include "core/input/InputTarget.h"

#include <iterator>

// Set by the constructor and cleared by the destructor, so it is null whenever no manager exists;
// it owns nothing.
InputManager* g_rigworkInputManager = nullptr;

bool InputTarget::onKeyPressed(const InputEvent&) { return false; }
bool InputTarget::onKeyReleased(const InputEvent&) { return false; }
bool InputTarget::onMousePressed(const InputEvent&) { return false; }
bool InputTarget::onMouseReleased(const InputEvent&) { return false; }
bool InputTarget::onMouseWheel(const InputEvent&) { return false; }
bool InputTarget::onMouseMoved(const InputEvent&) { return false; }

namespace {

// Set-1 make codes 0x00-0x58 to virtual keys on the US layout, as the platform maps scan codes
// without telling left from right (both Shift keys give 0x10). The keypad gives its navigation
// keys.
constexpr uint8_t kUsScanToVirtualKey[] = {
    0x00, 0x1B, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0xBD, 0xBB, 0x08, 0x09, // 0x00
    0x51, 0x57, 0x45, 0x52, 0x54, 0x59, 0x55, 0x49, 0x4F, 0x50, 0xDB, 0xDD, 0x0D, 0x11, 0x41, 0x53, // 0x10
    0x44, 0x46, 0x47, 0x48, 0x4A, 0x4B, 0x4C, 0xBA, 0xDE, 0xC0, 0x10, 0xDC, 0x5A, 0x58, 0x43, 0x56, // 0x20
    0x42, 0x4E, 0x4D, 0xBC, 0xBE, 0xBF, 0x10, 0x6A, 0x12, 0x20, 0x14, 0x70, 0x71, 0x72, 0x73, 0x74, // 0x30
    0x75, 0x76, 0x77, 0x78, 0x79, 0x90, 0x91, 0x24, 0x26, 0x21, 0x6D, 0x25, 0x0C, 0x27, 0x6B, 0x23, // 0x40
    0x28, 0x22, 0x2D, 0x2E, 0x00, 0x00, 0xE2, 0x7A, 0x7B,                                           // 0x50
};

// Compares this frame's flag with the last one's: down after up is Pressed, down after down is
// Held, up after down is Released.
int32_t stateOf(bool bDown, bool bWasDown) {
  if (bDown) return bWasDown ? InputManager::State_Held : InputManager::State_Pressed;
  return bWasDown ? InputManager::State_Released : InputManager::State_Up;
}

} // namespace

InputManager::InputManager() : m_scanCodeMapper(&InputManager::mapScanCodeUs) {
  RW_ASSERT(g_rigworkInputManager == nullptr);
  g_rigworkInputManager = this;
}

InputManager::~InputManager() {
  RW_ASSERT(g_rigworkInputManager == this);
  // Clears the pointer only if it names this manager, so the entry of another one would stay.
  if (g_rigworkInputManager == this) g_rigworkInputManager = nullptr;
}

int32_t InputManager::mapScanCodeUs(int32_t iMakeCode) {
  // The table ends at 0x58, so 0x59 and above, like negative codes, give 0.
  if (iMakeCode < 0 || iMakeCode >= static_cast<int32_t>(std::size(kUsScanToVirtualKey))) return 0;
  return kUsScanToVirtualKey[iMakeCode];
}

void InputManager::setScanCodeMapper(ScanCodeMapper mapper) {
  // Calling an empty std::function throws, so an empty mapper brings back the US table and
  // pushKeyEvent can call it without a test.
  m_scanCodeMapper = mapper ? std::move(mapper) : ScanCodeMapper(&InputManager::mapScanCodeUs);
}

void InputManager::onRawKey(const RawKeyInput& input) { pushKeyEvent(input); }

void InputManager::pushKeyEvent(const RawKeyInput& input) {
  if (input.iVirtualKey == 255) return;
  const int32_t iVirtualKey = input.bExtended ? input.iVirtualKey : m_scanCodeMapper(input.iMakeCode);
  // dispatch indexes the 256-entry key arrays without a check of its own, so this test must stay
  // ahead of the queue; a custom mapper may return any number.
  if (iVirtualKey < 0 || iVirtualKey > 255) return;
  InputEvent event;
  event.eKind = InputEventKind::Key;
  // An extended key with make code 0x1D is stored as scan code 0x9D.
  event.key = {input.bReleased ? 1 : 0, iVirtualKey, input.iMakeCode + (input.bExtended ? 0x80 : 0),
               input.uCharacter, input.iModifiers};
  m_queue.push_back(std::move(event));
}

void InputManager::queueMove(int32_t iDx, int32_t iDy, int32_t iX, int32_t iY, int32_t iModifiers) {
  InputEvent event;
  event.eKind = InputEventKind::MouseMove;
  event.move = {iDx, iDy, iX, iY, iModifiers};
  m_queue.push_back(std::move(event));
  m_iX = iX;
  m_iY = iY;
}

// One report may carry motion, buttons and wheel. They are queued in that order, so the target
// hears of the move before the click made at its end.
void InputManager::onRawMouse(const RawMouseInput& input) {
  if (input.bAbsolute) {
    int32_t iDx = 0, iDy = 0;
    // The first absolute report has nothing to compare with and gives zero motion. After that, a
    // cursor going from x 100 to 130 gives iDx 30. Relative reports leave the remembered position
    // alone.
    if (m_bHaveAbsolutePosition) {
      iDx = input.iCursorX - m_iLastAbsoluteX;
      iDy = input.iCursorY - m_iLastAbsoluteY;
    }
    queueMove(iDx, iDy, input.iCursorX, input.iCursorY, input.iModifiers);
    m_bHaveAbsolutePosition = true;
    m_iLastAbsoluteX = input.iCursorX;
    m_iLastAbsoluteY = input.iCursorY;
  } else if (input.iMotionX != 0 || input.iMotionY != 0) {
    queueMove(input.iMotionX, input.iMotionY, input.iCursorX, input.iCursorY, input.iModifiers);
  }

  // Flags of 0x6 hold button 0 up and button 1 down, and queue a release of 0, then a press of 1.
  // If one button has both bits set, its press goes first.
  for (int iButton = 0; iButton < kMouseButtonCount; ++iButton) {
    for (int iReleased = 0; iReleased < 2; ++iReleased) {
      const uint16_t uBit = iReleased ? RawMouseButton::up(iButton) : RawMouseButton::down(iButton);
      if (!(input.uButtonFlags & uBit)) continue;
      InputEvent event;
      event.eKind = InputEventKind::MouseButton;
      event.button = {iReleased, iButton, input.iModifiers};
      m_queue.push_back(std::move(event));
    }
  }

  if (input.bWheel) {
    // The running total goes to the GUI, while the event keeps this report's delta for the target:
    // two notches forward add 240 here but arrive as 120 each if reported separately.
    m_iZ += input.iWheelDelta;
    InputEvent event;
    event.eKind = InputEventKind::Wheel;
    event.wheel = {input.iWheelDelta, input.iModifiers};
    m_queue.push_back(std::move(event));
  }
}

void InputManager::onImeText(ImePhase ePhase, const std::u32string& sText) {
  InputEvent event;
  event.eKind = InputEventKind::Text;
  event.ePhase = ePhase;
  event.sText = sText;
  m_queue.push_back(std::move(event));
}

void InputManager::onKeyFocusChanged(bool bEditBox) {
  if (m_pImeSwitch == nullptr || !m_pImeSwitch->hasWindow()) return;
  // The open composition is cancelled before the switch changes, also when focus goes from one
  // edit box straight to another.
  if (m_pImeSwitch->hasInputContext() && m_bImeActive) m_pImeSwitch->cancelComposition();
  m_bImeActive = bEditBox ? 1 : 0;
  m_pImeSwitch->setEnabled(bEditBox);
}

void InputManager::dispatch(const InputEvent& event) {
  switch (event.eKind) {
  case InputEventKind::Key: {
    const KeyEventData& key = event.key;
    // The old flag must be read before it is overwritten, since the target is told only of
    // changes. The flag is updated even when the GUI consumes the key, so isKeyDown stays true to
    // the keyboard.
    const bool bWasDown = m_arrKeyDown[key.iVirtualKey] != 0;
    const bool bDown = key.iReleased == 0;
    m_arrKeyDown[key.iVirtualKey] = bDown ? 1 : 0;
    m_lastKey = key;
    // Repeated key-downs reach the GUI every time but the target only on a change.
    if (m_pGui && (bDown ? m_pGui->injectKeyPress(key.iScanCode, key.uCharacter)
                         : m_pGui->injectKeyRelease(key.iScanCode)))
      return;
    if (m_pTarget && bDown != bWasDown) {
      if (bDown)
        m_pTarget->onKeyPressed(event);
      else
        m_pTarget->onKeyReleased(event);
    }
    return;
  }
  case InputEventKind::MouseButton: {
    const MouseButtonEventData& button = event.button;
    m_lastButton = button;
    const bool bDown = button.iReleased == 0;
    if (button.iButton >= 0 && button.iButton < kMouseButtonCount)
      m_arrButtonDown[button.iButton] = bDown ? 1 : 0;
    if (m_pGui && (bDown ? m_pGui->injectMousePress(m_iX, m_iY, button.iButton)
                         : m_pGui->injectMouseRelease(m_iX, m_iY, button.iButton)))
      return;
    if (m_pTarget) {
      if (bDown)
        m_pTarget->onMousePressed(event);
      else
        m_pTarget->onMouseReleased(event);
    }
    return;
  }
  case InputEventKind::Wheel:
    m_lastWheel = event.wheel;
    // The GUI has no wheel call of its own; it sees the wheel as a mouse move with a new Z.
    if (m_pGui && m_pGui->injectMouseMove(m_iX, m_iY, m_iZ)) return;
    if (m_pTarget) m_pTarget->onMouseWheel(event);
    return;
  case InputEventKind::MouseMove:
    if (m_pGui && m_pGui->injectMouseMove(m_iX, m_iY, m_iZ)) return;
    if (m_pTarget) m_pTarget->onMouseMoved(event);
    return;
  case InputEventKind::Text:
    applyImeText(event);
    return;
  }
}

void InputManager::processEvents() {
  while (!m_queue.empty()) {
    // The event is taken off the queue before its handlers run. Events they add are drained in
    // this same call.
    const InputEvent event = std::move(m_queue.front());
    m_queue.pop_front();
    dispatch(event);
  }
  // Runs after the drain, so a state compares the ends of two frames, however many transitions
  // came between.
  for (int i = 0; i < kMouseButtonCount; ++i) {
    m_arrButtonStates[i] = stateOf(m_arrButtonDown[i] != 0, m_arrPrevButtonDown[i] != 0);
    m_arrPrevButtonDown[i] = m_arrButtonDown[i];
  }
  for (int i = 0; i < kKeyCount; ++i) {
    m_arrKeyStates[i] = stateOf(m_arrKeyDown[i] != 0, m_arrPrevKeyDown[i] != 0);
    m_arrPrevKeyDown[i] = m_arrKeyDown[i];
  }
  // The sign is opposite to that of the move events: going from x 100 to 110 gives m_iDx -10,
  // while the event carries +10.
  m_iDx = m_iPrevX - m_iX;
  m_iDy = m_iPrevY - m_iY;
  m_iDz = m_iPrevZ - m_iZ;
  m_iPrevX = m_iX;
  m_iPrevY = m_iY;
  m_iPrevZ = m_iZ;
}

// Each composition text replaces what stands between the remembered start and the cursor, so a new
// text overwrites the one before it.
void InputManager::applyImeText(const InputEvent& event) {
  ImeTextBox* pFocused = m_pGui ? m_pGui->getFocusedEditBox() : nullptr;
  if (event.ePhase == ImePhase::Start) {
    if (pFocused) {
      m_pCompositionBox = pFocused;
      const size_t uCursor = pFocused->getTextCursor();
      // The start is one character before the cursor, or 0 at the beginning of the text.
      m_uCompositionStart = uCursor > 0 ? uCursor - 1 : 0;
    }
    return;
  }
  // Text is applied only while the box that began the composition still has the focus.
  if (m_pCompositionBox != nullptr && m_pCompositionBox == pFocused) {
    const size_t uCursor = pFocused->getTextCursor();
    const std::u32string sText = pFocused->getTextWithoutFormatting();
    // substr throws when its position is past the end, and a start beyond the cursor would repeat
    // characters.
    if (m_uCompositionStart <= sText.size() && m_uCompositionStart <= uCursor && uCursor <= sText.size()) {
      // With "abcd", cursor 3 and start 2, the text "XY" gives "abXYd" and cursor 4; a following
      // "Z" then gives "abZd" and cursor 3.
      const std::u32string sResult =
          sText.substr(0, m_uCompositionStart) + event.sText + sText.substr(uCursor);
      pFocused->setCaption(sResult);
      pFocused->setTextCursor(m_uCompositionStart + event.sText.size());
      pFocused->fireTextChanged();
    }
  }
  // A finished composition forgets its box, also when the focus moved meanwhile.
  if (event.ePhase == ImePhase::Result) m_pCompositionBox = nullptr;
}

// States change only at the end of processEvents, so a handler called during the drain still reads
// the last frame's.
int32_t InputManager::getKeyState(int iVirtualKey) const {
  return iVirtualKey >= 0 && iVirtualKey < kKeyCount ? m_arrKeyStates[iVirtualKey] : State_Up;
}

int32_t InputManager::getButtonState(int iButton) const {
  return iButton >= 0 && iButton < kMouseButtonCount ? m_arrButtonStates[iButton] : State_Up;
}

// Reads the live flag, which already includes the event being dispatched.
bool InputManager::isKeyDown(int iVirtualKey) const {
  return iVirtualKey >= 0 && iVirtualKey < kKeyCount && m_arrKeyDown[iVirtualKey] != 0;
}

bool InputManager::isButtonDown(int iButton) const {
  return iButton >= 0 && iButton < kMouseButtonCount && m_arrButtonDown[iButton] != 0;
}
