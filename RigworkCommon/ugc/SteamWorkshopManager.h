#pragma once
// The workshop: published items are folders named by their workshop file id inside one local
// workshop folder, which stands in for the online service. With the platform's content service
// (SteamUgc, the program's) a subscribed item is downloaded: copied into an install folder of its
// own with a progress pop-up, then loaded from there, and downloaded again once its publication
// changes (WorkshopDownloads.cpp). Without it (tools, tests of the folder alone) an item is used
// where it lies. init hands the subscribed items to the user-content manager, and the per-frame
// update picks up items that appear later. Main thread only.
#include "network/GameInfo.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class SteamUgc;
class UgcBase;
class UgcManager;

class SteamWorkshopManager {
public:
  enum DownloadCode : uint32_t { Complete = 0, Downloading = 1, Failed = 2 };
  struct DownloadState {
    uint32_t uCode = Complete;
    float fPercent = 100.0f;
  };

  explicit SteamWorkshopManager(std::string sFolder);
  ~SteamWorkshopManager();
  SteamWorkshopManager(const SteamWorkshopManager&) = delete;
  SteamWorkshopManager& operator=(const SteamWorkshopManager&) = delete;

  // Creates the workshop folder when missing and adds its items to the content manager. With a
  // content service (whose published folder must be this workshop folder), the subscribed items
  // are requested instead and arrive once downloaded.
  void init(UgcManager& ugcManager, SteamUgc* pContentService = nullptr);
  SteamUgc* getContentService() const { return m_pSteamUgc; }
  // Rescans the folder now and then for items that appeared since.
  void update(float fDt);
  DownloadState getDownloadState(const std::vector<uint64_t>& vecFileIds) const;
  // Adds one subscribed item to the content manager; false when it is not in the workshop folder.
  // With a content service only a current copy in its install folder is added at once; otherwise
  // the item is requested and false returned.
  bool installItem(uint64_t uFileId, UgcManager& ugcManager);

  // Downloads (content service only, WorkshopDownloads.cpp).
  // The record of what the service told of an item (result 1 OK, 2 Fail, 9 FileNotFound, 15
  // AccessDenied, 53 DataCorruption, 54 DiskFull).
  struct ItemDetails {
    uint64_t uFileId = 0;
    int32_t iResult = 1;
    std::string sTitle;
    std::string sDescription;
  };
  struct DownloadData {
    ItemDetails details; // its iResult is the download's status
    bool downloading = true;
  };
  // Makes sure an item is, or will be, installed and current: true when it is on its way.
  bool requestItem(uint64_t uFileId);
  // Each known item whose copy the content service installed and has a newer publication of is
  // downloaded again (the menu's start); items of the user's own folders are never touched. The
  // number of updates started.
  size_t updateOutdatedItems();
  // The item's install folder, empty when it has none.
  std::string getInstallFolder(uint64_t uFileId) const;
  // The progress pop-up's poll of a download: (total + 1, copied, title); false once the service
  // no longer copies the item.
  bool pollDownload(DownloadData& download, uint64_t& uTotal, uint64_t& uDone, std::string& sText);
  void reportDownloadFailure(uint64_t uFileId, int32_t iResult);
  static std::string getFailureReasonText(int32_t iResult);
  // The downloads in start order; each leaves, in that order, once its poll has seen it end.
  const std::deque<std::shared_ptr<DownloadData>>& getDownloads() const { return m_downloads; }
  const std::map<uint64_t, ItemDetails>& getDetailsCache() const { return m_detailsCache; }

  // The items the running game uses (known items only; the others are ignored).
  void useItems(const std::vector<uint64_t>& vecFileIds);
  // The game's end: each item in use leaves the content manager and is forgotten, so that the
  // next scan takes it up afresh; no item is in use afterwards.
  void releaseItemsInUse();
  const std::set<uint64_t>& getItemsInUse() const { return m_setItemsInUse; }
  // A known item: its folder and the content made of it (null when the content manager refused it).
  struct WorkshopItem {
    std::string sFolder;
    std::shared_ptr<UgcBase> pContent;
  };
  const std::map<uint64_t, WorkshopItem>& getWorkshopItems() const { return m_workshopItems; }

