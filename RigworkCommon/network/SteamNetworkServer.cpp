/*
 * Admits clients, answers their connection events and feeds their messages to processPacket. start
 * has to run first, since it creates the send interface and the receive buffer that the other
 * methods dereference, and listen then opens the socket that incoming events are matched against.
 * A client passes an access check when Connecting, gets a passphrase request or an acceptance when
 * Connected, and is checked again by receive for each later message. The send interface holds the
 * one record of which handle belongs to which user, and closeClient takes a user out of it
 * together with their data and authentication.
 */
#include "network/SteamNetworkServer.h"

#include <cstring>
#include <vector>

#include "core/Assert.h"
#include "core/blob/BlobDataManager.h"
#include "network/ClientCommunication.h"
#include "network/NetLog.h"
#include "network/NetMessageId.h"
#include "network/NetObjManager.h"
#include "network/SteamNetworkSend.h"

namespace {

// Compares every byte whatever the first difference, so the time taken does not tell a guesser
// how much of the passphrase was right.
bool sameBytes(const uint8_t* pA, const char* pB, uint32_t uSize) {
  // Differences are gathered with OR, so one unequal byte leaves a bit set for good: 0x41 against
  // 0x43 gives 0x02, and equal bytes after it add 0. Both buffers must hold uSize bytes.
  uint8_t uDiffer = 0;
  for (uint32_t i = 0; i < uSize; ++i)
    uDiffer |= uint8_t(pA[i] ^ uint8_t(pB[i]));
  return uDiffer == 0;
}

} // namespace

// The transport is kept by reference and must outlive the server. pUser may be null; isFriend then
// answers false, and Access_Friends admits just the allowed list.
SteamNetworkServer::SteamNetworkServer(NetTransport& transport, NetPlatformUser* pUser)
    : m_transport(transport), m_pUser(pUser) {}

// Releases memory only. Client connections and the listen socket are closed by shutdown, which has
// to be called separately.
SteamNetworkServer::~SteamNetworkServer() {
  m_pReceiveBuffer.reset();
  m_allowedUsers.clear();
  m_refusedUsers.clear();
  m_authenticatedUsers.clear();
  m_passphrase.clear();
}

bool SteamNetworkServer::start() {
  // This one buffer of 0x80000 bytes (512 KiB) takes each decompressed message in turn, so what
  // processPacket is given there is overwritten by the next one.
  m_pReceiveBuffer.reset(new uint8_t[kReceiveBufferSize]);
  m_pSendInterface = std::make_shared<SteamNetworkSend>(m_transport);
  setLocalUserId(m_transport.getLocalUserId());
  // With its own id on the allowed list the host passes the access check in each mode and is not
  // asked for the passphrase.
  m_allowedUsers.insert(getLocalUserId());
  // A passphrase assigned before start is lost here, so it has to be set afterwards.
  m_passphrase.clear();
  setGameInfo(&m_gameInfo);
  return NetworkServer::start();
}

bool SteamNetworkServer::listen(const NetConnectOptions& options) {
  // Works on a copy: the two time-outs (60 s and 30 s) and the send buffer size replace the
  // caller's values, and the other options go through unchanged.
  NetConnectOptions listenOptions = options;
  listenOptions.iTimeoutInitialMs = 60000;
  listenOptions.iTimeoutConnectedMs = 30000;
  listenOptions.iSendBufferSize = int32_t(NetworkSendInterface::kLargePacketLimit);
  m_hSock = m_transport.createListenSocket(0, listenOptions);
  RW_ASSERT(m_hSock != kNetListenSocketInvalid);
  return m_hSock != kNetListenSocketInvalid;
}

// The message is the id byte and nothing else, passed to the transport uncompressed. NoNagle keeps
// it from waiting to be batched with later data.
NetResult SteamNetworkServer::sendRaw(NetConnection hConn, uint8_t uId) {
  return m_transport.sendMessageToConnection(hConn, &uId, 1, NetSendFlags::Reliable | NetSendFlags::NoNagle);
}

