/*
 * Reimplements size-dependent table and string functions on the Lua C API and puts them over the
 * stock ones. Work is counted or cut into blocks, and between portions LuaVM::checkTimeBound is
 * asked; when it raises its error, control leaves the function at that point, so a table being
 * sorted keeps the order it had reached. Functions that touch elements one at a time count through
 * a Bound, while string.rep and the byte mappings work in 64 KiB blocks.
 */
#include "script/LuaBoundedLibrary.h"

#include "script/LuaVM.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Steps between two looks at the clock: a look costs a registry read, a step a comparison or a
// copied element.
constexpr unsigned kStepsPerLook = 4096;

// Step counter for one library call, passed by reference through the sort's recursion so that all
// levels share one count. A call of fewer than 4096 steps never looks at the clock.
struct Bound {
  lua_State* L;
  const char* szCall;
  unsigned uSteps = 0;
  void step(unsigned uCount = 1) {
    uSteps += uCount;
    if (uSteps < kStepsPerLook) return;
    uSteps = 0;
    LuaVM::checkTimeBound(L, szCall);
  }
};

// --- table.sort: the library's quicksort, step for step ------------------------------------------

void set2(lua_State* L, int i, int j) {
  // Pops two values: the top goes to t[i], the one below to t[j]. With t[l] and t[u] pushed in
  // that order, set2(L, l, u) swaps them.
  lua_rawseti(L, 1, i);
  lua_rawseti(L, 1, j);
}

int sortComp(lua_State* L, Bound& bound, int a, int b) {
  bound.step();
  if (!lua_isnil(L, 2)) {
    lua_pushvalue(L, 2);
    // a and b are offsets from the stack top, which moves by one for the pushed function and by
    // another for the first argument: with a = -1 and b = -2 the copies come from -2 and -4.
    lua_pushvalue(L, a - 1);
    lua_pushvalue(L, b - 2);
    lua_call(L, 2, 1);
    const int iResult = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return iResult;
  }
  return lua_lessthan(L, a, b);
}

// Sorts t[l] to t[u] in place, both ends included. The first, middle and last elements are put in
// order first, which leaves the median of the three in the middle as the pivot.
void auxsort(lua_State* L, Bound& bound, int l, int u) {
  while (l < u) {
    lua_rawgeti(L, 1, l);
    lua_rawgeti(L, 1, u);
    if (sortComp(L, bound, -1, -2))
      set2(L, l, u);
    else
      lua_pop(L, 2);
    if (u - l == 1) break;
    int i = (l + u) / 2;
    lua_rawgeti(L, 1, i);
    lua_rawgeti(L, 1, l);
    if (sortComp(L, bound, -2, -1)) {
      set2(L, i, l);
    } else {
      lua_pop(L, 1);
      lua_rawgeti(L, 1, u);
      if (sortComp(L, bound, -1, -2))
        set2(L, i, u);
      else
        lua_pop(L, 2);
    }
    if (u - l == 2) break;
    // The pivot P stays on the stack for the comparisons and is parked in t[u-1]. With t[l] not
    // above P and t[u-1] equal to it, both scans below meet an element that stops them, provided
    // the order function is consistent.
    lua_rawgeti(L, 1, i);
    lua_pushvalue(L, -1);
    lua_rawgeti(L, 1, u - 1);
    set2(L, i, u - 1);
    i = l;
    int j = u - 1;
    for (;;) {
      while (lua_rawgeti(L, 1, ++i), sortComp(L, bound, -1, -2)) {
        if (i > u) luaL_error(L, "invalid order function for sorting");
        lua_pop(L, 1);
      }
      while (lua_rawgeti(L, 1, --j), sortComp(L, bound, -3, -1)) {
        if (j < l) luaL_error(L, "invalid order function for sorting");
        lua_pop(L, 1);
      }
      if (j < i) {
        lua_pop(L, 3);
        break;
      }
      set2(L, i, j);
    }
    // t[i] is the first element not below P, so swapping it with the parked pivot puts P in its
    // final place.
    lua_rawgeti(L, 1, u - 1);
    lua_rawgeti(L, 1, i);
    set2(L, u - 1, i);
    // The smaller side goes to the recursive call and the larger one stays in this loop, which
    // keeps the recursion depth near log2 of the length. With l = 1, u = 10 and i = 4, the call
    // sorts 1 to 3 and the loop goes on with 5 to 10.
    if (i - l < u - i) {
      j = l;
      i = i - 1;
      l = i + 2;
    } else {
      j = i + 1;
      i = u;
      u = j - 2;
    }
    auxsort(L, bound, j, i);
  }
}

int sort(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const int n = static_cast<int>(lua_objlen(L, 1));
  luaL_checkstack(L, 40, "");
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_settop(L, 2);
  Bound bound{L, "table.sort"};
  auxsort(L, bound, 1, n);
  return 0;
}

// --- table.concat ---------------------------------------------------------------------------------

int concat(lua_State* L) {
  size_t uSeparator = 0;
  const char* szSeparator = luaL_optlstring(L, 2, "", &uSeparator);
  luaL_checktype(L, 1, LUA_TTABLE);
  const int iFirst = static_cast<int>(luaL_optinteger(L, 3, 1));
  const int iLast =
      lua_isnoneornil(L, 4) ? static_cast<int>(lua_objlen(L, 1)) : static_cast<int>(luaL_checkinteger(L, 4));
  Bound bound{L, "table.concat"};
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  for (int i = iFirst; i <= iLast; ++i) {
    bound.step();
    lua_rawgeti(L, 1, i);
    if (!lua_isstring(L, -1)) return luaL_error(L, "invalid value (at index %d) in table for 'concat'", i);
    luaL_addvalue(&buffer);
    if (i != iLast) luaL_addlstring(&buffer, szSeparator, uSeparator);
    if (i == iLast) break; // an iLast of INT_MAX must not wrap
  }
  luaL_pushresult(&buffer);
  return 1;
}

