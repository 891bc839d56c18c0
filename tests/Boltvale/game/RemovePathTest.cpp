// Removing a data path: a macro path's whole folder tree goes, a link inside it is removed without
// its target, a missing path is no error, and a refusal comes back as an error code.
#include "Boltvale/game/FrontEndContent.h"
#include "core/io/DirectoryManager.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace remove_path_test {

namespace {

namespace fs = std::filesystem;

TEST(RemovePath, AMacroPathsTreeGoesWithoutFollowingLinksAndRefusalsAreReturned) {
  TempDir dir;
  DirectoryManager directories;
  ASSERT_TRUE(DirectoryManager::addKey("$REMOVE_DATA", dir.str()));
  fs::create_directories(dir.path() / "pack" / "level" / "deep");
  std::ofstream(dir.path() / "pack" / "level" / "deep" / "file.json") << "{}";
  fs::create_directories(dir.path() / "kept");
  std::ofstream(dir.path() / "kept" / "target.txt") << "stays";
  fs::create_directory_symlink(dir.path() / "kept", dir.path() / "pack" / "link");
  EXPECT_FALSE(removePathRecursive("$REMOVE_DATA/pack"));
  EXPECT_FALSE(fs::exists(dir.path() / "pack"));
  EXPECT_TRUE(fs::exists(dir.path() / "kept" / "target.txt")) << "the link's target stays";
  EXPECT_FALSE(removePathRecursive("$REMOVE_DATA/nothing")) << "nothing to remove";
  // A folder whose parent may not be written keeps its entry and reports why.
  fs::create_directories(dir.path() / "locked" / "inner");
  fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  const std::error_code error = removePathRecursive("$REMOVE_DATA/locked/inner");
  fs::permissions(dir.path() / "locked", fs::perms::owner_all);
  if (::geteuid() != 0) {
    EXPECT_TRUE(error);
    EXPECT_TRUE(fs::exists(dir.path() / "locked" / "inner"));
  }
}

} // namespace

} // namespace remove_path_test
