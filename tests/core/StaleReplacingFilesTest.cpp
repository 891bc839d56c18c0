// The files a killed writer leaves beside its target are removed at the next write of that target;
// a running writer's file and other files beside it are left alone.
#include "core/io/StaleReplacingFiles.h"
#include "core/io/ReplaceFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace stale_replacing_files_test {

namespace {

namespace fs = std::filesystem;

// The id of a process that has ended (and been reaped): no process runs under it for now.
pid_t endedProcess() {
  const pid_t iChild = ::fork();
  if (iChild == 0) ::_exit(0);
  int iStatus = 0;
  ::waitpid(iChild, &iStatus, 0);
  return iChild;
}

TEST(StaleReplacingFiles, TheNextWriteOfTheTargetRemovesWhatAKilledWriterLeft) {
  TempDir dir;
  const fs::path target = dir.path() / "hill.tile";
  const std::string sDead = target.string() + ".part" + std::to_string(endedProcess()) + "-77";
  const std::string sLive = target.string() + ".part" + std::to_string(::getpid()) + "-1";
  const struct {
    std::string sPath;
    bool bStays;
  } arrFiles[] = {
      {sDead, false},
      {sLive, true},                                        // a writer that still runs
      {(dir.path() / "other.tile.part1-1").string(), true}, // another target's
      {target.string() + ".partial", true},                 // not a writer's name
      {target.string() + ".part-1", true},                  // no process id
      {(dir.path() / "hill.tile.export").string(), true},   // the target's export beside it
  };
  for (const auto& file : arrFiles)
    std::ofstream(file.sPath) << "left";
  ASSERT_TRUE(FileUtil::replaceFile(target.string(), "new"));
  for (const auto& file : arrFiles)
    EXPECT_EQ(fs::exists(file.sPath), file.bStays) << file.sPath;
  std::ifstream written(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "new");
  // The writer that takes its target from a path clears them as well.
  std::ofstream(sDead) << "left";
  ASSERT_TRUE(FileUtil::replaceFileFrom(
      target.string(), [](const std::string& sPath) { return bool(std::ofstream(sPath) << "again"); }));
  EXPECT_FALSE(fs::exists(sDead));
}

} // namespace

} // namespace stale_replacing_files_test
