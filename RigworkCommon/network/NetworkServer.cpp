#include "network/NetworkServer.h"

#include "core/RigworkException.h"

#include <cstring>

#include "core/Assert.h"
#include "core/MessageManager.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "network/ClientCommunication.h"
#include "network/ContainerTransactionRecord.h"
#include "network/GameInfo.h"
#include "network/NetLog.h"
#include "network/NetMessageId.h"
#include "network/NetObjManager.h"
#include "network/NetworkSendInterface.h"

uint32_t requestRecordSize(uint8_t uId) {
  switch (uId) {
  case ID_R_HELD_ITEM_CLIENT2SERVER:
    return 4 + 16 + 4;
  case ID_R_LOOT_PICKUP_CLIENT2SERVER:
    return 12;
  case ID_R_CREATE_SHAPE_CLIENT2SERVER:
    return 109;
  case ID_R_REMOVE_SHAPE_CLIENT2SERVER:
    return 33;
  case ID_R_PAINT_SHAPE_CLIENT2SERVER:
    return 37;
  case ID_R_PAINT_JOINT_CLIENT2SERVER:
  case ID_R_PAINT_CHARACTER_CLIENT2SERVER:
    return 8;
  case ID_R_REMOVE_JOINT_CLIENT2SERVER:
  case ID_R_REMOVE_HARVESTABLE_CLIENT2SERVER:
  case ID_R_COLLECT_UNIT_CLIENT2SERVER:
  case ID_R_LIFT_COLLECT_CLIENT2SERVER:
  case ID_R_EXPORT_CREATION:
  case ID_R_INTERACTABLE_SETTINGS_CLIENT2SERVER:
  case ID_R_LIFT_DATA_CLIENT2SERVER:
  case ID_R_TOOL_DATA_CLIENT2SERVER:
  case ID_R_HARVESTABLE_SEAT_CLIENT2SERVER:
    return 4; // at least the id
  case ID_R_CREATE_LIFT_CLIENT2SERVER:
    return 36;
  case ID_R_CONNECT_INTERACTABLE_CLIENT2SERVER:
    return 9;
  case ID_R_IMPORT_CREATION:
    return 12;
  case ID_R_ATTACH_BODIES_CLIENT2SERVER:
    return 8;
  case ID_R_CREATE_JOINT_CLIENT2SERVER:
    return 8 + 64;
  case ID_R_MOVE_JOINT_CLIENT2SERVER:
    return 12 + 64;
  case ID_R_CONTAINER_TRANSACTION_CLIENT2SERVER:
    return 1;
  default:
    return 0;
  }
}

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

void NetworkServer::broadcastChatLine(const std::string& sText) {
  if (m_pSendInterface && m_clientCommunication)
    m_clientCommunication->sendServerMessageToAll(*m_pSendInterface, "", sText);
}

