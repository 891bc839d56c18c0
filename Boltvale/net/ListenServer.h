#pragma once
// The host's server inside its own game: owns the network server, the object replication manager
// and the save database manager. It opens or creates the save, gives the worlds their way to load
// areas from it, sets the access mode and passphrase, budgets what each client is sent per frame,
// runs the send passes, and saves on demand and at shutdown. Main thread only; the save itself
// runs on the database manager's background task.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/LoadProgress.h"
#include "network/NetTransport.h"
#include "world/WorldDatabaseRequests.h"

class DatabaseManager;
class GameSettings;
class NetObjDatabaseLoader;
class NetObjManager;
class SteamNetworkServer;
struct GameInfo;

class ListenServer {
public:
  enum class ELoadState : uint8_t { NotStarted = 0, Loading = 1, Loaded = 2 };
  // Load-area kinds of the five request operations.
  static constexpr uint32_t kKindWorld = 127;
  static constexpr uint32_t kKindCellScriptObjects = 56;
  static constexpr uint32_t kKindCellCreations = 2;
  static constexpr uint32_t kKindCellHarvestables = 4;
  static constexpr uint32_t kKindCellVoxelTerrain = 64;

  ListenServer();
  ~ListenServer();
  ListenServer(const ListenServer&) = delete;
  ListenServer& operator=(const ListenServer&) = delete;

  // Creates the object manager (with the snapshot sources of the kinds not queued every tick), the
  // network server over the transport (started) and the save database manager, and builds the
  // completion action and the five area-load operations.
  bool initialize(NetTransport& transport, NetPlatformUser* pUser = nullptr);
  // Opens (or creates) the save and starts listening: the content checksum, the object loader
  // installed on the save database, the save's game
  // information read into gameInfo (an existing save) or written from it (a new one), the global
  // data loaded, access mode 2 with a fresh random passphrase, the listen socket. False when the
  // save's game information cannot be read or no socket opens; OpenSaveFailedException and
  // UpgradeFailedException of the save leave it.
  bool start(const std::string& sSavePath, GameInfo& gameInfo, const NetConnectOptions& options = {});
  // Loads the start area's script and generic data over two calls: 0.0, 0.5, then done.
  LoadProgress loadStartArea();
  // Access mode from the "Multiplayer" setting: 0-3 as set, 2 when missing or larger.
  void applyMultiplayerSetting(const GameSettings* pSettings);
  // Stores every changed object now and waits for the save; the save keeps the last game tick
  // run, so play time and the tick count go on from there when the save is opened again.
  void forceSave();
  // The per-frame send side in frames with ticks (the frame tick count refills the budgets):
  // refill budgets, three passes, flush everybody.
  void tick(uint32_t uServerTick);
  // The final save, then the database, the network server and the object manager are released.
  void shutdown();

  SteamNetworkServer* getNetworkServer() const { return m_pNetworkServer.get(); }
  NetObjManager* getNetObjManager() const { return m_pNetObjManager.get(); }
  DatabaseManager* getDatabaseManager() const { return m_pDatabaseManager.get(); }
  uint32_t getContentChecksum() const { return m_contentChecksum; }
  const WorldDatabaseRequests& getAreaLoadOperations() const { return m_areaLoadOperations; }
  // Where the crash reporter's attached save file would point; empty when none is attached.
  const std::string& getAttachedSaveFile() const { return m_sAttachedSaveFile; }

  // Decides the save database's in-memory argument: the challenge modes 5 and 6, mode 8, and the
  // path ":memory:".
  static bool isInMemorySave(const std::string& sSavePath, uint32_t eGameMode);

  std::function<void(uint32_t uRequestId, uint16_t uWorldId)> m_onAreaLoaded;

private:
  int32_t requestArea(uint32_t uKind, uint16_t uWorldId, int32_t iX, int32_t iY, uint8_t uOption);

  std::shared_ptr<SteamNetworkServer> m_pNetworkServer;
  std::shared_ptr<NetObjManager> m_pNetObjManager;
  std::shared_ptr<DatabaseManager> m_pDatabaseManager;
  // Makes the objects of the save's records; installed when the save is opened.
  std::unique_ptr<NetObjDatabaseLoader> m_pObjectLoader;
  GameInfo* m_pGameInfo = nullptr;
  // The game tick the saves write: the opened save's, then the last one ticked.
  uint32_t m_uGameTick = 0;
  uint32_t m_contentChecksum = 0;
  ELoadState m_bStartAreaLoadState = ELoadState::NotStarted;
  WorldDatabaseRequests m_areaLoadOperations;
  std::string m_sAttachedSaveFile;
};

// "Failed to validate data files" as an error at this file's given line: the save's data files did
// not pass their check.
void logSourceError(int iLine);
