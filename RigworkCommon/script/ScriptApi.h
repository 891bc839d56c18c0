#pragma once
// Argument checks of every function the engine binds into Lua. A failed check raises a Lua error
// inside the binding; the protected call that entered Lua reports it with a traceback.
#include "core/Uuid.h"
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
// The same: a number that must stay finite when narrowed to 32 bits.
inline float checkFiniteFloat(lua_State* L, int iIndex) { return checkFiniteNumber(L, iIndex); }
// The values of the value kinds, taken with the typed userdata check (the runtime's standard
// argument error naming the kind for anything else).
Vec3 checkVec3(lua_State* L, int iIndex);
Quat checkQuat(lua_State* L, int iIndex);
Color checkColor(lua_State* L, int iIndex);
Uuid checkUuid(lua_State* L, int iIndex);
// None or nil gives the default; anything else must be of the kind.
Vec3 optVec3(lua_State* L, int iIndex, const Vec3& fallback);
Quat optQuat(lua_State* L, int iIndex, const Quat& fallback);
// True when any component is not a number.
bool hasNaN(const Vec3& v);
// A number that is finite as a 64-bit float (no narrowing).
double checkFiniteDouble(lua_State* L, int iIndex);
int64_t checkInteger(lua_State* L, int iIndex);
const char* checkString(lua_State* L, int iIndex);
void checkTable(lua_State* L, int iIndex);
bool checkBoolean(lua_State* L, int iIndex);
bool optBoolean(lua_State* L, int iIndex, bool bDefault);
int64_t optInteger(lua_State* L, int iIndex);
int64_t optInteger(lua_State* L, int iIndex, int64_t iDefault);
const char* optString(lua_State* L, int iIndex);
void checkArgumentCount(lua_State* L, int iCount);
bool checkArgumentRange(lua_State* L, int iMinimum, int iMaximum);
// A path argument with $CONTENT_DATA / $MOD_DATA expanded for the running script's content;
// raises when it is not inside one of that content's data roots.
std::string checkPathArgument(lua_State* L, int iIndex);
inline std::string checkContentPath(lua_State* L, int iIndex) { return checkPathArgument(L, iIndex); }
// The side checks of a binding, before its arguments. With a required side (1 server, 0 client):
// no callback running raises "Sandbox violation: callback while no sandbox is present.", a
// callback of the other side "Sandbox violation: calling %s function from %s callback." (required
// side first), and a server function on a process that does not host the game "Sandbox
// violation: calling server function from client.".
void checkSandbox(lua_State* L, int iSide);
inline void checkServerSandbox(lua_State* L) { checkSandbox(L, 1); }
inline void checkClientSandbox(lua_State* L) { checkSandbox(L, 0); }
// The running callback must belong to a character script.
void checkCharacterScript(lua_State* L);
// True while a server callback runs (the side the script manager recorded).
bool isServerCallback();
// The running script's world; raises for a script without one.
uint16_t checkScriptWorld(lua_State* L);
// The running script's world, or 0xFFFE for a script without one.
uint16_t optScriptWorld();
// Bindings that change the game as a whole answer only the game script: any other running
// callback (or none) raises "Sandbox violation: mismatching scriptTypeID.".
void checkGameScript(lua_State* L);

// A walk over the entries of the table at iIndex, in traversal order, inside one engine function
// (szCall, a name that lives as long as the program): a large table is walked inside one
// instruction of the script, so the walk asks the callback's time bound every few thousand steps
// (uStepsPerEntry: what one entry costs, 4096 to ask at every entry). With uMaxEntries, a table
// of more entries is refused before more than that many are read: one line (once per callback)
// names the mod and the call, and the error "<call> takes at most <n> entries" is raised.
class TableWalk {
public:
  TableWalk(lua_State* L, int iIndex, const char* szCall, size_t uMaxEntries = 0,
            uint32_t uStepsPerEntry = 1);
  // As lua_next: pushes the next key and value; false (nothing pushed) at the end.
  bool next();
  size_t getCount() const { return m_uCount; }

private:
  [[noreturn]] void refuse(size_t uCount);
  lua_State* m_pState;
  int m_iIndex;
  const char* m_szCall;
  size_t m_uMaxEntries;
  uint32_t m_uStepsPerEntry;
  uint32_t m_uSteps = 0;
  size_t m_uCount = 0;
};

// Public data tables of the handle kinds: the table at iIndex is kept by registry reference in
// iSlot (the calling VM's registry, so later changes to the table are seen by its readers) and the
// table it replaces is let go at the VM's late release. A reference that cannot be made reports
// szAssertion and keeps the old table. Returns 0 (no results), for a binding to return.
int storeTableRef(lua_State* L, int iIndex, int32_t& iSlot, const char* szAssertion);
// Pushes the table kept in iSlot, or nil; returns 1.
int pushTableRef(lua_State* L, int32_t iSlot);

} // namespace ScriptApi
