/*
 * Runs script callbacks inside a LuaJIT state with a memory limit and a time limit. The
 * constructor opens libraries, runs the registration lists and builds the sandbox; after that a
 * prepare step puts a function on the Lua stack, the caller pushes arguments, and call() runs it
 * under messageHandler. The prepare step and call() share m_iFunctionIndex,
 * m_iHandledFunctionIndex and m_vecLastMethodStack, so a prepared call must be followed by call()
 * or abandonPreparedCall(). allocate and the count hook enforce the limits while m_iCallDepth is
 * above 0.
 */
#include "script/LuaVM.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "script/LuaBaseLibrary.h"
#include "script/LuaBoundedLibrary.h"
#include "script/LuaBoundedPatterns.h"
#include "script/LuaSandbox.h"
#include "script/LuaStackAssert.h"
#include "script/LuaUserdataType.h"
#include "script/LuaValueTypes.h"
#include "script/ScriptApi.h"
#include "script/ScriptPaths.h"
#include "script/ScriptUtils.h"

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

bool g_bDevMode = false;

namespace {

// A borrowed array that ends with a null function pointer. The constructor reads it, so a list set
// later reaches only the VMs created after that.
const LuaRegistrationFn* s_pGlobalRegistrationList = nullptr;

constexpr uint32_t kLuaLog = UTILS::LogFlag::Lua;
constexpr uint32_t kLuaError = UTILS::LogFlag::Lua | UTILS::LogFlag::Error;

void logLuaError(const std::string& sText) { UTILS::logText(sText, UTILS::LogColour::Error, kLuaError); }

constexpr std::string_view kOpenMarker = "[string \"";
constexpr std::string_view kCloseMarker = "\"]";

// Lua names a chunk between two markers; messages read better with the bare name.
void removeChunkMarkers(std::string& sText) {
  // Turns [string "a.lua"]:12: x into a.lua:12: x. Only the first pair of markers goes, and
  // messageHandler relies on that when it looks for a second pair in a traceback line.
  const size_t uOpen = sText.find(kOpenMarker);
  if (uOpen == std::string::npos) return;
  sText.erase(uOpen, kOpenMarker.size());
  // The opening marker is already erased, so uOpen is now where the bare name begins.
  const size_t uClose = sText.find(kCloseMarker, uOpen);
  const bool bRes = uClose != std::string::npos;
  if (!bRes) {
    RW_ASSERT_TEXT("bRes");
    return;
  }
  sText.erase(uClose, kCloseMarker.size());
}

// "file:line" of the script function at a stack level; level 0 takes the innermost script
// function (engine functions have no line). Empty when there is none.
std::string scriptLocation(lua_State* L, int iLevel) {
  lua_Debug ar;
  // With iLevel 0 the walk goes outwards until a function with a line turns up; with a higher
  // level just that one level is examined, and the break below ends the loop.
  for (int i = iLevel > 0 ? iLevel : 0; lua_getstack(L, i, &ar); ++i) {
    if (!lua_getinfo(L, "Sl", &ar)) break;
    // Lua reports -1 as the current line of a C function, so engine functions fail this test.
    if (ar.currentline > 0) {
      std::string sSource = ar.short_src;
      removeChunkMarkers(sSource);
      return UTILS::concat(sSource, ":", ar.currentline);
    }
    if (iLevel > 0) break;
  }
  return std::string();
}

// True when a message opens with "file:line:", as Lua's own errors and error() do.
bool opensWithLocation(const std::string& sMessage) {
  // For "a.lua:12: x" the first colon is at 5, the digits end at 8 and another colon stands there,
  // so the answer is true. "a.lua: x" has no digits after its colon and gives false.
  const size_t uColon = sMessage.find(':');
  if (uColon == std::string::npos || uColon == 0) return false;
  size_t u = uColon + 1;
  while (u < sMessage.size() && sMessage[u] >= '0' && sMessage[u] <= '9')
    ++u;
  return u > uColon + 1 && u < sMessage.size() && sMessage[u] == ':';
}

std::string describeMod(lua_State* L) {
  // The mod is taken from m_uidEnvironment, which the prepare steps for methods set;
  // prepareGlobalCall leaves it as it was.
  LuaVM* pVM = ScriptApi::getVM(L);
  if (!pVM || pVM->m_uidEnvironment.isNil()) return "a script";
  return ScriptPaths::describeContent(pVM->m_uidEnvironment);
}

// The message handler of every engine call into Lua: logs the error, with the mod it came from
// and a file and line even where the engine raised it, and a traceback whose entry points carry
// the names of the engine callbacks that led into Lua.
int messageHandler(lua_State* L) {
  LuaVM* pVM = ScriptApi::getVM(L);
  std::string sMessage;
  if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
    sMessage = lua_tostring(L, 1);
  } else {
    // A script may raise any value; the report must still come out.
    sMessage = UTILS::concat("(error object is a ", luaL_typename(L, 1), " value)");
  }
  removeChunkMarkers(sMessage);
  // Level 0 is this handler itself, a C function without a line, so the search passes over it to
  // the innermost script function.
  const std::string sWhere = scriptLocation(L, 0);
  if (!sWhere.empty() && !opensWithLocation(sMessage)) sMessage = sWhere + ": " + sMessage;
  if (pVM) {
    // For "a.lua:12: x" uLine is 5 and the next colon is at 8, so the stored place is "a.lua:12".
    // A message without a location clears the place left by an earlier error.
    const size_t uLine = sMessage.find(':');
    pVM->m_sLastErrorWhere =
        opensWithLocation(sMessage) ? sMessage.substr(0, sMessage.find(':', uLine + 1)) : std::string();
  }
  logLuaError(UTILS::concat("Mod ", describeMod(L), ": ", sMessage));

  // Level 1 leaves this handler out of the traceback.
  luaL_traceback(L, L, nullptr, 1);
  std::vector<std::string> vecLines;
  splitString(lua_tostring(L, -1) ? lua_tostring(L, -1) : "", '\n', vecLines);
  lua_pop(L, 1);
  if (vecLines.empty()) vecLines.emplace_back();
  vecLines[0] = "----- Lua Error Traceback -----";

