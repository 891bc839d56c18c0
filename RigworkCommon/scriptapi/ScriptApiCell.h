#pragma once
// What a terrain cell of the script's own world holds, for scripts: bv.cell's lookups of the cell's
// nodes by tag and its tags (any script), and of the interactables its placements made (by tag or
// part) and the harvestables filed under it (the host's world scripts). They read the cell's parts
// and creation records, which the cell keeps from its generation to its release.
//
// Threads: the logic side, on the calling script's thread.
class LuaVM;

namespace ScriptApi {

// Registers bv.cell (part of the engine's registrations).
bool registerCellNamespace(LuaVM& vm);

} // namespace ScriptApi
