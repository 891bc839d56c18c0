/*
 * Checks that a DebugManager is reachable through a global pointer only during its lifetime, and
 * that the temporary-folder functions accept nothing but the "Temp" folder directly under the
 * given user folder. Path rules are tried first as a plain yes or no, then on real directories,
 * where the return value must agree with what is left on disk.
 */
#include "Boltvale/shell/DebugManager.h"
#include "Boltvale/shell/TemporaryDirectory.h"

#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace shell_services_test {

namespace {

TEST(DebugManager, PublishesItselfForItsLifetime) {
  {
    DebugManager manager;
    EXPECT_EQ(g_rigworkDebugManagerInterface, &manager);
  }
  EXPECT_EQ(g_rigworkDebugManagerInterface, nullptr);
}

TEST(TemporaryDirectory, OnlyTheUserTempFolderIsRemovable) {
  TempDir dir;
  const std::string sUser = dir.str();
  EXPECT_TRUE(isRemovableTemporaryDirectory(sUser + "/Temp", sUser));
  EXPECT_TRUE(isRemovableTemporaryDirectory(sUser + "/Temp/", sUser));
  EXPECT_TRUE(isRemovableTemporaryDirectory(sUser + "/x/../Temp", sUser));
  // Refused are relative paths, the user folder itself (also when reached through "Temp/.."), a
  // folder below Temp, and "Temp2", which a mere prefix comparison would let through.
  const std::string arrRefused[] = {"",
                                    "Temp",
                                    "./Temp",
                                    sUser,
                                    sUser + "/",
                                    sUser + "/Temp/..",
                                    sUser + "/Temp/sub",
                                    sUser + "/Temp2",
                                    sUser + "/Saves",
                                    "/",
                                    "/tmp"};
  for (const std::string& sPath : arrRefused)
    EXPECT_FALSE(isRemovableTemporaryDirectory(sPath, sUser)) << sPath;
  // An empty or relative user folder is refused too, although "Temp" does lie directly under ".".
  EXPECT_FALSE(isRemovableTemporaryDirectory(sUser + "/Temp", ""));
  EXPECT_FALSE(isRemovableTemporaryDirectory("Temp", "."));
}

TEST(TemporaryDirectory, RemovesContentsButNotWhatLinksPointTo) {
  TempDir dir;
  TempDir outside;
  std::ofstream(outside / "keep.txt") << "keep";
  const auto temp = dir / "Temp";
  std::filesystem::create_directories(temp / "a" / "b");
  std::ofstream(temp / "a" / "b" / "f.txt") << "x";
  // Removal has to delete this link itself; following it would take keep.txt along.
  std::filesystem::create_directory_symlink(outside.path(), temp / "link");
  EXPECT_TRUE(removeTemporaryDirectory(temp.string(), dir.str()));
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_TRUE(std::filesystem::exists(outside / "keep.txt"));
  // A refused path is left alone.
  std::filesystem::create_directories(dir / "Saves");
  EXPECT_FALSE(removeTemporaryDirectory((dir / "Saves").string(), dir.str()));
  EXPECT_TRUE(std::filesystem::exists(dir / "Saves"));
}

} // namespace

} // namespace shell_services_test
