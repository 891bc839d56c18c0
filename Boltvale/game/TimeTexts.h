#pragma once
// Small text builders of the interface windows.
#include <cstdint>
#include <string>

// A game-tick count (40 ticks a second) as "mm:ss"; minutes are not limited to two digits.
std::string formatTicksAsTime(uint64_t uTicks);
// The coloured have-of-need count of an item: red when short, else green; "*" from 1000 on.
std::string formatItemCountText(uint64_t uHave, uint64_t uNeed);
