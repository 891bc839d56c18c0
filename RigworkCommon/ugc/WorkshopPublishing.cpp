// Publishing into the local workshop folder: a content's folder is copied under a new file id, a
// few files each update so that the copy shows its progress, and its description then carries
// the published text and the file id (the published content's own description the file id).
// Subscribing installs an item of the folder.
#include "ugc/SteamWorkshopManager.h"

#include "core/Log.h"
#include "gui/PopUpManager.h"
#include "platform/steam/SteamUgc.h"
#include "ugc/JsonFile.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <json/json.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr size_t kFilesPerUpdate = 8;

// The path with its links resolved as far as it exists; empty when it cannot be read.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  fs::path result = fs::weakly_canonical(path, error);
  return error ? fs::path() : result;
}

bool isBelow(const fs::path& root, const fs::path& path) {
  if (root.empty() || path.empty()) return false;
  auto [itRoot, itPath] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return itRoot == root.end();
}

bool hasParentStep(const fs::path& path) {
  return std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

} // namespace

bool SteamWorkshopManager::staysInside(const std::string& sRoot, const std::string& sPath) {
  const fs::path given(sPath);
  if (hasParentStep(given.lexically_relative(sRoot)) || hasParentStep(given)) return false;
  const fs::path root = resolved(sRoot);
  const fs::path path = resolved(given);
  if (!isBelow(root, path)) return false;
  std::error_code error;
  if (!fs::is_directory(path, error)) return true;
  for (auto it = fs::recursive_directory_iterator(path, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // A link anywhere below leads wherever it points: only links that stay inside are taken.
    if (it->is_symlink(error) && !isBelow(root, resolved(it->path()))) return false;
  }
  return !error;
}

uint64_t SteamWorkshopManager::nextFileId() const {
  uint64_t uLast = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(m_sFolder, error)) {
    uint64_t uId = 0;
    const std::string sName = entry.path().filename().string();
    const auto [pEnd, parse] = std::from_chars(sName.data(), sName.data() + sName.size(), uId);
    if (parse == std::errc() && pEnd == sName.data() + sName.size()) uLast = std::max(uLast, uId);
  }
  for (const PublishJob& job : m_publishJobs)
    uLast = std::max(uLast, job.uFileId);
  for (const auto& [uId, item] : m_workshopItems)
    uLast = std::max(uLast, uId);
  return uLast + 1;
}

uint64_t SteamWorkshopManager::findPublishedItem(const UgcBase& content, bool& bOwn) const {
  bOwn = false;
  const uint64_t uFileId = content.getDescriptionUInt64("fileId");
  if (content.m_sFolderPath.empty() || uFileId == 0) return 0;
  std::string sError;
  const std::string sFolder = itemFolder(uFileId);
  Json::Value item;
  if (!staysInside(m_sFolder, sFolder) ||
      ugc::readJsonFile(sFolder + "/" + UgcBase::kDescriptionFile, item, sError) != ugc::JsonReadResult::Ok ||
      !item.isObject())
    return 0;
  bOwn = item["localId"].isString() && Uuid::fromString(item["localId"].asString()) == content.getLocalId() &&
         !content.getLocalId().isNil();
  return uFileId;
}

uint64_t SteamWorkshopManager::publishItem(const UgcBase& content, const std::string& sDescription,
                                           uint64_t uUpdateFileId, const std::string& sPreviewImage) {
  const std::string& sSource = content.m_sFolderPath;
  std::error_code error;
  if (sSource.empty() || !fs::exists(fs::path(sSource) / UgcBase::kDescriptionFile, error)) {
    RW_LOG_ERROR("Cannot publish '", content.m_sName, "': its folder holds no description");
    return 0;
  }
  if (!staysInside(sSource, sSource)) {
    RW_LOG_ERROR("Cannot publish '", content.m_sName, "': its folder holds a link leading outside it");
    return 0;
  }
  for (const PublishJob& running : m_publishJobs)
    if (uUpdateFileId != 0 && running.uFileId == uUpdateFileId) {
      RW_LOG_ERROR("Cannot publish '", content.m_sName, "': its item ", uUpdateFileId, " is being published");
      return 0;
    }
  if (!sPreviewImage.empty() && !fs::is_regular_file(sPreviewImage, error)) {
    RW_LOG_ERROR("Cannot publish '", content.m_sName, "': its preview image '", sPreviewImage,
                 "' is missing");
    return 0;
  }
  fs::create_directories(m_sFolder, error);
  PublishJob job;
  job.uFileId = uUpdateFileId != 0 ? uUpdateFileId : nextFileId();
  job.sTarget = itemFolder(job.uFileId);
  job.sSource = sSource;
  job.sDescription = sDescription;
  job.sPreviewImage = sPreviewImage;
  RW_LOG(UTILS::LogFlag::UGC, "Publishing '", content.m_sName, "' as workshop item ", job.uFileId);
  m_publishStates[job.uFileId] = DownloadState{Downloading, 0.0f};
  m_publishJobs.push_back(std::move(job));
  return m_publishJobs.back().uFileId;
}

