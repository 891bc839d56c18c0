/*
 * Hosts a game by tying a network server, a shared object manager and a save database together for
 * one session. initialize() builds these parts and must come before start(), which opens or
 * creates the save and then listens. loadStartArea() is polled until it is done, and tick()
 * records the game tick, refills the clients' send budgets and sends. forceSave() and shutdown()
 * save with the recorded tick. Once shutdown() has dropped the parts, start() and requestArea()
 * refuse.
 */
#include "Boltvale/net/ListenServer.h"

#include "core/Assert.h"
#include "core/BugSplatUtil.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "core/Uuid.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "core/net/NetworkSendInterface.h"
#include "core/net/SharedCore.h"
#include "creation/CreationManager.h"
#include "network/ClientCommunication.h"
#include "network/GameInfo.h"
#include "network/NetLog.h"
#include "network/NetObjManager.h"
#include "network/SteamNetworkServer.h"
#include "network/objects/NetObjDatabaseLoader.h"
#include "network/objects/NetObjTypes.h"
#include "platform/steam/SteamApi.h"
#include "savedb/DatabaseManager.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <algorithm>

ListenServer::ListenServer() = default;

ListenServer::~ListenServer() {
  // The request functions capture this and are dropped first. The database manager goes before the
  // loader and the object manager, since it was given raw pointers to both.
  m_areaLoadOperations = WorldDatabaseRequests();
  m_onAreaLoaded = nullptr;
  m_pDatabaseManager.reset();
  m_pObjectLoader.reset();
  m_pNetObjManager.reset();
  m_pNetworkServer.reset();
}

bool ListenServer::initialize(NetTransport& transport, NetPlatformUser* pUser) {
  m_pNetObjManager = std::make_shared<NetObjManager>();
  NetObjUtil::installSnapshotSources(*m_pNetObjManager);
  m_pNetworkServer = std::make_shared<SteamNetworkServer>(transport, pUser);
  m_pNetworkServer->setNetObjManager(m_pNetObjManager.get());
  // A failure is only answered at the end: the database manager and the request functions are set
  // up either way.
  const bool bStarted = m_pNetworkServer->start();
  m_pDatabaseManager = std::make_shared<DatabaseManager>();
  m_pDatabaseManager->setNetObjManager(m_pNetObjManager.get());
  // A load reads no body that is in memory already: a cell loaded again keeps the bodies it has.
  m_pDatabaseManager->setLoadedBodySource([](std::vector<int32_t>& vecIds) {
    if (g_rigworkCreationManager) vecIds = g_rigworkCreationManager->getBodyIds();
  });
  m_onAreaLoaded = [](uint32_t uRequestId, uint16_t uWorldId) {
    // Looked up when the load finishes, as the world may be gone by then; in that case the result
    // is only logged.
    std::shared_ptr<World> pWorld =
        g_rigworkWorldManager != nullptr ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
    if (pWorld)
      pWorld->onDatabaseCellLoaded(uRequestId);
    else
      RW_LOG_ERROR("World ", uWorldId, " not found!");
  };
  // The request functions capture this, so none may be called once the ListenServer is destroyed.
  // Only the harvestables request passes on a size from its caller.
  m_areaLoadOperations.requestWorld = [this](uint16_t uWorldId) {
    return requestArea(kKindWorld, uWorldId, 0, 0, 255);
  };
  m_areaLoadOperations.requestCellScriptObjects = [this](uint16_t uWorldId, int32_t iX, int32_t iY) {
    return requestArea(kKindCellScriptObjects, uWorldId, iX, iY, 255);
  };
  m_areaLoadOperations.requestCellCreations = [this](uint16_t uWorldId, int32_t iX, int32_t iY) {
    return requestArea(kKindCellCreations, uWorldId, iX, iY, 255);
  };
  m_areaLoadOperations.requestCellHarvestables = [this](uint16_t uWorldId, int32_t iX, int32_t iY,
                                                        uint8_t uSize) {
    return requestArea(kKindCellHarvestables, uWorldId, iX, iY, uSize);
  };
  m_areaLoadOperations.requestCellVoxelTerrain = [this](uint16_t uWorldId, int32_t iX, int32_t iY) {
    return requestArea(kKindCellVoxelTerrain, uWorldId, iX, iY, 255);
  };
  return bStarted;
}

