// The content service's notifications of the owner's acts (subscribed, unsubscribed, deleted), the
// item listeners told of an item the running game keeps, and the details asked for an item only to
// know it. Main thread: the notifications come from the service's runCallbacks.
#include "ugc/SteamWorkshopManager.h"

#include "core/Log.h"
#include "platform/steam/SteamUgc.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

bool isBelowFolder(const std::string& sFolder, const std::string& sRoot) {
  return !sRoot.empty() && sFolder.size() > sRoot.size() && sFolder.compare(0, sRoot.size(), sRoot) == 0 &&
         sFolder[sRoot.size()] == '/';
}

} // namespace

bool SteamWorkshopManager::isInstalledCopy(const UgcBase& content) const {
  return isBelowFolder(content.m_sFolderPath, m_sFolder) ||
         (m_pSteamUgc != nullptr && isBelowFolder(content.m_sFolderPath, m_pSteamUgc->getInstallRoot()));
}

uint32_t SteamWorkshopManager::addItemListener(ItemListener fn) {
  if (!fn) return 0;
  const uint32_t uHandle = m_uNextListener++;
  m_vecItemListeners.emplace_back(uHandle, std::move(fn));
  return uHandle;
}

void SteamWorkshopManager::removeItemListener(uint32_t uHandle) {
  std::erase_if(m_vecItemListeners, [uHandle](const auto& entry) { return entry.first == uHandle; });
}

void SteamWorkshopManager::notifyItemListeners(uint64_t uFileId, const WorkshopItem& item) {
  // A copy: a listener may remove itself (or another) while it is told.
  const auto vecListeners = m_vecItemListeners;
  for (const auto& [uHandle, fn] : vecListeners)
    fn(uFileId, item);
}

void SteamWorkshopManager::requestItemDetails(const UgcIdPair& idPair) {
  const uint64_t uFileId = idPair.m_uFileId;
  if (uFileId == 0 ||
      std::find(m_detailsQueue.begin(), m_detailsQueue.end(), uFileId) != m_detailsQueue.end())
    return;
  m_detailsQueue.push_back(uFileId);
}

void SteamWorkshopManager::forgetPublication(uint64_t uFileId) {
  if (m_pUgcManager == nullptr || uFileId == 0) return;
  // An update of the item copies it anew; meanwhile it only looks gone.
  for (const PublishJob& job : m_publishJobs)
    if (job.uFileId == uFileId) return;
  for (const std::shared_ptr<UgcBase>& pContent : m_pUgcManager->getActiveContents()) {
    if (pContent->m_idPair.m_uFileId != uFileId || isInstalledCopy(*pContent) || pContent->m_bBuiltIn)
      continue;
    if (!m_pUgcManager->setContentFileId(pContent, 0)) continue;
    RW_LOG(UTILS::LogFlag::UGC, "'", pContent->m_sName, "' is no longer published: its workshop item ",
           uFileId, " is gone");
    notifyItemListeners(uFileId, WorkshopItem{itemFolder(uFileId), pContent});
  }
}

bool SteamWorkshopManager::isOwnItem(uint64_t uFileId) const {
  if (m_pUgcManager == nullptr || uFileId == 0) return false;
  for (const std::shared_ptr<UgcBase>& pContent : m_pUgcManager->getActiveContents()) {
    if (pContent->m_idPair.m_uFileId != uFileId || isInstalledCopy(*pContent) || pContent->m_bBuiltIn)
      continue;
    bool bOwn = false;
    if (findPublishedItem(*pContent, bOwn) == uFileId && bOwn) return true;
  }
  return false;
}

bool SteamWorkshopManager::deleteItem(uint64_t uFileId) {
  if (!isOwnItem(uFileId)) {
    RW_LOG_ERROR("Workshop item ", uFileId, " is not the player's own: it is not deleted");
    return false;
  }
  for (const PublishJob& job : m_publishJobs)
    if (job.uFileId == uFileId) {
      RW_LOG_ERROR("Workshop item ", uFileId, " is being published: it is not deleted");
      return false;
    }
  if (m_pSteamUgc != nullptr) {
    // The service ends the subscription it knows of first: tell it the player's choice.
    m_pSteamUgc->setItemSubscribed(uFileId, m_setUnsubscribed.count(uFileId) == 0);
    return m_pSteamUgc->deleteItem(uFileId);
  }
  // An item folder that is a link is no item of the folder: nothing is removed through it.
  const std::string sFolder = itemFolder(uFileId);
  std::error_code error;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(sFolder, error)) ||
      !staysInside(m_sFolder, sFolder)) {
    RW_LOG_ERROR("Workshop item ", uFileId, " refused: its folder leads outside '", m_sFolder, "'");
    return false;
  }
  // remove_all removes links below the folder themselves and never follows them.
  std::filesystem::remove_all(sFolder, error);
  if (error) {
    RW_LOG_ERROR("Workshop item ", uFileId, " could not be deleted from '", sFolder, "': ", error.message());
    return false;
  }
  if (m_setUnsubscribed.erase(uFileId) != 0) saveSubscriptions();
  RW_LOG(UTILS::LogFlag::UGC, "Workshop item ", uFileId, " deleted");
  forgetDeletedItem(uFileId);
  return true;
}

