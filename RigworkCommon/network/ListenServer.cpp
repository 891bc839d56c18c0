/*
 * Drives the network server that runs inside the host's own game. Initialising creates the object
 * manager and the server, starting fills in the game information and opens the socket, and from
 * then on each tick refills send budgets, runs the send passes and flushes. Until initialisation
 * has created the server, the other calls do nothing or return false.
 */
#include "network/ListenServer.h"

#include "core/Assert.h"
#include "core/GameSettings.h"
#include "core/Uuid.h"
#include "network/ClientCommunication.h"
#include "network/NetLog.h"
#include "network/NetObjManager.h"
#include "network/NetworkSendInterface.h"
#include "network/SteamNetworkServer.h"

ListenServer::ListenServer() = default;

ListenServer::~ListenServer() {
  // The server was given a plain pointer to the object manager, so it is released first.
  m_pNetworkServer.reset();
  m_pNetObjManager.reset();
}

bool ListenServer::initialize(NetTransport& transport, NetPlatformUser* pUser) {
  m_pNetObjManager = std::make_shared<NetObjManager>();
  m_pNetworkServer = std::make_shared<SteamNetworkServer>(transport, pUser);
  m_pNetworkServer->setNetObjManager(m_pNetObjManager.get());
  return m_pNetworkServer->start();
}

bool ListenServer::start(const GameInfo& gameInfo, const NetConnectOptions& options) {
  if (!m_pNetworkServer) return false;
  GameInfo& info = m_pNetworkServer->m_gameInfo;
  info = gameInfo;
  // The checksum calculation appends, so entries that came with the copied record must go first.
  info.m_vecFileChecksums.clear();
  m_contentChecksum = calculateFileChecksums(info);
  // A zero checksum is only logged; the server still opens its socket.
  if (m_contentChecksum == 0) NET_LOG_ERROR("Failed to validate data files");
  RW_ASSERT(info.m_initializationScriptDataKeys.empty());
  RW_ASSERT(info.m_initializationGenericDataKeys.empty());
  m_pNetworkServer->m_eAccessMode = SteamNetworkServer::Access_Passphrase;
  m_pNetworkServer->m_passphrase = Uuid::generateRandom().toString();
  return m_pNetworkServer->listen(options);
}

// Call this after start, which sets the access mode back to passphrase.
void ListenServer::applyMultiplayerSetting(const GameSettings* pSettings) {
  if (!m_pNetworkServer) return;
  int32_t iValue = SteamNetworkServer::Access_Passphrase;
  if (!pSettings || !pSettings->getInt("Multiplayer", iValue) || iValue < 0 || iValue > 3)
    iValue = SteamNetworkServer::Access_Passphrase;
  m_pNetworkServer->m_eAccessMode = iValue;
}

void ListenServer::tick(uint32_t uServerTick, uint32_t uFrameTickCount) {
  if (!m_pNetworkServer) return;
  SteamNetworkServer& server = *m_pNetworkServer;
  NetworkSendInterface& send = *server.getSendInterface();
  const uint64_t uHost = server.getLocalUserId();
  // One fortieth of the default budget per tick: with a default of 4000 and 2 ticks, the increment
  // is 200.
  const int32_t iIncrement = int32_t(uint32_t(send.getDefaultSendBudget()) * uFrameTickCount / 40u);
  for (const auto& [uUser, pClient] : server.getClientCommunication()->getClients()) {
    if (uUser == uHost) continue;
    // An overspent budget is paid back first; unspent budget never grows beyond one frame's worth.
    const int64_t iSum = int64_t(pClient->m_sendBudget) + iIncrement;
    // With an increment of 200, a balance of -500 becomes -300, while a balance of 50 becomes 200,
    // not 250. The sum is taken in 64 bits so that it cannot overflow.
    pClient->m_sendBudget = int32_t(iSum < iIncrement ? iSum : iIncrement);
  }
  server.sendReliableUpdates(uServerTick);
  server.sendObjectStates(uServerTick);
  server.sendUnreliableUpdates(uServerTick);
  RW_ASSERT(uFrameTickCount);
  for (const auto& entry : server.getClientCommunication()->getClients()) send.flushMessages(entry.first);
}

void ListenServer::shutdown() {
  if (m_pNetworkServer) m_pNetworkServer->shutdown();
  m_pNetworkServer.reset();
  m_pNetObjManager.reset();
}
