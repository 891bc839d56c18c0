#pragma once
// The host's world save database while a game runs. Every frame with game ticks the main thread
// collects the changed, destroyed and unloaded objects of the database user (user 0 of the
// replication manager) and the changed script and generic data into one update entry; a background
// task stores every waiting entry in one SQLite transaction and, in the same task and in request
// order, serves the load-area requests of the worlds. Loaded objects are created on the main thread
// in a later frame, and each request's callback then tells its world what was found.
//
// Threads: everything but run() on the main thread. The queues move to the task only when it is
// done, and back only after its completion event, so the two sides never touch them at once.
#include "core/blob/BlobData.h"
#include "core/io/BitStream.h"
#include "core/task/Task.h"
#include "network/GameInfo.h"
#include "savedb/Database.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class NetObj;
class NetObjManager;
namespace SaveUpgrade {
struct UpgradeContent;
}

class DatabaseManager : public Task {
public:
  static constexpr int32_t kSaveGameVersion = Database::kSaveGameVersion;
  static constexpr uint32_t kObjectTypeCount = 15;
  // A full pass over the objects that replicate by unreliable updates, once a minute of ticks.
  static constexpr uint32_t kPeriodicTicks = 2400;

  // Load-area flags: which parts of a cell (or of a whole world) a request loads.
  enum LoadFlag : uint32_t {
    LoadWholeWorld = 0x01,
    LoadBodies = 0x02,
    LoadHarvestables = 0x04,
    LoadUnits = 0x08,
    LoadPortals = 0x10,
    LoadPathNodes = 0x20,
    LoadVoxelTerrain = 0x40,
  };

  using LoadCounts = std::array<uint64_t, kObjectTypeCount>;
  using LoadCallback =
      std::function<void(uint32_t uSequenceNumber, uint16_t uWorldId, const LoadCounts& counts)>;
  using ObjectStreams = std::array<BitStream, kObjectTypeCount>;

  // One batch of changes: serialised objects to store or delete, the unique id provider's state
  // with the game tick, and the blob data records to store (size above 0) or delete (size 0).
  struct UpdateData {
    // Takes ownership of pObjectData (a block from the memory manager, freed with std::free; may
    // be null with size 0).
    UpdateData(uint32_t uSequenceNumber, uint32_t uGameTick, uint8_t* pObjectData, uint32_t uObjectDataSize);
    ~UpdateData();
    UpdateData(const UpdateData&) = delete;
    UpdateData& operator=(const UpdateData&) = delete;
    UpdateData(UpdateData&& other) noexcept;
    UpdateData& operator=(UpdateData&& other) noexcept;

    // Frees the object data block once stored.
    void releaseObjectData();

    uint32_t m_uSequenceNumber;
    uint32_t m_uGameTick;
    uint8_t* m_pObjectData;
    uint32_t m_uObjectDataSize;
    BitStream m_bsUniqueIds; // must hold at least one byte when the record is stored
    std::vector<BlobDataPtr> m_vecScriptData;
    std::vector<BlobDataPtr> m_vecGenericData;
  };

  struct LoadAreaRequest {
    uint32_t m_uSequenceNumber = 0;
    uint32_t m_uFlags = 0;
    NetObjUtil::SizedCellKey m_key;
    LoadCallback m_callback;
  };

  struct LoadAreaResult {
    uint32_t m_uSequenceNumber = 0;
    uint16_t m_uWorldId = 0;
    LoadCallback m_callback;
    LoadCounts m_counts{};
    ObjectStreams m_streams;
  };

  // The host's makers of objects from stored records, installed by the game: create reads the
  // object's create data (the stream stands after the record's key columns), readState its state
  // (the stream stands after what create read). Either returns null for a record it refuses.
  class ObjectLoader {
  public:
    virtual ~ObjectLoader() = default;
    virtual std::shared_ptr<NetObj> createFromDatabase(uint8_t uType, uint8_t uSubType, uint32_t uId,
                                                       BitStream& stream) = 0;
    virtual std::shared_ptr<NetObj> readStateFromDatabase(uint8_t uType, uint32_t uId, BitStream& stream) = 0;
  };

  DatabaseManager();
  ~DatabaseManager() override;
  DatabaseManager(const DatabaseManager&) = delete;
  DatabaseManager& operator=(const DatabaseManager&) = delete;

  // ---- a save and its game information (main thread, no task running) ----

  // The game information stored in a save (mode, seed, game tick, mods, path), read through a
  // read-only connection of its own; never creates the file. Anything that is not a readable
  // save gives mode 255.
  static GameInfo readGameInfo(const std::string& sPath);

