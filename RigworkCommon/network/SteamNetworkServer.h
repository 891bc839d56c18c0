#pragma once
// The host's network server over a NetTransport: which users it lets in (access modes, the
// passphrase), reception and decompression of client messages, and closing client connections
// with their reasons. Every failure of one client closes only that client. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "core/net/NetworkSendInterface.h"
#include "network/GameInfo.h"
#include "network/NetTransport.h"
#include "network/NetworkServer.h"

class SteamNetworkServer : public NetworkServer {
public:
  enum AccessMode : int32_t {
    Access_AllowedOnly = 0,
    Access_Friends = 1,
    Access_Passphrase = 2,
    Access_Anybody = 3
  };
  static constexpr int32_t kMaxMessagesPerReceive = 64;
  static constexpr uint32_t kReceiveBufferSize = 0x80000;

  SteamNetworkServer(NetTransport& transport, NetPlatformUser* pUser = nullptr);
  ~SteamNetworkServer() override;

  bool start() override;
  bool isListening() const override { return m_hSock != kNetListenSocketInvalid; }
  void receive() override;
  bool kick(uint64_t uUserId) override;

  // Opens the listen socket with the host's time-outs and send buffer.
  bool listen(const NetConnectOptions& options = {});
  bool onConnectionStatusChanged(const NetConnectionStatusChanged& callback);
  bool checkPassphrase(uint64_t uUserId, const uint8_t* pMessage, uint32_t uSizeInBytes);
  bool closeClient(uint64_t uUserId, int32_t iReason, NetConnection hClosedConn);
  void shutdown();

  // Where the listen socket is bound; empty before listen.
  std::string getListenAddress() const { return m_transport.getListenAddress(m_hSock); }

  NetListenSocket m_hSock = kNetListenSocketInvalid;
  std::string m_passphrase;
  std::unordered_set<uint64_t, NetworkSendInterface::UserHash> m_allowedUsers;
  std::unordered_set<uint64_t, NetworkSendInterface::UserHash> m_refusedUsers;
  std::unordered_set<uint64_t, NetworkSendInterface::UserHash> m_authenticatedUsers;
  int32_t m_eAccessMode = Access_Passphrase;
  GameInfo m_gameInfo;

private:
  bool isAdmitted(uint64_t uUserId) const;
  bool isFriend(uint64_t uUserId) const { return m_pUser && m_pUser->isFriend(uUserId); }
  void removeUserData(uint64_t uUserId);
  NetResult sendRaw(NetConnection hConn, uint8_t uId);

  NetTransport& m_transport;
  NetPlatformUser* m_pUser;
  std::unique_ptr<uint8_t[]> m_pReceiveBuffer;
};
