/*
 * Checks that a crash leaves a report folder with a backtrace, a description and copies of the
 * attached files, and that the process still dies of its signal. The crashes happen in forked
 * children, so the test process lives on to examine the wait status and the files the child left
 * on disk, the only two things that come back from it. Reports that need no crash are requested
 * with writeReport in the test process itself. Only one reporter is active at a time and its
 * handlers go when it does, so each test or child builds its own.
 */
#include "platform/crash/CrashReporter.h"
#include "platform/crash/SignalSafe.h"

#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace crash_reporter_test {

namespace fs = std::filesystem;

// A write to a page that allows no access: a real fault, which the compiler cannot optimise away.
// Outside the anonymous namespace so that its exported name shows in the backtrace.
[[gnu::noinline]] void crashBySegfault() {
  void* pPage = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(pPage) = 1;
}

namespace {

std::vector<fs::path> reportFolders(const fs::path& root) {
  std::vector<fs::path> out;
  // directory_iterator throws on a missing folder; an empty list lets a test state that no report
  // was written.
  if (!fs::exists(root)) return out;
  for (const auto& entry : fs::directory_iterator(root))
    out.push_back(entry.path());
  return out;
}

// Runs the body in a child process and returns how it ended (the wait status).
int runInChild(const std::function<void()>& body) {
  // The child inherits a copy of the stdio buffers, so text still waiting in them could be printed
  // twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    // Reached only when the body returns. _exit skips the exit handlers and static destructors
    // inherited from the test process, and the status 0 tells the parent that nothing crashed.
    _exit(0);
  }
  int iStatus = 0;
  waitpid(pid, &iStatus, 0);
  return iStatus;
}

// The callback is a plain function and can capture nothing, so the path reaches it through this
// pointer. SetUp points it into the fixture's m_sCallbackFile before the fork, and the child
// inherits both; the string must not change while the pointer is in use.
const char* s_szCallbackFile = nullptr;
bool addFileFromCallback(unsigned uCode, void*, void*) {
  const char szText[] = "written in the crash";
  // The size less one leaves out the terminating zero, so 20 of the array's 21 bytes are written.
  CrashReporter::writeWholeFile(s_szCallbackFile, szText, sizeof(szText) - 1);
  // Attached while the crash is being handled, and still expected among the report's files.
  CrashReporter::get()->sendAdditionalFile(s_szCallbackFile);
  return uCode == CrashReporter::kExceptionCode;
}

[[noreturn]] void throwUncaught() { throw std::runtime_error("nobody caught this"); }
// An exception that leaves a noexcept function makes the runtime call std::terminate.
void throwOutOfNoexcept() noexcept { throwUncaught(); }

class CrashReporterTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_root = m_dir / "Crashes";
    std::ofstream(m_dir / "game.log") << "log line\n";
    m_sCallbackFile = (m_dir / "from_callback.txt").string();
    s_szCallbackFile = m_sCallbackFile.c_str();
  }
  TempDir m_dir;
  fs::path m_root;
  std::string m_sCallbackFile;
};

} // namespace

