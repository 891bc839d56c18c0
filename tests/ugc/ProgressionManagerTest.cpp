// Challenge progress over real folders: one file per pack, the best time kept, the save text of a
// pack's level (none for a single level), the checksum of the level as completed, resets, the
// older single file converted once, and bad files read as no progress.
#include "ugc/ProgressionManager.h"
#include "core/io/DirectoryManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace progression_manager_test {

namespace {

namespace fs = std::filesystem;

// The parent folders are made first because an ofstream does not create them and would fail
// without a word. The temporary stream closes at the end of its statement, so the file is complete
// on return.
void writeFile(const fs::path& path, const std::string& sText) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << sText;
}

// The stream operator throws on text that is not JSON, so a broken document ends the test instead
// of passing on as a null value.
Json::Value parse(const std::string& sText) {
  Json::Value root;
  std::istringstream stream(sText);
  stream >> root;
  return root;
}

// A file that cannot be opened gives an empty text, and parse then throws on it. A missing
// progress file therefore shows up as a failed test, not as an empty object.
Json::Value readJson(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return parse(text.str());
}

// kPack and kSingle are the local ids of real content made in SetUp. kLevel exists only inside the
// pack's level list and has no folder description of its own.
const Uuid kPack = Uuid::fromString("5d2b0c6e-4a1f-4e3b-9c7d-2f8e6a1b3c01");
const Uuid kLevel = Uuid::fromString("9a3f1e2d-7b6c-4d5e-8f90-1a2b3c4d5e02");
const Uuid kSingle = Uuid::fromString("1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e03");

class ProgressionTest : public testing::Test {
protected:
  // The registry's cache file lies in the temporary folder, so m_dir must be built before m_ugc;
  // the order of the members below sees to that.
  ProgressionTest() : m_ugc((m_dir / "ugccache.json").string(), "") {}

  // A pack whose one level lists a tile file and two settings, and a single level like it.
  void SetUp() override {
    writeFile(m_dir / "Packs/p/description.json",
              R"({"name": "Pack", "type": 6, "version": 1, "localId": ")" + kPack.toString() + "\"}");
    writeFile(m_dir / "Packs/p/level/ground.tile", "tile bytes");
    // Both settings count as set here, true and 30. This is the baseline that the checksum cases
    // change and then restore.
    writePackList(R"({"hard": true, "par": 30})");
    writeFile(m_dir / "Levels/l/description.json",
              R"({"name": "Level", "type": 7, "version": 1, "localId": ")" + kSingle.toString() + "\"}");
    writeFile(m_dir / "Levels/l/challengeLevel.json",
              R"({"data": {"tiles": ["$CONTENT_DATA/ground.tile"], "settings": {}}})");
    writeFile(m_dir / "Levels/l/ground.tile", "single tile");
    // The files must be complete before this call, because the registry loads the content from
    // them.
    m_pPack = m_ugc.addContentItem((m_dir / "Packs/p").string(), 0);
    m_pSingle = m_ugc.addContentItem((m_dir / "Levels/l").string(), 0);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use both
    // pointers without checking them again.
    ASSERT_TRUE(m_pPack && m_pSingle);
  }

  // The settings are pasted in as raw JSON, so the caller passes a complete value such as {"par":
  // 30}. The tile path counts from the pack's folder, not from the level's.
  void writePackList(const std::string& sSettings) {
    writeFile(m_dir / "Packs/p/challengePack.json",
              R"({"levelList": [{"uuid": ")" + kLevel.toString() +
                  R"(", "data": {"tiles": ["$CONTENT_DATA/level/ground.tile"], "settings": )" + sSettings +
                  "}}]})");
  }

  // Computed anew on each call. The tests rewrite the tile or the level list and expect the next
  // call to see it without loading the pack again.
  uint32_t packChecksum() {
    return ProgressionManager::computeLevelChecksum(*m_pPack,
                                                    ProgressionManager::findLevelData(*m_pPack, kLevel));
  }

  // Nothing in the fixture makes this folder, so the manager under test has to create it before it
  // can save a file there.
  fs::path progressFolder() const { return m_dir / "Progress"; }

  // Members are built from the top down and destroyed in reverse: the directory keys and the
  // temporary folder exist before the registry and outlive it.
  DirectoryManager m_directories;
  TempDir m_dir;
  UgcManager m_ugc;
  std::shared_ptr<UgcBase> m_pPack;
  std::shared_ptr<UgcBase> m_pSingle;
};

