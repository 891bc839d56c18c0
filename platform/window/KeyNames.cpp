/*
 * Turns a virtual-key code into an SDL scancode and lets SDL name the key at that place. The name
 * comes from SDL's own scancode table, so the user's keyboard layout does not change it.
 */
#include "platform/window/KeyNames.h"

#include <SDL2/SDL.h>

namespace platform {

namespace {

SDL_Scancode scancodeOf(int32_t iVirtualKey) {
  if (iVirtualKey >= 'A' && iVirtualKey <= 'Z') return SDL_Scancode(SDL_SCANCODE_A + (iVirtualKey - 'A'));
  if (iVirtualKey >= '1' && iVirtualKey <= '9') return SDL_Scancode(SDL_SCANCODE_1 + (iVirtualKey - '1'));
  // Both ranges run without gaps, so the offset carries over: 0x74 is 0x70 + 4 and gives F5.
  if (iVirtualKey >= 0x70 && iVirtualKey <= 0x7B) return SDL_Scancode(SDL_SCANCODE_F1 + (iVirtualKey - 0x70));
  switch (iVirtualKey) {
  // Zero needs its own case because SDL places it after 9, not before 1.
  case '0':
    return SDL_SCANCODE_0;
  case 0x08:
    return SDL_SCANCODE_BACKSPACE;
  case 0x09:
    return SDL_SCANCODE_TAB;
  case 0x0D:
    return SDL_SCANCODE_RETURN;
  case 0x1B:
    return SDL_SCANCODE_ESCAPE;
  case 0x20:
    return SDL_SCANCODE_SPACE;
  case 0x25:
    return SDL_SCANCODE_LEFT;
  case 0x26:
    return SDL_SCANCODE_UP;
  case 0x27:
    return SDL_SCANCODE_RIGHT;
  case 0x28:
    return SDL_SCANCODE_DOWN;
  // Without the extended flag these scan codes are the keypad's.
  case 0x2D:
    return SDL_SCANCODE_KP_0;
  case 0x2E:
    return SDL_SCANCODE_KP_PERIOD;
  case 0x24:
    return SDL_SCANCODE_KP_7;
  case 0x23:
    return SDL_SCANCODE_KP_1;
  case 0x21:
    return SDL_SCANCODE_KP_9;
  case 0x22:
    return SDL_SCANCODE_KP_3;
  case 0xBA:
    return SDL_SCANCODE_SEMICOLON;
  case 0xBB:
    return SDL_SCANCODE_EQUALS;
  case 0xBC:
    return SDL_SCANCODE_COMMA;
  case 0xBD:
    return SDL_SCANCODE_MINUS;
  case 0xBE:
    return SDL_SCANCODE_PERIOD;
  case 0xBF:
    return SDL_SCANCODE_SLASH;
  default:
    return SDL_SCANCODE_UNKNOWN;
  }
}

} // namespace

std::string getVirtualKeyName(int32_t iVirtualKey) {
  const SDL_Scancode eCode = scancodeOf(iVirtualKey);
  // A code that scancodeOf does not list, such as Shift (0x10), ends here with an empty name.
  if (eCode == SDL_SCANCODE_UNKNOWN) return {};
  const char* szName = SDL_GetScancodeName(eCode);
  return szName != nullptr ? std::string(szName) : std::string();
}

} // namespace platform
