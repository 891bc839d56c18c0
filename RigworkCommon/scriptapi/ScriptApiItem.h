#pragma once
// bv.item: what the shape database and the tool definitions say of an item's uuid (its kind, size,
// offset, default colour, quality level, plantable, edible, character-shape and feature data) and
// the lists of plantable items and of the parts of one interactable type. Every side; an unknown
// uuid answers as a definition without flags, colour, quality or data. Registered with the engine's
// registrations.
//
// Threads: the game-logic side, on the calling script's thread.
#include "script/LuaVM.h"

namespace ScriptApi {

bool registerItemNamespace(LuaVM& vm);

} // namespace ScriptApi
