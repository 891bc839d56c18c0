#pragma once
// bv.creation: a body's whole creation written as blueprint text or as a Lua table, and creations
// read from blueprint text or a blueprint file in the data roots into a world (host). Imported
// bodies wait with the request manager until the next tick; their handles work at once.
//
// Threads: the game-logic side, on the calling script's thread.
class LuaVM;

namespace ScriptApi {

bool registerCreationNamespace(LuaVM& vm);

} // namespace ScriptApi
