/*
 * Lets Lua drive a unit's AI state through a userdata that holds just two ids. The methods and the
 * index handlers go through checkState, which copies the ids out, asks the unit manager for the
 * unit and the unit for the state, and raises an error when either is gone. Equality compares the
 * ids alone, while the text form and the existence test do the lookup without raising. The method
 * and meta tables at the end are handed out for registration.
 */
#include "scriptapi/ScriptApiUnit.h"

#include "script/ScriptApi.h"
#include "script/ScriptApiPush.h"
#include "unit/AiState.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"

#include <lua.hpp>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

namespace {

// This one string is the registry name of the metatable and the name shown in messages.
// Registration must use the same name, or checkAiStateHandle refuses the values.
constexpr const char* kAiState = "AiState";

// Copied to and from the userdata as raw bytes, and aiStateExists tests its size, so a change of
// layout affects them together.
struct AiStateHandle {
  int32_t iStateId;
  int32_t iUnitId;
};

AiStateHandle checkAiStateHandle(lua_State* L, int iIndex) {
  AiStateHandle handle;
  std::memcpy(&handle, luaL_checkudata(L, iIndex, kAiState), sizeof(handle));
  return handle;
}

// The pointer does not keep the unit alive, since the shared_ptr ends with this call. Use it at
// once and look the state up again next time.
AiState* findState(const AiStateHandle& handle) {
  std::shared_ptr<Unit> pUnit =
      g_rigworkUnitManager ? g_rigworkUnitManager->getUnit(handle.iUnitId) : nullptr;
  return pUnit ? pUnit->findState(handle.iStateId) : nullptr;
}

AiState& checkState(lua_State* L) {
  AiState* pState = findState(checkAiStateHandle(L, 1));
  if (!pState) luaL_error(L, "%s does not exist", kAiState);
  return *pState;
}

int aiStart(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  AiState& state = checkState(L);
  state.start();
  return 0;
}

int aiStop(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  AiState& state = checkState(L);
  state.stop();
  return 0;
}

int aiOnFixedUpdate(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  AiState& state = checkState(L);
  // The number is read before the state is called, so a bad argument raises without having
  // advanced the state.
  const float fDt = ScriptApi::checkFiniteNumber(L, 2);
  state.onFixedUpdate(fDt);
  return 0;
}

int aiOnUnitUpdate(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 2);
  AiState& state = checkState(L);
  const float fTime = ScriptApi::checkFiniteNumber(L, 2);
  state.onUnitUpdate(fTime);
  return 0;
}

int aiIsDone(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  AiState& state = checkState(L);
  std::string sEvent;
  const bool bDone = state.isDone(sEvent);
  lua_pushboolean(L, bDone);
  // The second result is pushed whether or not the state is done; it is an empty string when
  // isDone wrote nothing.
  lua_pushlstring(L, sEvent.data(), sEvent.size());
  return 2;
}

int aiGetMovementDirection(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  AiState& state = checkState(L);
  ScriptApi::pushVec3(L, state.getMovementDirection());
  return 1;
}

int aiGetFacingDirection(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  AiState& state = checkState(L);
  ScriptApi::pushVec3(L, state.getFacingDirection());
  return 1;
}

int aiGetMovementType(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  AiState& state = checkState(L);
  lua_pushstring(L, movementTypeName(state.getMovementType()));
  return 1;
}

int aiGetWantsJump(lua_State* L) {
  ScriptApi::checkServerSandbox(L);
  ScriptApi::checkArgumentCount(L, 1);
  AiState& state = checkState(L);
  lua_pushboolean(L, state.getWantsJump());
  return 1;
}

// A parameter of the state, else a method of the kind, else an error.
int aiIndex(lua_State* L) {
  // The state is looked up even for a method name, so reading state.start on a state that is gone
  // already raises.
  AiState& state = checkState(L);
  // Tested by type because lua_tolstring would accept a number too and turn it into a string in
  // place.
  if (lua_type(L, 2) != LUA_TSTRING)
    luaL_error(L, "%s expected, got %s", "string", ScriptApi::typeNameOf(L, 2));
  size_t uLength = 0;
  const char* szKey = lua_tolstring(L, 2, &uLength);
  // Parameters are tried first, so one named like a method hides that method. A result of 0 moves
  // on to the methods.
  const int iPushed = state.pushParameter(L, std::string_view(szKey, uLength));
  if (iPushed > 0) return iPushed;
  luaL_getmetatable(L, kAiState);
  lua_pushvalue(L, 2);
  // Methods are found in the metatable itself, so those of getAiStateMethods must be registered
  // into it. For "start" with no such parameter, the raw read replaces the copied key with
  // aiStart.
  lua_rawget(L, -2);
  if (!lua_isnil(L, -1)) return 1;
  return luaL_error(L, "Unknown unit state variable: '%s'", szKey);
}

