// The local workshop's downloads: an item is copied into its install folder on the worker thread
// with its progress in bytes, concurrent downloads queue and finish in order, a failure is reported
// with nothing half copied left behind, and a published item changed later needs an update; the
// owner's subscribing, unsubscribing and deleting are told at the next pump, and removing a copy or
// deleting an item never reaches through a link.
#include "platform/steam/SteamUgc.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/ThreadGate.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace steam_ugc_test {

namespace {

namespace fs = std::filesystem;

// Reads in binary, so comparisons are byte for byte. A file that cannot be opened reads as an
// empty string, the same as an empty file.
std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// What the notifications said, in order.
struct Heard {
  // Each pair is the item's id and the result it was reported with. No lock guards these lists:
  // they rely on the callbacks running on the thread that calls runCallbacks().
  std::vector<std::pair<uint64_t, int32_t>> downloaded;
  std::vector<uint64_t> installed;
  std::vector<std::string> owner; // "subscribed 5", "unsubscribed 5", "deleted 5"
};

// Gives each test its own temporary folder holding both the published items and the install root.
// A test publishes items, gets a SteamUgc from make(), and pumps it so that the callbacks fill
// m_heard.
class SteamUgcTest : public testing::Test {
public: // the failure cases prepare their folders through the fixture
  fs::path published() const { return m_dir / "Workshop"; }
  fs::path installRoot() const { return m_dir / "WorkshopContent"; }
  // An item with a description and a data file of uDataBytes bytes (several chunks when large).
  fs::path publish(uint64_t uFileId, const std::string& sName, size_t uDataBytes) {
    const fs::path folder = published() / std::to_string(uFileId);
    writeTreeFile(folder / "description.json", "{ \"name\": \"" + sName + "\", \"type\": 2 }");
    // The fill letter follows the id, so a copy mixed up between neighbouring items shows in its
    // bytes: 11 % 26 = 11 gives 'l', and 12 gives 'm'.
    writeTreeFile(folder / "Data" / "blob.bin", std::string(uDataBytes, char('a' + uFileId % 26)));
    return folder;
  }
  // Counts the description as well as the data, since the progress totals and the install size are
  // checked against the whole folder.
  static uint64_t folderBytes(const fs::path& folder) {
    uint64_t uBytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) uBytes += entry.file_size();
    return uBytes;
  }
  // The callbacks capture the fixture, so the object must not outlive the test. With one worker
  // downloads run strictly one after another; tests that need a waiting item ask for that.
  std::unique_ptr<SteamUgc> make(size_t uWorkers = 2) {
    auto pUgc = std::make_unique<SteamUgc>(published().string(), installRoot().string(), uWorkers);
    pUgc->setItemDownloadedCallback(
        [this](uint64_t uFileId, int32_t iResult) { m_heard.downloaded.emplace_back(uFileId, iResult); });
    pUgc->setItemInstalledCallback([this](uint64_t uFileId) { m_heard.installed.push_back(uFileId); });
    pUgc->setItemSubscribedCallback(
        [this](uint64_t uFileId) { m_heard.owner.push_back("subscribed " + std::to_string(uFileId)); });
    pUgc->setItemUnsubscribedCallback(
        [this](uint64_t uFileId) { m_heard.owner.push_back("unsubscribed " + std::to_string(uFileId)); });
    pUgc->setItemDeletedCallback(
        [this](uint64_t uFileId) { m_heard.owner.push_back("deleted " + std::to_string(uFileId)); });
    return pUgc;
  }
  // Runs the callbacks until uCount downloads have been reported (or 20 s have passed).
  void pumpUntil(SteamUgc& ugc, size_t uCount) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_heard.downloaded.size() < uCount && std::chrono::steady_clock::now() < end) {
      ugc.runCallbacks();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // More reports than expected fail as well. A failed ASSERT here leaves only this helper; the
    // calling test goes on.
    ASSERT_EQ(m_heard.downloaded.size(), uCount);
  }
  // Nothing but finished install folders and their records lies in the install root.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> vecNames;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(installRoot(), error))
      if (entry.path().filename().string().front() == '.')
        vecNames.push_back(entry.path().filename().string());
    return vecNames;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  TempDir m_dir;
  Heard m_heard;
};