  // Item listeners hear of a known item whose subscription changed while the running game keeps
  // it: unsubscribed from but staying until the game ends, or subscribed to again meanwhile (then
  // it stays for good); and of an item the player published that is deleted, once the player's
  // own content no longer names it (the item holds that content; its folder is gone). Each
  // listener is called once per change, in the order they were added; the handle removes it. Main
  // thread; a listener must not add or remove listeners.
  using ItemListener = std::function<void(uint64_t uFileId, const WorkshopItem& item)>;
  uint32_t addItemListener(ItemListener fn);
  void removeItemListener(uint32_t uHandle);
  // Asks the content service for an item's details only (title, description, whether it is still
  // published), sent once no installed or download query waits; file id 0 is ignored and an id
  // already waiting is not queued again. A content of the player's own whose item is no longer
  // published loses its file id then.
  void requestItemDetails(const UgcIdPair& idPair);
  const std::deque<uint64_t>& getDetailsQueue() const { return m_detailsQueue; }

  // Items a game needs that are not here yet, in the order they were asked for. An item leaves
  // the queue when it has arrived in the workshop folder (the next scan takes it up).
  void queueDownload(uint64_t uFileId) { m_downloadQueue.push_back(uFileId); }
  bool isQueuedForDownload(uint64_t uFileId) const;
  const std::deque<uint64_t>& getDownloadQueue() const { return m_downloadQueue; }

  const std::string& getFolder() const { return m_sFolder; }

  // Content checks before a game uses a list of contents (WorkshopContentChecks.cpp). The list
  // grows in place by the dependencies of the contents found installed; an item the workshop
  // folder holds but the content manager does not know yet is asked for (installed by the next
  // update) and the check answers Pending. A content that cannot be had stops the check with an
  // error pop-up naming it and the installed contents that need it.
  enum CheckResult : int32_t { AllInstalled = 0, Pending = 1, MissingUnpublished = 2, MissingPublished = 3 };
  int32_t checkContents(std::vector<UgcIdPair>& vecIds, float* pProgress);
  // Queues a request that checks the list once a frame (the first request only) until every
  // content and, when recursive, every dependency is installed; then fnDone runs. A request whose
  // contents cannot be had ends without running it.
  void downloadContents(const std::vector<UgcIdPair>& vecIds, std::function<void()> fnDone, bool bRecursive);
  size_t getContentRequestCount() const { return m_contentRequests.size(); }

