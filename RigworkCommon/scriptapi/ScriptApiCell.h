#pragma once
// What a terrain cell of the script's own world holds, for scripts: bv.cell's lookups of the cell's
// nodes by tag and its tags (any script), and of the interactables its placements made (by tag or
// part) and the harvestables filed under it (the host's world scripts). They read the cell's parts
// and creation records, which the cell keeps from its generation to its release.
//
// Threads: the logic side, on the calling script's thread.
#include "terrain/TerrainRecords.h"

class LuaVM;
struct lua_State;

namespace ScriptApi {

// Registers bv.cell (part of the engine's registrations).
bool registerCellNamespace(LuaVM& vm);

// A cell node as the node lookups give it: {position = Vec3, rotation = Quat, scale = Vec3, tags =
// list of strings, params = the value its parameter blob holds}, params only for a node with a
// blob that reads back (the blob is read from its start and rewound for the next reader).
void pushCellNode(lua_State* L, const terrain::TerrainNode& node);

} // namespace ScriptApi