  // A traceback line can name its chunk twice, first as the place and then inside angle brackets
  // for a function without a name. removeChunkMarkers strips just the first, so what still matches
  // this marker is the bracketed one.
  static const std::string sEntryMarker = std::string("<") + std::string(kOpenMarker);
  // Walked from the newest callback to the oldest, because a traceback also lists the innermost
  // call first. One name is used up per entry point found.
  auto itrStackWalk = pVM ? pVM->m_vecLastMethodStack.rbegin() : std::vector<const char*>::reverse_iterator();
  for (size_t i = 1; i < vecLines.size(); ++i) {
    std::string& sLine = vecLines[i];
    removeChunkMarkers(sLine);
    const size_t uEntry = sLine.find(sEntryMarker);
    if (uEntry == std::string::npos) continue;
    const size_t uEnd = sLine.find('>', uEntry);
    if (uEnd == std::string::npos) continue;
    if (!pVM || itrStackWalk == pVM->m_vecLastMethodStack.rend()) {
      RW_ASSERT_TEXT("itrStackWalk != m_vecLastMethodStack.rend()");
      continue;
    }
    const size_t uOffsetLineNumber = sLine.find(':', uEntry + sEntryMarker.size());
    if (uOffsetLineNumber == std::string::npos || uOffsetLineNumber > uEnd) {
      RW_ASSERT_TEXT("uOffsetLineNumber != std::string::npos");
      continue;
    }
    // The digits between the colon and the closing bracket: <[string "a.lua"]:10> gives "10".
    const std::string sLineNumber = sLine.substr(uOffsetLineNumber + 1, uEnd - uOffsetLineNumber - 1);
    sLine.replace(uEntry, uEnd - uEntry + 1,
                  "'" + std::string(*itrStackWalk) + "' (Lua entered on line number: " + sLineNumber + ")");
    ++itrStackWalk;
  }
  std::string sTraceback;
  for (size_t i = 0; i < vecLines.size(); ++i) {
    if (i) sTraceback += '\n';
    sTraceback += vecLines[i];
  }
  UTILS::logText(sTraceback, UTILS::LogColour::Warning, kLuaLog);
  // No replacement message is returned, as the report is already out; call() cuts the failed
  // call's remains off the stack.
  return 0;
}

// Default __index of userdata kinds: methods only, so that a script never reaches the kind's
// shared metatable through a value.
int userdataIndex(lua_State* L) {
  if (lua_type(L, 2) == LUA_TSTRING) {
    size_t uLen = 0;
    const char* szKey = lua_tolstring(L, 2, &uLen);
    // Keys with two leading underscores read as nil, which hides entries such as __typeid that
    // share the metatable with the methods.
    if (uLen >= 2 && szKey[0] == '_' && szKey[1] == '_') {
      lua_pushnil(L);
      return 1;
    }
    lua_pushvalue(L, 2);
    // Upvalue 1 is the kind's metatable, bound by registerUserdataType. The raw read keeps
    // metamethods of that table out of the lookup.
    lua_rawget(L, lua_upvalueindex(1));
    return 1;
  }
  lua_pushnil(L);
  return 1;
}

} // namespace

void splitString(std::string_view sText, char cDelimiter, std::vector<std::string>& vecOut) {
  // Appends to vecOut without clearing it. Empty pieces between delimiters are kept, but a
  // delimiter at the end adds none: "a..b." split at '.' gives "a", "" and "b", and an empty text
  // gives nothing.
  size_t uStart = 0;
  while (uStart < sText.size()) {
    const size_t uPos = sText.find(cDelimiter, uStart);
    if (uPos == std::string_view::npos) {
      vecOut.emplace_back(sText.substr(uStart));
      return;
    }
    vecOut.emplace_back(sText.substr(uStart, uPos - uStart));
    uStart = uPos + 1;
  }
}

void LuaVM::setGlobalRegistrationList(const LuaRegistrationFn* pList) { s_pGlobalRegistrationList = pList; }
const LuaRegistrationFn* LuaVM::getGlobalRegistrationList() { return s_pGlobalRegistrationList; }

