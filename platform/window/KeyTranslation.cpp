#include "platform/window/KeyTranslation.h"

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

namespace platform {
namespace {

struct KeyRow {
  SDL_Scancode eScan;
  uint8_t uMake;
  bool bExtended;
  uint8_t uVirtualKey;
};

// Virtual keys that have no letter or digit of their own.
enum : uint8_t {
  VkBack = 0x08,
  VkTab = 0x09,
  VkClear = 0x0C,
  VkReturn = 0x0D,
  VkShift = 0x10,
  VkControl = 0x11,
  VkMenu = 0x12,
  VkPause = 0x13,
  VkCapital = 0x14,
  VkEscape = 0x1B,
  VkSpace = 0x20,
  VkPrior = 0x21,
  VkNext = 0x22,
  VkEnd = 0x23,
  VkHome = 0x24,
  VkLeft = 0x25,
  VkUp = 0x26,
  VkRight = 0x27,
  VkDown = 0x28,
  VkSnapshot = 0x2C,
  VkInsert = 0x2D,
  VkDelete = 0x2E,
  VkLWin = 0x5B,
  VkRWin = 0x5C,
  VkApps = 0x5D,
  VkNumpad0 = 0x60,
  VkMultiply = 0x6A,
  VkAdd = 0x6B,
  VkSubtract = 0x6D,
  VkDecimal = 0x6E,
  VkDivide = 0x6F,
  VkF1 = 0x70,
  VkNumLock = 0x90,
  VkScroll = 0x91,
  VkOem1 = 0xBA,
  VkOemPlus = 0xBB,
  VkOemComma = 0xBC,
  VkOemMinus = 0xBD,
  VkOemPeriod = 0xBE,
  VkOem2 = 0xBF,
  VkOem3 = 0xC0,
  VkOem4 = 0xDB,
  VkOem5 = 0xDC,
  VkOem6 = 0xDD,
  VkOem7 = 0xDE,
  VkOem102 = 0xE2,
};

constexpr KeyRow kRows[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, false, VkEscape},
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
    {SDL_SCANCODE_MINUS, 0x0C, false, VkOemMinus},
    {SDL_SCANCODE_EQUALS, 0x0D, false, VkOemPlus},
    {SDL_SCANCODE_BACKSPACE, 0x0E, false, VkBack},
    {SDL_SCANCODE_TAB, 0x0F, false, VkTab},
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
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, false, VkOem4},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false, VkOem6},
    {SDL_SCANCODE_RETURN, 0x1C, false, VkReturn},
    {SDL_SCANCODE_LCTRL, 0x1D, false, VkControl},
    {SDL_SCANCODE_A, 0x1E, false, 'A'},
    {SDL_SCANCODE_S, 0x1F, false, 'S'},
    {SDL_SCANCODE_D, 0x20, false, 'D'},
    {SDL_SCANCODE_F, 0x21, false, 'F'},
    {SDL_SCANCODE_G, 0x22, false, 'G'},
    {SDL_SCANCODE_H, 0x23, false, 'H'},
    {SDL_SCANCODE_J, 0x24, false, 'J'},
    {SDL_SCANCODE_K, 0x25, false, 'K'},
    {SDL_SCANCODE_L, 0x26, false, 'L'},
    {SDL_SCANCODE_SEMICOLON, 0x27, false, VkOem1},
    {SDL_SCANCODE_APOSTROPHE, 0x28, false, VkOem7},
    {SDL_SCANCODE_GRAVE, 0x29, false, VkOem3},
    {SDL_SCANCODE_LSHIFT, 0x2A, false, VkShift},
    {SDL_SCANCODE_BACKSLASH, 0x2B, false, VkOem5},
    {SDL_SCANCODE_Z, 0x2C, false, 'Z'},
    {SDL_SCANCODE_X, 0x2D, false, 'X'},
    {SDL_SCANCODE_C, 0x2E, false, 'C'},
    {SDL_SCANCODE_V, 0x2F, false, 'V'},
    {SDL_SCANCODE_B, 0x30, false, 'B'},
    {SDL_SCANCODE_N, 0x31, false, 'N'},
    {SDL_SCANCODE_M, 0x32, false, 'M'},
    {SDL_SCANCODE_COMMA, 0x33, false, VkOemComma},
    {SDL_SCANCODE_PERIOD, 0x34, false, VkOemPeriod},
    {SDL_SCANCODE_SLASH, 0x35, false, VkOem2},
    {SDL_SCANCODE_RSHIFT, 0x36, false, VkShift},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, false, VkMultiply},
    {SDL_SCANCODE_LALT, 0x38, false, VkMenu},
    {SDL_SCANCODE_SPACE, 0x39, false, VkSpace},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, false, VkCapital},
    {SDL_SCANCODE_F1, 0x3B, false, VkF1 + 0},
    {SDL_SCANCODE_F2, 0x3C, false, VkF1 + 1},
    {SDL_SCANCODE_F3, 0x3D, false, VkF1 + 2},
    {SDL_SCANCODE_F4, 0x3E, false, VkF1 + 3},
    {SDL_SCANCODE_F5, 0x3F, false, VkF1 + 4},
    {SDL_SCANCODE_F6, 0x40, false, VkF1 + 5},
    {SDL_SCANCODE_F7, 0x41, false, VkF1 + 6},
    {SDL_SCANCODE_F8, 0x42, false, VkF1 + 7},
    {SDL_SCANCODE_F9, 0x43, false, VkF1 + 8},
    {SDL_SCANCODE_F10, 0x44, false, VkF1 + 9},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, false, VkNumLock},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, false, VkScroll},
    {SDL_SCANCODE_KP_7, 0x47, false, VkNumpad0 + 7},
    {SDL_SCANCODE_KP_8, 0x48, false, VkNumpad0 + 8},
    {SDL_SCANCODE_KP_9, 0x49, false, VkNumpad0 + 9},
    {SDL_SCANCODE_KP_MINUS, 0x4A, false, VkSubtract},
    {SDL_SCANCODE_KP_4, 0x4B, false, VkNumpad0 + 4},
    {SDL_SCANCODE_KP_5, 0x4C, false, VkNumpad0 + 5},
    {SDL_SCANCODE_KP_6, 0x4D, false, VkNumpad0 + 6},
    {SDL_SCANCODE_KP_PLUS, 0x4E, false, VkAdd},
    {SDL_SCANCODE_KP_1, 0x4F, false, VkNumpad0 + 1},
    {SDL_SCANCODE_KP_2, 0x50, false, VkNumpad0 + 2},
    {SDL_SCANCODE_KP_3, 0x51, false, VkNumpad0 + 3},
    {SDL_SCANCODE_KP_0, 0x52, false, VkNumpad0 + 0},
    {SDL_SCANCODE_KP_PERIOD, 0x53, false, VkDecimal},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, false, VkOem102},
    {SDL_SCANCODE_F11, 0x57, false, VkF1 + 10},
    {SDL_SCANCODE_F12, 0x58, false, VkF1 + 11},
    {SDL_SCANCODE_F13, 0x64, false, VkF1 + 12},
    {SDL_SCANCODE_F14, 0x65, false, VkF1 + 13},
    {SDL_SCANCODE_F15, 0x66, false, VkF1 + 14},
    // Extended (E0) keys.
    {SDL_SCANCODE_KP_ENTER, 0x1C, true, VkReturn},
    {SDL_SCANCODE_RCTRL, 0x1D, true, VkControl},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, true, VkDivide},
    {SDL_SCANCODE_PRINTSCREEN, 0x37, true, VkSnapshot},
    {SDL_SCANCODE_RALT, 0x38, true, VkMenu},
    {SDL_SCANCODE_PAUSE, 0x45, true, VkPause},
    {SDL_SCANCODE_HOME, 0x47, true, VkHome},
    {SDL_SCANCODE_UP, 0x48, true, VkUp},
    {SDL_SCANCODE_PAGEUP, 0x49, true, VkPrior},
    {SDL_SCANCODE_LEFT, 0x4B, true, VkLeft},
    {SDL_SCANCODE_RIGHT, 0x4D, true, VkRight},
    {SDL_SCANCODE_END, 0x4F, true, VkEnd},
    {SDL_SCANCODE_DOWN, 0x50, true, VkDown},
    {SDL_SCANCODE_PAGEDOWN, 0x51, true, VkNext},
    {SDL_SCANCODE_INSERT, 0x52, true, VkInsert},
    {SDL_SCANCODE_DELETE, 0x53, true, VkDelete},
    {SDL_SCANCODE_LGUI, 0x5B, true, VkLWin},
    {SDL_SCANCODE_RGUI, 0x5C, true, VkRWin},
    {SDL_SCANCODE_APPLICATION, 0x5D, true, VkApps},
};