TEST_F(SteamUgcTest, WithOneWorkerASecondDownloadWaitsAndBothCopyWithTheirProgress) {
  // Two and a half chunks, so the first chunk hook comes while bytes are still outstanding and the
  // progress can be seen between zero and the total.
  const fs::path first = publish(11, "Big", 5 * SteamUgc::kChunkBytes / 2);
  const fs::path second = publish(12, "Small", 10);
  std::unique_ptr<SteamUgc> pUgc = make(1);
  EXPECT_EQ(pUgc->getItemState(11), SteamUgc::ItemState_None);
  pUgc->setItemSubscribed(11, true);
  EXPECT_EQ(pUgc->getItemState(11), SteamUgc::ItemState_Subscribed);

  // The first chunk of the first copy holds the worker until both states have been looked at.
  ThreadGate released;
  std::promise<void> holding;
  std::mutex progressMutex;
  std::vector<uint64_t> vecProgress;
  bool bHeld = false;
  // Runs on the worker thread. vecProgress is locked because the test thread reads it later, while
  // bHeld is touched by the single worker alone.
  pUgc->setChunkHook([&](uint64_t uFileId, uint64_t uCopied) {
    // Item 12 is left out so that the recorded values form one rising sequence for a single copy.
    if (uFileId != 11) return;
    {
      // The lock ends with this block, before the wait below, so the mutex is not held while the
      // worker is stopped.
      std::lock_guard lock(progressMutex);
      vecProgress.push_back(uCopied);
    }
    // Only the first call may signal: setting a promise a second time throws.
    if (!bHeld) {
      bHeld = true;
      holding.set_value();
      released.wait();
    }
  });
  ASSERT_TRUE(pUgc->downloadItem(11, false));
  ASSERT_TRUE(pUgc->downloadItem(12, false));
  EXPECT_TRUE(pUgc->downloadItem(11, false)) << "asking again for a queued item is no new download";
  // Until the worker has reached the hook, item 11 could still be queued, and the states checked
  // next would depend on timing.
  holding.get_future().wait();
  EXPECT_EQ(pUgc->getItemState(11), SteamUgc::ItemState_Subscribed | SteamUgc::ItemState_Downloading);
  // Item 12 was never subscribed, so the pending flag stands alone: downloading does not
  // subscribe.
  EXPECT_EQ(pUgc->getItemState(12), SteamUgc::ItemState_DownloadPending);
  uint64_t uDownloaded = 0, uTotal = 0;
  ASSERT_TRUE(pUgc->getItemDownloadInfo(11, uDownloaded, uTotal));
  EXPECT_EQ(uTotal, folderBytes(first));
  EXPECT_GT(uDownloaded, 0u);
  EXPECT_LT(uDownloaded, uTotal);
  ASSERT_TRUE(pUgc->getItemDownloadInfo(12, uDownloaded, uTotal));
  EXPECT_EQ(uTotal, 0u) << "a queued copy has not counted its bytes yet";
  // An item nobody asked for has no download info at all, unlike the queued item 12, which answers
  // with a total of zero.
  EXPECT_FALSE(pUgc->getItemDownloadInfo(13, uDownloaded, uTotal));
  std::string sFolder;
  uint64_t uSize = 0;
  uint32_t uTime = 0;
  EXPECT_FALSE(pUgc->getItemInstallInfo(11, sFolder, uSize, uTime))
      << "nothing is installed before the copy ends";
  released.open();

  pumpUntil(*pUgc, 2);
  EXPECT_EQ(m_heard.downloaded, (std::vector<std::pair<uint64_t, int32_t>>{{11, 1}, {12, 1}}));
  EXPECT_EQ(m_heard.installed, (std::vector<uint64_t>{11, 12}));
  EXPECT_EQ(pUgc->getItemState(11), SteamUgc::ItemState_Subscribed | SteamUgc::ItemState_Installed);
  EXPECT_EQ(pUgc->getItemState(12), SteamUgc::ItemState_Installed);
  // The download info stays readable after the copy has ended, with both numbers equal.
  ASSERT_TRUE(pUgc->getItemDownloadInfo(11, uDownloaded, uTotal));
  EXPECT_EQ(uDownloaded, uTotal);
  {
    std::lock_guard lock(progressMutex);
    ASSERT_FALSE(vecProgress.empty());
    // Progress must never step back, and the last hook call must come when every byte of the
    // folder is counted, description included.
    EXPECT_TRUE(std::is_sorted(vecProgress.begin(), vecProgress.end()));
    EXPECT_EQ(vecProgress.back(), folderBytes(first));
  }
  for (const auto& [uFileId, source] : {std::pair{11, first}, std::pair{12, second}}) {
    ASSERT_TRUE(pUgc->getItemInstallInfo(uFileId, sFolder, uSize, uTime));
    EXPECT_EQ(fs::path(sFolder), installRoot() / std::to_string(uFileId));
    EXPECT_EQ(uSize, folderBytes(source));
    EXPECT_GT(uTime, 0u);
    EXPECT_EQ(readFile(fs::path(sFolder) / "Data" / "blob.bin"), readFile(source / "Data" / "blob.bin"));
    EXPECT_EQ(readFile(fs::path(sFolder) / "description.json"), readFile(source / "description.json"));
  }
  EXPECT_TRUE(leftovers().empty());
  EXPECT_FALSE(pUgc->isBusy());
}

