/*
 * Runs a step in place unless the process is root; as root it hands over the listed paths, forks,
 * drops privileges in the child and runs the step there. The child answers through its exit code:
 * 0 for no new failure, 1 for a failed step, 3 when privileges could not be dropped. The parent
 * polls for that code and turns it into assertions of the running test.
 */
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

namespace {

void handOver(const std::filesystem::path& path) {
  if (lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
    ADD_FAILURE() << "cannot hand " << path << " over: " << std::strerror(errno);
  std::error_code error;
  // symlink_status does not follow links, so a link to a directory changes owner itself (lchown)
  // but its target is not walked.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
    if (lchown(entry.path().c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
      ADD_FAILURE() << "cannot hand " << entry.path() << " over: " << std::strerror(errno);
}

// In the child: drop every privilege for good, the groups first, while still allowed to.
bool dropPrivileges() {
  // The last setuid(0) has to fail: if it succeeded, the process could become root again.
  return setgroups(0, nullptr) == 0 && setgid(kUnprivilegedId) == 0 && setuid(kUnprivilegedId) == 0 &&
         geteuid() == kUnprivilegedId && setuid(0) != 0;
}

} // namespace

void runUnprivileged(const std::function<void()>& step,
                     const std::vector<std::filesystem::path>& vecHandOver) {
  if (geteuid() != 0) {
    step();
    return;
  }
  for (const auto& path : vecHandOver)
    handOver(path);
  if (::testing::Test::HasFatalFailure()) return;

  // Text still buffered at the fork would be copied into the child and printed twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_NE(child, -1) << "fork: " << std::strerror(errno);
  if (child == 0) {
    int iCode = 3;
    if (!dropPrivileges()) {
      std::fprintf(stderr, "runUnprivileged: cannot drop to user %u: %s\n", kUnprivilegedId,
                   std::strerror(errno));
    } else {
      // Failures recorded before the fork are copied into the child, so they must not be blamed on
      // the step; the parent still holds them.
      const bool bFailedBefore = ::testing::Test::HasFailure();
      step();
      iCode = ::testing::Test::HasFailure() && !bFailedBefore ? 1 : 0;
    }
    std::fflush(nullptr);
    // _exit skips the exit handlers and static destructors inherited from the parent, and keeps
    // the child from running the remaining tests.
    _exit(iCode);
  }

  // A child that hangs (a lock another thread held at the fork) is ended, not waited on for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int iStatus = 0;
  pid_t done = 0;
  while ((done = waitpid(child, &iStatus, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A result of 0 means the child is still running; after the kill, the blocking waitpid collects
  // it so that no zombie stays behind.
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &iStatus, 0);
    ADD_FAILURE() << "the unprivileged step did not finish within 60 s";
    return;
  }
  ASSERT_EQ(done, child);
  ASSERT_TRUE(WIFEXITED(iStatus)) << "the unprivileged step ended by signal "
                                  << (WIFSIGNALED(iStatus) ? WTERMSIG(iStatus) : 0);
  EXPECT_NE(WEXITSTATUS(iStatus), 3) << "could not drop to user " << kUnprivilegedId;
  EXPECT_EQ(WEXITSTATUS(iStatus), 0) << "the unprivileged step failed as user " << kUnprivilegedId
                                     << " (its failures are printed above)";
}
