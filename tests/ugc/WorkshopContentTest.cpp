// The local workshop: a mod placed in the folder joins the content list, a game's content list
// is checked with its dependencies (a missing one refused with the message naming it and what
// needs it), requests end once everything is there, publishing copies an item with its
// description over several updates, and nothing read from the folder leads outside it.
#include "core/io/DirectoryManager.h"
#include "gui/PopUpManager.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sstream>
#include <string>
#include <vector>

namespace workshop_content_test {

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& sText) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << sText;
}

constexpr const char* kModA = "6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a01";
constexpr const char* kModB = "0c3e6b52-21f5-4b8f-8f0e-5d2f8f3b9a02";
constexpr const char* kLib = "9d2a4c11-5e6f-4a7b-8c9d-0e1f2a3b4c03";
constexpr const char* kGone = "1a2b3c4d-5e6f-4071-8293-a4b5c6d7e804";

std::string description(const std::string& sName, const std::string& sLocalId,
                        const std::string& sDependencies) {
  return "{ \"name\": \"" + sName + "\", \"type\": 2, \"version\": 1, \"localId\": \"" + sLocalId +
         "\", \"dependencies\": [" + sDependencies + "] }";
}

std::string dependency(uint64_t uFileId, const std::string& sLocalId) {
  return "{ \"fileId\": " + std::to_string(uFileId) + ", \"localId\": \"" + sLocalId + "\" }";
}

UgcIdPair pair(uint64_t uFileId, const char* szLocalId) {
  UgcIdPair result;
  result.m_uFileId = uFileId;
  result.m_localId = Uuid::fromString(szLocalId);
  return result;
}

