/*
 * Tests the static FileCache::readFile, which works with or without a FileCache instance; the
 * flags decide whether a text is looked up, stored, marked or preprocessed. The tests rewrite a
 * file on disk between reads, so the returned text shows whether it came from the cache or the
 * disk. A null result means the read was refused, while a missing or blank file gives an empty
 * text.
 */
#include "core/io/FileCache.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileUtil.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace file_cache_test {

namespace fs = std::filesystem;

namespace {

// Maps "$GAME_DATA" to a fresh temporary folder for each test. Tests that need a cache create
// their own, so the fixture itself starts without one.
class FileCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", m_dir.str()));
    m_sRoot = FileUtil::normalisePath(m_dir.str());
  }
  // The preprocessor is static and outlives a test. The one set below captures a local by
  // reference, so it must be gone before another test reads a file.
  void TearDown() override { FileCache::setPreprocessor(nullptr); }
  void write(const std::string& sName, const std::string& sText) {
    std::ofstream(m_dir / sName, std::ios::binary) << sText;
  }
  // Each line adds exactly one "..string.char" chain, so iCount is the number of chains in the
  // text.
  std::string calls(int iCount) {
    std::string s;
    for (int i = 0; i < iCount; ++i)
      s += "x = x ..string.char(65)\n";
    return s;
  }

  TempDir m_dir;
  std::string m_sRoot;
  DirectoryManager m_manager;
  LogCapture m_log;
};

} // namespace

// With no instance alive the cache flags have no effect: the second read sees the new text at
// once.
TEST_F(FileCacheTest, ReadsWithoutACacheEveryTime) {
  ASSERT_FALSE(FileCache::exists());
  write("a.lua", "\xEF\xBB\xBFprint(1)");
  FileCache::Text text =
      FileCache::readFile("$GAME_DATA/a.lua", FileReadFlags::UseCache | FileReadFlags::StoreInCache);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(*text, "print(1)"); // byte-order mark dropped
  write("a.lua", "print(2)");
  EXPECT_EQ(*FileCache::readFile("$GAME_DATA/a.lua", FileReadFlags::UseCache), "print(2)");

  FileCache::Text missing = FileCache::readFile("$GAME_DATA/missing.lua", 0);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(*missing, "");
}

TEST_F(FileCacheTest, CachedTextsAreServedUntilEvicted) {
  FileCache cache;
  write("s.lua", "one");
  const uint32_t kScript = FileReadFlags::UseCache | FileReadFlags::StoreInCache;
  EXPECT_EQ(*FileCache::readFile("$GAME_DATA/s.lua", kScript), "one");
  write("s.lua", "two");
  // This text is held until after the eviction below, to show that it does not depend on the
  // entry.
  FileCache::Text held = FileCache::readFile("$GAME_DATA/s.lua", kScript);
  EXPECT_EQ(*held, "one"); // the disk was read once
  // The same file by its resolved name and with backslashes is the same entry.
  EXPECT_EQ(*FileCache::readFile(m_sRoot + "/s.lua", FileReadFlags::UseCache), "one");
  EXPECT_EQ(*FileCache::readFile("$GAME_DATA\\s.lua", FileReadFlags::UseCache), "one");

  // Store without lookup reads every time, but the first stored text stays.
  EXPECT_EQ(*FileCache::readFile("$GAME_DATA/s.lua", FileReadFlags::StoreInCache), "two");
  // Storing does not replace an entry that exists: the read above returned "two" from disk, yet
  // the entry still says "one".
  EXPECT_EQ(*cache.get("$GAME_DATA/s.lua"), "one");

  // A definition read with lookup and mark only is never added.
  write("def.json", "{1}");
  // Without StoreInCache the mark has no entry to apply to, so each read goes to the disk.
  const uint32_t kDefinition = FileReadFlags::UseCache | FileReadFlags::Mark;
  EXPECT_EQ(*FileCache::readFile("$GAME_DATA/def.json", kDefinition), "{1}");
  write("def.json", "{2}");
  EXPECT_EQ(*FileCache::readFile("$GAME_DATA/def.json", kDefinition), "{2}");
  EXPECT_EQ(cache.get("$GAME_DATA/def.json"), nullptr);

  // A marked entry goes at the next load; unmarked ones stay.
  write("m.json", "first");
  EXPECT_EQ(*FileCache::readFile("$GAME_DATA/m.json", FileReadFlags::StoreInCache | FileReadFlags::Mark),
            "first");
  write("m.json", "second");
  EXPECT_EQ(*FileCache::readFile("$GAME_DATA/m.json", FileReadFlags::UseCache), "first");
  cache.evictMarked();
  EXPECT_EQ(*FileCache::readFile("$GAME_DATA/m.json", FileReadFlags::UseCache), "second");
  // The disk has held "two" since the rewrite above, so "one" proves that evictMarked left this
  // unmarked entry alone.
  EXPECT_EQ(*FileCache::readFile("$GAME_DATA/s.lua", FileReadFlags::UseCache), "one");
  EXPECT_EQ(*held, "one"); // holders keep their text whatever happens to the cache

  // A missing file stored with bit 2 leaves no entry.
  EXPECT_EQ(*FileCache::readFile("$GAME_DATA/nothing.lua", FileReadFlags::StoreInCache), "");
  EXPECT_EQ(cache.get("$GAME_DATA/nothing.lua"), nullptr);
}

