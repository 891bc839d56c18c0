#pragma once
// The World methods and bv.world functions that reach into a world's cells and terrain: keeping a
// cell loaded for the game script (answered with a LoadCellHandle, released through it), rebuilding
// a cell, digging the voxel terrain with a sphere, the world of the running script and the places
// where static structures changed this frame (dirty spheres). The LoadCellHandle userdata kind
// (request id and world id) is registered by registerCellHandleKind; the World kind and the
// bv.world namespace list the functions below (ScriptApiGame).
#include "script/LuaVM.h"

#include <cstdint>

struct lua_State;

namespace ScriptApi {

// World:loadCell(x, y, player [, callback [, params [, target]]]) -> LoadCellHandle (host, game
// script).
int worldLoadCell(lua_State* L);
// World:reloadCell(x, y [, callback [, target]]) (game script, either side).
int worldReloadCell(lua_State* L);
// World:terrainSphereModification(position, radius [, strength]) (host).
int worldTerrainSphereModification(lua_State* L);
// bv.world.getCurrentWorld() -> World of the running script.
int worldGetCurrentWorld(lua_State* L);
// bv.world.getDirtySpheres([position [, radius]]) -> { { center = Vec3, radius = number }, ... }
int worldGetDirtySpheres(lua_State* L);

// The LoadCellHandle kind with its release method.
bool registerCellHandleKind(LuaVM& vm);
// A handle naming request uRequestId of world uWorldId.
void pushLoadCellHandle(lua_State* L, uint32_t uRequestId, uint16_t uWorldId);

} // namespace ScriptApi
