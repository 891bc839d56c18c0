#pragma once
// The network client over a NetTransport: opens the one connection of a player's game (to the
// host, or the in-process pair on the host), answers the passphrase exchange, holds game messages
// back while the game loads, reassembles chunks, decompresses and hands every message to
// NetworkClient::processPacket. Main thread only.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "network/ChunkAssembler.h"
#include "network/NetTransport.h"
#include "network/NetworkClient.h"

class SteamNetworkServer;

class SteamNetworkClient : public NetworkClient {
public:
  static constexpr int32_t kMaxMessagesPerReceive = 64;
  static constexpr int32_t kClientSendBufferSize = 524288;
  // How long the joined client's connection waits for a silent host: as long as the host waits for
  // it. The connections are serviced between frames, so one long frame (a load's step, a hitch on
  // a software rasteriser) goes by without a word from either side.
  static constexpr int32_t kClientConnectedTimeoutMs = 30000;

  SteamNetworkClient(NetTransport& transport, NetPlatformUser* pUser = nullptr);
  ~SteamNetworkClient() override;

  void start(bool bNoObjectReceiver) override;
  void receive(bool bInitialising) override;
  uint64_t getMyUserId() const override;
  uint64_t getHostUserId() const override { return m_uHostUserId; }
  void updateRichPresence() override;

  bool connectToSelf(SteamNetworkServer* pNetworkServer, const std::string& sPassphrase);
  bool connectToHost(uint64_t ulHostUserId, const std::string& sPassphrase,
                     const NetConnectOptions& options = {});
  void disconnect(bool bCloseConnection);
  bool onConnectionStatusChanged(const NetConnectionStatusChanged& callback);

  NetConnection getConnection() const { return m_hConnection; }
  size_t getDeferredCount() const { return m_deqDeferred.size(); }
  // Shown when the connection is lost (a pop-up in the game).
  std::function<void(const std::string&)> m_onConnectionLost;

private:
  void processMessage(const NetMessage& message, bool bInitialising);

  NetTransport& m_transport;
  NetPlatformUser* m_pUser;
  uint64_t m_uHostUserId = 0;
  NetConnection m_hConnection = kNetConnectionInvalid;
  std::deque<NetMessagePtr> m_deqDeferred;
  std::string m_passphrase;
  std::unique_ptr<uint8_t[]> m_pReceiveBuffer;
  ChunkAssembler m_chunkAssembler;
};