class WorkshopContentTest : public testing::Test {
protected:
  fs::path workshopItem(uint64_t uFileId, const std::string& sDescription) {
    const fs::path path = workshop() / std::to_string(uFileId);
    writeFile(path / "description.json", sDescription);
    return path;
  }
  fs::path workshop() const { return m_dir / "Workshop"; }
  void start(const std::string& sCacheFile = "") {
    m_pUgc = std::make_unique<UgcManager>(sCacheFile, "");
    m_pWorkshop = std::make_unique<SteamWorkshopManager>(workshop().string());
    m_pWorkshop->init(*m_pUgc);
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_dir;
  std::unique_ptr<UgcManager> m_pUgc;
  std::unique_ptr<SteamWorkshopManager> m_pWorkshop;
};

TEST_F(WorkshopContentTest, AModInTheFolderJoinsTheContentListWithItsDependencies) {
  workshopItem(11, description("Mod A", kModA, dependency(13, kLib)));
  workshopItem(13, description("Library", kLib, ""));
  start();
  const std::shared_ptr<UgcBase> pMod = m_pUgc->getContent(pair(11, kModA));
  ASSERT_NE(pMod, nullptr);
  EXPECT_EQ(pMod->m_sName, "Mod A");
  ASSERT_EQ(pMod->getDependencies().size(), 1u);
  EXPECT_EQ(pMod->getDependencies()[0].m_uFileId, 13u);
  EXPECT_EQ(pMod->getDependencies()[0].m_localId, Uuid::fromString(kLib));
  // Its key resolves into its folder: its scripts and data load from there.
  EXPECT_TRUE(DirectoryManager::pathExists(pMod->m_sDirectoryKey + "/description.json"));

  std::vector<UgcIdPair> vecIds = {pair(11, kModA)};
  float fProgress = 0.0f;
  EXPECT_EQ(m_pWorkshop->checkContents(vecIds, &fProgress), SteamWorkshopManager::AllInstalled);
  ASSERT_EQ(vecIds.size(), 2u) << "the list grows by the dependency";
  EXPECT_EQ(vecIds[1].m_uFileId, 13u);
  EXPECT_FLOAT_EQ(fProgress, 1.0f);

  std::vector<UgcIdPair> vecEmpty;
  EXPECT_EQ(m_pWorkshop->checkContents(vecEmpty, &fProgress), SteamWorkshopManager::AllInstalled);
  EXPECT_FLOAT_EQ(fProgress, 1.0f);
}

TEST_F(WorkshopContentTest, AMissingDependencyRefusesTheListWithTheMessageNamingItAndWhatNeedsIt) {
  struct Case {
    const char* szName;
    std::string sDependency;
    int32_t iResult;
    std::string sMessage;
  } cases[] = {
      {"never published", dependency(0, kGone), SteamWorkshopManager::MissingUnpublished,
       std::string("#{UGC_UNPUBLISHED_DEPENDENCY}: ") + kGone + ".\n#{UGC_AFFECTED_ITEMS}:\nMod A, Mod B"},
      {"not in the folder", dependency(77, kGone), SteamWorkshopManager::MissingPublished,
       "#{UGC_CANNOT_FIND_FILE_ID} 77.\n#{UGC_AFFECTED_ITEMS}:\nMod A, Mod B"},
  };
  uint64_t uBase = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    m_pWorkshop.reset();
    m_pUgc.reset();
    fs::remove_all(workshop());
    workshopItem(uBase + 1, description("Mod A", kModA, c.sDependency));
    workshopItem(uBase + 2, description("Mod B", kModB, c.sDependency));
    start();
    std::vector<UgcIdPair> vecIds = {pair(uBase + 1, kModA), pair(uBase + 2, kModB)};
    float fProgress = 0.0f;
    const size_t uErrors = m_log.errorCount();
    EXPECT_EQ(m_pWorkshop->checkContents(vecIds, &fProgress), c.iResult);
    EXPECT_FLOAT_EQ(fProgress, 2.0f / 3.0f);
    EXPECT_EQ(m_log.errorCount(), uErrors + 1);
    EXPECT_EQ(m_log.count(c.sMessage), 1u) << m_log.all();
    // A request of the same list ends without its completion.
    bool bDone = false;
    m_pWorkshop->downloadContents(
        {pair(uBase + 1, kModA)}, [&] { bDone = true; }, true);
    m_pWorkshop->update(0.0f);
    EXPECT_FALSE(bDone);
    EXPECT_EQ(m_pWorkshop->getContentRequestCount(), 0u);
    uBase += 100;
  }
  // A name the registry knows is named instead of the id.
  workshopItem(900, description("Gone mod", kGone, ""));
  m_pWorkshop->update(10.0f);
  m_pUgc->removeContent(Uuid::fromString(kGone));
  fs::remove_all(workshop() / "900");
  std::vector<UgcIdPair> vecIds = {pair(900, kGone)};
  EXPECT_EQ(m_pWorkshop->checkContents(vecIds, nullptr), SteamWorkshopManager::MissingPublished);
  EXPECT_EQ(m_log.count("#{UGC_CANNOT_FIND} Gone mod"), 1u) << m_log.all();
}

// The registry's cache file keeps the names of the contents it has seen: in a later run a
// dependency that has gone since is named, not given by its number.
TEST_F(WorkshopContentTest, AMissingDependencySeenInAnEarlierRunIsNamed) {
  const std::string sCache = (m_dir / "ugccache.json").string();
  workshopItem(900, description("Gone mod", kGone, ""));
  start(sCache);
  ASSERT_NE(m_pUgc->getContentByLocalId(Uuid::fromString(kGone)), nullptr);
  ASSERT_TRUE(m_pUgc->saveCache());
  m_pWorkshop.reset();
  m_pUgc.reset();
  fs::remove_all(workshop() / "900");
  workshopItem(101, description("Mod A", kModA, dependency(900, kGone)));
  start(sCache);
  EXPECT_EQ(m_pUgc->getContentByLocalId(Uuid::fromString(kGone)), nullptr);
  EXPECT_EQ(m_pUgc->getCachedName(Uuid::fromString(kGone)), "Gone mod");
  std::vector<UgcIdPair> vecIds = {pair(101, kModA)};
  EXPECT_EQ(m_pWorkshop->checkContents(vecIds, nullptr), SteamWorkshopManager::MissingPublished);
  EXPECT_EQ(m_log.count("#{UGC_CANNOT_FIND} Gone mod"), 1u) << m_log.all();
  // And the run that did not see it keeps its name for the next.
  ASSERT_TRUE(m_pUgc->saveCache());
  Json::Value saved;
  ASSERT_TRUE(Json::Reader().parse(readAll(sCache), saved));
  EXPECT_EQ(saved[kGone]["name"].asString(), "Gone mod") << saved.toStyledString();
}