  // Publishing (WorkshopPublishing.cpp): the content's folder is copied, a few files each update,
  // into the workshop folder under a new file id, with its description carrying the given text
  // and the file id, and the content's own description the file id; subscribing then installs the
  // copy (on this machine only once the content itself is gone: both have one local id). 0 when the
  // content cannot be published: a folder of no content, or one holding a link, an absolute path
  // or a ".." that leads outside it.
  // With uUpdateFileId, the content's item of that id is copied over anew (an update). A preview
  // image given (a file path, macros resolved) goes into the item as "preview.png".
  uint64_t publishItem(const UgcBase& content, const std::string& sDescription, uint64_t uUpdateFileId = 0,
                       const std::string& sPreviewImage = std::string());
  // The item of the workshop folder a content was published as: the file id its description
  // names, when that item is in the folder (0 otherwise, also for a file id that is no positive
  // whole number). bOwn tells whether the item is this content's own publication (its
  // description carries the content's local id); an item of another content must not be
  // published over.
  uint64_t findPublishedItem(const UgcBase& content, bool& bOwn) const;
  // Progress of a publication in percent; Failed when the copy could not be made, Complete once
  // the item is installed.
  DownloadState getPublishState(uint64_t uFileId) const;
  // The stages a publication goes through, one or more updates each, in this order: its
  // description is read ("Preparing config"), its files are listed ("Preparing content") and
  // copied ("Uploading content"), the preview image is copied when one was given ("Uploading
  // preview image"), and the item's description is written ("Committing changes").
  enum UpdateStatus : uint32_t {
    UpdateInvalid = 0,
    UpdatePreparingConfig = 1,
    UpdatePreparingContent = 2,
    UpdateUploadingContent = 3,
    UpdateUploadingPreviewFile = 4,
    UpdateCommittingChanges = 5,
  };
  // The stage a running publication of that file id is in, with the bytes copied and to copy so
  // far (both 0 until its files are listed); UpdateInvalid, both left as they are, once it is over
  // (or for an id that was never published): getPublishState then tells how it ended.
  uint32_t getItemUpdateProgress(uint64_t uFileId, uint64_t& uProcessed, uint64_t& uTotal) const;
  // Subscriptions: every item of the folder is subscribed to unless the player unsubscribed from
  // it; the unsubscribed ones are kept in the folder's "subscriptions.json" across runs (a malformed
  // file is logged, read as no unsubscriptions and never overwritten).
  static constexpr const char* kSubscriptionsFile = "subscriptions.json";
  // Subscribing to an item of the folder installs it now; false when the folder has no such item
  // (or the content manager refused it).
  bool subscribeItem(uint64_t uFileId);
  // An unsubscribed item leaves the content manager now, or at the end of the game that uses it;
  // the scan no longer takes it up, but a game that needs it still gets it (for that game only).
  // False when the folder has no such item. With a content service both go through the service,
  // and its notifications (at its next runCallbacks) carry them out, as for a change the service
  // made itself: the unsubscribed item's copy in its install folder is removed once no game uses it.
  // The owner deleting an item (SteamUgc::deleteItem) ends its subscription the same way, and the
  // player's own content published as that item is unpublished (its "fileId" 0).
  bool unsubscribeItem(uint64_t uFileId);
  bool isSubscribed(uint64_t uFileId) const;
  // Whether the player published the item: a content of the player's own (not a copy of an item,
  // not built in) names it as its item, and the item's description carries that content's local id.
  bool isOwnItem(uint64_t uFileId) const;
  // The owner takes an item of theirs off the workshop: with the content service the service
  // deletes it (its notifications carry out the rest at its next runCallbacks: the subscription
  // ends, the own content is unpublished, a copy nobody uses goes); without it the item's folder
  // is removed here and the same follows at once. The player's own content stays. False (nothing
  // changed) for an item that is not the player's own or whose folder cannot be removed.
  bool deleteItem(uint64_t uFileId);
  // The items of the workshop folder whose content type name is sTag ("Challenge Pack", "Blocks
  // and Parts", "Custom Game"), in file id order: the stand-in for the service's browse page.
  struct BrowseEntry {
    uint64_t uFileId = 0;
    std::string sName;
    bool bInstalled = false; // the content manager holds the item's content
    bool bSubscribed = false;
    bool bOwn = false; // the player published it (isOwnItem)
  };
  std::vector<BrowseEntry> browseItems(const std::string& sTag) const;
  // Shows the browse page of sTag: one pop-up per item of the folder, in file id order, with its
  // name and whether it is subscribed to and installed. Yes subscribes or unsubscribes and shows the
  // item again, No shows the next, Cancel closes. On an item the player published, Yes asks whether
  // to delete it from the workshop (deleteItem at yes), then shows the item in its place. A folder
  // without such items says so and where the folder is (items arrive there by hand).
  void openWorkshopBrowser(const std::string& sTag);
  // Whether sPath, and every entry below it when it is a folder, stays inside sRoot: no link that
  // leads out of it, no ".." or absolute path.
  static bool staysInside(const std::string& sRoot, const std::string& sPath);

private:
  struct ContentRequest {
    std::vector<UgcIdPair> ids;
    std::function<void()> onDone;
    bool recursive = false;
    int32_t depth = 0;
  };
  struct PublishJob {
    uint64_t uFileId = 0;
    std::string sSource;
    std::string sTarget;
    std::string sDescription;
    std::vector<std::pair<std::string, std::string>> vecFiles; // source, target
    std::string sPreviewImage;                                 // empty for none
    uint32_t uStatus = UpdatePreparingConfig;
    size_t uNext = 0;
    uint64_t uBytesTotal = 0;
    uint64_t uBytesCopied = 0;
    bool bFailed = false;
  };
  std::string itemFolder(uint64_t uFileId) const;
  void scan();
  void updateContentRequests();
  void updatePublishing();
  // The stages of the front publication job: each does its work and moves the job on.
  void prepareConfig(PublishJob& job) const;
  void prepareContent(PublishJob& job) const;
  void copyFiles(PublishJob& job) const;
  void commitPublication(PublishJob& job);
  void sendQueries();
  void handleInstalledItems(const std::vector<ItemDetails>& vecDetails);
  void handleDownloads(const std::vector<ItemDetails>& vecDetails);
  void applyItemDetails(ItemDetails details);
  void startDownload(const ItemDetails& details);
  void onItemInstalled(uint64_t uFileId);
  void onItemDownloaded(uint64_t uFileId, int32_t iResult);
  void onItemSubscribed(uint64_t uFileId);
  void onItemUnsubscribed(uint64_t uFileId);
  void onItemDeleted(uint64_t uFileId);
  void notifyItemListeners(uint64_t uFileId, const WorkshopItem& item);
  // The player's own contents that were published as the item: it is gone, so they are not (the
  // item listeners hear of each).
  void forgetPublication(uint64_t uFileId);
  // What a deletion leaves to do once the item's folder is gone (both ways of deleteItem).
  void forgetDeletedItem(uint64_t uFileId);
  bool isInstalledCopy(const UgcBase& content) const;
  std::vector<ItemDetails> queryDetails(const std::vector<uint64_t>& vecFileIds) const;
  void requestSubscribedItems();
  void reportMissing(const std::vector<UgcIdPair>& vecIds, const UgcIdPair& missing) const;
  uint64_t nextFileId() const;
  void loadSubscriptions();
  bool saveSubscriptions() const;
  void showBrowserItem(const std::string& sTag, size_t uIndex);
  // The browser's question before it deletes the player's own item.
  void confirmDelete(const std::string& sTag, size_t uIndex, uint64_t uFileId);

