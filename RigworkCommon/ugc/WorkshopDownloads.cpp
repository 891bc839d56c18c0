// Downloads through the platform's content service: items are requested, their details asked for
// one queue a frame, downloads started with a progress pop-up and retired in start order, and
// the installed items loaded from their install folders when the service says they are there.
#include "ugc/SteamWorkshopManager.h"

#include "core/Log.h"
#include "gui/PopUpManager.h"
#include "platform/steam/SteamUgc.h"
#include "ugc/JsonFile.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

void postError(const std::string& sText) {
  if (g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", sText, false, [] {});
}

bool isBelowFolder(const std::string& sFolder, const std::string& sRoot) {
  return !sRoot.empty() && sFolder.size() > sRoot.size() && sFolder.compare(0, sRoot.size(), sRoot) == 0 &&
         sFolder[sRoot.size()] == '/';
}

} // namespace

std::vector<SteamWorkshopManager::ItemDetails>
SteamWorkshopManager::queryDetails(const std::vector<uint64_t>& vecFileIds) const {
  std::vector<ItemDetails> vecOut;
  for (const SteamUgc::ItemDetails& details : m_pSteamUgc->queryItemDetails(vecFileIds))
    vecOut.push_back(ItemDetails{details.uFileId, details.iResult, details.sTitle, details.sDescription});
  return vecOut;
}

std::string SteamWorkshopManager::getInstallFolder(uint64_t uFileId) const {
  std::string sFolder;
  uint64_t uSize = 0;
  uint32_t uTime = 0;
  if (m_pSteamUgc == nullptr || !m_pSteamUgc->getItemInstallInfo(uFileId, sFolder, uSize, uTime)) return {};
  std::replace(sFolder.begin(), sFolder.end(), '\\', '/');
  return sFolder;
}

bool SteamWorkshopManager::requestItem(uint64_t uFileId) {
  if (m_pSteamUgc == nullptr || uFileId == 0) return false;
  const auto tracked = m_workshopItems.find(uFileId);
  const bool bTracked = tracked != m_workshopItems.end();
  // Content of the user's own making (outside the install folders) is never downloaded over.
  if (bTracked && tracked->second.pContent &&
      !isBelowFolder(tracked->second.pContent->m_sFolderPath, m_pSteamUgc->getInstallRoot()))
    return false;
  // Nor is the publication of a content registered here from its own folder (both have one local
  // id): the copy would only be refused as a second content of that id.
  if (!bTracked && m_pUgcManager != nullptr) {
    Json::Value root;
    std::string sError;
    if (ugc::readJsonFile(itemFolder(uFileId) + "/" + UgcBase::kDescriptionFile, root, sError) ==
            ugc::JsonReadResult::Ok &&
        root.isObject() && root["localId"].isString()) {
      const Uuid localId = Uuid::fromString(root["localId"].asString());
      const std::shared_ptr<UgcBase> pOwn =
          localId.isNil() ? nullptr : m_pUgcManager->getContentByLocalId(localId);
      if (pOwn && !isBelowFolder(pOwn->m_sFolderPath, m_pSteamUgc->getInstallRoot())) return false;
    }
  }
  const uint32_t uState = m_pSteamUgc->getItemState(uFileId);
  if ((uState & (SteamUgc::ItemState_Downloading | SteamUgc::ItemState_DownloadPending)) != 0) return true;
  if ((uState & SteamUgc::ItemState_Installed) != 0 && !bTracked &&
      m_installedQueryIds.insert(uFileId).second)
    m_installedQueue.push_back(uFileId);
  if ((uState & SteamUgc::ItemState_Installed) != 0 && (uState & SteamUgc::ItemState_NeedsUpdate) == 0)
    return true;
  if (m_downloadQueryIds.insert(uFileId).second) m_downloadQueryQueue.push_back(uFileId);
  return true;
}

