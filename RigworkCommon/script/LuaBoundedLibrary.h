#pragma once
// The library functions whose time grows with the size of an argument (table.sort, table.concat,
// table.insert, table.maxn, string.rep, string.upper, string.lower, string.reverse) as the
// machine's own, which keep the machine's time bound: the library's versions
// run inside one instruction, so the count hook is never asked while they run. Each asks the bound
// every few thousand steps, and once the time is up ends the callback with the bound's error and
// one line naming the call that was stopped. Results and errors are the library's.
struct lua_State;

namespace LuaBoundedLibrary {

// Replaces them in the real tables (before the sandbox takes
// its views of them).
void install(lua_State* L);

} // namespace LuaBoundedLibrary
