#pragma once
// The display name of a virtual key, as the keyboard's own key naming gives it (for menus and
// hotkey texts). The key is taken at the place its scan code has on the keyboard; the arrows are
// the only extended keys, so Delete reads as the numeric keypad's key at that place. Empty for a
// key without a place. Any thread.
#include <cstdint>
#include <string>

namespace platform {

std::string getVirtualKeyName(int32_t iVirtualKey);

} // namespace platform