size_t SteamWorkshopManager::updateOutdatedItems() {
  if (m_pSteamUgc == nullptr) return 0;
  constexpr uint32_t kOutdated = SteamUgc::ItemState_Installed | SteamUgc::ItemState_NeedsUpdate;
  size_t uStarted = 0;
  for (const auto& [uFileId, item] : m_workshopItems) {
    const std::string& sFolder = item.pContent ? item.pContent->m_sFolderPath : item.sFolder;
    if (!isBelowFolder(sFolder, m_pSteamUgc->getInstallRoot())) continue;
    if ((m_pSteamUgc->getItemState(uFileId) & kOutdated) == kOutdated && requestItem(uFileId)) ++uStarted;
  }
  return uStarted;
}

void SteamWorkshopManager::sendQueries() {
  // One queue a frame, installed items first: each answer is a batch of every id queued since.
  if (!m_installedQueue.empty()) {
    const std::vector<uint64_t> vecIds(m_installedQueue.begin(), m_installedQueue.end());
    m_installedQueue.clear();
    handleInstalledItems(queryDetails(vecIds));
  } else if (!m_downloadQueryQueue.empty()) {
    const std::vector<uint64_t> vecIds(m_downloadQueryQueue.begin(), m_downloadQueryQueue.end());
    m_downloadQueryQueue.clear();
    handleDownloads(queryDetails(vecIds));
  } else if (!m_detailsQueue.empty()) {
    const std::vector<uint64_t> vecIds(m_detailsQueue.begin(), m_detailsQueue.end());
    m_detailsQueue.clear();
    for (const ItemDetails& details : queryDetails(vecIds))
      applyItemDetails(details);
  }
}

void SteamWorkshopManager::handleInstalledItems(const std::vector<ItemDetails>& vecDetails) {
  for (ItemDetails details : vecDetails) {
    const uint64_t uFileId = details.uFileId;
    m_installedQueryIds.erase(uFileId);
    const std::string sFolder = getInstallFolder(uFileId);
    std::error_code error;
    const bool bPresent = !sFolder.empty() && fs::is_directory(fs::symlink_status(sFolder, error)) &&
                          staysInside(m_pSteamUgc->getInstallRoot(), sFolder);
    if (error) RW_LOG_ERROR("Failed to check the folder '", sFolder, "': ", error.message());
    if (!bPresent) {
      details.iResult = SteamUgc::Result_Fail;
      const std::string sText = "#{STEAM_WORKSHOP_FAILED_FIND_FOLDER} " + details.sTitle +
                                "\n#{STEAM_WORKSHOP_ACTION_VERIFY_INTEGRITY}";
      RW_LOG_ERROR(sText);
      postError(sText);
      applyItemDetails(details);
      continue;
    }
    auto tracked = m_workshopItems.find(uFileId);
    if (tracked != m_workshopItems.end() && tracked->second.pContent) {
      const std::shared_ptr<UgcBase> pContent = tracked->second.pContent;
      if (m_pUgcManager->getContentByLocalId(pContent->getLocalId()) != pContent) {
        RW_LOG_ERROR(details.sTitle, "\nContent no longer exists!");
        m_workshopItems.erase(tracked);
        applyItemDetails(details);
        continue;
      }
      // A new copy replaced the folder: the content is read from it afresh, unless the running
      // game uses it (then the game's end lets it go and the next scan takes the new one up).
      const auto& vecInstalled = m_pUgcManager->getInstalledContents();
      if (std::find(vecInstalled.begin(), vecInstalled.end(), pContent) == vecInstalled.end()) {
        m_pUgcManager->removeContent(pContent->getLocalId());
        tracked->second.pContent = m_pUgcManager->addContentItem(sFolder, uFileId);
        tracked->second.sFolder = sFolder;
        RW_LOG(UTILS::LogFlag::Steam, "Workshop item ", uFileId, " updated from '", sFolder, "'");
      }
    } else if (tracked == m_workshopItems.end() && m_setUnsubscribed.count(uFileId) != 0 &&
               m_setCheckRequested.count(uFileId) == 0) {
      // Unsubscribed from while it was copied: nobody wants the copy.
      m_pSteamUgc->removeInstalledItem(uFileId);
    } else if (tracked == m_workshopItems.end()) {
      std::shared_ptr<UgcBase> pContent = m_pUgcManager->addContentItem(sFolder, uFileId);
      if (pContent) {
        m_workshopItems[uFileId] = WorkshopItem{sFolder, pContent};
        std::erase(m_downloadQueue, uFileId);
        m_setCheckRequested.erase(uFileId);
        RW_LOG(UTILS::LogFlag::Steam, "Workshop item ", uFileId, " loaded from '", sFolder, "'");
      }
    }
    applyItemDetails(details);
  }
}

