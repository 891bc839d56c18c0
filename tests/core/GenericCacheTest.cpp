/*
 * Drives GenericCache against real files in a temporary folder, comparing both its return codes
 * and the bytes it leaves on disk. The fixture maps directory keys onto that folder, creates a
 * source file and a payload, and its two helpers write an entry from those members and read it
 * back. Tests edit the entry or its source between the two calls to provoke a particular result
 * code. The validation flag is global state shared by the tests, so it is reset after each one.
 */
#include "core/io/GenericCache.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace generic_cache_test {

namespace {

namespace fs = std::filesystem;

// Mapped to Mods/item by the fixture. The path cases expect writes to be accepted under its Cache
// folder and refused under its other folders.
const std::string kContentKey = "$CONTENT_6d1f5a3c-1111-4222-8333-944445555666";

// A file that cannot be opened gives an empty vector rather than an error, so check the size
// before indexing into the result.
std::vector<uint8_t> readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Truncates, so a shorter damaged image leaves no tail of the earlier file behind.
void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Assembles the value byte by byte, so the result does not depend on the host's byte order: 04 00
// 00 00 gives 4. The caller must make sure that off + 3 lies inside the vector.
uint32_t le32(const std::vector<uint8_t>& b, size_t off) {
  return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
         uint32_t(b[off + 3]) << 24;
}

// Members are built in declaration order and destroyed in reverse, so m_directories goes away
// before m_dir. Tests may change m_sKey before writing, because the helper picks up its current
// value.
class GenericCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed ASSERT here keeps the test body from running, so no test works with unmapped keys.
    ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", (m_dir / "Data").string()));
    ASSERT_TRUE(DirectoryManager::addKey("$CACHE_DATA", (m_dir / "Cache").string()));
    ASSERT_TRUE(DirectoryManager::addKey(kContentKey, (m_dir / "Mods/item").string()));
    writeFile(m_dir / "Data/Textures/wood.png", std::vector<uint8_t>(5000, 0x42));
    // The values repeat every 251 bytes (i = 36 gives 252 % 251 = 1), which lets the payload
    // compress well while a shifted or missing byte still shows.
    for (size_t i = 0; i < m_vecPayload.size(); ++i)
      m_vecPayload[i] = uint8_t((i * 7) % 251);
  }
  // Runs even when an assertion ended the test early, so validation cannot stay switched on for
  // the next test.
  void TearDown() override { g_rigworkValidateCaches = false; }

  bool writeCache(const std::string& sPath = kCachePath) {
    uint32_t uHash = 0;
    return GenericCache::write(sPath, kSource, m_sKey.data(), uint32_t(m_sKey.size()), m_vecPayload.data(),
                               uint32_t(m_vecPayload.size()), uHash);
  }
  // Reads kCachePath only, whatever path was written last. On success the caller owns the buffer
  // and releases it with std::free; on any other code the output pointer must still be null.
  uint32_t readCache(const std::string& sKey) {
    uint8_t* pOut = nullptr;
    uint32_t uSize = 0;
    uint32_t uHash = 0;
    const uint32_t uCode =
        GenericCache::read(kCachePath, kSource, sKey.data(), uint32_t(sKey.size()), pOut, uSize, uHash);
    if (uCode == GenericCache::Success) {
      EXPECT_EQ(std::vector<uint8_t>(pOut, pOut + uSize), m_vecPayload);
      std::free(pOut);
    } else {
      EXPECT_EQ(pOut, nullptr);
    }
    return uCode;
  }
  fs::path cacheFile() const { return m_dir / "Cache/Textures/wood.tco"; }

  // Static because a default argument, as in writeCache, cannot name a non-static member.
  static inline const std::string kCachePath = "$CACHE_DATA/Textures/wood.tco";
  static inline const std::string kSource = "$GAME_DATA/Textures/wood.png";
  TempDir m_dir;
  DirectoryManager m_directories;
  std::string m_sKey = "settings:mip=4,srgb=1";
  std::vector<uint8_t> m_vecPayload = std::vector<uint8_t>(100000);
};

