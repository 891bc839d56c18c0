#pragma once
// bitser: the Lua value serialiser on LuaJIT's ffi, held in the program as Lua source. It reads and
// writes the byte format of the published bitser library (release 1.2), so that terrain data saved
// as bitser dumps loads in either.
// Running the source returns the module table with dumps(value) -> string and loads(string) -> value.
struct lua_State;

namespace Bitser {
const char* getSource();
// Runs a fresh copy of the source in the real global table and pushes the module table; false
// (with the error message pushed) when it fails.
bool pushModule(lua_State* L);
} // namespace Bitser
