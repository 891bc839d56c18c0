#pragma once
// The editors' index of the content files under their data roots. One instance per process
// (DataLibrary::pInstance), made by the editor that runs (the Plotsmith state); loadAsync scans
// the roots in the background: every folder is listed by a task of its own, which turns its files
// into data paths; the results are joined in root order as one walk of each root would list them,
// merged under the file lock, and a release step that may run on another thread gives the lock
// back (hence the owner-less lock). finishLoad must run before the library is destroyed.
//
// A file is known by its path key: the XXH3-64 (seed 0) of its data path ("$GAME_DATA/..."), 0
// for the empty path. Every file seen is in the key map; the sorted file list holds the editable
// kinds (prefab, tile, json, rend, export, fbx, dae) and the three key lists the prefab, blueprint
// and tile files in discovery order. Parsed JSON and raw bytes are cached on first request and
// dropped per file by removeFile.
//
// Threads: loadAsync, finishLoad, addFile and the destructor on the owner's thread; the lookups
// from any thread. The four vectors change only under the file lock held exclusively: read them
// holding getFileLock() shared, or after finishLoad.
#include "platform/concurrency/SharedLock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Json {
class Value;
}
namespace concurrency {
class Scheduler;
}

// Whole file contents, owned by the library's cache.
struct FileData {
  uint8_t* bytes = nullptr;
  uint64_t size = 0;
};

class DataLibrary {
public:
  // The scheduler runs the load's tasks; null: the calling thread's (or the default) scheduler.
  explicit DataLibrary(concurrency::Scheduler* pScheduler = nullptr);
  ~DataLibrary();
  DataLibrary(const DataLibrary&) = delete;
  DataLibrary& operator=(const DataLibrary&) = delete;

  static DataLibrary* pInstance;

  // The key of a data path: XXH3-64 of its bytes, 0 for the empty path.
  static uint64_t pathKey(std::string_view path);

  // Starts the scan of the roots (data key paths such as "$GAME_DATA") and returns at once. A
  // second call while a load is pending warns, waits for it and loads again, appending.
  void loadAsync(const std::vector<std::string>& vecRoots);
  // Waits for the pending load, if any; rethrows what the load threw.
  void finishLoad();
  // Whether a load was started and finishLoad has not taken it yet.
  bool hasPendingLoad() const { return m_bHasTask.load(); }

  // Registers a file an editor wrote, by its file-system path; a path outside every data root,
  // or one that fails validation, changes nothing.
  void addFile(const std::string& sFilePath);
  // Drops the cached contents of one file (data path): the next lookup reads it again. The file
  // stays listed. Pointers handed out for it are no longer valid.
  void removeFile(const std::string& sDataPath);

  std::string getPath(uint64_t uKey) const;
  bool hasFile(const std::string& sDataPath) const;
  // The parsed document, or null (unknown key, unreadable or malformed file: logged, not
  // cached). Valid until removeFile of the file or the library's end.
  const Json::Value* getJson(uint64_t uKey);
  // The whole bytes, or null (unknown key, file that does not open: not cached).
  const FileData* getFileData(uint64_t uKey);

  concurrency::SharedLock& getFileLock() const { return m_fileLock; }
  const std::vector<uint64_t>& getPrefabKeys() const { return m_arrPrefabKeys; }
  const std::vector<uint64_t>& getBlueprintKeys() const { return m_arrBlueprintKeys; }
  const std::vector<uint64_t>& getTileKeys() const { return m_arrTileKeys; }
  const std::vector<std::string>& getFiles() const { return m_arrFiles; }

  // What the extension makes of a file: listed and keyed (prefab, tile), keyed only (blueprint),
  // listed only (json, rend, export, fbx, dae) or only known by its key (any other).
  enum class FileKind : uint8_t { Other, Prefab, Blueprint, Tile, Listed };
  struct ScannedFile {
    std::string sDataPath;
    uint64_t uKey = 0;
    FileKind eKind = FileKind::Other;
  };
  // The key and kind of a data path (the extension lower-cased by the current locale); the
  // empty path stays empty. Any thread.
  static ScannedFile classify(std::string sDataPath);

  // When the steps of the last load ended, in microseconds from its loadAsync: its first task
  // started, every folder was listed and its files named, the folders' results were joined in
  // walk order, the merge (entries and sort) was done, the release step gave the lock back. Read
  // after finishLoad.
  struct LoadTimes {
    double fStartUs = 0.0;
    double fScannedUs = 0.0;
    double fJoinedUs = 0.0;
    double fMergedUs = 0.0;
    double fReleasedUs = 0.0;
  };
  const LoadTimes& getLastLoadTimes() const { return m_lastLoadTimes; }

  // The folders one load has scanned, kept by the load's steps only.
  struct ScanResult;

  // Runs on a load task after every root was scanned and before the merge takes the file lock
  // (tests change files there).
  std::function<void()> m_afterScan;

private:
  struct LoadChain;
  struct IdentityHash {
    size_t operator()(uint64_t uKey) const { return size_t(uKey); }
  };

  // Enters one classified file; the caller holds the file lock exclusively.
  void addEntry(ScannedFile file);
  // Enters a load's scanned tree (the key lists and the map in discovery order, the file list
  // sorted); the caller holds the file lock.
  void mergeScan(ScanResult& result);
  void waitForTask(const std::shared_ptr<LoadChain>& pTask);

  std::vector<uint64_t> m_arrPrefabKeys;
  std::vector<uint64_t> m_arrBlueprintKeys;
  std::vector<uint64_t> m_arrTileKeys;
  std::vector<std::string> m_arrFiles;
  mutable concurrency::SharedLock m_fileLock;
  std::unordered_map<uint64_t, std::string, IdentityHash> m_pathMap;
  concurrency::SharedLock m_jsonLock;
  std::unordered_map<uint64_t, Json::Value*> m_jsonCache;
  concurrency::SharedLock m_dataLock;
  std::unordered_map<uint64_t, FileData*> m_dataCache;
  std::shared_ptr<LoadChain> m_task;
  std::atomic<bool> m_bHasTask{false};
  LoadTimes m_lastLoadTimes;
  concurrency::Scheduler* m_pScheduler;
};