void SteamWorkshopManager::onItemSubscribed(uint64_t uFileId) {
  if (m_setUnsubscribed.erase(uFileId) != 0) saveSubscriptions();
  RW_LOG(UTILS::LogFlag::UGC, "Subscribed to workshop item ", uFileId);
  // Subscribing again tries an item whose download failed once more.
  m_mapFailedStamps.erase(uFileId);
  if (auto cached = m_detailsCache.find(uFileId);
      cached != m_detailsCache.end() && cached->second.iResult != 1)
    m_detailsCache.erase(cached);
  // An item the running game kept though unsubscribed from stays for good now.
  if (m_setKeptUnsubscribed.erase(uFileId) != 0) {
    const auto kept = m_workshopItems.find(uFileId);
    if (kept != m_workshopItems.end()) notifyItemListeners(uFileId, kept->second);
    return;
  }
  if (m_workshopItems.count(uFileId) != 0 || m_pUgcManager == nullptr) return;
  // The item arrives once downloaded (at once when a current copy is there).
  installItem(uFileId, *m_pUgcManager);
}

void SteamWorkshopManager::onItemUnsubscribed(uint64_t uFileId) {
  if (m_setUnsubscribed.insert(uFileId).second) saveSubscriptions();
  RW_LOG(UTILS::LogFlag::UGC, "Unsubscribed from workshop item ", uFileId);
  const auto entry = m_workshopItems.find(uFileId);
  if (entry == m_workshopItems.end()) {
    // A copy not taken up (yet) goes, unless a game's check asked for it; a copy still being made
    // is removed by the installed-items handler once it is done.
    if (m_setCheckRequested.count(uFileId) == 0) m_pSteamUgc->removeInstalledItem(uFileId);
    return;
  }
  // The player's own content is never removed by the workshop.
  if (entry->second.pContent && !isInstalledCopy(*entry->second.pContent)) return;
  // The running game keeps what it uses until it ends (releaseItemsInUse removes it and its copy).
  if (m_setItemsInUse.count(uFileId) != 0) {
    if (m_setKeptUnsubscribed.insert(uFileId).second) notifyItemListeners(uFileId, entry->second);
    return;
  }
  if (entry->second.pContent && m_pUgcManager != nullptr)
    m_pUgcManager->removeContent(entry->second.pContent->getLocalId());
  m_workshopItems.erase(entry);
  if (m_pSteamUgc->removeInstalledItem(uFileId))
    RW_LOG(UTILS::LogFlag::Steam, "Workshop item ", uFileId, " removed from its install folder");
}

void SteamWorkshopManager::onItemDeleted(uint64_t uFileId) {
  // The service ended a subscription to the item first (its notification came before this one),
  // so a copy nobody uses is gone already; the subscriptions need not remember the item.
  if (m_setUnsubscribed.erase(uFileId) != 0) saveSubscriptions();
  RW_LOG(UTILS::LogFlag::UGC, "Workshop item ", uFileId, " was deleted by its owner");
  forgetDeletedItem(uFileId);
}

void SteamWorkshopManager::forgetDeletedItem(uint64_t uFileId) {
  forgetPublication(uFileId);
  m_mapFailedStamps.erase(uFileId);
  const auto entry = m_workshopItems.find(uFileId);
  if (entry == m_workshopItems.end()) return;
  // A copy delivered without a subscription (for a game's check), or one the running game keeps
  // (it and its copy go at the game's end).
  if (m_setItemsInUse.count(uFileId) != 0) {
    if (m_setKeptUnsubscribed.insert(uFileId).second) notifyItemListeners(uFileId, entry->second);
    return;
  }
  if (entry->second.pContent && isInstalledCopy(*entry->second.pContent) && m_pUgcManager != nullptr)
    m_pUgcManager->removeContent(entry->second.pContent->getLocalId());
  m_workshopItems.erase(entry);
  if (m_pSteamUgc != nullptr) m_pSteamUgc->removeInstalledItem(uFileId);
}
