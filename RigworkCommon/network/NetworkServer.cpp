#include "network/NetworkServer.h"

#include "core/RigworkException.h"

#include <cstring>

#include "core/Assert.h"
#include "core/FrameGlobals.h"
#include "core/MessageManager.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/net/NetworkSendInterface.h"
#include "effect/AudioManager.h"
#include "network/ClientCommunication.h"
#include "network/GameInfo.h"
#include "network/NetLog.h"
#include "network/NetMessageId.h"
#include "network/NetMessageTable.h"
#include "network/NetObjManager.h"

uint32_t requestRecordSize(uint8_t uId) { return netMessageRow(uId).uLeastSize; }

namespace {

// Reads a BitStream string of at most uLimit kept bytes; false when the message is cut short.
bool readBoundedString(BitStream& stream, std::string& sOut, uint32_t uLimit) {
  uint16_t uLength = 0;
  if (!stream.Read(uLength)) return false;
  stream.AlignReadToByteBoundary();
  if (uint64_t(uLength) * 8 > stream.GetNumberOfUnreadBits()) return false;
  sOut.resize(uLength);
  if (uLength && !stream.ReadAlignedBytes(sOut.data(), uLength)) return false;
  if (sOut.size() > uLimit) sOut.resize(uLimit);
  return true;
}

} // namespace

NetworkServer::NetworkServer() = default;

NetworkServer::~NetworkServer() {
  m_clientCommunication.reset();
  m_pSendInterface.reset();
}

bool NetworkServer::start() {
  m_clientCommunication = std::make_shared<ClientCommunication>();
  return m_clientCommunication->init();
}

void NetworkServer::logUnprocessedMessage(uint8_t uId, uint32_t uBytesRead) {
  NET_LOG("Unprocessed network message. Id: ", uint32_t(uId), ", size: ", uBytesRead);
}

void NetworkServer::dropMalformed(uint8_t uId, uint64_t ulUserId, uint32_t uByteCount, const char* szWhy) {
  NET_LOG_ERROR("Dropped message ", uint32_t(uId), " of ", uByteCount, " bytes from client ", ulUserId, ": ",
                szWhy);
}

namespace {
NetworkServer::NoticeSink& noticeSink() {
  static NetworkServer::NoticeSink s_fnSink;
  return s_fnSink;
}
} // namespace

void NetworkServer::setNoticeSink(NoticeSink fnSink) { noticeSink() = std::move(fnSink); }

bool NetworkServer::hasNoticeSink() { return bool(noticeSink()); }

void NetworkServer::postNotice(const std::string& sText) {
  if (const NoticeSink& fnSink = noticeSink(); fnSink && fnSink(sText)) return;
  if (m_pSendInterface && m_clientCommunication)
    m_clientCommunication->sendServerMessageToAll(*m_pSendInterface, "", sText);
}

// The server's handler of each ServerHandler value, in its order.
const NetworkServer::MessageHandler NetworkServer::s_arrHandlers[size_t(ServerHandler::Count)] = {
    &NetworkServer::onUnprocessed,  &NetworkServer::onHello,       &NetworkServer::onChecksums,
    &NetworkServer::onJoin,         &NetworkServer::onScriptData,  &NetworkServer::onGenericData,
    &NetworkServer::onChat,         &NetworkServer::onPlayerInput, &NetworkServer::onLegacy,
    &NetworkServer::onTypedMessage, &NetworkServer::onRelay,       &NetworkServer::onRequest,
};