  static constexpr float kRescanInterval = 2.0f;
  std::string m_sFolder;
  UgcManager* m_pUgcManager = nullptr;
  // A refused item stays known, so that it is not tried again every scan.
  std::map<uint64_t, WorkshopItem> m_workshopItems;
  std::set<uint64_t> m_setItemsInUse;
  // Items in use that were unsubscribed from meanwhile (their listeners told).
  std::set<uint64_t> m_setKeptUnsubscribed;
  std::vector<std::pair<uint32_t, ItemListener>> m_vecItemListeners;
  uint32_t m_uNextListener = 1;
  std::set<uint64_t> m_setUnsubscribed;
  // Items a content check asked for (installed even when unsubscribed from).
  std::set<uint64_t> m_setCheckRequested;
  bool m_bSubscriptionsRefused = false;
  std::deque<uint64_t> m_downloadQueue;
  std::deque<ContentRequest> m_contentRequests;
  std::deque<PublishJob> m_publishJobs;
  std::map<uint64_t, DownloadState> m_publishStates;
  float m_fSinceScan = 0.0f;

  SteamUgc* m_pSteamUgc = nullptr;
  // Ids waiting for a details query: installed items to load, items to download; each with the set
  // of the ids queued and not answered yet.
  std::deque<uint64_t> m_installedQueue;
  std::deque<uint64_t> m_downloadQueryQueue;
  std::set<uint64_t> m_installedQueryIds;
  std::set<uint64_t> m_downloadQueryIds;
  // Ids whose details alone are wanted.
  std::deque<uint64_t> m_detailsQueue;
  std::map<uint64_t, ItemDetails> m_detailsCache;
  std::deque<std::shared_ptr<DownloadData>> m_downloads;
  // A failed download is not retried by the rescan until its publication changes.
  std::map<uint64_t, std::string> m_mapFailedStamps;
};

extern SteamWorkshopManager* g_rigworkSteamWorkshopManager;