TEST_F(WorkshopContentTest, AnItemTheFolderHoldsIsAskedForAndARecursiveRequestEndsOnceItIsInstalled) {
  workshopItem(21, description("Mod A", kModA, dependency(23, kLib)));
  start();
  // The dependency arrives in the folder after the scan: the check asks for it and waits.
  workshopItem(23, description("Library", kLib, ""));
  std::vector<UgcIdPair> vecIds = {pair(21, kModA)};
  float fProgress = 0.0f;
  EXPECT_EQ(m_pWorkshop->checkContents(vecIds, &fProgress), SteamWorkshopManager::Pending);
  EXPECT_FLOAT_EQ(fProgress, 0.5f);
  EXPECT_TRUE(m_pWorkshop->isQueuedForDownload(23));
  int iDone = 0;
  m_pWorkshop->downloadContents(
      {pair(21, kModA)}, [&] { ++iDone; }, true);
  m_pWorkshop->update(0.0f);
  EXPECT_EQ(iDone, 1);
  EXPECT_NE(m_pUgc->getContent(pair(23, kLib)), nullptr);
  EXPECT_EQ(m_pWorkshop->getContentRequestCount(), 0u);
}

TEST_F(WorkshopContentTest, PublishingCopiesTheItemWithItsDescriptionOverSeveralUpdates) {
  const fs::path own = m_dir / "Mods" / "MyMod";
  writeFile(own / "description.json", description("My mod", kModA, ""));
  for (int i = 0; i < 20; ++i)
    writeFile(own / "Scripts" / ("part" + std::to_string(i) + ".lua"), std::string(100, 'x'));
  start();
  const std::shared_ptr<UgcBase> pOwn = m_pUgc->addContentItem(own.string(), 0);
  ASSERT_NE(pOwn, nullptr);
  const uint64_t uFileId = m_pWorkshop->publishItem(*pOwn, "Adds a part");
  ASSERT_NE(uFileId, 0u);
  // Its description is read and its files are listed before the first of them is copied.
  for (int i = 0; i < 3; ++i)
    m_pWorkshop->update(0.0f);
  const SteamWorkshopManager::DownloadState halfway = m_pWorkshop->getPublishState(uFileId);
  EXPECT_EQ(halfway.uCode, SteamWorkshopManager::Downloading);
  EXPECT_GT(halfway.fPercent, 0.0f);
  EXPECT_LT(halfway.fPercent, 100.0f);
  for (int i = 0; i < 5; ++i)
    m_pWorkshop->update(0.0f);
  EXPECT_EQ(m_pWorkshop->getPublishState(uFileId).uCode, SteamWorkshopManager::Complete);
  const fs::path published = workshop() / std::to_string(uFileId);
  EXPECT_EQ(readAll(published / "Scripts" / "part19.lua"), std::string(100, 'x'));
  Json::Value root;
  std::istringstream(readAll(published / "description.json")) >> root;
  EXPECT_EQ(root["description"].asString(), "Adds a part");
  EXPECT_EQ(root["fileId"].asUInt64(), uFileId);
  EXPECT_EQ(root["localId"].asString(), kModA);
  std::istringstream(readAll(own / "description.json")) >> root;
  EXPECT_EQ(root["fileId"].asUInt64(), uFileId) << "the published content knows its item";
  EXPECT_EQ(pOwn->m_idPair.m_uFileId, uFileId) << "at once, not only after the next start";
  EXPECT_TRUE(m_pWorkshop->isOwnItem(uFileId));
  // Subscribing on a machine without the original installs the copy.
  m_pUgc->removeContent(Uuid::fromString(kModA));
  EXPECT_TRUE(m_pWorkshop->subscribeItem(uFileId));
  EXPECT_NE(m_pUgc->getContent(pair(uFileId, kModA)), nullptr);
}

