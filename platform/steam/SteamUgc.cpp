#include "platform/steam/SteamUgc.h"

#include "core/Log.h"
#include "core/io/ReplaceFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <json/json.h>
#include <sodium.h>
#include <sstream>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDescriptionFile = "description.json";

// One entry of an item folder, relative to it.
struct Entry {
  fs::path relative;
  bool bFolder = false;
  uint64_t uSize = 0;
};

// Lists sFolder's entries below it without following links. False, with the offending entry in
// sError, when anything but plain files and folders lies there: a copy never follows a link,
// wherever it points.
bool listItem(const fs::path& folder, std::vector<Entry>& vecEntries, std::string& sError) {
  std::error_code error;
  fs::recursive_directory_iterator walk(folder, fs::directory_options::none, error);
  if (error) {
    sError = "cannot read '" + folder.string() + "': " + error.message();
    return false;
  }
  for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
    if (error) break;
    const fs::file_status status = walk->symlink_status(error);
    if (error) break;
    Entry entry;
    entry.relative = walk->path().lexically_relative(folder);
    for (const fs::path& part : entry.relative)
      if (part == ".." || part.is_absolute()) {
        sError = "its entry '" + walk->path().string() + "' leads outside it";
        return false;
      }
    if (fs::is_symlink(status)) {
      sError = "it holds the link '" + entry.relative.generic_string() + "'";
      return false;
    }
    if (fs::is_directory(status)) {
      entry.bFolder = true;
    } else if (fs::is_regular_file(status)) {
      entry.uSize = walk->file_size(error);
      if (error) break;
    } else {
      sError = "it holds '" + entry.relative.generic_string() + "', which is no file";
      return false;
    }
    vecEntries.push_back(std::move(entry));
  }
  if (error) {
    sError = "cannot read '" + folder.string() + "': " + error.message();
    return false;
  }
  std::sort(vecEntries.begin(), vecEntries.end(), [](const Entry& a, const Entry& b) {
    return a.relative.generic_string() < b.relative.generic_string();
  });
  return true;
}

int32_t resultOfWriteError(int iErrno) {
  return iErrno == ENOSPC || iErrno == EDQUOT ? SteamUgc::Result_DiskFull : SteamUgc::Result_Fail;
}

bool readStamp(const std::string& sFile, std::string& sStamp) {
  std::ifstream file(sFile, std::ios::binary);
  if (!file) return false;
  std::getline(file, sStamp);
  return !sStamp.empty();
}

} // namespace

std::string steamUgcFolderStamp(const std::string& sFolder) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(sFolder, error))) return std::string();
  std::ostringstream text;
  for (fs::recursive_directory_iterator walk(sFolder, fs::directory_options::none, error), end;
       !error && walk != end; walk.increment(error)) {
    const fs::file_status status = walk->symlink_status(error);
    if (error) return std::string();
    text << fs::path(walk->path()).lexically_relative(sFolder).generic_string() << '\n';
    if (fs::is_regular_file(status)) {
      const auto time = fs::last_write_time(walk->path(), error);
      text << 'f' << walk->file_size(error) << ' ' << time.time_since_epoch().count() << '\n';
    } else {
      text << (fs::is_directory(status) ? 'd' : 'o') << '\n';
    }
    if (error) return std::string();
  }
  if (error) return std::string();
  if (sodium_init() < 0) return std::string();
  const std::string sText = text.str();
  unsigned char digest[16];
  crypto_generichash(digest, sizeof(digest), reinterpret_cast<const unsigned char*>(sText.data()),
                     sText.size(), nullptr, 0);
  char hex[sizeof(digest) * 2 + 1];
  sodium_bin2hex(hex, sizeof(hex), digest, sizeof(digest));
  return hex;
}

SteamUgc::SteamUgc(std::string sPublishedFolder, std::string sInstallRoot, size_t uWorkers)
    : m_sPublishedFolder(std::move(sPublishedFolder)), m_sInstallRoot(std::move(sInstallRoot)),
      m_uWorkers(std::max<size_t>(uWorkers, 1)) {}