void SteamWorkshopManager::handleDownloads(const std::vector<ItemDetails>& vecDetails) {
  for (const ItemDetails& details : vecDetails) {
    m_downloadQueryIds.erase(details.uFileId);
    applyItemDetails(details);
    // An item that is not published has nothing to download: the check that asked for it names
    // it, with the contents that need it, in one message of its own.
    if (m_detailsCache.at(details.uFileId).iResult == SteamUgc::Result_FileNotFound) continue;
    if (m_pSteamUgc->downloadItem(details.uFileId, false))
      startDownload(details);
    else
      reportDownloadFailure(details.uFileId, details.iResult);
  }
}

void SteamWorkshopManager::applyItemDetails(ItemDetails details) {
  // A content of the player's own whose item is no longer published is not published any more.
  if (details.iResult == SteamUgc::Result_FileNotFound) forgetPublication(details.uFileId);
  // A tracked item's copy stays as it is when its publication is gone; an untracked one that is
  // still installed is described by its copy.
  if (m_workshopItems.count(details.uFileId) == 0 && details.iResult == SteamUgc::Result_FileNotFound) {
    const std::string sFolder = getInstallFolder(details.uFileId);
    Json::Value root;
    std::string sError;
    if (!sFolder.empty() &&
        ugc::readJsonFile(sFolder + "/" + UgcBase::kDescriptionFile, root, sError) ==
            ugc::JsonReadResult::Ok &&
        root.isObject()) {
      details.iResult = SteamUgc::Result_OK;
      details.sTitle = root["name"].isString() ? root["name"].asString() : std::string();
      details.sDescription = root["description"].isString() ? root["description"].asString() : std::string();
    }
  }
  m_detailsCache[details.uFileId] = std::move(details);
}

