// Garments earned in play: the option lists with and without the user's unlock file, a grant and
// the file it writes, a second grant of the same garment, a file edited or copied to another user,
// random grants from tiers (all earned, none at all), garments that are free anyway, and a file
// that claims more garments than it holds.
#include "character/GarmentUnlocks.h"
#include "character/CharacterCustomizationManager.h"
#include "core/io/PathGlobals.h"
#include "core/io/ReplaceFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace garment_unlocks_test {

namespace {

// Exercises earning garments against a small catalogue and an unlock file in a temporary user
// directory. The fixture points the global user path and the user id source at itself, then fills
// the manager from this catalogue; the tests grant garments and compare option lists, log messages
// and raw file bytes. The contents matter to the counts below: the common tier has two garments to
// earn (common shirt and cap), the rare tier one, as its other shirt is the Torso default, and the
// epic tier none.
const char* kCatalogue = R"({"categoryList": [
  {"name": "Face", "palette": [["ff0000", "00ff00", "0000ff"]],
   "options": [{"uuid": "acc63e3d-29cf-4f4b-a515-d126d03746fa", "name": "face"}]},
  {"name": "Hair", "palette": [["111111", "222222", "333333"]], "options": []},
  {"name": "Torso", "options": [
    {"uuid": "47ee844c-0028-404d-9293-1b4f3df8a4ea", "name": "default shirt", "tier": "rare"},
    {"uuid": "22222222-2222-4222-8222-222222222222", "name": "common shirt", "tier": "common"},
    {"uuid": "33333333-3333-4333-8333-333333333333", "name": "rare shirt", "tier": "rare"}]},
  {"name": "Hats", "options": [{"uuid": "66666666-6666-4666-8666-666666666666", "name": "cap", "tier": "common"}]}
]})";

// These ids repeat the catalogue's strings, so both must be changed together.
const Uuid kDefaultShirt = Uuid::fromString("47ee844c-0028-404d-9293-1b4f3df8a4ea");
const Uuid kCommonShirt = Uuid::fromString("22222222-2222-4222-8222-222222222222");
const Uuid kRareShirt = Uuid::fromString("33333333-3333-4333-8333-333333333333");
const Uuid kCap = Uuid::fromString("66666666-6666-4666-8666-666666666666");
const Uuid kFace = Uuid::fromString("acc63e3d-29cf-4f4b-a515-d126d03746fa");

// Reduces options to their ids, keeping the order, so that a whole list can be compared at once.
std::vector<Uuid> uuidsOf(const std::vector<CustomizationOption>& vecOptions) {
  std::vector<Uuid> vecOut;
  for (const CustomizationOption& option : vecOptions)
    vecOut.push_back(option.uuid);
  return vecOut;
}

class GarmentUnlocksTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_sSavedUserPath = g_sUserPath;
    g_sUserPath = m_dir.path().string();
    // The lambda reads the member at each call, so a test switches users just by assigning
    // m_uUserId. It captures the fixture, which is why TearDown must clear the source.
    GarmentUnlocks::setUserIdSource([this] { return m_uUserId; });
    Json::Value root;
    ASSERT_TRUE(Json::Reader().parse(kCatalogue, root));
    m_manager.readCatalogue(root);
  }
  void TearDown() override {
    GarmentUnlocks::setUserIdSource({});
    // The path is a process-wide global; left as it was, it would point later tests at this
    // fixture's temporary directory.
    g_sUserPath = m_sSavedUserPath;
  }
  std::filesystem::path unlockFile() const { return m_dir.path() / "unlock"; }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_dir;
  std::string m_sSavedUserPath;
  uint64_t m_uUserId = 0x0123456789abcdefull;
  CharacterCustomizationManager m_manager;
};