// Two workers: the gate stops item 14 at its first chunk, so item 15 can only be reported first if
// it has a worker of its own.
TEST_F(SteamUgcTest, SideBySideASmallItemFinishesWhileALargeOneAskedForFirstStillCopies) {
  publish(14, "Big", 3 * SteamUgc::kChunkBytes);
  publish(15, "Small", 10);
  publish(16, "Third", 10);
  std::unique_ptr<SteamUgc> pUgc = make(2);
  ThreadGate released;
  // The hook waits at every chunk of item 14, so the gate, opened once, has to let the later waits
  // straight through.
  pUgc->setChunkHook([&](uint64_t uFileId, uint64_t) {
    if (uFileId == 14) released.wait();
  });
  ASSERT_TRUE(pUgc->downloadItem(14, false));
  ASSERT_TRUE(pUgc->downloadItem(15, false));
  pumpUntil(*pUgc, 1);
  EXPECT_EQ(m_heard.downloaded.front(), (std::pair<uint64_t, int32_t>{15, 1}));
  EXPECT_EQ(pUgc->getItemState(14), SteamUgc::ItemState_Downloading);
  EXPECT_EQ(pUgc->getItemState(15), SteamUgc::ItemState_Installed);
  released.open();
  // Asked for after another download has finished, which shows that the workers take new work.
  // Items 14 and 16 may end in either order, so only their states are checked.
  ASSERT_TRUE(pUgc->downloadItem(16, false));
  pumpUntil(*pUgc, 3);
  EXPECT_EQ(pUgc->getItemState(14), SteamUgc::ItemState_Installed);
  EXPECT_EQ(pUgc->getItemState(16), SteamUgc::ItemState_Installed);
}

TEST_F(SteamUgcTest, DetailsComeFromThePublishedDescription) {
  publish(21, "Rover kit", 1);
  writeTreeFile(published() / "22" / "description.json", "{ not json");
  std::unique_ptr<SteamUgc> pUgc = make();
  // One unreadable description, one unpublished id and the id zero. The answer has an entry for
  // each id, in the order asked, so a bad one does not shift or drop the others.
  const std::vector<SteamUgc::ItemDetails> vecDetails = pUgc->queryItemDetails({21, 22, 23, 0});
  ASSERT_EQ(vecDetails.size(), 4u);
  EXPECT_EQ(vecDetails[0].iResult, SteamUgc::Result_OK);
  EXPECT_EQ(vecDetails[0].sTitle, "Rover kit");
  // The description holds the type as the number 2; the details give it as text.
  EXPECT_EQ(vecDetails[0].sType, "2");
  for (size_t i = 1; i < 4; ++i)
    EXPECT_EQ(vecDetails[i].iResult, SteamUgc::Result_FileNotFound) << i;
  EXPECT_FALSE(pUgc->downloadItem(23, false)) << "an item that is not published cannot be downloaded";
  EXPECT_FALSE(pUgc->downloadItem(0, false));
}