// Refusal is tested first, so a user on both lists stays out. Allowed users then pass in each
// mode, and the mode decides about the rest; Access_AllowedOnly falls to the default and answers
// no.
bool SteamNetworkServer::isAdmitted(uint64_t uUserId) const {
  if (m_refusedUsers.count(uUserId)) return false;
  if (m_allowedUsers.count(uUserId)) return true;
  switch (m_eAccessMode) {
  case Access_Friends:
    return isFriend(uUserId);
  case Access_Passphrase:
    return m_authenticatedUsers.count(uUserId) != 0;
  case Access_Anybody:
    return true;
  default:
    return false;
  }
}

// Each manager may be absent, and its step is then skipped. This runs from closeClient for reasons
// without an onClientRemoved call, and for the None event of a connection that is still recorded.
void SteamNetworkServer::removeUserData(uint64_t uUserId) {
  if (m_pNetObjManager) m_pNetObjManager->removeClient(uUserId);
  if (g_rigworkScriptDataManager) g_rigworkScriptDataManager->removeUser(uUserId);
  if (g_rigworkGenericDataManager) g_rigworkGenericDataManager->removeUser(uUserId);
  if (m_clientCommunication && m_clientCommunication->findClient(uUserId))
    m_clientCommunication->removeClient(uUserId);
}