TEST_F(GarmentUnlocksTest, AGrantWritesTheFileAndOffersTheGarment) {
  // With no file yet, Torso offers its free default alone. Hats has no default, so its list holds
  // a single nil option named "Empty" instead of being empty.
  EXPECT_EQ(uuidsOf(GarmentUnlocks::getOptions(CustomizationCategory_Torso)),
            std::vector<Uuid>{kDefaultShirt});
  const std::vector<CustomizationOption> vecHats = GarmentUnlocks::getOptions(CustomizationCategory_Hats);
  ASSERT_EQ(vecHats.size(), 1u);
  EXPECT_TRUE(vecHats[0].uuid.isNil());
  EXPECT_EQ(vecHats[0].sName, "Empty");
  // Asking for options must not create the file.
  EXPECT_FALSE(GarmentUnlocks::fileExists());

  ASSERT_TRUE(GarmentUnlocks::grantItem(kRareShirt)) << m_log.all();
  const std::string sFile = readAll(unlockFile());
  // A 12-byte header and 16 bytes per garment: 12 + 16 = 28. The version is at byte 0, the count
  // at byte 8 and the first uuid at byte 12.
  ASSERT_EQ(sFile.size(), 28u);
  // The explicit length 4 is needed because the literal starts with zero bytes, where a plain C
  // string would end.
  EXPECT_EQ(sFile.substr(0, 4), std::string("\0\0\0\1", 4)) << "version 1, network byte order";
  EXPECT_EQ(sFile.substr(8, 4), std::string("\0\0\0\1", 4)) << "count 1";
  EXPECT_EQ(sFile.substr(12), std::string(reinterpret_cast<const char*>(kRareShirt.m_arrBytes.data()), 16));
  EXPECT_EQ(uuidsOf(GarmentUnlocks::getOptions(CustomizationCategory_Torso)),
            (std::vector<Uuid>{kDefaultShirt, kRareShirt}))
      << "catalogue order";
  EXPECT_TRUE(m_manager.isUnlocked(kRareShirt)) << "the record vetting sees it too";
  EXPECT_FALSE(m_manager.isUnlocked(kCommonShirt));

  // Again: nothing changes, without a message; the file operation itself says why.
  EXPECT_FALSE(GarmentUnlocks::grantItem(kRareShirt));
  // The whole file is compared, so a refused grant may not even rewrite the header differently.
  EXPECT_EQ(readAll(unlockFile()), sFile);
  EXPECT_EQ(m_log.errorCount(), 0u) << m_log.all();
  EXPECT_FALSE(GarmentUnlocks::addToUnlockFile(kRareShirt));
  EXPECT_TRUE(m_log.contains("Item already unlocked!"));

  // Free garments and unknown ones are never granted.
  EXPECT_FALSE(GarmentUnlocks::grantItem(kFace));
  EXPECT_FALSE(GarmentUnlocks::grantItem(Uuid::fromString("99999999-9999-4999-8999-999999999999")));
  EXPECT_TRUE(m_log.contains("Customization item {99999999-9999-4999-8999-999999999999} dosent exist"));
  EXPECT_EQ(readAll(unlockFile()), sFile);
}

TEST_F(GarmentUnlocksTest, AnEditedOrCopiedFileUnlocksNothingEarned) {
  ASSERT_TRUE(GarmentUnlocks::grantItem(kRareShirt));
  ASSERT_TRUE(GarmentUnlocks::grantItem(kCap));
  const std::string sGood = readAll(unlockFile());
  EXPECT_EQ(sGood.size(), 44u);
  struct Row {
    const char* szWhat;
    // A row can spoil the file's bytes, the current user's id, or both.
    std::function<void(std::string&, uint64_t&)> fnSpoil;
  } const rows[] = {
      {"a uuid byte flipped", [](std::string& s, uint64_t&) { s[20] = char(s[20] ^ 1); }},
      {"another user's file", [](std::string&, uint64_t& u) { u += 1; }},
      {"a count beyond the data", [](std::string& s, uint64_t&) { s[11] = 3; }},
      {"a count no file could hold", [](std::string& s, uint64_t&) { s.replace(8, 4, "\xff\xff\xff\xff"); }},
      {"cut inside the header", [](std::string& s, uint64_t&) { s.resize(10); }},
  };
  // Byte 20 lies inside the first uuid (bytes 12 to 27). Byte 11 is the low byte of the big-endian
  // count, so the file claims 3 garments but holds 2. A count of 0xffffffff times 16 does not fit
  // in 32 bits. Ten bytes end in the middle of the count. The copied file keeps its bytes and
  // fails through the user id alone.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    // Every row starts from the sound file and the original user, so faults do not add up.
    std::string sSpoilt = sGood;
    uint64_t uUser = 0x0123456789abcdefull;
    row.fnSpoil(sSpoilt, uUser);
    m_uUserId = uUser;
    writeAll(unlockFile(), sSpoilt);
    // Cleared here so that the message checked below comes from this row's reads.
    m_log.clear();
    EXPECT_EQ(uuidsOf(GarmentUnlocks::getOptions(CustomizationCategory_Torso)),
              std::vector<Uuid>{kDefaultShirt});
    EXPECT_TRUE(m_log.contains("Invalid unlock file!")) << m_log.all();
    EXPECT_FALSE(GarmentUnlocks::grantItem(kCommonShirt)) << "a faulty file blocks every grant";
    // The refused grant must leave the faulty file untouched instead of replacing it with a new
    // one.
    EXPECT_EQ(readAll(unlockFile()), sSpoilt);
  }
  // The id has to be restored along with the bytes, since the file is accepted only for the user
  // it was written for.
  m_uUserId = 0x0123456789abcdefull;
  writeAll(unlockFile(), sGood);
  EXPECT_TRUE(m_manager.isUnlocked(kCap)) << "the sound file unlocks again";
}

