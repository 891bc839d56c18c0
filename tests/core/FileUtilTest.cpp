/*
 * Covers the file helpers: splitting names, hashing text, naming permission bits, collecting files
 * below a folder and finding the newest database. The trees are built in temporary folders, and
 * log lines are counted where a limit must be reported once. CollectFilePaths appends to the
 * caller's list, and findNewestDatabase keeps its best result in the caller's variables, so both
 * can be called for several folders in turn.
 */
#include "core/io/FileUtil.h"
#include "core/io/DirectoryManager.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <fstream>

namespace file_util_test {

namespace fs = std::filesystem;

namespace {

// The temporary stream closes at the end of the statement, so the file is complete on return and a
// following setTime is not undone by a late write.
void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// Files created in quick succession can get equal times, so tests that need an order set it
// explicitly.
void setTime(const fs::path& path, int iSecondsFromNow) {
  fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(iSecondsFromNow));
}

} // namespace

TEST(FileUtil, FileNameWithoutExtension) {
  struct Case {
    const char* szPath;
    const char* szName;
  };
  // The name starts after the last slash of either kind, and the last dot behind it ends the name.
  // A dot right after a slash does not count as an extension, so "dir/.hidden" keeps its name,
  // while ".hidden" alone gives an empty one.
  const Case cases[] = {
      {"dir/name.ext", "name"},
      {"dir\\name.ext", "name"},
      {"name.ext", "name"},
      {"dir/name", "name"},
      {"name", "name"},
      {"dir.d/name", "name"},
      {"dir/", ""},
      {"dir/.hidden", ".hidden"},
      {".hidden", ""},
      {"a/b.c.d", "b.c"},
      {"", ""},
      {"a\\b/c.x", "c"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileUtil::getFileNameWithoutExtension(c.szPath), c.szName) << c.szPath;
}

// Empty and null text return the seed unchanged, so such a part leaves a running hash as it was.
TEST(FileUtil, HashStringIsSeededXxh3AndTheSeedForEmptyText) {
  EXPECT_EQ(hashString("", 7), 7u);
  EXPECT_EQ(hashString(nullptr, 7), 7u);
  EXPECT_EQ(hashString("abc", 7), XXH3_64bits_withSeed("abc", 3, 7));
  EXPECT_NE(hashString("abc", 7), hashString("abc", 8));
}

// Names run from the lowest bit to the highest, from others' execute to owner's read. 0600 sets
// only the top two of them, write before read.
TEST(FileUtil, PermissionNames) {
  EXPECT_EQ(FileUtil::permissionsToString(0), "");
  EXPECT_EQ(FileUtil::permissionsToString(0777), "Others search/execute | Others write | Others read | Group "
                                                 "search/execute | Group write | Group read | "
                                                 "Owner search/execute | Owner write | Owner read");
  EXPECT_EQ(FileUtil::permissionsToString(0600), "Owner write | Owner read");
}

// Twelve nested levels hold one file each, f0 to f11. Levels 10 and 11 are not entered, so f10 and
// f11 are missing from the list.
TEST(CollectFilePaths, StopsTenLevelsDownWithOneErrorLine) {
  TempDir dir;
  LogCapture log;
  fs::path level = dir.path();
  for (int i = 0; i < 12; ++i) {
    touch(level / ("f" + std::to_string(i)));
    fs::create_directory(level / "d");
    fs::create_directory(level / "e"); // a second folder per level: more skips, still one line
    level /= "d";
  }
  std::vector<std::string> vecPaths;
  CollectFilePaths(dir.path(), vecPaths);
  EXPECT_EQ(vecPaths.size(), 10u); // files on levels 0 to 9
  for (const std::string& sPath : vecPaths)
    EXPECT_EQ(sPath.find('\\'), std::string::npos);
  EXPECT_EQ(log.count("CollectFilePaths has found to deep directorys ( 10) amount of files"), 1u);
  EXPECT_EQ(log.errorCount(), 1u);
}

TEST(CollectFilePaths, StopsAfterTheFileLimit) {
  // The limit counts the whole list, so a list that is nearly full stands in for 250000 files.
  TempDir dir;
  LogCapture log;
  fs::create_directory(dir / "sub");
  for (int i = 0; i < 20; ++i)
    touch(dir / ("f" + std::to_string(i)));
  for (int i = 0; i < 5; ++i)
    touch(dir / "sub" / std::to_string(i));
  // There is room for 10 more paths and 25 files are waiting. Collection ends once the list has
  // passed 250000, so 11 are added and the final size is 250001.
  std::vector<std::string> vecPaths(249990, "earlier");
  CollectFilePaths(dir.path(), vecPaths);
  EXPECT_EQ(vecPaths.size(), 250001u);
  EXPECT_EQ(log.count("CollectFilePaths has found more the max ( 250000) amount of files"), 1u);

  // A full list takes nothing more, and says so only once.
  CollectFilePaths(dir.path(), vecPaths);
  EXPECT_EQ(vecPaths.size(), 250001u);
  EXPECT_EQ(log.count("CollectFilePaths has found more the max"), 1u);
}

TEST(CollectFilePaths, IgnoresLinksAndMissingFolders) {
  TempDir dir;
  fs::create_directories(dir / "a");
  touch(dir / "a/file");
  // This link points back to the top folder; following it would walk in circles. The file link
  // would list the same file twice.
  fs::create_directory_symlink(dir.path(), dir / "a/loop");
  fs::create_symlink(dir / "a/file", dir / "a/filelink");
  std::vector<std::string> vecPaths;
  CollectFilePaths(dir.path(), vecPaths);
  EXPECT_EQ(vecPaths, (std::vector<std::string>{(dir / "a/file").string()}));
  // A missing folder leaves the list as it was.
  CollectFilePaths(dir / "missing", vecPaths);
  EXPECT_EQ(vecPaths.size(), 1u);
}

// The extension matches in either case, so new.DB counts. newest.txt has the latest time of all
// but is no database.
TEST(FindNewestDatabase, PicksTheLatestAcrossFolders) {
  TempDir dir;
  DirectoryManager manager;
  fs::create_directories(dir / "Save/Custom");
  fs::create_directories(dir / "Save/Survival");
  touch(dir / "Save/old.db");
  touch(dir / "Save/Custom/new.DB");
  touch(dir / "Save/Survival/mid.db");
  touch(dir / "Save/newest.txt");
  setTime(dir / "Save/old.db", -300);
  setTime(dir / "Save/Survival/mid.db", -200);
  setTime(dir / "Save/Custom/new.DB", -100);
  setTime(dir / "Save/newest.txt", 0);

  std::string sNewest;
  int64_t iTime = 0;
  const std::string sSave = (dir / "Save").string();
  // With false the subfolders are not searched: Custom/new.DB is newer, yet old.db wins here.
  FileUtil::findNewestDatabase(sSave, sNewest, iTime, false);
  EXPECT_EQ(sNewest, sSave + "/old.db");
  // The earlier best goes in with each call: new.DB at -100 s replaces old.db at -300 s, and
  // mid.db at -200 s then changes nothing.
  for (const char* szSub : {"/Custom", "/Survival"})
    FileUtil::findNewestDatabase(sSave + szSub, sNewest, iTime, false);
  EXPECT_EQ(sNewest, sSave + "/Custom/new.DB");
  EXPECT_GT(iTime, 0);

  // Missing and empty folders change nothing.
  const std::string sBefore = sNewest;
  const int64_t iBefore = iTime;
  FileUtil::findNewestDatabase(sSave + "/nothing", sNewest, iTime, true);
  fs::create_directory(dir / "empty");
  FileUtil::findNewestDatabase((dir / "empty").string(), sNewest, iTime, true);
  EXPECT_EQ(sNewest, sBefore);
  EXPECT_EQ(iTime, iBefore);
}

TEST(FindNewestDatabase, EqualTimesKeepTheFirstFound) {
  TempDir dir;
  touch(dir / "a.db");
  touch(dir / "b.db");
  // The time is copied from one file to the other, so the two are exactly equal.
  const auto time = fs::last_write_time(dir / "a.db");
  fs::last_write_time(dir / "b.db", time);
  std::string sNewest;
  int64_t iTime = 0;
  FileUtil::findNewestDatabase(dir.str(), sNewest, iTime, false);
  // The order of directory iteration is unspecified, so the expected name is taken from the
  // iterator instead of assuming a.db.
  const std::string sFirst = fs::directory_iterator(dir.path())->path().filename().string();
  EXPECT_EQ(sNewest, dir.str() + "/" + sFirst);
}

TEST(FileUtil, PathExistsResolvesDataPaths) {
  TempDir dir;
  DirectoryManager manager;
  ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", dir.str()));
  touch(dir / "here");
  // Capture starts after the key is added, so the zero below covers just the two lookups: a
  // missing file is no error here.
  LogCapture log;
  EXPECT_TRUE(FileUtil::pathExists("$GAME_DATA/here"));
  EXPECT_FALSE(FileUtil::pathExists("$GAME_DATA/gone"));
  EXPECT_EQ(log.size(), 0u);
}

// The key is replaced by its folder and the results are real paths without it. top.json lies
// beside Gui, not below it, and stays out.
TEST(CollectFilePaths, BelowADataPathResolvesItsKey) {
  TempDir dir;
  DirectoryManager directories;
  DirectoryManager::addKey("$PROBE_DATA", (dir / "root").string());
  fs::create_directories(dir / "root/Gui/Icons");
  touch(dir / "root/Gui/Icons/a.png");
  touch(dir / "root/top.json");
  std::vector<std::string> vecPaths;
  CollectFilePaths(std::string("$PROBE_DATA/Gui"), vecPaths);
  EXPECT_EQ(vecPaths, (std::vector<std::string>{(dir / "root/Gui/Icons/a.png").string()}));
}

} // namespace file_util_test