  // Opens the save at the path (or the in-memory database) and restores the unique id counters.
  // True for an existing save, false for a new one. Throws OpenSaveFailedException for a file that
  // cannot be opened, is not a save of ours or is damaged (the full integrity check; indexes alone
  // damaged are rebuilt), for a save that could not be saved to (write-protected, its folder not
  // writable, no space left on its disk), and for a save newer than this game;
  // UpgradeFailedException for an older save whose upgrade failed. An older save is checked in
  // full, then upgraded (upgradeSave). A refused file is left exactly as it was. An existing save is
  // compacted when its disk has room for it.
  bool openSave(const std::string& sPath, bool bInMemory);
  // Below this many free bytes beside a save nothing can be saved, and the save is refused.
  static constexpr uint64_t kMinimumFreeBytes = 1u << 20;
  // The free bytes of a folder's disk (std::filesystem::space unless replaced, as tests do; an
  // empty probe restores it).
  using DiskSpaceProbe = std::function<uint64_t(const std::string& sFolder)>;
  static void setDiskSpaceProbe(DiskSpaceProbe probe);
  // The mods column: a u32 count, then per mod its file id and uuid. A count beyond what a game
  // can use is bounded by the bytes that follow.
  static void writeModList(const std::vector<UgcIdPair>& vecMods, BitStream& stream);
  static void readModList(BitStream& stream, std::vector<UgcIdPair>& vecMods);
  // The backup of a save upgraded at that local time: "<folder>/Backup/<name>_<%Y-%m-%d_%H-%M-%S>"
  // and the save's extension (from the last '.' of its file name; none without a dot).
  static std::string backupPath(const std::string& sSavePath, const std::tm& localTime);
  // Saves before version 12 kept the settings of springs in their joints and those of the legacy
  // spot light in its shape: each gets a controller record of the old layout, numbered from
  // iHighestId + 1. Returns the last id handed out (iHighestId when none).
  static int32_t convertLegacyControllers(BitStream& shapes, BitStream& joints, BitStream& controllers,
                                          int32_t iHighestId);
  // Upgrades the open older save (of iVersion) at the path to the current version; the manager then
  // holds the upgraded save. The original keeps its path until the new save is complete, with a copy
  // in the Backup folder beside it; any failure throws UpgradeFailedException and leaves the
  // original (and the copy) as they were.
  void upgradeSave(const std::string& sPath, int32_t iVersion);
  // Mode, seed, game tick and mods into the open save; a mode above 254 is refused (false).
  bool writeGameInfo(const GameInfo& info);
  // Mode, seed, game tick (version 23 on) and mods (version 15 on) from the open save; false when
  // the stored mode is 255.
  bool loadGameInfo(GameInfo& info);
  // Rewrites the game information and mod list of the save at the path and closes it again (the
  // menus, on a manager of their own). Only an existing current save is changed; anything else is
  // an error line and nothing is written. True only when the change was committed to the file (a
  // read-only or locked save refuses it: an error line, false).
  bool updateSaveInfo(const std::string& sPath, const GameInfo& info);
  // The data that belongs to no cell: the mod list completed from the installed content (and
  // written back when that changed it), keyed data rows with flag bit 0 set, containers, scriptable
  // objects and tools.
  void startLoad();
  // The stored keyed data rows whose flag bit 0 equals uValue, into the script (generic) data
  // manager as records from the database.
  void loadScriptData(uint8_t uValue);
  void loadGenericData(uint8_t uValue);

  // ---- while the game runs (main thread) ----

  void collectUpdates(uint32_t uTick, bool bForce);
  // Starts the task when it is done and something waits; true while a task runs, results wait
  // to be handed back, or a task was started.
  bool startSave(bool bForce);
  // Creates the objects of the finished task's loads and calls their callbacks; true while
  // results still wait (the task has not finished).
  bool handleLoadResults();
  // Saves and loads everything queued, waiting for each task. Without bCanHaveLoadAreaRequests no
  // load result may appear (asserted). Never waits on a save that cannot succeed: when a task
  // fails without refusing anything (a full disk), what it kept waits for a later save.
  void flush(bool bCanHaveLoadAreaRequests);

  uint32_t takeSequenceNumber() { return m_uSequenceNumber++; }
  // Queues an entry made elsewhere (records already written) with the next sequence number and
  // the unique id counters of now.
  void queueUpdate(uint32_t uTick, const BitStream& objects) { appendUpdate(uTick, objects, {}, {}); }
  void requestLoadArea(LoadAreaRequest request);
  // Pass by pass over the fifteen per-type streams (see the creation order in the source). A record
  // that is damaged (cut short, of another type) or that the loader refuses is logged and left
  // out alone; returns how many were refused per type.
  LoadCounts createObjectsFromBlobs(ObjectStreams& streams);

  // ---- the task ----
  void run(float fFrameTime) override;
  TaskHandle& getTaskHandle() { return m_taskHandle; }
  bool hasTaskLoadAreaResult() const { return m_bTaskHasLoadAreaResult.load(); }
  // False when the last task's transaction failed and was rolled back. Its update entries (merged
  // into one, later records winning per object) and its load-area requests are kept and go first
  // in the next task; a record or request that the save refuses (a failure that would repeat, not
  // a full disk) is dropped with an error line, so that the rest can be saved.
  bool lastSaveSucceeded() const { return m_bLastSaveSucceeded.load(); }
  // Records, keyed records and load requests dropped so far because the save refused them.
  uint32_t getDroppedPartCount() const { return m_uDroppedParts.load(); }
  // Update entries and load-area requests kept from a failed task.
  size_t getKeptUpdateCount() const { return m_pendingUpdateQueue.size(); }
  // After a failed save, unforced saves wait this long before they try again.
  static constexpr int64_t kRetryDelayNs = 5'000'000'000;