// An update copies the content over its own item (same id, files it no longer holds gone); the
// browse list names the folder's items of one content type.
TEST_F(WorkshopContentTest, AnUpdateReplacesTheItemsFilesAndTheBrowserListsItemsOfOneType) {
  const fs::path own = m_dir / "Mods" / "MyMod";
  writeFile(own / "description.json", description("My mod", kModA, ""));
  writeFile(own / "old.lua", "old");
  workshopItem(7, description("Library", kLib, ""));
  start();
  const std::shared_ptr<UgcBase> pOwn = m_pUgc->addContentItem(own.string(), 0);
  ASSERT_NE(pOwn, nullptr);
  const uint64_t uFileId = m_pWorkshop->publishItem(*pOwn, "First");
  ASSERT_EQ(uFileId, 8u);
  EXPECT_EQ(m_pWorkshop->publishItem(*pOwn, "Again", uFileId), 0u) << "not while its copy runs";
  for (int i = 0; i < 5; ++i)
    m_pWorkshop->update(0.0f);
  fs::remove(own / "old.lua");
  writeFile(own / "new.lua", "new");
  EXPECT_EQ(m_pWorkshop->publishItem(*pOwn, "Second", uFileId), uFileId);
  for (int i = 0; i < 5; ++i)
    m_pWorkshop->update(0.0f);
  EXPECT_EQ(m_pWorkshop->getPublishState(uFileId).uCode, SteamWorkshopManager::Complete);
  const fs::path published = workshop() / std::to_string(uFileId);
  EXPECT_FALSE(fs::exists(published / "old.lua"));
  EXPECT_EQ(readAll(published / "new.lua"), "new");
  Json::Value root;
  std::istringstream(readAll(published / "description.json")) >> root;
  EXPECT_EQ(root["description"].asString(), "Second");

  const auto vecBrowsed = m_pWorkshop->browseItems(UgcBase::kindText(root["type"].asUInt()));
  ASSERT_EQ(vecBrowsed.size(), 2u);
  EXPECT_EQ(vecBrowsed[0].uFileId, 7u);
  EXPECT_EQ(vecBrowsed[0].sName, "Library");
  EXPECT_TRUE(vecBrowsed[0].bInstalled);
  EXPECT_EQ(vecBrowsed[1].uFileId, uFileId);
  EXPECT_TRUE(m_pWorkshop->browseItems("Challenge Pack").empty());
}

// Unsubscribing takes an item out of the content list and keeps it out in later runs; a game that
// needs it still gets it, for that game only; subscribing again brings it back.
TEST_F(WorkshopContentTest, AnUnsubscribedItemStaysOutOfTheListAcrossRunsButAGameThatNeedsItGetsIt) {
  workshopItem(11, description("Mod A", kModA, ""));
  workshopItem(12, description("Mod B", kModB, ""));
  start();
  ASSERT_NE(m_pUgc->getContent(pair(12, kModB)), nullptr);
  EXPECT_TRUE(m_pWorkshop->isSubscribed(12));
  EXPECT_TRUE(m_pWorkshop->unsubscribeItem(12));
  EXPECT_FALSE(m_pWorkshop->unsubscribeItem(99)) << "the folder has no such item";
  EXPECT_EQ(m_pUgc->getContent(pair(12, kModB)), nullptr);
  EXPECT_FALSE(m_pWorkshop->isSubscribed(12));
  m_pWorkshop->update(5.0f);
  EXPECT_EQ(m_pUgc->getContent(pair(12, kModB)), nullptr) << "the scan does not take it up again";

  // A later run: only the subscribed item is installed; the browser still lists both.
  m_pWorkshop.reset();
  start();
  EXPECT_NE(m_pUgc->getContent(pair(11, kModA)), nullptr);
  EXPECT_EQ(m_pUgc->getContent(pair(12, kModB)), nullptr);
  const auto vecBrowsed = m_pWorkshop->browseItems("Blocks and Parts");
  ASSERT_EQ(vecBrowsed.size(), 2u);
  EXPECT_TRUE(vecBrowsed[0].bSubscribed);
  EXPECT_FALSE(vecBrowsed[1].bSubscribed);
  EXPECT_FALSE(vecBrowsed[1].bInstalled);

  // A save that names it does not bring it back: only a game's check does.
  m_pWorkshop->queueDownload(12);
  m_pWorkshop->update(0.0f);
  EXPECT_EQ(m_pUgc->getContent(pair(12, kModB)), nullptr);
  EXPECT_TRUE(m_pWorkshop->getDownloadQueue().empty());
  // A game that uses it: asked for, installed by the next update, gone again at the game's end.
  std::vector<UgcIdPair> vecIds = {pair(12, kModB)};
  EXPECT_EQ(m_pWorkshop->checkContents(vecIds, nullptr), SteamWorkshopManager::Pending);
  m_pWorkshop->update(0.0f);
  EXPECT_EQ(m_pWorkshop->checkContents(vecIds, nullptr), SteamWorkshopManager::AllInstalled);
  m_pWorkshop->useItems({12});
  m_pWorkshop->releaseItemsInUse();
  m_pWorkshop->update(5.0f);
  EXPECT_EQ(m_pUgc->getContent(pair(12, kModB)), nullptr);

  EXPECT_TRUE(m_pWorkshop->subscribeItem(12));
  EXPECT_NE(m_pUgc->getContent(pair(12, kModB)), nullptr);
  m_pWorkshop.reset();
  start();
  EXPECT_NE(m_pUgc->getContent(pair(12, kModB)), nullptr) << "subscribed again in the next run";
  EXPECT_TRUE(m_log.errors().empty()) << m_log.errors().front();
}