// Returns true when the event was dealt with, even if that meant turning the client away, and
// false for an event of another listen socket or a state that has no case here.
bool SteamNetworkServer::onConnectionStatusChanged(const NetConnectionStatusChanged& callback) {
  NetworkSendInterface& send = *m_pSendInterface;
  const uint64_t uUser = callback.uRemoteUserId;
  if (callback.eState == NetConnectionState::None) {
    // A connection this server closed is gone: finish whatever clean-up is left.
    if (send.hasConnection(uUser) && send.getConnectionHandle(uUser) == callback.hConn) {
      // The handle comparison protects a user who has already reconnected: a late event for the
      // old connection names a different handle and changes nothing.
      removeUserData(uUser);
      send.removeConnection(uUser);
    }
    return true;
  }
  if (callback.hListenSocket != m_hSock) {
    RW_ASSERT_TEXT("pCallback->m_info.m_hListenSocket == m_hSock");
    return false;
  }
  switch (callback.eState) {
  case NetConnectionState::Connecting: {
    bool bLetIn = false;
    // Refused users and user id 0 are turned away whatever the access mode.
    if (!m_refusedUsers.count(uUser) && uUser != 0) {
      switch (m_eAccessMode) {
      case Access_AllowedOnly:
        bLetIn = m_allowedUsers.count(uUser) != 0;
        break;
      case Access_Friends:
        bLetIn = m_allowedUsers.count(uUser) != 0 || isFriend(uUser);
        break;
      // Passphrase mode lets the connection through here, because the passphrase can be asked for
      // only once the connection stands. Until it has been given, isAdmitted holds back the user's
      // other messages.
      default:
        bLetIn = true;
        break;
      }
    }
    if (!bLetIn) {
      m_transport.closeConnection(callback.hConn, CloseReason_Denied, "Denied", true);
      return true;
    }
    // A user who connects again replaces their older connection. Closing it first frees the entry,
    // so addConnection below finds no previous handle, and it also erases the authentication, so
    // passphrase mode asks again.
    if (send.hasConnection(uUser)) {
      if (!closeClient(uUser, CloseReason_Reconnected, kNetConnectionInvalid)) {
        m_transport.closeConnection(send.getConnectionHandle(uUser), CloseReason_Reconnected, "Reconnected",
                                    false);
        send.removeConnection(uUser);
      }
    }
    const NetResult eResult = m_transport.acceptConnection(callback.hConn);
    if (eResult == NetResult::OK) {
      // The handle is recorded at accept, before the connection is complete, so that the later
      // Connected event can be matched against it.
      const NetConnection hPrevConn = send.addConnection(uUser, callback.hConn);
      RW_ASSERT(hPrevConn == kNetConnectionInvalid);
    } else {
      const char* szSuffix = eResult == NetResult::InvalidParam   ? " - Invalid Param"
                             : eResult == NetResult::InvalidState ? " - Invalid State"
                                                                  : " - Unknown Error";
      NET_LOG_ERROR("Failed to accept connection from ", uUser, szSuffix);
    }
    return true;
  }
  case NetConnectionState::Connected: {
    // Just the handle stored at accept will do. An event with another handle, or from a user with
    // no entry, closes that connection and leaves the stored one alone.
    const NetConnection hConn =
        send.hasConnection(uUser) ? send.getConnectionHandle(uUser) : kNetConnectionInvalid;
    if (hConn != callback.hConn) {
      NET_LOG_ERROR("Unrecognized connection");
      m_transport.closeConnection(callback.hConn, CloseReason_Unrecognized, "Unrecognized", true);
      return true;
    }
    send.markConnected(uUser);
    // Users on the allowed list skip the passphrase. For the others the acceptance message is held
    // back until checkPassphrase has found the right one.
    if (m_eAccessMode == Access_Passphrase && !m_allowedUsers.count(uUser)) {
      const NetResult eResult = sendRaw(hConn, ID_R_PASSPHRASE_REQUEST_SERVER2CLIENT);
      if (eResult != NetResult::OK) {
        NET_LOG_ERROR("Failed to request authentication passphrase - ", netResultText(eResult));
        closeClient(uUser, CloseReason_Failure, kNetConnectionInvalid);
      }
    } else {
      const NetResult eResult = sendRaw(hConn, ID_R_CONNECTION_ACCEPTED_SERVER2CLIENT);
      if (eResult != NetResult::OK) {
        NET_LOG_ERROR("Failed to send connection accepted message - ", netResultText(eResult));
        closeClient(uUser, CloseReason_Failure, kNetConnectionInvalid);
      }
    }
    return true;
  }
  case NetConnectionState::ClosedByPeer:
    // The event's handle is passed along so that closeClient can assert it is the recorded one.
    // With no entry for the user closeClient returns false, and the handle is closed directly so
    // that it does not leak.
    if (!closeClient(uUser, CloseReason_ClosedByPeer, callback.hConn)) {
      NET_LOG_ERROR("Failed to close connection");
      m_transport.closeConnection(callback.hConn, CloseReason_ClosedByPeer, "ClosedByPeerFailed", true);
    }
    return true;
  case NetConnectionState::ProblemDetectedLocally:
    if (!closeClient(uUser, CloseReason_Problem, callback.hConn)) {
      NET_LOG_ERROR("Failed to close connection");
      m_transport.closeConnection(callback.hConn, CloseReason_Problem, "ProblemDetectedLocallyFailed", true);
    }
    return true;
  case NetConnectionState::FindingRoute:
    return true;
  default:
    return false;
  }
}

