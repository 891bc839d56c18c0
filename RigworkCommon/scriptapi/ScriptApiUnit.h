#pragma once
// The methods of the Unit userdata kind that its script uses to make AI states, and the AiState
// userdata kind ({state id, unit id}) through which the script runs one: its methods, its named
// parameters (__index and __newindex), its equality and its text form. A state is looked up by
// its unit and id on every use, so a state whose unit is gone raises "AiState does not exist".
#include <cstdint>
#include <ostream>

struct luaL_Reg;
struct lua_State;

namespace ScriptApi {
const luaL_Reg* getUnitMethods();
const luaL_Reg* getAiStateMethods();
const luaL_Reg* getAiStateMetaMethods();
void printAiState(void* pUserdata, std::ostream& out);
bool aiStateExists(lua_State* L);
} // namespace ScriptApi
