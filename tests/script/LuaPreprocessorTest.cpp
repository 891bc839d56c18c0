/*
 * Runs small Lua sources through preprocessLuaScript with QUESTS as the one defined name and
 * compares the whole returned text. One table holds sources that must be accepted without a log
 * entry. The other holds malformed directives, which must give an empty string and a warning that
 * names the fault and its place.
 */
#include "support/ScriptTestSupport.h"

#include "script/LuaPreprocessor.h"

#include <gtest/gtest.h>

namespace lua_preprocessor_test {

namespace {

const std::set<std::string> kQuests = {"QUESTS"};

TEST(LuaPreprocessorTest, RegionsKeepTheLineCount) {
  LogCapture log{LogCapture::Asserts::Apart};
  struct Case {
    const char* szName;
    const char* szSource;
    const char* szExpected;
  };
  // A dropped line leaves its line break behind: in the first case five breaks go in and five come
  // out, so line numbers in later Lua errors still match the source.
  const Case cases[] = {
      {"defined if with else", "--#if QUESTS\na = 1\n--#else\nb = 2\n--#end\n", "\na = 1\n\n\n\n"},
      {"undefined if", "--#if OTHER\na = 1\nb = 2\n--#end\nc = 3", "\n\n\n\nc = 3"},
      {"directive after code", "--#if QUESTS\nx = 1 --#end\ny = 2", "\nx = 1 \ny = 2"},
      {"nested undefined inside undefined", "--#if A\n--#if B\nx\n--#end\ny\n--#end\nz", "\n\n\n\n\n\nz"},
      {"else of an undefined region", "--#if A\nx\n--#else\ny\n--#end", "\n\n\ny\n"},
      {"carriage returns dropped", "a\r\nb\r\n", "a\nb\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(preprocessLuaScript(c.szSource, kQuests), c.szExpected) << c.szName;
  }
  EXPECT_EQ(log.count("LUA PREPROCESSOR"), 0u);
}

TEST(LuaPreprocessorTest, DirectiveErrorsGiveAnEmptyTextAndAWarning) {
  struct Case {
    const char* szSource;
    const char* szMessage;
  };
  // Directives are read even inside a skipped region and inside a Lua string. The blank after
  // '--#else' and the quote after '--#bogus' count as part of the reported token.
  const Case cases[] = {
      {"a\n--#else \n", "LUA PREPROCESSOR: Unknown token '--#else ' at line 2"},
      {"--#end\n--#if NOPE\nx\n--#end", "LUA PREPROCESSOR: Too many closing tokens opened at line1"},
      {"a\nb\n--#if NOPE\nc\n", "LUA PREPROCESSOR: Unbalanced open close tokens ending at line 3"},
      {"--#if NOPE\nx = '--#bogus'\n--#end", "LUA PREPROCESSOR: Unknown token '--#bogus''"},
  };
  for (const Case& c : cases) {
    LogCapture log{LogCapture::Asserts::Apart};
    EXPECT_EQ(preprocessLuaScript(c.szSource, kQuests), "") << c.szSource;
    EXPECT_EQ(log.count(c.szMessage), 1u) << log.all();
    ASSERT_FALSE(log.lines().empty());
    EXPECT_TRUE(log.lines()[0].uFlags & UTILS::LogFlag::Warning);
  }
}

} // namespace

} // namespace lua_preprocessor_test
