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
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>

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

// One piece of a root's scan: a file directly in the root, or a folder directly below it whose
// files are collected (one level down already) and turned into data paths on a task of its own.
struct ScanUnit {
  std::filesystem::path path;
  bool bFolder = false;
  std::vector<std::string> vecDataPaths;
};

// The root's own entries in the order the directory lists them, so that joining the units in order
// gives the same depth-first list as one walk of the whole root. A missing root, or one that is no
// folder, gives none.
void listRoot(const std::string& sRoot, std::vector<ScanUnit>& vecUnits) {
  const std::filesystem::path folder(DirectoryManager::resolvePath(sRoot));
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
    const std::filesystem::file_status status = entry.symlink_status();
    if (std::filesystem::is_regular_file(status))
      vecUnits.push_back({entry.path(), false, {}});
    else if (std::filesystem::is_directory(status))
      vecUnits.push_back({entry.path(), true, {}});
  }
}

// Collected file-system paths to data paths, keeping those that validate.
void toDataPaths(const std::vector<std::string>& vecPaths, std::vector<std::string>& vecOut) {
  for (const std::string& sPath : vecPaths) {
    std::string sDataPath = DirectoryManager::replacePathWithKey(sPath, true);
    if (sDataPath.empty() || !DirectoryManager::validatePath(sDataPath, "")) continue;
    vecOut.push_back(std::move(sDataPath));
  }
}

void scanUnit(ScanUnit& unit) {
  std::vector<std::string> vecPaths;
  if (unit.bFolder)
    CollectFilePaths(unit.path, vecPaths, 1);
  else
    vecPaths.push_back(FileUtil::toForwardSlashes(unit.path.string()));
  toDataPaths(vecPaths, unit.vecDataPaths);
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
  pScheduler->scheduleTask([this, pChain, pScheduler, vecRoots]() {
    try {
      // The roots in the given order, each split into its own entries; the folders are walked in
      // parallel, the results joined in order.
      std::vector<ScanUnit> vecUnits;
      for (const std::string& sRoot : vecRoots)
        listRoot(sRoot, vecUnits);
      {
        concurrency::TaskCollection scans(concurrency::TaskCollection::Threads::Shared, pScheduler);
        for (ScanUnit& unit : vecUnits)
          scans.schedule([&unit]() { scanUnit(unit); });
        scans.wait();
      }
      std::vector<std::string> vecAll;
      for (ScanUnit& unit : vecUnits) {
        if (vecAll.size() + unit.vecDataPaths.size() > kMaxListedFiles) {
          RW_LOG_ERROR("DataLibrary lists at most ", kMaxListedFiles, " files; the rest is left out");
          vecAll.insert(vecAll.end(), std::make_move_iterator(unit.vecDataPaths.begin()),
                        std::make_move_iterator(unit.vecDataPaths.begin() +
                                                std::ptrdiff_t(kMaxListedFiles - vecAll.size())));
          break;
        }
        vecAll.insert(vecAll.end(), std::make_move_iterator(unit.vecDataPaths.begin()),
                      std::make_move_iterator(unit.vecDataPaths.end()));
      }
      if (m_afterScan) m_afterScan();
      // The merge takes the file lock; the release step, a task of its own, gives it back.
      m_fileLock.lockExclusive();
      try {
        mergeScanned(vecAll);
      } catch (...) {
        m_fileLock.unlockExclusive();
        throw;
      }
      pScheduler->scheduleTask([this, pChain]() {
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

void DataLibrary::mergeScanned(const std::vector<std::string>& vecDataPaths) {
  for (const std::string& sDataPath : vecDataPaths)
    addEntry(sDataPath);
  std::sort(m_arrFiles.begin(), m_arrFiles.end());
}

void DataLibrary::finishLoad() {
  if (!m_bHasTask.exchange(false)) return;
  waitForTask(m_task);
}

void DataLibrary::addEntry(const std::string& sDataPath) {
  const ExtensionKeys& keys = extensionKeys();
  const uint64_t uExtension = pathKey(lowerExtension(sDataPath));
  const uint64_t uKey = pathKey(sDataPath);
  if (uExtension == keys.uPrefab) {
    m_arrFiles.push_back(sDataPath);
    m_arrPrefabKeys.push_back(uKey);
  } else if (uExtension == keys.uBlueprint) {
    m_arrBlueprintKeys.push_back(uKey);
  } else if (uExtension == keys.uTile) {
    m_arrFiles.push_back(sDataPath);
    m_arrTileKeys.push_back(uKey);
  } else if (std::find(std::begin(keys.arrListed), std::end(keys.arrListed), uExtension) !=
             std::end(keys.arrListed)) {
    m_arrFiles.push_back(sDataPath);
  }
  m_pathMap[uKey] = sDataPath;
}

void DataLibrary::addFile(const std::string& sFilePath) {
  const std::string sDataPath = DirectoryManager::replacePathWithKey(sFilePath, true);
  if (sDataPath.empty() || !DirectoryManager::validatePath(sDataPath, "")) return;
  concurrency::SharedLock::Exclusive hold(m_fileLock);
  const size_t uBefore = m_arrFiles.size();
  addEntry(sDataPath);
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
