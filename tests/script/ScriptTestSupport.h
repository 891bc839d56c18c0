#pragma once
// Shared fixtures of the scripting tests: a console that keeps every line, an assertion handler
// that keeps every report, and a VM with one content environment to run script text in.
#include "core/Assert.h"
#include "core/Console.h"
#include "script/LuaVM.h"

#include <lua.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

class LogCapture {
public:
  LogCapture() : m_console(0, 0, 0xFFFFFFFFu) {
    m_console.m_listener = [this](const std::string& sText, uint32_t uFlags) {
      m_vecLines.push_back({sText, uFlags});
    };
    m_previousHandler = UTILS::setAssertHandler(&LogCapture::onAssert);
    s_pActive = this;
  }
  ~LogCapture() {
    UTILS::setAssertHandler(m_previousHandler);
    s_pActive = nullptr;
  }

  struct Line {
    std::string sText;
    uint32_t uFlags;
  };

  size_t count(const std::string& sPart) const {
    return static_cast<size_t>(std::count_if(m_vecLines.begin(), m_vecLines.end(), [&](const Line& line) {
      return line.sText.find(sPart) != std::string::npos;
    }));
  }
  bool contains(const std::string& sPart) const { return count(sPart) != 0; }
  size_t errorCount() const {
    return static_cast<size_t>(std::count_if(m_vecLines.begin(), m_vecLines.end(), [](const Line& line) {
      return (line.uFlags & UTILS::LogFlag::Error) != 0;
    }));
  }
  size_t assertCount(const std::string& sPart) const {
    return static_cast<size_t>(
        std::count_if(m_vecAsserts.begin(), m_vecAsserts.end(),
                      [&](const std::string& s) { return s.find(sPart) != std::string::npos; }));
  }
  std::string all() const {
    std::string s;
    for (const Line& line : m_vecLines)
      s += line.sText + "\n";
    return s;
  }
  void clear() {
    m_vecLines.clear();
    m_vecAsserts.clear();
  }

  std::vector<Line> m_vecLines;
  std::vector<std::string> m_vecAsserts;

private:
  static void onAssert(const char* szExpression, const char*, int) {
    if (s_pActive) s_pActive->m_vecAsserts.emplace_back(szExpression);
  }
  inline static LogCapture* s_pActive = nullptr;
  UTILS::Console m_console;
  UTILS::AssertHandler m_previousHandler = nullptr;
};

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
