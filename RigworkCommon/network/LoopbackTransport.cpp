/*
 * Connects transports within one process, without a real network. Each transport registers under
 * its user id, and a connection is a pair of records, one on each side, that point at each other.
 * State changes are queued and reach the status callback only in runCallbacks, whereas messages go
 * straight into the peer's inbox and wait there to be received. For a normal connection the remote
 * side must be listening before connect and must accept before either side can send. Teardown
 * clears the peer's link, because the records hold plain pointers.
 */
#include "network/LoopbackTransport.h"

#include <cstring>

namespace {

// Holds its own copy of the bytes, so the sender may reuse its buffer as soon as the send returns.
class LoopbackMessage : public NetMessage {
public:
  LoopbackMessage(uint64_t uPeer, NetConnection hConn, const void* pData, uint32_t uSize)
      : m_vecData(static_cast<const uint8_t*>(pData), static_cast<const uint8_t*>(pData) + uSize) {
    m_uPeerUserId = uPeer;
    m_hConn = hConn;
  }
  const uint8_t* getData() const override { return m_vecData.data(); }
  uint32_t getSize() const override { return uint32_t(m_vecData.size()); }

private:
  std::vector<uint8_t> m_vecData;
};

} // namespace

LoopbackTransport* LoopbackNetwork::find(uint64_t uUserId) const {
  auto it = m_mapEndpoints.find(uUserId);
  return it == m_mapEndpoints.end() ? nullptr : it->second;
}

LoopbackTransport::LoopbackTransport(LoopbackNetwork& network, uint64_t uUserId)
    : m_network(network), m_uUserId(uUserId) {
  // A second transport with the same user id takes over the entry.
  m_network.m_mapEndpoints[uUserId] = this;
}

LoopbackTransport::~LoopbackTransport() {
  // Peers see a vanished endpoint as a transport problem, like a process that went away.
  for (auto& entry : m_mapConnections) {
    Connection& connection = entry.second;
    // Both ends of a socket pair live in this transport and vanish with it, so only other
    // transports are told.
    if (connection.pPeer && connection.pPeer != this)
      connection.pPeer->onPeerGone(connection.hPeerConn, NetConnectionState::ProblemDetectedLocally, 0, "");
  }
  auto it = m_network.m_mapEndpoints.find(m_uUserId);
  // Erased only while it is still ours, since a later transport may have taken over this user id.
  if (it != m_network.m_mapEndpoints.end() && it->second == this) m_network.m_mapEndpoints.erase(it);
}

// Handles count up and are not given out again after a close, so a queued change for a closed
// connection does not point at a newer one.
NetConnection LoopbackTransport::addConnection(Connection connection) {
  NetConnection hConn = m_hNextConn++;
  m_mapConnections.emplace(hConn, std::move(connection));
  return hConn;
}

// Queues the change instead of calling back at once. The listen socket and the remote user are
// copied from the connection record, so the record must still exist here for them to be filled in.
void LoopbackTransport::post(NetConnection hConn, NetConnectionState eOld, NetConnectionState eNew,
                             int32_t iReason, const std::string& sDebug) {
  NetConnectionStatusChanged change;
  change.hConn = hConn;
  auto it = m_mapConnections.find(hConn);
  if (it != m_mapConnections.end()) {
    change.hListenSocket = it->second.hListenSocket;
    change.uRemoteUserId = it->second.uPeerUserId;
  }
  change.eOldState = eOld;
  change.eState = eNew;
  change.iEndReason = iReason;
  change.sEndDebug = sDebug;
  m_deqPending.push_back(std::move(change));
}

void LoopbackTransport::setState(NetConnection hConn, NetConnectionState eState, int32_t iReason,
                                 const std::string& sDebug) {
  auto it = m_mapConnections.find(hConn);
  if (it == m_mapConnections.end()) return;
  NetConnectionState eOld = it->second.eState;
  it->second.eState = eState;
  post(hConn, eOld, eState, iReason, sDebug);
}

// Clears the link before reporting the change, so that no later send or close follows a pointer to
// a transport that may be gone. The record itself stays, with its final state and any unread
// messages, until its owner closes it.
void LoopbackTransport::onPeerGone(NetConnection hConn, NetConnectionState eState, int32_t iReason,
                                   const std::string& sDebug) {
  auto it = m_mapConnections.find(hConn);
  if (it == m_mapConnections.end()) return;
  it->second.pPeer = nullptr;
  it->second.hPeerConn = kNetConnectionInvalid;
  setState(hConn, eState, iReason, sDebug);
}