// An item unsubscribed from while a game uses it stays until that game ends.
TEST_F(WorkshopContentTest, AnItemInUseLeavesAtTheGamesEndWhenUnsubscribedFrom) {
  workshopItem(12, description("Mod B", kModB, ""));
  start();
  m_pWorkshop->useItems({12});
  EXPECT_TRUE(m_pWorkshop->unsubscribeItem(12));
  EXPECT_NE(m_pUgc->getContent(pair(12, kModB)), nullptr);
  m_pWorkshop->releaseItemsInUse();
  m_pWorkshop->update(5.0f);
  EXPECT_EQ(m_pUgc->getContent(pair(12, kModB)), nullptr);
}

// A subscriptions file that does not read is named, every item counts as subscribed, and the file
// is never written over.
TEST_F(WorkshopContentTest, MalformedSubscriptionsAreRefusedAndNeverOverwritten) {
  workshopItem(12, description("Mod B", kModB, ""));
  for (const char* szFile :
       {"{ broken", "[12]", "{\"unsubscribed\": [12, \"x\"]}", "{\"unsubscribed\": 12}"}) {
    SCOPED_TRACE(szFile);
    writeFile(workshop() / "subscriptions.json", szFile);
    m_log.clear();
    m_pWorkshop.reset();
    start();
    EXPECT_NE(m_pUgc->getContent(pair(12, kModB)), nullptr);
    EXPECT_EQ(m_log.count("Workshop subscriptions '"), 1u) << m_log.all();
    EXPECT_TRUE(m_pWorkshop->unsubscribeItem(12));
    EXPECT_EQ(readAll(workshop() / "subscriptions.json"), szFile);
  }
}