TEST_F(ProgressionTest, TheBestTimeIsKeptWhicheverComesFirst) {
  struct Case {
    double dFirst, dSecond, dKept;
  };
  // The better time first, the better time second, and a tie; the kept time is the smaller of the
  // two in each row.
  const Case arrCases[] = {{12.5, 14.0, 12.5}, {14.0, 12.5, 12.5}, {12.5, 12.5, 12.5}};
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.dFirst);
    // A folder of its own for each case, or the second case would start with the time saved by the
    // first.
    TempDir folder;
    ProgressionManager progression(folder.str());
    // levelCompleted is given only the level, so the pack must be set first; it decides which file
    // the result goes to.
    progression.setCurrentPack(kPack);
    progression.levelCompleted(kLevel, c.dFirst, "a");
    progression.levelCompleted(kLevel, c.dSecond, "b");
    // getCompletionTime looks in the current pack, while getLevelTime names its pack. Both must
    // give the same answer here.
    EXPECT_EQ(progression.getCompletionTime(kLevel), c.dKept);
    EXPECT_EQ(progression.getLevelTime(kPack, kLevel), c.dKept);
    // Time and save text can come from different runs: 12.5 with "a", then 14.0 with "b", leaves
    // 12.5 with "b".
    EXPECT_EQ(progression.getSaveData(kPack, kLevel), "b") << "the save text is the last one";
    // What a later start reads from the file.
    const Json::Value file = readJson(folder / (kPack.toString() + ".json"));
    EXPECT_EQ(file[kLevel.toString()]["time"].asDouble(), c.dKept);
  }
}

TEST_F(ProgressionTest, APacksLevelKeepsItsSaveAndChecksumAndASingleLevelNoSave) {
  // Held by pointer so that it can be destroyed before a second manager opens the same folder.
  auto pProgression = std::make_unique<ProgressionManager>(progressFolder().string());
  ProgressionManager& progression = *pProgression;
  EXPECT_FALSE(progression.isLevelCompleted(kPack, kLevel));
  EXPECT_EQ(progression.getCompletedCount(kPack), 0u);

  progression.setCurrentPack(kPack);
  progression.levelCompleted(kLevel, 40.0, "c2F2ZQ==");
  EXPECT_TRUE(progression.isLevelCompleted(kPack, kLevel));
  EXPECT_EQ(progression.getCompletedCount(kPack), 1u);
  // 0 is also the checksum of a level with nothing to read, so this must be ruled out first;
  // otherwise the equality below could hold with 0 on both sides.
  EXPECT_NE(packChecksum(), 0u);
  EXPECT_EQ(progression.getChecksum(kPack, kLevel), packChecksum());
  EXPECT_EQ(progression.getSaveData(kPack, kLevel), "c2F2ZQ==");

  // A single level stands in for its own pack: the same id names the file and the entry in it.
  progression.setCurrentPack(kSingle);
  progression.levelCompleted(kSingle, 9.0, "ignored");
  const Json::Value single = readJson(progressFolder() / (kSingle.toString() + ".json"))[kSingle.toString()];
  EXPECT_TRUE(single.isMember("time"));
  EXPECT_TRUE(single.isMember("checksum"));
  EXPECT_FALSE(single.isMember("save"));
  EXPECT_EQ(progression.getSaveData(kSingle, kSingle), "");
  EXPECT_EQ(progression.getChecksum(kSingle, kSingle),
            ProgressionManager::computeLevelChecksum(*m_pSingle,
                                                     ProgressionManager::findLevelData(*m_pSingle, kSingle)));
  EXPECT_NE(progression.getChecksum(kSingle, kSingle), 0u);

  // A new start reads both back from their files.
  pProgression.reset();
  // The reference named progression points at a destroyed object from here on, so the remaining
  // checks may use this manager only.
  ProgressionManager again(progressFolder().string());
  EXPECT_TRUE(again.isLevelCompleted(kPack, kLevel));
  EXPECT_EQ(again.getLevelTime(kSingle, kSingle), 9.0);
  EXPECT_EQ(again.getSaveData(kPack, kLevel), "c2F2ZQ==");
}