// Each failure is reported with its result and leaves neither an install folder nor a temporary one.
TEST_F(SteamUgcTest, AFailedDownloadIsReportedAndLeavesNoHalfCopy) {
  // One way for a copy to fail. Either function may be null, and the loop checks before calling
  // it.
  struct Case {
    const char* szName;
    std::function<void(SteamUgcTest&, const fs::path& item)> prepare;    // before the download
    std::function<void(const fs::path& item, uint64_t uCopied)> onChunk; // worker thread
    int32_t iResult;
    const char* szLogged;
  };
  const Case cases[] = {
      {"the published folder vanishes during the copy", nullptr,
       [](const fs::path& item, uint64_t) {
         // With an error code remove_all reports a failure there instead of throwing on the worker
         // thread.
         std::error_code error;
         fs::remove_all(item, error);
       },
       SteamUgc::Result_FileNotFound, "is gone"},
      {"a file changes while it waits for its copy", nullptr,
       [](const fs::path& item, uint64_t) { writeTreeFile(item / "zz-late.txt", "grown by the publisher"); },
       SteamUgc::Result_DataCorruption, "changed while it was copied"},
      {"the install root cannot be made (a file lies in its place)",
       [](SteamUgcTest& test, const fs::path&) { writeTreeFile(test.installRoot(), "not a folder"); },
       nullptr, SteamUgc::Result_Fail, "cannot make"},
      {"the item holds a link out of it",
       [](SteamUgcTest& test, const fs::path& item) {
         // The target lies outside the item but inside the test's own folder, so a copy that
         // followed the link would bring in foreign content.
         writeTreeFile(test.m_dir / "secret.txt", "private");
         fs::create_symlink(test.m_dir / "secret.txt", item / "Data" / "link.txt");
       },
       nullptr, SteamUgc::Result_AccessDenied, "holds the link 'Data/link.txt'"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.szName);
    // Every case reuses item 31, so both folders and the notes are reset first. remove_all also
    // takes away the plain file that one case puts in place of the install root. The log is not
    // reset, so each case has to look for a text of its own.
    std::error_code error;
    fs::remove_all(published(), error);
    fs::remove_all(installRoot(), error);
    m_heard = Heard{};
    const fs::path item = publish(31, "Fragile", 3 * SteamUgc::kChunkBytes);
    // Starts at 5 bytes; the case of the changing file rewrites it with 22 at the first chunk, and
    // relies on this file not having been copied by then.
    writeTreeFile(item / "zz-late.txt", "small");
    if (test.prepare) test.prepare(*this, item);
    std::unique_ptr<SteamUgc> pUgc = make();
    // The blob takes several chunks but the disturbance must happen once. With a single download
    // running, only one worker touches this flag.
    bool bDone = false;
    if (test.onChunk)
      pUgc->setChunkHook([&](uint64_t, uint64_t uCopied) {
        if (!bDone) test.onChunk(item, uCopied);
        bDone = true;
      });
    // The request is accepted even in the cases that must fail: the failure arrives as a result
    // through the callback, not as the return value.
    ASSERT_TRUE(pUgc->downloadItem(31, false));
    pumpUntil(*pUgc, 1);
    EXPECT_EQ(m_heard.downloaded.front().second, test.iResult);
    EXPECT_TRUE(m_heard.installed.empty());
    EXPECT_TRUE(m_log.contains(test.szLogged)) << test.szLogged;
    EXPECT_FALSE(fs::exists(installRoot() / "31"));
    // In the case where a file takes the root's place there is no folder to look through.
    if (fs::is_directory(installRoot())) {
      EXPECT_TRUE(leftovers().empty());
    }
    // Masked, so that only the installed flag is judged, whatever other flags the item has.
    EXPECT_EQ(pUgc->getItemState(31) & SteamUgc::ItemState_Installed, 0u);
    EXPECT_FALSE(fs::exists(m_dir / "WorkshopContent" / "31" / "Data" / "link.txt"));
  }
}