// The browser, one pop-up per item: Yes changes the item's subscription and shows it again, No
// shows the next item, and after the last nothing more is shown.
TEST_F(WorkshopContentTest, TheBrowserSubscribesAndUnsubscribesItemByItem) {
  class Answers : public PopUpManager {
  public:
    void postMessage(const std::string&, const std::string& sMessage, bool, Action) override {
      vecShown.push_back(sMessage);
    }
    void postYesNoCancel(const std::string&, const std::string& sMessage, Action onYes,
                         Action onNo) override {
      vecShown.push_back(sMessage);
      fnYes = std::move(onYes);
      fnNo = std::move(onNo);
    }
    // Answers the question shown last; false when none waits.
    bool answer(bool bYes) {
      Action fnAnswer = bYes ? std::move(fnYes) : std::move(fnNo);
      fnYes = nullptr;
      fnNo = nullptr;
      if (!fnAnswer) return false;
      fnAnswer();
      return true;
    }
    std::vector<std::string> vecShown;
    Action fnYes, fnNo;
  } popUps;
  workshopItem(11, description("Mod A", kModA, ""));
  workshopItem(12, description("Mod B", kModB, ""));
  start();
  m_pWorkshop->openWorkshopBrowser("Challenge Pack");
  ASSERT_EQ(popUps.vecShown.size(), 1u);
  EXPECT_EQ(popUps.vecShown[0],
            "#{STEAM_WORKSHOP_BROWSE_EMPTY}\n\n#{STEAM_WORKSHOP_BROWSE_FOLDER} " + workshop().string());
  popUps.vecShown.clear();

  m_pWorkshop->openWorkshopBrowser("Blocks and Parts");
  ASSERT_TRUE(popUps.answer(false)); // past Mod A
  ASSERT_TRUE(popUps.answer(true));  // unsubscribes Mod B
  EXPECT_EQ(m_pUgc->getContent(pair(12, kModB)), nullptr);
  ASSERT_TRUE(popUps.answer(true)); // subscribes it again
  EXPECT_NE(m_pUgc->getContent(pair(12, kModB)), nullptr);
  ASSERT_TRUE(popUps.answer(false)); // past the last item
  EXPECT_FALSE(popUps.answer(false)) << "nothing more is shown";
  const std::vector<std::string> vecExpected = {
      "1/2  Mod A - "
      "#{STEAM_WORKSHOP_INSTALLED}\n#{STEAM_WORKSHOP_SUBSCRIBED}\n#{STEAM_WORKSHOP_ASK_UNSUBSCRIBE}",
      "2/2  Mod B - "
      "#{STEAM_WORKSHOP_INSTALLED}\n#{STEAM_WORKSHOP_SUBSCRIBED}\n#{STEAM_WORKSHOP_ASK_UNSUBSCRIBE}",
      "2/2  Mod B\n#{STEAM_WORKSHOP_NOT_SUBSCRIBED}\n#{STEAM_WORKSHOP_ASK_SUBSCRIBE}",
      "2/2  Mod B - "
      "#{STEAM_WORKSHOP_INSTALLED}\n#{STEAM_WORKSHOP_SUBSCRIBED}\n#{STEAM_WORKSHOP_ASK_UNSUBSCRIBE}",
  };
  EXPECT_EQ(popUps.vecShown, vecExpected);
}

TEST_F(WorkshopContentTest, NothingReadFromTheFolderLeadsOutsideIt) {
  const fs::path outside = m_dir / "Elsewhere";
  writeFile(outside / "secret.txt", "private");
  writeFile(outside / "Item" / "description.json", description("Outside", kModB, ""));
  // An item folder that is a link out of the workshop, and one holding such a link.
  fs::create_directories(workshop());
  fs::create_directory_symlink(outside / "Item", workshop() / "31");
  const fs::path linking = workshopItem(32, description("Linking", kModA, ""));
  fs::create_symlink(outside / "secret.txt", linking / "data.txt");
  start();
  EXPECT_EQ(m_pUgc->getContent(pair(31, kModB)), nullptr);
  EXPECT_EQ(m_pUgc->getContent(pair(32, kModA)), nullptr);
  EXPECT_EQ(m_log.count("Workshop item 31 refused: its folder leads outside"), 1u) << m_log.all();
  EXPECT_EQ(m_log.count("Workshop item 32 refused: its folder leads outside"), 1u) << m_log.all();
  EXPECT_FALSE(m_pWorkshop->subscribeItem(31));

  EXPECT_FALSE(
      SteamWorkshopManager::staysInside(workshop().string(), (workshop() / ".." / "Elsewhere").string()));
  EXPECT_FALSE(SteamWorkshopManager::staysInside(workshop().string(), outside.string()));
  EXPECT_TRUE(SteamWorkshopManager::staysInside(workshop().string(), (workshop() / "33").string()));

  // A content holding a link out of its folder is not published.
  const fs::path own = m_dir / "Mods" / "Leaky";
  writeFile(own / "description.json", description("Leaky", kLib, ""));
  fs::create_symlink(outside / "secret.txt", own / "notes.txt");
  const std::shared_ptr<UgcBase> pOwn = m_pUgc->addContentItem(own.string(), 0);
  ASSERT_NE(pOwn, nullptr);
  EXPECT_EQ(m_pWorkshop->publishItem(*pOwn, ""), 0u);
  EXPECT_EQ(m_log.count("Cannot publish 'Leaky': its folder holds a link leading outside it"), 1u);
}