namespace {

// The two defaults are atomic one by one, not as a pair: a reader racing with setDefaultLimits may
// see the new time with the old memory size.
std::atomic<uint32_t> s_uDefaultCallMilliseconds{LuaVM::Limits().uCallMilliseconds};
std::atomic<uint64_t> s_uDefaultMemoryBytes{LuaVM::Limits().uMemoryBytes};
// The hook looks at the clock once per this many instructions, and at every one once the time
// is up (so that a script catching the error cannot go on).
constexpr int kHookInstructions = 10000;
// A bounded callback whose time the hook has not started yet.
constexpr int64_t kDeadlineNotStarted = -1;
// Blocks from this size up look at the clock when a bounded callback asks for them (the copy that
// fills such a block costs far more than the look).
constexpr size_t kLargeAllocationBytes = size_t(64) << 10;

// The steady clock does not jump when the wall clock is set, so a deadline computed from it keeps
// its length.
int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

// Existing VMs keep their limits; the constructor copies these defaults once, and setLimits
// changes a VM afterwards.
void LuaVM::setDefaultLimits(const Limits& limits) {
  s_uDefaultCallMilliseconds = limits.uCallMilliseconds;
  s_uDefaultMemoryBytes = limits.uMemoryBytes;
}

LuaVM::Limits LuaVM::getDefaultLimits() {
  Limits limits;
  limits.uCallMilliseconds = s_uDefaultCallMilliseconds;
  limits.uMemoryBytes = s_uDefaultMemoryBytes;
  return limits;
}

void* LuaVM::allocate(void* pUser, void* pBlock, size_t uOldSize, size_t uNewSize) {
  // Follows Lua's allocator contract: size 0 frees and returns null, other sizes allocate or
  // resize. lua_newstate already calls it from within the constructor, so the members used here
  // must be initialised before the constructor body runs.
  auto* pVM = static_cast<LuaVM*>(pUser);
  if (uNewSize == 0) {
    std::free(pBlock);
    pVM->m_uAllocatedBytes -= pBlock ? uOldSize : 0;
    return nullptr;
  }
  // Only growth is weighed against the limit, so shrinking a block is not refused, which Lua
  // depends on. With a limit of 1000 and 900 in use, growing a block from 100 to 250 would need
  // 1050 and returns null, while the old block stays valid.
  const size_t uHeld = pBlock ? uOldSize : 0;
  if (uNewSize >= kLargeAllocationBytes && pVM->m_iCallDepth > 0 && pVM->m_iDeadlineNs != 0)
    pVM->checkTimeOnLargeAllocation();
  // Only a script's callback is bounded: the engine's own pushes and calls must never fail.
  if (pVM->m_iCallDepth > 0 && pVM->m_limits.uMemoryBytes != 0 && uNewSize > uHeld &&
      pVM->m_uAllocatedBytes + (uNewSize - uHeld) > pVM->m_limits.uMemoryBytes)
    return nullptr;
  void* pNew = std::realloc(pBlock, uNewSize);
  // A failed realloc leaves the old block in place, so the count must stay unchanged as well.
  if (pNew) pVM->m_uAllocatedBytes = pVM->m_uAllocatedBytes - uHeld + uNewSize;
  return pNew;
}

// Passes no call name, so checkTimeBound raises its error without the extra refusal line;
// messageHandler logs the error if the script does not catch it.
void LuaVM::timeHook(lua_State* L, lua_Debug*) { checkTimeBound(L); }

void LuaVM::checkTimeOnLargeAllocation() {
  const int64_t iNow = steadyNowNs();
  if (m_iDeadlineNs == kDeadlineNotStarted) {
    // The widening comes before the multiplication: 5000 ms is 5000000000 ns, which no longer fits
    // in 32 bits.
    m_iDeadlineNs = iNow + int64_t(m_limits.uCallMilliseconds) * 1000000;
    return;
  }
  // An allocation must not raise: the hook asks at the next instruction, which ends the callback.
  if (iNow >= m_iDeadlineNs && !m_bOutOfTime && !m_bHookArmed) {
    // Remembered so that the hook is set once, and so that call() knows it has to restore the
    // normal interval.
    m_bHookArmed = true;
    lua_sethook(m_pState, &LuaVM::timeHook, LUA_MASKCOUNT, 1);
  }
}

void LuaVM::checkTimeBound(lua_State* L, const char* szCall) {
  // The state passed in may be a coroutine, but coroutines share the registry, so the VM is found
  // from there too.
  lua_getfield(L, LUA_REGISTRYINDEX, "VMPtr");
  auto* pVM = static_cast<LuaVM*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  // A deadline of 0 means that no time limit applies, and depth 0 means that the engine is
  // running, not a callback.
  if (!pVM || pVM->m_iCallDepth <= 0 || pVM->m_iDeadlineNs == 0) return;
  const int64_t iNow = steadyNowNs();
  // The callback's time starts at the first look, so a callback too short to reach one never asks
  // the clock (at most kHookInstructions instructions go uncounted).
  if (pVM->m_iDeadlineNs == kDeadlineNotStarted) {
    pVM->m_iDeadlineNs = iNow + int64_t(pVM->m_limits.uCallMilliseconds) * 1000000;
    return;
  }
  if (iNow < pVM->m_iDeadlineNs) return;
  if (!pVM->m_bOutOfTime) {
    // Limits the refusal line and the change of hook to the first time in a callback. The error
    // further down is raised on each later look as well.
    pVM->m_bOutOfTime = true;
    // From here on the hook fires at each instruction, so a script that catches the error with
    // pcall is stopped again at once. call() puts the normal interval back.
    lua_sethook(L, &LuaVM::timeHook, LUA_MASKCOUNT, 1);
    if (szCall)
      logRefusal(L, UTILS::concat(szCall, " was stopped: callback '",
                                  pVM->m_szBoundedCallback ? pVM->m_szBoundedCallback : "?",
                                  "' ran longer than ", pVM->m_limits.uCallMilliseconds, " ms"));
  }
  luaL_error(L, "Script callback '%s' ran longer than %d ms and was ended",
             pVM->m_szBoundedCallback ? pVM->m_szBoundedCallback : "?", int(pVM->m_limits.uCallMilliseconds));
}

std::string LuaVM::describeScriptPlace(lua_State* L, int iLevel) {
  // Gives the mod followed by the place in brackets, or the mod alone when the level has no script
  // line.
  const std::string sWhere = scriptLocation(L, iLevel);
  return sWhere.empty() ? describeMod(L) : UTILS::concat(describeMod(L), " (", sWhere, ")");
}

void LuaVM::logRefusal(lua_State* L, const std::string& sWhat, int iLevel) {
  logLuaError(UTILS::concat("Mod ", describeScriptPlace(L, iLevel), ": ", sWhat));
}

void LuaVM::logCallRefusal(lua_State* L, const char* szCall, const std::string& sWhat, int iLevel) {
  // Within one outermost callback a refused call is logged once per call name, so a loop cannot
  // flood the log; outside callbacks each refusal is logged.
  lua_getfield(L, LUA_REGISTRYINDEX, "VMPtr");
  auto* pVM = static_cast<LuaVM*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (pVM && pVM->m_iCallDepth > 0) {
    for (const char* szLogged : pVM->m_vecRefusedCalls)
      if (std::strcmp(szLogged, szCall) == 0) return;
    // Only the pointer is kept, so szCall must stay valid until the next outermost call clears the
    // list; string literals do.
    pVM->m_vecRefusedCalls.push_back(szCall);
  }
  logRefusal(L, sWhat, iLevel);
}

void LuaVM::setLimits(const Limits& limits) {
  // The memory limit needs no further step, as allocate reads m_limits directly. Without a state
  // the values are just stored.
  m_limits = limits;
  lua_State* L = m_pState;
  if (!L) return;
  if (limits.uCallMilliseconds != 0) {
    // Machine code made by the JIT compiler does not run count hooks, so a hot loop would escape
    // the time limit if compilation stayed on. With no time limit the hook goes and the compiler
    // comes back.
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    lua_sethook(L, &LuaVM::timeHook, LUA_MASKCOUNT, kHookInstructions);
  } else {
    lua_sethook(L, nullptr, 0, 0);
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON);
  }
}

