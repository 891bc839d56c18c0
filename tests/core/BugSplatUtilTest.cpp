/*
 * Records JSON, data bytes, a work file or Lua text through BugSplatUtil, calls onCrash directly,
 * then reads back the log and the list of files held by the process-wide CrashReporter. The
 * fixture points the global log path and startup locations into a temporary directory before init,
 * and puts them back after release. Two tests fork, because a real abort and a traced process
 * can't be tried inside the test runner itself.
 */
#include "core/BugSplatUtil.h"
#include "core/io/PathGlobals.h"
#include "core/io/StartupDirectories.h"
#include "platform/crash/CrashReporter.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

namespace bug_splat_util_test {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> attachments() {
  std::vector<std::string> out;
  CrashReporter* pReporter = CrashReporter::get();
  if (!pReporter) return out;
  char szPath[CrashReporter::kMaxPath];
  // Asks for rising indices until the reporter refuses one, so the result keeps the reporter's own
  // order, which the tests compare exactly.
  for (size_t i = 0; pReporter->getAdditionalFile(i, szPath, sizeof(szPath)); ++i)
    out.emplace_back(szPath);
  return out;
}

// The crash lines also go to stderr; keep the test output readable.
class QuietStderr {
public:
  // Works on the descriptor rather than the stream, so raw writes to it are silenced too. The old
  // target must be duplicated first, because dup2 closes whatever the descriptor held.
  QuietStderr() : m_iSaved(dup(STDERR_FILENO)) {
    const int iNull = open("/dev/null", O_WRONLY);
    dup2(iNull, STDERR_FILENO);
    close(iNull);
  }
  ~QuietStderr() {
    dup2(m_iSaved, STDERR_FILENO);
    close(m_iSaved);
  }

private:
  int m_iSaved;
};

class BugSplatUtilTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The log path and locations must be in place before init, so that a crash writes into the
    // temporary directory.
    g_sLogFilePath = (m_dir / "game.log").string();
    std::ofstream(g_sLogFilePath) << "";
    fs::create_directories(m_dir / "Temp");
    StartupLocations locations;
    locations.sUserDir = (m_dir / "user").string();
    setStartupLocations(locations);
    BugSplatUtil::init("bv_game_0_6", "Boltvale");
    // A failed assertion here skips the test body but still runs TearDown. Running the suite under
    // a debugger ends here, since init then creates no reporter.
    ASSERT_TRUE(BugSplatUtil::isActive());
  }
  void TearDown() override {
    // The inactive test expects no reporter at all, so in a shuffled run it relies on this
    // release.
    BugSplatUtil::release();
    g_sLogFilePath.clear();
    setStartupLocations(StartupLocations::fromEnvironment());
  }
  std::string temp(const char* szName) { return (m_dir / "Temp" / szName).string(); }

  TempDir m_dir;
};

} // namespace

TEST(BugSplatUtilInactive, EverythingIsANoOpWithoutAReporter) {
  ASSERT_FALSE(BugSplatUtil::isActive());
  BugSplatUtil::setLatestJson("{}");
  BugSplatUtil::setCrashWorkFile("/x.db");
  BugSplatUtil::addCrashReportFile("/x.log");
  BugSplatUtil::setReportFolder("/nowhere");
  EXPECT_EQ(CrashReporter::get(), nullptr);
}

