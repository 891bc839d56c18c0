#pragma once
// The workshop's content service over local folders. Published items are folders named by their
// file id in one published folder (the stand-in for the online service); a download copies an
// item into its own install folder below the install root on a background thread (into a
// temporary folder first, then one rename), so that what the game loads is a copy of its own that
// a later publication does not change under it. Nothing is fetched from anywhere else.
//
// Item state bits follow the service's usual meaning: Subscribed (the owner said so), Installed
// (an install folder is there), NeedsUpdate (the published item changed since it was copied, or
// the copy's record is missing), Downloading (its copy runs), DownloadPending (queued behind
// other copies). Up to a fixed number of copies run side by side (two by default), taken in the
// order asked for; a small item may therefore finish before a large one asked for earlier.
//
// Subscribing, unsubscribing and deleting are the owner's (the player's) acts on the service; each
// is told back through its notification at the next runCallbacks, as a finished download is, so
// that whoever follows the items hears every change the same way whoever made it.
//
// Threads: every call from the main thread, except the chunk hook (worker thread). Finished
// downloads are reported by runCallbacks on the main thread, in the order they finished; an item
// reads as Downloading until then.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class SteamUgc {
public:
  enum ItemState : uint32_t {
    ItemState_None = 0,
    ItemState_Subscribed = 0x1,
    ItemState_Installed = 0x4,
    ItemState_NeedsUpdate = 0x8,
    ItemState_Downloading = 0x10,
    ItemState_DownloadPending = 0x20,
  };
  // Results the service reports (the values its callers test for).
  enum Result : int32_t {
    Result_OK = 1,
    Result_Fail = 2,
    Result_FileNotFound = 9,
    Result_AccessDenied = 15,
    Result_DataCorruption = 53,
    Result_DiskFull = 54,
  };
  struct ItemDetails {
    uint64_t uFileId = 0;
    int32_t iResult = Result_FileNotFound;
    std::string sTitle;       // the published description's "name"
    std::string sDescription; // its "description"
    std::string sType;        // its "type" as text (a kind number or name)
  };
  // The published item's files are read under sPublishedFolder/<file id>; install folders are made
  // as sInstallRoot/<file id>. uWorkers copies run at once (at least one).
  SteamUgc(std::string sPublishedFolder, std::string sInstallRoot, size_t uWorkers = 2);
  // Stops the copy that runs (its temporary folder is removed) and drops the queued ones.
  ~SteamUgc();
  SteamUgc(const SteamUgc&) = delete;
  SteamUgc& operator=(const SteamUgc&) = delete;

  const std::string& getPublishedFolder() const { return m_sPublishedFolder; }
  const std::string& getInstallRoot() const { return m_sInstallRoot; }

  uint32_t getItemState(uint64_t uFileId) const;
  // Marks an item subscribed or not without a notification (the owner's record read back).
  void setItemSubscribed(uint64_t uFileId, bool bSubscribed);
  std::vector<uint64_t> getSubscribedItems() const;

  // The owner subscribes to a published item: the subscribed notification follows. False for file
  // id 0 and for an item that is not published.
  bool subscribeItem(uint64_t uFileId);
  // The owner unsubscribes: a download of the item still waiting in the queue is dropped (one that
  // runs finishes) and the unsubscribed notification follows. False when it was not subscribed.
  bool unsubscribeItem(uint64_t uFileId);
  // The owner deletes a published item: its published folder goes (links below it are removed
  // themselves, never followed), a subscription to it ends first (with its notification), and the
  // deleted notification follows. False for file id 0, for an item that is not published (a folder
  // that is a link is none: nothing is removed through it) and when the folder cannot be removed.
  bool deleteItem(uint64_t uFileId);
  // Removes an item's install folder and the record of its copy, once nobody uses the copy: only
  // the folder named by the file id below the install root, a link there removed itself and
  // nothing followed. False while a download of the item is queued or runs, or when the folder
  // cannot be removed; true when nothing of the copy is left.
  bool removeInstalledItem(uint64_t uFileId);

  // Queues a copy of the published item; true when it is queued or runs already. False for file
  // id 0 and for an item that is not published (no folder with a description).
  bool downloadItem(uint64_t uFileId, bool bHighPriority);
  // Bytes copied and bytes in all of a queued, running or last finished download; false when the
  // item had none this run. A queued copy knows no total yet (0).
  bool getItemDownloadInfo(uint64_t uFileId, uint64_t& uDownloaded, uint64_t& uTotal) const;
  // The install folder of an installed item, its size in bytes and the time (seconds since the
  // epoch) it was installed; false and nothing written when the item is not installed.
  bool getItemInstallInfo(uint64_t uFileId, std::string& sFolder, uint64_t& uSizeOnDisk,
                          uint32_t& uTimeStamp) const;
  // What the published folder says of each item, in the order asked: Result_OK with its
  // description's texts, Result_FileNotFound when it is not published.
  std::vector<ItemDetails> queryItemDetails(const std::vector<uint64_t>& vecFileIds) const;

  // Notifications, delivered by runCallbacks: a finished download (its result, Result_OK when the
  // copy is in place; the installed notification follows a successful one).
  using ItemInstalledCallback = std::function<void(uint64_t uFileId)>;
  using ItemDownloadedCallback = std::function<void(uint64_t uFileId, int32_t iResult)>;
  void setItemInstalledCallback(ItemInstalledCallback fn) { m_onInstalled = std::move(fn); }
  void setItemDownloadedCallback(ItemDownloadedCallback fn) { m_onDownloaded = std::move(fn); }
  // The owner's acts, in the order they were made.
  using ItemCallback = std::function<void(uint64_t uFileId)>;
  void setItemSubscribedCallback(ItemCallback fn) { m_onSubscribed = std::move(fn); }
  void setItemUnsubscribedCallback(ItemCallback fn) { m_onUnsubscribed = std::move(fn); }
  void setItemDeletedCallback(ItemCallback fn) { m_onDeleted = std::move(fn); }
  // Main thread, once a frame: the owner's acts made since the last call, then the finished
  // downloads (their failures logged). A notification made inside a callback waits for the next call.
  void runCallbacks();

  // Called on the worker thread after every chunk a download writes (the bytes copied so far):
  // tests hold or disturb a copy through it.
  using ChunkHook = std::function<void(uint64_t uFileId, uint64_t uCopied)>;
  void setChunkHook(ChunkHook fn);
  // Whether a download is queued or runs.
  bool isBusy() const;

  static constexpr uint64_t kChunkBytes = 64 * 1024;

