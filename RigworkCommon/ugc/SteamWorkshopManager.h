#pragma once
// The workshop: subscribed items are folders named by their workshop file id inside one local
// workshop folder, which stands in for the online service. Items present there count as
// downloaded; init hands every one of them to the user-content manager, and the per-frame update
// picks up items that appear later. Main thread only.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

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

  // Creates the workshop folder when missing and adds its items to the content manager.
  void init(UgcManager& ugcManager);
  // Rescans the folder now and then for items that appeared since.
  void update(float fDt);
  DownloadState getDownloadState(const std::vector<uint64_t>& vecFileIds) const;
  // Adds one subscribed item to the content manager; false when it is not in the workshop folder.
  bool installItem(uint64_t uFileId, UgcManager& ugcManager);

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

  // Items a game needs that are not here yet, in the order they were asked for. An item leaves
  // the queue when it has arrived in the workshop folder (the next scan takes it up).
  void queueDownload(uint64_t uFileId) { m_downloadQueue.push_back(uFileId); }
  bool isQueuedForDownload(uint64_t uFileId) const;
  const std::deque<uint64_t>& getDownloadQueue() const { return m_downloadQueue; }

  const std::string& getFolder() const { return m_sFolder; }

private:
  std::string itemFolder(uint64_t uFileId) const;
  void scan();

  static constexpr float kRescanInterval = 2.0f;
  std::string m_sFolder;
  UgcManager* m_pUgcManager = nullptr;
  // A refused item stays known, so that it is not tried again every scan.
  std::map<uint64_t, WorkshopItem> m_workshopItems;
  std::set<uint64_t> m_setItemsInUse;
  std::deque<uint64_t> m_downloadQueue;
  float m_fSinceScan = 0.0f;
};

extern SteamWorkshopManager* g_rigworkSteamWorkshopManager;
