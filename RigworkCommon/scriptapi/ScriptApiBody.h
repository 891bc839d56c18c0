#pragma once
// The Body handle and bv.body: a body's identity, mass, place, motion, bounds, shapes,
// interactables and joints and the bodies of its creation; new bodies, blocks and parts (host,
// entering the world at the next tick) and the restriction flags that decide what players may do
// with a body. The kind's method table and bv.body share their functions but differ in what they
// list; the members id ... centerOfMassPosition.
//
// Threads: the game-logic side, on the calling script's thread.
class LuaVM;
struct luaL_Reg;

namespace ScriptApi {

bool registerBodyApi(LuaVM& vm);

// The null-terminated method list of the kind.
const luaL_Reg* getBodyMethods();

} // namespace ScriptApi