int aiNewIndex(lua_State* L) {
  AiState& state = checkState(L);
  if (lua_type(L, 2) != LUA_TSTRING)
    luaL_error(L, "%s expected, got %s", "string", ScriptApi::typeNameOf(L, 2));
  size_t uLength = 0;
  const char* szKey = lua_tolstring(L, 2, &uLength);
  // The value stays at stack index 3 for the state to read. A refused name raises, so scripts
  // cannot hang fields of their own on a state.
  if (!state.setParameter(L, 3, std::string_view(szKey, uLength)))
    return luaL_error(L, "Unknown unit state variable: '%s'", szKey);
  return 0;
}

// pushAiState makes a new userdata on each call, so two values for one state are equal only
// through this. Both ids must match: state 1 of unit 2 is not state 1 of unit 3. No lookup is
// made, so states that are gone still compare.
int aiEq(lua_State* L) {
  const AiStateHandle a = checkAiStateHandle(L, 1);
  const AiStateHandle b = checkAiStateHandle(L, 2);
  lua_pushboolean(L, a.iStateId == b.iStateId && a.iUnitId == b.iUnitId);
  return 1;
}

int aiToString(lua_State* L) {
  // Called for its check alone, because printAiState copies from the pointer without knowing what
  // it points to.
  checkAiStateHandle(L, 1);
  std::ostringstream out;
  ScriptApi::printAiState(lua_touserdata(L, 1), out);
  const std::string sText = out.str();
  lua_pushlstring(L, sText.data(), sText.size());
  return 1;
}

const luaL_Reg s_arrAiState[] = {{"start", aiStart},
                                 {"stop", aiStop},
                                 {"onFixedUpdate", aiOnFixedUpdate},
                                 {"onUnitUpdate", aiOnUnitUpdate},
                                 {"isDone", aiIsDone},
                                 {"getMovementDirection", aiGetMovementDirection},
                                 {"getFacingDirection", aiGetFacingDirection},
                                 {"getMovementType", aiGetMovementType},
                                 {"getWantsJump", aiGetWantsJump},
                                 {nullptr, nullptr}};

const luaL_Reg s_arrAiStateMeta[] = {{"__index", aiIndex},
                                     {"__newindex", aiNewIndex},
                                     {"__eq", aiEq},
                                     {"__tostring", aiToString},
                                     {nullptr, nullptr}};

} // namespace

namespace ScriptApi {

// Does not check that the state exists; a wrong id shows up on first use.
void pushAiState(lua_State* L, int32_t iStateId, int32_t iUnitId) {
  const AiStateHandle handle{iStateId, iUnitId};
  std::memcpy(lua_newuserdata(L, sizeof(handle)), &handle, sizeof(handle));
  luaL_getmetatable(L, kAiState);
  // An unregistered name gives nil here. Both branches leave only the userdata on the stack, but
  // without the metatable its methods cannot be reached.
  if (lua_istable(L, -1))
    lua_setmetatable(L, -2);
  else
    lua_pop(L, 1);
}

const luaL_Reg* getAiStateMethods() { return s_arrAiState; }
const luaL_Reg* getAiStateMetaMethods() { return s_arrAiStateMeta; }

void printAiState(void* pUserdata, std::ostream& out) {
  AiStateHandle handle;
  std::memcpy(&handle, pUserdata, sizeof(handle));
  out << "{<" << kAiState << ">, unit id = " << handle.iUnitId << ", id = " << handle.iStateId;
  // A state that is gone still prints its ids, as in {<AiState>, unit id = 7, id = 3}.
  if (const AiState* pState = findState(handle)) {
    out << ", ";
    pState->describe(out);
  }
  out << "}";
}

// Answers false instead of raising for a value of another type or size. The metatable is not
// compared, so the caller must already know the kind.
bool aiStateExists(lua_State* L) {
  if (lua_type(L, 1) != LUA_TUSERDATA || lua_objlen(L, 1) != sizeof(AiStateHandle)) return false;
  AiStateHandle handle;
  std::memcpy(&handle, lua_touserdata(L, 1), sizeof(handle));
  return findState(handle) != nullptr;
}

} // namespace ScriptApi
