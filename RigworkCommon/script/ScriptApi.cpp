/*
 * Checks the arguments and the calling context of functions bound into Lua, and turns stack values
 * into C++ ones. A failed check leaves through luaL_error or luaL_argerror, which do not return,
 * so code after a check may rely on it. The sandbox, script class and world checks read what the
 * global script manager holds about the running callback, and take a missing manager as no
 * callback or no world. TableWalk and the table references work on tables in place, with the VM
 * found through the Lua registry.
 */
#include "script/ScriptApi.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "script/LuaManager.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/ScriptPaths.h"

#include <lua.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ScriptApi {

// The VM is kept in the registry under "VMPtr". Answers null when that field is not set, so
// callers test the result; the stack is left unchanged.
LuaVM* getVM(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, "VMPtr");
  LuaVM* pVM = static_cast<LuaVM*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return pVM;
}

int32_t getUserdataTypeId(lua_State* L, int iIndex) {
  int32_t iRes = -1;
  if (lua_getmetatable(L, iIndex)) {
    lua_getfield(L, -1, "__typeid");
    if (!lua_isnil(L, -1)) {
      if (lua_type(L, -1) != LUA_TNUMBER) {
        // Takes the field and the metatable off again before the error is raised.
        lua_pop(L, 2);
        luaL_argerror(L, iIndex, "__typeid is not a number");
        return -1;
      }
      iRes = static_cast<int32_t>(lua_tointeger(L, -1));
    }
    lua_pop(L, 2);
  }
  // Reached with -1 both for a value without a metatable and for a metatable without __typeid.
  if (iRes == -1) RW_ASSERT_TEXT("iRes != -1");
  return iRes;
}

const char* getTypeName(lua_State* L, int iIndex) {
  LuaVM* pVM = getVM(L);
  int32_t iTypeId = -1;
  // Read the kind without raising: this also runs while an error is being reported.
  if (lua_getmetatable(L, iIndex)) {
    lua_getfield(L, -1, "__typeid");
    if (lua_type(L, -1) == LUA_TNUMBER) iTypeId = static_cast<int32_t>(lua_tointeger(L, -1));
    lua_pop(L, 2);
  }
  if (iTypeId == -1) RW_ASSERT_TEXT("iRes != -1");
  // Without a VM, or for an id the VM does not know, the fixed text below is used, so the result
  // is never null.
  const LuaUserdataType* pType = pVM ? pVM->getUserdataTypeName(iTypeId) : nullptr;
  return pType ? pType->name : "<Unknown userdata>";
}

// Only full userdata have a kind of their own; a light userdata gets Lua's plain type name.
const char* typeNameOf(lua_State* L, int iIndex) {
  if (lua_type(L, iIndex) == LUA_TUSERDATA) return getTypeName(L, iIndex);
  return lua_typename(L, lua_type(L, iIndex));
}

int32_t checkHandle(lua_State* L, int iIndex, const char* szKind) {
  int32_t iId = 0;
  // luaL_checkudata compares the metatable with the one registered for szKind, so a Vec3 passed
  // where a handle is wanted raises before its bytes are read as an id.
  std::memcpy(&iId, luaL_checkudata(L, iIndex, szKind), 4);
  return iId;
}

// Compares exact types with no conversion: the string "5" is not a number here. A Vec3 passed for
// a number gives "number expected, got Vec3".
int checkType(lua_State* L, int iIndex, int iExpectedType, const char* szExpectedName) {
  const int iType = lua_type(L, iIndex);
  if (iType != iExpectedType) {
    const char* szMessage = lua_pushfstring(L, "%s expected, got %s", szExpectedName, typeNameOf(L, iIndex));
    luaL_argerror(L, iIndex, szMessage);
  }
  return iType;
}