SteamUgc::~SteamUgc() {
  {
    std::lock_guard lock(m_mutex);
    m_bStop = true;
    m_queue.clear();
  }
  m_wake.notify_all();
  for (std::thread& worker : m_vecWorkers)
    worker.join();
}

std::string SteamUgc::publishedItemFolder(uint64_t uFileId) const {
  return m_sPublishedFolder + "/" + std::to_string(uFileId);
}

std::string SteamUgc::installFolder(uint64_t uFileId) const {
  return m_sInstallRoot + "/" + std::to_string(uFileId);
}

std::string SteamUgc::stampFile(uint64_t uFileId) const {
  return m_sInstallRoot + "/" + std::to_string(uFileId) + ".stamp";
}

uint32_t SteamUgc::getItemState(uint64_t uFileId) const {
  if (uFileId == 0) return ItemState_None;
  uint32_t uState = m_setSubscribed.count(uFileId) != 0 ? ItemState_Subscribed : ItemState_None;
  {
    std::lock_guard lock(m_mutex);
    const auto job = m_mapJobs.find(uFileId);
    if (job != m_mapJobs.end())
      uState |= job->second->bRunning ? ItemState_Downloading : ItemState_DownloadPending;
  }
  std::error_code error;
  if (fs::is_directory(fs::symlink_status(installFolder(uFileId), error))) {
    uState |= ItemState_Installed;
    // An item no longer published keeps its copy as it is; one changed since needs an update.
    std::string sStamp;
    const std::string sPublished = steamUgcFolderStamp(publishedItemFolder(uFileId));
    if (!readStamp(stampFile(uFileId), sStamp) || (!sPublished.empty() && sPublished != sStamp))
      uState |= ItemState_NeedsUpdate;
  }
  return uState;
}

void SteamUgc::setItemSubscribed(uint64_t uFileId, bool bSubscribed) {
  if (uFileId == 0) return;
  if (bSubscribed)
    m_setSubscribed.insert(uFileId);
  else
    m_setSubscribed.erase(uFileId);
}

std::vector<uint64_t> SteamUgc::getSubscribedItems() const {
  return std::vector<uint64_t>(m_setSubscribed.begin(), m_setSubscribed.end());
}

bool SteamUgc::isPublished(uint64_t uFileId) const {
  if (uFileId == 0) return false;
  std::error_code error;
  const std::string sSource = publishedItemFolder(uFileId);
  return fs::is_directory(fs::symlink_status(sSource, error)) &&
         fs::is_regular_file(fs::symlink_status(sSource + "/" + kDescriptionFile, error));
}

bool SteamUgc::subscribeItem(uint64_t uFileId) {
  if (!isPublished(uFileId)) return false;
  m_setSubscribed.insert(uFileId);
  m_vecNotices.emplace_back(Notice::Subscribed, uFileId);
  return true;
}

bool SteamUgc::unsubscribeItem(uint64_t uFileId) {
  if (m_setSubscribed.erase(uFileId) == 0) return false;
  {
    // A copy nobody wants any more is not started; one that runs is left to finish whole.
    std::lock_guard lock(m_mutex);
    const auto job = m_mapJobs.find(uFileId);
    if (job != m_mapJobs.end() && !job->second->bRunning) {
      std::erase(m_queue, job->second);
      m_mapJobs.erase(job);
    }
  }
  m_vecNotices.emplace_back(Notice::Unsubscribed, uFileId);
  return true;
}

bool SteamUgc::deleteItem(uint64_t uFileId) {
  // An item folder that is a link is no publication: nothing is removed through it.
  if (!isPublished(uFileId)) return false;
  const fs::path folder = publishedItemFolder(uFileId);
  std::error_code error;
  // remove_all removes the links below the folder themselves and never follows them.
  fs::remove_all(folder, error);
  if (error) {
    RW_LOG_ERROR("Workshop item ", uFileId, " could not be deleted from '", folder.string(),
                 "': ", error.message());
    return false;
  }
  unsubscribeItem(uFileId);
  m_vecNotices.emplace_back(Notice::Deleted, uFileId);
  RW_LOG(UTILS::LogFlag::Steam, "Workshop item ", uFileId, " deleted");
  return true;
}