TEST_F(SteamUgcTest, AChangedPublicationNeedsAnUpdateThatReplacesTheCopyWhole) {
  const fs::path item = publish(41, "Winch", 100);
  writeTreeFile(item / "old.txt", "only in the first version");
  std::unique_ptr<SteamUgc> pUgc = make();
  ASSERT_TRUE(pUgc->downloadItem(41, false));
  pumpUntil(*pUgc, 1);
  EXPECT_EQ(pUgc->getItemState(41), SteamUgc::ItemState_Installed);

  // A new version: a file rewritten, one gone.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  writeTreeFile(item / "Data" / "blob.bin", "version two");
  fs::remove(item / "old.txt");
  // The state changes as soon as the publication does, with no pump or download in between.
  EXPECT_EQ(pUgc->getItemState(41), SteamUgc::ItemState_Installed | SteamUgc::ItemState_NeedsUpdate);
  // 41 % 26 is 15, so the first version's blob is a hundred times 'p'.
  EXPECT_EQ(readFile(installRoot() / "41" / "Data" / "blob.bin"), std::string(100, char('a' + 41 % 26)))
      << "the copy in use does not change by itself";

  ASSERT_TRUE(pUgc->downloadItem(41, false));
  pumpUntil(*pUgc, 2);
  EXPECT_EQ(m_heard.downloaded.back().second, SteamUgc::Result_OK);
  EXPECT_EQ(pUgc->getItemState(41), SteamUgc::ItemState_Installed);
  EXPECT_EQ(readFile(installRoot() / "41" / "Data" / "blob.bin"), "version two");
  // Shows that the update replaces the folder rather than copying over it: a merge would have left
  // this file behind.
  EXPECT_FALSE(fs::exists(installRoot() / "41" / "old.txt"));
  EXPECT_TRUE(leftovers().empty());

  // A failed update keeps the copy that was there.
  writeTreeFile(item / "Data" / "blob.bin", "version three, never finished");
  // The link makes the copy fail after the blob has been changed, so any part of version three
  // that reached the install folder would show below.
  fs::create_symlink("/", item / "root");
  ASSERT_TRUE(pUgc->downloadItem(41, false));
  pumpUntil(*pUgc, 3);
  EXPECT_EQ(m_heard.downloaded.back().second, SteamUgc::Result_AccessDenied);
  EXPECT_EQ(readFile(installRoot() / "41" / "Data" / "blob.bin"), "version two");
  EXPECT_TRUE(leftovers().empty());

  // An item taken off the folder keeps its copy, which needs nothing; a copy without its record
  // is not trusted.
  fs::remove_all(item);
  EXPECT_EQ(pUgc->getItemState(41), SteamUgc::ItemState_Installed);
  // The record lies beside the install folder, not in it. Without it the copy counts as outdated
  // even though no published item is left to compare with.
  fs::remove(installRoot() / "41.stamp");
  EXPECT_EQ(pUgc->getItemState(41), SteamUgc::ItemState_Installed | SteamUgc::ItemState_NeedsUpdate);
}

TEST_F(SteamUgcTest, AnItemFolderThatIsALinkIsNeverCopied) {
  // The target has a valid description, so the refusal comes from the link and not from missing
  // details.
  writeTreeFile(m_dir / "elsewhere" / "description.json", "{ \"name\": \"Elsewhere\" }");
  // Nothing is published through the fixture here, and a link cannot be made in a folder that does
  // not exist.
  fs::create_directories(published());
  fs::create_directory_symlink(m_dir / "elsewhere", published() / "51");
  std::unique_ptr<SteamUgc> pUgc = make();
  EXPECT_FALSE(pUgc->downloadItem(51, false));
  EXPECT_EQ(pUgc->queryItemDetails({51}).front().iResult, SteamUgc::Result_FileNotFound);
  EXPECT_FALSE(fs::exists(installRoot() / "51"));
}