// Answers the sequence number taken for the request, which a caller can match against the id
// m_onAreaLoaded gets. 0 means there is no database manager and nothing was requested.
int32_t ListenServer::requestArea(uint32_t uKind, uint16_t uWorldId, int32_t iX, int32_t iY,
                                  uint8_t uOption) {
  if (!m_pDatabaseManager) return 0;
  DatabaseManager::LoadAreaRequest request;
  request.m_uSequenceNumber = m_pDatabaseManager->takeSequenceNumber();
  request.m_uFlags = uKind;
  request.m_key = NetObjUtil::SizedCellKey{uWorldId, iX, iY, uOption};
  if (m_onAreaLoaded) {
    // The callback holds its own copy, so a pending request neither uses this object nor depends
    // on m_onAreaLoaded staying set.
    auto onAreaLoaded = m_onAreaLoaded;
    request.m_callback = [onAreaLoaded](uint32_t uSequence, uint16_t uLoadedWorldId,
                                        const DatabaseManager::LoadCounts&) {
      onAreaLoaded(uSequence, uLoadedWorldId);
    };
  }
  const uint32_t uRequestId = request.m_uSequenceNumber;
  m_pDatabaseManager->requestLoadArea(std::move(request));
  return int32_t(uRequestId);
}

// The line comes from the caller, so the log prefix points at the failed check and not at this
// function.
void logSourceError(int iLine) {
  UTILS::logText(UTILS::sourcePrefix(__FILE__, iLine) + "Failed to validate data files",
                 UTILS::LogColour::Error, UTILS::LogFlag::Error);
}

// Game modes 5, 6 and 8 stay in memory even when a file path is given; in other modes only the
// path ":memory:" does.
bool ListenServer::isInMemorySave(const std::string& sSavePath, uint32_t eGameMode) {
  return eGameMode == 5 || eGameMode == 6 || eGameMode == 8 || sSavePath == ":memory:";
}

bool ListenServer::start(const std::string& sSavePath, GameInfo& gameInfo, const NetConnectOptions& options) {
  if (!m_pNetworkServer || !m_pDatabaseManager) return false;
  gameInfo.m_vecFileChecksums.clear();
  m_contentChecksum = calculateFileChecksums(gameInfo);
  // A checksum of 0 is logged but does not stop the hosting.
  if (m_contentChecksum == 0) logSourceError(__LINE__);

  const bool bInMemory = isInMemorySave(sSavePath, gameInfo.m_eGameMode);

  std::string sExpanded = DirectoryManager::resolvePath(sSavePath);
  std::replace(sExpanded.begin(), sExpanded.end(), '\\', '/');
  // A crash while hosting sends the save along, but only one that lies in the user's own saves.
  const bool bInSaveFolder = !bInMemory && !g_sSavePath.empty() && sExpanded.rfind(g_sSavePath, 0) == 0;
  m_sAttachedSaveFile = bInSaveFolder ? sExpanded : std::string();
  BugSplatUtil::setCrashWorkFile(m_sAttachedSaveFile);

  // Loaded records become the game's objects from the first load on (startLoad below included).
  if (!m_pObjectLoader) m_pObjectLoader = std::make_unique<NetObjDatabaseLoader>();
  m_pDatabaseManager->setObjectLoader(m_pObjectLoader.get());
  // An opened save fills gameInfo from its own record; otherwise the caller's gameInfo is written
  // as the record of the new save.
  if (m_pDatabaseManager->openSave(sExpanded, bInMemory)) {
    if (!m_pDatabaseManager->loadGameInfo(gameInfo)) {
      RW_LOG_ERROR("Failed to read the game information of '", sExpanded, "'");
      return false;
    }
  } else if (!m_pDatabaseManager->writeGameInfo(gameInfo)) {
    // A new save without its game information could never be opened again.
    RW_LOG_ERROR("Failed to write the game information of '", sExpanded, "'");
    return false;
  }
  // Taken from the save, so that a forceSave() before the first tick() passes on the stored tick.
  m_uGameTick = gameInfo.m_uGameTick;
  m_pDatabaseManager->startLoad();

  RW_ASSERT(gameInfo.m_initializationScriptDataKeys.empty());
  RW_ASSERT(gameInfo.m_initializationGenericDataKeys.empty());
  m_pNetworkServer->m_gameInfo = gameInfo;
  // Only the address is kept, so the caller's GameInfo must live until shutdown() clears the
  // pointer.
  m_pGameInfo = &gameInfo;
  if (g_rigworkGameSettings != nullptr) g_rigworkGameSettings->resetToDefaults(1);

  // Mode and passphrase are in place before listen() opens the server to connections; each start
  // makes a new passphrase.
  m_pNetworkServer->m_eAccessMode = SteamNetworkServer::Access_Passphrase;
  m_pNetworkServer->m_passphrase = Uuid::generateRandom().toString();
  const bool bListening = m_pNetworkServer->listen(options);
  if (!bListening) RW_ASSERT_TEXT("m_hSock != k_HSteamListenSocket_Invalid");
  // The line a player reads to invite by hand (the passphrase stays out of the log).
  if (const std::string sBound = m_pNetworkServer->getListenAddress(); !sBound.empty())
    RW_LOG(UTILS::LogFlag::Default, "Hosting: listening on ", sBound, ", friends join at ",
           SteamApi::getReachableAddress(sBound), " (the invitation in the friends overlay, Shift+Tab)");
  return bListening;
}