LuaVM::LuaVM(const LuaRegistrationFn* const* ppLists, int iSandboxMode) {
  // The two pointers swap roles in releasePendingRefs and must refer to different sets.
  m_pCollectingRefs = &m_arrRefSets[1];
  m_pReleasingRefs = &m_arrRefSets[0];

  m_pState = lua_newstate(&LuaVM::allocate, this);
  if (!m_pState) throw RigworkException("LuaVM: failed to create the Lua state");
  lua_atpanic(m_pState, &LuaVM::panicHandler);
  lua_State* L = m_pState;

  // Bindings find their VM through the registry; set it before anything runs.
  lua_pushlightuserdata(L, this);
  lua_setfield(L, LUA_REGISTRYINDEX, "VMPtr");
  setLimits(getDefaultLimits());

  struct Library {
    const char* szName;
    lua_CFunction fnOpen;
  };
  // io and jit are never opened: scripts get no file handles and no compiler control.
  static const Library s_arrLibraries[] = {
      {"", luaopen_base},
      {LUA_LOADLIBNAME, luaopen_package},
      {LUA_TABLIBNAME, luaopen_table},
      {LUA_STRLIBNAME, luaopen_string},
      {LUA_MATHLIBNAME, luaopen_math},
      {LUA_DBLIBNAME, luaopen_debug},
      {LUA_FFILIBNAME, luaopen_ffi},
      {LUA_OSLIBNAME, luaopen_os},
      {LUA_BITLIBNAME, luaopen_bit},
  };
  for (const Library& library : s_arrLibraries) {
    // Each opener gets its library name as its one argument, and its results are dropped.
    lua_pushcfunction(L, library.fnOpen);
    lua_pushstring(L, library.szName);
    lua_call(L, 1, 0);
  }
  LuaBoundedPatterns::install(L);
  LuaBoundedLibrary::install(L);

  // Registration runs in a fixed order: base functions, value types, the global list, then the
  // caller's lists. addTypeFunctions finds only kinds registered earlier, so an extension has to
  // come after the kind it extends.
  LuaBaseLibrary::registerCommonBase(*this);
  LuaBaseLibrary::registerCommonBv(*this);
  LuaValueTypes::registerAll(*this);
  if (s_pGlobalRegistrationList) {
    for (const LuaRegistrationFn* pFn = s_pGlobalRegistrationList; *pFn; ++pFn)
      (*pFn)(*this);
  }
  if (ppLists) {
    // Both levels end with a null pointer: the outer array after its last list, and each list
    // after its last function.
    for (const LuaRegistrationFn* const* ppList = ppLists; *ppList; ++ppList) {
      for (const LuaRegistrationFn* pFn = *ppList; *pFn; ++pFn)
        (*pFn)(*this);
    }
  }

  // Comes after all registration, because the sandbox script can work only with what is already in
  // the global table.
  buildSandbox(iSandboxMode);

  // The global table is never replaced, so the environment check compares against its address.
  m_pGlobalsTable = lua_topointer(L, LUA_GLOBALSINDEX);

  // One handler closure for every call, instead of a new one per call.
  lua_pushcfunction(L, messageHandler);
  m_iMessageHandlerRef = luaL_ref(L, LUA_REGISTRYINDEX);
  // The slot that keeps the last checked function alive (a nil would get no slot).
  lua_pushboolean(L, 0);
  m_iCheckedFunctionRef = luaL_ref(L, LUA_REGISTRYINDEX);

  // Mode "v" makes values weak: an entry does not keep its object alive, and a collected object
  // reads as nil. isWeakRefStale depends on this.
  luaL_newmetatable(L, "weak");
  lua_pushstring(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_pop(L, 1);
  lua_newtable(L);
  luaL_getmetatable(L, "weak");
  lua_setmetatable(L, -2);
  m_iWeakTableRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

// Registry references need no separate release, as closing the state frees the registry. The
// members are still alive here, which matters because the state frees its blocks through allocate.
LuaVM::~LuaVM() {
  // The state goes first, so no finaliser sees a half-destroyed VM.
  if (m_pState) lua_close(m_pState);
  m_pState = nullptr;
}

namespace {
// The sandbox's refusal (message, level as error() takes it): one line naming the mod, its file
// and line and what was refused, then the error.
int sandboxRefuse(lua_State* L) {
  const char* szMessage = luaL_checkstring(L, 1);
  // Level 1 means the function that called this one. The same level goes to the log line and to
  // luaL_where, so both name the same place.
  const int iLevel = static_cast<int>(luaL_optinteger(L, 2, 1));
  LuaVM::logRefusal(L, UTILS::concat(szMessage, " (refused)"), iLevel);
  luaL_where(L, iLevel);
  lua_pushstring(L, szMessage);
  lua_concat(L, 2);
  return lua_error(L);
}
} // namespace

void LuaVM::buildSandbox(int iSandboxMode) {
  const std::string sScript = LuaSandbox::getSandboxScript(iSandboxMode);
  if (luaL_loadstring(m_pState, sScript.c_str()) != 0) {
    lua_pop(m_pState, 1);
    return;
  }
  // The refusal function is handed to the chunk as its single argument, so this code puts no
  // global name on it.
  lua_pushcfunction(m_pState, sandboxRefuse);
  if (lua_pcall(m_pState, 1, LUA_MULTRET, 0) != 0) lua_pop(m_pState, 1);
  // LUA_MULTRET may leave results of the chunk behind; the constructor goes on with an empty
  // stack.
  lua_settop(m_pState, 0);
}

namespace {
// Uuid comparisons on the call path without a library call per byte range.
inline bool sameUuid(const Uuid& a, const Uuid& b) {
  // Copying into integers avoids alignment and aliasing trouble with the byte array; the compiler
  // can reduce the copies to plain loads.
  uint64_t arrA[2], arrB[2];
  std::memcpy(arrA, a.m_arrBytes.data(), 16);
  std::memcpy(arrB, b.m_arrBytes.data(), 16);
  return arrA[0] == arrB[0] && arrA[1] == arrB[1];
}
inline bool isNilUuid(const Uuid& a) {
  uint64_t arr[2];
  std::memcpy(arr, a.m_arrBytes.data(), 16);
  // The OR of both halves is zero only if all 16 bytes are zero.
  return (arr[0] | arr[1]) == 0;
}
} // namespace

int LuaVM::getScriptEnvironment(const Uuid& uidEnvironment) {
  // Answers repeated lookups of one mod without touching the map; -1 marks that nothing has been
  // looked up yet.
  if (m_iLastEnvironmentRef != -1 && sameUuid(uidEnvironment, m_uidLastEnvironment))
    return m_iLastEnvironmentRef;
  auto itr = m_mapEnvironments.find(uidEnvironment);
  if (itr != m_mapEnvironments.end()) {
    m_uidLastEnvironment = uidEnvironment;
    m_iLastEnvironmentRef = itr->second;
    return itr->second;
  }
  lua_State* L = m_pState;
  RW_LUA_STACK_ASSERT(L, 0);
  // The first table is the environment and the second its metatable. Reads of missing names fall
  // through to unsafe_env, while assignments land in the mod's own table, so mods do not overwrite
  // each other's globals.
  lua_newtable(L);
  lua_newtable(L);
  lua_getfield(L, LUA_GLOBALSINDEX, "unsafe_env");
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  // _G points back at the environment, so a script going through _G meets its own table and not
  // the real globals.
  lua_setfield(L, -2, "_G");
  const int iRef = luaL_ref(L, LUA_REGISTRYINDEX);
  m_mapEnvironments.emplace(uidEnvironment, iRef);
  return iRef;
}

bool LuaVM::hasScriptEnvironment(const Uuid& uidEnvironment) const {
  return m_mapEnvironments.count(uidEnvironment) != 0;
}

void LuaVM::registerUserdataType(const LuaUserdataType& type, const luaL_Reg* pMethods,
                                 const luaL_Reg* pMetaMethods) {
  // The first registration of a type id wins; a second one is logged and dropped.
  auto itr = m_mapUserdataTypes.find(type.typeId);
  if (itr != m_mapUserdataTypes.end()) {
    logLuaError(UTILS::concat("Lua userdata '", itr->second->name,
                              "' was already registed to typeid: ", type.typeId, " when usedata '", type.name,
                              "' tried to register at the same typeid"));
    return;
  }
  lua_State* L = m_pState;
  RW_LUA_STACK_ASSERT(L, 0);
  luaL_newmetatable(L, type.name);
  lua_pushinteger(L, type.typeId);
  lua_setfield(L, -2, "__typeid");
  // With a null name luaL_register fills the table on top of the stack, which here is the
  // metatable. Methods and metamethods thus share one table.
  if (pMethods) luaL_register(L, nullptr, pMethods);
  if (pMetaMethods) luaL_register(L, nullptr, pMetaMethods);
  lua_getfield(L, -1, "__index");
  const bool bHasIndex = !lua_isnil(L, -1);
  lua_pop(L, 1);
  // A kind that brings its own __index keeps it. Otherwise userdataIndex is bound with the
  // metatable as its upvalue.
  if (!bHasIndex) {
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, userdataIndex, 1);
    lua_setfield(L, -2, "__index");
  }
  // The map stores the address of the record, so the record must outlive this VM.
  m_mapUserdataTypes.emplace(type.typeId, &type);
  lua_pop(L, 1);
}

bool LuaVM::addTypeFunctions(int32_t iTypeId, const luaL_Reg* pMethods, const luaL_Reg* pMetaMethods) {
  // Extends a kind that is already registered, and a function of the same name replaces the
  // earlier one. Returns false for an unknown type id.
  auto itr = m_mapUserdataTypes.find(iTypeId);
  if (itr == m_mapUserdataTypes.end()) return false;
  lua_State* L = m_pState;
  RW_LUA_STACK_ASSERT(L, 0);
  luaL_getmetatable(L, itr->second->name);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  if (pMethods) luaL_register(L, nullptr, pMethods);
  if (pMetaMethods) luaL_register(L, nullptr, pMetaMethods);
  lua_pop(L, 1);
  return true;
}

void LuaVM::registerFunctions(const char* szNamespace, const luaL_Reg* pFunctions) {
  lua_State* L = m_pState;
  RW_LUA_STACK_ASSERT(L, 0);
  luaL_register(L, szNamespace, pFunctions);
  // A named call leaves the library table on the stack, which is popped here. With a null name the
  // table was the caller's own and stays.
  if (szNamespace) lua_pop(L, 1);
}

void LuaVM::registerConstants(const char* szNamespace, const LuaConstant* pConstants) {
  lua_State* L = m_pState;
  RW_LUA_STACK_ASSERT(L, 0);
  const int iBase = lua_gettop(L);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  std::vector<std::string> vecParts;
  splitString(szNamespace ? szNamespace : "", '.', vecParts);
  // Walks down from the globals: "a.b" opens a, then b inside it. The tables passed on the way
  // stay on the stack until the settop back to iBase, and an empty namespace stays at the globals.
  for (const std::string& sPart : vecParts) {
    lua_getfield(L, -1, sPart.c_str());
    if (!lua_istable(L, -1)) {
      logLuaError(UTILS::concat("LuaVM: registerConstants namespace '", szNamespace, "' does not exist"));
      lua_settop(L, iBase);
      return;
    }
  }
  for (const LuaConstant* pConstant = pConstants; pConstant && pConstant->szName; ++pConstant) {
    lua_pushstring(L, pConstant->szName);
    // fnPush must push exactly one value, since the rawset expects the table at -3, below key and
    // value.
    pConstant->fnPush(L);
    lua_rawset(L, -3);
  }
  lua_settop(L, iBase);
}

const LuaUserdataType* LuaVM::getUserdataTypeName(int32_t iTypeId) const {
  auto itr = m_mapUserdataTypes.find(iTypeId);
  return itr == m_mapUserdataTypes.end() ? nullptr : itr->second;
}

// --- calls -------------------------------------------------------------------------------------

void LuaVM::applyEnvironment(int iFunction, const Uuid& uidEnvironment) {
  lua_State* L = m_pState;
  // prepareMethodCall also lets tables through, which have no function environment to set.
  if (isNilUuid(uidEnvironment) || !lua_isfunction(L, iFunction)) return;
  applyLuaFunctionEnvironment(iFunction, uidEnvironment);
}

// The function checked last answers at once.
[[gnu::always_inline]] inline void LuaVM::applyLuaFunctionEnvironment(int iFunction,
                                                                      const Uuid& uidEnvironment) {
  const void* pFunction = lua_topointer(m_pState, iFunction);
  // Comparing addresses is sound because the checked function is kept in the registry: were it
  // collected, a new function could get the same address and skip its check.
  if (pFunction == m_pCheckedFunction && sameUuid(uidEnvironment, m_uidCheckedFunctionEnvironment)) return;
  checkAndKeepFunctionEnvironment(iFunction, pFunction, uidEnvironment);
}

void LuaVM::checkAndKeepFunctionEnvironment(int iFunction, const void* pFunction,
                                            const Uuid& uidEnvironment) {
  lua_State* L = m_pState;
  // C functions keep their environment and do not take the cache slot.
  if (isNilUuid(uidEnvironment) || lua_iscfunction(L, iFunction)) return;
  checkLuaFunctionEnvironment(iFunction, getScriptEnvironment(uidEnvironment));
  lua_pushvalue(L, iFunction);
  // Overwrites the one slot reserved in the constructor, which lets the previously checked
  // function go.
  lua_rawseti(L, LUA_REGISTRYINDEX, m_iCheckedFunctionRef);
  m_pCheckedFunction = pFunction;
  m_uidCheckedFunctionEnvironment = uidEnvironment;
}

void LuaVM::checkLuaFunctionEnvironment(int iFunction, int iEnvironmentRef) {
  lua_State* L = m_pState;
  // Tables compare by identity: the environment table stays alive under its registry reference,
  // so the pointer of the last one looked up answers the common case without pushing it.
  if (iEnvironmentRef != m_iLastEnvironmentPointerRef) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, iEnvironmentRef);
    m_pLastEnvironmentTable = lua_topointer(L, -1);
    m_iLastEnvironmentPointerRef = iEnvironmentRef;
    lua_pop(L, 1);
  }
  lua_getfenv(L, iFunction);
  const void* pCurrent = lua_topointer(L, -1);
  lua_pop(L, 1);
  if (pCurrent == m_pLastEnvironmentTable) return;
  // Functions written by the engine itself (class, the sandbox helpers) run in the real global
  // table and must keep it: a script must not be able to make the engine re-home them.
  if (pCurrent == m_pGlobalsTable) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, iEnvironmentRef);
  lua_setfenv(L, iFunction);
}