void NetworkServer::processPacket(uint64_t ulUserId, const uint8_t* pData, uint32_t uByteCount) {
  if (!pData || uByteCount == 0 || !m_clientCommunication || !m_pSendInterface) return;
  BitStream stream(pData, uByteCount, false);
  uint8_t uId = 0;
  stream.Read(uId);
  const NetMessageRow& row = netMessageRow(uId);
  ClientMessage message{uId, ulUserId, stream, uByteCount};

  switch (row.eState) {
  case MessageState::Anyone:
    break;
  case MessageState::Greeted:
    // Only a client that said hello may ask.
    if (!m_clientCommunication->findClient(ulUserId)) {
      NET_LOG_ERROR("Received a network message from an unknown client");
      return;
    }
    break;
  case MessageState::Connected:
    if (m_clientCommunication->findClient(ulUserId) == nullptr) {
      RW_ASSERT_TEXT("m_clientCommunication->findClient(ulUserId) != nullptr");
      UTILS::logText(UTILS::sourcePrefix(__FILE__, __LINE__) +
                         "Received a network message from an unknown client",
                     UTILS::LogColour::Error, UTILS::LogFlag::Error);
      return;
    }
    break;
  }
  if (row.uLeastSize && uint64_t(row.uLeastSize) * 8 > stream.GetNumberOfUnreadBits()) {
    dropMalformed(uId, ulUserId, uByteCount, "shorter than its record");
    return;
  }
  if (row.pfnCheck) {
    if (const char* szWhy = row.pfnCheck(stream)) {
      dropMalformed(uId, ulUserId, uByteCount, szWhy);
      return;
    }
  }
  if (row.bOwnCharacter && !sendsOwnCharacter(message)) return;
  (this->*s_arrHandlers[size_t(row.eHandler)])(message);
}

bool NetworkServer::sendsOwnCharacter(const ClientMessage& m) const {
  BitStream peek(m.stream.GetData(), m.uByteCount, false);
  peek.SetReadOffset(m.stream.GetReadOffset());
  uint32_t uCharacterId = 0;
  peek.Read(uCharacterId);
  ClientGameServices* pServices = m_clientCommunication->getGameServices();
  if (pServices && pServices->findUserOfCharacter(int32_t(uCharacterId)) == m.ulUserId) return true;
  NET_LOG_WARNING("Client ", m.ulUserId, " asked to change the held item of character ", uCharacterId,
                  " it does not control");
  return false;
}

void NetworkServer::onUnprocessed(ClientMessage& m) {
  logUnprocessedMessage(m.uId, (m.stream.GetReadOffset() + 7) / 8);
}

void NetworkServer::onHello(ClientMessage& m) {
  const uint64_t ulUserId = m.ulUserId;
  if (m_clientCommunication->findClient(ulUserId) != nullptr)
    RW_ASSERT_TEXT("m_clientCommunication->findClient(ulUserId) == nullptr");
  m_clientCommunication->addClient(ulUserId);
  GameInfo info = m_pGameInfo ? *m_pGameInfo : GameInfo();
  if (ulUserId != m_uLocalUserId) {
    if (g_rigworkScriptDataManager) g_rigworkScriptDataManager->removeUser(ulUserId);
    if (g_rigworkGenericDataManager) g_rigworkGenericDataManager->removeUser(ulUserId);
    if (m_pNetObjManager) {
      m_pNetObjManager->removeClient(ulUserId);
      m_pNetObjManager->addClient(ulUserId);
    }
    if (g_rigworkScriptDataManager) {
      g_rigworkScriptDataManager->addUser(ulUserId);
      info.m_initializationScriptDataKeys = g_rigworkScriptDataManager->getInitialKeys();
    }
    if (g_rigworkGenericDataManager) {
      g_rigworkGenericDataManager->addUser(ulUserId);
      info.m_initializationGenericDataKeys = g_rigworkGenericDataManager->getInitialKeys();
    }
  }
  BitStream reply;
  reply.Write(uint8_t(ID_R_GAME_INFO_SERVER2CLIENT));
  // The tick the game has reached, which the stored record lags behind once play has begun.
  info.write(reply, g_uCurrentTick);
  uint32_t uBytes = 0;
  m_pSendInterface->send(ulUserId, reply.GetData(), reply.GetNumberOfBytesUsed(), NetworkSendType::ServerInit,
                         false, uBytes);
}

