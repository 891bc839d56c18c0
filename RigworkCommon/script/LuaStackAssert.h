#pragma once
// Scope guard around registration and callback code: when the scope ends with the Lua stack top
// other than expected, it logs the difference and dumps the stack. It never repairs the stack.
struct lua_State;

class LuaStackAssert {
public:
  LuaStackAssert(lua_State* L, int iExpectedChange, const char* szFile, int iLine);
  ~LuaStackAssert();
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