TEST_F(BugSplatUtilTest, JsonAndDataBecomeFilesOfTheReportInsteadOfTheWorkFile) {
  BugSplatUtil::setCrashFilesFolder((m_dir / "Temp").string());
  BugSplatUtil::setLatestJson("{\"a\":1}");
  // The zeros inside the array would cut short any copy that treats it as C text; comparing all
  // four bytes catches that.
  const char arrData[] = {1, 0, 2, 0};
  BugSplatUtil::setLatestData(arrData, sizeof(arrData));
  BugSplatUtil::setCrashWorkFile("/saves/world.db");
  BugSplatUtil::setLatestLuaDeserialize("{ health = 3 }");
  {
    QuietStderr quiet;
    EXPECT_FALSE(BugSplatUtil::onCrash(CrashReporter::kExceptionCode, nullptr, nullptr));
  }
  EXPECT_EQ(readAll(temp("last_json.json")), "{\"a\":1}");
  EXPECT_EQ(readAll(temp("last_data.bin")), std::string(arrData, sizeof(arrData)));
  // Exact equality also proves that /saves/world.db was left out, although it was recorded.
  EXPECT_EQ(attachments(), (std::vector<std::string>{temp("last_json.json"), temp("last_data.bin")}));

  const std::string sLog = readAll(g_sLogFilePath);
  EXPECT_NE(sLog.find(") ERROR: BugSplatUtil.cpp:"), std::string::npos) << sLog;
  EXPECT_NE(sLog.find(" Bugsplat!\n"), std::string::npos) << sLog;
  EXPECT_NE(sLog.find(" [System] Available RAM: "), std::string::npos) << sLog;
  EXPECT_NE(sLog.find(" Mb\n"), std::string::npos) << sLog;
  EXPECT_NE(sLog.find(" [Default] Latest lua deserialize: { health = 3 }\n"), std::string::npos) << sLog;
}

// The work file is the fallback for when neither JSON nor data is recorded. Storing "{}" and then
// clearing it shows that an emptied record counts as none.
TEST_F(BugSplatUtilTest, WithNothingRecordedTheWorkFileIsAttached) {
  BugSplatUtil::setCrashFilesFolder((m_dir / "Temp").string());
  BugSplatUtil::setCrashWorkFile("/saves/world.db");
  BugSplatUtil::setLatestJson("{}");
  BugSplatUtil::setLatestJson(""); // empty text clears it
  BugSplatUtil::setLatestData(nullptr, 0);
  QuietStderr quiet;
  BugSplatUtil::onCrash(CrashReporter::kExceptionCode, nullptr, nullptr);
  // The test never creates this path, so only its registration is checked.
  EXPECT_EQ(attachments(), (std::vector<std::string>{"/saves/world.db"}));
  EXPECT_FALSE(fs::exists(temp("last_json.json")));
}

TEST_F(BugSplatUtilTest, WithoutAFilesFolderTheJsonGoesToTheLog) {
  BugSplatUtil::setLatestJson("{\"b\":2}");
  const char arrData[] = {7};
  BugSplatUtil::setLatestData(arrData, 1);
  // Without a recorded work file, the empty attachment list below would prove nothing about the
  // fallback.
  BugSplatUtil::setCrashWorkFile("/saves/world.db");
  {
    QuietStderr quiet;
    BugSplatUtil::onCrash(CrashReporter::kExceptionCode, nullptr, nullptr);
  }
  EXPECT_NE(readAll(g_sLogFilePath).find(" [Default] Latest json: {\"b\":2}\n"), std::string::npos);
  EXPECT_TRUE(attachments().empty()); // the JSON counted as handled, no data file without a folder
}

TEST_F(BugSplatUtilTest, OtherCodesOnlyLogTheDiagnosticLines) {
  BugSplatUtil::setCrashFilesFolder((m_dir / "Temp").string());
  BugSplatUtil::setLatestJson("{}");
  BugSplatUtil::setLatestLuaDeserialize("x");
  {
    QuietStderr quiet;
    EXPECT_FALSE(BugSplatUtil::onCrash(3, nullptr, nullptr));
  }
  const std::string sLog = readAll(g_sLogFilePath);
  // Three matches the crash, RAM and Lua lines checked earlier. A fourth would mean the JSON was
  // logged for a code other than kExceptionCode.
  EXPECT_EQ(std::count(sLog.begin(), sLog.end(), '\n'), 3);
  EXPECT_TRUE(attachments().empty());
  EXPECT_FALSE(fs::exists(temp("last_json.json")));
}

