/*
 * Maps SDL scancodes to the engine's key codes and SDL key symbols to characters. The rows in
 * kRows are spread once into an array indexed by scancode, so translateKey is a bounds check and
 * one read. characterForKey is independent of that table: it works from the key symbol and the two
 * modifier states alone. Neither function keeps state between calls apart from the table, which
 * does not change once built.
 */
#include "platform/window/KeyTranslation.h"

#include "core/input/KeyCodes.h"

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

namespace platform {
namespace {

// One key: where SDL places it, and the make code, extended flag and virtual key the engine gets
// for it.
struct KeyRow {
  SDL_Scancode eScan;
  uint8_t uMake;
  bool bExtended;
  uint8_t uVirtualKey;
};

// Make code and extended flag together identify a key, so a make code may occur twice: 0x1C is
// Return without the flag and the keypad's Enter with it, 0x47 is keypad 7 or Home. Left and right
// Shift share a virtual key and differ in make code (0x2A and 0x36), while the two Control keys
// share both codes and differ in the flag. A new row needs a scancode not listed yet, as a second
// row for the same one would replace the first.
constexpr KeyRow kRows[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, false, VirtualKey::Escape},
    {SDL_SCANCODE_1, 0x02, false, '1'},
    {SDL_SCANCODE_2, 0x03, false, '2'},
    {SDL_SCANCODE_3, 0x04, false, '3'},
    {SDL_SCANCODE_4, 0x05, false, '4'},
    {SDL_SCANCODE_5, 0x06, false, '5'},
    {SDL_SCANCODE_6, 0x07, false, '6'},
    {SDL_SCANCODE_7, 0x08, false, '7'},
    {SDL_SCANCODE_8, 0x09, false, '8'},
    {SDL_SCANCODE_9, 0x0A, false, '9'},
    {SDL_SCANCODE_0, 0x0B, false, '0'},
    {SDL_SCANCODE_MINUS, 0x0C, false, VirtualKey::OemMinus},
    {SDL_SCANCODE_EQUALS, 0x0D, false, VirtualKey::OemPlus},
    {SDL_SCANCODE_BACKSPACE, 0x0E, false, VirtualKey::Back},
    {SDL_SCANCODE_TAB, 0x0F, false, VirtualKey::Tab},
    {SDL_SCANCODE_Q, 0x10, false, 'Q'},
    {SDL_SCANCODE_W, 0x11, false, 'W'},
    {SDL_SCANCODE_E, 0x12, false, 'E'},
    {SDL_SCANCODE_R, 0x13, false, 'R'},
    {SDL_SCANCODE_T, 0x14, false, 'T'},
    {SDL_SCANCODE_Y, 0x15, false, 'Y'},
    {SDL_SCANCODE_U, 0x16, false, 'U'},
    {SDL_SCANCODE_I, 0x17, false, 'I'},
    {SDL_SCANCODE_O, 0x18, false, 'O'},
    {SDL_SCANCODE_P, 0x19, false, 'P'},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, false, VirtualKey::Oem4},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false, VirtualKey::Oem6},
    {SDL_SCANCODE_RETURN, 0x1C, false, VirtualKey::Return},
    {SDL_SCANCODE_LCTRL, 0x1D, false, VirtualKey::Control},
    {SDL_SCANCODE_A, 0x1E, false, 'A'},
    {SDL_SCANCODE_S, 0x1F, false, 'S'},
    {SDL_SCANCODE_D, 0x20, false, 'D'},
    {SDL_SCANCODE_F, 0x21, false, 'F'},
    {SDL_SCANCODE_G, 0x22, false, 'G'},
    {SDL_SCANCODE_H, 0x23, false, 'H'},
    {SDL_SCANCODE_J, 0x24, false, 'J'},
    {SDL_SCANCODE_K, 0x25, false, 'K'},
    {SDL_SCANCODE_L, 0x26, false, 'L'},
    {SDL_SCANCODE_SEMICOLON, 0x27, false, VirtualKey::Oem1},
    {SDL_SCANCODE_APOSTROPHE, 0x28, false, VirtualKey::Oem7},
    {SDL_SCANCODE_GRAVE, 0x29, false, VirtualKey::Oem3},
    {SDL_SCANCODE_LSHIFT, 0x2A, false, VirtualKey::Shift},
    {SDL_SCANCODE_BACKSLASH, 0x2B, false, VirtualKey::Oem5},
    {SDL_SCANCODE_Z, 0x2C, false, 'Z'},
    {SDL_SCANCODE_X, 0x2D, false, 'X'},
    {SDL_SCANCODE_C, 0x2E, false, 'C'},
    {SDL_SCANCODE_V, 0x2F, false, 'V'},
    {SDL_SCANCODE_B, 0x30, false, 'B'},
    {SDL_SCANCODE_N, 0x31, false, 'N'},
    {SDL_SCANCODE_M, 0x32, false, 'M'},
    {SDL_SCANCODE_COMMA, 0x33, false, VirtualKey::OemComma},
    {SDL_SCANCODE_PERIOD, 0x34, false, VirtualKey::OemPeriod},
    {SDL_SCANCODE_SLASH, 0x35, false, VirtualKey::Oem2},
    {SDL_SCANCODE_RSHIFT, 0x36, false, VirtualKey::Shift},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, false, VirtualKey::Multiply},
    {SDL_SCANCODE_LALT, 0x38, false, VirtualKey::Menu},
    {SDL_SCANCODE_SPACE, 0x39, false, VirtualKey::Space},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, false, VirtualKey::Capital},
    {SDL_SCANCODE_F1, 0x3B, false, VirtualKey::F1},
    {SDL_SCANCODE_F2, 0x3C, false, VirtualKey::F2},
    {SDL_SCANCODE_F3, 0x3D, false, VirtualKey::F3},
    {SDL_SCANCODE_F4, 0x3E, false, VirtualKey::F4},
    {SDL_SCANCODE_F5, 0x3F, false, VirtualKey::F5},
    {SDL_SCANCODE_F6, 0x40, false, VirtualKey::F1 + 5},
    {SDL_SCANCODE_F7, 0x41, false, VirtualKey::F1 + 6},
    {SDL_SCANCODE_F8, 0x42, false, VirtualKey::F1 + 7},
    {SDL_SCANCODE_F9, 0x43, false, VirtualKey::F1 + 8},
    {SDL_SCANCODE_F10, 0x44, false, VirtualKey::F1 + 9},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, false, VirtualKey::NumLock},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, false, VirtualKey::Scroll},
    {SDL_SCANCODE_KP_7, 0x47, false, VirtualKey::Numpad0 + 7},
    {SDL_SCANCODE_KP_8, 0x48, false, VirtualKey::Numpad0 + 8},
    {SDL_SCANCODE_KP_9, 0x49, false, VirtualKey::Numpad0 + 9},
    {SDL_SCANCODE_KP_MINUS, 0x4A, false, VirtualKey::Subtract},
    {SDL_SCANCODE_KP_4, 0x4B, false, VirtualKey::Numpad0 + 4},
    {SDL_SCANCODE_KP_5, 0x4C, false, VirtualKey::Numpad0 + 5},
    {SDL_SCANCODE_KP_6, 0x4D, false, VirtualKey::Numpad0 + 6},
    {SDL_SCANCODE_KP_PLUS, 0x4E, false, VirtualKey::Add},
    {SDL_SCANCODE_KP_1, 0x4F, false, VirtualKey::Numpad0 + 1},
    {SDL_SCANCODE_KP_2, 0x50, false, VirtualKey::Numpad0 + 2},
    {SDL_SCANCODE_KP_3, 0x51, false, VirtualKey::Numpad0 + 3},
    {SDL_SCANCODE_KP_0, 0x52, false, VirtualKey::Numpad0 + 0},
    {SDL_SCANCODE_KP_PERIOD, 0x53, false, VirtualKey::Decimal},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, false, VirtualKey::Oem102},
    {SDL_SCANCODE_F11, 0x57, false, VirtualKey::F1 + 10},
    {SDL_SCANCODE_F12, 0x58, false, VirtualKey::F1 + 11},
    {SDL_SCANCODE_F13, 0x64, false, VirtualKey::F1 + 12},
    {SDL_SCANCODE_F14, 0x65, false, VirtualKey::F1 + 13},
    {SDL_SCANCODE_F15, 0x66, false, VirtualKey::F1 + 14},
    // Extended (E0) keys.
    {SDL_SCANCODE_KP_ENTER, 0x1C, true, VirtualKey::Return},
    {SDL_SCANCODE_RCTRL, 0x1D, true, VirtualKey::Control},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, true, VirtualKey::Divide},
    {SDL_SCANCODE_PRINTSCREEN, 0x37, true, VirtualKey::Snapshot},
    {SDL_SCANCODE_RALT, 0x38, true, VirtualKey::Menu},
    {SDL_SCANCODE_PAUSE, 0x45, true, VirtualKey::Pause},
    {SDL_SCANCODE_HOME, 0x47, true, VirtualKey::Home},
    {SDL_SCANCODE_UP, 0x48, true, VirtualKey::Up},
    {SDL_SCANCODE_PAGEUP, 0x49, true, VirtualKey::Prior},
    {SDL_SCANCODE_LEFT, 0x4B, true, VirtualKey::Left},
    {SDL_SCANCODE_RIGHT, 0x4D, true, VirtualKey::Right},
    {SDL_SCANCODE_END, 0x4F, true, VirtualKey::End},
    {SDL_SCANCODE_DOWN, 0x50, true, VirtualKey::Down},
    {SDL_SCANCODE_PAGEDOWN, 0x51, true, VirtualKey::Next},
    {SDL_SCANCODE_INSERT, 0x52, true, VirtualKey::Insert},
    {SDL_SCANCODE_DELETE, 0x53, true, VirtualKey::Delete},
    {SDL_SCANCODE_LGUI, 0x5B, true, VirtualKey::LWin},
    {SDL_SCANCODE_RGUI, 0x5C, true, VirtualKey::RWin},
    {SDL_SCANCODE_APPLICATION, 0x5D, true, VirtualKey::Apps},
};

