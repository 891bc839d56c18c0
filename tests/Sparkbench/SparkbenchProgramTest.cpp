// Runs the Sparkbench program from its command line, as a user does, in a folder of its own: a
// command line it does not take, and a run on the particle file its settings name that ends when the
// process is asked to quit (the window layer turns the request into its quit event).
#include "support/CaseNames.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sparkbench_program_test {

namespace {

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class SparkbenchProgram : public testing::Test {
protected:
  std::string environment() const {
    const std::string sInstall =
        std::filesystem::path(std::getenv("RIGWORK_TEST_DATA")).parent_path().string();
    return "RIGWORK_INSTALL_DIR='" + sInstall + "' RIGWORK_USER_DIR='" + (m_dir / "user").string() +
           "' RIGWORK_LOG_DIR='" + logDir().string() + "' ";
  }
  // Runs to its end; the exit code and everything it printed.
  std::pair<int, std::string> runToEnd(const std::string& sArguments) {
    const std::string sCommand = environment() + "'" RIGWORK_SPARKBENCH "' " + sArguments + " 2>&1";
    std::string sOutput;
    FILE* pPipe = popen(sCommand.c_str(), "r");
    if (pPipe == nullptr) return {-1, {}};
    std::array<char, 4096> arrBuffer{};
    size_t uRead = 0;
    while ((uRead = std::fread(arrBuffer.data(), 1, arrBuffer.size(), pPipe)) > 0)
      sOutput.append(arrBuffer.data(), uRead);
    const int iStatus = pclose(pPipe);
    return {WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1, sOutput};
  }
  // Starts it (with the arguments, each quoted) with its output into a file.
  pid_t start(const std::vector<std::string>& vecArguments = {}) {
    std::string sArguments;
    for (const std::string& s : vecArguments)
      sArguments += " '" + s + "'";
    const std::string sCommand = "exec env " + environment() + "'" RIGWORK_SPARKBENCH "'" + sArguments +
                                 " > '" + outputPath().string() + "' 2>&1";
    const pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", sCommand.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }
  // Waits (at most three minutes, on any machine far more than a start takes) until its output holds
  // the text.
  bool waitForOutput(const std::string& sText, pid_t pid) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (std::chrono::steady_clock::now() < end) {
      if (fileText(outputPath()).find(sText) != std::string::npos) return true;
      int iStatus = 0;
      if (waitpid(pid, &iStatus, WNOHANG) == pid) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  int stop(pid_t pid) {
    kill(pid, SIGTERM);
    int iStatus = 0;
    waitpid(pid, &iStatus, 0);
    return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
  }
  std::filesystem::path settingsPath() const {
    return m_dir / "user" / "User" / "DefaultUser" / "sparkbench_settings.json";
  }
  void writeSettings(const std::string& sText) {
    std::filesystem::create_directories(settingsPath().parent_path());
    std::ofstream(settingsPath()) << sText;
  }
  Json::Value readSettings() const {
    Json::Value root;
    EXPECT_TRUE(Json::Reader().parse(fileText(settingsPath()), root)) << fileText(settingsPath());
    return root;
  }
  std::filesystem::path logDir() const { return m_dir / "logs"; }
  std::filesystem::path outputPath() const { return m_dir / "output.txt"; }
  bool hasLogs() const { return std::filesystem::exists(logDir()) && !std::filesystem::is_empty(logDir()); }

  TempDir m_dir;
};

class SparkbenchWrongOption : public SparkbenchProgram, public testing::WithParamInterface<const char*> {};

TEST_P(SparkbenchWrongOption, PrintsTheUsageAndExitsWithOneBeforeStartingAnything) {
  const auto [iExitCode, sOutput] = runToEnd(GetParam());
  EXPECT_EQ(iExitCode, 1) << sOutput;
  EXPECT_EQ(sOutput.rfind("Error parsing options ", 0), 0u) << sOutput;
  EXPECT_NE(sOutput.find("Usage:\n  Sparkbench [OPTION...]"), std::string::npos) << sOutput;
  EXPECT_NE(sOutput.find("--ugc arg"), std::string::npos) << sOutput;
  EXPECT_EQ(sOutput.find("Tool window opened"), std::string::npos) << sOutput;
  EXPECT_FALSE(hasLogs());
  EXPECT_FALSE(std::filesystem::exists(settingsPath()));
}

INSTANTIATE_TEST_SUITE_P(Cases, SparkbenchWrongOption, testing::Values("--ugc", "--help", "--open x", "-u"),
                         CommandLineName());

TEST_F(SparkbenchProgram, OpensTheLastFileOfItsSettingsAndKeepsThemWhenAskedToQuit) {
  writeSettings(R"({"settings": {"last_open_file": "$GAME_DATA/Particles/menu_campfire.json",
      "background_color": [0.1, 0.2, 0.3, 1]}, "layout": {"color_picker": [12, 34]}})");
  const pid_t pid = start();
  ASSERT_GT(pid, 0);
  const bool bOpened = waitForOutput("OpenFile loadJson", pid);
  const int iExitCode = stop(pid);
  const std::string sOutput = fileText(outputPath());
  ASSERT_TRUE(bOpened) << sOutput;
  EXPECT_EQ(iExitCode, 0) << sOutput;
  EXPECT_NE(sOutput.find("Tool window opened: 'Sparkbench'"), std::string::npos) << sOutput;
  EXPECT_NE(sOutput.find("Tool window closed"), std::string::npos) << sOutput;
  EXPECT_EQ(sOutput.find("Failed to open file"), std::string::npos) << sOutput;
  const Json::Value root = readSettings();
  EXPECT_EQ(root["settings"]["last_open_file"].asString(), "$GAME_DATA/Particles/menu_campfire.json");
  EXPECT_EQ(root["settings"]["last_open_workspace"].asString(), "$GAME_DATA/Particles/");
  EXPECT_DOUBLE_EQ(root["settings"]["background_color"][2].asDouble(), 0.3);
  EXPECT_EQ(root["layout"]["color_picker"][1].asInt(), 34);
  // Its log files take the program's name.
  bool bNamed = false;
  for (const auto& entry : std::filesystem::directory_iterator(logDir()))
    bNamed = bNamed || entry.path().filename().string().rfind("Sparkbench-", 0) == 0;
  EXPECT_TRUE(bNamed);
}

TEST_F(SparkbenchProgram, RefusesALastFileOutsideEveryParticleWorkspaceAndStillStarts) {
  // From a settings file: a path that climbs out of its data folder is refused like one without a key.
  writeSettings(R"({"settings": {"last_open_file": "$GAME_DATA/../../Particles/x.json"}})");
  const pid_t pid = start();
  ASSERT_GT(pid, 0);
  const bool bRefused = waitForOutput("is not located in a $*/Particles/ directory.", pid);
  const int iExitCode = stop(pid);
  const std::string sOutput = fileText(outputPath());
  ASSERT_TRUE(bRefused) << sOutput;
  EXPECT_EQ(iExitCode, 0) << sOutput;
  EXPECT_NE(sOutput.find("Failed to open file"), std::string::npos) << sOutput;
  EXPECT_EQ(sOutput.find("OpenFile loadJson"), std::string::npos) << sOutput;
  // Nothing was opened: the workspace stays the default one.
  EXPECT_EQ(readSettings()["settings"]["last_open_workspace"].asString(), "$GAME_DATA/Particles/");
}

// "--ugc" naming no content the tool can work on (not a uuid, no content's, or a content whose
// description does not read): the line says so and the tool starts on its own files without it.
class SparkbenchWithoutItsContent : public SparkbenchProgram,
                                    public testing::WithParamInterface<const char*> {};

TEST_P(SparkbenchWithoutItsContent, RefusesItWithALineAndStarts) {
  const std::filesystem::path broken = m_dir / "user" / "User" / "DefaultUser" / "Mods" / "Broken";
  std::filesystem::create_directories(broken);
  std::ofstream(broken / "description.json")
      << R"({"name": "Broken", "type": "Blocks and Parts", "localId": "7d8e9f0a-1b2c-4d3e-8f4a-5b6c7d8e9f0a")";
  writeSettings(R"({"settings": {"last_open_file": "$GAME_DATA/Particles/menu_campfire.json"}})");
  const pid_t pid = start({"--ugc", GetParam()});
  ASSERT_GT(pid, 0);
  const bool bOpened = waitForOutput("OpenFile loadJson", pid);
  const int iExitCode = stop(pid);
  const std::string sOutput = fileText(outputPath());
  ASSERT_TRUE(bOpened) << sOutput;
  EXPECT_EQ(iExitCode, 0) << sOutput;
  EXPECT_NE(
      sOutput.find(std::string("Sparkbench starts without the content '") + GetParam() + "' given by --ugc"),
      std::string::npos)
      << sOutput;
  EXPECT_EQ(sOutput.find("Working on the content"), std::string::npos) << sOutput;
  EXPECT_NE(sOutput.find("Tool window opened: 'Sparkbench'"), std::string::npos) << sOutput;
}

INSTANTIATE_TEST_SUITE_P(Cases, SparkbenchWithoutItsContent,
                         testing::Values("island", "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d",
                                         "7d8e9f0a-1b2c-4d3e-8f4a-5b6c7d8e9f0a"),
                         CommandLineName());

} // namespace

} // namespace sparkbench_program_test