TEST_F(GenericCacheTest, WritesTheDocumentedLayoutAndReadsItBack) {
  ASSERT_TRUE(writeCache());
  const std::vector<uint8_t> bytes = readFile(cacheFile());
  // The fixed header takes 24 bytes; stopping here keeps the le32 calls below inside the vector.
  ASSERT_GE(bytes.size(), 24u);
  EXPECT_EQ(le32(bytes, 0), 4u);
  uint32_t uContentHash = 0;
  ASSERT_TRUE(Util::hashFile(kSource, uContentHash));
  EXPECT_EQ(le32(bytes, 8), uContentHash);
  EXPECT_EQ(le32(bytes, 12), m_sKey.size());
  EXPECT_EQ(le32(bytes, 20), m_vecPayload.size());
  // Header, key and compressed payload account for the whole file: 24 + 21 + the size stored at
  // offset 16, with nothing after them.
  EXPECT_EQ(bytes.size(), 24 + m_sKey.size() + le32(bytes, 16));
  EXPECT_EQ(std::string(bytes.begin() + 24, bytes.begin() + 24 + long(m_sKey.size())), m_sKey);
  // For 100000 payload bytes the stored size must stay below 25000.
  EXPECT_LT(le32(bytes, 16), m_vecPayload.size() / 4) << "the payload is compressed";

  uint8_t* pOut = nullptr;
  uint32_t uSize = 0;
  uint32_t uHash = 0;
  ASSERT_EQ(
      GenericCache::read(kCachePath, kSource, m_sKey.data(), uint32_t(m_sKey.size()), pOut, uSize, uHash),
      GenericCache::Success);
  EXPECT_EQ(uHash, uContentHash);
  EXPECT_EQ(std::vector<uint8_t>(pOut, pOut + uSize), m_vecPayload);
  std::free(pOut);
}

// The time hash counts whole seconds since 1601-01-01, so these values hold on every machine.
TEST_F(GenericCacheTest, TimeHashCountsWholeSecondsFromSixteenHundredOne) {
  struct Case {
    int64_t iUnixSeconds;
    long iNanoseconds;
    uint32_t uExpected;
  };
  const std::vector<Case> cases = {
      {0, 0, 0xfb7bb6f7u},                  // 1970-01-01: 11644473600 s
      {1000000000, 0, 0x50d87657u},         // 2001-09-09 01:46:40
      {1577836800, 0, 0xed75ba81u},         // 2020-01-01
      {1577836800, 900000000, 0xed75ba81u}, // the fraction of a second is dropped
  };
  const std::string sSource = (m_dir / "Data/Textures/wood.png").string();
  for (const Case& c : cases) {
    // The first element is the access time and the second the modification time; both get the same
    // value.
    const timespec times[2] = {{time_t(c.iUnixSeconds), c.iNanoseconds},
                               {time_t(c.iUnixSeconds), c.iNanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, sSource.c_str(), times, 0), 0);
    // The time hash is stored when the entry is written, so each new file time needs a fresh write
    // before offset 4 is read.
    ASSERT_TRUE(writeCache());
    EXPECT_EQ(le32(readFile(cacheFile()), 4), c.uExpected) << c.iUnixSeconds << "." << c.iNanoseconds;
  }
}

