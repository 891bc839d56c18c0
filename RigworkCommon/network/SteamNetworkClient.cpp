/*
 * Runs the client's end of a game connection, from opening it to handing over decoded packets.
 * connectToSelf or connectToHost, both of which need start to have run, set the connection, the
 * host's id and the passphrase. After that receive does the work: it answers the handshake itself,
 * queues game messages while bInitialising is true and passes the rest to processMessage, which
 * joins chunks and decompresses. Lost connections reach disconnect from onConnectionStatusChanged
 * or a failed passphrase reply. disconnect clears the handle, which receive checks before each
 * newly received message.
 */
#include "network/SteamNetworkClient.h"

#include <algorithm>
#include <vector>

#include "core/Assert.h"
#include "network/NetLog.h"
#include "network/NetMessageId.h"
#include "network/SteamNetworkSend.h"
#include "network/SteamNetworkServer.h"

SteamNetworkClient::SteamNetworkClient(NetTransport& transport, NetPlatformUser* pUser)
    : m_transport(transport), m_pUser(pUser) {}

SteamNetworkClient::~SteamNetworkClient() {
  m_pReceiveBuffer.reset();
  m_passphrase.clear();
  m_deqDeferred.clear();
}

void SteamNetworkClient::start(bool bNoObjectReceiver) {
  NetworkClient::start(bNoObjectReceiver);
  m_pSendInterface = std::make_shared<SteamNetworkSend>(m_transport);
  m_pReceiveBuffer.reset(new uint8_t[NetworkSendInterface::kLargePacketLimit]);
}

uint64_t SteamNetworkClient::getMyUserId() const { return m_transport.getLocalUserId(); }

bool SteamNetworkClient::connectToSelf(SteamNetworkServer* pNetworkServer, const std::string& sPassphrase) {
  RW_ASSERT(pNetworkServer != nullptr);
  if (!pNetworkServer || !m_pSendInterface) return false;
  NET_LOG("Connecting to self");
  const uint64_t uSelf = getMyUserId();
  m_uHostUserId = uSelf;
  NetConnection hClient = kNetConnectionInvalid, hServer = kNetConnectionInvalid;
  if (!m_transport.createSocketPair(hClient, hServer, uSelf, uSelf)) return false;
  m_hConnection = hClient;
  // Both ends are registered under the same user id, one in the client's send interface and one in
  // the server's, and marked connected at once instead of on a Connected status. The server must
  // therefore have its send interface by now.
  m_pSendInterface->addConnection(uSelf, hClient);
  m_pSendInterface->markConnected(uSelf);
  pNetworkServer->getSendInterface()->addConnection(uSelf, hServer);
  pNetworkServer->getSendInterface()->markConnected(uSelf);
  // The hello goes out straight away here; a client joined through connectToHost sends it only
  // when receive sees ID_R_CONNECTION_ACCEPTED_SERVER2CLIENT.
  const uint8_t uHello = ID_R_CONNECT_CLIENT2SERVER;
  uint32_t uBytes = 0;
  m_pSendInterface->send(uSelf, &uHello, 1, NetworkSendType::ServerInit, false, uBytes);
  m_eConnectionState = ConnectionState_Connecting;
  updateRichPresence();
  m_passphrase = sPassphrase;
  return m_hConnection != kNetConnectionInvalid;
}

bool SteamNetworkClient::connectToHost(uint64_t ulHostUserId, const std::string& sPassphrase,
                                       const NetConnectOptions& options) {
  RW_ASSERT(ulHostUserId != getMyUserId());
  NET_LOG("Connecting to ", ulHostUserId);
  if (!m_pSendInterface) return false;
  m_uHostUserId = ulHostUserId;
  NetConnectOptions connectOptions = options;
  // The send buffer size is forced, whereas the timeout is only a default: 5000 ms from the caller
  // stays, 0 becomes 30000.
  connectOptions.iSendBufferSize = kClientSendBufferSize;
  if (connectOptions.iTimeoutConnectedMs <= 0) connectOptions.iTimeoutConnectedMs = kClientConnectedTimeoutMs;
  m_hConnection = m_transport.connect(ulHostUserId, 0, connectOptions);
  const NetConnection hPrevConn = m_pSendInterface->addConnection(ulHostUserId, m_hConnection);
  RW_ASSERT(hPrevConn == kNetConnectionInvalid);
  m_eConnectionState = ConnectionState_Connecting;
  updateRichPresence();
  m_passphrase = sPassphrase;
  return m_hConnection != kNetConnectionInvalid;
}

