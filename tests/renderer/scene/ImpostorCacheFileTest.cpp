// The impostor cache file: its name, its 16-byte header before the payload, every header check of
// the reader with the line it logs, and the folders the writer and the reader stay inside.
#include "core/io/DirectoryManager.h"
#include "core/io/ReplaceFile.h"
#include "renderer/ImpostorManager.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace impostor_cache_file_test {

namespace {

// The tests run ImpostorManager's static functions on real files in a temporary directory, where
// the fixture maps path keys such as $CACHE_DATA to subfolders. Names from getCacheFileName still
// carry their key and go unchanged to writeCacheEntry and readCacheEntry, while the tests' own
// file access resolves them first with DirectoryManager::resolvePath. A refused read shows as an
// empty vector and a refused write as false, with a log line beside it. The captured log is
// therefore cleared before a case, or a line from an earlier one could satisfy the check.
const Uuid kAsset = Uuid::fromString("5a0c0000-0000-4000-8000-0000000000a1");
const Uuid kContent = Uuid::fromString("5a0c0000-0000-4000-8000-0000000000c1");

class ImpostorCacheFile : public ::testing::Test {
protected:
  // Both keys are registered for every test, but kContent does not count as installed until a test
  // sets the folder lookup.
  void SetUp() override {
    ASSERT_TRUE(DirectoryManager::addKey("$CACHE_DATA", (m_dir / "Cache").string()));
    ASSERT_TRUE(DirectoryManager::addKey("$CONTENT_" + kContent.toString(), (m_dir / "Content").string()));
  }
  // The lookup is static state that outlives the fixture, so it is emptied here; otherwise later
  // tests would still see kContent as installed.
  void TearDown() override { ImpostorManager::setContentFolderLookup({}); }
  // A missing file gives an empty vector, because a stream that failed to open yields no
  // characters. The failing-write test relies on this for its row without an old entry.
  std::vector<uint8_t> fileBytes(const std::string& sPath) const {
    std::ifstream file(DirectoryManager::resolvePath(sPath), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }
  // Goes round the writer so that a file can hold a damaged header. Truncating means a shorter or
  // empty vector leaves no old tail. The folder must already exist, since an ofstream does not
  // create one.
  void writeBytes(const std::string& sPath, const std::vector<uint8_t>& vec) const {
    std::ofstream(DirectoryManager::resolvePath(sPath), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(vec.data()), std::streamsize(vec.size()));
  }
  std::vector<uint8_t> payload() const {
    // 777 is 0x0309, so the size fills two bytes of the header. The step of 31 is odd, so any 256
    // bytes in a row are all different and a shifted or cut payload cannot compare equal.
    std::vector<uint8_t> vec(777);
    for (size_t i = 0; i < vec.size(); ++i)
      vec[i] = uint8_t(i * 31 + 7);
    return vec;
  }

  // Members are destroyed in reverse order: the temporary directory goes first and the log capture
  // last, so it is still there while the others are torn down.
  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_dir;
};

TEST_F(ImpostorCacheFile, NamesGoUnderTheCacheUnlessTheContentIsInstalled) {
  EXPECT_EQ(ImpostorManager::getCacheFileName(kAsset, Uuid()),
            "$CACHE_DATA/Impostor/" + kAsset.toString() + ".ico");
  EXPECT_EQ(ImpostorManager::getCacheFileName(kAsset, kContent),
            "$CACHE_DATA/Impostor/" + kAsset.toString() + ".ico")
      << "content that is not installed";
  // From here kContent has a folder key, so the same call that fell back to the cache above now
  // names a file in the content's own folder.
  ImpostorManager::setContentFolderLookup([](const Uuid& content) {
    return content == kContent ? "$CONTENT_" + content.toString() : std::string();
  });
  EXPECT_EQ(ImpostorManager::getCacheFileName(kAsset, kContent),
            "$CONTENT_" + kContent.toString() + "/Cache/Impostor/" + kAsset.toString() + ".ico");
  EXPECT_EQ(ImpostorManager::getCacheFileName(kAsset, Uuid()),
            "$CACHE_DATA/Impostor/" + kAsset.toString() + ".ico")
      << "the game's own assets never match a content";
}

TEST_F(ImpostorCacheFile, AWrittenFileIsItsHeaderAndPayloadAndReadsBackTheSameBytes) {
  const std::string sPath = ImpostorManager::getCacheFileName(kAsset, Uuid());
  // The folder must not exist yet, or the write below would not show that the writer creates it.
  ASSERT_FALSE(std::filesystem::exists(DirectoryManager::resolvePath("$CACHE_DATA/Impostor")));
  ASSERT_TRUE(ImpostorManager::writeCacheEntry(sPath, 0xC0FFEE11u, payload())) << "the folder is made first";
  const std::vector<uint8_t> vecFile = fileBytes(sPath);
  ASSERT_EQ(vecFile.size(), payload().size() + 16);
  const std::vector<uint8_t> vecHeader(vecFile.begin(), vecFile.begin() + 16);
  const uint32_t uSize = uint32_t(payload().size());
  // Four 32-bit values, low byte first: version 1, side 1024 (0x0400 as 0, 4), the hash, and the
  // payload size 777 (0x0309 as 9, 3).
  EXPECT_EQ(vecHeader, (std::vector<uint8_t>{1, 0, 0, 0, 0, 4, 0, 0, 0x11, 0xEE, 0xFF, 0xC0, uint8_t(uSize),
                                             uint8_t(uSize >> 8), 0, 0}));
  EXPECT_EQ(ImpostorManager::readCacheEntry(sPath, 0xC0FFEE11u), payload());
}

// Each damaged header is refused with its own line naming the file, and nothing is returned.
TEST_F(ImpostorCacheFile, EveryHeaderMismatchIsLoggedAndRefused) {
  const std::string sPath = ImpostorManager::getCacheFileName(kAsset, Uuid());
  ASSERT_TRUE(ImpostorManager::writeCacheEntry(sPath, 42, payload()));
  const std::vector<uint8_t> vecGood = fileBytes(sPath);
  struct Case {
    const char* szName;
    std::function<void(std::vector<uint8_t>&)> damage;
    // The hash the reader is asked for, not one put in the file. In the logged lines the value
    // found in the file comes first and the expected one second.
    uint32_t uHash;
    std::string sLine;
  };
  const uint32_t uSize = uint32_t(payload().size());
  // Byte 5 is the second byte of the side, so 2 there makes 0x0200 = 512. The extra byte leaves
  // 777 in the header while 778 bytes follow it. An empty file reads as version 0.
  const Case arrCases[] = {
      {"version 2", [](std::vector<uint8_t>& v) { v[0] = 2; }, 42, "miss VERSION missmatch: 2 != 1"},
      {"another hash", [](std::vector<uint8_t>&) {}, 43, "miss HASH missmatch: 42 != 43"},
      {"side 512", [](std::vector<uint8_t>& v) { v[5] = 2; }, 42, "miss SIDE missmatch: 512 != 1024"},
      {"one byte more", [](std::vector<uint8_t>& v) { v.push_back(0); }, 42,
       "miss compressed SIZE missmatch: " + std::to_string(uSize) + " != " + std::to_string(uSize + 1)},
      {"empty", [](std::vector<uint8_t>& v) { v.clear(); }, 42, "miss VERSION missmatch: 0 != 1"},
  };
  for (const Case& c : arrCases) {
    // Starting from the good bytes each time leaves one thing wrong per case, so the logged line
    // belongs to that check alone.
    std::vector<uint8_t> vec = vecGood;
    c.damage(vec);
    writeBytes(sPath, vec);
    m_log.clear();
    EXPECT_TRUE(ImpostorManager::readCacheEntry(sPath, c.uHash).empty()) << c.szName;
    EXPECT_TRUE(m_log.contains("Impostor cache (" + sPath + ") " + c.sLine)) << c.szName << "\n"
                                                                             << m_log.all();
  }
  // A file that is not there has its own line, unlike the empty file above, which gets as far as
  // the version check.
  std::filesystem::remove(DirectoryManager::resolvePath(sPath));
  m_log.clear();
  EXPECT_TRUE(ImpostorManager::readCacheEntry(sPath, 42).empty());
  EXPECT_TRUE(m_log.contains("Impostor cache missing: " + sPath));
}

TEST_F(ImpostorCacheFile, ReadingAndWritingStayInTheImpostorFolders) {
  for (const std::string sPath :
       {"/tmp/Impostor/x.ico", "$CACHE_DATA/Other/x.ico", "$CACHE_DATA/Impostor/x.png", ""}) {
    m_log.clear();
    EXPECT_TRUE(ImpostorManager::readCacheEntry(sPath, 1).empty()) << sPath;
    EXPECT_TRUE(m_log.warned("Failed to load impostor cache at path:" + sPath)) << sPath;
  }
  // The last path has the right folder name and extension but another key, so the root has to
  // match as well.
  for (const std::string sPath :
       {"/tmp/Impostor/x.ico", "$CACHE_DATA/Other/x.ico", "$GAME_DATA/Impostor/x.ico"}) {
    m_log.clear();
    EXPECT_FALSE(ImpostorManager::writeCacheEntry(sPath, 1, payload())) << sPath;
    EXPECT_TRUE(m_log.warned("Failed to create impostor cache at path:" + sPath)) << sPath;
  }
  m_log.clear();
  // This path begins with the permitted folder and ends in .ico, so comparing its start is not
  // enough. Resolved, it would land in Cache/x.ico, which must not appear.
  const std::string sEscape = "$CACHE_DATA/Impostor/../x.ico";
  EXPECT_FALSE(ImpostorManager::writeCacheEntry(sEscape, 1, payload()));
  EXPECT_TRUE(m_log.warned("Invalid cache impostor directory path: \"$CACHE_DATA/Impostor/..\""));
  EXPECT_FALSE(std::filesystem::exists(m_dir / "Cache/x.ico"));
  // The name is built by hand because no lookup is set here and getCacheFileName would answer with
  // the $CACHE_DATA one. Writer and reader accept the content folder from the path alone.
  const std::string sContent =
      "$CONTENT_" + kContent.toString() + "/Cache/Impostor/" + kAsset.toString() + ".ico";
  EXPECT_TRUE(ImpostorManager::writeCacheEntry(sContent, 5, payload()));
  EXPECT_EQ(ImpostorManager::readCacheEntry(sContent, 5), payload());
}

// A write that does not land whole (a full disk, the writer's own place taken) is reported and
// leaves the entry written before as it was, or no file when there was none.
TEST_F(ImpostorCacheFile, AWriteThatFailsIsReportedAndKeepsTheOldEntryOrNone) {
  const std::string sPath = ImpostorManager::getCacheFileName(kAsset, Uuid());
  const std::filesystem::path file(DirectoryManager::resolvePath(sPath));
  const std::filesystem::path blocked(FileUtil::replacingPath(file.string()));
  // With its header this entry takes 116 bytes, more than the 64 allowed below, so it has to be
  // written before the limit is set.
  std::vector<uint8_t> vecOld(100, 0x5A);
  struct Row {
    const char* szName;
    bool bOld;     // an entry written before
    bool bBlocked; // a folder where the writer puts its own file
    const char* szLine;
  };
  for (const Row& row :
       {Row{"a full disk, no entry before", false, false, "Failed to write impostor cache at path:"},
        Row{"a full disk over an entry", true, false, "Failed to write impostor cache at path:"},
        Row{"its own place taken", true, true, "Failed to create impostor cache at path:"}}) {
    SCOPED_TRACE(row.szName);
    // Clears what the previous row left, so that bOld alone decides whether an entry exists.
    // Removing a file that is not there is no error.
    std::filesystem::remove(file);
    if (row.bOld) {
      ASSERT_TRUE(ImpostorManager::writeCacheEntry(sPath, 3, vecOld));
    }
    const std::vector<uint8_t> vecBefore = fileBytes(sPath);
    // A folder in this place keeps the writer from opening its file, hence the "create" line in
    // that row instead of the "write" one.
    if (row.bBlocked) std::filesystem::create_directories(blocked);
    m_log.clear();
    {
      // The new entry needs 793 bytes, so 64 stops it partway. The blocked row has no limit, which
      // leaves the folder as the only cause of failure. The inner scope ends the limit before the
      // next row writes its old entry.
      const FileSizeLimit limit(row.bBlocked ? RLIM_INFINITY : 64);
      EXPECT_FALSE(ImpostorManager::writeCacheEntry(sPath, 7, payload()));
    }
    // The blocking folder has to go before the directory is counted, or the last row would find
    // two entries.
    std::filesystem::remove(blocked);
    EXPECT_TRUE(m_log.warned(row.szLine + sPath)) << m_log.all();
    EXPECT_EQ(std::filesystem::exists(file), row.bOld);
    EXPECT_EQ(fileBytes(sPath), vecBefore);
    if (row.bOld) {
      EXPECT_EQ(ImpostorManager::readCacheEntry(sPath, 3), vecOld);
    }
    // The iterator throws on a missing folder. Even the first row has one, because the writer
    // makes it before its write fails.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), row.bOld ? 1 : 0)
        << "nothing but the entry";
  }
}

// Encoding takes two full pictures only; anything else is no payload rather than a read past them.
TEST_F(ImpostorCacheFile, EncodingNeedsBothFullSizePictures) {
  ImpostorDrawData data;
  EXPECT_TRUE(ImpostorManager::encodePayload(data).empty());
  // Only one of the two pictures is filled here, so the next call must still return nothing.
  data.difAlpha.uWidth = data.difAlpha.uHeight = 1024;
  data.difAlpha.vecPixels.assign(size_t(1024) * 1024 * 4, 0x80);
  EXPECT_TRUE(ImpostorManager::encodePayload(data).empty());
  data.normalMaterial = data.difAlpha;
  const std::vector<uint8_t> vecPayload = ImpostorManager::encodePayload(data);
  EXPECT_FALSE(vecPayload.empty());
  // Every byte of both pictures is 0x80, so they compress very well; a sixteenth of kPayloadSize
  // is a loose bound that does not pin the exact packed size.
  EXPECT_LT(vecPayload.size(), size_t(ImpostorManager::kPayloadSize) / 16) << "a flat picture packs small";
  EXPECT_EQ(ImpostorManager::encodePayload(data), vecPayload) << "the same pictures, the same bytes";
}

} // namespace

} // namespace impostor_cache_file_test
