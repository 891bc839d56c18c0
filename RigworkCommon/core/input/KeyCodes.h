#pragma once
// The names of the codes input events carry: virtual-key codes (an event's iVirtualKey and the
// input manager's key states; a letter or digit key is its upper-case character), the set-1 scan
// codes the GUI names keys by (0x80 added for extended keys), and the mouse buttons.
#include <cstdint>

namespace VirtualKey {
enum : int32_t {
  Back = 0x08,
  Tab = 0x09,
  Clear = 0x0C,
  Return = 0x0D,
  Shift = 0x10,
  Control = 0x11,
  Menu = 0x12, // Alt
  Pause = 0x13,
  Capital = 0x14,
  Escape = 0x1B,
  Space = 0x20,
  Prior = 0x21,
  Next = 0x22,
  End = 0x23,
  Home = 0x24,
  Left = 0x25,
  Up = 0x26,
  Right = 0x27,
  Down = 0x28,
  Snapshot = 0x2C,
  Insert = 0x2D,
  Delete = 0x2E,
  LWin = 0x5B,
  RWin = 0x5C,
  Apps = 0x5D,
  Numpad0 = 0x60, // to Numpad0 + 9
  Multiply = 0x6A,
  Add = 0x6B,
  Subtract = 0x6D,
  Decimal = 0x6E,
  Divide = 0x6F,
  F1 = 0x70, // to F1 + 14, F15
  F2 = 0x71,
  F3 = 0x72,
  F4 = 0x73,
  F5 = 0x74,
  NumLock = 0x90,
  Scroll = 0x91,
  Oem1 = 0xBA,
  OemPlus = 0xBB,
  OemComma = 0xBC,
  OemMinus = 0xBD,
  OemPeriod = 0xBE,
  Oem2 = 0xBF,
  Oem3 = 0xC0,
  Oem4 = 0xDB,
  Oem5 = 0xDC,
  Oem6 = 0xDD,
  Oem7 = 0xDE,
  Oem102 = 0xE2,
};
} // namespace VirtualKey

namespace ScanCode {
enum : int32_t {
  Escape = 0x01,
  Tab = 0x0F,
  Enter = 0x1C,
  NumpadEnter = 0x9C,
  Up = 0xC8,
  Down = 0xD0,
};
} // namespace ScanCode

namespace MouseButton {
enum : int32_t { Left = 0, Right = 1, Middle = 2 };
} // namespace MouseButton