float checkFiniteNumber(lua_State* L, int iIndex) {
  checkType(L, iIndex, LUA_TNUMBER, "number");
  // The test comes after narrowing, so a number too large for 32 bits is refused too: 1e39 is
  // finite as a double but becomes infinity as a float.
  const float fValue = static_cast<float>(lua_tonumber(L, iIndex));
  if (!std::isfinite(fValue)) {
    // lua_tostring turns a number into a string in its own stack slot, so it works on a copy and
    // the argument stays a number.
    lua_pushvalue(L, iIndex);
    const char* szText = lua_tostring(L, -1);
    luaL_argerror(L, iIndex, lua_pushfstring(L, "finite number expected, got %s", szText));
  }
  return fValue;
}

Vec3 checkVec3(lua_State* L, int iIndex) {
  const float* p = static_cast<const float*>(luaL_checkudata(L, iIndex, "Vec3"));
  return Vec3(p[0], p[1], p[2]);
}

Quat checkQuat(lua_State* L, int iIndex) {
  const float* p = static_cast<const float*>(luaL_checkudata(L, iIndex, "Quat"));
  // Set member by member in the x, y, z, w order that pushQuat writes.
  Quat q;
  q.x = p[0];
  q.y = p[1];
  q.z = p[2];
  q.w = p[3];
  return q;
}

Color checkColor(lua_State* L, int iIndex) {
  const float* p = static_cast<const float*>(luaL_checkudata(L, iIndex, "Color"));
  return Color{p[0], p[1], p[2], p[3]};
}

Uuid checkUuid(lua_State* L, int iIndex) {
  Uuid uid;
  std::memcpy(uid.m_arrBytes.data(), luaL_checkudata(L, iIndex, "Uuid"), 16);
  return uid;
}

Vec3 optVec3(lua_State* L, int iIndex, const Vec3& fallback) {
  return lua_isnoneornil(L, iIndex) ? fallback : checkVec3(L, iIndex);
}

Quat optQuat(lua_State* L, int iIndex, const Quat& fallback) {
  return lua_isnoneornil(L, iIndex) ? fallback : checkQuat(L, iIndex);
}