// The rows indexed by scancode. Entries without a row keep EngineKey's defaults, and their make
// code 0 is what tells callers that the key is unknown.
struct Table {
  EngineKey arrKeys[SDL_NUM_SCANCODES];
  Table() {
    for (const KeyRow& row : kRows)
      arrKeys[row.eScan] = {row.uMake, row.bExtended, row.uVirtualKey};
  }
};

// Built on the first call. The language makes the initialisation of a local static happen once
// even when several threads arrive together, and later calls just read it.
const Table& table() {
  static const Table s_table;
  return s_table;
}

} // namespace

EngineKey translateKey(int32_t iUsbScanCode) {
  // Scancode 0 is SDL's unknown key, and SDL_NUM_SCANCODES is the array's length, so this check
  // keeps the index inside the array. Out of range gives the same empty key as a scancode without
  // a row.
  if (iUsbScanCode <= 0 || iUsbScanCode >= SDL_NUM_SCANCODES) return {};
  return table().arrKeys[iUsbScanCode];
}

// Letters are settled first, then the keys that type control characters, then printable ASCII.
// Caps Lock matters for letters alone: with it on, the 1 key still gives '1'.
uint16_t characterForKey(int32_t iKeySymbol, bool bShift, bool bCapsLock) {
  if (iKeySymbol >= 'a' && iKeySymbol <= 'z') {
    // Shift and Caps Lock cancel each other, so both together give a small letter. With one of
    // them, 'a' (97) becomes 97 - 97 + 65 = 65, 'A'.
    const bool bUpper = bShift != bCapsLock;
    return static_cast<uint16_t>(bUpper ? iKeySymbol - 'a' + 'A' : iKeySymbol);
  }
  // These four give their control character whatever the modifiers are; without them the range
  // check below would turn them into 0.
  if (iKeySymbol == SDLK_RETURN) return '\r';
  if (iKeySymbol == SDLK_BACKSPACE) return '\b';
  if (iKeySymbol == SDLK_TAB) return '\t';
  if (iKeySymbol == SDLK_ESCAPE) return 0x1B;
  // SDL sets a high bit in the symbols of keys without a character, such as arrows and function
  // keys, so they lie far above 0x7E. Delete is 0x7F and gives 0 as well.
  if (iKeySymbol < 0x20 || iKeySymbol > 0x7E) return 0;
  if (!bShift) return static_cast<uint16_t>(iKeySymbol);
  // The two strings run in parallel: the character at a position in kPlain becomes the one at the
  // same position in kShifted, so '/' with Shift gives '?'. Both must keep the same length and
  // order when one is edited.
  static constexpr char kPlain[] = "1234567890-=[]\\;',./`";
  static constexpr char kShifted[] = "!@#$%^&*()_+{}|:\"<>?~";
  for (int i = 0; kPlain[i]; ++i)
    if (kPlain[i] == iKeySymbol) return static_cast<uint16_t>(kShifted[i]);
  // A printable symbol without a shifted partner stays as it is, for example the space.
  return static_cast<uint16_t>(iKeySymbol);
}

} // namespace platform
