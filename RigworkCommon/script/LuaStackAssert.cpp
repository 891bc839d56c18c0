#include "script/LuaStackAssert.h"

#include "core/Console.h"
#include "core/Log.h"
#include "script/LuaVM.h"

#include <lua.hpp>

LuaStackAssert::LuaStackAssert(lua_State* L, int iExpectedChange, const char* szFile, int iLine)
    : m_pState(L), m_iTop(lua_gettop(L)), m_iExpectedChange(iExpectedChange), m_szFile(szFile),
      m_iLine(iLine) {}

LuaStackAssert::~LuaStackAssert() {
  const int iTop = lua_gettop(m_pState);
  if (iTop != m_iTop + m_iExpectedChange) report(m_pState, m_iTop, iTop, m_szFile, m_iLine);
}

void LuaStackAssert::report(lua_State* L, int iRecordedTop, int iCurrentTop, const char* szFile, int iLine) {
  UTILS::logText(UTILS::concat("LUA_STACK_ASSERT: Lua stack top was: ", iRecordedTop,
                               " is now: ", iCurrentTop, ". ", szFile, ":", iLine),
                 UTILS::LogColour::Error, UTILS::LogFlag::Error | UTILS::LogFlag::Lua);
  LuaVM::dumpStack(L);
}
