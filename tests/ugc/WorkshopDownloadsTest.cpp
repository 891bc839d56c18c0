// The workshop through its content service: a subscribed item is downloaded with a progress
// pop-up and loads from its own install folder, a changed publication is downloaded again, a
// content request downloads a content and its dependency, failures are reported once and end the
// check, and finished downloads leave in the order they were started; subscribing installs an item,
// unsubscribing takes its content, record and copy away (at the game's end when the game uses it,
// its listeners told), and an item its owner deletes unpublishes the player's own content.
#include "core/io/DirectoryManager.h"
#include "gui/PopUpManager.h"
#include "platform/steam/SteamUgc.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/ThreadGate.h"

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace workshop_downloads_test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kModA = "6f1b1f0e-8d47-4f4e-9a36-3b2b1c7f0a01";
constexpr const char* kModB = "0c3e6b52-21f5-4b8f-8f0e-5d2f8f3b9a02";
constexpr const char* kLib = "9d2a4c11-5e6f-4a7b-8c9d-0e1f2a3b4c03";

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

// Keeps what was posted; the loading bars' polls are run by the test, as the pop-up would.
class RecordedPopUps : public PopUpManager {
public:
  void postMessage(const std::string& sTitle, const std::string& sMessage, bool, Action) override {
    vecMessages.push_back(sTitle + "|" + sMessage);
  }
  void postLoadingBar(const std::string& sTitle, const std::string& sMessage, Progress progress) override {
    vecBars.push_back(Bar{sTitle, sMessage, std::move(progress), true});
  }
  struct Bar {
    std::string sTitle;
    std::string sMessage;
    Progress poll;
    bool bShown;
  };
  // Polls every bar still shown; a bar whose poll says false closes.
  void pollAll() {
    for (Bar& bar : vecBars)
      if (bar.bShown) {
        uint64_t uTotal = 0, uDone = 0;
        std::string sText;
        bar.bShown = bar.poll(uTotal, uDone, sText);
      }
  }
  std::vector<std::string> vecMessages;
  std::vector<Bar> vecBars;
};

