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
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// One folder of a scan: its entries in the order the directory lists them, a file as its data path
// and kind (no data path: skipped) and a subfolder as a folder of its own, listed by a task of its
// own. Walking the tree depth-first gives the order of one walk of the whole root.
struct ScanFolder {
  ScanFolder* pParent = nullptr;
  std::string sPath;      // file-system path
  size_t uNameOffset = 0; // where its own name starts in sPath
  // The folder's data path, when it has a valid one: its files' data paths are this, "/" and their
  // names, so that each file costs no path resolution of its own.
  std::string sDataPath;
  int iDepth = 0;
  // The path is absolute and lexically normal (its root's is, and names add no "." or ".."), the
  // form the key directories are kept in.
  bool bNormalPath = false;
  int iFd = -1;
  // Who still needs iFd: the folder's own listing, and each subfolder until it has opened itself
  // relative to it (no walk of the whole path in the kernel).
  std::atomic<int> iFdUsers{1};
  struct Entry {
    DataLibrary::ScannedFile file;
    // The listed kinds' copy for the sorted list, made here so the merge only moves strings.
    std::string sListed;
    std::unique_ptr<ScanFolder> pFolder;
    bool bEntered = false; // taken by the merge (not past the file limit)
  };
  std::vector<Entry> vecEntries;
  // The listed files and the subfolders in byte-wise path order (indices into vecEntries): a
  // depth-first walk through these gives the folder's listed files sorted, with no comparison of
  // whole paths.
  std::vector<uint32_t> vecSorted;

  const char* name() const { return sPath.c_str() + uNameOffset; }
  void releaseFd() {
    if (iFdUsers.fetch_sub(1, std::memory_order_acq_rel) == 1 && iFd >= 0) {
      ::close(iFd);
      iFd = -1;
    }
  }
};

} // namespace

// The scanned roots of one load, handed from the scan to the merge and dropped after the release.
struct DataLibrary::ScanResult {
  ~ScanResult();
  std::vector<std::unique_ptr<ScanFolder>> vecRoots;
  std::atomic<size_t> uFiles{0};
  std::atomic<size_t> uListed{0};
  // The directories of the data keys when the load began: a subfolder that is none of them has
  // its parent's data path, "/" and its name, with no resolution of its own.
  std::vector<std::string> vecKeyDirectories;
  // The scan's tasks, while it runs (a task then captures two pointers: no allocation of its own).
  concurrency::TaskCollection* pTasks = nullptr;
  // Some file's data path does not follow its folder's (a backslash in its name, a folder of
  // another key or of none): the merge sorts the whole list instead of walking it in order.
  std::atomic<bool> bIrregular{false};
};