// With true, closes the connection without calling m_onConnectionLost. With false, the callers
// here have already closed the handle, and m_onConnectionLost is told of the loss.
void SteamNetworkClient::disconnect(bool bCloseConnection) {
  if (bCloseConnection && m_hConnection != kNetConnectionInvalid)
    m_transport.closeConnection(m_hConnection, CloseReason_Closed, "Closed", true);
  // Has to come before updateRichPresence, which zeroes m_uHostUserId once the state is
  // Disconnected; the entry could then no longer be found.
  if (m_pSendInterface && m_pSendInterface->hasConnection(m_uHostUserId))
    m_pSendInterface->removeConnection(m_uHostUserId);
  m_hConnection = kNetConnectionInvalid;
  m_eConnectionState = ConnectionState_Disconnected;
  updateRichPresence();
  if (!bCloseConnection && m_onConnectionLost) m_onConnectionLost("#{ERRMSG_TITLE_CONNECTION_LOST}");
}

void SteamNetworkClient::receive(bool bInitialising) {
  if (m_hConnection == kNetConnectionInvalid) return;
  if (!bInitialising) {
    if (!m_deqDeferred.empty()) {
      // Messages held back during loading are handled before newer ones are fetched, which keeps
      // their order. The swap lets the loop walk a queue of its own, so changes to m_deqDeferred
      // during handling can't upset it.
      std::deque<NetMessagePtr> deqNow;
      deqNow.swap(m_deqDeferred);
      for (auto& pMessage : deqNow)
        processMessage(*pMessage, false);
    } else {
      processStalledPackets();
    }
  }
  std::vector<NetMessagePtr> vecMessages;
  const int32_t iCount =
      m_transport.receiveMessagesOnConnection(m_hConnection, vecMessages, kMaxMessagesPerReceive);
  if (iCount < 0) {
    NET_LOG_ERROR("Can't receive messages. Invalid connection handle: ", m_hConnection);
    return;
  }
  for (auto& pMessage : vecMessages) {
    if (m_hConnection == kNetConnectionInvalid) break; // disconnected while handling an earlier message
    const uint32_t uSize = pMessage->getSize();
    if (uSize == 0) continue;
    const uint8_t uId = pMessage->getData()[0];
    // The id byte is readable without decompressing. Moving the message into the queue keeps its
    // buffer alive until the first call with bInitialising false.
    if (bInitialising && uId > BEGIN_GAME_MESSAGES) {
      m_deqDeferred.push_back(std::move(pMessage));
      continue;
    }
    if (bInitialising && uId == ID_R_PASSPHRASE_REQUEST_SERVER2CLIENT) {
      // The reply is sent raw, without compression, as id, length and characters: "abc" gives n =
      // 3 and 5 bytes. The cut at 255 keeps the length within its single byte.
      const uint32_t n = uint32_t(std::min<size_t>(m_passphrase.size(), 255));
      std::vector<uint8_t> vecReply(n + 2);
      vecReply[0] = ID_R_PASSPHRASE_CLIENT2SERVER;
      vecReply[1] = uint8_t(n);
      std::copy_n(m_passphrase.data(), n, vecReply.data() + 2);
      const NetResult eResult =
          m_transport.sendMessageToConnection(m_hConnection, vecReply.data(), uint32_t(vecReply.size()),
                                              NetSendFlags::Reliable | NetSendFlags::NoNagle);
      if (eResult != NetResult::OK) {
        NET_LOG_ERROR("Failed to send passphrase - ", netResultText(eResult));
        m_transport.closeConnection(m_hConnection, CloseReason_Failure, "Failure", true);
        // The handle is already closed, so false avoids a second close. The call also makes the
        // handle invalid, which ends the loop at the next message.
        disconnect(false);
      }
      continue;
    }
    if (bInitialising && uId == ID_R_CONNECTION_ACCEPTED_SERVER2CLIENT) {
      const uint8_t uHello = ID_R_CONNECT_CLIENT2SERVER;
      uint32_t uBytes = 0;
      m_pSendInterface->send(m_uHostUserId, &uHello, 1, NetworkSendType::ClientInit, false, uBytes);
      continue;
    }
    processMessage(*pMessage, bInitialising);
  }
}

