#include "ugc/SteamWorkshopManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "platform/steam/SteamUgc.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

SteamWorkshopManager* g_rigworkSteamWorkshopManager = nullptr;

namespace {

// Only folder names that are a whole decimal file id are items; anything else is ignored.
bool parseFileId(const std::string& sName, uint64_t& uFileId) {
  if (sName.empty()) return false;
  const auto [pEnd, error] = std::from_chars(sName.data(), sName.data() + sName.size(), uFileId);
  return error == std::errc() && pEnd == sName.data() + sName.size() && uFileId != 0;
}

} // namespace

SteamWorkshopManager::SteamWorkshopManager(std::string sFolder) : m_sFolder(std::move(sFolder)) {
  RW_ASSERT(g_rigworkSteamWorkshopManager == nullptr);
  g_rigworkSteamWorkshopManager = this;
}

SteamWorkshopManager::~SteamWorkshopManager() {
  if (m_pSteamUgc != nullptr) {
    m_pSteamUgc->setItemInstalledCallback(nullptr);
    m_pSteamUgc->setItemDownloadedCallback(nullptr);
    m_pSteamUgc->setItemSubscribedCallback(nullptr);
    m_pSteamUgc->setItemUnsubscribedCallback(nullptr);
    m_pSteamUgc->setItemDeletedCallback(nullptr);
  }
  RW_ASSERT(g_rigworkSteamWorkshopManager == this);
  g_rigworkSteamWorkshopManager = nullptr;
}

std::string SteamWorkshopManager::itemFolder(uint64_t uFileId) const {
  return m_sFolder + "/" + std::to_string(uFileId);
}

void SteamWorkshopManager::init(UgcManager& ugcManager, SteamUgc* pContentService) {
  m_pUgcManager = &ugcManager;
  std::error_code error;
  std::filesystem::create_directories(m_sFolder, error);
  if (error) RW_LOG_ERROR("Failed to create the workshop folder '", m_sFolder, "': ", error.message());
  if (pContentService != nullptr &&
      std::filesystem::path(pContentService->getPublishedFolder()).lexically_normal() !=
          std::filesystem::path(m_sFolder).lexically_normal()) {
    RW_LOG_ERROR("The workshop content service publishes in '", pContentService->getPublishedFolder(),
                 "', not in '", m_sFolder, "': items are used where they lie");
    pContentService = nullptr;
  }
  m_pSteamUgc = pContentService;
  if (m_pSteamUgc != nullptr) {
    m_pSteamUgc->setItemInstalledCallback([this](uint64_t uFileId) { onItemInstalled(uFileId); });
    m_pSteamUgc->setItemDownloadedCallback(
        [this](uint64_t uFileId, int32_t iResult) { onItemDownloaded(uFileId, iResult); });
    m_pSteamUgc->setItemSubscribedCallback([this](uint64_t uFileId) { onItemSubscribed(uFileId); });
    m_pSteamUgc->setItemUnsubscribedCallback([this](uint64_t uFileId) { onItemUnsubscribed(uFileId); });
    m_pSteamUgc->setItemDeletedCallback([this](uint64_t uFileId) { onItemDeleted(uFileId); });
  }
  loadSubscriptions();
  if (m_pSteamUgc != nullptr) {
    // Copies of items unsubscribed from in an earlier run are not wanted any more.
    for (uint64_t uFileId : m_setUnsubscribed)
      m_pSteamUgc->removeInstalledItem(uFileId);
    // The player's own published contents: whether their items are still there.
    for (const std::shared_ptr<UgcBase>& pContent : ugcManager.getActiveContents())
      if (pContent->m_idPair.m_uFileId != 0 && !isInstalledCopy(*pContent))
        requestItemDetails(pContent->m_idPair);
  }
  scan();
  RW_LOG(UTILS::LogFlag::UGC, "Workshop initialized with ", m_workshopItems.size(), " items");
}

void SteamWorkshopManager::update(float fDt) {
  // Items a check asked for are installed first, so that the requests see them this frame. An
  // item the player unsubscribed from comes only for a game's check, not because a save names it.
  if (m_pUgcManager != nullptr)
    for (uint64_t uFileId : std::vector<uint64_t>(m_downloadQueue.begin(), m_downloadQueue.end())) {
      if (m_workshopItems.count(uFileId) != 0) continue;
      if (m_setUnsubscribed.count(uFileId) != 0 && m_setCheckRequested.count(uFileId) == 0) {
        std::erase(m_downloadQueue, uFileId);
        continue;
      }
      installItem(uFileId, *m_pUgcManager);
    }
  if (m_pSteamUgc != nullptr) sendQueries();
  updateContentRequests();
  // Finished downloads leave strictly in start order: a finished one waits behind one still running.
  while (!m_downloads.empty() && !m_downloads.front()->downloading) {
    applyItemDetails(m_downloads.front()->details);
    m_downloads.pop_front();
  }
  updatePublishing();
  m_fSinceScan += fDt;
  if (m_fSinceScan < kRescanInterval) return;
  m_fSinceScan = 0.0f;
  scan();
}