// A text may hold 100 chains; the 101st makes the read return null, whatever the flags are.
TEST_F(FileCacheTest, RefusesLongCharacterCodeChains) {
  FileCache cache;
  write("ok.lua", calls(100));
  write("bad.lua", calls(101));
  EXPECT_NE(FileCache::readFile("$GAME_DATA/ok.lua", 0), nullptr);
  EXPECT_EQ(FileCache::readFile("$GAME_DATA/bad.lua", FileReadFlags::StoreInCache | FileReadFlags::Mark),
            nullptr);
  EXPECT_EQ(FileCache::readFile("$GAME_DATA/bad.lua", 0), nullptr);
  // The file was refused twice by now, but the error is logged for the first refusal only.
  EXPECT_EQ(m_log.count("File failed call point: $GAME_DATA/bad.lua"), 1u); // once per path
  EXPECT_EQ(cache.get("$GAME_DATA/bad.lua"), nullptr);
  // Overlapping text counts once per chain.
  write("edge.lua", std::string("..string.char") + calls(99) + "..string.cha");
  // One chain in front and 99 from calls make exactly 100. The tail lacks its last letter and must
  // not count, or the file would be refused.
  EXPECT_NE(FileCache::readFile("$GAME_DATA/edge.lua", 0), nullptr);
}

// The secret lies one folder above "$SURVIVAL_DATA", so only a path that climbs out of the root
// reaches it. Both kinds of slash are tried, along with keys this test does not register.
TEST_F(FileCacheTest, DataPathsOutsideTheirRootAreRefused) {
  FileCache cache;
  fs::create_directories(m_dir / "Data");
  std::ofstream(m_dir / "secret.txt") << "secret";
  ASSERT_TRUE(DirectoryManager::addKey("$SURVIVAL_DATA", (m_dir / "Data").string()));
  for (const char* szPath : {"$SURVIVAL_DATA/../secret.txt", "$SURVIVAL_DATA\\..\\secret.txt",
                             "$NOPE_DATA/secret.txt", "$CONTENT_DATA/secret.txt"})
    EXPECT_EQ(FileCache::readFile(szPath, FileReadFlags::StoreInCache), nullptr) << szPath;
  EXPECT_TRUE(m_log.contains("Refusing to read outside the data roots: $SURVIVAL_DATA/../secret.txt"));
  // Engine code may still read file-system paths it built itself.
  EXPECT_EQ(*FileCache::readFile((m_dir / "secret.txt").string(), 0), "secret");
}

TEST_F(FileCacheTest, PreprocessorRunsOnRequestAndBlankResultsCountAsEmpty) {
  FileCache cache;
  FileCache::Defines seen;
  // The source text picks the result: "blank" turns into whitespace only, which must come back as
  // "" and leave no entry.
  FileCache::setPreprocessor([&](const std::string& sText, const FileCache::Defines& defines) {
    seen = defines;
    return sText == "blank" ? std::string(" \n\t") : "processed:" + sText;
  });
  write("p.lua", "src");
  write("blank.lua", "blank");
  const uint32_t kDev = FileReadFlags::StoreInCache | FileReadFlags::Preprocess;
  EXPECT_EQ(*FileCache::readFile("$GAME_DATA/p.lua", kDev, {"QUESTS"}), "processed:src");
  EXPECT_EQ(seen, (FileCache::Defines{"QUESTS"}));
  // Without the Preprocess flag the raw source is returned; with no UseCache either, the processed
  // entry is not consulted.
  EXPECT_EQ(*FileCache::readFile("$GAME_DATA/p.lua", 0), "src");
  EXPECT_EQ(*FileCache::readFile("$GAME_DATA/blank.lua", kDev), "");
  EXPECT_EQ(cache.get("$GAME_DATA/blank.lua"), nullptr);
}

// Four threads read without pause while caches are created and destroyed around them. Each read
// must give the full text, whether or not an instance exists at that moment.
TEST_F(FileCacheTest, ReadersSurviveTheCacheGoingAway) {
  write("r.lua", "text");
  std::atomic<bool> bStop{false};
  std::vector<std::thread> vecReaders;
  for (int i = 0; i < 4; ++i) {
    vecReaders.emplace_back([&] {
      while (!bStop) {
        FileCache::Text text = FileCache::readFile(
            "$GAME_DATA/r.lua", FileReadFlags::UseCache | FileReadFlags::StoreInCache | FileReadFlags::Mark);
        // A failed ASSERT here leaves only this thread's lambda; the main thread carries on to the
        // joins.
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(*text, "text");
      }
    });
  }
  // The pointer lives for one pass, so each cache is destroyed before the next one is created.
  for (int i = 0; i < 200; ++i) {
    auto pCache = std::make_unique<FileCache>();
    std::this_thread::yield();
    pCache->evictMarked();
  }
  // Must be set before the joins, because the readers loop until they see it.
  bStop = true;
  for (std::thread& reader : vecReaders)
    reader.join();
  EXPECT_FALSE(FileCache::exists());
}

} // namespace file_cache_test