bool SteamUgc::removeInstalledItem(uint64_t uFileId) {
  if (uFileId == 0) return false;
  {
    std::lock_guard lock(m_mutex);
    if (m_mapJobs.count(uFileId) != 0) return false;
  }
  // The names are made of the number alone: nothing outside the install root can be meant.
  const fs::path folder = installFolder(uFileId);
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(folder, error)))
    fs::remove(folder, error);
  else
    fs::remove_all(folder, error);
  if (!error) fs::remove(stampFile(uFileId), error);
  if (error) {
    RW_LOG_ERROR("Workshop item ", uFileId, " could not be removed from '", folder.string(),
                 "': ", error.message());
    return false;
  }
  std::lock_guard lock(m_mutex);
  m_mapLastInfo.erase(uFileId);
  return true;
}

bool SteamUgc::downloadItem(uint64_t uFileId, bool bHighPriority) {
  if (!isPublished(uFileId)) return false;
  std::lock_guard lock(m_mutex);
  if (m_bStop) return false;
  if (m_mapJobs.count(uFileId) != 0) return true;
  auto pJob = std::make_shared<Job>();
  pJob->uFileId = uFileId;
  m_mapJobs[uFileId] = pJob;
  m_mapLastInfo.erase(uFileId);
  // A copy that runs is never interrupted: a high-priority one goes first among the waiting.
  if (bHighPriority)
    m_queue.push_front(pJob);
  else
    m_queue.push_back(pJob);
  // Workers start as the queue needs them and wait for more work afterwards.
  if (m_uIdleWorkers == 0 && m_vecWorkers.size() < m_uWorkers)
    m_vecWorkers.emplace_back([this] { workerLoop(); });
  else
    m_wake.notify_one();
  return true;
}

bool SteamUgc::getItemDownloadInfo(uint64_t uFileId, uint64_t& uDownloaded, uint64_t& uTotal) const {
  std::lock_guard lock(m_mutex);
  const auto job = m_mapJobs.find(uFileId);
  if (job != m_mapJobs.end()) {
    uTotal = job->second->uTotal.load();
    uDownloaded = job->second->uCopied.load();
    return true;
  }
  const auto last = m_mapLastInfo.find(uFileId);
  if (last == m_mapLastInfo.end()) return false;
  uDownloaded = last->second.first;
  uTotal = last->second.second;
  return true;
}

bool SteamUgc::getItemInstallInfo(uint64_t uFileId, std::string& sFolder, uint64_t& uSizeOnDisk,
                                  uint32_t& uTimeStamp) const {
  if (uFileId == 0) return false;
  const std::string sInstall = installFolder(uFileId);
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(sInstall, error))) return false;
  uint64_t uSize = 0;
  for (fs::recursive_directory_iterator walk(sInstall, fs::directory_options::none, error), end;
       !error && walk != end; walk.increment(error))
    if (walk->is_regular_file(error)) uSize += walk->file_size(error);
  struct stat info {};
  sFolder = sInstall;
  uSizeOnDisk = uSize;
  uTimeStamp = ::stat(sInstall.c_str(), &info) == 0 ? uint32_t(info.st_mtime) : 0;
  return true;
}

std::vector<SteamUgc::ItemDetails> SteamUgc::queryItemDetails(const std::vector<uint64_t>& vecFileIds) const {
  std::vector<ItemDetails> vecDetails;
  for (uint64_t uFileId : vecFileIds) {
    ItemDetails details;
    details.uFileId = uFileId;
    std::error_code error;
    const std::string sFolder = publishedItemFolder(uFileId);
    Json::Value root;
    std::ifstream file(sFolder + "/" + kDescriptionFile, std::ios::binary);
    Json::CharReaderBuilder builder;
    std::string sErrors;
    if (uFileId != 0 && fs::is_directory(fs::symlink_status(sFolder, error)) && file &&
        Json::parseFromStream(builder, file, &root, &sErrors) && root.isObject()) {
      details.iResult = Result_OK;
      if (root["name"].isString()) details.sTitle = root["name"].asString();
      if (root["description"].isString()) details.sDescription = root["description"].asString();
      const Json::Value& type = root["type"];
      if (type.isString())
        details.sType = type.asString();
      else if (type.isIntegral())
        details.sType = std::to_string(type.asInt64());
    }
    vecDetails.push_back(std::move(details));
  }
  return vecDetails;
}