namespace {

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

enum class EntryType { File, Folder, Skipped };

// What a listed entry is. Links are not followed (a link back up the tree would be walked again
// and again), and the type comes with the listing, so most entries need no call of their own. An
// entry gone since the listing, or one whose type cannot be had, is skipped.
EntryType entryType(int iFd, const struct dirent64& entry) {
  unsigned char uType = entry.d_type;
  if (uType == DT_UNKNOWN) {
    struct stat info {};
    if (fstatat(iFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryType::Skipped;
    uType = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_LNK;
  }
  return uType == DT_REG ? EntryType::File : uType == DT_DIR ? EntryType::Folder : EntryType::Skipped;
}

[[noreturn]] void throwListingFailure(const ScanFolder& folder, int iErrno) {
  throw std::filesystem::filesystem_error("DataLibrary cannot list a folder", folder.sPath,
                                          std::error_code(iErrno, std::generic_category()));
}

bool isListedKind(DataLibrary::FileKind eKind) {
  return eKind != DataLibrary::FileKind::Blueprint && eKind != DataLibrary::FileKind::Other;
}

// Byte-wise order of two names of one folder, a subfolder's name counted with a "/" after it: the
// order of the data paths below them (a name holds no "/", so the first difference decides).
bool precedes(std::string_view a, bool bFolderA, std::string_view b, bool bFolderB) {
  const size_t uCommon = std::min(a.size(), b.size());
  if (const int iOrder = std::memcmp(a.data(), b.data(), uCommon); iOrder != 0) return iOrder < 0;
  auto next = [uCommon](std::string_view s, bool bFolder) {
    return uCommon < s.size() ? int(static_cast<unsigned char>(s[uCommon])) : bFolder ? int('/') : -1;
  };
  return next(a, bFolderA) < next(b, bFolderB);
}

void sortFolder(ScanFolder& folder) {
  const size_t uPrefix = folder.sDataPath.size() + 1;
  auto nameOf = [&folder, uPrefix](uint32_t u) {
    const ScanFolder::Entry& entry = folder.vecEntries[u];
    return entry.pFolder ? std::string_view(entry.pFolder->name())
                         : std::string_view(entry.file.sDataPath).substr(uPrefix);
  };
  for (uint32_t u = 0; u < folder.vecEntries.size(); ++u) {
    const ScanFolder::Entry& entry = folder.vecEntries[u];
    if (entry.pFolder || isListedKind(entry.file.eKind)) folder.vecSorted.push_back(u);
  }
  std::sort(folder.vecSorted.begin(), folder.vecSorted.end(), [&](uint32_t a, uint32_t b) {
    return precedes(nameOf(a), folder.vecEntries[a].pFolder != nullptr, nameOf(b),
                    folder.vecEntries[b].pFolder != nullptr);
  });
}

void scanFolder(ScanFolder& folder, DataLibrary::ScanResult& result);

// Opens a subfolder relative to its parent's descriptor, then lists it. A folder gone (or turned
// into a link) since its parent was listed gives nothing.
void scanSubfolder(ScanFolder& folder, DataLibrary::ScanResult& result) {
  folder.iFd = ::openat(folder.pParent->iFd, folder.name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int iError = errno;
  folder.pParent->releaseFd();
  if (folder.iFd < 0) {
    if (iError == ENOENT || iError == ENOTDIR || iError == ELOOP) return;
    // A folder the user may not read (another account's, a mount without rights) holds nothing the
    // editors could open: it is named and passed over, and the rest of the root is listed.
    if (iError == EACCES || iError == EPERM) {
      RW_LOG_ERROR("DataLibrary cannot read the folder ", FileUtil::toForwardSlashes(folder.sPath), ": ",
                   std::strerror(iError), "; its files are left out");
      return;
    }
    throwListingFailure(folder, iError);
  }
  // The data path follows the parent's unless the folder is itself the folder of a key.
  const std::string& sParent = folder.pParent->sDataPath;
  const std::string_view name(folder.name());
  const bool bFollows = !sParent.empty() && name.find('\\') == std::string_view::npos && folder.bNormalPath &&
                        std::find(result.vecKeyDirectories.begin(), result.vecKeyDirectories.end(),
                                  folder.sPath) == result.vecKeyDirectories.end();
  if (bFollows) {
    folder.sDataPath.reserve(sParent.size() + 1 + name.size());
    folder.sDataPath.append(sParent).append(1, '/').append(name);
  } else {
    folder.sDataPath = toDataPath(folder.sPath, false);
    if (sParent.empty() || folder.sDataPath.size() != sParent.size() + 1 + name.size() ||
        folder.sDataPath.compare(0, sParent.size(), sParent) != 0 ||
        folder.sDataPath.compare(sParent.size() + 1, name.size(), name) != 0)
      result.bIrregular.store(true, std::memory_order_relaxed);
  }
  scanFolder(folder, result);
}

// Lists one opened folder, names its files and hands each subfolder to a task of the collection.
// Failures other than the folder going away (or, for a subfolder, being unreadable) throw, as a
// walk of the tree would.
void scanFolder(ScanFolder& folder, DataLibrary::ScanResult& result) {
  struct FdHold {
    ScanFolder& folder;
    ~FdHold() { folder.releaseFd(); }
  } hold{folder};
  const bool bRegular = !folder.sDataPath.empty();
  std::string sData = folder.sDataPath;
  sData += '/';
  const size_t uPrefix = sData.size();
  size_t uFiles = 0, uListed = 0;
  alignas(struct dirent64) char arrBuffer[16384];
  for (;;) {
    const ssize_t iRead = ::getdents64(folder.iFd, arrBuffer, sizeof(arrBuffer));
    if (iRead == 0) break;
    if (iRead < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOENT) break;
      throwListingFailure(folder, errno);
    }
    for (ssize_t iAt = 0; iAt < iRead;) {
      const auto* pEntry = reinterpret_cast<const struct dirent64*>(arrBuffer + iAt);
      iAt += pEntry->d_reclen;
      const char* szName = pEntry->d_name;
      if (szName[0] == '.' && (szName[1] == '\0' || (szName[1] == '.' && szName[2] == '\0'))) continue;
      const EntryType eType = entryType(folder.iFd, *pEntry);
      if (eType == EntryType::File) {
        ScanFolder::Entry entry;
        // A plain name below a folder with a data path gives the same data path as resolving the
        // whole file path would (a key's folder is never a file, so a file has its folder's key);
        // a name with a backslash, which the resolution turns into a separator, and a folder
        // without one (whose files each log that they have no key) take the whole resolution.
        if (bRegular && std::strchr(szName, '\\') == nullptr) {
          sData.resize(uPrefix);
          sData += szName;
          entry.file = DataLibrary::classify(sData);
        } else {
          entry.file = DataLibrary::classify(toDataPath(childPath(folder.sPath, szName), true));
          result.bIrregular.store(true, std::memory_order_relaxed);
        }
        if (entry.file.sDataPath.empty()) continue;
        ++uFiles;
        if (isListedKind(entry.file.eKind)) {
          entry.sListed = entry.file.sDataPath;
          ++uListed;
        }
        folder.vecEntries.push_back(std::move(entry));
      } else if (eType == EntryType::Folder) {
        if (folder.iDepth + 1 >= kMaxFolderDepth) {
          RW_LOG_ERROR_ONCE("DataLibrary walks folders at most ", kMaxFolderDepth,
                            " levels deep: ", FileUtil::toForwardSlashes(childPath(folder.sPath, szName)));
          continue;
        }
        auto pChild = std::make_unique<ScanFolder>();
        pChild->pParent = &folder;
        pChild->sPath = childPath(folder.sPath, szName);
        pChild->uNameOffset = pChild->sPath.size() - std::strlen(szName);
        pChild->iDepth = folder.iDepth + 1;
        pChild->bNormalPath = folder.bNormalPath;
        ScanFolder* pRaw = pChild.get();
        folder.vecEntries.push_back({{}, {}, std::move(pChild)});
        folder.iFdUsers.fetch_add(1, std::memory_order_relaxed);
        result.pTasks->schedule([pRaw, &result]() { scanSubfolder(*pRaw, result); });
      }
    }
  }
  result.uFiles.fetch_add(uFiles, std::memory_order_relaxed);
  result.uListed.fetch_add(uListed, std::memory_order_relaxed);
  if (bRegular) sortFolder(folder);
}

// Opens a root (a link to a folder is followed for the root itself) and lists it; a missing root,
// or one that is no folder, gives no files.
void scanRoot(ScanFolder& root, DataLibrary::ScanResult& result) {
  root.iFd = ::open(root.sPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root.iFd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return;
    throwListingFailure(root, errno);
  }
  root.sDataPath = toDataPath(root.sPath, false);
  root.bNormalPath = FileUtil::normalisePath(root.sPath) == root.sPath;
  scanFolder(root, result);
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
  // As the text up to its first NUL, the form C strings give it.
  return hashTextInto(path.substr(0, path.find('\0')), 0);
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
      // Every folder of every root is listed by a task of its own; the merge walks the tree in
      // root order, depth-first, as one walk of each root would list them.
      auto pResult = std::make_shared<ScanResult>();
      pResult->vecKeyDirectories = DirectoryManager::getKeyDirectories();
      for (size_t u = 0; u < vecRootPaths.size(); ++u)
        pResult->vecRoots.push_back(std::make_unique<ScanFolder>());
      {
        concurrency::TaskCollection tasks(concurrency::TaskCollection::Threads::Shared, pScheduler);
        pResult->pTasks = &tasks;
        for (size_t u = 0; u < vecRootPaths.size(); ++u) {
          ScanFolder& root = *pResult->vecRoots[u];
          const std::string& sRoot = vecRootPaths[u];
          ScanResult& result = *pResult;
          tasks.schedule([&root, &sRoot, &result]() {
            root.sPath = DirectoryManager::resolvePath(sRoot);
            scanRoot(root, result);
          });
        }
        tasks.wait();
        pResult->pTasks = nullptr;
      }
      times.fScannedUs = since();
      // The folders' results stay where the scan left them: the merge takes them in walk order.
      times.fJoinedUs = since();
      if (m_afterScan) m_afterScan();
      // The merge takes the file lock; the release step, a task of its own, gives it back.
      m_fileLock.lockExclusive();
      try {
        mergeScan(*pResult);
      } catch (...) {
        m_fileLock.unlockExclusive();
        throw;
      }
      times.fMergedUs = since();
      pScheduler->scheduleTask([this, pChain, since, pResult]() mutable {
        m_lastLoadTimes.fReleasedUs = since();
        m_fileLock.unlockExclusive();
        pChain->finish(nullptr);
        // What is left of the scanned tree goes once the owner has been told.
        pResult.reset();
      });
    } catch (...) {
      pChain->finish(std::current_exception());
    }
  });
  m_task = pChain;
  m_bHasTask.exchange(true);
}