TEST_F(GarmentUnlocksTest, RandomGrantsTakeTheTiersLockedGarmentsUntilNoneIsLeft) {
  EXPECT_TRUE(GarmentUnlocks::hasItemsToGrant(CustomizationTier_Common));
  std::vector<Uuid> vecGranted;
  // Two rounds use up the common tier: the common shirt and the cap, in either order.
  for (int i = 0; i < 2; ++i) {
    const CustomizationOption option = GarmentUnlocks::grantRandomItem(CustomizationTier_Common);
    ASSERT_FALSE(option.uuid.isNil()) << i << m_log.all();
    vecGranted.push_back(option.uuid);
  }
  EXPECT_NE(vecGranted[0], vecGranted[1]) << "only locked garments are candidates";
  EXPECT_FALSE(GarmentUnlocks::hasItemsToGrant(CustomizationTier_Common));
  // Drops earlier messages so the error count covers just the grant from the exhausted tier.
  m_log.clear();
  EXPECT_TRUE(GarmentUnlocks::grantRandomItem(CustomizationTier_Common).uuid.isNil());
  EXPECT_EQ(m_log.errorCount(), 0u) << "all earned: the empty option without a message";

  // The rare tier holds the rare shirt only (the default shirt is free); the epic tier nothing.
  EXPECT_EQ(GarmentUnlocks::grantRandomItem(CustomizationTier_Rare).uuid, kRareShirt);
  EXPECT_FALSE(GarmentUnlocks::hasItemsToGrant(CustomizationTier_Rare));
  // A tier with no garments to earn in the catalogue is reported with a message and an assertion,
  // unlike one whose garments are all earned. Both return the nil option.
  EXPECT_TRUE(GarmentUnlocks::grantRandomItem(CustomizationTier_Epic).uuid.isNil());
  EXPECT_TRUE(m_log.contains("No items to be granted in tier: 'Epic'"));
  EXPECT_TRUE(m_log.asserted("false"));
  EXPECT_FALSE(GarmentUnlocks::hasItemsToGrant(CustomizationTier_Epic));
  // The COUNT values are one past the last valid tier and category; they assert and give an empty
  // result.
  EXPECT_TRUE(GarmentUnlocks::grantRandomItem(CustomizationTier_COUNT).uuid.isNil());
  EXPECT_TRUE(m_log.asserted("eTier < CustomizationTier_COUNT"));
  EXPECT_TRUE(GarmentUnlocks::getOptions(CustomizationCategory_COUNT).empty());
  EXPECT_TRUE(m_log.asserted("eCategory < CustomizationCategory_COUNT"));
}

} // namespace

namespace {

// While it lives, files of this process cannot grow past the given size (as on a full disk).
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t uBytes) {
    // By default SIGXFSZ ends the process when a write passes the limit. Ignoring it first turns
    // that into an ordinary failed write, which the code under test can handle.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_previous);
    // Only the soft limit changes. The hard limit stays, so the destructor can raise the soft one
    // again without privileges.
    rlimit limit = m_previous;
    limit.rlim_cur = uBytes;
    // This fails if the size asked for is above the hard limit; the test then skips.
    m_bSet = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    // The limit is lifted before the old signal handler returns, so no write meets the limit with
    // the default action in force.
    setrlimit(RLIMIT_FSIZE, &m_previous);
    std::signal(SIGXFSZ, m_previousHandler);
  }
  bool isSet() const { return m_bSet; }

private:
  rlimit m_previous{};
  void (*m_previousHandler)(int) = SIG_DFL;
  bool m_bSet = false;
};

} // namespace

// A grant whose file cannot be written whole fails and leaves the garments earned before.
TEST_F(GarmentUnlocksTest, AGrantCutShortKeepsTheFileAsItWas) {
  ASSERT_TRUE(GarmentUnlocks::grantItem(kRareShirt)) << m_log.all();
  ASSERT_TRUE(GarmentUnlocks::grantItem(kCap)) << m_log.all();
  const std::string sBefore = readAll(unlockFile());
  ASSERT_EQ(sBefore.size(), 44u);
  // Declared outside the block so the checks run after the limit is lifted. Starting as true, it
  // lets the check pass only if the grant really returned false.
  bool bGranted = true;
  {
    // Room for the file as it is, not for one more garment.
    FileSizeLimit limit(50);
    // The skip returns from the test, and the limit's destructor still restores the process
    // settings.
    if (!limit.isSet()) GTEST_SKIP() << "the file size limit cannot be set";
    // A third garment needs 12 + 3 * 16 = 60 bytes, over the limit of 50, while the present 44
    // fit.
    bGranted = GarmentUnlocks::grantItem(kCommonShirt);
  }
  EXPECT_FALSE(bGranted);
  EXPECT_EQ(readAll(unlockFile()), sBefore);
  // The failed write may not leave its replacement file behind either.
  EXPECT_FALSE(std::filesystem::exists(FileUtil::replacingPath(unlockFile().string())));
  std::vector<Uuid> vecList;
  // Equal bytes are not enough: the list must still read as valid, with both earlier garments in
  // it.
  EXPECT_TRUE(GarmentUnlocks::readList(vecList));
  EXPECT_EQ(vecList, (std::vector<Uuid>{kRareShirt, kCap}));
  EXPECT_TRUE(m_log.contains("Failed to add item {" + kCommonShirt.toString() + "} to unlock file"))
      << m_log.all();
}

} // namespace garment_unlocks_test