void SteamWorkshopManager::scan() {
  if (m_pUgcManager == nullptr) return;
  std::error_code error;
  if (m_pSteamUgc != nullptr) {
    requestSubscribedItems();
    std::erase_if(m_downloadQueue, [this](uint64_t uFileId) { return m_workshopItems.count(uFileId) != 0; });
    return;
  }
  if (!std::filesystem::is_directory(m_sFolder, error)) return;
  for (const auto& entry : std::filesystem::directory_iterator(m_sFolder, error)) {
    uint64_t uFileId = 0;
    if (!entry.is_directory(error) || !parseFileId(entry.path().filename().string(), uFileId)) continue;
    if (m_workshopItems.count(uFileId) != 0 || m_setUnsubscribed.count(uFileId) != 0) continue;
    if (!std::filesystem::exists(entry.path() / UgcBase::kDescriptionFile, error)) continue;
    // An item whose folder leads out of the workshop folder is never read.
    if (!staysInside(m_sFolder, entry.path().string())) {
      RW_LOG_ERROR("Workshop item ", uFileId, " refused: its folder leads outside '", m_sFolder, "'");
      m_workshopItems[uFileId] = WorkshopItem{entry.path().string(), nullptr};
      continue;
    }
    installItem(uFileId, *m_pUgcManager);
  }
  // Whatever is known now has arrived, whether the content manager took it or not.
  std::erase_if(m_downloadQueue, [this](uint64_t uFileId) { return m_workshopItems.count(uFileId) != 0; });
}

bool SteamWorkshopManager::isQueuedForDownload(uint64_t uFileId) const {
  return std::find(m_downloadQueue.begin(), m_downloadQueue.end(), uFileId) != m_downloadQueue.end();
}

SteamWorkshopManager::DownloadState
SteamWorkshopManager::getDownloadState(const std::vector<uint64_t>& vecFileIds) const {
  DownloadState state;
  std::error_code error;
  for (uint64_t uFileId : vecFileIds) {
    if (!std::filesystem::exists(itemFolder(uFileId) + "/" + UgcBase::kDescriptionFile, error)) {
      // Nothing can arrive later from a local folder: a missing item has failed.
      state.uCode = Failed;
      state.fPercent = 0.0f;
      return state;
    }
  }
  return state;
}

bool SteamWorkshopManager::installItem(uint64_t uFileId, UgcManager& ugcManager) {
  if (uFileId == 0) return false;
  std::error_code error;
  if (m_pSteamUgc != nullptr) {
    if (m_pUgcManager == nullptr) m_pUgcManager = &ugcManager;
    const auto known = m_workshopItems.find(uFileId);
    if (known != m_workshopItems.end()) return known->second.pContent != nullptr;
    // A failed download is not tried again until its publication changes.
    const auto failed = m_mapFailedStamps.find(uFileId);
    if (failed != m_mapFailedStamps.end() && failed->second == steamUgcFolderStamp(itemFolder(uFileId))) {
      std::erase(m_downloadQueue, uFileId);
      return false;
    }
    // Only a current copy is taken up at once; anything else is downloaded first.
    const uint32_t uState = m_pSteamUgc->getItemState(uFileId);
    const std::string sInstalled = getInstallFolder(uFileId);
    if ((uState & (SteamUgc::ItemState_NeedsUpdate | SteamUgc::ItemState_Downloading |
                   SteamUgc::ItemState_DownloadPending)) != 0 ||
        (uState & SteamUgc::ItemState_Installed) == 0 || sInstalled.empty() ||
        !staysInside(m_pSteamUgc->getInstallRoot(), sInstalled)) {
      requestItem(uFileId);
      return false;
    }
    WorkshopItem& item = m_workshopItems[uFileId];
    item.sFolder = sInstalled;
    item.pContent = ugcManager.addContentItem(sInstalled, uFileId);
    std::erase(m_downloadQueue, uFileId);
    m_setCheckRequested.erase(uFileId);
    return item.pContent != nullptr;
  }
  const std::string sFolder = itemFolder(uFileId);
  if (!std::filesystem::exists(sFolder + "/" + UgcBase::kDescriptionFile, error)) return false;
  if (!staysInside(m_sFolder, sFolder)) {
    RW_LOG_ERROR("Workshop item ", uFileId, " refused: its folder leads outside '", m_sFolder, "'");
    return false;
  }
  if (m_pUgcManager == nullptr) m_pUgcManager = &ugcManager;
  // A refused item is not retried every scan; it is logged once by the content manager.
  WorkshopItem& item = m_workshopItems[uFileId];
  item.sFolder = sFolder;
  item.pContent = ugcManager.addContentItem(sFolder, uFileId);
  std::erase(m_downloadQueue, uFileId);
  m_setCheckRequested.erase(uFileId);
  return item.pContent != nullptr;
}

void SteamWorkshopManager::useItems(const std::vector<uint64_t>& vecFileIds) {
  for (uint64_t uFileId : vecFileIds)
    if (m_workshopItems.count(uFileId) != 0) m_setItemsInUse.insert(uFileId);
}

void SteamWorkshopManager::releaseItemsInUse() {
  for (uint64_t uFileId : m_setItemsInUse) {
    auto entry = m_workshopItems.find(uFileId);
    if (entry == m_workshopItems.end()) {
      RW_ASSERT_TEXT("entry != m_workshopItems.end()");
      continue;
    }
    if (entry->second.pContent && m_pUgcManager != nullptr)
      m_pUgcManager->removeContent(entry->second.pContent->getLocalId());
    m_workshopItems.erase(entry);
    // Nobody uses the copy of an item unsubscribed from any more.
    if (m_pSteamUgc != nullptr &&
        (m_setUnsubscribed.count(uFileId) != 0 || m_setKeptUnsubscribed.count(uFileId) != 0))
      m_pSteamUgc->removeInstalledItem(uFileId);
  }
  m_setItemsInUse.clear();
  m_setKeptUnsubscribed.clear();
}
