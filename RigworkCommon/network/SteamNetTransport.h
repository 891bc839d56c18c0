#pragma once
// The game's transport and platform user over the platform layer (platform/steam): proven 64-bit
// user ids, encrypted UDP connections and the in-process pair of the host's own client; friends,
// the player's name and the published presence from the user's local state.
//
// Both wrap objects owned by the platform start-up (SteamApi) and must not outlive them.
// Main thread only, as NetTransport.
#include "network/NetTransport.h"

class SteamApi;
class SteamSockets;

class SteamNetTransport : public NetTransport {
public:
  explicit SteamNetTransport(SteamSockets& sockets);
  ~SteamNetTransport() override;
  SteamNetTransport(const SteamNetTransport&) = delete;
  SteamNetTransport& operator=(const SteamNetTransport&) = delete;

  uint64_t getLocalUserId() const override;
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
  void setStatusCallback(StatusCallback callback) override;
  void runCallbacks() override;

  // Where a listen socket is bound ("127.0.0.1:41234"), for joining players to be told.
  std::string getListenAddress(NetListenSocket hSocket) const override;

private:
  SteamSockets& m_sockets;
};

class SteamNetPlatformUser : public NetPlatformUser {
public:
  explicit SteamNetPlatformUser(SteamApi& api) : m_api(api) {}
  uint64_t getLocalUserId() const override;
  std::string getPersonaName() const override;
  bool isFriend(uint64_t uUserId) const override;
  void setRichPresence(const std::string& sKey, const std::string& sValue) override;

private:
  SteamApi& m_api;
};