TEST_F(GenericCacheTest, RefusesDamagedStaleAndForeignFiles) {
  struct Case {
    const char* szName;
    std::function<void(std::vector<uint8_t>&)> damage;
    uint32_t uExpected;
  };
  // Offsets follow the header layout. Flipping bit 0x20 at 24 + 3 turns the fourth key character
  // from t to T, keeping the key length. The payload starts at 24 plus the key size stored at 12.
  // The uncompressed size 100000 is A0 86 01 00 on disk, so changing byte 20 claims 100001, and FF
  // in byte 23 claims over four billion bytes.
  const std::vector<Case> cases = {
      {"version 3", [](std::vector<uint8_t>& b) { b[0] = 3; }, GenericCache::WrongVersion},
      {"truncated by a byte", [](std::vector<uint8_t>& b) { b.pop_back(); }, GenericCache::WrongFileSize},
      {"one byte appended", [](std::vector<uint8_t>& b) { b.push_back(0); }, GenericCache::WrongFileSize},
      {"header cut short", [](std::vector<uint8_t>& b) { b.resize(10); }, GenericCache::CannotReadHeader},
      {"empty file", [](std::vector<uint8_t>& b) { b.clear(); }, GenericCache::CannotReadHeader},
      {"key byte flipped", [](std::vector<uint8_t>& b) { b[24 + 3] ^= 0x20; }, GenericCache::KeyDiffers},
      {"payload not an LZ4 block",
       [](std::vector<uint8_t>& b) { std::fill(b.begin() + 24 + long(le32(b, 12)), b.end(), 0xFF); },
       GenericCache::BadPayload},
      {"uncompressed size wrong", [](std::vector<uint8_t>& b) { b[20] ^= 1; }, GenericCache::BadPayload},
      {"absurd uncompressed size", [](std::vector<uint8_t>& b) { b[23] = 0xFF; }, GenericCache::BadPayload},
  };
  ASSERT_TRUE(writeCache());
  const std::vector<uint8_t> good = readFile(cacheFile());
  for (const Case& c : cases) {
    // Each case damages its own copy, so the faults do not add up.
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    writeFile(cacheFile(), bytes);
    EXPECT_EQ(readCache(m_sKey), c.uExpected) << c.szName;
  }
  writeFile(cacheFile(), good);
  // The longer key has 22 bytes against the stored 21, so the lengths alone decide the result.
  EXPECT_EQ(readCache(m_sKey + "x"), GenericCache::KeySizeDiffers);
  EXPECT_EQ(readCache(m_sKey), GenericCache::Success);
  fs::remove(cacheFile());
  EXPECT_EQ(readCache(m_sKey), GenericCache::CannotOpen);
}

TEST_F(GenericCacheTest, SourceEditsMatterOnlyWithValidation) {
  ASSERT_TRUE(writeCache());
  // The new content has the same length, so the size of the source cannot give the edit away.
  writeFile(m_dir / "Data/Textures/wood.png", std::vector<uint8_t>(5000, 0x43));
  // With validation off the entry is still served, although its source has changed.
  EXPECT_EQ(readCache(m_sKey), GenericCache::Success);
  g_rigworkValidateCaches = true;
  EXPECT_EQ(readCache(m_sKey), GenericCache::SourceChanged);
  fs::remove(m_dir / "Data/Textures/wood.png");
  LogCapture recorder{LogCapture::Asserts::Apart}; // the file hash reports the missing source
  EXPECT_EQ(readCache(m_sKey), GenericCache::CannotHashSource);
}

TEST_F(GenericCacheTest, WritesOnlyBelowCacheFolders) {
  struct Case {
    std::string sPath;
    bool bAllowed;
  };
  // An accepted path starts with a known key and has a folder below the cache root.
  // "$CACHE_DATA/a.tco" fails because its directory is the bare key, and a cache key in the middle
  // of a path does not count. Paths that climb out with ".." are refused even though they begin in
  // a cache folder.
  const std::vector<Case> cases = {
      {"$CACHE_DATA/Textures/a.tco", true},
      {"$CACHE_DATA/a/b/c.sco", true},
      {kContentKey + "/Cache/Meshes/a.mco", true},
      {"$CACHE_DATA/a.tco", false},
      {"$GAME_DATA/Textures/a.tco", false},
      {"$GAME_DATA/x/$CACHE_DATA/y/a.tco", false},
      {"$GAME_DATA/Cache/x/a.tco", false},
      {kContentKey + "/Other/Cache/a.mco", false},
      {kContentKey + "/Cache/../Scripts/a.lua", false},
      {"$CACHE_DATA/../Data/Textures/a.tco", false},
      {"$UNKNOWN/Cache/a.tco", false},
      {"a.tco", false},
  };
  for (const Case& c : cases) {
    // A new recorder for each case, so the expected count of one belongs to that path alone.
    LogCapture recorder{LogCapture::Asserts::Apart};
    EXPECT_EQ(writeCache(c.sPath), c.bAllowed) << c.sPath;
    if (!c.bAllowed) {
      EXPECT_EQ(recorder.count("Invalid cache directory path: " + GenericCache::getDirectory(c.sPath) +
                               " for " + c.sPath),
                1u)
          << c.sPath;
    }
  }
  // A refusal must also leave the disk untouched. Two of the refused paths lead to this same file,
  // one directly and one through "..".
  EXPECT_FALSE(fs::exists(m_dir / "Data/Textures/a.tco"));
  EXPECT_FALSE(fs::exists(m_dir / "Data/x"));
  EXPECT_FALSE(fs::exists(m_dir / "Mods/item/Scripts"));
  EXPECT_TRUE(fs::exists(m_dir / "Mods/item/Cache/Meshes/a.mco"));
}