// Takes at most 64 messages from each user per call, so a busy client cannot hold up the others;
// what is left waits for the next call.
void SteamNetworkServer::receive() {
  NetworkSendInterface& send = *m_pSendInterface;
  std::vector<NetMessagePtr> vecMessages;
  for (uint64_t uUser : send.getConnectedUsers()) {
    if (!send.hasConnection(uUser)) continue; // closed while serving an earlier user
    const NetConnection hConn = send.getConnectionHandle(uUser);
    vecMessages.clear();
    const int32_t iCount =
        m_transport.receiveMessagesOnConnection(hConn, vecMessages, kMaxMessagesPerReceive);
    if (iCount < 0) {
      NET_LOG_ERROR("Can't receive messages from ", uUser, ". Invalid connection handle: ", hConn);
      closeClient(uUser, CloseReason_Failure, kNetConnectionInvalid);
      continue;
    }
    for (auto& pMessage : vecMessages) {
      const uint8_t* pData = pMessage->getData();
      const uint32_t uSize = pMessage->getSize();
      if (uSize == 0) continue;
      const uint8_t uId = pData[0];
      // This is the one message read ahead of the admission check, since a user in passphrase mode
      // cannot be admitted before it. A false result means the client has been closed, so the rest
      // of its batch is dropped; after a right passphrase the batch goes on.
      if (uId == ID_R_PASSPHRASE_CLIENT2SERVER) {
        if (!checkPassphrase(uUser, pData, uSize)) break;
        continue;
      }
      // Asking again for each message means that a user refused in the middle of a session is
      // dropped at their next message.
      if (!isAdmitted(uUser)) {
        NET_LOG_ERROR("User ", uUser, " is not authenticated");
        closeClient(uUser, CloseReason_Denied, kNetConnectionInvalid);
        break;
      }
      // A single byte is an id with no body and is used as it stands; longer messages arrive
      // compressed.
      if (uSize == 1) {
        processPacket(pMessage->getPeerUserId(), pData, 1);
      } else {
        const int iDecompressedSize =
            NetworkSendInterface::decompressPacket(pData, uSize, m_pReceiveBuffer.get(), kReceiveBufferSize);
        if (iDecompressedSize < 1) {
          RW_ASSERT_TEXT("iDecompressedSize > 0");
          NET_LOG_ERROR("Failed to decompress network packet from ", uUser);
          closeClient(uUser, CloseReason_Failure, kNetConnectionInvalid);
          break;
        }
        processPacket(pMessage->getPeerUserId(), m_pReceiveBuffer.get(), uint32_t(iDecompressedSize));
      }
      if (!send.hasConnection(uUser)) break; // the message led to the client's removal
    }
  }
}

// The message is an id byte, a length byte and then the characters: a passphrase of 5 characters
// makes 7 bytes with pMessage[1] = 5. As one byte holds the length, a passphrase above 255
// characters cannot be matched. On each false return the client has been closed.
bool SteamNetworkServer::checkPassphrase(uint64_t uUserId, const uint8_t* pMessage, uint32_t uSizeInBytes) {
  NetworkSendInterface& send = *m_pSendInterface;
  const NetConnection hConn =
      send.hasConnection(uUserId) ? send.getConnectionHandle(uUserId) : kNetConnectionInvalid;
  if (hConn == kNetConnectionInvalid) {
    RW_ASSERT_TEXT("hConn != k_HSteamNetConnection_Invalid");
    closeClient(uUserId, CloseReason_Failure, kNetConnectionInvalid);
    return false;
  }
  if (m_eAccessMode != Access_Passphrase) {
    closeClient(uUserId, CloseReason_Failure, kNetConnectionInvalid);
    return false;
  }
  // A message of one byte has no length byte to read, so 0 stands in and the test below refuses
  // it. That test wants an exact fit, so surplus bytes are refused as well as missing ones.
  const uint32_t u8Size = uSizeInBytes >= 2 ? pMessage[1] : 0;
  if (uSizeInBytes < 2 || uSizeInBytes != u8Size + 2) {
    RW_ASSERT_TEXT("uSizeInBytes == u8Size + 2");
    // Never read past the message: a length byte that lies is a wrong passphrase.
    closeClient(uUserId, CloseReason_InvalidPassphrase, kNetConnectionInvalid);
    return false;
  }
  // The sizes are compared first, which keeps sameBytes within both buffers.
  if (u8Size != m_passphrase.size() || !sameBytes(pMessage + 2, m_passphrase.data(), u8Size)) {
    closeClient(uUserId, CloseReason_InvalidPassphrase, kNetConnectionInvalid);
    return false;
  }
  const NetResult eResult = sendRaw(hConn, ID_R_CONNECTION_ACCEPTED_SERVER2CLIENT);
  if (eResult != NetResult::OK) {
    NET_LOG_ERROR("Failed to send connection accepted message - ", netResultText(eResult));
    closeClient(uUserId, CloseReason_Failure, kNetConnectionInvalid);
    return false;
  }
  // Authentication lasts until closeClient erases it, so it does not carry over to the user's next
  // connection.
  m_authenticatedUsers.insert(uUserId);
  return true;
}

