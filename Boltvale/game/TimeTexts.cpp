/*
 * Builds short interface strings from unsigned counts with integer arithmetic, and keeps no state
 * between calls.
 */
#include "Boltvale/game/TimeTexts.h"

namespace {
std::string twoDigits(uint64_t uValue) { return (uValue < 10 ? "0" : "") + std::to_string(uValue); }
} // namespace

std::string formatTicksAsTime(uint64_t uTicks) {
  // 2400 ticks make a minute: 5000 ticks give 2 minutes and 125 % 60 = 5 seconds, "02:05".
  const uint64_t uMinutes = uTicks / 2400;
  const uint64_t uSeconds = (uTicks / 40) % 60;
  return twoDigits(uMinutes) + ":" + twoDigits(uSeconds);
}

std::string formatItemCountText(uint64_t uHave, uint64_t uNeed) {
  const std::string sHave = uHave >= 1000 ? "*" : std::to_string(uHave);
  const char* szColour = uHave < uNeed ? "#f42b2b" : "#cff42b";
  return szColour + sHave + "#9f9e9e/" + std::to_string(uNeed);
}