void SteamWorkshopManager::startDownload(const ItemDetails& details) {
  auto pDownload = std::make_shared<DownloadData>();
  pDownload->details = details;
  pDownload->details.iResult = SteamUgc::Result_OK;
  // The pop-up may outlive the manager: its poll finds the manager anew each time.
  if (g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postLoadingBar("#{STEAM_WORKSHOP_DOWNLOADING}", details.sTitle,
                                          [pDownload](uint64_t& uTotal, uint64_t& uDone, std::string& sText) {
                                            SteamWorkshopManager* pManager = g_rigworkSteamWorkshopManager;
                                            if (pManager == nullptr) {
                                              uTotal = uDone = 0;
                                              return false;
                                            }
                                            return pManager->pollDownload(*pDownload, uTotal, uDone, sText);
                                          });
  RW_LOG(UTILS::LogFlag::Steam, "Started download: ", details.sTitle);
  m_downloads.push_back(std::move(pDownload));
}

bool SteamWorkshopManager::pollDownload(DownloadData& download, uint64_t& uTotal, uint64_t& uDone,
                                        std::string& sText) {
  uTotal = 0;
  uDone = 0;
  sText = download.details.sTitle;
  if (m_pSteamUgc == nullptr) {
    download.downloading = false;
    return false;
  }
  const uint32_t uState = m_pSteamUgc->getItemState(download.details.uFileId);
  if ((uState & SteamUgc::ItemState_Downloading) != 0 ||
      ((uState & SteamUgc::ItemState_DownloadPending) != 0 &&
       download.details.iResult == SteamUgc::Result_OK)) {
    uint64_t uDownloaded = 0, uBytes = 0;
    if (m_pSteamUgc->getItemDownloadInfo(download.details.uFileId, uDownloaded, uBytes)) {
      // One more than the bytes, so that the bar is full only once the copy is in place.
      uTotal = uBytes + 1;
      uDone = uDownloaded;
    } else {
      download.details.iResult = SteamUgc::Result_Fail;
    }
  } else {
    download.downloading = false;
  }
  return download.downloading;
}

std::string SteamWorkshopManager::getFailureReasonText(int32_t iResult) {
  switch (iResult) {
  case SteamUgc::Result_AccessDenied:
    return "#{STEAM_WORKSHOP_FAILED_REASON_ACCESS_DENIED}";
  case SteamUgc::Result_DataCorruption:
    return "#{STEAM_WORKSHOP_FAILED_REASON_DATA_CORRUPTION}";
  case SteamUgc::Result_DiskFull:
    return "#{STEAM_WORKSHOP_FAILED_REASON_DISK_FULL}";
  default:
    return "#{STEAM_WORKSHOP_FAILED_REASON_ERROR_CODE}: " + std::to_string(iResult);
  }
}

void SteamWorkshopManager::reportDownloadFailure(uint64_t uFileId, int32_t iResult) {
  auto cached = m_detailsCache.find(uFileId);
  const std::string sTitle = cached != m_detailsCache.end() ? cached->second.sTitle : std::string();
  for (const std::shared_ptr<DownloadData>& pDownload : m_downloads)
    if (pDownload->details.uFileId == uFileId) pDownload->details.iResult = iResult;
  // The failure stays known: a check asking for the item again reports it missing instead of
  // starting the same download once a frame, and the rescan leaves it until its publication
  // changes.
  if (cached != m_detailsCache.end())
    cached->second.iResult = iResult;
  else
    m_detailsCache[uFileId] = ItemDetails{uFileId, iResult, {}, {}};
  m_mapFailedStamps[uFileId] = steamUgcFolderStamp(itemFolder(uFileId));
  const std::string sText = "#{STEAM_WORKSHOP_FAILED_DOWNLOAD}:\n" + sTitle +
                            "\n#{STEAM_WORKSHOP_FAILED_REASON}: " + getFailureReasonText(iResult);
  RW_LOG_ERROR(sText);
  postError(sText);
}

void SteamWorkshopManager::onItemInstalled(uint64_t uFileId) {
  m_installedQueue.push_back(uFileId);
  m_installedQueryIds.insert(uFileId);
}

void SteamWorkshopManager::onItemDownloaded(uint64_t uFileId, int32_t iResult) {
  // A successful copy is followed by the installed notification, which loads it.
  if (iResult != SteamUgc::Result_OK) reportDownloadFailure(uFileId, iResult);
}

void SteamWorkshopManager::requestSubscribedItems() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(m_sFolder, error)) {
    uint64_t uFileId = 0;
    const std::string sName = entry.path().filename().string();
    if (sName.empty() || sName.find_first_not_of("0123456789") != std::string::npos) continue;
    try {
      uFileId = std::stoull(sName);
    } catch (const std::exception&) {
      continue;
    }
    if (uFileId == 0 || !fs::exists(entry.path() / UgcBase::kDescriptionFile, error)) continue;
    const bool bSubscribed = m_setUnsubscribed.count(uFileId) == 0;
    m_pSteamUgc->setItemSubscribed(uFileId, bSubscribed);
    if (!bSubscribed) continue;
    const auto known = m_workshopItems.find(uFileId);
    if (known != m_workshopItems.end() && !known->second.pContent) continue; // refused once
    if (!staysInside(m_sFolder, entry.path().string())) {
      RW_LOG_ERROR("Workshop item ", uFileId, " refused: its folder leads outside '", m_sFolder, "'");
      m_workshopItems[uFileId] = WorkshopItem{entry.path().string(), nullptr};
      continue;
    }
    const auto failed = m_mapFailedStamps.find(uFileId);
    if (failed != m_mapFailedStamps.end()) {
      if (failed->second == steamUgcFolderStamp(entry.path().string())) continue;
      m_mapFailedStamps.erase(failed);
      m_detailsCache.erase(uFileId);
    }
    requestItem(uFileId);
  }
}