void NetworkServer::onChecksums(ClientMessage& m) {
  BitStream& stream = m.stream;
  uint32_t uCount = 0;
  if (!stream.Read(uCount) || uint64_t(uCount) * 32 > stream.GetNumberOfUnreadBits()) {
    dropMalformed(m.uId, m.ulUserId, m.uByteCount, "checksum count beyond the message");
    return;
  }
  const auto& vecHost = m_pGameInfo ? m_pGameInfo->m_vecFileChecksums : std::vector<FileChecksum>();
  uint32_t uBytes = 0;
  auto refuse = [&](uint32_t uIndex) {
    BitStream reply;
    reply.Write(uint8_t(ID_R_INVALID_CHECKSUM_SERVER2CLIENT));
    reply.Write(uIndex);
    m_pSendInterface->send(m.ulUserId, reply.GetData(), reply.GetNumberOfBytesUsed(),
                           NetworkSendType::ServerInit, false, uBytes);
  };
  for (uint32_t i = 0; i < uCount; ++i) {
    uint32_t uChecksum = 0;
    stream.Read(uChecksum);
    // An entry the host does not have cannot match: the client's list is of another build.
    if (i >= vecHost.size() || uChecksum != vecHost[i].m_uChecksum) {
      refuse(i);
      return;
    }
  }
  // A shorter list is of another build too: its first missing entry is the first difference.
  if (uCount < vecHost.size()) {
    refuse(uCount);
    return;
  }
  const uint8_t uAccepted = ID_R_CHECKSUMS_ACCEPTED_SERVER2CLIENT;
  m_pSendInterface->send(m.ulUserId, &uAccepted, 1, NetworkSendType::ServerInit, false, uBytes);
}

void NetworkServer::onJoin(ClientMessage& m) {
  BitStream& stream = m.stream;
  std::string sName;
  if (!readBoundedString(stream, sName, kMaxNameLength)) {
    dropMalformed(m.uId, m.ulUserId, m.uByteCount, "player name beyond the message");
    return;
  }
  std::vector<uint8_t> vecCustomization(stream.GetNumberOfUnreadBits() / 8);
  if (!vecCustomization.empty())
    stream.ReadAlignedBytes(vecCustomization.data(), uint32_t(vecCustomization.size()));
  m_clientCommunication->join(sName, vecCustomization, m.ulUserId);
  const uint8_t uAccepted = ID_R_JOIN_ACCEPTED_SERVER2CLIENT;
  uint32_t uBytes = 0;
  m_pSendInterface->send(m.ulUserId, &uAccepted, 1, NetworkSendType::ServerInit, false, uBytes);
  postNotice(sName + " #{CHAT_PLAYER_JOINED}");
}

void NetworkServer::onScriptData(ClientMessage& m) {
  if (g_rigworkScriptDataManager) g_rigworkScriptDataManager->receiveFromClient(m.ulUserId, m.stream);
}

void NetworkServer::onGenericData(ClientMessage& m) {
  if (g_rigworkGenericDataManager) g_rigworkGenericDataManager->receiveFromClient(m.ulUserId, m.stream);
}

void NetworkServer::onChat(ClientMessage& m) {
  std::string sIgnored, sName, sText;
  if (!readBoundedString(m.stream, sIgnored, kMaxChatLength) ||
      !readBoundedString(m.stream, sName, kMaxNameLength) ||
      !readBoundedString(m.stream, sText, kMaxChatLength)) {
    dropMalformed(m.uId, m.ulUserId, m.uByteCount, "chat strings beyond the message");
    return;
  }
  // The name shown is the sender's own player name, not whatever the message claims.
  const std::string sPlayer = m_clientCommunication->getPlayerName(m.ulUserId);
  const std::string& sShown = sPlayer == "<Unknown>" ? sName : sPlayer;
  m_clientCommunication->chatMessage(
      *m_pSendInterface, m_clientCommunication->getClientColor(m.ulUserId) + sShown, sText, m.ulUserId);
}

void NetworkServer::onPlayerInput(ClientMessage& m) {
  uint32_t uClientTick = 0;
  uint8_t arrInput[4] = {};
  if (!m.stream.Read(uClientTick) || !m.stream.ReadBytes(arrInput, 4)) {
    RW_ASSERT_TEXT("success");
    dropMalformed(m.uId, m.ulUserId, m.uByteCount, "input cut short");
    return;
  }
  m_clientCommunication->playerInput(uClientTick, arrInput, m.ulUserId);
}

void NetworkServer::onLegacy(ClientMessage&) { RW_ASSERT_TEXT("false && \"Legacy\""); }

// A client's records as message 55 for the other machines, of the kinds a client may send alone:
// records carry no sender, so a host's kind (a character event, an alert) sent by a client would
// pass there as the host's own, and a record that names who acts (a melee blow) passes only when
// that is the sender's own player.
BitStream NetworkServer::clientRecords(ClientMessage& m) const {
  BitStream relay;
  relay.Write(uint8_t(ID_R_MESSAGE));
  if (!MessageManager::filterClientRecords(m.stream, relay, m.ulUserId))
    NET_LOG_WARNING("Client ", m.ulUserId, " sent message ", uint32_t(m.uId),
                    " with records a client may not send or cut short; they were not passed on");
  return relay;
}