SteamWorkshopManager::DownloadState SteamWorkshopManager::getPublishState(uint64_t uFileId) const {
  auto itr = m_publishStates.find(uFileId);
  return itr == m_publishStates.end() ? DownloadState{Failed, 0.0f} : itr->second;
}

uint32_t SteamWorkshopManager::getItemUpdateProgress(uint64_t uFileId, uint64_t& uProcessed,
                                                     uint64_t& uTotal) const {
  for (const PublishJob& job : m_publishJobs)
    if (job.uFileId == uFileId) {
      uProcessed = job.uBytesCopied;
      uTotal = job.uBytesTotal;
      return job.uStatus;
    }
  return UpdateInvalid;
}

void SteamWorkshopManager::prepareConfig(PublishJob& job) const {
  // The description must read as one: it is what the item is known by.
  Json::Value root;
  std::string sError;
  const std::string sPath = job.sSource + "/" + UgcBase::kDescriptionFile;
  if (ugc::readJsonFile(sPath, root, sError) != ugc::JsonReadResult::Ok || !root.isObject()) {
    RW_LOG_ERROR("Publishing workshop item ", job.uFileId, " failed: its description '", sPath,
                 "' cannot be read");
    job.bFailed = true;
    return;
  }
  job.uStatus = UpdatePreparingContent;
}

void SteamWorkshopManager::prepareContent(PublishJob& job) const {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(job.sSource, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const fs::path relative = it->path().lexically_relative(job.sSource);
    job.vecFiles.emplace_back(it->path().string(), (fs::path(job.sTarget) / relative).string());
    job.uBytesTotal += it->file_size(error);
  }
  if (!job.sPreviewImage.empty()) job.uBytesTotal += fs::file_size(job.sPreviewImage, error);
  if (error) {
    RW_LOG_ERROR("Publishing workshop item ", job.uFileId, " failed: ", error.message());
    job.bFailed = true;
    return;
  }
  std::sort(job.vecFiles.begin(), job.vecFiles.end());
  // An update replaces the item's files: what the content no longer holds goes too.
  fs::remove_all(job.sTarget, error);
  RW_LOG(UTILS::LogFlag::UGC, "Workshop item ", job.uFileId, ": ", job.vecFiles.size(), " files to copy");
  if (!job.sPreviewImage.empty()) job.vecFiles.emplace_back(job.sPreviewImage, job.sTarget + "/preview.png");
  job.uStatus = UpdateUploadingContent;
}

void SteamWorkshopManager::copyFiles(PublishJob& job) const {
  // The preview image is the last file, copied on its own.
  const size_t uContentFiles = job.vecFiles.size() - (job.sPreviewImage.empty() ? 0 : 1);
  const size_t uEnd = job.uStatus == UpdateUploadingContent ? uContentFiles : job.vecFiles.size();
  std::error_code error;
  for (size_t u = 0; u < kFilesPerUpdate && job.uNext < uEnd; ++u, ++job.uNext) {
    const auto& [sFrom, sTo] = job.vecFiles[job.uNext];
    fs::create_directories(fs::path(sTo).parent_path(), error);
    if (!error) fs::copy_file(sFrom, sTo, fs::copy_options::overwrite_existing, error);
    if (error) {
      RW_LOG_ERROR("Publishing workshop item ", job.uFileId, " failed at '", sFrom, "': ", error.message());
      job.bFailed = true;
      return;
    }
    job.uBytesCopied += fs::file_size(sTo, error);
  }
  if (job.uNext < uEnd) return;
  job.uStatus = job.uNext < job.vecFiles.size() ? UpdateUploadingPreviewFile : UpdateCommittingChanges;
}