TEST_F(BugSplatUtilTest, RecordsMayBeReplacedFromManyThreadsWhileACrashReadsThem) {
  // Recorded before any writer starts, so even the first crash has a Lua value to log and the line
  // total stays predictable.
  BugSplatUtil::setLatestLuaDeserialize("writer - first");
  std::atomic<bool> bStop{false};
  std::vector<std::thread> vecWriters;
  for (int t = 0; t < 4; ++t) {
    vecWriters.emplace_back([&, t] {
      for (int i = 0; !bStop; ++i) {
        const std::string sText = "writer " + std::to_string(t) + " value " + std::to_string(i);
        BugSplatUtil::setLatestLuaDeserialize(sText);
        BugSplatUtil::setLatestJson(sText);
        BugSplatUtil::setLatestData(sText.data(), sText.size());
        // Even rounds pass an empty path and odd rounds a text, so crashes meet the record both
        // cleared and set.
        BugSplatUtil::setCrashWorkFile(i % 2 ? sText : std::string());
      }
    });
  }
  {
    QuietStderr quiet;
    for (int i = 0; i < 200; ++i)
      BugSplatUtil::onCrash(1, nullptr, nullptr);
  }
  // The writers loop until this is set, and they must be joined before the vector goes: destroying
  // a joinable std::thread terminates the process.
  bStop = true;
  for (std::thread& writer : vecWriters)
    writer.join();
  const std::string sLog = readAll(g_sLogFilePath);
  // 200 crashes with three lines each give 600.
  EXPECT_EQ(std::count(sLog.begin(), sLog.end(), '\n'), 600);
  // Every line names one whole value, never a torn mixture.
  std::istringstream lines(sLog);
  std::string sLine;
  while (std::getline(lines, sLine)) {
    const size_t uPos = sLine.find("Latest lua deserialize: ");
    if (uPos == std::string::npos) continue;
    // 24 is the length of the searched label, colon and space included. rfind with position 0
    // matches only at the start, so "writer 2 value 17" and "writer - first" both pass.
    const std::string sValue = sLine.substr(uPos + 24);
    EXPECT_EQ(sValue.rfind("writer ", 0), 0u) << sValue;
  }
}

TEST_F(BugSplatUtilTest, ACrashWritesTheReportWithTheRecordedFiles) {
  const fs::path crashes = m_dir / "user/Crashes";
  // Flushed before the fork, or the child would inherit unwritten output and could print it a
  // second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    QuietStderr quiet;
    BugSplatUtil::setCrashFilesFolder((m_dir / "Temp").string());
    BugSplatUtil::setLatestJson("{\"last\":true}");
    BugSplatUtil::addCrashReportFile(g_sLogFilePath);
    // The child inherits the signal handling set up by init in the parent. The QuietStderr
    // destructor never runs here, which is harmless because the child has its own descriptor
    // table.
    std::abort();
  }
  int iStatus = 0;
  waitpid(pid, &iStatus, 0);
  // Death by SIGABRT shows that the signal still ends the process after the report is written.
  ASSERT_TRUE(WIFSIGNALED(iStatus));
  EXPECT_EQ(WTERMSIG(iStatus), SIGABRT);
  ASSERT_TRUE(fs::is_directory(crashes));
  // Takes the first entry, which is enough because the fresh directory holds only this child's
  // report.
  const fs::path folder = fs::directory_iterator(crashes)->path();
  EXPECT_EQ(readAll(folder / "last_json.json"), "{\"last\":true}");
  // Finding the crash line in the copy proves the log was copied after that line was written.
  EXPECT_NE(readAll(folder / "game.log").find("Bugsplat!"), std::string::npos);
  EXPECT_NE(readAll(folder / "description.txt").find("Database: bv_game_0_6"), std::string::npos);
}

TEST(BugSplatUtilDebugger, NoReporterWhileADebuggerIsAttached) {
  // The child asks its parent to trace it, which is what an attached debugger looks like.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Exit codes carry the result to the parent: 2 for tracing refused, 1 for a reporter that
    // exists, 0 for success. _exit skips the exit handlers inherited from the test runner.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(2);
    BugSplatUtil::init("bv_game_0_6", "Boltvale");
    BugSplatUtil::setLatestJson("{}");
    _exit(BugSplatUtil::isActive() || CrashReporter::get() ? 1 : 0);
  }
  int iStatus = 0;
  waitpid(pid, &iStatus, 0);
  ASSERT_TRUE(WIFEXITED(iStatus));
  if (WEXITSTATUS(iStatus) == 2) GTEST_SKIP() << "tracing is not allowed here";
  EXPECT_EQ(WEXITSTATUS(iStatus), 0);
}

} // namespace bug_splat_util_test