void SteamNetworkClient::processMessage(const NetMessage& message, bool bInitialising) {
  const uint8_t* pData = message.getData();
  const uint32_t uSize = message.getSize();
  if (uSize == 0) return;
  if (pData[0] == ID_R_CHUNK) {
    const ChunkAssembler::Result eResult = m_chunkAssembler.addChunk(pData, uSize);
    if (eResult != ChunkAssembler::Result::Complete) return;
    const uint32_t uUncompressedSize = m_chunkAssembler.getUncompressedSize();
    std::unique_ptr<uint8_t[]> pBuffer(new uint8_t[uUncompressedSize]);
    const int iDecompressedSize = NetworkSendInterface::decompressPacket(
        m_chunkAssembler.getPacket(), m_chunkAssembler.getPacketSize(), pBuffer.get(), uUncompressedSize);
    // The packet lives in the assembler, so the reset has to wait until decompression is done.
    m_chunkAssembler.reset();
    if (iDecompressedSize != int(uUncompressedSize))
      RW_ASSERT_TEXT("iDecompressedSize == (int)uUncompressedSize");
    if (iDecompressedSize > 0)
      processPacket(message.getPeerUserId(), pBuffer.get(), uint32_t(iDecompressedSize), bInitialising);
    return;
  }
  // m_pReceiveBuffer is overwritten by the next unchunked message, so the bytes passed to
  // processPacket are good only during that call.
  const int iDecompressedSize = NetworkSendInterface::decompressPacket(
      pData, uSize, m_pReceiveBuffer.get(), NetworkSendInterface::kLargePacketLimit);
  if (iDecompressedSize > 0) {
    processPacket(message.getPeerUserId(), m_pReceiveBuffer.get(), uint32_t(iDecompressedSize),
                  bInitialising);
  } else {
    RW_ASSERT_TEXT("iDecompressedSize > 0");
    NET_LOG_ERROR("Failed to decompress network packet");
  }
}

bool SteamNetworkClient::onConnectionStatusChanged(const NetConnectionStatusChanged& callback) {
  if (callback.hConn != m_hConnection || m_hConnection == kNetConnectionInvalid) return false;
  switch (callback.eState) {
  case NetConnectionState::Connecting:
    NET_LOG("Connecting...");
    break;
  case NetConnectionState::FindingRoute:
    NET_LOG("Finding Route...");
    break;
  case NetConnectionState::Connected:
    NET_LOG("Connected");
    if (m_pSendInterface) m_pSendInterface->markConnected(m_uHostUserId);
    break;
  case NetConnectionState::ClosedByPeer:
    // A connection ended by the other side still holds a local handle, which has to be closed
    // before disconnect forgets it.
    m_transport.closeConnection(m_hConnection, CloseReason_ClosedByPeer, "ClosedByPeer", true);
    disconnect(false);
    break;
  case NetConnectionState::ProblemDetectedLocally:
    m_transport.closeConnection(m_hConnection, CloseReason_Problem, "ProblemDetectedLocally", true);
    disconnect(false);
    break;
  default:
    break;
  }
  return true;
}

// Publishes only when playing or disconnected; while connecting it returns early and leaves the
// published values alone. When disconnected it first drops the host id and passphrase, so the
// no-host values are what gets published.
void SteamNetworkClient::updateRichPresence() {
  if (m_eConnectionState == ConnectionState_Disconnected) {
    m_uHostUserId = 0;
    m_passphrase.clear();
  } else if (m_eConnectionState != ConnectionState_Playing) {
    return;
  }
  if (!m_pUser) return;
  const uint64_t uSelf = getMyUserId();
  const bool bHost = m_uHostUserId != 0;
  m_pUser->setRichPresence(
      "status", !bHost ? "" : (m_uHostUserId == uSelf ? "Hosting game" : "Playing game as client"));
  m_pUser->setRichPresence("passphrase", bHost ? m_passphrase : "");
  // With host 100 and own id 200 this gives "-connect_steam_id 100 -friend_steam_id 200".
  m_pUser->setRichPresence("connect", bHost ? "-connect_steam_id " + std::to_string(m_uHostUserId) +
                                                  " -friend_steam_id " + std::to_string(uSelf)
                                            : "");
}
