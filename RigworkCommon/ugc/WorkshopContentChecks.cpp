// The checks a game runs before it uses a list of contents: every content and every dependency
// installed, items the workshop folder holds asked for, the others reported by name.
#include "ugc/SteamWorkshopManager.h"

#include "core/Log.h"
#include "gui/PopUpManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <filesystem>
#include <system_error>

namespace {

bool samePair(const UgcIdPair& a, const UgcIdPair& b) {
  return a.m_uFileId == b.m_uFileId && a.m_localId == b.m_localId;
}

bool listsDependency(const UgcBase& content, const UgcIdPair& pair) {
  for (const UgcIdPair& dependency : content.getDependencies())
    if (samePair(dependency, pair)) return true;
  return false;
}

constexpr int32_t kRecursionLimit = 100;

} // namespace

void SteamWorkshopManager::reportMissing(const std::vector<UgcIdPair>& vecIds,
                                         const UgcIdPair& missing) const {
  std::string sText;
  const std::string sName = m_pUgcManager != nullptr ? m_pUgcManager->getCachedName(missing.m_localId) : "";
  if (!sName.empty())
    sText = "#{UGC_CANNOT_FIND} " + sName;
  else if (missing.m_uFileId != 0)
    sText = "#{UGC_CANNOT_FIND_FILE_ID} " + std::to_string(missing.m_uFileId);
  else
    sText = "#{UGC_UNPUBLISHED_DEPENDENCY}: " + missing.m_localId.toString();
  std::string sAffected;
  for (const UgcIdPair& pair : vecIds) {
    if (samePair(pair, missing) || m_pUgcManager == nullptr) continue;
    const std::shared_ptr<UgcBase> pContent = m_pUgcManager->getContent(pair);
    if (!pContent || !listsDependency(*pContent, missing)) continue;
    sAffected += (sAffected.empty() ? "" : ", ") + pContent->m_sName;
  }
  if (!sAffected.empty()) sText += ".\n#{UGC_AFFECTED_ITEMS}:\n" + sAffected;
  RW_LOG_ERROR(sText);
  if (g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postMessage("ERROR_MESSAGE", sText, false, nullptr);
}

int32_t SteamWorkshopManager::checkContents(std::vector<UgcIdPair>& vecIds, float* pProgress) {
  bool bPending = false;
  size_t uFound = 0;
  auto progress = [&]() {
    if (pProgress != nullptr) *pProgress = vecIds.empty() ? 1.0f : float(uFound) / float(vecIds.size());
  };
  // The list grows while it is walked: dependencies of installed contents are examined in turn.
  for (size_t i = 0; i < vecIds.size(); ++i) {
    const UgcIdPair pair = vecIds[i];
    const std::shared_ptr<UgcBase> pContent = m_pUgcManager ? m_pUgcManager->getContent(pair) : nullptr;
    if (pContent) {
      ++uFound;
      for (const UgcIdPair& dependency : pContent->getDependencies()) {
        bool bListed = false;
        for (const UgcIdPair& entry : vecIds) {
          if (samePair(entry, dependency)) {
            bListed = true;
            break;
          }
          if (entry.m_uFileId != 0 && entry.m_uFileId == dependency.m_uFileId)
            RW_LOG_ERROR(
                "Dependency downloading. Found content ids with matching file id but different local "
                "id. Id: ",
                dependency.m_uFileId);
        }
        if (!bListed) vecIds.push_back(dependency);
      }
      continue;
    }
    if (m_pSteamUgc != nullptr) {
      // Through the content service: an item whose details are not known yet, or known good, is
      // requested (it downloads); one known to have failed cannot be had. Every failure counts,
      // not only an item missing or refused: a copy that failed for want of disk space would
      // otherwise start again every frame while the game waits.
      const auto cached = m_detailsCache.find(pair.m_uFileId);
      if (pair.m_uFileId != 0 && (cached == m_detailsCache.end() || cached->second.iResult == 1)) {
        requestItem(pair.m_uFileId);
        m_setCheckRequested.insert(pair.m_uFileId);
        bPending = true;
        continue;
      }
      reportMissing(vecIds, pair);
      progress();
      return pair.m_uFileId != 0 ? MissingPublished : MissingUnpublished;
    }
    // A local folder has every detail at hand: an item is there to be had or it is not.
    std::error_code error;
    const bool bAvailable =
        pair.m_uFileId != 0 &&
        std::filesystem::exists(itemFolder(pair.m_uFileId) + "/" + UgcBase::kDescriptionFile, error) &&
        !(m_workshopItems.count(pair.m_uFileId) != 0 && !m_workshopItems.at(pair.m_uFileId).pContent);
    if (bAvailable) {
      if (!isQueuedForDownload(pair.m_uFileId)) queueDownload(pair.m_uFileId);
      m_setCheckRequested.insert(pair.m_uFileId);
      bPending = true;
      continue;
    }
    reportMissing(vecIds, pair);
    progress();
    return pair.m_uFileId != 0 ? MissingPublished : MissingUnpublished;
  }
  progress();
  return bPending ? Pending : AllInstalled;
}

void SteamWorkshopManager::downloadContents(const std::vector<UgcIdPair>& vecIds,
                                            std::function<void()> fnDone, bool bRecursive) {
  m_contentRequests.push_back(ContentRequest{vecIds, std::move(fnDone), bRecursive, 0});
}

void SteamWorkshopManager::updateContentRequests() {
  if (m_contentRequests.empty()) return;
  ContentRequest& request = m_contentRequests.front();
  float fProgress = 0.0f;
  const int32_t iResult = checkContents(request.ids, &fProgress);
  if (iResult == Pending) return;
  std::vector<UgcIdPair> vecMissing;
  // A content that cannot be had ends the request at once: looking again would only report it
  // again, once a frame.
  if (iResult == AllInstalled && request.recursive && request.depth < kRecursionLimit &&
      m_pUgcManager != nullptr) {
    if (++request.depth == kRecursionLimit) RW_LOG_WARNING("SteamWorkshopManager Recursive download limit");
    for (const UgcIdPair& pair : request.ids) {
      const std::shared_ptr<UgcBase> pContent = m_pUgcManager->getContent(pair);
      if (!pContent) continue;
      for (const UgcIdPair& dependency : pContent->getDependencies())
        if (!m_pUgcManager->getContent(dependency)) vecMissing.push_back(dependency);
    }
  }
  if (!vecMissing.empty()) {
    request.ids = std::move(vecMissing);
    return;
  }
  std::function<void()> fnDone = iResult == AllInstalled ? std::move(request.onDone) : nullptr;
  m_contentRequests.pop_front();
  if (fnDone) fnDone();
}
