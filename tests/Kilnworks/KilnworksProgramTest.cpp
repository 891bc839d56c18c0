// Runs the Kilnworks program from its command line, as a user does, in a folder of its own.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct ProgramRun {
  int iExitCode = -1;
  std::string sOutput;
};

class KilnworksProgram : public testing::Test {
protected:
  ProgramRun run(const std::string& sArguments) {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    const std::string sInstall = std::filesystem::path(szData).parent_path().string();
    const std::string sCommand = "RIGWORK_INSTALL_DIR='" + sInstall + "' RIGWORK_USER_DIR='" +
                                 (m_dir / "user").string() + "' RIGWORK_LOG_DIR='" + logDir().string() +
                                 "' RIGWORK_GAME_DIR='" + m_dir.str() + "' '" RIGWORK_KILNWORKS "' " +
                                 sArguments + " 2>&1";
    ProgramRun result;
    FILE* pPipe = popen(sCommand.c_str(), "r");
    if (pPipe == nullptr) return result;
    std::array<char, 4096> arrBuffer{};
    size_t uRead = 0;
    while ((uRead = std::fread(arrBuffer.data(), 1, arrBuffer.size(), pPipe)) > 0)
      result.sOutput.append(arrBuffer.data(), uRead);
    const int iStatus = pclose(pPipe);
    result.iExitCode = WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
    return result;
  }
  std::filesystem::path logDir() const { return m_dir / "logs"; }
  bool hasLogs() const { return std::filesystem::exists(logDir()) && !std::filesystem::is_empty(logDir()); }

  TempDir m_dir;
};

class KilnworksWrongOption : public KilnworksProgram, public testing::WithParamInterface<const char*> {};

TEST_P(KilnworksWrongOption, PrintsTheUsageAndExitsWithOneBeforeStartingAnything) {
  const ProgramRun result = run(GetParam());
  EXPECT_EQ(result.iExitCode, 1) << result.sOutput;
  EXPECT_EQ(result.sOutput.rfind("Error parsing options ", 0), 0u) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Usage:\n  Kilnworks [OPTION...]"), std::string::npos) << result.sOutput;
  EXPECT_NE(result.sOutput.find("--create-atlas"), std::string::npos) << result.sOutput;
  EXPECT_EQ(result.sOutput.find("Tool window opened"), std::string::npos) << result.sOutput;
  EXPECT_FALSE(hasLogs());
}

INSTANTIATE_TEST_SUITE_P(Cases, KilnworksWrongOption,
                         testing::Values("--help", "--atlas", "-x", "--ugc", "--asset --output",
                                         "--cache=perhaps"));

TEST_F(KilnworksProgram, StartsWithItsWindowAndEndsByItself) {
  // Kilnworks does not compare itself with the game: a stamp of another version does not stop it.
  std::ofstream(m_dir / "Boltvale.version") << "99.0.0.0\n";
  const ProgramRun result = run("--customization --prefab -i in -o out --dont-overwrite-icons");
  EXPECT_EQ(result.iExitCode, 0) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Tool window opened: 'Boltvale Kilnworks' 1280 x 720"), std::string::npos)
      << result.sOutput;
  EXPECT_EQ(result.sOutput.find("(hidden)"), std::string::npos) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Tool window closed"), std::string::npos) << result.sOutput;
  EXPECT_EQ(result.sOutput.find("Version Error"), std::string::npos) << result.sOutput;
  EXPECT_EQ(result.sOutput.find("Application Version"), std::string::npos) << result.sOutput;
  // Its log files take the program's name.
  bool bNamed = false;
  for (const auto& entry : std::filesystem::directory_iterator(logDir()))
    bNamed = bNamed || entry.path().filename().string().rfind("Kilnworks-", 0) == 0;
  EXPECT_TRUE(bNamed);
}

TEST_F(KilnworksProgram, RunsWithoutShowingItsWindow) {
  const ProgramRun result = run("--hidden");
  EXPECT_EQ(result.iExitCode, 0) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Tool window opened: 'Boltvale Kilnworks' 1280 x 720 (hidden)"),
            std::string::npos)
      << result.sOutput;
}

} // namespace
