#pragma once
// The Unit handle kind and bv.unit / bv.ai (registerUnitApi, ScriptApiUnitHandle.cpp), and the
// AiState userdata kind ({state id, unit id}) through which the script runs one: its methods, its named
// parameters (__index and __newindex), its equality and its text form. A state is looked up by
// its unit and id on every use, so a state whose unit is gone raises "AiState does not exist".
#include <cstdint>
#include <ostream>

struct luaL_Reg;
struct lua_State;
class LuaVM;

namespace ScriptApi {
// The Unit kind with its methods and members, bv.unit and bv.ai (the engine's registrations).
bool registerUnitApi(LuaVM& vm);
// An AiState value for the state of a unit.
void pushAiState(lua_State* L, int32_t iStateId, int32_t iUnitId);
const luaL_Reg* getAiStateMethods();
const luaL_Reg* getAiStateMetaMethods();
void printAiState(void* pUserdata, std::ostream& out);
bool aiStateExists(lua_State* L);
} // namespace ScriptApi