// Infinite components are not reported; only NaN counts.
bool hasNaN(const Vec3& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

double checkFiniteDouble(lua_State* L, int iIndex) {
  checkType(L, iIndex, LUA_TNUMBER, "number");
  const double dValue = lua_tonumber(L, iIndex);
  if (!std::isfinite(dValue)) {
    lua_pushvalue(L, iIndex);
    const char* szText = lua_tostring(L, -1);
    luaL_argerror(L, iIndex, lua_pushfstring(L, "finite number expected, got %s", szText));
  }
  return dValue;
}

int64_t checkInteger(lua_State* L, int iIndex) {
  // luaL_checkinteger alone would accept numeric strings such as "5"; this check refuses them
  // first.
  checkType(L, iIndex, LUA_TNUMBER, "integer");
  return static_cast<int64_t>(luaL_checkinteger(L, iIndex));
}

const char* checkString(lua_State* L, int iIndex) {
  // lua_tostring would also accept a number and change it in place, so the type is checked first.
  // The pointer belongs to Lua and is good only while the string stays reachable, for example on
  // the stack.
  checkType(L, iIndex, LUA_TSTRING, "string");
  return lua_tostring(L, iIndex);
}

void checkTable(lua_State* L, int iIndex) { checkType(L, iIndex, LUA_TTABLE, "table"); }

namespace {
// Steps of a table walk between two looks at the clock.
constexpr uint32_t kWalkStepsPerLook = 4096;
} // namespace

// A relative index is made absolute because the walk's own pushes would shift it: with 5 values on
// the stack, -1 becomes 5. Pseudo-indices such as the registry are kept as they are. A uMaxEntries
// of 0 means no limit.
TableWalk::TableWalk(lua_State* L, int iIndex, const char* szCall, size_t uMaxEntries,
                     uint32_t uStepsPerEntry)
    : m_pState(L), m_iIndex(iIndex > 0 || iIndex <= LUA_REGISTRYINDEX ? iIndex : lua_gettop(L) + iIndex + 1),
      m_szCall(szCall), m_uMaxEntries(uMaxEntries), m_uStepsPerEntry(uStepsPerEntry) {
  // The list part's length costs nothing to ask: a list known too long is refused unread.
  if (m_uMaxEntries != 0 && lua_objlen(L, m_iIndex) > m_uMaxEntries) refuse(lua_objlen(L, m_iIndex));
  // A nil key makes the first lua_next start at the beginning. From here on the key must be on top
  // at each call of next, so the caller pops the value and keeps the key.
  lua_pushnil(L);
}

bool TableWalk::next() {
  if (lua_next(m_pState, m_iIndex) == 0) return false;
  // Counts entries of the hash part too, which the length test in the constructor does not cover.
  // With a limit of 10 the 11th entry is refused; 0 tells refuse that the full count is unknown.
  if (++m_uCount > m_uMaxEntries && m_uMaxEntries != 0) refuse(0);
  m_uSteps += m_uStepsPerEntry;
  // With 1 step per entry the clock is asked at every 4096th entry, with 100 at the 41st (4100
  // steps), with 4096 at each one.
  if (m_uSteps >= kWalkStepsPerLook) {
    m_uSteps = 0;
    LuaVM::checkTimeBound(m_pState, m_szCall);
  }
  return true;
}

void TableWalk::refuse(size_t uCount) {
  const std::string sGot = uCount != 0 ? UTILS::concat(uCount) : UTILS::concat("more than ", m_uMaxEntries);
  LuaVM::logCallRefusal(
      m_pState, m_szCall,
      UTILS::concat(m_szCall, " of ", sGot, " entries refused (at most ", m_uMaxEntries, ")"));
  luaL_error(m_pState, "%s takes at most %d entries (got %s)", m_szCall, int(m_uMaxEntries), sGot.c_str());
  std::abort(); // luaL_error does not return
}

int storeTableRef(lua_State* L, int iIndex, int32_t& iSlot, const char* szAssertion) {
  checkTable(L, iIndex);
  lua_pushvalue(L, iIndex);
  // luaL_ref pops the value it stores, hence the copy above. The new reference is made before the
  // old one is given up, so a failure leaves iSlot as it was.
  const int iRef = luaL_ref(L, LUA_REGISTRYINDEX);
  if (iRef <= 0) {
    RW_ASSERT_TEXT(szAssertion);
    return 0;
  }
  // Zero or less means the slot holds nothing yet. Without a VM to take the late release, the old
  // reference is freed at once.
  if (iSlot > 0) {
    if (LuaVM* pVM = getVM(L))
      pVM->releaseRefLate(iSlot);
    else
      luaL_unref(L, LUA_REGISTRYINDEX, iSlot);
  }
  iSlot = iRef;
  return 0;
}

int pushTableRef(lua_State* L, int32_t iSlot) {
  if (iSlot > 0)
    lua_rawgeti(L, LUA_REGISTRYINDEX, iSlot);
  else
    lua_pushnil(L);
  return 1;
}

bool checkBoolean(lua_State* L, int iIndex) {
  const int iType = lua_type(L, iIndex);
  if (iType == LUA_TBOOLEAN) return lua_toboolean(L, iIndex) != 0;
  // An explicit nil counts as false, but an argument left out is LUA_TNONE and raises.
  if (iType == LUA_TNIL) return false;
  checkType(L, iIndex, LUA_TBOOLEAN, "boolean");
  return false;
}

bool optBoolean(lua_State* L, int iIndex, bool bDefault) {
  const int iType = lua_type(L, iIndex);
  if (iType == LUA_TBOOLEAN) return lua_toboolean(L, iIndex) != 0;
  // Here an argument left out is treated like nil. A given false is not replaced by the default.
  if (iType == LUA_TNIL || iType == LUA_TNONE) return bDefault;
  checkType(L, iIndex, LUA_TBOOLEAN, "boolean");
  return bDefault;
}

int64_t optInteger(lua_State* L, int iIndex) {
  if (lua_isnoneornil(L, iIndex)) return 0;
  return checkInteger(L, iIndex);
}

int64_t optInteger(lua_State* L, int iIndex, int64_t iDefault) {
  if (lua_isnoneornil(L, iIndex)) return iDefault;
  return checkInteger(L, iIndex);
}

const char* optString(lua_State* L, int iIndex) {
  if (lua_isnoneornil(L, iIndex)) return "";
  return checkString(L, iIndex);
}

void checkArgumentCount(lua_State* L, int iCount) {
  const int iTop = lua_gettop(L);
  if (iTop != iCount) luaL_error(L, "Expected %d arguments (got %d)", iCount, iTop);
}

bool checkArgumentRange(lua_State* L, int iMinimum, int iMaximum) {
  const int iTop = lua_gettop(L);
  if (iTop < iMinimum) luaL_error(L, "Expected at least %d arguments (got %d)", iMinimum, iTop);
  if (iTop > iMaximum) luaL_error(L, "Expected at most %d arguments (got %d)", iMaximum, iTop);
  return true;
}

std::string checkPathArgument(lua_State* L, int iIndex) {
  std::string sPath = checkString(L, iIndex);
  LuaVM* pVM = getVM(L);
  // The path is expanded in place first, so the root check sees the expanded text. Both must
  // succeed. Without a VM the nil Uuid stands for the content.
  if (!DirectoryManager::resolveContentPath(sPath, pVM ? pVM->m_uidEnvironment : UidNil) ||
      !ScriptPaths::staysInsideRoot(sPath)) {
    luaL_error(L, "'%s' is not located in a valid directory", sPath.c_str());
  }
  return sPath;
}

} // namespace ScriptApi