TEST_F(GenericCacheTest, DirectoryThatCannotBeMadeIsReported) {
  writeFile(m_dir / "Cache/Blocked", {1, 2, 3}); // a file where the folder should be
  LogCapture recorder{LogCapture::Asserts::Apart};
  EXPECT_FALSE(writeCache("$CACHE_DATA/Blocked/a.tco"));
  EXPECT_EQ(recorder.count(
                "Failed to create cache directory path: $CACHE_DATA/Blocked for $CACHE_DATA/Blocked/a.tco"),
            1u);
  // The failed write must not replace or empty the file that is in the way.
  EXPECT_EQ(readFile(m_dir / "Cache/Blocked"), (std::vector<uint8_t>{1, 2, 3}));
  // A caller that reports the failure itself gets the reason, and nothing is logged.
  recorder.clear();
  std::string sReason;
  uint32_t uHash = 0;
  EXPECT_FALSE(GenericCache::write("$CACHE_DATA/Blocked/a.tco", kSource, m_sKey.data(),
                                   uint32_t(m_sKey.size()), m_vecPayload.data(),
                                   uint32_t(m_vecPayload.size()), uHash, &sReason));
  EXPECT_EQ(sReason,
            "Failed to create cache directory path: $CACHE_DATA/Blocked for $CACHE_DATA/Blocked/a.tco");
  EXPECT_EQ(recorder.size(), 0u) << recorder.all();
}

TEST_F(GenericCacheTest, EmptyPayloadOrMissingSourceIsNeverWritten) {
  uint32_t uHash = 0;
  // The pointer is valid and only the size is 0, so it is the size that causes the refusal.
  EXPECT_FALSE(GenericCache::write(kCachePath, kSource, m_sKey.data(), uint32_t(m_sKey.size()),
                                   m_vecPayload.data(), 0, uHash));
  EXPECT_FALSE(GenericCache::write(kCachePath, "$GAME_DATA/missing.png", m_sKey.data(),
                                   uint32_t(m_sKey.size()), m_vecPayload.data(),
                                   uint32_t(m_vecPayload.size()), uHash));
  EXPECT_FALSE(fs::exists(cacheFile()));
}

TEST_F(GenericCacheTest, ReadKeyReturnsTheStoredTwentyFourBytes) {
  // Exactly 24 characters, the length readKey expects. The key comes back without a terminator,
  // hence the explicit length in the comparison below.
  m_sKey = std::string("0123456789abcdefghijklmn");
  ASSERT_TRUE(writeCache());
  uint8_t key[24] = {};
  EXPECT_EQ(GenericCache::readKey(kCachePath, key), GenericCache::Success);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(key), 24), m_sKey);
  m_sKey = "short";
  // Replaces the entry at the same path, so readKey now meets a key of 5 bytes.
  ASSERT_TRUE(writeCache());
  EXPECT_EQ(GenericCache::readKey(kCachePath, key), GenericCache::KeySizeDiffers);
  EXPECT_EQ(GenericCache::readKey("$CACHE_DATA/none.tco", key), GenericCache::CannotOpen);
}