// --- string.rep -----------------------------------------------------------------------------------

int rep(lua_State* L) {
  size_t uLength = 0;
  const char* szText = luaL_checklstring(L, 1, &uLength);
  const lua_Integer iCount = luaL_checkinteger(L, 2);
  if (iCount <= 0 || uLength == 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  // Copies go in blocks of about 64 KiB, with a look at the clock per block.
  constexpr size_t kBlockBytes = size_t(1) << 16;
  // Copies per block, one for a text of 64 KiB or more. A 3-byte text gives 21845 per block, so
  // 50000 copies go out as 21845, 21845 and 6310.
  const lua_Integer iPerBlock = lua_Integer(uLength >= kBlockBytes ? 1 : kBlockBytes / uLength);
  std::string sBlock;
  sBlock.reserve(size_t(std::min(iPerBlock, iCount)) * uLength);
  for (lua_Integer i = 0; i < std::min(iPerBlock, iCount); ++i)
    sBlock.append(szText, uLength);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  for (lua_Integer iLeft = iCount; iLeft > 0; iLeft -= iPerBlock) {
    LuaVM::checkTimeBound(L, "string.rep");
    const lua_Integer iCopies = std::min(iLeft, iPerBlock);
    luaL_addlstring(&buffer, sBlock.data(), size_t(iCopies) * uLength);
  }
  luaL_pushresult(&buffer);
  return 1;
}

// --- table.insert and table.maxn ------------------------------------------------------------------

// table.insert(t, v) appends; table.insert(t, pos, v) moves every entry from pos up by one first.
int insert(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const int iArguments = lua_gettop(L);
  int i = static_cast<int>(lua_objlen(L, 1)) + 1;
  if (iArguments != 2) {
    if (iArguments != 3) return luaL_error(L, "wrong number of arguments to 'insert'");
    Bound bound{L, "table.insert"};
    // Runs from the end downwards so that each entry is copied up before its slot is overwritten:
    // with three entries and position 2, t[4] = t[3], then t[3] = t[2].
    for (const int n = static_cast<int>(luaL_checkinteger(L, 2)); i > n; --i) {
      bound.step();
      lua_rawgeti(L, 1, i - 1);
      lua_rawseti(L, 1, i);
    }
  }
  lua_pushvalue(L, iArguments);
  lua_rawseti(L, 1, i);
  return 0;
}

// The largest positive number key, 0 when there is none.
int maxn(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  Bound bound{L, "table.maxn"};
  lua_Number fMax = 0;
  lua_pushnil(L);
  while (lua_next(L, 1) != 0) {
    bound.step();
    // Removes the value and leaves the key on top, where it is tested here and needed by the next
    // lua_next.
    lua_pop(L, 1);
    if (lua_type(L, -1) == LUA_TNUMBER) fMax = std::max(fMax, lua_tonumber(L, -1));
  }
  lua_pushnumber(L, fMax);
  return 1;
}

// --- string.upper, string.lower and string.reverse ------------------------------------------------

// The text mapped byte for byte (ASCII only, as the library does) into a scratch block the
// machine's memory bound counts, in runs of 64 KiB with a look at the clock between two.
template <typename Map> int mapText(lua_State* L, const char* szCall, Map fnMap) {
  size_t uLength = 0;
  const char* szText = luaL_checklstring(L, 1, &uLength);
  // Userdata belongs to the collector, so the block is not leaked when the time bound raises an
  // error midway.
  char* pOut = static_cast<char*>(lua_newuserdata(L, std::max<size_t>(uLength, 1)));
  constexpr size_t kRunBytes = size_t(1) << 16;
  for (size_t uDone = 0; uDone < uLength; uDone += kRunBytes) {
    if (uDone != 0) LuaVM::checkTimeBound(L, szCall);
    const size_t uEnd = std::min(uLength, uDone + kRunBytes);
    for (size_t u = uDone; u < uEnd; ++u)
      pOut[u] = fnMap(szText, uLength, u);
  }
  lua_pushlstring(L, pOut, uLength);
  return 1;
}

char upperAt(const char* s, size_t, size_t u) { return s[u] >= 'a' && s[u] <= 'z' ? char(s[u] - 32) : s[u]; }
char lowerAt(const char* s, size_t, size_t u) { return s[u] >= 'A' && s[u] <= 'Z' ? char(s[u] + 32) : s[u]; }
char reverseAt(const char* s, size_t uLength, size_t u) { return s[uLength - 1 - u]; }

int upper(lua_State* L) { return mapText(L, "string.upper", upperAt); }
int lower(lua_State* L) { return mapText(L, "string.lower", lowerAt); }
int reverse(lua_State* L) { return mapText(L, "string.reverse", reverseAt); }

void replace(lua_State* L, const char* szTable, const char* szName, lua_CFunction fn) {
  lua_getglobal(L, szTable);
  // Without such a library table nothing is replaced, and the stack is left level in both cases.
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, fn);
    lua_setfield(L, -2, szName);
  }
  lua_pop(L, 1);
}

} // namespace

namespace LuaBoundedLibrary {

void install(lua_State* L) {
  replace(L, "table", "sort", sort);
  replace(L, "table", "concat", concat);
  replace(L, "table", "insert", insert);
  replace(L, "table", "maxn", maxn);
  replace(L, "string", "rep", rep);
  replace(L, "string", "upper", upper);
  replace(L, "string", "lower", lower);
  replace(L, "string", "reverse", reverse);
}

} // namespace LuaBoundedLibrary