bool LuaVM::prepareGlobalCall(const char* szName) {
  lua_State* L = m_pState;
  lua_getfield(L, LUA_GLOBALSINDEX, szName);
  // A table is accepted too, since it may be callable through a __call metamethod.
  if (!lua_isfunction(L, -1) && !lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  // Stores the pointer, not a copy, so the name must stay valid until call() or
  // abandonPreparedCall() removes it.
  m_vecLastMethodStack.emplace_back(szName);
  m_iFunctionIndex = lua_gettop(L);
  m_iHandledFunctionIndex = -1;
  return true;
}

bool LuaVM::prepareMethodCall(const char* szName, const Uuid& uidEnvironment) {
  // A mod without an environment has no functions to call, so none is created here.
  auto itr = m_mapEnvironments.find(uidEnvironment);
  if (itr == m_mapEnvironments.end()) return false;
  lua_State* L = m_pState;
  lua_rawgeti(L, LUA_REGISTRYINDEX, itr->second);
  lua_getfield(L, -1, szName);
  if (!lua_isfunction(L, -1) && !lua_istable(L, -1)) {
    lua_pop(L, 2);
    return false;
  }
  // Drops the environment table below the function, which leaves just the function for the
  // arguments to follow.
  lua_remove(L, -2);
  applyEnvironment(lua_gettop(L), uidEnvironment);
  m_uidEnvironment = uidEnvironment;
  m_vecLastMethodStack.emplace_back(szName);
  m_iFunctionIndex = lua_gettop(L);
  m_iHandledFunctionIndex = -1;
  return true;
}

bool LuaVM::prepareTableMethodCall(const char* szName, const Uuid& uidEnvironment) {
  lua_State* L = m_pState;
  // Takes the table from the top of the stack. Failure removes it; success leaves the function
  // with the table above it as the first argument.
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  lua_getfield(L, -1, szName);
  return prepareMethodOnTable(uidEnvironment, szName);
}

[[gnu::always_inline]] inline bool LuaVM::prepareMethodOnTable(const Uuid& uidEnvironment,
                                                               const char* szName) {
  lua_State* L = m_pState;
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 2);
    return false;
  }
  const int iTop = lua_gettop(L);
  applyLuaFunctionEnvironment(iTop, uidEnvironment);
  // Swaps the two, so the table becomes self. With the table at 4 and the function at 5, the
  // function ends at 4, self at 5, and m_iFunctionIndex is 4.
  lua_insert(L, -2);
  m_uidEnvironment = uidEnvironment;
  m_vecLastMethodStack.emplace_back(szName);
  m_iFunctionIndex = iTop - 1;
  m_iHandledFunctionIndex = -1;
  return true;
}

