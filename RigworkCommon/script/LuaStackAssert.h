#pragma once
// Scope guard around registration and callback code: when the scope ends with the Lua stack top
// other than expected, it logs the difference and dumps the stack. It never repairs the stack.
#include <lua.hpp>

// Inline, since it guards every queued callback: the check is two reads of the top.
class LuaStackAssert {
public:
  LuaStackAssert(lua_State* L, int iExpectedChange, const char* szFile, int iLine)
      : m_pState(L), m_iTop(lua_gettop(L)), m_iExpectedChange(iExpectedChange), m_szFile(szFile),
        m_iLine(iLine) {}
  ~LuaStackAssert() {
    const int iTop = lua_gettop(m_pState);
    if (iTop != m_iTop + m_iExpectedChange) [[unlikely]]
      report(m_pState, m_iTop, iTop, m_szFile, m_iLine);
  }
  LuaStackAssert(const LuaStackAssert&) = delete;
  LuaStackAssert& operator=(const LuaStackAssert&) = delete;

  // Logs the report for a top that differs from the recorded one; used by the guard and by
  // callers that check by hand.
  static void report(lua_State* L, int iRecordedTop, int iCurrentTop, const char* szFile, int iLine);

private:
  lua_State* m_pState;
  int m_iTop;
  int m_iExpectedChange;
  const char* m_szFile;
  int m_iLine;
};

#define RW_LUA_STACK_ASSERT(L, change) LuaStackAssert _luaStackAssert_(L, change, __FILE__, __LINE__)
