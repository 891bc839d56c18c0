/*
 * Sends lines through log, logOnce and the RW_ macros, and checks what arrives at each of three
 * sinks: the console stream, the log file and the listener. The fixture makes all three readable
 * by using a temporary stream, a log in a temporary directory and a vector. The macros take no
 * console argument and reach the live one through a global, which is null again once the console
 * is destroyed. The prefix format is tested on its own, without a console.
 */
#include "core/Console.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/PathGlobals.h"

#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

namespace console_test {

using namespace UTILS;

namespace {

struct Captured {
  std::string sText;
  uint32_t uFlags;
};

class ConsoleTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_sLogFilePath = (m_dir / "game.log").string();
    // A temporary stream stands in for the terminal: it can be read back, and it is deleted when
    // closed.
    m_pConsoleOut = std::tmpfile();
    m_pConsole = std::make_unique<Console>(Console::kGameConsoleMask, Console::kGameFileMask,
                                           Console::kGameListenerMask);
    m_pConsole->m_hConsole = m_pConsoleOut;
    m_pConsole->m_bConsoleEnabled = 1;
    m_pConsole->m_listener = [this](const std::string& sText, uint32_t uFlags) {
      m_listened.push_back({sText, uFlags});
    };
  }
  void TearDown() override {
    // The console goes first, while its stream is still open and the log path still set, because
    // its destructor writes a last line.
    m_pConsole.reset();
    std::fclose(m_pConsoleOut);
    g_sLogFilePath.clear();
  }
  std::string consoleText() {
    // A stream needs a flush or a reposition between writing and reading. Reading to the end
    // leaves the position there, so later lines are appended.
    std::fflush(m_pConsoleOut);
    std::rewind(m_pConsoleOut);
    std::string sOut;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), m_pConsoleOut)) > 0)
      sOut.append(buffer, n);
    // Strip the colour escapes.
    return std::regex_replace(sOut, std::regex("\x1b\\[[0-9]+m"), "");
  }
  std::string fileText() { return readAll(m_dir / "game.log"); }

  TempDir m_dir;
  FILE* m_pConsoleOut = nullptr;
  std::unique_ptr<Console> m_pConsole;
  std::vector<Captured> m_listened;
};

} // namespace

TEST(ConsolePrefix, FormatsTimeCountersTagsAndSeverity) {
  struct Case {
    uint32_t uFlags;
    const char* szAfterCounters;
  };
  // Each tag brings a space on both sides, hence the double space between neighbours. A severity
  // without a tag gets one leading space, and ERROR comes before WARNING when both are set.
  const Case cases[] = {
      {0x1, " [Default] "},
      {0x80000000, " ERROR: "},
      {0x80000040, " [Network] ERROR: "},
      {0x40000001, " [Default] WARNING: "},
      {0xC0000000, " ERROR: WARNING: "},
      {0x00010000, ""},               // bits 15..29: no tag and no single space
      {0x1400, " [Print]  [Audio] "}, // Audio is printed after Print
      {0x7FFF, " [Default]  [Profile]  [Resource]  [Shader]  [Buffer]  [Render]  [Network]  [System] "
               " [Terrain]  [World]  [Lua]  [Print]  [Audio]  [UGC]  [Steam] "},
  };
  // The clock differs between runs, so the head is matched as a pattern and cut off; the rest is
  // compared exactly.
  const std::regex head(R"(^\d\d:\d\d:\d\d \(1/0\))");
  for (const Case& c : cases) {
    std::string sPrefix;
    Console::formatPrefix(sPrefix, c.uFlags);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(sPrefix, match, head)) << sPrefix;
    EXPECT_EQ(sPrefix.substr(match.length()), c.szAfterCounters) << std::hex << c.uFlags;
  }
}

// Flags decide the sinks one by one: 0 reaches none, Print reaches the console and listener but
// not the file, and Error reaches all three.
TEST_F(ConsoleTest, RoutesLinesByTheGameMasks) {
  m_pConsole->log("none", 7, 0);
  m_pConsole->log("buffer", 7, LogFlag::Buffer);
  m_pConsole->log("print", 7, LogFlag::Print);
  m_pConsole->log("profile", 7, LogFlag::Profile);
  m_pConsole->log("error", 12, LogFlag::Error);
  m_pConsole->log("world", 7, LogFlag::World);

  const std::string sConsole = consoleText();
  const std::string sFile = fileText();
  EXPECT_EQ(sConsole.find("none"), std::string::npos);
  EXPECT_EQ(sFile.find("none"), std::string::npos);
  EXPECT_EQ(sConsole.find("buffer"), std::string::npos);
  EXPECT_EQ(sFile.find("buffer"), std::string::npos);
  EXPECT_NE(sConsole.find("print"), std::string::npos);
  EXPECT_EQ(sFile.find("print"), std::string::npos);
  EXPECT_NE(sConsole.find("profile"), std::string::npos);
  EXPECT_EQ(sFile.find("profile"), std::string::npos);
  EXPECT_NE(sConsole.find(") ERROR: error\n"), std::string::npos);
  EXPECT_NE(sFile.find(") ERROR: error\n"), std::string::npos);
  EXPECT_NE(sFile.find(" [World] world\n"), std::string::npos);

  // Of six lines only two pass the listener mask, and they arrive as the bare text without the
  // prefix.
  ASSERT_EQ(m_listened.size(), 2u);
  EXPECT_EQ(m_listened[0].sText, "print");
  EXPECT_EQ(m_listened[1].sText, "error");
  EXPECT_EQ(m_listened[1].uFlags, LogFlag::Error);
  EXPECT_EQ(m_pConsole->getErrorCount(), 1u);
  EXPECT_EQ(m_pConsole->getWarningCount(), 0u);
}

