#pragma once
// The lines client scripts hang on characters for debugging (bv.gui.setCharacterDebugText), by
// character id. A character's lines are dropped with forget; all of them with clearAll at the end of
// play. The game-logic side, like the scripts that write them.
#include <cstdint>
#include <string>
#include <vector>

namespace CharacterDebugText {

// Appends a line, after dropping the character's lines when bClear is set.
void addLine(int32_t iCharacterId, const std::string& sLine, bool bClear);
// The character's lines, oldest first; empty for none.
std::vector<std::string> getLines(int32_t iCharacterId);
void forget(int32_t iCharacterId);
void clearAll();

} // namespace CharacterDebugText