// The user's data goes first, then the authentication, the recorded handle and at last the
// transport's connection. A false result means that no handle was recorded, yet the first two are
// gone by then. hClosedConn is the handle an event reported, or kNetConnectionInvalid when the
// server itself decides, and serves the assertion only.
bool SteamNetworkServer::closeClient(uint64_t uUserId, int32_t iReason, NetConnection hClosedConn) {
  // The number given to onClientRemoved follows the reason. Reasons not listed, such as Denied or
  // InvalidPassphrase, skip that call and just drop the user's data.
  switch (iReason) {
  case CloseReason_Closed:
  case CloseReason_ClosedByPeer:
    onClientRemoved(uUserId, 1);
    break;
  case CloseReason_Problem:
  case CloseReason_Failure:
    onClientRemoved(uUserId, 2);
    break;
  case CloseReason_Kicked:
    onClientRemoved(uUserId, 4);
    break;
  case CloseReason_Reconnected:
    onClientRemoved(uUserId, 3);
    break;
  default:
    removeUserData(uUserId);
    break;
  }
  m_authenticatedUsers.erase(uUserId);
  NetworkSendInterface& send = *m_pSendInterface;
  if (!send.hasConnection(uUserId)) return false;
  const NetConnection hConn = send.removeConnection(uUserId);
  RW_ASSERT(hClosedConn == kNetConnectionInvalid || hClosedConn == hConn);
  // Codes from Generic to Kicked are passed on as they are, and one outside that range is replaced
  // by Unknown.
  if (iReason == CloseReason_Reconnected)
    m_transport.closeConnection(hConn, CloseReason_Reconnected, "Reconnected", false);
  else if (iReason >= CloseReason_Generic && iReason <= CloseReason_Kicked)
    m_transport.closeConnection(hConn, iReason, closeReasonText(iReason), true);
  else
    m_transport.closeConnection(hConn, CloseReason_Unknown, "Unknown", true);
  return true;
}

// A user without a connection trips the assertion and gets false from closeClient. Nothing here
// adds the user to m_refusedUsers, so a kick alone does not bar them from connecting again.
bool SteamNetworkServer::kick(uint64_t uUserId) {
  const NetConnection hConn = m_pSendInterface->hasConnection(uUserId)
                                  ? m_pSendInterface->getConnectionHandle(uUserId)
                                  : kNetConnectionInvalid;
  RW_ASSERT(hConn != kNetConnectionInvalid);
  return closeClient(uUserId, CloseReason_Kicked, kNetConnectionInvalid);
}

void SteamNetworkServer::shutdown() {
  NetworkSendInterface& send = *m_pSendInterface;
  for (uint64_t uUser : send.getConnectedUsers()) {
    // Fetched before closeClient, because the fallback below needs the handle even if the user's
    // entry is gone by then.
    const NetConnection hConn = send.getConnectionHandle(uUser);
    if (!closeClient(uUser, CloseReason_Closed, kNetConnectionInvalid)) {
      m_transport.closeConnection(hConn, CloseReason_Closed, "Closed", false);
      if (send.hasConnection(uUser)) send.removeConnection(uUser);
    }
  }
  if (m_hSock != kNetListenSocketInvalid) m_transport.closeListenSocket(m_hSock);
  // isListening now answers false, and a second shutdown does not close the socket twice.
  m_hSock = kNetListenSocketInvalid;
}