bool LuaVM::prepareRefMethodCall(const char* szName, int iRef, const Uuid& uidEnvironment) {
  // The message handler goes below the function now, so the call needs no insert to place it.
  lua_State* L = m_pState;
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_iMessageHandlerRef);
  lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
  if (!prepareTableMethodCall(szName, uidEnvironment)) {
    // The failed step has already removed the table, so only the handler is left to pop.
    lua_pop(L, 1);
    return false;
  }
  m_iHandledFunctionIndex = m_iFunctionIndex;
  return true;
}

int LuaVM::findNameRef(const char* szStaticName) {
  // The slot is chosen by the address of the name and overwritten on a collision, while the map
  // keeps each reference, so a lost slot costs a lookup and no second registry entry.
  NameRef& slot = m_arrNameRefs[(reinterpret_cast<uintptr_t>(szStaticName) >> 3) % kNameRefSlots];
  auto itr = m_mapNameRefs.find(szStaticName);
  if (itr == m_mapNameRefs.end()) {
    lua_pushstring(m_pState, szStaticName);
    itr = m_mapNameRefs.emplace(szStaticName, luaL_ref(m_pState, LUA_REGISTRYINDEX)).first;
  }
  slot.szName = szStaticName;
  slot.iRef = itr->second;
  return slot.iRef;
}