// Takes three calls: the first requests the script and generic data and answers 0.0, the second
// handles the results and answers 0.5, the third answers done. Without a database manager the
// states still advance, so the polling ends. An unexpected state trips the assertion and then
// proceeds like NotStarted.
LoadProgress ListenServer::loadStartArea() {
  switch (m_bStartAreaLoadState) {
  case ELoadState::Loading:
    if (m_pDatabaseManager) m_pDatabaseManager->handleLoadResults();
    m_bStartAreaLoadState = ELoadState::Loaded;
    return LoadProgress::inProgress(0.5f);
  case ELoadState::Loaded:
    return LoadProgress::done();
  case ELoadState::NotStarted:
    break;
  default:
    RW_ASSERT_TEXT("m_bStartAreaLoadState == ELoadState::NotStarted");
    break;
  }
  if (m_pDatabaseManager) {
    m_pDatabaseManager->loadScriptData(0);
    m_pDatabaseManager->loadGenericData(0);
  }
  m_bStartAreaLoadState = ELoadState::Loading;
  return LoadProgress::inProgress(0.0f);
}

// Null settings, a missing entry and values outside 0 to 3, such as -1 or 4, all select passphrase
// access.
void ListenServer::applyMultiplayerSetting(const GameSettings* pSettings) {
  if (!m_pNetworkServer) return;
  int32_t iValue = SteamNetworkServer::Access_Passphrase;
  if (!pSettings || !pSettings->getInt("Multiplayer", iValue) || iValue < 0 || iValue > 3)
    iValue = SteamNetworkServer::Access_Passphrase;
  m_pNetworkServer->m_eAccessMode = iValue;
}

void ListenServer::forceSave() {
  RW_ASSERT(m_pDatabaseManager);
  if (!m_pDatabaseManager) return;
  m_pDatabaseManager->collectUpdates(m_uGameTick, true);
  m_pDatabaseManager->flush(true);
}

void ListenServer::tick(uint32_t uServerTick) {
  // Recorded even without a network server, because the saving methods read it.
  m_uGameTick = uServerTick;
  if (!m_pNetworkServer) return;
  const uint32_t uFrameTickCount = SharedCore::getFrameTickCount();
  SteamNetworkServer& server = *m_pNetworkServer;
  NetworkSendInterface& send = *server.getSendInterface();
  const uint64_t uHost = server.getLocalUserId();
  // One fortieth of the default budget per tick of the frame: a budget of 8000 and 2 ticks give
  // 400.
  const int32_t iIncrement = int32_t(uint32_t(send.getDefaultSendBudget()) * uFrameTickCount / 40u);
  for (const auto& [uUser, pClient] : server.getClientCommunication()->getClients()) {
    if (uUser == uHost) continue;
    // An overspent budget is paid back first; unspent budget never grows beyond one frame's worth.
    const int64_t iSum = int64_t(pClient->m_sendBudget) + iIncrement;
    // With an increment of 400, a budget of -1000 becomes -600, and one of 300 becomes 400 rather
    // than 700. The 64-bit sum cannot overflow before it is capped.
    pClient->m_sendBudget = int32_t(iSum < iIncrement ? iSum : iIncrement);
  }
  server.sendReliableUpdates(uServerTick);
  server.sendObjectStates(uServerTick);
  server.sendUnreliableUpdates(uServerTick);
  if (SharedCore::getFrameTickCount() == 0) RW_ASSERT_TEXT("SharedCore::getFrameTickCount()");
  // Flushing comes after all three sends, so that it covers what they queued. Unlike the refill,
  // this loop includes the host.
  for (const auto& entry : server.getClientCommunication()->getClients())
    send.flushMessages(entry.first);
}

// Each part is checked before use, so this can follow a failed start() or run twice.
void ListenServer::shutdown() {
  if (m_pDatabaseManager) {
    if (m_pDatabaseManager->getDatabase()) {
      m_pDatabaseManager->collectUpdates(m_uGameTick, false);
      m_pDatabaseManager->flush(false);
    }
    m_pDatabaseManager->releaseDatabase();
    m_pDatabaseManager.reset();
  }
  m_pObjectLoader.reset();
  if (m_sAttachedSaveFile.size() > 0) {
    BugSplatUtil::setCrashWorkFile("");
    m_sAttachedSaveFile.clear();
  }
  if (m_pNetworkServer) m_pNetworkServer->shutdown();
  m_pNetworkServer.reset();
  // Released after the server and the database manager, which were both given a raw pointer to it.
  m_pNetObjManager.reset();
  m_pGameInfo = nullptr;
}
