// What a modder sees of a script's print: without the developer console the game's log file
// leaves print lines out, so the console's listener writes them to the process's output; with
// the developer console they go there once, as Lua lines.
#include "Boltvale/shell/Rigwork.h"
#include "core/Console.h"
#include "script/LuaVM.h"
#include "scriptapi/ScriptApiValues.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdio>
#include <memory>
#include <string>

namespace script_print_test {

namespace {

class ScriptPrintTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_pOut = std::tmpfile();
    ASSERT_NE(m_pOut, nullptr);
    m_pConsole = std::make_unique<UTILS::Console>(
        UTILS::Console::kGameConsoleMask, UTILS::Console::kGameFileMask, UTILS::Console::kGameListenerMask);
    routeScriptPrints(*m_pConsole, m_pOut);
    m_pPrevious = UTILS::g_rigworkConsole;
    UTILS::g_rigworkConsole = m_pConsole.get();
    ScriptApi::installCommonNamespaces();
    m_pVM = std::make_unique<LuaVM>(nullptr, 0);
  }
  void TearDown() override {
    m_pVM.reset();
    LuaVM::setGlobalRegistrationList(nullptr);
    UTILS::g_rigworkConsole = m_pPrevious;
    g_bDevMode = false;
    if (m_pOut) std::fclose(m_pOut);
  }
  std::string written() {
    std::fflush(m_pOut);
    std::rewind(m_pOut);
    std::string sOut;
    char buffer[256];
    size_t uRead = 0;
    while ((uRead = std::fread(buffer, 1, sizeof(buffer), m_pOut)) > 0)
      sOut.append(buffer, uRead);
    return sOut;
  }
  void runScript(const char* szChunk) { ASSERT_EQ(luaL_dostring(m_pVM->getState(), szChunk), 0); }

  std::FILE* m_pOut = nullptr;
  std::unique_ptr<UTILS::Console> m_pConsole;
  UTILS::Console* m_pPrevious = nullptr;
  std::unique_ptr<LuaVM> m_pVM;
};

TEST_F(ScriptPrintTest, APrintWithoutTheDeveloperConsoleReachesTheOutput) {
  runScript("print('fuel left', {'b'})");
  // Other listener lines (errors, content messages) keep to their own sinks.
  UTILS::logText("not a print", UTILS::LogColour::Error, UTILS::LogFlag::Error | UTILS::LogFlag::Lua);
  const std::string sOut = written();
  EXPECT_NE(sOut.find(" [Print] fuel left {\"b\"}\n"), std::string::npos) << sOut;
  EXPECT_EQ(sOut.find("not a print"), std::string::npos) << sOut;
}

TEST_F(ScriptPrintTest, TheDeveloperConsoleTakesPrintsAlone) {
  std::FILE* pConsole = std::tmpfile();
  ASSERT_NE(pConsole, nullptr);
  m_pConsole->m_hConsole = pConsole;
  m_pConsole->m_bConsoleEnabled = 1;
  g_bDevMode = true;
  runScript("print('in dev')");
  EXPECT_EQ(written(), "");
  std::rewind(pConsole);
  char buffer[256] = {};
  const size_t uRead = std::fread(buffer, 1, sizeof(buffer) - 1, pConsole);
  EXPECT_NE(std::string(buffer, uRead).find(" [Lua] in dev"), std::string::npos);
  m_pConsole->m_hConsole = nullptr;
  m_pConsole->m_bConsoleEnabled = 0;
  std::fclose(pConsole);
}

} // namespace

} // namespace script_print_test