TEST_F(SteamUgcTest, ShuttingDownDuringACopyRemovesItsTemporaryFolder) {
  publish(61, "Long", 4 * SteamUgc::kChunkBytes);
  // Declared outside the block below, because the worker may still be in the hook, using all
  // three, while pUgc is being destroyed.
  std::promise<void> holding;
  ThreadGate released;
  bool bHeld = false;
  {
    std::unique_ptr<SteamUgc> pUgc = make();
    pUgc->setChunkHook([&](uint64_t, uint64_t) {
      if (bHeld) return;
      bHeld = true;
      holding.set_value();
      released.wait();
    });
    ASSERT_TRUE(pUgc->downloadItem(61, false));
    holding.get_future().wait();
    EXPECT_TRUE(fs::exists(installRoot() / ".download-61"));
    // The gate has to be opened from another thread, since this one is inside reset() and cannot
    // do it while the destructor waits for the held worker. The delay lets the shutdown begin
    // before the copy may go on.
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      released.open();
    });
    pUgc.reset();
    releaser.join();
  }
  // With three chunks or more still to copy, a finished folder here would mean that the shutdown
  // had waited for the whole copy.
  EXPECT_FALSE(fs::exists(installRoot() / "61"));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(SteamUgcTest, TheOwnersActsAreToldAtTheNextPumpInTheOrderMade) {
  const fs::path item = publish(71, "Shared", 10);
  std::unique_ptr<SteamUgc> pUgc = make();
  // A refused act must leave no note behind: the first pump below hears exactly two acts, neither
  // of them from these three calls.
  EXPECT_FALSE(pUgc->subscribeItem(0));
  EXPECT_FALSE(pUgc->subscribeItem(72)) << "not published";
  EXPECT_FALSE(pUgc->unsubscribeItem(71)) << "not subscribed";
  ASSERT_TRUE(pUgc->subscribeItem(71));
  EXPECT_EQ(pUgc->getItemState(71), SteamUgc::ItemState_Subscribed);
  EXPECT_TRUE(m_heard.owner.empty()) << "told only by the pump";
  ASSERT_TRUE(pUgc->unsubscribeItem(71));
  EXPECT_EQ(pUgc->getItemState(71), SteamUgc::ItemState_None);
  // An act made while one is told waits for the next pump.
  pUgc->setItemUnsubscribedCallback([&](uint64_t uFileId) {
    m_heard.owner.push_back("unsubscribed " + std::to_string(uFileId));
    pUgc->subscribeItem(uFileId);
  });
  pUgc->runCallbacks();
  EXPECT_EQ(m_heard.owner, (std::vector<std::string>{"subscribed 71", "unsubscribed 71"}));
  pUgc->runCallbacks();
  EXPECT_EQ(m_heard.owner.back(), "subscribed 71");
  m_heard.owner.clear();
  pUgc->runCallbacks();
  EXPECT_TRUE(m_heard.owner.empty()) << "each act is told once";

  // Deleting a subscribed item ends the subscription first; the item is gone from the folder.
  pUgc->setItemUnsubscribedCallback(
      [this](uint64_t uFileId) { m_heard.owner.push_back("unsubscribed " + std::to_string(uFileId)); });
  // Item 71 is subscribed again at this point, through the callback. The folder is gone when the
  // call returns; only the telling waits for the pump.
  ASSERT_TRUE(pUgc->deleteItem(71));
  EXPECT_FALSE(fs::exists(item));
  // The second deletion finds nothing and adds no note, so the list below still holds one "deleted
  // 71".
  EXPECT_FALSE(pUgc->deleteItem(71));
  EXPECT_FALSE(pUgc->downloadItem(71, false));
  pUgc->runCallbacks();
  EXPECT_EQ(m_heard.owner, (std::vector<std::string>{"unsubscribed 71", "deleted 71"}));
  EXPECT_EQ(pUgc->getItemState(71), SteamUgc::ItemState_None);
}