TEST_F(CrashReporterTest, ASegfaultLeavesAReportAndStillKillsTheProcess) {
  const std::string sErrors = (m_dir / "stderr.txt").string();
  const int iStatus = runInChild([&] {
    // The child's standard error goes to a file: the crash writes its cause and stack there too.
    const int iFd = open(sErrors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Done in the child only, so the test's own standard error stays as it was.
    dup2(iFd, STDERR_FILENO);
    // Built inside the child, so its crash handling never applies to the test process.
    CrashReporter reporter("db", "Boltvale", "1.2.3", 0x14);
    reporter.setReportRoot(m_root.c_str());
    reporter.setCallback(&addFileFromCallback);
    reporter.sendAdditionalFile((m_dir / "game.log").c_str());
    crashBySegfault();
  });
  // The child must end by the signal itself and not by an exit code: the parent has to see a crash
  // even though a report was written.
  ASSERT_TRUE(WIFSIGNALED(iStatus));
  EXPECT_EQ(WTERMSIG(iStatus), SIGSEGV);

  const std::vector<fs::path> folders = reportFolders(m_root);
  ASSERT_EQ(folders.size(), 1u);
  // rfind from position 0 can match only at the start, so this tests the prefix; what follows the
  // dash is left open.
  EXPECT_EQ(folders[0].filename().string().rfind("Boltvale-", 0), 0u);
  const std::string sBacktrace = readAll(folders[0] / "backtrace.txt");
  EXPECT_NE(sBacktrace.find("Cause: fatal signal SIGSEGV"), std::string::npos) << sBacktrace;
  EXPECT_NE(sBacktrace.find("Fault address: 0x"), std::string::npos) << sBacktrace;
  EXPECT_NE(sBacktrace.find("crashBySegfault"), std::string::npos) << sBacktrace; // symbols are exported
  const std::string sDescription = readAll(folders[0] / "description.txt");
  for (const char* szLine :
       {"Application: Boltvale\n", "Database: db\n", "Version: 1.2.3\n", "Cause: fatal signal SIGSEGV\n"})
    EXPECT_NE(sDescription.find(szLine), std::string::npos) << szLine;
  // The description lists an attached file by its full path, indented by two spaces, while the
  // copy in the folder keeps only the file name.
  EXPECT_NE(sDescription.find("  " + (m_dir / "game.log").string() + "\n"), std::string::npos)
      << sDescription;
  EXPECT_EQ(readAll(folders[0] / "game.log"), "log line\n");
  EXPECT_EQ(readAll(folders[0] / "from_callback.txt"), "written in the crash");
  const std::string sStderr = readAll(sErrors);
  EXPECT_NE(sStderr.find("Crash: fatal signal SIGSEGV, report in " + folders[0].string() + "\n"),
            std::string::npos)
      << sStderr;
  EXPECT_NE(sStderr.find("crashBySegfault"), std::string::npos) << sStderr;
}

TEST_F(CrashReporterTest, TerminateAndAbortAreReportedToo) {
  struct Case {
    const char* szName;
    std::function<void()> crash;
    const char* szCause;
  };
  // The exception's type appears under its mangled name: St stands for std, and 13 is the length
  // of runtime_error.
  const Case cases[] = {
      {"terminate", [] { throwOutOfNoexcept(); },
       "Cause: std::terminate, uncaught exception of type St13runtime_error: nobody caught this"},
      {"abort", [] { std::abort(); }, "Cause: fatal signal SIGABRT"},
  };
  for (const Case& c : cases) {
    // A root for each case, so that the count of one folder below is not disturbed by the case
    // before.
    const fs::path root = m_root / c.szName;
    const int iStatus = runInChild([&] {
      CrashReporter reporter("db", "Boltvale", "1", 0);
      reporter.setReportRoot(root.c_str());
      c.crash();
    });
    ASSERT_TRUE(WIFSIGNALED(iStatus)) << c.szName;
    // Both cases end in SIGABRT, because std::terminate aborts the process by default.
    EXPECT_EQ(WTERMSIG(iStatus), SIGABRT) << c.szName;
    const std::vector<fs::path> folders = reportFolders(root);
    // For the terminate case this also shows that the abort which follows does not write a second
    // report.
    ASSERT_EQ(folders.size(), 1u) << c.szName;
    EXPECT_NE(readAll(folders[0] / "description.txt").find(c.szCause), std::string::npos) << c.szName;
  }
}

TEST_F(CrashReporterTest, NoReportOnceTheReporterIsGone) {
  const int iStatus = runInChild([&] {
    {
      // The inner block destroys the reporter before the crash, which is what puts the earlier
      // handlers back.
      CrashReporter reporter("db", "Boltvale", "1", 0);
      reporter.setReportRoot(m_root.c_str());
    }
    crashBySegfault();
  });
  // The handlers in place before the reporter are back: the default action, or a sanitizer's own.
  EXPECT_FALSE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer handles the fault itself and may end the process with an exit code, so a
  // death by signal is required only without it.
  ASSERT_TRUE(WIFSIGNALED(iStatus));
  EXPECT_EQ(WTERMSIG(iStatus), SIGSEGV);
#endif
  EXPECT_TRUE(reportFolders(m_root).empty());
}

TEST_F(CrashReporterTest, AttachmentsAreBoundedAndCopiedOncePerName) {
  CrashReporter reporter("db", "Boltvale", "1", 0);
  EXPECT_EQ(CrashReporter::get(), &reporter);
  CrashReporter second("db", "Other", "1", 0); // one at a time: the second stays inert
  EXPECT_EQ(CrashReporter::get(), &reporter);
  EXPECT_FALSE(second.sendAdditionalFile("/x"));

  // Neither folder level exists yet, so writing the report has to create the whole path.
  reporter.setReportRoot((m_root / "deep/er").c_str());
  fs::create_directories(m_dir / "a");
  fs::create_directories(m_dir / "b");
  // Two files of the same name from different folders: the first keeps its name in the report, the
  // second is copied as 1-settings.json.
  std::ofstream(m_dir / "a/settings.json") << "A";
  std::ofstream(m_dir / "b/settings.json") << "B";
  EXPECT_TRUE(reporter.sendAdditionalFile((m_dir / "a/settings.json").c_str()));
  EXPECT_TRUE(reporter.sendAdditionalFile((m_dir / "a/settings.json").c_str())); // kept once
  EXPECT_TRUE(reporter.sendAdditionalFile((m_dir / "b/settings.json").c_str()));
  EXPECT_TRUE(reporter.sendAdditionalFile((m_dir / "missing.txt").c_str())); // may appear later
  EXPECT_FALSE(reporter.sendAdditionalFile(""));
  // A path of kMaxPath characters leaves no room for the terminating zero in a buffer of that size
  // and is refused, not cut.
  EXPECT_FALSE(reporter.sendAdditionalFile(std::string(CrashReporter::kMaxPath, 'x').c_str()));
  // Three are held: a/settings.json, b/settings.json and missing.txt. The repeated path returned
  // true but took no new place, and the refused ones do not count.
  EXPECT_EQ(reporter.getAdditionalFileCount(), 3u);

  char szFolder[CrashReporter::kMaxPath];
  ASSERT_TRUE(reporter.writeReport("requested", szFolder, sizeof(szFolder)));
  const fs::path folder(szFolder);
  EXPECT_EQ(folder.parent_path(), m_root / "deep/er");
  EXPECT_EQ(readAll(folder / "settings.json"), "A");
  EXPECT_EQ(readAll(folder / "1-settings.json"), "B");
  // An attached file that does not exist when the report is written is left out, and the report
  // still succeeds.
  EXPECT_FALSE(fs::exists(folder / "missing.txt"));
  EXPECT_NE(readAll(folder / "backtrace.txt").find("Cause: requested"), std::string::npos);

  // A second report in the same second gets a folder of its own.
  char szSecond[CrashReporter::kMaxPath];
  ASSERT_TRUE(reporter.writeReport("again", szSecond, sizeof(szSecond)));
  EXPECT_NE(std::string(szSecond), std::string(szFolder));

  // Fills the places left, from the fourth on. The names f3, f4 and so on differ because a
  // repeated path would take no place, and the files need not exist.
  for (size_t i = reporter.getAdditionalFileCount(); i < CrashReporter::kMaxFiles; ++i)
    EXPECT_TRUE(reporter.sendAdditionalFile((m_dir / ("f" + std::to_string(i))).c_str()));
  EXPECT_FALSE(reporter.sendAdditionalFile((m_dir / "one-too-many").c_str()));
}

// The data file of what the program works on: carried and named by every report while it is set,
// replaced by the next one set, and gone from reports once cleared.
TEST_F(CrashReporterTest, TheDataFileIsCarriedWhileItIsSet) {
  CrashReporter reporter("db", "Boltvale", "1", 0);
  reporter.setReportRoot(m_root.c_str());
  std::ofstream(m_dir / "menublueprints.json") << "{\"blueprints\": []}";
  std::ofstream(m_dir / "other.json") << "{}";
  char szPath[CrashReporter::kMaxPath];
  reporter.getDataFile(szPath, sizeof(szPath));
  EXPECT_STREQ(szPath, "") << "none at first";
  EXPECT_TRUE(reporter.setDataFile((m_dir / "other.json").c_str()));
  // Only one data file is held, so this call drops other.json; attached files, by contrast, add
  // up.
  EXPECT_TRUE(reporter.setDataFile((m_dir / "menublueprints.json").c_str()));
  reporter.getDataFile(szPath, sizeof(szPath));
  EXPECT_EQ(std::string(szPath), (m_dir / "menublueprints.json").string());
  char szFolder[CrashReporter::kMaxPath];
  ASSERT_TRUE(reporter.writeReport("set", szFolder, sizeof(szFolder)));
  EXPECT_EQ(readAll(fs::path(szFolder) / "menublueprints.json"), "{\"blueprints\": []}");
  EXPECT_FALSE(fs::exists(fs::path(szFolder) / "other.json")) << "the last one set replaces it";
  EXPECT_NE(readAll(fs::path(szFolder) / "description.txt")
                .find("Data file: " + (m_dir / "menublueprints.json").string()),
            std::string::npos);

  EXPECT_TRUE(reporter.setDataFile(""));
  // The buffer now receives the new folder's path, so the checks below look at the second report
  // and not at the first.
  ASSERT_TRUE(reporter.writeReport("cleared", szFolder, sizeof(szFolder)));
  EXPECT_FALSE(fs::exists(fs::path(szFolder) / "menublueprints.json"));
  EXPECT_EQ(readAll(fs::path(szFolder) / "description.txt").find("Data file:"), std::string::npos);
  EXPECT_FALSE(reporter.setDataFile(std::string(CrashReporter::kMaxPath, 'x').c_str()));
  reporter.getDataFile(szPath, sizeof(szPath));
  EXPECT_STREQ(szPath, "") << "a path too long sets none";
}

// Report stamps and crash log lines rely on the zero padding (HH:MM:SS, YYYYMMDD).
TEST(CrashSignalSafe, UnsignedDigitsTable) {
  struct Case {
    uint64_t uValue;
    int iMinDigits;
    const char* szText;
  };
  // The width is a minimum: 12 at width 4 is padded to 0012, while 123 at width 2 keeps all its
  // digits. The largest 64-bit value needs 20 digits, so limiting the padding to 24 never cuts a
  // number.
  const Case cases[] = {
      {0, 1, "0"},
      {0, 2, "00"},
      {7, 2, "07"},
      {59, 2, "59"},
      {123, 2, "123"},
      {2026, 4, "2026"},
      {12, 4, "0012"},
      {18446744073709551615ull, 1, "18446744073709551615"},
      {5, 40, "000000000000000000000005"}, // never past the 24 digits the buffer holds
  };
  for (const Case& c : cases) {
    // Room for 24 digits and the terminating zero.
    char szText[25];
    const size_t uLength = crash::formatUnsigned(c.uValue, c.iMinDigits, szText);
    EXPECT_STREQ(szText, c.szText) << c.uValue << " " << c.iMinDigits;
    // The returned length leaves out the terminating zero, as strlen does.
    EXPECT_EQ(uLength, std::strlen(c.szText));
  }
}

} // namespace crash_reporter_test
