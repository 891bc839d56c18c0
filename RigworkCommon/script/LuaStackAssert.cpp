/*
 * Reports a stack imbalance: one error line with the recorded top, the current top and the source
 * position, followed by a dump of the stack.
 */
#include "script/LuaStackAssert.h"

#include "core/Console.h"
#include "core/Log.h"
#include "script/LuaVM.h"

#include <lua.hpp>

void LuaStackAssert::report(lua_State* L, int iRecordedTop, int iCurrentTop, const char* szFile, int iLine) {
  UTILS::logText(UTILS::concat("LUA_STACK_ASSERT: Lua stack top was: ", iRecordedTop,
                               " is now: ", iCurrentTop, ". ", szFile, ":", iLine),
                 UTILS::LogColour::Error, UTILS::LogFlag::Error | UTILS::LogFlag::Lua);
  LuaVM::dumpStack(L);
}