namespace ScriptApi {

// The tests run from general to specific, and the first that fails names the error. A server
// function (iSide 1) called in a client callback raises "calling server function from client
// callback"; the host test is reached only when the sides agree.
void checkSandbox(lua_State* L, int iSide) {
  const LuaManager* pManager = g_rigworkLuaManager;
  if (!pManager || !pManager->getCallbackState().isInProgress())
    luaL_error(L, "Sandbox violation: callback while no sandbox is present.");
  const bool bServerCallback = pManager->getCallbackState().uServerFlag != 0;
  if ((iSide != 0) != bServerCallback) {
    luaL_error(L, "Sandbox violation: calling %s function from %s callback.",
               iSide != 0 ? "server" : "client", bServerCallback ? "server" : "client");
  }
  if (iSide != 0 && !pManager->isHost())
    luaL_error(L, "Sandbox violation: calling server function from client.");
}

void checkCharacterScript(lua_State* L) {
  const LuaManager* pManager = g_rigworkLuaManager;
  if (!pManager || !pManager->getCallbackState().isInProgress() ||
      pManager->getCallbackState().uClassId != LuaScriptClassId::Character)
    luaL_error(L, "Sandbox violation: mismatching scriptTypeID.");
}

// Answers false, without raising, when no callback runs or there is no manager.
bool isServerCallback() {
  const LuaManager* pManager = g_rigworkLuaManager;
  return pManager && pManager->getCallbackState().isInProgress() &&
         pManager->getCallbackState().uServerFlag != 0;
}

uint16_t optScriptWorld() {
  return g_rigworkLuaManager ? g_rigworkLuaManager->getScriptWorldId() : LuaManager::kNoWorld;
}

uint16_t checkScriptWorld(lua_State* L) {
  const uint16_t uWorldId =
      g_rigworkLuaManager ? g_rigworkLuaManager->getScriptWorldId() : LuaManager::kNoWorld;
  if (uWorldId == LuaManager::kNoWorld)
    luaL_error(L, "Calling world dependent functions in a no world script!");
  return uWorldId;
}

// The callback must be in progress before its class id counts, as in checkCharacterScript.
void checkGameScript(lua_State* L) {
  const LuaManager* pManager = g_rigworkLuaManager;
  if (!pManager || !pManager->getCallbackState().isInProgress() ||
      pManager->getCallbackState().uClassId != LuaScriptClassId::Game)
    luaL_error(L, "Sandbox violation: mismatching scriptTypeID.");
}

} // namespace ScriptApi