TEST_F(ProgressionTest, TheChecksumFollowsTheLevelsFilesAndWhichSettingsAreSet) {
  const uint32_t uBase = packChecksum();
  ASSERT_NE(uBase, 0u);
  struct Case {
    const char* szWhat;
    std::function<void()> fnChange;
    bool bChanges;
  };
  // A setting counts by its name and by whether it is set, not by its value. Changing "hard" from
  // true to 5 leaves hard and par set, so the sum stays; false drops hard, so it changes.
  const Case arrCases[] = {
      {"one byte of the tile", [&] { writeFile(m_dir / "Packs/p/level/ground.tile", "tile bytez"); }, true},
      {"a setting renamed", [&] { writePackList(R"({"easy": true, "par": 30})"); }, true},
      {"a setting no longer set", [&] { writePackList(R"({"hard": false, "par": 30})"); }, true},
      {"true becomes 5", [&] { writePackList(R"({"hard": 5, "par": 30})"); }, false},
      {"a number for another", [&] { writePackList(R"({"hard": "yes", "par": [1]})"); }, false},
  };
  for (const Case& c : arrCases) {
    c.fnChange();
    EXPECT_EQ(packChecksum() != uBase, c.bChanges) << c.szWhat;
    // Both files are put back after each case, whichever was changed, so that each case differs
    // from the baseline in one thing only.
    writeFile(m_dir / "Packs/p/level/ground.tile", "tile bytes");
    writePackList(R"({"hard": true, "par": 30})");
  }
  // The files have been rewritten several times by now, so an equal sum shows that their contents
  // count and not when they were written.
  EXPECT_EQ(packChecksum(), uBase);

  // Nothing listed and nothing set: 0. A path out of the content, or no data path at all, adds
  // nothing and is named in the log.
  LogCapture log;
  // The file really exists, so a sum of 0 comes from refusing its place and not from a missing
  // file. From Packs/p, two steps up lead to exactly this file.
  writeFile(m_dir / "outside.tile", "outside");
  const Json::Value empty = parse(R"({"data": {"levelCreations": [], "settings": {}}})");
  const Json::Value escaping = parse(R"({"data": {"tiles": ["$CONTENT_DATA/../../outside.tile", ")" +
                                     (m_dir / "outside.tile").string() + "\"]}}");
  EXPECT_EQ(ProgressionManager::computeLevelChecksum(*m_pPack, empty), 0u);
  EXPECT_EQ(ProgressionManager::computeLevelChecksum(*m_pPack, escaping), 0u);
  EXPECT_TRUE(log.contains("leaves its folder and was not read"));
}