TEST_F(ConsoleTest, CountsSeverityEvenWithoutSinks) {
  m_pConsole->m_uConsoleMask = m_pConsole->m_uFileMask = m_pConsole->m_uListenerMask = 0;
  m_pConsole->log("w", 14, LogFlag::Warning);
  // One line with both flags raises both counters, so the warnings come to 1 + 1 = 2 and the
  // errors to 1.
  m_pConsole->log("e", 12, LogFlag::Error | LogFlag::Warning);
  EXPECT_EQ(m_pConsole->getWarningCount(), 2u);
  EXPECT_EQ(m_pConsole->getErrorCount(), 1u);
}

TEST_F(ConsoleTest, LogOnceLogsATextOnlyOnce) {
  EXPECT_TRUE(m_pConsole->logOnce("repeated", 7, LogFlag::Default));
  // The text alone is the key: other flags don't make it new. The empty text counts as a text like
  // any other.
  EXPECT_FALSE(m_pConsole->logOnce("repeated", 12, LogFlag::Error));
  EXPECT_TRUE(m_pConsole->logOnce("", 7, LogFlag::Default));
  EXPECT_FALSE(m_pConsole->logOnce("", 7, LogFlag::Default));
  const std::string sFile = fileText();
  // The first and last match coincide when the text occurs once.
  EXPECT_EQ(sFile.find("repeated"), sFile.rfind("repeated"));
}

TEST_F(ConsoleTest, EmptyTextIsThePrefixAlone) {
  m_pConsole->log("", 7, LogFlag::Default);
  // The space before the line break belongs to the tag, not to the message.
  EXPECT_TRUE(std::regex_search(fileText(), std::regex(R"(\) \[Default\] \n)")));
}

TEST_F(ConsoleTest, AssertionsBecomeErrorLinesAndFallSilentAfterShutdown) {
  // A failed assertion is logged and execution goes on, so the test can read the line.
  RW_ASSERT(1 == 2);
  EXPECT_NE(fileText().find("ERROR: ASSERT: '1 == 2' : "), std::string::npos);
  m_pConsole.reset();
  EXPECT_EQ(g_rigworkConsole, nullptr);
  RW_ASSERT(false);          // silent, and must not touch the destroyed console
  RW_LOG_ERROR("late ", 42); // dropped
  const std::string sFile = fileText();
  EXPECT_EQ(sFile.find("late"), std::string::npos);
  // The closing line has no line break and must be the very end of the file, so anything written
  // after shutdown would fail here.
  EXPECT_TRUE(sFile.ends_with("Shutting down..."));
}

TEST_F(ConsoleTest, SourceLocatedMessagesStartWithFileNameAndLine) {
  RW_LOG_WARNING("disk at ", 93, "%");
  // The arguments are joined without separators, 93 becoming text, and the file name comes without
  // its directories. The line number is left open so that edits above don't break the test.
  EXPECT_TRUE(std::regex_search(fileText(), std::regex(R"(\) WARNING: ConsoleTest\.cpp:\d+ disk at 93%\n)")));
}

TEST_F(ConsoleTest, ConsoleReplacesInvalidUtf8ButTheFileKeepsTheBytes) {
  m_pConsole->log("bad \xff byte", 7, LogFlag::Default);
  // The byte ff can't occur in UTF-8, so the console shows U+FFFD, encoded as EF BF BD.
  EXPECT_NE(consoleText().find("bad \xEF\xBF\xBD byte"), std::string::npos);
  EXPECT_NE(fileText().find("bad \xff byte"), std::string::npos);
  // C3 A9 decodes as (3 << 6) + 0x29 = 0xE9, a single wide character.
  EXPECT_EQ(utf8ToWide("a\xC3\xA9"), L"a\u00e9");
  EXPECT_EQ(utf8ToWide(""), L"");
}

} // namespace console_test