void SteamWorkshopManager::commitPublication(PublishJob& job) {
  // The published description: the content's own, with the text and the item's file id.
  const std::string sPath = job.sTarget + "/" + UgcBase::kDescriptionFile;
  Json::Value root;
  std::string sError;
  if (ugc::readJsonFile(sPath, root, sError) != ugc::JsonReadResult::Ok || !root.isObject()) {
    RW_LOG_ERROR("Publishing workshop item ", job.uFileId, " failed: its description cannot be read");
    job.bFailed = true;
    return;
  }
  root["description"] = job.sDescription;
  root["fileId"] = Json::UInt64(job.uFileId);
  if (!ugc::writeJsonFile(sPath, root)) {
    job.bFailed = true;
    return;
  }
  RW_LOG(UTILS::LogFlag::UGC, "Published workshop item ", job.uFileId);
  // The published content knows its item from now on, on disk and, when it is registered, in
  // its id pair (so that it is the item's owner at once); subscribers install the copy.
  std::shared_ptr<UgcBase> pRegistered;
  if (m_pUgcManager != nullptr)
    for (const std::shared_ptr<UgcBase>& pContent : m_pUgcManager->getActiveContents())
      if (pContent->m_sFolderPath == job.sSource) {
        pRegistered = pContent;
        break;
      }
  const std::string sOwn = job.sSource + "/" + UgcBase::kDescriptionFile;
  if (pRegistered != nullptr) {
    if (!m_pUgcManager->setContentFileId(pRegistered, job.uFileId))
      RW_LOG_WARNING("Could not write the file id back to '", sOwn, "'");
    return;
  }
  Json::Value own;
  if (ugc::readJsonFile(sOwn, own, sError) == ugc::JsonReadResult::Ok && own.isObject()) {
    own["fileId"] = Json::UInt64(job.uFileId);
    if (!ugc::writeJsonFile(sOwn, own)) RW_LOG_WARNING("Could not write the file id back to '", sOwn, "'");
  }
}

void SteamWorkshopManager::updatePublishing() {
  if (m_publishJobs.empty()) return;
  // One stage's work an update, so that whoever follows the job sees every stage it goes through.
  PublishJob& job = m_publishJobs.front();
  bool bDone = false;
  switch (job.uStatus) {
  case UpdatePreparingConfig:
    prepareConfig(job);
    break;
  case UpdatePreparingContent:
    prepareContent(job);
    break;
  case UpdateUploadingContent:
  case UpdateUploadingPreviewFile:
    copyFiles(job);
    break;
  default:
    commitPublication(job);
    bDone = true;
    break;
  }
  DownloadState& state = m_publishStates[job.uFileId];
  state.fPercent = job.uBytesTotal == 0 ? 0.0f : 100.0f * float(job.uBytesCopied) / float(job.uBytesTotal);
  if (job.bFailed) {
    std::error_code error;
    fs::remove_all(job.sTarget, error);
    state = DownloadState{Failed, 0.0f};
  } else if (bDone) {
    state = DownloadState{Complete, 100.0f};
  } else {
    return;
  }
  m_publishJobs.pop_front();
}

std::vector<SteamWorkshopManager::BrowseEntry>
SteamWorkshopManager::browseItems(const std::string& sTag) const {
  std::vector<BrowseEntry> vecOut;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(m_sFolder, error)) {
    uint64_t uId = 0;
    const std::string sName = entry.path().filename().string();
    const auto [pEnd, parse] = std::from_chars(sName.data(), sName.data() + sName.size(), uId);
    if (parse != std::errc() || pEnd != sName.data() + sName.size() || !entry.is_directory(error)) continue;
    Json::Value root;
    std::string sError;
    const std::string sPath = (entry.path() / UgcBase::kDescriptionFile).string();
    if (!staysInside(m_sFolder, entry.path().string()) ||
        ugc::readJsonFile(sPath, root, sError) != ugc::JsonReadResult::Ok || !root.isObject())
      continue;
    // The type is its name, or the kind's number.
    const Json::Value& type = root["type"];
    const std::string sType = type.isString() ? type.asString()
                              : type.isUInt() ? std::string(UgcBase::kindText(type.asUInt()))
                                              : std::string();
    if (sType != sTag) continue;
    BrowseEntry item;
    item.uFileId = uId;
    item.sName = root["name"].isString() ? root["name"].asString() : std::string();
    const auto it = m_workshopItems.find(uId);
    // An item unsubscribed from leaves at the service's next notification unless a game uses it.
    item.bInstalled =
        it != m_workshopItems.end() && it->second.pContent != nullptr &&
        (m_setUnsubscribed.count(uId) == 0 || m_setItemsInUse.count(uId) != 0 || m_pSteamUgc == nullptr);
    item.bSubscribed = m_setUnsubscribed.count(uId) == 0;
    item.bOwn = isOwnItem(uId);
    vecOut.push_back(std::move(item));
  }
  std::sort(vecOut.begin(), vecOut.end(),
            [](const BrowseEntry& a, const BrowseEntry& b) { return a.uFileId < b.uFileId; });
  return vecOut;
}

