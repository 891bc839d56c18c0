#pragma once
// Turns the window's key, mouse and input-method reports into a queue of input events and drains
// it once a frame: each event goes first to the GUI and, when the GUI does not consume it, to the
// one registered InputTarget. While draining it keeps a per-frame picture of every key and mouse
// button and of the mouse position, which editors and tools read directly. Main thread only.
#include "core/input/InputEvent.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

class InputTarget;

// A text box of the GUI as the input method edits it. Positions count characters.
class ImeTextBox {
public:
  virtual ~ImeTextBox() = default;
  virtual size_t getTextCursor() const = 0;
  virtual std::u32string getTextWithoutFormatting() const = 0;
  virtual void setCaption(const std::u32string& sText) = 0;
  virtual void setTextCursor(size_t uPosition) = 0;
  virtual void fireTextChanged() = 0;
};

// The GUI library's side of input: each injection returns whether a widget consumed the event.
// The GUI layer implements it over its widget toolkit.
class GuiInputSink {
public:
  virtual ~GuiInputSink() = default;
  virtual bool injectKeyPress(int32_t iKeyCode, uint32_t uCharacter) = 0;
  virtual bool injectKeyRelease(int32_t iKeyCode) = 0;
  virtual bool injectMousePress(int32_t iX, int32_t iY, int32_t iButton) = 0;
  virtual bool injectMouseRelease(int32_t iX, int32_t iY, int32_t iButton) = 0;
  virtual bool injectMouseMove(int32_t iX, int32_t iY, int32_t iZ) = 0;
  // The focused widget when it is an edit box, else null.
  virtual ImeTextBox* getFocusedEditBox() = 0;
};

// The window's input method, switched on only while a text box has the keyboard focus.
class InputMethodSwitch {
public:
  virtual ~InputMethodSwitch() = default;
  virtual bool hasWindow() const = 0;
  virtual bool hasInputContext() const = 0;
  virtual void cancelComposition() = 0;
  virtual void setEnabled(bool bEnabled) = 0;
};

class InputManager {
public:
  // Key and button states.
  enum State : int32_t { State_Up = 0, State_Pressed = 1, State_Held = 2, State_Released = 3 };
  static constexpr int kKeyCount = 256;

  // Scan code (set 1, without the extended flag) to virtual key; 0 when the code means nothing.
  using ScanCodeMapper = std::function<int32_t(int32_t iMakeCode)>;

  InputManager();
  ~InputManager();
  InputManager(const InputManager&) = delete;
  InputManager& operator=(const InputManager&) = delete;

  void setTarget(InputTarget* pTarget) { m_pTarget = pTarget; }
  InputTarget* getTarget() const { return m_pTarget; }
  void setGui(GuiInputSink* pGui) { m_pGui = pGui; }
  void setInputMethodSwitch(InputMethodSwitch* pSwitch) { m_pImeSwitch = pSwitch; }
  // The platform's keyboard-layout mapping; the default is the US layout.
  void setScanCodeMapper(ScanCodeMapper mapper);
  static int32_t mapScanCodeUs(int32_t iMakeCode);

  // One key transition while the window is in the foreground. Keys without the extended flag take
  // the virtual key their scan code maps to; extended keys keep the reported one.
  void onRawKey(const RawKeyInput& input);
  // One mouse report while the window is in the foreground.
  void onRawMouse(const RawMouseInput& input);
  // Input-method composition text; always queued.
  void onImeText(ImePhase ePhase, const std::u32string& sText);
  // The GUI's key focus moved; bEditBox when the new focus is an edit box.
  void onKeyFocusChanged(bool bEditBox);

  // Drains the queue (oldest first) and updates the per-frame state. Once a frame.
  void processEvents();

  size_t getQueuedCount() const { return m_queue.size(); }
  int32_t getKeyState(int iVirtualKey) const;
  int32_t getButtonState(int iButton) const;
  bool isKeyDown(int iVirtualKey) const;
  bool isButtonDown(int iButton) const;

  // Public per-frame state.
  int32_t m_iX = 0, m_iY = 0, m_iZ = 0;
  int32_t m_iPrevX = 0, m_iPrevY = 0, m_iPrevZ = 0;
  int32_t m_iDx = 0, m_iDy = 0, m_iDz = 0; // previous minus current
  uint8_t m_arrKeyDown[kKeyCount] = {};
  uint8_t m_arrPrevKeyDown[kKeyCount] = {};
  int32_t m_arrKeyStates[kKeyCount] = {};
  uint8_t m_arrButtonDown[kMouseButtonCount] = {};
  uint8_t m_arrPrevButtonDown[kMouseButtonCount] = {};
  int32_t m_arrButtonStates[kMouseButtonCount] = {};
  uint8_t m_bImeActive = 0;
  KeyEventData m_lastKey{};
  MouseButtonEventData m_lastButton{};
  WheelEventData m_lastWheel{};

private:
  void pushKeyEvent(const RawKeyInput& input);
  void queueMove(int32_t iDx, int32_t iDy, int32_t iX, int32_t iY, int32_t iModifiers);
  void dispatch(const InputEvent& event);
  void applyImeText(const InputEvent& event);

  std::deque<InputEvent> m_queue;
  InputTarget* m_pTarget = nullptr;
  GuiInputSink* m_pGui = nullptr;
  InputMethodSwitch* m_pImeSwitch = nullptr;
  ScanCodeMapper m_scanCodeMapper;
  bool m_bHaveAbsolutePosition = false;
  int32_t m_iLastAbsoluteX = 0, m_iLastAbsoluteY = 0;
  ImeTextBox* m_pCompositionBox = nullptr;
  size_t m_uCompositionStart = 0;
};

extern InputManager* g_rigworkInputManager;