class WorkshopDownloadsTest : public testing::Test {
public: // the failure cases publish through the fixture
  fs::path workshop() const { return m_dir / "Workshop"; }
  fs::path installRoot() const { return m_dir / "WorkshopContent"; }
  fs::path publish(uint64_t uFileId, const std::string& sDescription, size_t uDataBytes = 16) {
    const fs::path path = workshop() / std::to_string(uFileId);
    writeTreeFile(path / "description.json", sDescription);
    writeTreeFile(path / "Scripts" / "data.bin", std::string(uDataBytes, 'x'));
    return path;
  }
  void start() {
    m_pService = std::make_unique<SteamUgc>(workshop().string(), installRoot().string(), 2);
    m_pUgc = std::make_unique<UgcManager>("", "");
    m_pWorkshop = std::make_unique<SteamWorkshopManager>(workshop().string());
    m_pWorkshop->init(*m_pUgc, m_pService.get());
  }
  // One frame: the service's notifications, the manager's update (fDt 0: no rescan), the pop-ups' polls.
  void frame(float fDt = 0.0f) {
    m_pService->runCallbacks();
    m_pWorkshop->update(fDt);
    m_popUps.pollAll();
  }
  // Frames until the predicate holds (at most 20 s).
  bool frames(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  DirectoryManager m_directories;
  TempDir m_dir;
  RecordedPopUps m_popUps;
  std::unique_ptr<UgcManager> m_pUgc;
  std::unique_ptr<SteamWorkshopManager> m_pWorkshop;
  std::unique_ptr<SteamUgc> m_pService;
};

TEST_F(WorkshopDownloadsTest, ASubscribedItemIsCopiedLoadsFromItsInstallFolderAndFollowsItsPublication) {
  const fs::path item = publish(11, description("Mod A", kModA, ""), 3 * SteamUgc::kChunkBytes);
  start();
  EXPECT_EQ(m_pUgc->getContent(pair(11, kModA)), nullptr) << "nothing is used before its copy is made";
  ASSERT_TRUE(frames([&] { return m_pUgc->getContent(pair(11, kModA)) != nullptr; })) << m_log.all();
  const std::shared_ptr<UgcBase> pMod = m_pUgc->getContent(pair(11, kModA));
  EXPECT_EQ(fs::path(pMod->m_sFolderPath), installRoot() / "11");
  EXPECT_EQ(fs::file_size(installRoot() / "11" / "Scripts" / "data.bin"), 3 * SteamUgc::kChunkBytes);
  ASSERT_EQ(m_popUps.vecBars.size(), 1u);
  EXPECT_EQ(m_popUps.vecBars[0].sTitle, "#{STEAM_WORKSHOP_DOWNLOADING}");
  EXPECT_EQ(m_popUps.vecBars[0].sMessage, "Mod A");
  EXPECT_TRUE(m_log.contains("Started download: Mod A"));
  ASSERT_TRUE(frames([&] { return m_pWorkshop->getDownloads().empty(); }));
  EXPECT_FALSE(m_popUps.vecBars[0].bShown);
  EXPECT_TRUE(m_popUps.vecMessages.empty()) << m_popUps.vecMessages.front();
  EXPECT_EQ(m_pWorkshop->getDetailsCache().at(11).iResult, 1);

  // A rescan without a change downloads nothing.
  frame(10.0f);
  EXPECT_EQ(m_popUps.vecBars.size(), 1u);

  // A new publication: the rescan sees it, downloads it and the content is read from the new copy.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  writeTreeFile(item / "description.json", description("Mod A, second edition", kModA, ""));
  frame(10.0f);
  ASSERT_TRUE(frames([&] {
    const std::shared_ptr<UgcBase> pNow = m_pUgc->getContent(pair(11, kModA));
    return pNow != nullptr && pNow->m_sName == "Mod A, second edition";
  })) << m_log.all();
  EXPECT_EQ(m_popUps.vecBars.size(), 2u);
  EXPECT_EQ(m_pService->getItemState(11), SteamUgc::ItemState_Subscribed | SteamUgc::ItemState_Installed);

  // An item that appears in the folder later is found by the rescan.
  publish(12, description("Mod B", kModB, ""));
  frame(10.0f);
  ASSERT_TRUE(frames([&] { return m_pUgc->getContent(pair(12, kModB)) != nullptr; })) << m_log.all();
}

// What the menu's start does: an installed item published anew is downloaded again at once,
// without waiting for a rescan; a current one is left as it is.
TEST_F(WorkshopDownloadsTest, AnOutdatedInstalledItemIsUpdatedWithoutARescan) {
  const fs::path item = publish(13, description("Mod A", kModA, ""));
  publish(14, description("Mod B", kModB, ""));
  start();
  ASSERT_TRUE(frames([&] {
    return m_pUgc->getContent(pair(13, kModA)) != nullptr && m_pUgc->getContent(pair(14, kModB)) != nullptr &&
           m_pWorkshop->getDownloads().empty();
  })) << m_log.all();
  EXPECT_EQ(m_pWorkshop->updateOutdatedItems(), 0u) << "both copies are current";
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  writeTreeFile(item / "description.json", description("Mod A, second edition", kModA, ""));
  ASSERT_NE(m_pService->getItemState(13) & SteamUgc::ItemState_NeedsUpdate, 0u);
  EXPECT_EQ(m_pWorkshop->updateOutdatedItems(), 1u);
  ASSERT_TRUE(frames([&] {
    const std::shared_ptr<UgcBase> pNow = m_pUgc->getContent(pair(13, kModA));
    return pNow != nullptr && pNow->m_sName == "Mod A, second edition";
  })) << m_log.all();
  EXPECT_EQ(m_pService->getItemState(13), SteamUgc::ItemState_Subscribed | SteamUgc::ItemState_Installed);
}

TEST_F(WorkshopDownloadsTest, TheUsersOwnPublicationIsNotDownloadedOverItsContent) {
  // A mod of the user's own, published as item 51: both folders hold one local id.
  const std::string sOwn = description("Own mod", kModB, "");
  writeTreeFile(m_dir / "Mods" / "own" / "description.json", sOwn);
  publish(51, sOwn);
  m_pService = std::make_unique<SteamUgc>(workshop().string(), installRoot().string(), 2);
  m_pUgc = std::make_unique<UgcManager>("", "");
  m_pUgc->registerContentFolder((m_dir / "Mods").string());
  m_pWorkshop = std::make_unique<SteamWorkshopManager>(workshop().string());
  m_pWorkshop->init(*m_pUgc, m_pService.get());
  for (int i = 0; i < 5; ++i)
    frame(10.0f);
  EXPECT_FALSE(m_log.contains("Started download")) << m_log.all();
  EXPECT_FALSE(fs::exists(installRoot() / "51"));
  EXPECT_EQ(fs::path(m_pUgc->getContentByLocalId(Uuid::fromString(kModB))->m_sFolderPath),
            m_dir / "Mods" / "own");
}

TEST_F(WorkshopDownloadsTest, AContentRequestDownloadsTheContentAndItsDependency) {
  start();
  // Published after the start-up's scan, with no rescan: only the request brings them.
  publish(21, description("Mod A", kModA, dependency(23, kLib)));
  publish(23, description("Library", kLib, ""));
  int iDone = 0;
  m_pWorkshop->downloadContents(
      {pair(21, kModA)}, [&] { ++iDone; }, true);
  ASSERT_TRUE(frames([&] { return iDone != 0; })) << m_log.all();
  EXPECT_EQ(iDone, 1);
  EXPECT_EQ(m_pWorkshop->getContentRequestCount(), 0u);
  for (const auto& [uFileId, szLocalId] : {std::pair{21, kModA}, std::pair{23, kLib}}) {
    const std::shared_ptr<UgcBase> pContent = m_pUgc->getContent(pair(uFileId, szLocalId));
    ASSERT_NE(pContent, nullptr) << uFileId;
    EXPECT_EQ(fs::path(pContent->m_sFolderPath), installRoot() / std::to_string(uFileId));
  }
  EXPECT_EQ(m_popUps.vecBars.size(), 2u);
  std::vector<UgcIdPair> vecIds = {pair(21, kModA)};
  float fProgress = 0.0f;
  EXPECT_EQ(m_pWorkshop->checkContents(vecIds, &fProgress), SteamWorkshopManager::AllInstalled);
  EXPECT_FLOAT_EQ(fProgress, 1.0f);
  EXPECT_EQ(vecIds.size(), 2u);
}

// A failed download is reported once with its reason, the check then names the content that cannot
// be had, and the rescan does not start the same download again.
TEST_F(WorkshopDownloadsTest, AFailedDownloadIsReportedOnceAndEndsTheCheck) {
  struct Case {
    const char* szName;
    uint64_t uDependency;
    std::function<void(WorkshopDownloadsTest&)> publishDependency;
    std::string sFailure;
    std::string sMissing;
  };
  const Case cases[] = {
      {"not published (nothing to download: the check alone names it)", 77, nullptr, "",
       "ERROR_MESSAGE|#{UGC_CANNOT_FIND_FILE_ID} 77.\n#{UGC_AFFECTED_ITEMS}:\nMod B"},
      {"holding a link out of its folder", 78,
       [](WorkshopDownloadsTest& test) {
         const fs::path item = test.publish(78, description("Library", kLib, ""));
         writeTreeFile(test.m_dir / "private.txt", "not for sharing");
         fs::create_symlink(test.m_dir / "private.txt", item / "Scripts" / "private.txt");
       },
       "ERROR_MESSAGE|#{STEAM_WORKSHOP_FAILED_DOWNLOAD}:\nLibrary\n#{STEAM_WORKSHOP_FAILED_REASON}: "
       "#{STEAM_WORKSHOP_FAILED_REASON_ACCESS_DENIED}",
       "ERROR_MESSAGE|#{UGC_CANNOT_FIND_FILE_ID} 78.\n#{UGC_AFFECTED_ITEMS}:\nMod B"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.szName);
    m_pWorkshop.reset();
    m_pUgc.reset();
    m_pService.reset();
    fs::remove_all(workshop());
    fs::remove_all(installRoot());
    m_popUps.vecMessages.clear();
    m_popUps.vecBars.clear();
    publish(31, description("Mod B", kModB, dependency(test.uDependency, kLib)));
    if (test.publishDependency) test.publishDependency(*this);
    start();
    ASSERT_TRUE(frames([&] { return m_pUgc->getContent(pair(31, kModB)) != nullptr; }));
    std::vector<UgcIdPair> vecIds = {pair(31, kModB)};
    int32_t iResult = SteamWorkshopManager::Pending;
    ASSERT_TRUE(frames([&] {
      vecIds = {pair(31, kModB)};
      iResult = m_pWorkshop->checkContents(vecIds, nullptr);
      return iResult != SteamWorkshopManager::Pending;
    })) << m_log.all();
    EXPECT_EQ(iResult, SteamWorkshopManager::MissingPublished);
    std::vector<std::string> vecExpected = {test.sMissing};
    if (!test.sFailure.empty()) vecExpected.insert(vecExpected.begin(), test.sFailure);
    EXPECT_EQ(m_popUps.vecMessages, vecExpected) << m_log.all();
    EXPECT_FALSE(fs::exists(installRoot() / std::to_string(test.uDependency)));
    ASSERT_TRUE(frames([&] { return m_pWorkshop->getDownloads().empty(); }));
    const size_t uStarted = m_log.count("Started download");
    for (int i = 0; i < 3; ++i)
      frame(10.0f);
    EXPECT_EQ(m_log.count("Started download"), uStarted)
        << "a failed item waits until its publication changes";
    EXPECT_EQ(m_popUps.vecMessages, vecExpected);
  }
}

TEST_F(WorkshopDownloadsTest, AFinishedDownloadWaitsBehindOneStartedBeforeIt) {
  start();
  publish(41, description("Mod A", kModA, ""), 3 * SteamUgc::kChunkBytes);
  publish(42, description("Mod B", kModB, ""));
  ThreadGate released;
  m_pService->setChunkHook([&](uint64_t uFileId, uint64_t) {
    if (uFileId == 41) released.wait();
  });
  ASSERT_TRUE(m_pWorkshop->subscribeItem(41));
  ASSERT_TRUE(m_pWorkshop->subscribeItem(42));
  frame();
  ASSERT_EQ(m_pWorkshop->getDownloads().size(), 2u);
  EXPECT_EQ(m_pWorkshop->getDownloads()[0]->details.uFileId, 41u);
  EXPECT_EQ(m_pWorkshop->getDownloads()[1]->details.uFileId, 42u);
  // The second arrives and its bar closes, but it leaves only after the first.
  ASSERT_TRUE(frames([&] { return m_pUgc->getContent(pair(42, kModB)) != nullptr; }));
  frame();
  EXPECT_FALSE(m_pWorkshop->getDownloads()[1]->downloading);
  EXPECT_TRUE(m_pWorkshop->getDownloads()[0]->downloading);
  EXPECT_EQ(m_pWorkshop->getDownloads().size(), 2u);
  // The first's bar shows its bytes, one more than the copy so that it is full only at the end.
  uint64_t uTotal = 0, uDone = 0;
  std::string sText;
  EXPECT_TRUE(m_pWorkshop->pollDownload(*m_pWorkshop->getDownloads()[0], uTotal, uDone, sText));
  EXPECT_EQ(uTotal, 3 * SteamUgc::kChunkBytes + fs::file_size(workshop() / "41" / "description.json") + 1);
  EXPECT_LT(uDone, uTotal);
  EXPECT_EQ(sText, "Mod A");
  released.open();
  ASSERT_TRUE(frames([&] { return m_pWorkshop->getDownloads().empty(); }));
  EXPECT_NE(m_pUgc->getContent(pair(41, kModA)), nullptr);
}

std::string subscriptionsText(const fs::path& workshop) {
  std::ifstream file(workshop / "subscriptions.json");
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST_F(WorkshopDownloadsTest, SubscribingInstallsAnItemAndUnsubscribingTakesItsContentRecordAndCopy) {
  start();
  // Published after the start-up with no rescan: only the subscription brings it.
  publish(61, description("Mod A", kModA, ""));
  ASSERT_TRUE(m_pWorkshop->subscribeItem(61));
  ASSERT_TRUE(frames([&] { return m_pUgc->getContent(pair(61, kModA)) != nullptr; })) << m_log.all();
  EXPECT_EQ(m_log.count("Subscribed to workshop item 61"), 1u);
  EXPECT_TRUE(fs::is_directory(installRoot() / "61"));
  ASSERT_TRUE(frames([&] { return m_pWorkshop->getDownloads().empty(); }));

  ASSERT_TRUE(m_pWorkshop->unsubscribeItem(61));
  frame();
  EXPECT_EQ(m_pUgc->getContent(pair(61, kModA)), nullptr);
  EXPECT_EQ(m_pWorkshop->getWorkshopItems().count(61), 0u);
  EXPECT_FALSE(fs::exists(installRoot() / "61"));
  EXPECT_FALSE(fs::exists(installRoot() / "61.stamp"));
  EXPECT_TRUE(fs::exists(workshop() / "61" / "description.json")) << "the publication stays";
  EXPECT_NE(subscriptionsText(workshop()).find("61"), std::string::npos);
  EXPECT_EQ(m_log.count("Unsubscribed from workshop item 61"), 1u);
  const size_t uStarted = m_log.count("Started download");
  for (int i = 0; i < 3; ++i)
    frame(10.0f);
  EXPECT_EQ(m_log.count("Started download"), uStarted) << "the rescan leaves an unsubscribed item";
  EXPECT_EQ(m_pUgc->getContent(pair(61, kModA)), nullptr);

  // A subscription made through the service itself is followed the same way.
  ASSERT_TRUE(m_pService->subscribeItem(61));
  ASSERT_TRUE(frames([&] { return m_pUgc->getContent(pair(61, kModA)) != nullptr; })) << m_log.all();
  EXPECT_EQ(subscriptionsText(workshop()).find("61"), std::string::npos);
}

TEST_F(WorkshopDownloadsTest, UnsubscribingWhileACopyRunsLeavesNoCopyBehind) {
  start();
  publish(62, description("Mod A", kModA, ""), 3 * SteamUgc::kChunkBytes);
  ThreadGate released;
  m_pService->setChunkHook([&](uint64_t, uint64_t) { released.wait(); });
  ASSERT_TRUE(m_pWorkshop->subscribeItem(62));
  ASSERT_TRUE(frames([&] { return !m_pWorkshop->getDownloads().empty(); }));
  ASSERT_TRUE(m_pWorkshop->unsubscribeItem(62));
  frame();
  released.open();
  ASSERT_TRUE(frames([&] { return m_pWorkshop->getDownloads().empty() && !m_pService->isBusy(); }));
  frame();
  EXPECT_EQ(m_pUgc->getContent(pair(62, kModA)), nullptr);
  EXPECT_FALSE(fs::exists(installRoot() / "62")) << m_log.all();
  EXPECT_TRUE(m_popUps.vecMessages.empty()) << m_popUps.vecMessages.front();
}

// The running game keeps an item it uses although the player unsubscribes from it; every listener
// hears each change once: the unsubscription, the subscription again, and the next unsubscription
// (then the game's end takes the item and its copy away).
TEST_F(WorkshopDownloadsTest, AnItemTheGameUsesStaysUntilItEndsAndItsListenersHearEachChangeOnce) {
  publish(63, description("Mod A", kModA, ""));
  start();
  ASSERT_TRUE(frames([&] { return m_pUgc->getContent(pair(63, kModA)) != nullptr; })) << m_log.all();
  m_pWorkshop->useItems({63});
  std::vector<uint64_t> vecFirst, vecSecond;
  const uint32_t uFirst = m_pWorkshop->addItemListener([&](uint64_t uFileId, const auto& item) {
    vecFirst.push_back(uFileId);
    EXPECT_EQ(fs::path(item.sFolder), installRoot() / "63");
  });
  const uint32_t uSecond =
      m_pWorkshop->addItemListener([&](uint64_t uFileId, const auto&) { vecSecond.push_back(uFileId); });
  EXPECT_NE(uFirst, uSecond);

  ASSERT_TRUE(m_pWorkshop->unsubscribeItem(63));
  frame();
  ASSERT_TRUE(m_pWorkshop->unsubscribeItem(63)); // told again: no new change
  frame();
  EXPECT_EQ(vecFirst, (std::vector<uint64_t>{63}));
  EXPECT_EQ(vecSecond, (std::vector<uint64_t>{63}));
  EXPECT_NE(m_pUgc->getContent(pair(63, kModA)), nullptr) << "the game keeps it";
  EXPECT_TRUE(fs::is_directory(installRoot() / "63"));

  ASSERT_TRUE(m_pWorkshop->subscribeItem(63));
  frame();
  EXPECT_EQ(vecFirst, (std::vector<uint64_t>{63, 63}));
  EXPECT_EQ(vecSecond, (std::vector<uint64_t>{63, 63}));

  m_pWorkshop->removeItemListener(uSecond);
  ASSERT_TRUE(m_pWorkshop->unsubscribeItem(63));
  frame();
  EXPECT_EQ(vecFirst, (std::vector<uint64_t>{63, 63, 63}));
  EXPECT_EQ(vecSecond, (std::vector<uint64_t>{63, 63}));

  m_pWorkshop->releaseItemsInUse();
  EXPECT_EQ(m_pUgc->getContent(pair(63, kModA)), nullptr);
  EXPECT_FALSE(fs::exists(installRoot() / "63"));
  EXPECT_EQ(vecFirst.size(), 3u) << "the game's end is no change of subscription";
}

// The owner deletes published items: the player's own content published as one is unpublished
// ("fileId" 0 in its description), the copy of another's item leaves the content manager and the
// disk; an own content whose item went while the program was not running is unpublished once its
// details come back.
TEST_F(WorkshopDownloadsTest, ADeletedItemUnpublishesTheOwnContentAndTakesTheCopiesAway) {
  writeTreeFile(m_dir / "Mods" / "own" / "description.json",
                "{ \"name\": \"Own mod\", \"type\": 2, \"version\": 1, \"localId\": \"" + std::string(kModB) +
                    "\", \"fileId\": 65 }");
  publish(65, description("Own mod", kModB, ""));
  writeTreeFile(m_dir / "Mods" / "gone" / "description.json",
                "{ \"name\": \"Gone mod\", \"type\": 2, \"version\": 1, \"localId\": \"" + std::string(kLib) +
                    "\", \"fileId\": 67 }");
  publish(66, description("Mod A", kModA, ""));
  m_pService = std::make_unique<SteamUgc>(workshop().string(), installRoot().string(), 2);
  m_pUgc = std::make_unique<UgcManager>("", "");
  m_pUgc->registerContentFolder((m_dir / "Mods").string());
  m_pWorkshop = std::make_unique<SteamWorkshopManager>(workshop().string());
  m_pWorkshop->init(*m_pUgc, m_pService.get());
  const std::deque<uint64_t>& queue = m_pWorkshop->getDetailsQueue();
  EXPECT_EQ(std::set<uint64_t>(queue.begin(), queue.end()), (std::set<uint64_t>{65, 67}));
  m_pWorkshop->requestItemDetails(pair(65, kModB));
  m_pWorkshop->requestItemDetails(pair(0, kModB));
  EXPECT_EQ(m_pWorkshop->getDetailsQueue().size(), 2u) << "queued once, file id 0 never";
  ASSERT_TRUE(frames([&] {
    return m_pUgc->getContent(pair(66, kModA)) != nullptr && m_pWorkshop->getDetailsQueue().empty() &&
           m_pWorkshop->getDownloads().empty();
  })) << m_log.all();
  frame();
  const auto describedFileId = [&](const char* szFolder) {
    Json::Value root;
    std::ifstream(m_dir / "Mods" / szFolder / "description.json") >> root;
    return root["fileId"].asUInt64();
  };
  EXPECT_EQ(describedFileId("gone"), 0u);
  EXPECT_EQ(m_pUgc->getContentByLocalId(Uuid::fromString(kLib))->m_idPair.m_uFileId, 0u);
  EXPECT_EQ(describedFileId("own"), 65u) << "its item is there";

  ASSERT_TRUE(m_pService->deleteItem(65));
  ASSERT_TRUE(m_pService->deleteItem(66));
  frame();
  EXPECT_EQ(describedFileId("own"), 0u);
  const std::shared_ptr<UgcBase> pOwn = m_pUgc->getContentByLocalId(Uuid::fromString(kModB));
  ASSERT_NE(pOwn, nullptr) << "the own content stays";
  EXPECT_EQ(pOwn->m_idPair.m_uFileId, 0u);
  EXPECT_EQ(fs::path(pOwn->m_sFolderPath), m_dir / "Mods" / "own");
  EXPECT_EQ(m_pUgc->getContent(pair(66, kModA)), nullptr);
  EXPECT_EQ(m_pWorkshop->getWorkshopItems().count(66), 0u);
  EXPECT_FALSE(fs::exists(installRoot() / "66"));
  EXPECT_FALSE(fs::exists(workshop() / "66"));
  EXPECT_EQ(m_log.count("was deleted by its owner"), 2u);
}

// The player takes items of their own off the workshop, with the content service and without it:
// the item's folder goes, the own content stays and is unpublished, and the item listeners hear of
// it; an item of another, and one the own content only claims (its description carries another
// local id), are refused with nothing changed.
TEST_F(WorkshopDownloadsTest, ThePlayerDeletesOnlyItemsOfTheirOwn) {
  for (const bool bService : {true, false}) {
    SCOPED_TRACE(bService ? "with the content service" : "without it");
    const fs::path root = m_dir / (bService ? "with" : "without");
    const fs::path folder = root / "Workshop";
    const auto publishIn = [&](uint64_t uFileId, const std::string& sDescription) {
      writeTreeFile(folder / std::to_string(uFileId) / "description.json", sDescription);
    };
    writeTreeFile(root / "Mods" / "own" / "description.json",
                  "{ \"name\": \"Own mod\", \"type\": 2, \"version\": 1, \"localId\": \"" +
                      std::string(kModB) + "\", \"fileId\": 65 }");
    writeTreeFile(root / "Mods" / "claims" / "description.json",
                  "{ \"name\": \"Claiming mod\", \"type\": 2, \"version\": 1, \"localId\": \"" +
                      std::string(kLib) + "\", \"fileId\": 68 }");
    publishIn(65, description("Own mod", kModB, ""));
    publishIn(66, description("Mod A", kModA, ""));
    publishIn(68, description("Another's mod", "3e0c9a51-6d4b-4c2a-9f1e-7b8a9c0d1e04", ""));
    std::unique_ptr<SteamUgc> pService =
        bService ? std::make_unique<SteamUgc>(folder.string(), (root / "WorkshopContent").string(), 2)
                 : nullptr;
    UgcManager ugc("", "");
    ugc.registerContentFolder((root / "Mods").string());
    SteamWorkshopManager workshop(folder.string());
    workshop.init(ugc, pService.get());
    std::vector<std::pair<uint64_t, std::string>> vecHeard;
    workshop.addItemListener([&](uint64_t uFileId, const SteamWorkshopManager::WorkshopItem& item) {
      vecHeard.emplace_back(uFileId, item.pContent != nullptr ? item.pContent->m_sName : "");
    });
    const auto settle = [&] {
      for (int i = 0; i < 3; ++i) {
        if (pService) pService->runCallbacks();
        workshop.update(0.0f);
      }
    };
    settle();

    EXPECT_TRUE(workshop.isOwnItem(65));
    for (const uint64_t uRefused : {66u, 68u, 69u, 0u}) {
      SCOPED_TRACE(uRefused);
      EXPECT_FALSE(workshop.isOwnItem(uRefused));
      EXPECT_FALSE(workshop.deleteItem(uRefused));
    }
    settle();
    EXPECT_TRUE(fs::exists(folder / "66" / "description.json"));
    EXPECT_TRUE(fs::exists(folder / "68" / "description.json"));
    EXPECT_EQ(ugc.getContentByLocalId(Uuid::fromString(kLib))->m_idPair.m_uFileId, 68u);
    EXPECT_TRUE(vecHeard.empty());

    const std::vector<SteamWorkshopManager::BrowseEntry> vecBrowse = workshop.browseItems("Blocks and Parts");
    ASSERT_EQ(vecBrowse.size(), 3u);
    EXPECT_TRUE(vecBrowse[0].bOwn);
    EXPECT_FALSE(vecBrowse[1].bOwn);
    EXPECT_FALSE(vecBrowse[2].bOwn);

    ASSERT_TRUE(workshop.deleteItem(65)) << m_log.all();
    EXPECT_FALSE(fs::exists(folder / "65"));
    settle();
    const std::shared_ptr<UgcBase> pOwn = ugc.getContentByLocalId(Uuid::fromString(kModB));
    ASSERT_NE(pOwn, nullptr) << "the own content stays";
    EXPECT_EQ(pOwn->m_idPair.m_uFileId, 0u);
    Json::Value own;
    std::ifstream(root / "Mods" / "own" / "description.json") >> own;
    EXPECT_EQ(own["fileId"].asUInt64(), 0u);
    EXPECT_EQ(vecHeard, (std::vector<std::pair<uint64_t, std::string>>{{65, "Own mod"}}));
    EXPECT_FALSE(workshop.isOwnItem(65));
    EXPECT_EQ(workshop.browseItems("Blocks and Parts").size(), 2u);
  }
}

} // namespace

} // namespace workshop_downloads_test