void SteamWorkshopManager::openWorkshopBrowser(const std::string& sTag) {
  const std::vector<BrowseEntry> vecItems = browseItems(sTag);
  RW_LOG(UTILS::LogFlag::UGC, "Workshop browser for '", sTag, "': ", vecItems.size(), " items");
  if (g_rigworkPopUpManager == nullptr) return;
  if (vecItems.empty()) {
    g_rigworkPopUpManager->postMessage(
        "#{STEAM_WORKSHOP_BROWSE_TITLE}",
        "#{STEAM_WORKSHOP_BROWSE_EMPTY}\n\n#{STEAM_WORKSHOP_BROWSE_FOLDER} " + m_sFolder, true, nullptr);
    return;
  }
  showBrowserItem(sTag, 0);
}

void SteamWorkshopManager::showBrowserItem(const std::string& sTag, size_t uIndex) {
  // Listed afresh: an answer may have changed what the folder's items are.
  const std::vector<BrowseEntry> vecItems = browseItems(sTag);
  if (uIndex >= vecItems.size() || g_rigworkPopUpManager == nullptr) return;
  const BrowseEntry& item = vecItems[uIndex];
  const uint64_t uFileId = item.uFileId;
  const bool bSubscribed = item.bSubscribed;
  const bool bOwn = item.bOwn;
  // The player's own item is there to be taken off the workshop: subscribing to it means nothing on
  // the machine that holds its source.
  const char* szState = bOwn          ? "#{STEAM_WORKSHOP_OWN_ITEM}\n#{STEAM_WORKSHOP_ASK_DELETE}"
                        : bSubscribed ? "#{STEAM_WORKSHOP_SUBSCRIBED}\n#{STEAM_WORKSHOP_ASK_UNSUBSCRIBE}"
                                      : "#{STEAM_WORKSHOP_NOT_SUBSCRIBED}\n#{STEAM_WORKSHOP_ASK_SUBSCRIBE}";
  std::string sText = std::to_string(uIndex + 1) + "/" + std::to_string(vecItems.size()) + "  " +
                      (item.sName.empty() ? std::to_string(uFileId) : item.sName) +
                      (item.bInstalled ? " - #{STEAM_WORKSHOP_INSTALLED}" : "") + "\n" + szState;
  // The answers find the manager anew: it may be gone by the time one is given.
  g_rigworkPopUpManager->postYesNoCancel(
      "#{STEAM_WORKSHOP_BROWSE_TITLE}", sText,
      [sTag, uIndex, uFileId, bSubscribed, bOwn] {
        SteamWorkshopManager* pWorkshop = g_rigworkSteamWorkshopManager;
        if (pWorkshop == nullptr) return;
        if (bOwn) {
          pWorkshop->confirmDelete(sTag, uIndex, uFileId);
          return;
        }
        if (bSubscribed)
          pWorkshop->unsubscribeItem(uFileId);
        else
          pWorkshop->subscribeItem(uFileId);
        pWorkshop->showBrowserItem(sTag, uIndex);
      },
      [sTag, uIndex] {
        if (SteamWorkshopManager* pWorkshop = g_rigworkSteamWorkshopManager)
          pWorkshop->showBrowserItem(sTag, uIndex + 1);
      });
}

void SteamWorkshopManager::confirmDelete(const std::string& sTag, size_t uIndex, uint64_t uFileId) {
  if (g_rigworkPopUpManager == nullptr) return;
  // Either answer shows the browser again where it was: the next item takes a deleted one's place.
  auto showAgain = [sTag, uIndex] {
    if (SteamWorkshopManager* pWorkshop = g_rigworkSteamWorkshopManager)
      pWorkshop->showBrowserItem(sTag, uIndex);
  };
  g_rigworkPopUpManager->postYesNo(
      "#{MENU_YN_TITLE_ARE_YOU_SURE}", "#{STEAM_WORKSHOP_CONFIRM_DELETE}",
      [uFileId, showAgain] {
        if (SteamWorkshopManager* pWorkshop = g_rigworkSteamWorkshopManager) pWorkshop->deleteItem(uFileId);
        showAgain();
      },
      showAgain);
}