// Works like prepareRefMethodCall, but takes the name as a kept Lua string from the registry,
// which spares making the string from its text on each call.
bool LuaVM::prepareRefCallbackCall(const char* szStaticName, int iRef, const Uuid& uidEnvironment) {
  lua_State* L = m_pState;
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_iMessageHandlerRef);
  lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 2);
    return false;
  }
  // Indexing with the kept string is what a lookup by the text does, metamethods included.
  lua_rawgeti(L, LUA_REGISTRYINDEX, nameRef(szStaticName));
  lua_gettable(L, -2);
  if (!prepareMethodOnTable(uidEnvironment, szStaticName)) {
    lua_pop(L, 1);
    return false;
  }
  m_iHandledFunctionIndex = m_iFunctionIndex;
  return true;
}

void LuaVM::abandonPreparedCall() {
  // Undoes the bookkeeping alone. The function, handler and arguments are still on the Lua stack,
  // and the caller has to pop them.
  if (!m_vecLastMethodStack.empty()) m_vecLastMethodStack.pop_back();
  m_iFunctionIndex = -1;
  m_iHandledFunctionIndex = -1;
}

bool LuaVM::hasFunction(const char* szName) {
  lua_State* L = m_pState;
  // The table stays on top in both outcomes. Callable tables do not count here.
  if (!lua_istable(L, -1)) return false;
  lua_getfield(L, -1, szName);
  const bool bRes = lua_isfunction(L, -1);
  lua_pop(L, 1);
  return bRes;
}

bool LuaVM::call(int iResults) {
  lua_State* L = m_pState;
  if (m_iFunctionIndex == -1) {
    logLuaError("LuaVM: Attempt to make a lua call with no function set.");
    return false;
  }
  // Copied and reset before the call, because the script may reach engine code that prepares and
  // makes a call of its own.
  const int iFunction = m_iFunctionIndex;
  const int iTop = lua_gettop(L);
  m_iFunctionIndex = -1;
  // The reference prepare steps say when they placed the handler just below the function;
  // otherwise, since only the engine holds the handler, finding it there means one did.
  int iHandler = iFunction - 1;
  const bool bHandlerPlaced = m_iHandledFunctionIndex == iFunction;
  m_iHandledFunctionIndex = -1;
  if (!bHandlerPlaced && (iHandler < 1 || lua_tocfunction(L, iHandler) != messageHandler)) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_iMessageHandlerRef);
    // Moves the function and its arguments up by one. With the function at 3 and the top at 5, the
    // handler takes 3 and the function goes to 4.
    lua_insert(L, iFunction);
    iHandler = iFunction;
  }
  // The outermost call starts the callback's time.
  const char* szName = m_vecLastMethodStack.empty() ? "?" : m_vecLastMethodStack.back();
  if (m_iCallDepth++ == 0) {
    m_szBoundedCallback = szName;
    m_bOutOfTime = false;
    m_vecRefusedCalls.clear();
    m_iDeadlineNs = m_limits.uCallMilliseconds != 0 ? kDeadlineNotStarted : 0;
  }
  // iTop was read before a possible insert, so the difference is the argument count: function at 3
  // and top at 5 make 2 arguments.
  const int iStatus = lua_pcall(L, iTop - iFunction, iResults, iHandler);
  // Nested calls share the time of the outermost one, so the deadline and flags are reset only
  // when that one ends.
  if (--m_iCallDepth == 0) {
    m_iDeadlineNs = 0;
    if (m_bOutOfTime || m_bHookArmed) lua_sethook(L, &LuaVM::timeHook, LUA_MASKCOUNT, kHookInstructions);
    m_bOutOfTime = false;
    m_bHookArmed = false;
  }
  const bool bOk = iStatus == 0;
  if (bOk) {
    if (iResults == 0)
      lua_settop(L, iHandler - 1);
    else
      lua_remove(L, iHandler);
  } else {
    // The handler does not run for memory errors; report those here.
    if (iStatus == LUA_ERRMEM)
      logLuaError(UTILS::concat("Script callback '", szName, "' ran out of memory",
                                m_limits.uMemoryBytes != 0
                                    ? UTILS::concat(" (", m_limits.uMemoryBytes >> 20, " MiB) and was ended")
                                    : std::string(" and was ended")));
    else if (iStatus == LUA_ERRERR)
      logLuaError("LuaVM: error in the error handler");
    // Clears the handler and what the failed call left above it. A stack that is still not empty
    // is dumped to help find the cause.
    lua_settop(L, iHandler - 1);
    if (lua_gettop(L) > 0) dumpStack(L);
  }
  // Removed only now, since messageHandler reads the names while the call is failing.
  if (!m_vecLastMethodStack.empty()) m_vecLastMethodStack.pop_back();
  return bOk;
}

void LuaVM::dumpStack(lua_State* L) {
  std::ostringstream out;
  out << "---- Lua Stack ----\n";
  const int iTop = lua_gettop(L);
  if (iTop == 0) out << "<Empty>";
  for (int i = 1; i <= iTop; ++i) {
    out << "<" << i << ">:\t";
    ScriptUtils::printValue(L, out, i);
    if (i != iTop) out << " \n";
  }
  UTILS::logText(out.str(), UTILS::LogColour::Done, kLuaLog);
}

int LuaVM::panicHandler(lua_State* L) {
  logLuaError("LUA PANIC!");
  dumpStack(L);
  // Lua ends the process anyway once a panic handler returns; the abort comes after the dump is
  // logged.
  std::abort();
}

// --- references --------------------------------------------------------------------------------