// Threads (or two games on one user folder) writing one entry while another reads it: each read finds
// a whole entry, the one before or one of the new ones, never a file cut short or two writers' bytes
// mixed, and no writer's own file is left behind.
TEST_F(GenericCacheTest, AnEntryRewrittenWhileItIsReadIsAlwaysReadWhole) {
  // An entry exists before the threads start, so a read that cannot open the file counts as a
  // failure too.
  ASSERT_TRUE(writeCache());
  // All three payloads have the same length, so a mixed entry can only be told by its bytes.
  std::vector<std::vector<uint8_t>> vecPayloads(3, m_vecPayload);
  for (size_t i = 0; i < m_vecPayload.size(); ++i) {
    vecPayloads[1][i] = uint8_t((i * 13) % 241);
    vecPayloads[2][i] = uint8_t(i % 7 == 0 ? i : 0);
  }
  // Must equal the number of threads started below; the read loop ends only when it reaches 0.
  std::atomic<int> iWritersLeft{4};
  std::atomic<int> iFailedWrites{0};
  std::vector<std::thread> vecWriters;
  for (int w = 0; w < 4; ++w)
    vecWriters.emplace_back([&, w] {
      for (int i = 0; i < 25; ++i) {
        // Writers alternate between payloads 1 and 2, and neighbours start on different ones:
        // writer 0 begins with 1, writer 1 with 2.
        const std::vector<uint8_t>& payload = vecPayloads[size_t(1 + (w + i) % 2)];
        uint32_t uHash = 0;
        if (!GenericCache::write(kCachePath, kSource, m_sKey.data(), uint32_t(m_sKey.size()), payload.data(),
                                 uint32_t(payload.size()), uHash))
          ++iFailedWrites;
      }
      --iWritersLeft;
    });
  int iReads = 0;
  int iNotWhole = 0;
  // The second condition guarantees one read even if the writers finish before the loop begins.
  while (iWritersLeft > 0 || iReads == 0) {
    uint8_t* pOut = nullptr;
    uint32_t uSize = 0;
    uint32_t uHash = 0;
    const uint32_t uCode =
        GenericCache::read(kCachePath, kSource, m_sKey.data(), uint32_t(m_sKey.size()), pOut, uSize, uHash);
    ++iReads;
    if (uCode != GenericCache::Success) {
      ++iNotWhole;
      continue;
    }
    const std::vector<uint8_t> got(pOut, pOut + uSize);
    std::free(pOut);
    if (got != vecPayloads[0] && got != vecPayloads[1] && got != vecPayloads[2]) ++iNotWhole;
  }
  // The threads use locals of this test by reference, so they must be joined before it returns. No
  // ASSERT stands between start and join, since returning with a joinable thread would end the
  // program.
  for (std::thread& thread : vecWriters)
    thread.join();
  EXPECT_EQ(iFailedWrites, 0);
  EXPECT_EQ(iNotWhole, 0) << "of " << iReads << " reads";
  std::vector<std::string> vecLeft;
  // Lists the folder after the writers are done; a leftover working file would appear as a second
  // name.
  for (const fs::directory_entry& entry : fs::directory_iterator(cacheFile().parent_path()))
    vecLeft.push_back(entry.path().filename().string());
  EXPECT_EQ(vecLeft, std::vector<std::string>{"wood.tco"});
}

// A name without a slash and a slash in first place both give an empty string, the latter because
// nothing precedes it.
TEST(GenericCacheDirectory, IsThePartBeforeTheLastSlash) {
  EXPECT_EQ(GenericCache::getDirectory("$CACHE_DATA/a/b.tco"), "$CACHE_DATA/a");
  EXPECT_EQ(GenericCache::getDirectory("b.tco"), "");
  EXPECT_EQ(GenericCache::getDirectory("/b"), "");
}

} // namespace

} // namespace generic_cache_test