TEST_F(ProgressionTest, ResetsForgetALevelAndTheStoredChecksumIsCapped) {
  ProgressionManager progression(progressFolder().string());
  progression.setCurrentPack(kPack);
  progression.levelCompleted(kLevel, 3.0, "");
  progression.resetLevel(kPack, kLevel);
  EXPECT_FALSE(progression.isLevelCompleted(kPack, kLevel));
  EXPECT_EQ(progression.getCompletedCount(kPack), 0u);
  EXPECT_EQ(progression.getCompletionTime(kLevel), 0.0);
  // Reading an absent member gives null as well, so this accepts both a removed entry and one
  // stored as null.
  EXPECT_TRUE(readJson(progressFolder() / (kPack.toString() + ".json"))[kLevel.toString()].isNull());

  // A pack without progress gets a file holding the reset level.
  progression.resetLevel(kSingle, kSingle);
  EXPECT_TRUE(fs::exists(progressFolder() / (kSingle.toString() + ".json")));

  Json::Value big(Json::objectValue);
  big[kLevel.toString()]["time"] = 1.0;
  // 5000000000 does not fit in 32 bits. The stored value must read back as the largest one,
  // 4294967295, and not wrap round to 705032704.
  big[kLevel.toString()]["checksum"] = Json::UInt64(5000000000ull);
  progression.saveProgress(kPack, big);
  EXPECT_EQ(progression.getChecksum(kPack, kLevel), 4294967295u);
}

TEST_F(ProgressionTest, ContentOfAnotherKindRecordsNothing) {
  writeFile(
      m_dir / "Tiles/t/description.json",
      R"({"name": "Tile", "type": 3, "version": 1, "localId": "2b3c4d5e-6f70-4a1b-8c2d-3e4f5a6b7c04"})");
  const std::shared_ptr<UgcBase> pTile = m_ugc.addContentItem((m_dir / "Tiles/t").string(), 0);
  ASSERT_TRUE(pTile);
  // The capture starts before the manager is made, so the message is found whichever of the
  // following calls logs it.
  LogCapture log;
  ProgressionManager progression(progressFolder().string());
  progression.setCurrentPack(pTile->getLocalId());
  progression.levelCompleted(kLevel, 5.0, "");
  EXPECT_TRUE(log.contains("Content type is not a challenge type"));
  EXPECT_FALSE(progression.isLevelCompleted(pTile->getLocalId(), kLevel));
  EXPECT_FALSE(fs::exists(progressFolder() / (pTile->getLocalId().toString() + ".json")));
}

TEST_F(ProgressionTest, ABadProgressFileReadsAsNoneUntilTheNextCompletionReplacesIt) {
  // Two ways to be bad: text that ends in the middle of an object, and valid JSON whose root is an
  // array, in which no level id can be looked up.
  for (const char* szText : {"{ \"broken\": ", "[1, 2]"}) {
    SCOPED_TRACE(szText);
    TempDir folder;
    writeFile(folder / (kPack.toString() + ".json"), szText);
    ProgressionManager progression(folder.str());
    EXPECT_FALSE(progression.isLevelCompleted(kPack, kLevel));
    EXPECT_EQ(progression.getCompletedCount(kPack), 0u);
    EXPECT_EQ(progression.getSaveData(kPack, kLevel), "");
    progression.setCurrentPack(kPack);
    progression.levelCompleted(kLevel, 2.0, "s");
    // readJson would throw if any of the old text were left in the way, so this also shows that
    // the whole file was replaced.
    EXPECT_EQ(readJson(folder / (kPack.toString() + ".json"))[kLevel.toString()]["time"].asDouble(), 2.0);
  }
}

