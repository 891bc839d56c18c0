#pragma once
// One queued input event and the records the window layer hands to the input manager. Key codes
// are virtual-key codes (0-255); scan codes are set-1 make codes with 0x80 added for extended
// (E0) keys, which is also the GUI library's key code.
#include <cstdint>
#include <string>

namespace InputModifier {
enum : int32_t { Shift = 0x1, Control = 0x2, Alt = 0x4 };
}

enum class InputEventKind : int32_t { Key = 0, MouseButton = 1, Wheel = 2, MouseMove = 3, Text = 4 };

// Mouse buttons: 0 left, 1 right, 2 middle, 3 and 4 the side buttons.
inline constexpr int32_t kMouseButtonCount = 5;
// Wheel units per notch; positive away from the user.
inline constexpr int32_t kWheelDeltaPerNotch = 120;

struct KeyEventData {
  int32_t iReleased;   // 0 down, 1 up
  int32_t iVirtualKey; // 0-255
  int32_t iScanCode;   // + 0x80 for extended keys
  uint32_t uCharacter; // UTF-16 unit in the low 16 bits, 0 when none
  int32_t iModifiers;
};

struct MouseButtonEventData {
  int32_t iReleased;
  int32_t iButton;
  int32_t iModifiers;
};

struct WheelEventData {
  int32_t iDelta;
  int32_t iModifiers;
};

struct MouseMoveEventData {
  int32_t iDx;
  int32_t iDy;
  int32_t iX; // client-area pixels
  int32_t iY;
  int32_t iModifiers;
};

// Input-method composition phases.
enum class ImePhase : int32_t { Start = 0, Composition = 1, Result = 2 };

struct InputEvent {
  InputEventKind eKind = InputEventKind::Key;
  union {
    KeyEventData key;
    MouseButtonEventData button;
    WheelEventData wheel;
    MouseMoveEventData move;
    ImePhase ePhase;
    int32_t arrPayload[5];
  };
  std::u32string sText; // the composition or result text of a text event

  InputEvent() : arrPayload{} {}
};

// What the window layer reports of one key transition.
struct RawKeyInput {
  bool bReleased = false;
  int32_t iVirtualKey = 0; // as the platform reported it
  int32_t iMakeCode = 0;   // set-1 scan code without the extended flag
  bool bExtended = false;  // the E0 prefix
  uint16_t uCharacter = 0; // the first UTF-16 unit the key translates to, 0 for none
  int32_t iModifiers = 0;  // held Shift, Control and Alt
};

// Button transition bits of one mouse report, in ascending order: button 0 down, 0 up, 1 down,
// 1 up ... 4 down, 4 up.
namespace RawMouseButton {
inline constexpr uint16_t down(int iButton) { return uint16_t(1u << (2 * iButton)); }
inline constexpr uint16_t up(int iButton) { return uint16_t(1u << (2 * iButton + 1)); }
} // namespace RawMouseButton

// What the window layer reports of one mouse report.
struct RawMouseInput {
  // Absolute devices (tablets, remote desktops) report a cursor position, others motion.
  bool bAbsolute = false;
  int32_t iMotionX = 0; // relative devices
  int32_t iMotionY = 0;
  int32_t iCursorX = 0; // the cursor in client-area pixels
  int32_t iCursorY = 0;
  uint16_t uButtonFlags = 0;
  bool bWheel = false;
  int16_t iWheelDelta = 0;
  int32_t iModifiers = 0;
};
