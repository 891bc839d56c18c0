#pragma once
// Key codes of the engine for the window layer's physical keys. The window library names keys by
// its own scan codes (USB usage numbers); the engine speaks set-1 make codes with an extended flag
// (also the GUI library's key codes) and virtual-key codes. Any thread; pure tables.
#include <cstdint>

namespace platform {

struct EngineKey {
  int32_t iMakeCode = 0;   // set-1 make code without the extended flag; 0 when unknown
  bool bExtended = false;  // the E0 prefix
  int32_t iVirtualKey = 0; // as the platform reports it (Shift, Control and Alt without side)
};

// iUsbScanCode is the window library's scan code (a USB HID usage of the keyboard page).
EngineKey translateKey(int32_t iUsbScanCode);

// The character a key gives without text input (US layout), from the window library's key symbol
// and the held modifiers; 0 for keys that type nothing. Used while the input method is off.
uint16_t characterForKey(int32_t iKeySymbol, bool bShift, bool bCapsLock);

} // namespace platform