  const std::shared_ptr<Database>& getDatabase() const { return m_database; }
  void releaseDatabase() { m_database.reset(); }

  // ---- wiring ----
  // The replication manager whose database user is collected (g_rigworkNetObjManager when unset).
  void setNetObjManager(NetObjManager* pManager) { m_pNetObjManager = pManager; }
  void setObjectLoader(ObjectLoader* pLoader) { m_pObjectLoader = pLoader; }
  // The ids of the bodies in memory, which loads skip; asked each time a task starts.
  void setLoadedBodySource(std::function<void(std::vector<int32_t>&)> source) {
    m_loadedBodySource = std::move(source);
  }
  bool hasLoadedBodySource() const { return bool(m_loadedBodySource); }
  bool hasObjectLoader() const { return m_pObjectLoader != nullptr; }

  size_t getQueuedUpdateCount() const { return m_updateQueue.size(); }
  const std::list<LoadAreaRequest>& getQueuedLoadAreaRequests() const { return m_loadAreaRequestQueue; }

private:
  struct TimingSlot {
    int64_t iStartNs = 0;
    bool bRunning = false;
    float fAccumulated = 0.0f;
    uint32_t uCount = 0;
  };

  static DiskSpaceProbe& diskSpaceProbe();
  static uint64_t freeBytes(const std::string& sFolder);
  void checkOpenedSave(const std::string& sPath);
  // The steps of upgradeSave that use the manager's database and queues (DatabaseUpgrade.cpp): the
  // old save read in one transaction and closed, the upgraded objects queued for the save task, and
  // the new save built under sBuild and renamed over sFile.
  void readUpgradeContent(const std::string& sPath, int32_t iVersion, SaveUpgrade::UpgradeContent& content);
  void queueUpgradedObjects(const std::string& sPath, const SaveUpgrade::UpgradeContent& content);
  void buildUpgradedSave(const std::string& sPath, const std::string& sFile, const std::string& sBuild,
                         SaveUpgrade::UpgradeContent& content);
  NetObjManager* netObjManager() const;
  void appendUpdate(uint32_t uTick, const BitStream& objects, std::vector<BlobDataPtr> vecScript,
                    std::vector<BlobDataPtr> vecGeneric);
  // Where the failing statement of a task was, so that a refused part can be dropped.
  struct SaveFailure {
    enum class Where : uint8_t { None, Record, ScriptData, GenericData, Request };
    Where eWhere = Where::None;
    uint32_t uSequenceNumber = 0;
    uint32_t uRecordByte = 0;
    uint32_t uRecordBytes = 0;
    uint8_t uType = 0;
    uint32_t uId = 0;
    size_t uIndex = 0;
  };
  bool dropFailedPart();
  static void mergeUpdates(std::list<UpdateData>& updates);
  void storeUpdate(UpdateData& update);
  void storeObjects(UpdateData& update);
  void processLoadAreaRequest(LoadAreaRequest& request, std::vector<int32_t>& vecClaimed);
  void loadBodiesInArea(const LoadAreaRequest& request, LoadAreaResult& result,
                        std::vector<int32_t>& vecClaimed);
  void loadBodiesOfWorld(const LoadAreaRequest& request, LoadAreaResult& result,
                         std::vector<int32_t>& vecClaimed);
  void loadBodyChildren(const std::vector<int32_t>& vecBodyIds, LoadAreaResult& result);
  void loadKeyedData(bool bScript, uint8_t uValue);
  void completeModList();
  void runTask();

  std::shared_ptr<Database> m_database;
  uint32_t m_uSequenceNumber = 1;
  uint32_t m_uLastPeriodicTick = 0;
  TaskHandle m_taskHandle{this};
  std::atomic<bool> m_bTaskHasLoadAreaResult{false};
  std::atomic<bool> m_bLastSaveSucceeded{true};
  bool m_bLastFailureDropped = false;
  std::atomic<uint32_t> m_uDroppedParts{0};
  int64_t m_iRetryAtNs = 0;
  SaveFailure m_failure;
  std::list<UpdateData> m_updateQueue;
  std::list<UpdateData> m_pendingUpdateQueue;
  std::list<LoadAreaRequest> m_loadAreaRequestQueue;
  std::list<LoadAreaRequest> m_pendingLoadAreaRequestQueue;
  std::vector<int32_t> m_vecLoadedBodyIds;
  std::list<LoadAreaResult> m_results;
  TimingSlot m_taskTiming;
  TimingSlot m_storeTiming;
  TimingSlot m_loadTiming;

  NetObjManager* m_pNetObjManager = nullptr;
  ObjectLoader* m_pObjectLoader = nullptr;
  std::function<void(std::vector<int32_t>&)> m_loadedBodySource;
};
