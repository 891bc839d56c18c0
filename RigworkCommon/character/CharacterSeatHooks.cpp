/*
 * Holds one shared set of hooks, made empty on first use and replaced whole by the setter.
 */
#include "character/CharacterSeatHooks.h"

namespace {
CharacterSeatHooks& seatHooks() {
  static CharacterSeatHooks s_hooks;
  return s_hooks;
}
} // namespace

const CharacterSeatHooks& getCharacterSeatHooks() { return seatHooks(); }
void setCharacterSeatHooks(const CharacterSeatHooks& hooks) { seatHooks() = hooks; }