WeakScriptRef LuaVM::makeWeakRef() {
  lua_State* L = m_pState;
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_iWeakTableRef);
  lua_pushvalue(L, -2);
  // Takes the value from the top of the caller's stack and leaves it there. luaL_ref gives -1 for
  // nil, which ends as the empty reference {-1, 0}.
  const int iSlot = luaL_ref(L, -2);
  lua_pop(L, 1);
  if (iSlot <= 0) {
    RW_ASSERT_TEXT("false && \"Referenced a nil value\"");
    return {-1, 0};
  }
  const size_t uSlot = static_cast<size_t>(iSlot);
  // Slot numbers are reused, so a generation tells the uses apart. Slot 7 may start at 0, go to 1
  // on release and to 2 on reuse, and a holder of {7, 0} is then stale.
  if (uSlot < m_vecWeakGenerations.size())
    ++m_vecWeakGenerations[uSlot];
  else
    m_vecWeakGenerations.resize(uSlot + 1, 0);
  return {iSlot, m_vecWeakGenerations[uSlot]};
}

bool LuaVM::isWeakRefStale(const WeakScriptRef& ref) {
  if (ref.iRef == -2) RW_ASSERT_TEXT("weakScriptRef.iRef != (-2)");
  if (ref.iRef <= 0) return true;
  const size_t uSlot = static_cast<size_t>(ref.iRef);
  // Must come before the table is read: a freed slot holds a free-list number, not nil, and would
  // look alive.
  if (uSlot >= m_vecWeakGenerations.size() || m_vecWeakGenerations[uSlot] != ref.uGeneration) return true;
  lua_State* L = m_pState;
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_iWeakTableRef);
  lua_rawgeti(L, -1, ref.iRef);
  const bool bNil = lua_isnil(L, -1);
  lua_pop(L, 2);
  return bNil;
}

void LuaVM::pushWeakRef(int32_t iRef) {
  lua_State* L = m_pState;
  // Pushes one value in both cases. The generation is not checked here, so ask isWeakRefStale
  // first.
  if (iRef <= 0) {
    lua_pushnil(L);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, m_iWeakTableRef);
  lua_rawgeti(L, -1, iRef);
  lua_remove(L, -2);
}

void LuaVM::releaseWeakRef(WeakScriptRef& ref) {
  if (ref.iRef > 0) {
    lua_State* L = m_pState;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_iWeakTableRef);
    luaL_unref(L, -1, ref.iRef);
    lua_pop(L, 1);
    const size_t uSlot = static_cast<size_t>(ref.iRef);
    // Makes copies of this reference stale at once, before the slot is used again.
    if (uSlot < m_vecWeakGenerations.size()) ++m_vecWeakGenerations[uSlot];
  }
  ref = {-1, 0};
}

bool LuaVM::isRefReleased(int iRef) const {
  if (iRef <= 0) return true;
  // References waiting for the next releasePendingRefs already count as released, although their
  // slots still hold the object.
  if (m_pReleasingRefs->count(iRef)) return true;
  lua_State* L = m_pState;
  lua_rawgeti(L, LUA_REGISTRYINDEX, iRef);
  // A released registry slot holds nil or the free-list link (a number); a live one a table.
  const int iType = lua_type(L, -1);
  lua_pop(L, 1);
  return iType == LUA_TNIL || iType == LUA_TNUMBER;
}

void LuaVM::releaseRefLate(int iRef) {
  // Being kept in a set, a reference handed in twice before a release is freed once.
  if (iRef > 0) m_pCollectingRefs->insert(iRef);
}

void LuaVM::releasePendingRefs() {
  // A reference survives one pass: after releaseRefLate(12) the first call only swaps 12 into the
  // releasing set, and the second call frees it.
  for (int iRef : *m_pReleasingRefs)
    luaL_unref(m_pState, LUA_REGISTRYINDEX, iRef);
  m_pReleasingRefs->clear();
  std::swap(m_pReleasingRefs, m_pCollectingRefs);
}

// --- SoftPop -----------------------------------------------------------------------------------

template <> int LuaVM::SoftPop<int>(int defaultValue) {
  lua_State* L = m_pState;
  int iRes = defaultValue;
  // The exact type is tested, so the string "12" is not converted but logged, and the default is
  // returned. The value is popped either way.
  if (lua_type(L, -1) == LUA_TNUMBER)
    iRes = static_cast<int>(lua_tointeger(L, -1));
  else
    RW_LOG_ERROR("SoftPop expected integer, got ", ScriptApi::typeNameOf(L, -1));
  lua_pop(L, 1);
  return iRes;
}

template <> float LuaVM::SoftPop<float>(float defaultValue) {
  lua_State* L = m_pState;
  float fRes = defaultValue;
  if (lua_type(L, -1) == LUA_TNUMBER) {
    fRes = static_cast<float>(lua_tonumber(L, -1));
    // Tested after narrowing, so a number too large for a float, such as 1e39, is caught as well.
    // The result is then 0 and not the default.
    if (!std::isfinite(fRes)) {
      lua_pushvalue(L, -1);
      RW_LOG_ERROR("finite number expected, got ", lua_tostring(L, -1));
      lua_pop(L, 1);
      fRes = 0.0f;
    }
  } else {
    RW_LOG_ERROR("SoftPop expected float, got ", ScriptApi::typeNameOf(L, -1));
  }
  lua_pop(L, 1);
  return fRes;
}

template <> bool LuaVM::SoftPop<bool>(bool defaultValue) {
  lua_State* L = m_pState;
  bool bRes = defaultValue;
  // Lua's truth rules are not applied: the numbers 0 and 1 or a nil give the default and a log
  // line.
  if (lua_type(L, -1) == LUA_TBOOLEAN)
    bRes = lua_toboolean(L, -1) != 0;
  else
    RW_LOG_ERROR("SoftPop expected boolean, got ", ScriptApi::typeNameOf(L, -1));
  lua_pop(L, 1);
  return bRes;
}

const char* LuaVM::SoftPopString() {
  lua_State* L = m_pState;
  const char* szRes = "";
  // A wrong type gives an empty string, so the result is not null.
  if (lua_type(L, -1) == LUA_TSTRING)
    szRes = lua_tostring(L, -1);
  else
    RW_LOG_ERROR("SoftPop expected string, got ", ScriptApi::typeNameOf(L, -1));
  // The string stays reachable until the next collection step; callers copy it at once.
  lua_pop(L, 1);
  return szRes;
}

// The default argument is ignored; a wrong type gives an empty string.
template <> const char* LuaVM::SoftPop<const char*>(const char*) { return SoftPopString(); }