void NetworkServer::onTypedMessage(ClientMessage& m) {
  BitStream relay = clientRecords(m);
  m_clientCommunication->relayToAllExcept(*m_pSendInterface, relay, 0);
}

void NetworkServer::onRelay(ClientMessage& m) {
  BitStream relay = clientRecords(m);
  m_clientCommunication->relayToAllExcept(*m_pSendInterface, relay, m.ulUserId);
}

void NetworkServer::onRequest(ClientMessage& m) {
  if (!m_pRequestHandler) {
    NET_LOG_WARNING("No handler for request ", uint32_t(m.uId), " from client ", m.ulUserId);
    return;
  }
  try {
    m_pRequestHandler->handleRequest(m.uId, m.ulUserId, m.stream);
  } catch (const InvalidShapeException&) {
    m_clientCommunication->sendHudText(*m_pSendInterface, m.ulUserId,
                                       "Your host does not support that shape");
  }
}

void NetworkServer::onClientRemoved(uint64_t ulUserId, int32_t iRemovalKind) {
  m_setClockedUsers.erase(ulUserId);
  if (m_pNetObjManager) m_pNetObjManager->removeClient(ulUserId);
  if (g_rigworkScriptDataManager) g_rigworkScriptDataManager->removeUser(ulUserId);
  if (g_rigworkGenericDataManager) g_rigworkGenericDataManager->removeUser(ulUserId);
  if (!m_clientCommunication || !m_clientCommunication->findClient(ulUserId)) return;
  static const char* const kLines[5] = {nullptr, " #{CHAT_PLAYER_LEFT}", " #{CHAT_PLAYER_DISCONNECTED}",
                                        " #{CHAT_PLAYER_RECONNECTED}", " #{CHAT_PLAYER_KICKED}"};
  // Without a notice sink the line goes out while the user is still a client, so a kicked user
  // reads it too; through the game's chat it reaches the players who stay.
  if (iRemovalKind >= 1 && iRemovalKind <= 4)
    postNotice(m_clientCommunication->getPlayerName(ulUserId) + kLines[iRemovalKind]);
  m_clientCommunication->removeClient(ulUserId);
}

void NetworkServer::sendReliableUpdates(uint32_t uServerTick) {
  if (!m_clientCommunication || !m_pSendInterface) return;
  NetworkSendInterface& send = *m_pSendInterface;
  const auto& clients = m_clientCommunication->getClients();
  for (const auto& entry : clients)
    send.beginReliableBatch(entry.first);
  // Nothing changes between the users of one pass: a record written for one is copied for the rest
  // (a new creation would otherwise be written out once per client).
  NetObjRecordCache recordCache;
  for (const auto& [uUser, pClient] : clients) {
    if (uUser == m_uLocalUserId) continue;
    NetObjUser* pUser = m_pNetObjManager ? m_pNetObjManager->findUser(uUser) : nullptr;
    if (!pUser) {
      if (m_pNetObjManager) RW_ASSERT_TEXT("it != m_mapClients.end()");
      continue;
    }
    const bool bInitial = pUser->getUpdateMessageCount() == 0;
    if (bInitial) m_pNetObjManager->queueInitialSnapshot(uUser);
    // The host's audio clock, against which synchronised sounds place their timelines: to a user
    // with its first world, then every ten seconds so that the clocks do not drift apart.
    if (g_rigworkAudioManager != nullptr &&
        (m_setClockedUsers.insert(uUser).second || uServerTick % kAudioClockTicks == 0)) {
      BitStream clock;
      clock.Write(uint8_t(ID_R_AUDIO_PARAMETER_SERVER2CLIENT));
      clock.Write(g_rigworkAudioManager->getSynchronizedClock());
      uint32_t uBytes = 0;
      send.send(uUser, clock.GetData(), clock.GetNumberOfBytesUsed(), NetworkSendType::ReliableBatch, false,
                uBytes);
      pClient->m_sendBudget -= int32_t(uBytes);
    }
    BitStream message;
    message.Write(uint8_t(bInitial ? ID_R_NETOBJ_INITIAL_SERVER2CLIENT : ID_R_NETOBJ_UPDATES_SERVER2CLIENT));
    message.Write(uServerTick);
    const bool bWrote = pUser->writeUpdates(message, &recordCache);
    if (!bWrote && !bInitial) continue;
    uint32_t uBytes = 0;
    send.send(uUser, message.GetData(), message.GetNumberOfBytesUsed(), NetworkSendType::ReliableBatch, true,
              uBytes);
    pClient->m_sendBudget -= int32_t(uBytes);
  }
  if (g_rigworkMessageManager) g_rigworkMessageManager->writeServerMessages(send);
  for (BlobDataManager* pManager : {static_cast<BlobDataManager*>(g_rigworkScriptDataManager),
                                    static_cast<BlobDataManager*>(g_rigworkGenericDataManager)}) {
    if (!pManager) continue;
    for (const auto& [uUser, pClient] : clients) {
      if (uUser == m_uLocalUserId) continue;
      pClient->m_sendBudget -= int32_t(pManager->sendToUser(uUser, send, uServerTick));
    }
    pManager->endTick();
  }
  for (const auto& [uUser, pClient] : clients) {
    uint32_t uBytes = 0;
    if (send.endReliableBatch(uUser, uBytes)) pClient->m_sendBudget -= int32_t(uBytes);
  }
  m_clientCommunication->flushQueues(send);
}