// Only the reward level of the first pack unlocks the reward items, each of the six named ones once
// per completion, in table order; other levels, other packs and a run without the hook unlock none.
TEST_F(ProgressionTest, TheFirstPacksRewardLevelUnlocksTheRewardItems) {
  std::vector<std::string> vecUnlocked;
  // The hook is static and outlives this test, while the lambda refers to a local vector. It must
  // be cleared before the test returns.
  ProgressionManager::setUnlockItemHook([&](const Uuid& item) {
    vecUnlocked.push_back(item.toString());
    return true;
  });
  const std::vector<std::string> vecRewards = {
      "420ea3ba-f09b-44ce-9e4c-7040ef057a0c", "6413e3f6-1eb9-4bf4-8c17-88f32e31f458",
      "000487f4-7843-4f0a-8052-ff79f2072d1d", "472dcc0f-64c2-493a-abdf-39c3a5f4133f",
      "6d8ecd00-0b01-48e9-900a-e222d3933515", "7ea91f3c-bf9b-42b6-b19b-3e8cd112c205"};
  // The two false rows each change one half of the pair, so the pack alone or the level alone must
  // not be enough.
  struct Case {
    Uuid pack, level;
    bool bRewarded;
  };
  const Case arrCases[] = {{ProgressionManager::kFirstPackId, ProgressionManager::kRewardLevelId, true},
                           {ProgressionManager::kFirstPackId, kLevel, false},
                           {kPack, ProgressionManager::kRewardLevelId, false}};
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.level.toString());
    // The list is shared by the cases; without this the second would still hold the six items of
    // the first.
    vecUnlocked.clear();
    ProgressionManager progression(progressFolder().string());
    progression.setCurrentPack(c.pack);
    progression.levelCompleted(c.level, 10.0, "");
    EXPECT_EQ(vecUnlocked, c.bRewarded ? vecRewards : std::vector<std::string>{});
    EXPECT_TRUE(progression.isLevelCompleted(c.pack, c.level)) << "recorded whether rewarded or not";
  }
  ProgressionManager::setUnlockItemHook(nullptr);
  vecUnlocked.clear();
  ProgressionManager progression(progressFolder().string());
  progression.setCurrentPack(ProgressionManager::kFirstPackId);
  progression.levelCompleted(ProgressionManager::kRewardLevelId, 10.0, "");
  EXPECT_TRUE(vecUnlocked.empty());
}

TEST_F(ProgressionTest, TheOlderSingleFileBecomesTheFirstPacksProgressOnce) {
  const std::string sFirst = ProgressionManager::kFirstPackId.toString();
  struct Case {
    int iEntries;
    int iConverted;
  };
  // At most 40 old entries are converted: of 45 the last five are dropped, while a shorter list is
  // taken whole.
  for (const Case& c : {Case{45, 40}, Case{3, 3}}) {
    SCOPED_TRACE(c.iEntries);
    TempDir user;
    Json::Value legacy(Json::objectValue);
    // The old format has no level ids, only places in a list. Entry i gets the time 10 + i, so a
    // time found later tells which entry it came from.
    for (int i = 0; i < c.iEntries; ++i)
      legacy[sFirst].append(parse("{\"time\": " + std::to_string(10 + i) + "}"));
    writeFile(user / "progress.json", Json::writeString(Json::StreamWriterBuilder(), legacy));
    ProgressionManager progression((user / "Progress").string());
    progression.migrateLegacyProgress(user.str());
    EXPECT_FALSE(fs::exists(user / "progress.json")) << "the old file goes once converted";
    EXPECT_EQ(progression.getCompletedCount(ProgressionManager::kFirstPackId), uint32_t(c.iConverted));
    // Entry 0 belongs to this level, hence 10. The level checked next takes entry 2, hence 12,
    // which is the last entry in the short case.
    EXPECT_EQ(progression.getLevelTime(ProgressionManager::kFirstPackId,
                                       Uuid::fromString("f5c38cff-7531-4c60-bb39-76b704276800")),
              10.0);
    EXPECT_EQ(progression.getLevelTime(ProgressionManager::kFirstPackId,
                                       Uuid::fromString("a0a70432-9c39-4aec-b575-1af9c442cf0f")),
              12.0);
  }

  // With the new file already there the old one stays as it is.
  TempDir user;
  writeFile(user / "progress.json", "{\"" + sFirst + "\": [{\"time\": 1}]}");
  // Even an empty object counts as the new file. The count of 0 below shows that the old time was
  // not merged into it.
  writeFile(user / "Progress" / (sFirst + ".json"), "{}");
  ProgressionManager progression((user / "Progress").string());
  progression.migrateLegacyProgress(user.str());
  EXPECT_TRUE(fs::exists(user / "progress.json"));
  EXPECT_EQ(progression.getCompletedCount(ProgressionManager::kFirstPackId), 0u);
}

} // namespace

} // namespace progression_manager_test