void NetworkServer::processPacket(uint64_t ulUserId, const uint8_t* pData, uint32_t uByteCount) {
  if (!pData || uByteCount == 0 || !m_clientCommunication || !m_pSendInterface) return;
  BitStream stream(pData, uByteCount, false);
  uint8_t uId = 0;
  stream.Read(uId);
  NetworkSendInterface& send = *m_pSendInterface;
  uint32_t uBytes = 0;

  if (uId == ID_R_CONNECT_CLIENT2SERVER) {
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
    info.write(reply, m_uCurrentGameTick);
    send.send(ulUserId, reply.GetData(), reply.GetNumberOfBytesUsed(), NetworkSendType::ServerInit, false,
              uBytes);
    return;
  }

  if (uId == ID_R_FILE_CHECKSUMS_CLIENT2SERVER) {
    // Only a client that said hello may ask; the list of a stranger is not worth comparing.
    if (!m_clientCommunication->findClient(ulUserId)) {
      NET_LOG_ERROR("Received a network message from an unknown client");
      return;
    }
    uint32_t uCount = 0;
    if (!stream.Read(uCount) || uint64_t(uCount) * 32 > stream.GetNumberOfUnreadBits()) {
      dropMalformed(uId, ulUserId, uByteCount, "checksum count beyond the message");
      return;
    }
    const auto& vecHost = m_pGameInfo ? m_pGameInfo->m_vecFileChecksums : std::vector<FileChecksum>();
    auto refuse = [&](uint32_t uIndex) {
      BitStream reply;
      reply.Write(uint8_t(ID_R_INVALID_CHECKSUM_SERVER2CLIENT));
      reply.Write(uIndex);
      send.send(ulUserId, reply.GetData(), reply.GetNumberOfBytesUsed(), NetworkSendType::ServerInit, false,
                uBytes);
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
    send.send(ulUserId, &uAccepted, 1, NetworkSendType::ServerInit, false, uBytes);
    return;
  }

  if (uId == ID_R_JOIN_REQUEST_CLIENT2SERVER) {
    if (!m_clientCommunication->findClient(ulUserId)) {
      NET_LOG_ERROR("Received a network message from an unknown client");
      return;
    }
    std::string sName;
    if (!readBoundedString(stream, sName, kMaxNameLength)) {
      dropMalformed(uId, ulUserId, uByteCount, "player name beyond the message");
      return;
    }
    std::vector<uint8_t> vecCustomization(stream.GetNumberOfUnreadBits() / 8);
    if (!vecCustomization.empty())
      stream.ReadAlignedBytes(vecCustomization.data(), uint32_t(vecCustomization.size()));
    m_clientCommunication->join(sName, vecCustomization, ulUserId);
    const uint8_t uAccepted = ID_R_JOIN_ACCEPTED_SERVER2CLIENT;
    send.send(ulUserId, &uAccepted, 1, NetworkSendType::ServerInit, false, uBytes);
    broadcastChatLine(sName + " #{CHAT_PLAYER_JOINED}");
    return;
  }

  if (m_clientCommunication->findClient(ulUserId) == nullptr) {
    RW_ASSERT_TEXT("m_clientCommunication->findClient(ulUserId) != nullptr");
    UTILS::logText(UTILS::sourcePrefix(__FILE__, __LINE__) +
                       "Received a network message from an unknown client",
                   UTILS::LogColour::Error, UTILS::LogFlag::Error);
    return;
  }
  handleGameMessage(uId, ulUserId, stream, uByteCount);
}

void NetworkServer::handleGameMessage(uint8_t uId, uint64_t ulUserId, BitStream& stream,
                                      uint32_t uByteCount) {
  NetworkSendInterface& send = *m_pSendInterface;
  const uint32_t uRecord = requestRecordSize(uId);
  if (uRecord && uint64_t(uRecord) * 8 > stream.GetNumberOfUnreadBits()) {
    dropMalformed(uId, ulUserId, uByteCount, "shorter than its record");
    return;
  }
  switch (uId) {
  case ID_R_SCRIPT_INIT_DATA_CLIENT2SERVER:
  case ID_R_SCRIPT_DATA_CLIENT2SERVER:
    if (g_rigworkScriptDataManager) g_rigworkScriptDataManager->receiveFromClient(ulUserId, stream);
    return;
  case ID_R_GENERIC_INIT_DATA_CLIENT2SERVER:
  case ID_R_GENERIC_DATA_CLIENT2SERVER:
    if (g_rigworkGenericDataManager) g_rigworkGenericDataManager->receiveFromClient(ulUserId, stream);
    return;
  case ID_R_CHAT_MESSAGE_CLIENT2SERVER: {
    std::string sIgnored, sName, sText;
    if (!readBoundedString(stream, sIgnored, kMaxChatLength) ||
        !readBoundedString(stream, sName, kMaxNameLength) ||
        !readBoundedString(stream, sText, kMaxChatLength)) {
      dropMalformed(uId, ulUserId, uByteCount, "chat strings beyond the message");
      return;
    }
    // The name shown is the sender's own player name, not whatever the message claims.
    const std::string sPlayer = m_clientCommunication->getPlayerName(ulUserId);
    const std::string& sShown = sPlayer == "<Unknown>" ? sName : sPlayer;
    m_clientCommunication->chatMessage(send, m_clientCommunication->getClientColor(ulUserId) + sShown, sText,
                                       ulUserId);
    return;
  }
  case ID_R_PLAYER_INPUT_CLIENT2SERVER: {
    uint32_t uClientTick = 0;
    uint8_t arrInput[4] = {};
    if (!stream.Read(uClientTick) || !stream.ReadBytes(arrInput, 4)) {
      RW_ASSERT_TEXT("success");
      dropMalformed(uId, ulUserId, uByteCount, "input cut short");
      return;
    }
    m_clientCommunication->playerInput(uClientTick, arrInput, ulUserId);
    return;
  }
  case ID_R_LEGACY:
    RW_ASSERT_TEXT("false && \"Legacy\"");
    return;
  case ID_R_IMPORT_CREATION: {
    uint32_t uA = 0, uB = 0, uLength = 0;
    stream.Read(uA);
    stream.Read(uB);
    stream.Read(uLength);
    stream.AlignReadToByteBoundary();
    if (uint64_t(uLength) * 8 > stream.GetNumberOfUnreadBits()) {
      dropMalformed(uId, ulUserId, uByteCount, "text length beyond the message");
      return;
    }
    BitStream request(stream.GetData() + 1, uByteCount - 1, false);
    if (m_pRequestHandler) m_pRequestHandler->handleRequest(uId, ulUserId, request);
    return;
  }
  case ID_R_MESSAGE: {
    BitStream whole(stream.GetData(), uByteCount, true);
    m_clientCommunication->relayToAllExcept(send, whole, 0);
    return;
  }
  case ID_R_MESSAGE_RELAY_CLIENT2SERVER: {
    BitStream relay;
    relay.Write(uint8_t(ID_R_MESSAGE));
    relay.WriteBitsFrom(stream, stream.GetNumberOfUnreadBits());
    m_clientCommunication->relayToAllExcept(send, relay, ulUserId);
    return;
  }
  case ID_R_CONTAINER_TRANSACTION_CLIENT2SERVER: {
    // Read whole before anything runs: a transaction cut short is refused, not half applied.
    const uint32_t uStart = stream.GetReadOffset();
    std::vector<ContainerAction> vecActions;
    if (!readContainerTransaction(stream, vecActions)) {
      dropMalformed(uId, ulUserId, uByteCount, "transaction cut short");
      return;
    }
    stream.SetReadOffset(uStart);
    if (m_pRequestHandler) m_pRequestHandler->handleRequest(uId, ulUserId, stream);
    return;
  }
  case ID_R_HELD_ITEM_CLIENT2SERVER: {
    // A client may change only the item its own character holds.
    BitStream peek(stream.GetData(), uByteCount, false);
    peek.SetReadOffset(stream.GetReadOffset());
    uint32_t uCharacterId = 0;
    peek.Read(uCharacterId);
    ClientGameServices* pServices = m_clientCommunication->getGameServices();
    if (!pServices || pServices->findUserOfCharacter(int32_t(uCharacterId)) != ulUserId) {
      NET_LOG_WARNING("Client ", ulUserId, " asked to change the held item of character ", uCharacterId,
                      " it does not control");
      return;
    }
    if (m_pRequestHandler) m_pRequestHandler->handleRequest(uId, ulUserId, stream);
    return;
  }
  case ID_R_LOOT_PICKUP_CLIENT2SERVER:
  case ID_R_CREATE_SHAPE_CLIENT2SERVER:
  case ID_R_REMOVE_SHAPE_CLIENT2SERVER:
  case ID_R_PAINT_SHAPE_CLIENT2SERVER:
  case ID_R_PAINT_JOINT_CLIENT2SERVER:
  case ID_R_PAINT_CHARACTER_CLIENT2SERVER:
  case ID_R_REMOVE_JOINT_CLIENT2SERVER:
  case ID_R_REMOVE_HARVESTABLE_CLIENT2SERVER:
  case ID_R_COLLECT_UNIT_CLIENT2SERVER:
  case ID_R_CREATE_LIFT_CLIENT2SERVER:
  case ID_R_LIFT_COLLECT_CLIENT2SERVER:
  case ID_R_CONNECT_INTERACTABLE_CLIENT2SERVER:
  case ID_R_EXPORT_CREATION:
  case ID_R_ATTACH_BODIES_CLIENT2SERVER:
  case ID_R_CREATE_JOINT_CLIENT2SERVER:
  case ID_R_MOVE_JOINT_CLIENT2SERVER:
  case ID_R_INTERACTABLE_SETTINGS_CLIENT2SERVER:
  case ID_R_LIFT_DATA_CLIENT2SERVER:
  case ID_R_TOOL_DATA_CLIENT2SERVER:
  case ID_R_HARVESTABLE_SEAT_CLIENT2SERVER:
    if (m_pRequestHandler) {
      try {
        m_pRequestHandler->handleRequest(uId, ulUserId, stream);
      } catch (const InvalidShapeException&) {
        m_clientCommunication->sendHudText(send, ulUserId, "Your host does not support that shape");
      }
    } else {
      NET_LOG_WARNING("No handler for request ", uint32_t(uId), " from client ", ulUserId);
    }
    return;
  default:
    logUnprocessedMessage(uId, (stream.GetReadOffset() + 7) / 8);
    return;
  }
}

void NetworkServer::onClientRemoved(uint64_t ulUserId, int32_t iRemovalKind) {
  if (m_pNetObjManager) m_pNetObjManager->removeClient(ulUserId);
  if (g_rigworkScriptDataManager) g_rigworkScriptDataManager->removeUser(ulUserId);
  if (g_rigworkGenericDataManager) g_rigworkGenericDataManager->removeUser(ulUserId);
  if (!m_clientCommunication || !m_clientCommunication->findClient(ulUserId)) return;
  static const char* const kLines[5] = {nullptr, " #{CHAT_PLAYER_LEFT}", " #{CHAT_PLAYER_DISCONNECTED}",
                                        " #{CHAT_PLAYER_RECONNECTED}", " #{CHAT_PLAYER_KICKED}"};
  // The line goes out while the user is still a client, so a kicked user reads it too.
  if (iRemovalKind >= 1 && iRemovalKind <= 4)
    broadcastChatLine(m_clientCommunication->getPlayerName(ulUserId) + kLines[iRemovalKind]);
  m_clientCommunication->removeClient(ulUserId);
}

void NetworkServer::sendReliableUpdates(uint32_t uServerTick) {
  if (!m_clientCommunication || !m_pSendInterface) return;
  NetworkSendInterface& send = *m_pSendInterface;
  const auto& clients = m_clientCommunication->getClients();
  for (const auto& entry : clients)
    send.beginReliableBatch(entry.first);
  for (const auto& [uUser, pClient] : clients) {
    if (uUser == m_uLocalUserId) continue;
    NetObjUser* pUser = m_pNetObjManager ? m_pNetObjManager->findUser(uUser) : nullptr;
    if (!pUser) {
      if (m_pNetObjManager) RW_ASSERT_TEXT("it != m_mapClients.end()");
      continue;
    }
    const bool bInitial = pUser->getUpdateMessageCount() == 0;
    if (bInitial) m_pNetObjManager->queueInitialSnapshot(uUser);
    BitStream message;
    message.Write(uint8_t(bInitial ? ID_R_NETOBJ_INITIAL_SERVER2CLIENT : ID_R_NETOBJ_UPDATES_SERVER2CLIENT));
    message.Write(uServerTick);
    const bool bWrote = pUser->writeUpdates(message);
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