struct Table {
  EngineKey arrKeys[SDL_NUM_SCANCODES];
  Table() {
    for (const KeyRow& row : kRows)
      arrKeys[row.eScan] = {row.uMake, row.bExtended, row.uVirtualKey};
  }
};

const Table& table() {
  static const Table s_table;
  return s_table;
}

} // namespace

EngineKey translateKey(int32_t iUsbScanCode) {
  if (iUsbScanCode <= 0 || iUsbScanCode >= SDL_NUM_SCANCODES) return {};
  return table().arrKeys[iUsbScanCode];
}

uint16_t characterForKey(int32_t iKeySymbol, bool bShift, bool bCapsLock) {
  if (iKeySymbol >= 'a' && iKeySymbol <= 'z') {
    const bool bUpper = bShift != bCapsLock;
    return static_cast<uint16_t>(bUpper ? iKeySymbol - 'a' + 'A' : iKeySymbol);
  }
  if (iKeySymbol == SDLK_RETURN) return '\r';
  if (iKeySymbol == SDLK_BACKSPACE) return '\b';
  if (iKeySymbol == SDLK_TAB) return '\t';
  if (iKeySymbol == SDLK_ESCAPE) return 0x1B;
  if (iKeySymbol < 0x20 || iKeySymbol > 0x7E) return 0;
  if (!bShift) return static_cast<uint16_t>(iKeySymbol);
  static constexpr char kPlain[] = "1234567890-=[]\\;',./`";
  static constexpr char kShifted[] = "!@#$%^&*()_+{}|:\"<>?~";
  for (int i = 0; kPlain[i]; ++i)
    if (kPlain[i] == iKeySymbol) return static_cast<uint16_t>(kShifted[i]);
  return static_cast<uint16_t>(iKeySymbol);
}

} // namespace platform
