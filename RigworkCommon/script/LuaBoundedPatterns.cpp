/*
 * Runs Lua's string patterns with a backtracking matcher that looks at the time bound as it counts
 * steps, and puts the functions built on it into the string table. A call keeps its MatchState on
 * the C stack; match walks the pattern and hands repetitions and captures to helpers, which call
 * match again for the rest of the pattern, so a pointer from them means that everything after the
 * item matched too. Null means no match, and a helper that changed the captures undoes its change
 * before returning it. The library functions then turn the captures into Lua values.
 */
#include "script/LuaBoundedPatterns.h"

#include "script/LuaVM.h"

#include <lua.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace LuaBoundedPatterns {
namespace {

constexpr char kEscape = '%';
constexpr int kMaxCaptures = 32;
// Counts nested match calls; single items without a repetition mark run in match's own loop and
// add none. The pattern (a) needs three: the outer call, one after '(' and one after ')'.
constexpr int kMaxDepth = 200;
constexpr ptrdiff_t kCaptureUnfinished = -1;
constexpr ptrdiff_t kCapturePosition = -2;
// Steps between two looks at the clock.
constexpr uint32_t kStepsPerCheck = 4096;

// The library's character classes: ASCII only, whatever the locale.
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isLower(int c) { return c >= 'a' && c <= 'z'; }
bool isUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool isAlpha(int c) { return isLower(c) || isUpper(c); }
bool isAlnum(int c) { return isAlpha(c) || isDigit(c); }
bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isCntrl(int c) { return (c >= 0 && c < 32) || c == 127; }
bool isPunct(int c) { return c > 32 && c < 127 && !isAlnum(c); }
bool isXDigit(int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int toLower(int c) { return isUpper(c) ? c + ('a' - 'A') : c; }
int uchar(char c) { return static_cast<unsigned char>(c); }

// Start of a capture in the source text and its length, or one of the two negative marks above. It
// points into the Lua string, which must stay on the stack or in an upvalue while the capture is
// used.
struct Capture {
  const char* pInit;
  ptrdiff_t iLength;
};

// State of one library call. Only the first iLevel captures are valid, so the array needs no
// clearing. iLevel and iDepth restart at each starting position while uSinceCheck runs on, so many
// short attempts still reach the clock.
struct MatchState {
  const char* pSourceInit;
  const char* pSourceEnd;
  lua_State* L;
  int iLevel;
  int iDepth;
  uint32_t uSinceCheck;
  Capture arrCaptures[kMaxCaptures];
};

void step(MatchState& ms, uint32_t uSteps = 1) {
  ms.uSinceCheck += uSteps;
  if (ms.uSinceCheck < kStepsPerCheck) return;
  ms.uSinceCheck = 0;
  LuaVM::checkTimeBound(ms.L, "a string pattern function");
}

// l is the digit character, so '1' becomes index 0. '0' gives -1 and is refused, as is a capture
// that is still open, for example in (a%1).
int checkCapture(MatchState& ms, int l) {
  l -= '1';
  if (l < 0 || l >= ms.iLevel || ms.arrCaptures[l].iLength == kCaptureUnfinished)
    return luaL_error(ms.L, "invalid capture index");
  return l;
}

int captureToClose(MatchState& ms) {
  // The latest open capture closes first, which makes brackets nest: in ((a)b) the first ')'
  // closes the second capture.
  for (int iLevel = ms.iLevel - 1; iLevel >= 0; --iLevel)
    if (ms.arrCaptures[iLevel].iLength == kCaptureUnfinished) return iLevel;
  return luaL_error(ms.L, "invalid pattern capture");
}

// Returns the position just past one pattern item, where a repetition mark may stand.
const char* classEnd(MatchState& ms, const char* p) {
  switch (*p++) {
  case kEscape:
    if (*p == '\0') luaL_error(ms.L, "malformed pattern (ends with '%%')");
    return p + 1;
  case '[':
    if (*p == '^') p++;
    // The test comes after the first character, so a ']' directly behind '[' or '[^' is a member:
    // []] matches ']'.
    do { // up to the closing ']'
      if (*p == '\0') luaL_error(ms.L, "malformed pattern (missing ']')");
      if (*(p++) == kEscape && *p != '\0') p++; // an escaped ']' among them
    } while (*p != ']');
    return p + 1;
  default:
    return p;
  }
}

bool matchClass(int c, int iClass) {
  bool bResult;
  switch (toLower(iClass)) {
  case 'a':
    bResult = isAlpha(c);
    break;
  case 'c':
    bResult = isCntrl(c);
    break;
  case 'd':
    bResult = isDigit(c);
    break;
  case 'l':
    bResult = isLower(c);
    break;
  case 'p':
    bResult = isPunct(c);
    break;
  case 's':
    bResult = isSpace(c);
    break;
  case 'u':
    bResult = isUpper(c);
    break;
  case 'w':
    bResult = isAlnum(c);
    break;
  case 'x':
    bResult = isXDigit(c);
    break;
  case 'z':
    bResult = c == 0;
    break;
  default:
    return iClass == c;
  }
  return isUpper(iClass) ? !bResult : bResult;
}

// p at the '[', pEnd at the closing ']'.
bool matchBracketClass(int c, const char* p, const char* pEnd) {
  bool bIn = true;
  if (*(p + 1) == '^') {
    bIn = false;
    p++;
  }
  while (++p < pEnd) {
    if (*p == kEscape) {
      p++;
      if (matchClass(c, uchar(*p))) return bIn;
    } else if (*(p + 1) == '-' && p + 2 < pEnd) {
      // A '-' makes a range only with an end before the ']'; in [a-] it is a plain member.
      p += 2;
      if (uchar(*(p - 2)) <= c && c <= uchar(*p)) return bIn;
    } else if (uchar(*p) == c) {
      return bIn;
    }
  }
  return !bIn;
}

bool singleMatch(int c, const char* p, const char* pEnd) {
  switch (*p) {
  case '.':
    return true;
  case kEscape:
    return matchClass(c, uchar(*(p + 1)));
  case '[':
    return matchBracketClass(c, p, pEnd - 1);
  default:
    return uchar(*p) == c;
  }
}

const char* match(MatchState& ms, const char* s, const char* p);

const char* matchBalance(MatchState& ms, const char* s, const char* p) {
  if (*p == '\0' || *(p + 1) == '\0') luaL_error(ms.L, "unbalanced pattern");
  if (s >= ms.pSourceEnd || *s != *p) return nullptr;
  const char cOpen = *p, cClose = *(p + 1);
  int iOpen = 1;
  while (++s < ms.pSourceEnd) {
    step(ms);
    // The closing sign is tested first, so %bxx, with equal signs, ends at the next x.
    if (*s == cClose) {
      if (--iOpen == 0) return s + 1;
    } else if (*s == cOpen) {
      iOpen++;
    }
  }
  return nullptr; // the text ends out of balance
}

const char* maxExpand(MatchState& ms, const char* s, const char* p, const char* pEnd) {
  // Greedy, then giving back: for a*ab on 'aaab' the count reaches 3, the rest 'ab' fails there
  // and matches with 2 repetitions.
  ptrdiff_t i = 0; // the most repetitions of the item
  while (s + i < ms.pSourceEnd && singleMatch(uchar(*(s + i)), p, pEnd)) {
    step(ms);
    i++;
  }
  // The rest of the pattern with as many repetitions as can be, then one fewer each time.
  for (; i >= 0; --i)
    if (const char* pResult = match(ms, s + i, pEnd + 1)) return pResult;
  return nullptr;
}

const char* minExpand(MatchState& ms, const char* s, const char* p, const char* pEnd) {
  // The rest of the pattern is tried first and the item is taken only when that fails, so the
  // fewest repetitions win.
  for (;;) {
    if (const char* pResult = match(ms, s, pEnd + 1)) return pResult;
    if (s < ms.pSourceEnd && singleMatch(uchar(*s), p, pEnd))
      s++; // one more repetition
    else
      return nullptr;
  }
}

const char* startCapture(MatchState& ms, const char* s, const char* p, ptrdiff_t iWhat) {
  const int iLevel = ms.iLevel;
  if (iLevel >= kMaxCaptures) luaL_error(ms.L, "too many captures");
  ms.arrCaptures[iLevel].pInit = s;
  ms.arrCaptures[iLevel].iLength = iWhat;
  ms.iLevel = iLevel + 1;
  const char* pResult = match(ms, s, p);
  if (pResult == nullptr) ms.iLevel--; // the capture is undone
  return pResult;
}

const char* endCapture(MatchState& ms, const char* s, const char* p) {
  const int l = captureToClose(ms);
  // Must be set before the match call, as the rest may refer to this capture by number. On failure
  // the capture is marked open again, so that a caller that backtracks can close it at another
  // place.
  ms.arrCaptures[l].iLength = s - ms.arrCaptures[l].pInit;
  const char* pResult = match(ms, s, p);
  if (pResult == nullptr) ms.arrCaptures[l].iLength = kCaptureUnfinished;
  return pResult;
}

const char* matchCapture(MatchState& ms, const char* s, int l) {
  l = checkCapture(ms, l);
  // A position capture's length of -2 becomes a huge unsigned value here and so never matches; an
  // empty capture matches without moving s.
  const size_t uLength = size_t(ms.arrCaptures[l].iLength);
  if (size_t(ms.pSourceEnd - s) >= uLength && std::memcmp(ms.arrCaptures[l].pInit, s, uLength) == 0)
    return s + uLength;
  return nullptr;
}

// Matches the pattern from p against the text from s and returns the end of the match, or null. A
// 'continue' goes on with the next item at the same depth; leaving the switch ends the call with
// the result in s, because the helpers have already matched the whole rest.
const char* match(MatchState& ms, const char* s, const char* p) {
  step(ms);
  if (++ms.iDepth > kMaxDepth) luaL_error(ms.L, "pattern too complex");
  for (;;) { // the tail calls of the pattern's items, as a loop
    switch (*p) {
    case '(':
      s = *(p + 1) == ')' ? startCapture(ms, s, p + 2, kCapturePosition)
                          : startCapture(ms, s, p + 1, kCaptureUnfinished);
      break;
    case ')':
      s = endCapture(ms, s, p + 1);
      break;
    case kEscape:
      if (*(p + 1) == 'b') {
        s = matchBalance(ms, s, p + 2);
        if (s != nullptr) {
          p += 4;
          step(ms);
          continue;
        }
        break;
      }
      if (*(p + 1) == 'f') {
        p += 2;
        if (*p != '[') luaL_error(ms.L, "missing '[' after '%%f' in pattern");
        const char* pEnd = classEnd(ms, p);
        // The text counts as having a zero byte on both sides. The frontier holds where the
        // previous character is outside the set and the current one inside, so %f[%a] matches at
        // the start of 'abc'; no text is consumed.
        const char cPrevious = s == ms.pSourceInit ? '\0' : *(s - 1);
        const char cHere = s < ms.pSourceEnd ? *s : '\0';
        if (matchBracketClass(uchar(cPrevious), p, pEnd - 1) ||
            !matchBracketClass(uchar(cHere), p, pEnd - 1)) {
          s = nullptr;
          break;
        }
        p = pEnd;
        step(ms);
        continue;
      }
      if (isDigit(uchar(*(p + 1)))) { // a capture's text again (%1-%9)
        s = matchCapture(ms, s, uchar(*(p + 1)));
        if (s != nullptr) {
          p += 2;
          step(ms);
          continue;
        }
        break;
      }
      [[fallthrough]];
    default: {
      if (*p == '\0') break; // the end of the pattern: matched
      if (*p == '$' && *(p + 1) == '\0') {
        if (s != ms.pSourceEnd) s = nullptr;
        break;
      }
      const char* pEnd = classEnd(ms, p);
      const bool bMatched = s < ms.pSourceEnd && singleMatch(uchar(*s), p, pEnd);
      switch (*pEnd) {
      case '?': {
        // Tried with the item first, then without it: for a?ab on 'ab' the first try fails at 'b'
        // and the second matches.
        const char* pResult = nullptr;
        if (bMatched && (pResult = match(ms, s + 1, pEnd + 1)) != nullptr) {
          s = pResult;
          break;
        }
        p = pEnd + 1;
        step(ms);
        continue;
      }
      case '*':
        s = maxExpand(ms, s, p, pEnd);
        break;
      case '+':
        s = bMatched ? maxExpand(ms, s + 1, p, pEnd) : nullptr;
        break;
      case '-':
        s = minExpand(ms, s, p, pEnd);
        break;
      default:
        if (bMatched) {
          s++;
          p = pEnd;
          step(ms);
          continue;
        }
        s = nullptr;
        break;
      }
      break;
    }
    }
    break;
  }
  ms.iDepth--;
  return s;
}

void pushOneCapture(MatchState& ms, int i, const char* s, const char* e) {
  if (i >= ms.iLevel) {
    // Index 0 without captures means the whole match, which lets %1 and a table lookup work for a
    // pattern with no brackets.
    if (i != 0) luaL_error(ms.L, "invalid capture index");
    lua_pushlstring(ms.L, s, size_t(e - s)); // the whole match
    return;
  }
  const ptrdiff_t iLength = ms.arrCaptures[i].iLength;
  if (iLength == kCaptureUnfinished) luaL_error(ms.L, "unfinished capture");
  if (iLength == kCapturePosition)
    lua_pushinteger(ms.L, ms.arrCaptures[i].pInit - ms.pSourceInit + 1);
  else
    lua_pushlstring(ms.L, ms.arrCaptures[i].pInit, size_t(iLength));
}

int pushCaptures(MatchState& ms, const char* s, const char* e) {
  // The whole match stands in when the pattern has no captures, unless s is null: find passes
  // null, as it has pushed the bounds already.
  const int iCount = ms.iLevel == 0 && s != nullptr ? 1 : ms.iLevel;
  luaL_checkstack(ms.L, iCount, "too many captures");
  for (int i = 0; i < iCount; ++i)
    pushOneCapture(ms, i, s, e);
  return iCount;
}

void startState(MatchState& ms, lua_State* L, const char* pSource, size_t uLength) {
  ms.L = L;
  ms.pSourceInit = pSource;
  ms.pSourceEnd = pSource + uLength;
  ms.iLevel = 0;
  ms.iDepth = 0;
  ms.uSinceCheck = 0;
}

bool hasPattern(const char* p, size_t uLength) {
  // isPunct comes first because strchr would also find the zero byte that ends its list.
  for (size_t u = 0; u < uLength; ++u)
    if (isPunct(uchar(p[u])) && std::strchr("^$*+?.([%-", p[u]) != nullptr) return true;
  return false;
}

// The first place of the needle in the text from its start; null when none.
const char* findPlain(MatchState& ms, const char* s, size_t uLength, const char* p, size_t uNeedle) {
  if (uNeedle == 0) return s;
  if (uNeedle > uLength) return nullptr;
  const char* pLast = s + (uLength - uNeedle);
  // Each candidate compares up to the needle's length.
  const uint32_t uCandidateSteps = uint32_t(1 + std::min<size_t>(uNeedle / 64, kStepsPerCheck));
  for (const char* q = s; q <= pLast; ++q) {
    // memchr jumps to the next place with the needle's first byte, so steps are counted per
    // candidate; a needle of 640 bytes costs 11 each.
    step(ms, uCandidateSteps);
    q = static_cast<const char*>(std::memchr(q, *p, size_t(pLast - q) + 1));
    if (q == nullptr) return nullptr;
    if (std::memcmp(q + 1, p + 1, uNeedle - 1) == 0) return q;
  }
  return nullptr;
}

int findOrMatch(lua_State* L, bool bFind) {
  size_t uLength = 0, uPattern = 0;
  const char* s = luaL_checklstring(L, 1, &uLength);
  const char* p = luaL_checklstring(L, 2, &uPattern);
  int64_t iStart = luaL_optinteger(L, 3, 1);
  // Turns the Lua position into a zero-based offset: -2 on a 5-byte text gives 3, and 0 gives 0. A
  // start past the end is moved to the end, where an empty match is still possible.
  if (iStart < 0)
    iStart += int64_t(uLength);
  else
    iStart--;
  if (iStart < 0) iStart = 0;
  if (iStart > int64_t(uLength)) iStart = int64_t(uLength);
  MatchState ms;
  startState(ms, L, s, uLength);
  if (bFind && (lua_toboolean(L, 4) || !hasPattern(p, uPattern))) {
    const char* q = findPlain(ms, s + iStart, uLength - size_t(iStart), p, uPattern);
    if (q != nullptr) {
      lua_pushinteger(L, q - s + 1);
      lua_pushinteger(L, q - s + ptrdiff_t(uPattern));
      return 2;
    }
  } else {
    const bool bAnchor = *p == '^';
    if (bAnchor) p++;
    const char* pFrom = s + iStart;
    // The position at the very end is tried too, where only an empty match can succeed; a leading
    // '^' allows just the first try.
    do {
      ms.iLevel = ms.iDepth = 0;
      if (const char* e = match(ms, pFrom, p)) {
        if (!bFind) return pushCaptures(ms, pFrom, e);
        lua_pushinteger(L, pFrom - s + 1);
        lua_pushinteger(L, e - s);
        return pushCaptures(ms, nullptr, nullptr) + 2;
      }
    } while (pFrom++ < ms.pSourceEnd && !bAnchor);
  }
  lua_pushnil(L);
  return 1;
}

int find(lua_State* L) { return findOrMatch(L, true); }
int matchText(lua_State* L) { return findOrMatch(L, false); }

int gmatchNext(lua_State* L) {
  size_t uLength = 0;
  const char* s = lua_tolstring(L, lua_upvalueindex(1), &uLength);
  const char* p = lua_tostring(L, lua_upvalueindex(2));
  // The third upvalue is the zero-based offset at which the next search starts. '^' is no anchor
  // in this loop, so it is compared as a plain character.
  const size_t uAt = size_t(lua_tointeger(L, lua_upvalueindex(3)));
  MatchState ms;
  startState(ms, L, s, uLength);
  for (const char* pFrom = s + uAt; pFrom <= ms.pSourceEnd; ++pFrom) {
    ms.iLevel = ms.iDepth = 0;
    if (const char* e = match(ms, pFrom, p)) {
      lua_Integer iNext = e - s;
      if (e == pFrom) iNext++; // an empty match moves on by one
      lua_pushinteger(L, iNext);
      lua_replace(L, lua_upvalueindex(3));
      return pushCaptures(ms, pFrom, e);
    }
  }
  return 0;
}

int gmatch(lua_State* L) {
  // Also turns a number argument into a string in place, so the closure holds strings; as upvalues
  // they keep the text alive between calls.
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  lua_settop(L, 2);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, gmatchNext, 3);
  return 1;
}

void addReplacementText(MatchState& ms, luaL_Buffer& buffer, const char* s, const char* e) {
  size_t uLength = 0;
  const char* pText = lua_tolstring(ms.L, 3, &uLength);
  for (size_t i = 0; i < uLength; ++i) {
    if (pText[i] != kEscape) {
      luaL_addchar(&buffer, pText[i]);
      continue;
    }
    i++; // past the escape
    if (!isDigit(uchar(pText[i]))) {
      luaL_addchar(&buffer, pText[i]);
    } else if (pText[i] == '0') {
      luaL_addlstring(&buffer, s, size_t(e - s));
    } else {
      pushOneCapture(ms, pText[i] - '1', s, e);
      luaL_addvalue(&buffer);
    }
  }
}

void addReplacement(MatchState& ms, luaL_Buffer& buffer, const char* s, const char* e) {
  lua_State* L = ms.L;
  switch (lua_type(L, 3)) {
  case LUA_TNUMBER:
  case LUA_TSTRING:
    addReplacementText(ms, buffer, s, e);
    return;
  case LUA_TFUNCTION: {
    lua_pushvalue(L, 3);
    const int iCount = pushCaptures(ms, s, e);
    lua_call(L, iCount, 1);
    break;
  }
  default: // a table
    pushOneCapture(ms, 0, s, e);
    lua_gettable(L, 3);
    break;
  }
  if (!lua_toboolean(L, -1)) { // nil or false keeps the text matched
    lua_pop(L, 1);
    lua_pushlstring(L, s, size_t(e - s));
  } else if (!lua_isstring(L, -1)) {
    luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  }
  luaL_addvalue(&buffer);
}

int gsub(lua_State* L) {
  size_t uLength = 0;
  const char* s = luaL_checklstring(L, 1, &uLength);
  const char* p = luaL_checkstring(L, 2);
  const int iType = lua_type(L, 3);
  // The default is one more than the length, the most matches there can be: x* on 'ab' matches
  // empty at 3 places, and the replacement '-' gives -a-b- with a count of 3.
  const lua_Integer iMost = luaL_optinteger(L, 4, lua_Integer(uLength) + 1);
  if (iType != LUA_TNUMBER && iType != LUA_TSTRING && iType != LUA_TFUNCTION && iType != LUA_TTABLE)
    luaL_argerror(L, 3, "string/function/table expected");
  const bool bAnchor = *p == '^';
  if (bAnchor) p++;
  MatchState ms;
  startState(ms, L, s, uLength);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  lua_Integer iCount = 0;
  while (iCount < iMost) {
    ms.iLevel = ms.iDepth = 0;
    const char* e = match(ms, s, p);
    if (e != nullptr) {
      iCount++;
      addReplacement(ms, buffer, s, e);
    }
    // An empty match or a failed try copies one character and moves on, so each round either
    // advances s or ends the loop.
    if (e != nullptr && e > s)
      s = e; // past a match that is not empty
    else if (s < ms.pSourceEnd)
      luaL_addchar(&buffer, *s++);
    else
      break;
    if (bAnchor) break;
  }
  luaL_addlstring(&buffer, s, size_t(ms.pSourceEnd - s));
  luaL_pushresult(&buffer);
  lua_pushinteger(L, iCount);
  return 2;
}

} // namespace

void install(lua_State* L) {
  lua_getglobal(L, "string");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  const luaL_Reg arrFunctions[] = {
      {"find", find}, {"match", matchText}, {"gmatch", gmatch}, {"gsub", gsub}, {nullptr, nullptr}};
  for (const luaL_Reg* pEntry = arrFunctions; pEntry->name != nullptr; ++pEntry) {
    lua_pushcfunction(L, pEntry->func);
    lua_setfield(L, -2, pEntry->name);
  }
  lua_pop(L, 1);
}

} // namespace LuaBoundedPatterns
