#pragma once
// Argument checks of every function the engine binds into Lua. A failed check raises a Lua error
// inside the binding; the protected call that entered Lua reports it with a traceback.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <string>

struct lua_State;
class LuaVM;

namespace ScriptApi {

LuaVM* getVM(lua_State* L);
// The metatable's __typeid; -1 (and an assertion report) when the value has none.
int32_t getUserdataTypeId(lua_State* L, int iIndex);
const char* getTypeName(lua_State* L, int iIndex);
// The registered kind name of a userdata, else the Lua type name.
const char* typeNameOf(lua_State* L, int iIndex);

int checkType(lua_State* L, int iIndex, int iExpectedType, const char* szExpectedName);
// The id a 4-byte handle userdata of the named kind holds; raises a Lua error for anything else.
int32_t checkHandle(lua_State* L, int iIndex, const char* szKind);
float checkFiniteNumber(lua_State* L, int iIndex);
// A Vec3 userdata's value; raises "Vec3 expected, got ..." for anything else.
Vec3 checkVec3(lua_State* L, int iIndex);
// A number that is finite as a 64-bit float (no narrowing).
double checkFiniteDouble(lua_State* L, int iIndex);
int64_t checkInteger(lua_State* L, int iIndex);
const char* checkString(lua_State* L, int iIndex);
void checkTable(lua_State* L, int iIndex);
bool checkBoolean(lua_State* L, int iIndex);
bool optBoolean(lua_State* L, int iIndex, bool bDefault);
int64_t optInteger(lua_State* L, int iIndex);
const char* optString(lua_State* L, int iIndex);
void checkArgumentCount(lua_State* L, int iCount);
bool checkArgumentRange(lua_State* L, int iMinimum, int iMaximum);
// A path argument with $CONTENT_DATA / $MOD_DATA expanded for the running script's content;
// raises when it is not inside one of that content's data roots.
std::string checkPathArgument(lua_State* L, int iIndex);
// The side checks of a binding, before its arguments: server only raises when no callback runs
// (no sandbox), when this process does not host the game, or from a client callback.
void checkServerSandbox(lua_State* L);
// Client only raises when no callback runs and from a server callback.
void checkClientSandbox(lua_State* L);
// The running script's world; raises for a script without one.
uint16_t checkScriptWorld(lua_State* L);
// Bindings that change the game as a whole answer only the game script: any other running
// callback (or none) raises "Sandbox violation: mismatching scriptTypeID.".
void checkGameScript(lua_State* L);

} // namespace ScriptApi