// The item a content was published as is the one its description's file id names, when the folder
// holds it; it is the content's own only when that item carries the content's local id.
TEST_F(WorkshopContentTest, TheItemAContentNamesIsFoundAndIsItsOwnOnlyWithItsLocalId) {
  start();
  // Written after the scan, so that the content manager holds only the content itself.
  workshopItem(5, description("Mine", kModA, ""));
  workshopItem(6, description("Theirs", kModB, ""));
  const fs::path own = m_dir / "Mods" / "Mine";
  struct Case {
    const char* szFileId; // the description's "fileId" member as JSON, empty for none
    uint64_t uExpected;
    bool bOwn;
  };
  const std::vector<Case> vecCases = {
      {"", 0, false},   {"5", 5, true},    {"6", 6, false},     {"9", 0, false},        {"0", 0, false},
      {"-5", 0, false}, {"5.5", 0, false}, {"\"5\"", 0, false}, {"\"../6\"", 0, false}, {"1e300", 0, false},
  };
  for (const Case& c : vecCases) {
    std::string sDescription = description("Mine", kModA, "");
    if (*c.szFileId != '\0')
      sDescription.insert(sDescription.size() - 1, std::string(", \"fileId\": ") + c.szFileId + " ");
    writeFile(own / "description.json", sDescription);
    m_pUgc->removeContent(Uuid::fromString(kModA));
    const std::shared_ptr<UgcBase> pOwn = m_pUgc->addContentItem(own.string(), 0);
    ASSERT_NE(pOwn, nullptr) << c.szFileId;
    bool bOwn = true;
    EXPECT_EQ(m_pWorkshop->findPublishedItem(*pOwn, bOwn), c.uExpected) << c.szFileId;
    EXPECT_EQ(bOwn, c.bOwn) << c.szFileId;
  }
}

// A preview image given to a publication goes into the item as "preview.png"; a missing one
// refuses the publication.
TEST_F(WorkshopContentTest, APublicationsPreviewImageGoesIntoTheItemAndAMissingOneRefusesIt) {
  const fs::path own = m_dir / "Mods" / "MyMod";
  writeFile(own / "description.json", description("My mod", kModA, ""));
  writeFile(m_dir / "Temp" / "preview.png", "picture");
  start();
  const std::shared_ptr<UgcBase> pOwn = m_pUgc->addContentItem(own.string(), 0);
  ASSERT_NE(pOwn, nullptr);
  EXPECT_EQ(m_pWorkshop->publishItem(*pOwn, "", 0, (m_dir / "Temp" / "gone.png").string()), 0u);
  EXPECT_EQ(m_log.count("Cannot publish 'My mod': its preview image"), 1u) << m_log.all();
  const uint64_t uFileId = m_pWorkshop->publishItem(*pOwn, "", 0, (m_dir / "Temp" / "preview.png").string());
  ASSERT_NE(uFileId, 0u);
  for (int i = 0; i < 5; ++i)
    m_pWorkshop->update(0.0f);
  EXPECT_EQ(m_pWorkshop->getPublishState(uFileId).uCode, SteamWorkshopManager::Complete);
  EXPECT_EQ(readAll(workshop() / std::to_string(uFileId) / "preview.png"), "picture");
  bool bOwn = false;
  EXPECT_EQ(m_pWorkshop->findPublishedItem(*pOwn, bOwn), uFileId);
  EXPECT_TRUE(bOwn);
}