void SteamUgc::runCallbacks() {
  std::vector<std::pair<Notice, uint64_t>> vecNotices;
  vecNotices.swap(m_vecNotices);
  for (const auto& [eNotice, uFileId] : vecNotices) {
    const ItemCallback& callback = eNotice == Notice::Subscribed     ? m_onSubscribed
                                   : eNotice == Notice::Unsubscribed ? m_onUnsubscribed
                                                                     : m_onDeleted;
    if (callback) callback(uFileId);
  }
  std::vector<Finished> vecFinished;
  {
    std::lock_guard lock(m_mutex);
    vecFinished.swap(m_vecFinished);
    for (const Finished& finished : vecFinished)
      m_mapJobs.erase(finished.uFileId);
  }
  for (const Finished& finished : vecFinished) {
    if (finished.iResult != Result_OK)
      RW_LOG_ERROR("Workshop item ", finished.uFileId, " download failed (", finished.iResult,
                   "): ", finished.sError);
    else
      RW_LOG(UTILS::LogFlag::Steam, "Workshop item ", finished.uFileId, " installed in '",
             installFolder(finished.uFileId), "'");
    if (m_onDownloaded) m_onDownloaded(finished.uFileId, finished.iResult);
    if (finished.iResult == Result_OK && m_onInstalled) m_onInstalled(finished.uFileId);
  }
}

void SteamUgc::setChunkHook(ChunkHook fn) {
  std::lock_guard lock(m_mutex);
  m_chunkHook = std::move(fn);
}

bool SteamUgc::isBusy() const {
  std::lock_guard lock(m_mutex);
  return !m_mapJobs.empty();
}

void SteamUgc::workerLoop() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    ++m_uIdleWorkers;
    m_wake.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
    --m_uIdleWorkers;
    if (m_bStop) return;
    std::shared_ptr<Job> pJob = m_queue.front();
    m_queue.pop_front();
    pJob->bRunning = true;
    lock.unlock();
    std::string sError;
    const int32_t iResult = copyItem(*pJob, sError);
    lock.lock();
    if (m_bStop) return;
    // The job stays Downloading until its owner hears the result (runCallbacks): nobody sees an
    // item neither downloading nor done and asks for it anew in between.
    m_mapLastInfo[pJob->uFileId] = {pJob->uCopied.load(), pJob->uTotal.load()};
    m_vecFinished.push_back(Finished{pJob->uFileId, iResult, std::move(sError)});
  }
}