TEST_F(SteamUgcTest, UnsubscribingDropsAWaitingDownloadAndLetsARunningOneFinish) {
  publish(73, "Running", 3 * SteamUgc::kChunkBytes);
  publish(74, "Waiting", 10);
  // A single worker, held at the first chunk of item 73, keeps item 74 waiting for as long as the
  // test needs.
  std::unique_ptr<SteamUgc> pUgc = make(1);
  std::promise<void> holding;
  ThreadGate released;
  bool bHeld = false;
  pUgc->setChunkHook([&](uint64_t, uint64_t) {
    if (bHeld) return;
    bHeld = true;
    holding.set_value();
    released.wait();
  });
  for (uint64_t uFileId : {73, 74}) {
    ASSERT_TRUE(pUgc->subscribeItem(uFileId));
    ASSERT_TRUE(pUgc->downloadItem(uFileId, false));
  }
  holding.get_future().wait();
  ASSERT_TRUE(pUgc->unsubscribeItem(74));
  ASSERT_TRUE(pUgc->unsubscribeItem(73));
  EXPECT_EQ(pUgc->getItemState(74), SteamUgc::ItemState_None) << "the waiting copy is dropped";
  // Only the subscribed flag goes. The copy runs on and is reported and installed like any other,
  // so an item can be installed without being subscribed.
  EXPECT_EQ(pUgc->getItemState(73), SteamUgc::ItemState_Downloading);
  EXPECT_FALSE(pUgc->removeInstalledItem(73)) << "not while its copy runs";
  released.open();
  pumpUntil(*pUgc, 1);
  // The dropped item 74 is not reported at all, neither as done nor as failed.
  EXPECT_EQ(m_heard.downloaded, (std::vector<std::pair<uint64_t, int32_t>>{{73, 1}}));
  EXPECT_FALSE(fs::exists(installRoot() / "74"));
  EXPECT_TRUE(pUgc->removeInstalledItem(73));
  EXPECT_FALSE(fs::exists(installRoot() / "73"));
  // The record goes together with the folder.
  EXPECT_FALSE(fs::exists(installRoot() / "73.stamp"));
  EXPECT_EQ(pUgc->getItemState(73), SteamUgc::ItemState_None);
  EXPECT_TRUE(pUgc->removeInstalledItem(73)) << "nothing left is no failure";
}

// Removing a copy or deleting an item takes what lies there, never what a link there points to.
TEST_F(SteamUgcTest, RemovingACopyOrDeletingAnItemNeverReachesThroughALink) {
  // Every link below leads here or to a file in here; both files must survive each case.
  writeTreeFile(m_dir / "precious" / "keep.txt", "mine");
  writeTreeFile(m_dir / "precious" / "description.json", "{ \"name\": \"Elsewhere\" }");
  std::unique_ptr<SteamUgc> pUgc = make();
  // One act on a link. act returns true when the call answered as it should, so the case that
  // expects a refusal negates the result.
  struct Case {
    const char* szName;
    std::function<bool()> act;
    fs::path gone; // what the act removes (empty: nothing)
  };
  const Case cases[] = {
      {"an install folder that is a link",
       [&] {
         fs::create_directories(installRoot());
         fs::create_directory_symlink(m_dir / "precious", installRoot() / "81");
         return pUgc->removeInstalledItem(81);
       },
       installRoot() / "81"},
      {"a copy holding a link",
       [&] {
         // Laid down by hand, without a download or a record: removal must cope with whatever lies
         // in the install folder.
         writeTreeFile(installRoot() / "82" / "description.json", "{}");
         fs::create_symlink(m_dir / "precious" / "keep.txt", installRoot() / "82" / "keep.txt");
         return pUgc->removeInstalledItem(82);
       },
       installRoot() / "82"},
      {"a published item holding a link",
       [&] {
         const fs::path item = publish(83, "Linked", 10);
         // The link sits a level below the item's top, so the deletion meets it while descending
         // into Data.
         fs::create_directory_symlink(m_dir / "precious", item / "Data" / "precious");
         return pUgc->deleteItem(83);
       },
       published() / "83"},
      {"a published item folder that is a link",
       [&] {
         // Relies on the case before it, whose publish() made the published folder; deleting item
         // 83 leaves that folder standing.
         fs::create_directory_symlink(m_dir / "precious", published() / "84");
         // The target holds a description and would pass for an item, so the link alone is the
         // reason to refuse. Nothing is removed, and the link may stay.
         return !pUgc->deleteItem(84);
       },
       fs::path()},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.szName);
    EXPECT_TRUE(test.act());
    if (!test.gone.empty()) {
      // symlink_status() looks at the link itself. A plain exists() would follow it and take a
      // link whose target is missing for one that was removed.
      EXPECT_FALSE(fs::exists(fs::symlink_status(test.gone)));
    }
    EXPECT_EQ(readFile(m_dir / "precious" / "keep.txt"), "mine");
    EXPECT_TRUE(fs::exists(m_dir / "precious" / "description.json"));
  }
}

} // namespace

} // namespace steam_ugc_test