NetListenSocket LoopbackTransport::createListenSocket(int32_t, const NetConnectOptions& options) {
  m_listenOptions = options;
  NetListenSocket hSocket = m_hNextSocket++;
  m_setListenSockets.insert(hSocket);
  return hSocket;
}

// Drops every connection that came in through this socket, accepted or not. The remote ends see
// ClosedByPeer with reason 1000, but no change is queued on this side.
bool LoopbackTransport::closeListenSocket(NetListenSocket hSocket) {
  if (!m_setListenSockets.erase(hSocket)) return false;
  for (auto it = m_mapConnections.begin(); it != m_mapConnections.end();) {
    if (it->second.hListenSocket == hSocket) {
      if (it->second.pPeer)
        it->second.pPeer->onPeerGone(it->second.hPeerConn, NetConnectionState::ClosedByPeer, 1000,
                                     "Listen socket closed");
      it = m_mapConnections.erase(it);
    } else {
      ++it;
    }
  }
  return true;
}

// Returns a valid handle even when nobody listens; the caller learns of the failure from the
// queued changes, first Connecting and then ProblemDetectedLocally. The integer argument is
// ignored.
NetConnection LoopbackTransport::connect(uint64_t uRemoteUserId, int32_t, const NetConnectOptions& options) {
  m_connectOptions = options;
  Connection local;
  local.eState = NetConnectionState::None;
  local.uPeerUserId = uRemoteUserId;
  NetConnection hConn = addConnection(std::move(local));
  setState(hConn, NetConnectionState::Connecting);
  LoopbackTransport* pRemote = m_network.find(uRemoteUserId);
  if (!pRemote || pRemote == this || pRemote->m_setListenSockets.empty()) {
    // Nobody listens there: the attempt times out.
    setState(hConn, NetConnectionState::ProblemDetectedLocally, 0, "Timed out");
    return hConn;
  }
  // The remote side queues its own Connecting change here. The two records can be linked only
  // afterwards, once both handles exist.
  NetConnection hRemote = pRemote->injectIncoming(m_uUserId, *pRemote->m_setListenSockets.begin());
  auto& remote = pRemote->m_mapConnections[hRemote];
  remote.pPeer = this;
  remote.hPeerConn = hConn;
  auto& mine = m_mapConnections[hConn];
  mine.pPeer = pRemote;
  mine.hPeerConn = hRemote;
  return hConn;
}

// Called directly, this makes an incoming connection without a peer: it can be accepted, and what
// is sent on it is recorded but reaches nobody.
NetConnection LoopbackTransport::injectIncoming(uint64_t uRemoteUserId, NetListenSocket hSocket) {
  Connection incoming;
  incoming.uPeerUserId = uRemoteUserId;
  incoming.hListenSocket = hSocket;
  NetConnection hConn = addConnection(std::move(incoming));
  setState(hConn, NetConnectionState::Connecting);
  return hConn;
}

// Both ends start out Connected, and no status change is queued for either.
bool LoopbackTransport::createSocketPair(NetConnection& hOutA, NetConnection& hOutB, uint64_t uUserIdA,
                                         uint64_t uUserIdB) {
  Connection a;
  a.eState = NetConnectionState::Connected;
  a.uPeerUserId = uUserIdB;
  a.pPeer = this;
  Connection b;
  b.eState = NetConnectionState::Connected;
  b.uPeerUserId = uUserIdA;
  b.pPeer = this;
  hOutA = addConnection(std::move(a));
  hOutB = addConnection(std::move(b));
  // Each end needs the other's handle, which is known only after both have been added.
  m_mapConnections[hOutA].hPeerConn = hOutB;
  m_mapConnections[hOutB].hPeerConn = hOutA;
  return true;
}

NetResult LoopbackTransport::acceptConnection(NetConnection hConn) {
  auto it = m_mapConnections.find(hConn);
  // Only connections that came in through a listen socket can be accepted; an outgoing one gets
  // InvalidParam.
  if (it == m_mapConnections.end() || it->second.hListenSocket == kNetListenSocketInvalid)
    return NetResult::InvalidParam;
  if (it->second.eState != NetConnectionState::Connecting) return NetResult::InvalidState;
  // A preset failure is returned without touching either side, so the connection stays in
  // Connecting and can be accepted later.
  if (m_eAcceptResult != NetResult::OK) return m_eAcceptResult;
  setState(hConn, NetConnectionState::Connected);
  if (it->second.pPeer) it->second.pPeer->setState(it->second.hPeerConn, NetConnectionState::Connected);
  return NetResult::OK;
}