void DataLibrary::mergeScan(ScanResult& result) {
  m_arrFiles.reserve(m_arrFiles.size() + result.uListed.load());
  m_pathMap.reserve(m_pathMap.size() + result.uFiles.load());
  // A local class may use the library's members: the key lists and the key map in discovery
  // order, then the listed files in path order.
  struct Walk {
    DataLibrary& library;
    size_t uEntered = 0;

    // False once the file limit is hit.
    bool enter(ScanFolder& folder) {
      for (ScanFolder::Entry& entry : folder.vecEntries) {
        if (entry.pFolder) {
          if (!enter(*entry.pFolder)) return false;
          continue;
        }
        if (uEntered == kMaxListedFiles) return false;
        ++uEntered;
        entry.bEntered = true;
        switch (entry.file.eKind) {
        case FileKind::Prefab:
          library.m_arrPrefabKeys.push_back(entry.file.uKey);
          break;
        case FileKind::Blueprint:
          library.m_arrBlueprintKeys.push_back(entry.file.uKey);
          break;
        case FileKind::Tile:
          library.m_arrTileKeys.push_back(entry.file.uKey);
          break;
        case FileKind::Listed:
        case FileKind::Other:
          break;
        }
        library.m_pathMap.insert_or_assign(entry.file.uKey, std::move(entry.file.sDataPath));
      }
      return true;
    }
    void listSorted(ScanFolder& folder) {
      for (const uint32_t u : folder.vecSorted) {
        ScanFolder::Entry& entry = folder.vecEntries[u];
        if (entry.pFolder)
          listSorted(*entry.pFolder);
        else if (entry.bEntered)
          library.m_arrFiles.push_back(std::move(entry.sListed));
      }
    }
    void listInWalkOrder(ScanFolder& folder) {
      for (ScanFolder::Entry& entry : folder.vecEntries) {
        if (entry.pFolder)
          listInWalkOrder(*entry.pFolder);
        else if (entry.bEntered && isListedKind(entry.file.eKind))
          library.m_arrFiles.push_back(std::move(entry.sListed));
      }
    }
  } walk{*this};
  for (const auto& pRoot : result.vecRoots)
    if (!walk.enter(*pRoot)) {
      RW_LOG_ERROR("DataLibrary lists at most ", kMaxListedFiles, " files; the rest is left out");
      break;
    }
  if (result.bIrregular.load()) {
    for (const auto& pRoot : result.vecRoots)
      walk.listInWalkOrder(*pRoot);
    std::sort(m_arrFiles.begin(), m_arrFiles.end());
    return;
  }
  // Each root comes out sorted; what was listed before and each root's block are merged.
  for (const auto& pRoot : result.vecRoots) {
    const size_t uStart = m_arrFiles.size();
    walk.listSorted(*pRoot);
    if (uStart > 0 && uStart < m_arrFiles.size() && m_arrFiles[uStart] < m_arrFiles[uStart - 1])
      std::inplace_merge(m_arrFiles.begin(), m_arrFiles.begin() + ptrdiff_t(uStart), m_arrFiles.end());
  }
}

DataLibrary::ScanResult::~ScanResult() {
  // A failed scan leaves the folders whose listing never ran holding their parents' descriptors.
  struct Close {
    static void folder(ScanFolder& folder) {
      if (folder.iFd >= 0) ::close(folder.iFd);
      folder.iFd = -1;
      for (ScanFolder::Entry& entry : folder.vecEntries)
        if (entry.pFolder) Close::folder(*entry.pFolder);
    }
  };
  for (const auto& pRoot : vecRoots)
    Close::folder(*pRoot);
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