private:
  struct Job {
    uint64_t uFileId = 0;
    std::atomic<uint64_t> uCopied{0};
    std::atomic<uint64_t> uTotal{0};
    bool bRunning = false;
  };
  enum class Notice { Subscribed, Unsubscribed, Deleted };
  struct Finished {
    uint64_t uFileId = 0;
    int32_t iResult = Result_OK;
    std::string sError; // logged on the main thread
  };
  std::string publishedItemFolder(uint64_t uFileId) const;
  std::string installFolder(uint64_t uFileId) const;
  std::string stampFile(uint64_t uFileId) const;
  bool isPublished(uint64_t uFileId) const;
  void workerLoop();
  int32_t copyItem(Job& job, std::string& sError);

  std::string m_sPublishedFolder;
  std::string m_sInstallRoot;
  std::set<uint64_t> m_setSubscribed;
  ItemInstalledCallback m_onInstalled;
  ItemDownloadedCallback m_onDownloaded;
  ItemCallback m_onSubscribed;
  ItemCallback m_onUnsubscribed;
  ItemCallback m_onDeleted;
  // Main thread only: the owner's acts not told yet.
  std::vector<std::pair<Notice, uint64_t>> m_vecNotices;

  // Shared with the worker: the queue, the jobs, the finished reports and the hook.
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::shared_ptr<Job>> m_queue;
  std::map<uint64_t, std::shared_ptr<Job>> m_mapJobs;
  std::map<uint64_t, std::pair<uint64_t, uint64_t>> m_mapLastInfo; // copied, total
  std::vector<Finished> m_vecFinished;
  ChunkHook m_chunkHook;
  bool m_bStop = false;
  size_t m_uWorkers = 2;
  size_t m_uIdleWorkers = 0;
  std::vector<std::thread> m_vecWorkers;
};

// The fingerprint of a folder's files (paths, sizes, modification times; links and other entries
// named as such), empty when the folder cannot be read. A published item whose fingerprint
// differs from the one its copy was made of needs an update.
std::string steamUgcFolderStamp(const std::string& sFolder);
