#pragma once
// Shared helpers of the scripting tests: running script text in one content environment of a VM.
// Their log captures keep failed assertions apart from the lines (LogCapture::Asserts::Apart).
#include "script/LuaVM.h"
#include "support/LogCapture.h"

#include <lua.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// Compiles a chunk of script text into the environment of a content package and runs it through
// the engine's protected call; the chunk's one result stays on the stack when it succeeds.
inline bool runScript(LuaVM& vm, const Uuid& uidEnvironment, const std::string& sCode, int iResults = 1) {
  lua_State* L = vm.getState();
  if (luaL_loadbuffer(L, sCode.data(), sCode.size(), "test") != 0) {
    lua_pop(L, 1);
    return false;
  }
  if (!uidEnvironment.isNil()) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, vm.getScriptEnvironment(uidEnvironment));
    lua_setfenv(L, -2);
  }
  vm.m_uidEnvironment = uidEnvironment;
  vm.m_vecLastMethodStack.emplace_back("test");
  vm.m_iFunctionIndex = lua_gettop(L);
  return vm.call(iResults);
}

inline Uuid testUuid(uint8_t uByte) {
  Uuid uid;
  uid.m_arrBytes.fill(uByte);
  return uid;
}
