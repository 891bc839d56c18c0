#pragma once
// The peer program of the two-process game tests as a child of the test: started with its own
// user and log folders, waited for, and its lines and log read back for a failing test's message.
#include "ProgramFolders.h"
#include "support/TestFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace peer_process {

// The home folder of each peer not yet waited for.
inline std::map<pid_t, std::filesystem::path>& peerHomes() {
  static std::map<pid_t, std::filesystem::path> s_mapHomes;
  return s_mapHomes;
}

// A peer process with its own user and log folders; its standard output goes to a file. Its user
// folder has the tests' frame-rate cap and starts from the start caches earlier runs left (no peer
// is about those caches). vecExtraEnv: more "NAME=value" entries for its environment.
inline pid_t spawnPeer(const std::vector<std::string>& vecArgs, const std::filesystem::path& home,
                       const std::vector<std::string>& vecExtraEnv = {}) {
  std::filesystem::create_directories(home);
  test_settings::capFrameRate(home);
  start_cache::seed(home);
  std::vector<std::string> vecEnv;
  for (char** pp = environ; *pp != nullptr; ++pp) {
    const std::string s = *pp;
    if (s.rfind("RIGWORK_USER_DIR=", 0) == 0 || s.rfind("RIGWORK_LOG_DIR=", 0) == 0 ||
        s.rfind("RIGWORK_INSTALL_DIR=", 0) == 0)
      continue;
    vecEnv.push_back(s);
  }
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  vecEnv.push_back("RIGWORK_USER_DIR=" + (home / "user").string());
  vecEnv.push_back("RIGWORK_LOG_DIR=" + (home / "logs").string());
  vecEnv.push_back("RIGWORK_INSTALL_DIR=" + std::filesystem::path(szData).parent_path().string());
  vecEnv.insert(vecEnv.end(), vecExtraEnv.begin(), vecExtraEnv.end());
  std::vector<std::string> vecAll = {RIGWORK_GAME_PEER};
  vecAll.insert(vecAll.end(), vecArgs.begin(), vecArgs.end());
  std::vector<char*> argv, envp;
  for (std::string& s : vecAll)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string& s : vecEnv)
    envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string sOut = (home / "out.txt").string();
  posix_spawn_file_actions_addopen(&actions, 1, sOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (pid > 0) peerHomes()[pid] = home;
  return pid;
}

// The peer's exit code (-1 when it did not exit); a peer that ended with 0 adds what it built to
// the start caches.
inline int waitExit(pid_t pid) {
  int iStatus = 0;
  waitpid(pid, &iStatus, 0);
  const int iResult = WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
  const auto it = peerHomes().find(pid);
  if (it != peerHomes().end()) {
    if (iResult == 0) start_cache::publish(it->second);
    peerHomes().erase(it);
  }
  return iResult;
}

// The peer's own lines and its game's log, without the lines of every start-up (shader caches,
// file checksums).
inline std::string report(const std::filesystem::path& home) {
  std::string sLog;
  if (std::filesystem::exists(home / "logs"))
    for (const auto& entry : std::filesystem::directory_iterator(home / "logs")) {
      if (entry.path().filename().string().rfind("game", 0) != 0) continue;
      std::istringstream lines(readAll(entry.path()));
      for (std::string sLine; std::getline(lines, sLine);)
        if (sLine.find("shader cache") == std::string::npos &&
            sLine.find("CRC validation") == std::string::npos)
          sLog += sLine + "\n";
    }
  return readAll(home / "out.txt") + "\n---- log ----\n" + sLog;
}

// The exit code of a peer that has ended by itself within the bound, or -1 after it is stopped
// (a peer that never ends holds up no test).
inline int waitExitWithin(pid_t pid, std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  int iStatus = 0;
  while (std::chrono::steady_clock::now() < end) {
    const pid_t done = waitpid(pid, &iStatus, WNOHANG);
    if (done == pid) return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
    if (done < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &iStatus, 0);
  return -1;
}

} // namespace peer_process
