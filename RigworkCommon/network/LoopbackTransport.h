#pragma once
// An in-memory NetTransport: endpoints registered on one LoopbackNetwork reach each other by user
// id. Delivery is immediate and reliable messages are never lost; unreliable messages can be made
// to drop for tests. Used by the network tests and by anything that needs a host and clients in
// one process without sockets.
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "network/NetTransport.h"

class LoopbackTransport;

class LoopbackNetwork {
public:
  LoopbackTransport* find(uint64_t uUserId) const;

private:
  friend class LoopbackTransport;
  std::map<uint64_t, LoopbackTransport*> m_mapEndpoints;
};

class LoopbackTransport : public NetTransport {
public:
  LoopbackTransport(LoopbackNetwork& network, uint64_t uUserId);
  ~LoopbackTransport() override;
  LoopbackTransport(const LoopbackTransport&) = delete;
  LoopbackTransport& operator=(const LoopbackTransport&) = delete;

  uint64_t getLocalUserId() const override { return m_uUserId; }
  NetListenSocket createListenSocket(int32_t iVirtualPort, const NetConnectOptions& options) override;
  bool closeListenSocket(NetListenSocket hSocket) override;
  NetConnection connect(uint64_t uRemoteUserId, int32_t iVirtualPort,
                        const NetConnectOptions& options) override;
  bool createSocketPair(NetConnection& hOutA, NetConnection& hOutB, uint64_t uUserIdA,
                        uint64_t uUserIdB) override;
  NetResult acceptConnection(NetConnection hConn) override;
  bool closeConnection(NetConnection hConn, int32_t iReason, const char* pszDebug, bool bLinger) override;
  NetResult sendMessageToConnection(NetConnection hConn, const void* pData, uint32_t uSize,
                                    int32_t iSendFlags) override;
  NetResult flushMessagesOnConnection(NetConnection hConn) override;
  int32_t receiveMessagesOnConnection(NetConnection hConn, std::vector<NetMessagePtr>& vecOut,
                                      int32_t iMaxMessages) override;
  NetConnectionState getConnectionState(NetConnection hConn) const override;
  void setStatusCallback(StatusCallback callback) override { m_statusCallback = std::move(callback); }
  void runCallbacks() override;

  // Test controls.
  bool hasStatusCallback() const { return bool(m_statusCallback); }
  void setDropUnreliable(bool bDrop) { m_bDropUnreliable = bDrop; }
  // Results returned by the next sends instead of delivering (consumed front first).
  void failNextSends(std::vector<NetResult> vecResults) {
    m_deqFailSends.assign(vecResults.begin(), vecResults.end());
  }
  void setAcceptResult(NetResult eResult) { m_eAcceptResult = eResult; }
  // Sends counted per flag value, and every message sent, for inspection.
  struct SentRecord {
    NetConnection hConn;
    int32_t iFlags;
    std::vector<uint8_t> vecBytes;
  };
  const std::vector<SentRecord>& getSent() const { return m_vecSent; }
  void clearSent() { m_vecSent.clear(); }
  struct CloseRecord {
    NetConnection hConn;
    int32_t iReason;
    std::string sDebug;
    bool bLinger;
  };
  const std::vector<CloseRecord>& getCloses() const { return m_vecCloses; }
  // The options of the last listen socket made and of the last connection opened.
  const NetConnectOptions& getListenOptions() const { return m_listenOptions; }
  const NetConnectOptions& getConnectOptions() const { return m_connectOptions; }
  size_t getPendingCallbackCount() const { return m_deqPending.size(); }
  size_t getOpenConnectionCount() const { return m_mapConnections.size(); }
  // Post a state change as if it happened (Connecting from a user id on a listen socket, say).
  NetConnection injectIncoming(uint64_t uRemoteUserId, NetListenSocket hSocket);

private:
  NetConnectOptions m_listenOptions, m_connectOptions;
  struct Connection {
    NetConnectionState eState = NetConnectionState::None;
    uint64_t uPeerUserId = 0;
    LoopbackTransport* pPeer = nullptr;
    NetConnection hPeerConn = kNetConnectionInvalid;
    NetListenSocket hListenSocket = kNetListenSocketInvalid;
    std::deque<NetMessagePtr> deqInbox;
  };

  NetConnection addConnection(Connection connection);
  void post(NetConnection hConn, NetConnectionState eOld, NetConnectionState eNew, int32_t iReason = 0,
            const std::string& sDebug = std::string());
  void setState(NetConnection hConn, NetConnectionState eState, int32_t iReason = 0,
                const std::string& sDebug = std::string());
  void onPeerGone(NetConnection hConn, NetConnectionState eState, int32_t iReason, const std::string& sDebug);
  void deliver(NetConnection hConn, uint64_t uFrom, const void* pData, uint32_t uSize);

  LoopbackNetwork& m_network;
  uint64_t m_uUserId;
  NetConnection m_hNextConn = 1;
  NetListenSocket m_hNextSocket = 1;
  std::set<NetListenSocket> m_setListenSockets;
  std::map<NetConnection, Connection> m_mapConnections;
  std::deque<NetConnectionStatusChanged> m_deqPending;
  StatusCallback m_statusCallback;
  bool m_bDropUnreliable = false;
  std::deque<NetResult> m_deqFailSends;
  NetResult m_eAcceptResult = NetResult::OK;
  std::vector<SentRecord> m_vecSent;
  std::vector<CloseRecord> m_vecCloses;
};
