// Runs the Mapwright program from its command line, as a user does, in a folder of its own: a wrong
// option, and a start on a world file that ends with exit code 0 when the process is asked to quit.
#include "support/CaseNames.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace mapwright_program_test {

namespace {

namespace fs = std::filesystem;

// A world of 4 x 4 cells (-2 to 1) without tiles, in the form the editor writes.
void writeEmptyWorld(const fs::path& file) {
  Json::Value world(Json::objectValue);
  world["version"] = 1;
  world["dependencies"] = Json::Value(Json::arrayValue);
  Json::Value& cells = world["cellData"] = Json::Value(Json::arrayValue);
  for (int y = -2; y < 2; ++y)
    for (int x = -2; x < 2; ++x) {
      Json::Value cell(Json::objectValue);
      cell["x"] = x;
      cell["y"] = y;
      cell["path"] = "";
      cell["rotation"] = 0;
      cell["offsetX"] = 0;
      cell["offsetY"] = 0;
      cell["zone"] = 0;
      cells.append(cell);
    }
  Json::Value& corners = world["cornerData"] = Json::Value(Json::arrayValue);
  for (int y = -2; y <= 2; ++y)
    for (int x = -2; x <= 2; ++x) {
      Json::Value corner(Json::objectValue);
      corner["x"] = x;
      corner["y"] = y;
      corner["type"] = 0;
      corners.append(corner);
    }
  fs::create_directories(file.parent_path());
  std::ofstream(file) << world.toStyledString();
}

struct ProgramRun {
  int iExitCode = -1;
  std::string sOutput;
};

class MapwrightExecutable : public testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    m_data = szData;
  }

  // Runs the program with the arguments; once its output holds sQuitAfter (when not empty) the
  // process gets SIGTERM, which reaches the program as the window system's quit event.
  ProgramRun run(const std::vector<std::string>& vecArguments, const std::string& sQuitAfter = "") {
    int arrPipe[2];
    ProgramRun result;
    if (pipe(arrPipe) != 0) return result;
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(arrPipe[1], 1);
      dup2(arrPipe[1], 2);
      close(arrPipe[0]);
      close(arrPipe[1]);
      if (chdir(m_dir.str().c_str()) != 0) _exit(127);
      setenv("RIGWORK_INSTALL_DIR", m_data.parent_path().c_str(), 1);
      setenv("RIGWORK_USER_DIR", (m_dir / "user").c_str(), 1);
      setenv("RIGWORK_LOG_DIR", (m_dir / "logs").c_str(), 1);
      std::vector<char*> vecArgv{const_cast<char*>(RIGWORK_MAPWRIGHT)};
      for (const std::string& sArgument : vecArguments)
        vecArgv.push_back(const_cast<char*>(sArgument.c_str()));
      vecArgv.push_back(nullptr);
      execv(RIGWORK_MAPWRIGHT, vecArgv.data());
      _exit(127);
    }
    close(arrPipe[1]);
    std::array<char, 4096> arrBuffer{};
    bool bAsked = false;
    ssize_t iRead = 0;
    while ((iRead = read(arrPipe[0], arrBuffer.data(), arrBuffer.size())) > 0) {
      result.sOutput.append(arrBuffer.data(), size_t(iRead));
      if (!bAsked && !sQuitAfter.empty() && result.sOutput.find(sQuitAfter) != std::string::npos) {
        kill(pid, SIGTERM);
        bAsked = true;
      }
    }
    close(arrPipe[0]);
    int iStatus = 0;
    waitpid(pid, &iStatus, 0);
    result.iExitCode = WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
    return result;
  }

  bool hasLogs() const { return fs::exists(m_dir / "logs") && !fs::is_empty(m_dir / "logs"); }

  fs::path m_data;
  TempDir m_dir;
};

class MapwrightExecutableWrongOption : public MapwrightExecutable,
                                       public testing::WithParamInterface<const char*> {};

TEST_P(MapwrightExecutableWrongOption, PrintsTheUsageAndExitsWithOneBeforeStartingAnything) {
  const ProgramRun result = run({GetParam()});
  EXPECT_EQ(result.iExitCode, 1) << result.sOutput;
  EXPECT_EQ(result.sOutput.rfind("Error parsing options ", 0), 0u) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Usage:\n  Mapwright [OPTION...]"), std::string::npos) << result.sOutput;
  EXPECT_NE(result.sOutput.find("--open"), std::string::npos) << result.sOutput;
  EXPECT_NE(result.sOutput.find("--ugc"), std::string::npos) << result.sOutput;
  EXPECT_EQ(result.sOutput.find("Tool window opened"), std::string::npos) << result.sOutput;
  EXPECT_FALSE(hasLogs());
}

INSTANTIATE_TEST_SUITE_P(Cases, MapwrightExecutableWrongOption,
                         testing::Values("--help", "--process", "-o", "--open"), CommandLineName());

TEST_F(MapwrightExecutable, StartsOnTheWorldOfItsCommandLineAndEndsWithZeroWhenAskedToQuit) {
  writeEmptyWorld(m_dir / "user/Temp/Start.world");
  // Quotes and backslashes around the value are cleaned off.
  const ProgramRun result =
      run({"--open", "\"" + m_dir.str() + "\\user\\Temp\\Start.world\""}, "Mapwright running on ");
  EXPECT_EQ(result.iExitCode, 0) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Tool window opened: 'Mapwright'"), std::string::npos) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Mapwright running on $TEMP_DATA/Start.world"), std::string::npos)
      << result.sOutput;
  // The custom terrain script runs in the game data's environment, as in the game.
  EXPECT_EQ(result.sOutput.find("did not load; the terrain is empty"), std::string::npos) << result.sOutput;
  EXPECT_EQ(result.sOutput.find("World file corrupt"), std::string::npos) << result.sOutput;
}

TEST_F(MapwrightExecutable, AWorldFileThatDoesNotLoadLeavesTheStartingWorld) {
  fs::create_directories(m_dir / "user/Temp");
  std::ofstream(m_dir / "user/Temp/Broken.world") << "{ \"version\": 1, \"cellData\": [ ";
  const ProgramRun result =
      run({"--open", (m_dir / "user/Temp/Broken.world").string()}, "Mapwright running on ");
  EXPECT_EQ(result.iExitCode, 0) << result.sOutput;
  EXPECT_NE(result.sOutput.find("$TEMP_DATA/Broken.world"), std::string::npos) << result.sOutput;
  EXPECT_NE(result.sOutput.find("Mapwright running on a new world"), std::string::npos) << result.sOutput;
  // The user's file is left as it was.
  std::ifstream in(m_dir / "user/Temp/Broken.world");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{ \"version\": 1, \"cellData\": [ ");
}

} // namespace

} // namespace mapwright_program_test
