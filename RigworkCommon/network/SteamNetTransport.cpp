/*
 * Adapts the game's transport and platform-user interfaces to the Steam layer, forwarding calls
 * and translating the types between them. Connect options go down through toSteam, results and
 * states come back through toNet, and received messages are wrapped in SteamNetMessage instead of
 * being copied. Status changes arrive through a lambda that setStatusCallback installs on the
 * shared SteamSockets object. Since that object outlives the transport, the destructor takes the
 * lambda off again. SteamNetPlatformUser answers from SteamApi instead and copes with the friends
 * interface being absent.
 */
#include "network/SteamNetTransport.h"

#include "platform/steam/SteamApi.h"
#include "platform/steam/SteamFriends.h"
#include "platform/steam/SteamSockets.h"

namespace {

// Sizes and send flags are handed down as plain numbers with no conversion, so a mismatch between
// the two sets of constants has to stop the build here.
static_assert(kNetMaxMessageSize == k_cbMaxSteamNetworkingSocketsMessageSizeSend);
static_assert(NetSendFlags::Reliable == SteamSendFlags::Reliable &&
              NetSendFlags::NoNagle == SteamSendFlags::NoNagle);

// A received message kept in the platform's own buffer, so holding it back copies nothing.
class SteamNetMessage : public NetMessage {
public:
  explicit SteamNetMessage(SteamMessagePtr pMessage) : m_pMessage(std::move(pMessage)) {
    // Read from m_pMessage, since the parameter has been moved from by now. The copies fill the
    // base class's fields, so callers need not know the platform type.
    m_uPeerUserId = m_pMessage->uPeerUserId;
    m_hConn = m_pMessage->hConn;
  }
  const uint8_t* getData() const override { return m_pMessage->getData(); }
  uint32_t getSize() const override { return m_pMessage->getSize(); }

private:
  SteamMessagePtr m_pMessage;
};

// Codes cross by number, without a table, so the two enums must keep equal values; a code added on
// one side needs the same number on the other.
NetResult toNet(ESteamResult eResult) { return static_cast<NetResult>(static_cast<int32_t>(eResult)); }
NetConnectionState toNet(ESteamConnectionState eState) {
  return static_cast<NetConnectionState>(static_cast<int32_t>(eState));
}

SteamConnectOptions toSteam(const NetConnectOptions& options) {
  // Fields are copied one by one: an option added to NetConnectOptions has no effect on the
  // connection until it is copied here too.
  SteamConnectOptions out;
  out.iTimeoutInitialMs = options.iTimeoutInitialMs;
  out.iTimeoutConnectedMs = options.iTimeoutConnectedMs;
  out.iSendBufferSize = options.iSendBufferSize;
  out.sAddress = options.sAddress;
  return out;
}

} // namespace

SteamNetTransport::SteamNetTransport(SteamSockets& sockets) : m_sockets(sockets) {}

SteamNetTransport::~SteamNetTransport() { m_sockets.setStatusCallback({}); }

uint64_t SteamNetTransport::getLocalUserId() const { return m_sockets.getLocalUserId(); }

NetListenSocket SteamNetTransport::createListenSocket(int32_t iVirtualPort,
                                                      const NetConnectOptions& options) {
  return m_sockets.createListenSocket(iVirtualPort, toSteam(options));
}

bool SteamNetTransport::closeListenSocket(NetListenSocket hSocket) {
  return m_sockets.closeListenSocket(hSocket);
}

NetConnection SteamNetTransport::connect(uint64_t uRemoteUserId, int32_t iVirtualPort,
                                         const NetConnectOptions& options) {
  return m_sockets.connectP2P(uRemoteUserId, iVirtualPort, toSteam(options));
}

bool SteamNetTransport::createSocketPair(NetConnection& hOutA, NetConnection& hOutB, uint64_t uUserIdA,
                                         uint64_t uUserIdB) {
  return m_sockets.createSocketPair(hOutA, hOutB, uUserIdA, uUserIdB);
}

NetResult SteamNetTransport::acceptConnection(NetConnection hConn) {
  return toNet(m_sockets.acceptConnection(hConn));
}

bool SteamNetTransport::closeConnection(NetConnection hConn, int32_t iReason, const char* pszDebug,
                                        bool bLinger) {
  return m_sockets.closeConnection(hConn, iReason, pszDebug, bLinger);
}

NetResult SteamNetTransport::sendMessageToConnection(NetConnection hConn, const void* pData, uint32_t uSize,
                                                     int32_t iSendFlags) {
  return toNet(m_sockets.sendMessageToConnection(hConn, pData, uSize, iSendFlags));
}

NetResult SteamNetTransport::flushMessagesOnConnection(NetConnection hConn) {
  return toNet(m_sockets.flushMessagesOnConnection(hConn));
}

// Appends to vecOut without clearing it and passes the socket layer's count through unchanged, so
// a negative count still reaches the caller as the sign of a bad handle.
int32_t SteamNetTransport::receiveMessagesOnConnection(NetConnection hConn,
                                                       std::vector<NetMessagePtr>& vecOut,
                                                       int32_t iMaxMessages) {
  std::vector<SteamMessagePtr> vecReceived;
  int32_t iCount = m_sockets.receiveMessagesOnConnection(hConn, vecReceived, iMaxMessages);
  for (SteamMessagePtr& pMessage : vecReceived)
    vecOut.push_back(std::make_unique<SteamNetMessage>(std::move(pMessage)));
  return iCount;
}

NetConnectionState SteamNetTransport::getConnectionState(NetConnection hConn) const {
  return toNet(m_sockets.getConnectionState(hConn));
}

void SteamNetTransport::setStatusCallback(StatusCallback callback) {
  // An empty callback must not be wrapped: the lambda around it would count as a set callback, and
  // calling the empty std::function inside it throws.
  if (!callback) {
    m_sockets.setStatusCallback({});
    return;
  }
  m_sockets.setStatusCallback([callback = std::move(callback)](const SteamConnectionStatus& status) {
    NetConnectionStatusChanged change;
    change.hConn = status.hConn;
    change.hListenSocket = status.hListenSocket;
    change.uRemoteUserId = status.uRemoteUserId;
    change.eOldState = toNet(status.eOldState);
    change.eState = toNet(status.eState);
    change.iEndReason = status.iEndReason;
    change.sEndDebug = status.sEndDebug;
    callback(change);
  });
}

void SteamNetTransport::runCallbacks() { m_sockets.runCallbacks(); }

std::string SteamNetTransport::getListenAddress(NetListenSocket hSocket) const {
  return m_sockets.getListenAddress(hSocket);
}

uint64_t SteamNetPlatformUser::getLocalUserId() const { return m_api.getSteamId(); }

std::string SteamNetPlatformUser::getPersonaName() const { return m_api.getPersonaName(); }

// Without a friends interface nobody counts as a friend, so the answer is false rather than an
// error.
bool SteamNetPlatformUser::isFriend(uint64_t uUserId) const {
  return m_api.getFriends() != nullptr && m_api.getFriends()->isFriend(uUserId);
}

void SteamNetPlatformUser::setRichPresence(const std::string& sKey, const std::string& sValue) {
  if (SteamFriends* pFriends = m_api.getFriends()) pFriends->setRichPresence(sKey, sValue);
}