void SteamWorkshopManager::loadSubscriptions() {
  m_setUnsubscribed.clear();
  m_bSubscriptionsRefused = false;
  const std::string sPath = m_sFolder + "/" + kSubscriptionsFile;
  Json::Value root;
  std::string sError;
  const ugc::JsonReadResult eResult = ugc::readJsonFile(sPath, root, sError);
  if (eResult == ugc::JsonReadResult::Missing) return;
  bool bValid = eResult == ugc::JsonReadResult::Ok && root.isObject() &&
                (root["unsubscribed"].isNull() || root["unsubscribed"].isArray());
  if (bValid)
    for (const Json::Value& id : root["unsubscribed"]) {
      if (!id.isUInt64() || id.asUInt64() == 0) {
        bValid = false;
        break;
      }
      m_setUnsubscribed.insert(id.asUInt64());
    }
  if (bValid) return;
  // Keep the file for whoever can mend it: every item counts as subscribed meanwhile.
  m_setUnsubscribed.clear();
  m_bSubscriptionsRefused = true;
  RW_LOG_ERROR("Workshop subscriptions '", sPath,
               "' are malformed and were not read; they will not be overwritten",
               sError.empty() ? std::string() : ": " + sError);
}

bool SteamWorkshopManager::saveSubscriptions() const {
  const std::string sPath = m_sFolder + "/" + kSubscriptionsFile;
  if (m_bSubscriptionsRefused) {
    RW_LOG_ERROR("Workshop subscriptions '", sPath, "' are kept as they are: the file is malformed");
    return false;
  }
  Json::Value root(Json::objectValue);
  Json::Value& list = root["unsubscribed"] = Json::Value(Json::arrayValue);
  for (uint64_t uFileId : m_setUnsubscribed)
    list.append(Json::UInt64(uFileId));
  if (ugc::writeJsonFile(sPath, root)) return true;
  RW_LOG_ERROR("Workshop subscriptions '", sPath, "' could not be written");
  return false;
}

bool SteamWorkshopManager::isSubscribed(uint64_t uFileId) const {
  std::error_code error;
  return uFileId != 0 && m_setUnsubscribed.count(uFileId) == 0 &&
         fs::exists(itemFolder(uFileId) + "/" + UgcBase::kDescriptionFile, error);
}

bool SteamWorkshopManager::subscribeItem(uint64_t uFileId) {
  if (m_pUgcManager == nullptr) return false;
  std::error_code error;
  if (uFileId == 0 || !fs::exists(itemFolder(uFileId) + "/" + UgcBase::kDescriptionFile, error)) return false;
  // The player's choice is kept at once (the browser shows it); with a content service its
  // notification does the rest (onItemSubscribed), as for any subscription.
  if (m_setUnsubscribed.erase(uFileId) != 0) saveSubscriptions();
  if (m_pSteamUgc != nullptr) return m_pSteamUgc->subscribeItem(uFileId);
  RW_LOG(UTILS::LogFlag::UGC, "Subscribed to workshop item ", uFileId);
  if (m_workshopItems.count(uFileId) != 0) return m_workshopItems.at(uFileId).pContent != nullptr;
  return installItem(uFileId, *m_pUgcManager);
}

bool SteamWorkshopManager::unsubscribeItem(uint64_t uFileId) {
  std::error_code error;
  if (uFileId == 0 || !fs::exists(itemFolder(uFileId) + "/" + UgcBase::kDescriptionFile, error)) return false;
  if (m_setUnsubscribed.insert(uFileId).second) saveSubscriptions();
  if (m_pSteamUgc != nullptr) {
    // The service learns of the folder's subscriptions at the rescan: an item published since is
    // marked subscribed there first. Its notification does the rest (onItemUnsubscribed).
    m_pSteamUgc->setItemSubscribed(uFileId, true);
    return m_pSteamUgc->unsubscribeItem(uFileId);
  }
  RW_LOG(UTILS::LogFlag::UGC, "Unsubscribed from workshop item ", uFileId);
  // The running game keeps what it uses until it ends.
  if (m_setItemsInUse.count(uFileId) != 0) return true;
  auto entry = m_workshopItems.find(uFileId);
  if (entry == m_workshopItems.end()) return true;
  if (entry->second.pContent && m_pUgcManager != nullptr)
    m_pUgcManager->removeContent(entry->second.pContent->getLocalId());
  m_workshopItems.erase(entry);
  return true;
}
