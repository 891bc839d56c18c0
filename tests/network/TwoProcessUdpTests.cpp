/*
 * Tests the network code across real process boundaries by starting the peer program twice, as
 * host and as client. The two find each other through a rendezvous file in a temporary folder, and
 * each one's standard output goes to a text file there. The tests judge the run by exit codes and
 * by searching that output.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support/TempDir.h"

// POSIX leaves this declaration to the program; it passes the test's own environment on to the
// peers.
extern char** environ;

namespace two_process_udp_tests {

namespace {

pid_t spawnPeer(const std::vector<std::string>& vecArgs, const std::string& sOut) {
  std::vector<std::string> args = {RIGWORK_UDP_PEER};
  args.insert(args.end(), vecArgs.begin(), vecArgs.end());
  // These pointers lead into the strings of args, so args must not change until the spawn is done.
  // The list has to end with a null pointer.
  std::vector<char*> argv;
  for (auto& s : args)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1 is standard output; error output still goes where the test's own does.
  posix_spawn_file_actions_addopen(&actions, 1, sOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Blocks until the process ends. A process killed by a signal has no exit code and gives -1.
int waitExit(pid_t pid) {
  int iStatus = 0;
  waitpid(pid, &iStatus, 0);
  return WIFEXITED(iStatus) ? WEXITSTATUS(iStatus) : -1;
}

std::string readAll(const std::string& sPath) {
  FILE* f = std::fopen(sPath.c_str(), "rb");
  if (!f) return {};
  std::string s;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0)
    s.append(buf, n);
  std::fclose(f);
  return s;
}

// A host and a client process on 127.0.0.1: connect, pass the passphrase, show equal content
// checksums, join, exchange replicated objects for a few seconds and leave cleanly.
TEST(TwoProcessUdp, HostAndClientJoinExchangeObjectsAndLeave) {
  TempDir dir;
  const std::string sFile = (dir.path() / "rendezvous").string();
  // The start order does not matter, since the client polls for the rendezvous file. 15 is the
  // host's time limit in seconds, and it stops earlier once the client has left.
  pid_t host = spawnPeer({"host", sFile, "15"}, (dir.path() / "host.txt").string());
  pid_t client = spawnPeer({"client", sFile}, (dir.path() / "client.txt").string());
  EXPECT_EQ(waitExit(client), 0) << readAll((dir.path() / "client.txt").string());
  EXPECT_EQ(waitExit(host), 0) << readAll((dir.path() / "host.txt").string());
}

TEST(TwoProcessUdp, ClientOfAnotherVersionIsRefused) {
  TempDir dir;
  const std::string sFile = (dir.path() / "rendezvous").string();
  pid_t host = spawnPeer({"host", sFile, "6", "728"}, (dir.path() / "host.txt").string());
  pid_t client = spawnPeer({"client", sFile}, (dir.path() / "client.txt").string());
  EXPECT_EQ(waitExit(client), 3);
  EXPECT_NE(readAll((dir.path() / "client.txt").string()).find("VERSION_MISMATCH"), std::string::npos);
  // The host's code is not checked here, but it must have ended before the temporary folder goes
  // away.
  waitExit(host);
}

TEST(TwoProcessUdp, ClientWithOtherContentIsRefusedNamingTheFile) {
  TempDir dir;
  const std::string sFile = (dir.path() / "rendezvous").string();
  std::filesystem::create_directories(dir.path() / "other");
  // The host writes "shared 0" and "shared 1". The first file matches that and the second does
  // not, so the refusal must name content1.json, under the client's own path.
  std::ofstream(dir.path() / "other" / "content0.json") << "shared 0";
  std::ofstream(dir.path() / "other" / "content1.json") << "changed 1";
  pid_t host = spawnPeer({"host", sFile, "6"}, (dir.path() / "host.txt").string());
  pid_t client =
      spawnPeer({"client", sFile, (dir.path() / "other").string()}, (dir.path() / "client.txt").string());
  EXPECT_EQ(waitExit(client), 4);
  const std::string sOut = readAll((dir.path() / "client.txt").string());
  EXPECT_NE(sOut.find("Invalid checksum for " + (dir.path() / "other" / "content1.json").string() + " (1)"),
            std::string::npos)
      << sOut;
  waitExit(host);
}

} // namespace

} // namespace two_process_udp_tests