void NetworkServer::sendObjectStates(uint32_t uServerTick) {
  if (!m_clientCommunication || !m_pSendInterface) return;
  for (const auto& [uUser, pClient] : m_clientCommunication->getClients()) {
    if (uUser == m_uLocalUserId) continue;
    NetObjUser* pUser = m_pNetObjManager ? m_pNetObjManager->findUser(uUser) : nullptr;
    if (!pUser) {
      if (m_pNetObjManager) RW_ASSERT_TEXT("it != m_mapClients.end()");
      continue;
    }
    BitStream message;
    message.Write(uint8_t(ID_R_NETOBJ_STATE_SERVER2CLIENT));
    message.Write(uServerTick);
    if (!pUser->writeActiveBits(message)) continue;
    uint32_t uBytes = 0;
    if (m_pSendInterface->send(uUser, message.GetData(), message.GetNumberOfBytesUsed(),
                               NetworkSendType::ReliableBatch, false, uBytes))
      pClient->m_sendBudget -= int32_t(uBytes);
  }
  // Every client has had the changed bits: the next message 23 carries only new changes.
  if (m_pNetObjManager) m_pNetObjManager->clearActiveBitChanges();
}

void NetworkServer::sendUnreliableUpdates(uint32_t uServerTick) {
  if (!m_clientCommunication || !m_pSendInterface) return;
  for (const auto& [uUser, pClient] : m_clientCommunication->getClients()) {
    if (uUser == m_uLocalUserId) continue;
    if (pClient->m_lastInputClientTick == 0 || uint64_t(pClient->m_lastInputServerTick) + 10 < uServerTick)
      continue;
    if (pClient->m_sendBudget <= 31) {
      UTILS::logText(UTILS::sourcePrefix(__FILE__, __LINE__) +
                         UTILS::concat("Skip sending unreliable network data to client ", uUser,
                                       " Budget is currently: ", pClient->m_sendBudget),
                     UTILS::LogColour::Warning, UTILS::LogFlag::Warning);
      continue;
    }
    NetObjUser* pUser = m_pNetObjManager ? m_pNetObjManager->findUser(uUser) : nullptr;
    BitStream message;
    message.Write(uint8_t(ID_R_NETOBJ_LOW_PRIORITY_SERVER2CLIENT));
    message.Write(uServerTick);
    message.Write(pClient->m_lastInputClientTick);
    if (pUser)
      pUser->writeLowPriority(message, pClient->m_sendBudget - int32_t(message.GetNumberOfBytesUsed()));
    uint32_t uBytes = 0;
    if (m_pSendInterface->sendUnreliable(uUser, message.GetData(), message.GetNumberOfBytesUsed(), uBytes))
      pClient->m_sendBudget -= int32_t(uBytes);
  }
}