bool LoopbackTransport::closeConnection(NetConnection hConn, int32_t iReason, const char* pszDebug,
                                        bool bLinger) {
  auto it = m_mapConnections.find(hConn);
  if (it == m_mapConnections.end()) return false;
  std::string sDebug = pszDebug ? pszDebug : "";
  // Each close of a known handle is recorded with its arguments. The linger flag has no other
  // effect, because sent messages are already in the peer's inbox.
  m_vecCloses.push_back({hConn, iReason, sDebug, bLinger});
  if (it->second.pPeer)
    it->second.pPeer->onPeerGone(it->second.hPeerConn, NetConnectionState::ClosedByPeer, iReason, sDebug);
  NetConnectionState eOld = it->second.eState;
  // Posted before the erase, because post reads the listen socket and the user from the record.
  // This side sees None, while the peer sees ClosedByPeer with the same reason.
  post(hConn, eOld, NetConnectionState::None, iReason, sDebug);
  m_mapConnections.erase(hConn);
  return true;
}

// Takes the receiver's handle, not the sender's. A message for a handle that no longer exists is
// dropped silently.
void LoopbackTransport::deliver(NetConnection hConn, uint64_t uFrom, const void* pData, uint32_t uSize) {
  auto it = m_mapConnections.find(hConn);
  if (it == m_mapConnections.end()) return;
  it->second.deqInbox.push_back(std::make_unique<LoopbackMessage>(uFrom, hConn, pData, uSize));
}

NetResult LoopbackTransport::sendMessageToConnection(NetConnection hConn, const void* pData, uint32_t uSize,
                                                     int32_t iSendFlags) {
  auto it = m_mapConnections.find(hConn);
  if (it == m_mapConnections.end()) return NetResult::NoConnection;
  if (uSize == 0 || uSize > kNetMaxMessageSize || !pData) return NetResult::InvalidParam;
  if (it->second.eState != NetConnectionState::Connected) {
    return it->second.eState == NetConnectionState::Connecting ? NetResult::InvalidState
                                                               : NetResult::NoConnection;
  }
  // Preset results are used up one per otherwise valid send, and an OK entry lets its send
  // through: with OK followed by NoConnection, the first send passes and the second fails. A send
  // that fails here is not recorded.
  if (!m_deqFailSends.empty()) {
    NetResult eResult = m_deqFailSends.front();
    m_deqFailSends.pop_front();
    if (eResult != NetResult::OK) return eResult;
  }
  const auto* pBytes = static_cast<const uint8_t*>(pData);
  m_vecSent.push_back({hConn, iSendFlags, std::vector<uint8_t>(pBytes, pBytes + uSize)});
  // A dropped message still reports OK and stays in the record of sent messages, so the sender
  // cannot tell that it was lost.
  if (!(iSendFlags & NetSendFlags::Reliable) && m_bDropUnreliable) return NetResult::OK;
  if (it->second.pPeer) it->second.pPeer->deliver(it->second.hPeerConn, m_uUserId, pData, uSize);
  return NetResult::OK;
}

// Sends are delivered at once, so there is nothing to flush and only the handle is checked.
NetResult LoopbackTransport::flushMessagesOnConnection(NetConnection hConn) {
  return m_mapConnections.count(hConn) ? NetResult::OK : NetResult::NoConnection;
}

// Appends to the output and returns the number added. With 5 messages waiting and a maximum of 3,
// successive calls return 3, 2 and 0; -1 means an unknown handle. The state is not checked, so
// messages can still be fetched after the peer has closed.
int32_t LoopbackTransport::receiveMessagesOnConnection(NetConnection hConn,
                                                       std::vector<NetMessagePtr>& vecOut,
                                                       int32_t iMaxMessages) {
  auto it = m_mapConnections.find(hConn);
  if (it == m_mapConnections.end()) return -1;
  int32_t iCount = 0;
  auto& inbox = it->second.deqInbox;
  while (iCount < iMaxMessages && !inbox.empty()) {
    vecOut.push_back(std::move(inbox.front()));
    inbox.pop_front();
    ++iCount;
  }
  return iCount;
}

NetConnectionState LoopbackTransport::getConnectionState(NetConnection hConn) const {
  auto it = m_mapConnections.find(hConn);
  return it == m_mapConnections.end() ? NetConnectionState::None : it->second.eState;
}

void LoopbackTransport::runCallbacks() {
  std::deque<NetConnectionStatusChanged> deqNow;
  // The queue is taken over first, so changes caused by a callback wait for the next run and the
  // loop never walks a queue that is growing. Without a callback set, the changes are discarded.
  deqNow.swap(m_deqPending);
  for (const auto& change : deqNow) {
    if (m_statusCallback) m_statusCallback(change);
  }
}
