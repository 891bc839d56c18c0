#pragma once
// The pattern functions of the string library (string.find, string.match, string.gmatch and
// string.gsub) as the machine's own matcher, which keeps the machine's time bound: the library's
// matcher runs inside one instruction, so a backtracking pattern over a long text would hold the
// thread for as long as it takes, with the count hook never asked. The matcher asks the bound every
// few thousand steps and ends the callback with the bound's error. Results, errors and the
// pattern language are the library's (Lua 5.1 patterns with the frontier pattern, at most 32
// captures, at most 200 nested pattern items).
struct lua_State;

namespace LuaBoundedPatterns {

// Replaces the four functions in the "string" table (also the strings' method table).
void install(lua_State* L);

} // namespace LuaBoundedPatterns
