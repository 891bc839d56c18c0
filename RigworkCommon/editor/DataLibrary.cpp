#include "editor/DataLibrary.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "core/io/FileUtil.h"
#include "core/memory/MemoryManager.h"
#include "platform/concurrency/Scheduler.h"
#include "platform/concurrency/TaskCollection.h"

#include <json/value.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

DataLibrary* DataLibrary::pInstance = nullptr;

// The end of one load: set by its last step (or by the first failure), waited for by the owner.
struct DataLibrary::LoadChain {
  std::mutex mutex;
  std::condition_variable condition;
  bool bDone = false;
  std::exception_ptr pError;

  void finish(std::exception_ptr pFailure) {
    {
      std::lock_guard<std::mutex> guard(mutex);
      pError = std::move(pFailure);
      bDone = true;
    }
    condition.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> guard(mutex);
    condition.wait(guard, [this] { return bDone; });
  }
};

namespace {

constexpr size_t kMaxListedFiles = 250000;
// Folders deeper than this below a root are not walked.
constexpr int kMaxFolderDepth = 10;

// One folder of a scan: its entries in the order the directory lists them, a file as its path
// (the file-system path, then its data path and kind; empty when it has no valid data path) and a
// subfolder as a folder of its own, walked by a task of its own. Joining the tree depth-first
// gives the order of one walk of the whole root.
struct ScanFolder {
  std::string sPath; // file-system path
  int iDepth = 0;
  // The folder's own data path, when it has a valid one: its files' data paths are this, "/" and
  // their names, so that each file costs no path resolution of its own.
  std::string sDataPath;
  struct Entry {
    DataLibrary::ScannedFile file;
    std::string sName;
    std::unique_ptr<ScanFolder> pFolder;
  };
  std::vector<Entry> vecEntries;
};

std::string toDataPath(const std::string& sFile, bool bLogFailure) {
  std::string sDataPath =
      DirectoryManager::replacePathWithKey(FileUtil::toForwardSlashes(sFile), bLogFailure);
  if (sDataPath.empty() || !DirectoryManager::validatePath(sDataPath, "")) return {};
  return sDataPath;
}

std::string childPath(const std::string& sFolder, const char* szName) {
  std::string sPath = sFolder;
  if (sPath.empty() || sPath.back() != '/') sPath += '/';
  sPath += szName;
  return sPath;
}

// Turns the file entries among [pBegin, pEnd) from file-system paths into classified data paths.
// A plain name below a folder with a data path gives the same data path as resolving the whole
// file path would (a key's folder is never a file, so a file has its folder's key); a name with a
// backslash, which the resolution turns into a separator, and a folder without one (whose files
// each log that they have no key) take the whole resolution.
void convertFiles(const ScanFolder& folder, ScanFolder::Entry* pBegin, ScanFolder::Entry* pEnd) {
  for (ScanFolder::Entry* pEntry = pBegin; pEntry != pEnd; ++pEntry) {
    if (pEntry->pFolder) continue;
    if (!folder.sDataPath.empty() && pEntry->sName.find('\\') == std::string::npos)
      pEntry->file = DataLibrary::classify(folder.sDataPath + '/' + pEntry->sName);
    else
      pEntry->file = DataLibrary::classify(toDataPath(pEntry->file.sDataPath, true));
  }
}

enum class EntryType { File, Folder, Skipped };

// What a listed entry is. Links are not followed (a link back up the tree would be walked again
// and again), and the type comes with the listing, so most entries need no call of their own. An
// entry gone since the listing, or one whose type cannot be had, is skipped.
EntryType entryType(DIR* pDir, const dirent& entry) {
  unsigned char uType = entry.d_type;
  if (uType == DT_UNKNOWN) {
    struct stat info {};
    if (fstatat(dirfd(pDir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryType::Skipped;
    uType = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_LNK;
  }
  return uType == DT_REG ? EntryType::File : uType == DT_DIR ? EntryType::Folder : EntryType::Skipped;
}

[[noreturn]] void throwListingFailure(const ScanFolder& folder, int iErrno) {
  throw std::filesystem::filesystem_error("DataLibrary cannot list a folder", folder.sPath,
                                          std::error_code(iErrno, std::generic_category()));
}

// Files of one folder turned into data paths by one task: a folder of many files is shared among
// several tasks, so that it does not hold the whole scan up on one thread. Each file costs a
// string and two hashes, so a task takes many.
constexpr size_t kFilesPerTask = 64;

// Lists one folder and hands each subfolder, and the files beyond the first kFilesPerTask, to
// tasks of the collection. A folder that has gone meanwhile gives nothing; other failures throw,
// as a walk of the tree would.
void scanFolder(ScanFolder& folder, concurrency::TaskCollection& tasks) {
  folder.sDataPath = toDataPath(folder.sPath, false);
  DIR* pDir = opendir(folder.sPath.c_str());
  if (pDir == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) return;
    throwListingFailure(folder, errno);
  }
  int iFailure = 0;
  for (;;) {
    errno = 0;
    const dirent* pEntry = readdir(pDir);
    if (pEntry == nullptr) {
      iFailure = errno;
      break;
    }
    const char* szName = pEntry->d_name;
    if (szName[0] == '.' && (szName[1] == '\0' || (szName[1] == '.' && szName[2] == '\0'))) continue;
    const EntryType eType = entryType(pDir, *pEntry);
    if (eType == EntryType::File) {
      ScanFolder::Entry entry;
      entry.file.sDataPath = childPath(folder.sPath, szName);
      entry.sName = szName;
      folder.vecEntries.push_back(std::move(entry));
    } else if (eType == EntryType::Folder) {
      if (folder.iDepth + 1 >= kMaxFolderDepth) {
        RW_LOG_ERROR_ONCE("DataLibrary walks folders at most ", kMaxFolderDepth,
                          " levels deep: ", FileUtil::toForwardSlashes(childPath(folder.sPath, szName)));
        continue;
      }
      auto pChild = std::make_unique<ScanFolder>();
      pChild->sPath = childPath(folder.sPath, szName);
      pChild->iDepth = folder.iDepth + 1;
      ScanFolder* pRaw = pChild.get();
      folder.vecEntries.push_back({{}, {}, std::move(pChild)});
      tasks.schedule([pRaw, &tasks]() { scanFolder(*pRaw, tasks); });
    }
  }
  closedir(pDir);
  if (iFailure != 0 && iFailure != ENOENT) throwListingFailure(folder, iFailure);
  // The list is complete, so the entries stay where they are while the tasks fill them in.
  ScanFolder::Entry* pBegin = folder.vecEntries.data();
  ScanFolder::Entry* pEnd = pBegin + folder.vecEntries.size();
  ScanFolder::Entry* pFirstEnd = pBegin + std::min(folder.vecEntries.size(), kFilesPerTask);
  for (ScanFolder::Entry* pChunk = pFirstEnd; pChunk < pEnd; pChunk += kFilesPerTask) {
    ScanFolder::Entry* pChunkEnd = pChunk + std::min(size_t(pEnd - pChunk), kFilesPerTask);
    tasks.schedule([&folder, pChunk, pChunkEnd]() { convertFiles(folder, pChunk, pChunkEnd); });
  }
  convertFiles(folder, pBegin, pFirstEnd);
}

// The tree's files with a data path, depth-first, at most kMaxListedFiles of them; false once the
// limit is hit.
bool flatten(ScanFolder& folder, std::vector<DataLibrary::ScannedFile>& vecOut) {
  for (ScanFolder::Entry& entry : folder.vecEntries) {
    if (entry.pFolder) {
      if (!flatten(*entry.pFolder, vecOut)) return false;
      continue;
    }
    if (entry.file.sDataPath.empty()) continue;
    if (vecOut.size() == kMaxListedFiles) return false;
    vecOut.push_back(std::move(entry.file));
  }
  return true;
}

// The tail from the last ".", lower-cased by the current locale.
std::string lowerExtension(const std::string& sPath) {
  const size_t uDot = sPath.rfind('.');
  if (uDot == std::string::npos) return {};
  std::string sExtension = sPath.substr(uDot);
  for (char& c : sExtension)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return sExtension;
}

struct ExtensionKeys {
  uint64_t uPrefab = DataLibrary::pathKey(".prefab");
  uint64_t uBlueprint = DataLibrary::pathKey(".blueprint");
  uint64_t uTile = DataLibrary::pathKey(".tile");
  uint64_t arrListed[5] = {DataLibrary::pathKey(".json"), DataLibrary::pathKey(".rend"),
                           DataLibrary::pathKey(".export"), DataLibrary::pathKey(".fbx"),
                           DataLibrary::pathKey(".dae")};
};

const ExtensionKeys& extensionKeys() {
  static const ExtensionKeys keys;
  return keys;
}

} // namespace

uint64_t DataLibrary::pathKey(std::string_view path) {
  if (path.empty()) return 0;
  return hashString(std::string(path).c_str(), 0);
}

DataLibrary::DataLibrary(concurrency::Scheduler* pScheduler) : m_pScheduler(pScheduler) {
  RW_ASSERT(pInstance == nullptr);
  pInstance = this;
}

DataLibrary::~DataLibrary() {
  RW_ASSERT(pInstance);
  if (pInstance == this) pInstance = nullptr;
  if (m_bHasTask.load()) {
    RW_ASSERT_TEXT("Call Shutdown First");
    // The load's tasks still use this object: let them end before it goes.
    m_bHasTask.exchange(false);
    try {
      waitForTask(m_task);
    } catch (const std::exception& failure) {
      RW_LOG_ERROR("DataLibrary load failed: ", failure.what());
    }
  }
  for (auto& [uKey, pValue] : m_jsonCache)
    delete pValue;
  for (auto& [uKey, pData] : m_dataCache) {
    std::free(pData->bytes);
    delete pData;
  }
}

void DataLibrary::waitForTask(const std::shared_ptr<LoadChain>& pTask) {
  if (!pTask) return;
  pTask->wait();
  if (pTask->pError) std::rethrow_exception(pTask->pError);
}

void DataLibrary::loadAsync(const std::vector<std::string>& vecRoots) {
  if (m_bHasTask.load()) {
    RW_LOG_WARNING("DataLibrary Load Async called twice");
    waitForTask(m_task);
  }
  concurrency::Scheduler* pScheduler =
      m_pScheduler != nullptr ? m_pScheduler : concurrency::CurrentScheduler::getOrDefault();
  auto pChain = std::make_shared<LoadChain>();
  const auto start = std::chrono::steady_clock::now();
  pScheduler->scheduleTask([this, pChain, pScheduler, vecRootPaths = vecRoots, start]() {
    LoadTimes& times = m_lastLoadTimes;
    auto since = [start] {
      return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    };
    times = {};
    times.fStartUs = since();
    try {
      // Every folder of every root is listed by a task of its own; the results are joined in
      // root order, depth-first, as one walk of each root would list them.
      std::vector<ScanFolder> vecRoots(vecRootPaths.size());
      {
        concurrency::TaskCollection tasks(concurrency::TaskCollection::Threads::Shared, pScheduler);
        for (size_t u = 0; u < vecRootPaths.size(); ++u) {
          ScanFolder& root = vecRoots[u];
          const std::string& sRoot = vecRootPaths[u];
          tasks.schedule([&root, &sRoot, &tasks]() {
            root.sPath = DirectoryManager::resolvePath(sRoot);
            std::error_code error;
            // A missing root, or one that is no folder, gives no files.
            if (std::filesystem::is_directory(std::filesystem::path(root.sPath), error))
              scanFolder(root, tasks);
          });
        }
        tasks.wait();
      }
      times.fScannedUs = since();
      std::vector<ScannedFile> vecAll;
      for (ScanFolder& root : vecRoots)
        if (!flatten(root, vecAll)) {
          RW_LOG_ERROR("DataLibrary lists at most ", kMaxListedFiles, " files; the rest is left out");
          break;
        }
      times.fJoinedUs = since();
      if (m_afterScan) m_afterScan();
      // The merge takes the file lock; the release step, a task of its own, gives it back.
      m_fileLock.lockExclusive();
      try {
        mergeScanned(vecAll);
      } catch (...) {
        m_fileLock.unlockExclusive();
        throw;
      }
      times.fMergedUs = since();
      pScheduler->scheduleTask([this, pChain, since]() {
        m_lastLoadTimes.fReleasedUs = since();
        m_fileLock.unlockExclusive();
        pChain->finish(nullptr);
      });
    } catch (...) {
      pChain->finish(std::current_exception());
    }
  });
  m_task = pChain;
  m_bHasTask.exchange(true);
}

void DataLibrary::mergeScanned(std::vector<ScannedFile>& vecScanned) {
  m_arrFiles.reserve(m_arrFiles.size() + vecScanned.size());
  m_pathMap.reserve(m_pathMap.size() + vecScanned.size());
  for (ScannedFile& file : vecScanned)
    addEntry(std::move(file));
  std::sort(m_arrFiles.begin(), m_arrFiles.end());
}

void DataLibrary::finishLoad() {
  if (!m_bHasTask.exchange(false)) return;
  waitForTask(m_task);
}

DataLibrary::ScannedFile DataLibrary::classify(std::string sDataPath) {
  const ExtensionKeys& keys = extensionKeys();
  ScannedFile file;
  if (sDataPath.empty()) return file;
  const uint64_t uExtension = pathKey(lowerExtension(sDataPath));
  file.uKey = pathKey(sDataPath);
  if (uExtension == keys.uPrefab)
    file.eKind = FileKind::Prefab;
  else if (uExtension == keys.uBlueprint)
    file.eKind = FileKind::Blueprint;
  else if (uExtension == keys.uTile)
    file.eKind = FileKind::Tile;
  else if (std::find(std::begin(keys.arrListed), std::end(keys.arrListed), uExtension) !=
           std::end(keys.arrListed))
    file.eKind = FileKind::Listed;
  file.sDataPath = std::move(sDataPath);
  return file;
}

void DataLibrary::addEntry(ScannedFile file) {
  switch (file.eKind) {
  case FileKind::Prefab:
    m_arrPrefabKeys.push_back(file.uKey);
    break;
  case FileKind::Blueprint:
    m_arrBlueprintKeys.push_back(file.uKey);
    break;
  case FileKind::Tile:
    m_arrTileKeys.push_back(file.uKey);
    break;
  case FileKind::Listed:
  case FileKind::Other:
    break;
  }
  if (file.eKind != FileKind::Blueprint && file.eKind != FileKind::Other)
    m_arrFiles.push_back(file.sDataPath);
  m_pathMap[file.uKey] = std::move(file.sDataPath);
}

void DataLibrary::addFile(const std::string& sFilePath) {
  const std::string sDataPath = DirectoryManager::replacePathWithKey(sFilePath, true);
  if (sDataPath.empty() || !DirectoryManager::validatePath(sDataPath, "")) return;
  ScannedFile file = classify(sDataPath);
  concurrency::SharedLock::Exclusive hold(m_fileLock);
  const size_t uBefore = m_arrFiles.size();
  addEntry(std::move(file));
  if (m_arrFiles.size() != uBefore) std::sort(m_arrFiles.begin(), m_arrFiles.end());
}

void DataLibrary::removeFile(const std::string& sDataPath) {
  const uint64_t uKey = pathKey(sDataPath);
  {
    concurrency::SharedLock::Exclusive hold(m_jsonLock);
    if (auto it = m_jsonCache.find(uKey); it != m_jsonCache.end()) {
      delete it->second;
      m_jsonCache.erase(it);
    }
  }
  concurrency::SharedLock::Exclusive hold(m_dataLock);
  if (auto it = m_dataCache.find(uKey); it != m_dataCache.end()) {
    std::free(it->second->bytes);
    delete it->second;
    m_dataCache.erase(it);
  }
}

std::string DataLibrary::getPath(uint64_t uKey) const {
  concurrency::SharedLock::Shared hold(m_fileLock);
  const auto it = m_pathMap.find(uKey);
  return it != m_pathMap.end() ? it->second : std::string();
}

bool DataLibrary::hasFile(const std::string& sDataPath) const {
  concurrency::SharedLock::Shared hold(m_fileLock);
  return m_pathMap.count(pathKey(sDataPath)) != 0;
}

const Json::Value* DataLibrary::getJson(uint64_t uKey) {
  const std::string sPath = getPath(uKey);
  if (sPath.empty()) return nullptr;
  {
    concurrency::SharedLock::Shared hold(m_jsonLock);
    if (auto it = m_jsonCache.find(uKey); it != m_jsonCache.end()) return it->second;
  }
  concurrency::SharedLock::Exclusive hold(m_jsonLock);
  if (auto it = m_jsonCache.find(uKey); it != m_jsonCache.end()) return it->second;
  Json::Value parsed;
  if (!loadJsonFile(sPath, parsed)) return nullptr;
  Json::Value* pValue = RW_NEW(Json::Value, std::move(parsed));
  if (pValue == nullptr) return nullptr;
  m_jsonCache.emplace(uKey, pValue);
  return pValue;
}

const FileData* DataLibrary::getFileData(uint64_t uKey) {
  const std::string sPath = getPath(uKey);
  if (sPath.empty()) return nullptr;
  {
    concurrency::SharedLock::Shared hold(m_dataLock);
    if (auto it = m_dataCache.find(uKey); it != m_dataCache.end()) return it->second;
  }
  concurrency::SharedLock::Exclusive hold(m_dataLock);
  if (auto it = m_dataCache.find(uKey); it != m_dataCache.end()) return it->second;
  std::FILE* pFile = std::fopen(DirectoryManager::resolvePath(sPath).c_str(), "rb");
  if (pFile == nullptr) return nullptr;
  long iSize = -1;
  if (std::fseek(pFile, 0, SEEK_END) == 0) iSize = std::ftell(pFile);
  if (iSize < 0 || std::fseek(pFile, 0, SEEK_SET) != 0) {
    std::fclose(pFile);
    return nullptr;
  }
  // One byte at least, so an empty file still has a buffer of its own.
  auto* pBytes = static_cast<uint8_t*>(RW_LINEAR_ALLOC(size_t(iSize) + 1));
  const bool bRead = pBytes != nullptr && std::fread(pBytes, 1, size_t(iSize), pFile) == size_t(iSize);
  std::fclose(pFile);
  FileData* pData = bRead ? RW_NEW(FileData) : nullptr;
  if (pData == nullptr) {
    std::free(pBytes);
    return nullptr;
  }
  pData->bytes = pBytes;
  pData->size = uint64_t(iSize);
  m_dataCache.emplace(uKey, pData);
  return pData;
}
