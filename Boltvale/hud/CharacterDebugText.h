#pragma once
// The lines client scripts hang on characters for debugging (bv.gui.setCharacterDebugText), by
// character id, and their display: each frame the lines of every character in the shown world
// stand as one world label a little above its head, the oldest line on top. A character's lines
// are dropped with forget; all of them with clearAll at the end of play. Scripts write them in the
// logic task and the main thread shows them: the lines are locked.
#include "core/math/MathTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class WidgetList;

namespace CharacterDebugText {

// Above the character's position (its capsule's centre), over the head.
constexpr float kLabelHeight = 1.45f;

// Appends a line, after dropping the character's lines when bClear is set.
void addLine(int32_t iCharacterId, const std::string& sLine, bool bClear);
// The character's lines, oldest first; empty for none.
std::vector<std::string> getLines(int32_t iCharacterId);
void forget(int32_t iCharacterId);
void clearAll();
// Adds this frame's labels to the list (whose owner destroyed last frame's) for the characters of
// the client's shown world seen through the camera; answers how many it added. Main thread.
size_t addLabels(WidgetList& labels, const Mat4& view, const Mat4& projection);
// The text of a character's label: its lines, one per row.
std::string labelText(int32_t iCharacterId);

} // namespace CharacterDebugText
