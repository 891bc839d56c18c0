#pragma once
// The interactables a terrain cell's placements made, for world scripts: the bv.cell lookups by tag
// (bv.cell.getInteractablesByTag and getInteractablesByTags). They read the cell's creation records
// of the script's own world, which the cell keeps from its generation to its release.
//
// Threads: the logic side, on the calling script's thread.
class LuaVM;

namespace ScriptApi {

// Registers bv.cell (part of the engine's registrations).
bool registerCellNamespace(LuaVM& vm);

} // namespace ScriptApi