int32_t SteamUgc::copyItem(Job& job, std::string& sError) {
  const fs::path source = publishedItemFolder(job.uFileId);
  const fs::path target = installFolder(job.uFileId);
  const fs::path temporary = m_sInstallRoot + "/.download-" + std::to_string(job.uFileId);
  const fs::path previous = m_sInstallRoot + "/.previous-" + std::to_string(job.uFileId);
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(source, error))) {
    sError = fs::is_symlink(fs::symlink_status(source, error)) ? "its published folder is a link"
                                                               : "its published folder is gone";
    return fs::is_symlink(fs::symlink_status(source, error)) ? Result_AccessDenied : Result_FileNotFound;
  }
  const std::string sStamp = steamUgcFolderStamp(source.string());
  std::vector<Entry> vecEntries;
  if (!listItem(source, vecEntries, sError))
    return fs::exists(source, error) ? Result_AccessDenied : Result_FileNotFound;
  uint64_t uTotal = 0;
  for (const Entry& entry : vecEntries)
    uTotal += entry.uSize;
  job.uTotal = uTotal;

  // Whatever fails below leaves no half copy behind.
  auto fail = [&](int32_t iResult, std::string sText) {
    std::error_code ignored;
    fs::remove_all(temporary, ignored);
    sError = std::move(sText);
    return iResult;
  };
  fs::remove_all(temporary, error);
  fs::create_directories(temporary, error);
  if (error)
    return fail(resultOfWriteError(error.value()),
                "cannot make '" + temporary.string() + "': " + error.message());

  std::vector<char> buffer(kChunkBytes);
  for (const Entry& entry : vecEntries) {
    const fs::path to = temporary / entry.relative;
    if (entry.bFolder) {
      fs::create_directories(to, error);
      if (error)
        return fail(resultOfWriteError(error.value()),
                    "cannot make '" + to.string() + "': " + error.message());
      continue;
    }
    const fs::path from = source / entry.relative;
    // The source may change under the copy: a link put in a file's place is never opened.
    if (!fs::is_regular_file(fs::symlink_status(from, error)))
      return fail(Result_FileNotFound, "its file '" + entry.relative.generic_string() + "' is gone");
    std::FILE* pIn = std::fopen(from.c_str(), "rb");
    if (pIn == nullptr) return fail(Result_FileNotFound, "cannot open '" + from.string() + "'");
    std::FILE* pOut = std::fopen(to.c_str(), "wb");
    if (pOut == nullptr) {
      const int iErrno = errno;
      std::fclose(pIn);
      return fail(resultOfWriteError(iErrno), "cannot write '" + to.string() + "'");
    }
    uint64_t uFileCopied = 0;
    int32_t iResult = Result_OK;
    std::string sText;
    for (;;) {
      const size_t uRead = std::fread(buffer.data(), 1, buffer.size(), pIn);
      if (uRead > 0 && std::fwrite(buffer.data(), 1, uRead, pOut) != uRead) {
        iResult = resultOfWriteError(errno);
        sText = "cannot write '" + to.string() + "'";
        break;
      }
      uFileCopied += uRead;
      if (uRead > 0) {
        job.uCopied += uRead;
        ChunkHook hook;
        {
          std::lock_guard lock(m_mutex);
          if (m_bStop) {
            iResult = Result_Fail;
            sText = "stopped";
            break;
          }
          hook = m_chunkHook;
        }
        if (hook) hook(job.uFileId, job.uCopied.load());
      }
      if (uRead < buffer.size()) {
        if (std::ferror(pIn)) {
          iResult = Result_Fail;
          sText = "cannot read '" + from.string() + "'";
        }
        break;
      }
    }
    std::fclose(pIn);
    if (std::fclose(pOut) != 0 && iResult == Result_OK) {
      iResult = resultOfWriteError(errno);
      sText = "cannot write '" + to.string() + "'";
    }
    if (iResult == Result_OK && uFileCopied != entry.uSize) {
      iResult = Result_DataCorruption;
      sText = "its file '" + entry.relative.generic_string() + "' changed while it was copied";
    }
    if (iResult != Result_OK) return fail(iResult, sText);
  }
  // A publication that changed during the copy would leave a mix of two versions.
  if (steamUgcFolderStamp(source.string()) != sStamp || sStamp.empty())
    return fail(Result_DataCorruption, "its published folder changed while it was copied");

  // The new copy takes the install folder's place in one rename; an older copy steps aside first
  // and goes afterwards.
  fs::remove_all(previous, error);
  const bool bHadPrevious = fs::exists(fs::symlink_status(target, error));
  if (bHadPrevious) {
    fs::rename(target, previous, error);
    if (error) return fail(Result_Fail, "cannot move the older copy aside: " + error.message());
  }
  fs::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    if (bHadPrevious) fs::rename(previous, target, ignored);
    return fail(Result_Fail, "cannot move the copy into place: " + error.message());
  }
  fs::remove_all(previous, error);
  const FileUtil::ReplaceResult stamped = FileUtil::replaceFile(stampFile(job.uFileId), sStamp + "\n");
  // The copy is in place; without its record it reads as needing an update.
  if (stamped.eStep == FileUtil::ReplaceStep::Open || stamped.eStep == FileUtil::ReplaceStep::Write)
    sError = "cannot write '" + FileUtil::replacingPath(stampFile(job.uFileId)) + "'";
  return Result_OK;
}