// A publication goes through its stages one update at a time, each seen by whoever asks between
// two updates: its description read, its files listed and copied (a few an update), the preview
// image copied when there is one, the item's description written; then it is over (status 0)
// and its state tells how it ended. The bytes count up to all of the content and the preview.
TEST_F(WorkshopContentTest, APublicationReportsEachStageItGoesThroughAndTheBytesCopied) {
  using W = SteamWorkshopManager;
  struct Case {
    const char* szName;
    int iExtraFiles; // files of 10 bytes beside the description
    bool bPreview;
    bool bMalformed; // a description that does not read
    std::vector<uint32_t> vecStatuses;
    uint32_t uEnd;
  };
  const std::vector<Case> vecCases = {
      {"small",
       0,
       false,
       false,
       {W::UpdatePreparingConfig, W::UpdatePreparingContent, W::UpdateUploadingContent,
        W::UpdateCommittingChanges},
       W::Complete},
      {"many files",
       20,
       false,
       false,
       {W::UpdatePreparingConfig, W::UpdatePreparingContent, W::UpdateUploadingContent,
        W::UpdateUploadingContent, W::UpdateUploadingContent, W::UpdateCommittingChanges},
       W::Complete},
      {"with a preview",
       0,
       true,
       false,
       {W::UpdatePreparingConfig, W::UpdatePreparingContent, W::UpdateUploadingContent,
        W::UpdateUploadingPreviewFile, W::UpdateCommittingChanges},
       W::Complete},
      {"malformed description", 0, false, true, {W::UpdatePreparingConfig}, W::Failed},
  };
  writeFile(m_dir / "Temp" / "preview.png", "picture");
  start();
  for (size_t uCase = 0; uCase < vecCases.size(); ++uCase) {
    const Case& c = vecCases[uCase];
    const fs::path own = m_dir / "Mods" / ("Own" + std::to_string(uCase));
    const std::string sGood = description("Own", kModA, "");
    writeFile(own / "description.json", sGood);
    for (int i = 0; i < c.iExtraFiles; ++i)
      writeFile(own / "Data" / ("file" + std::to_string(i) + ".txt"), std::string(10, 'x'));
    const std::shared_ptr<UgcBase> pOwn = m_pUgc->addContentItem(own.string(), 0);
    ASSERT_NE(pOwn, nullptr) << c.szName;
    if (c.bMalformed) writeFile(own / "description.json", "{ broken");
    const uint64_t uAllBytes = fs::file_size(own / "description.json") + 10u * uint64_t(c.iExtraFiles) +
                               (c.bPreview ? fs::file_size(m_dir / "Temp" / "preview.png") : 0u);
    const uint64_t uFileId =
        m_pWorkshop->publishItem(*pOwn, "", 0, c.bPreview ? (m_dir / "Temp" / "preview.png").string() : "");
    ASSERT_NE(uFileId, 0u) << c.szName;
    std::vector<uint32_t> vecSeen;
    uint64_t uDone = 0, uTotal = 0, uLastDone = 0;
    for (int i = 0; i < 20; ++i) {
      const uint32_t uStatus = m_pWorkshop->getItemUpdateProgress(uFileId, uDone, uTotal);
      if (uStatus == W::UpdateInvalid) break;
      vecSeen.push_back(uStatus);
      EXPECT_GE(uDone, uLastDone) << c.szName;
      uLastDone = uDone;
      if (uStatus == W::UpdateCommittingChanges) {
        EXPECT_EQ(uTotal, uAllBytes) << c.szName;
        EXPECT_EQ(uDone, uAllBytes) << c.szName;
      }
      m_pWorkshop->update(0.0f);
    }
    EXPECT_EQ(vecSeen, c.vecStatuses) << c.szName;
    EXPECT_EQ(m_pWorkshop->getPublishState(uFileId).uCode, c.uEnd) << c.szName;
    EXPECT_EQ(fs::exists(workshop() / std::to_string(uFileId) / "description.json"), c.uEnd == W::Complete)
        << c.szName;
    m_pUgc->removeContent(pOwn->getLocalId());
  }
  uint64_t uDone = 0, uTotal = 0;
  EXPECT_EQ(m_pWorkshop->getItemUpdateProgress(999, uDone, uTotal), W::UpdateInvalid) << "never published";
}

} // namespace

} // namespace workshop_content_test
