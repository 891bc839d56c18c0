#pragma once
// The host's server inside its own game: owns the network server and the object replication
// manager, sets the access mode and passphrase, budgets what each client is sent per frame and
// runs the send passes. Main thread only. (Opening the save and the area loads belong to the save
// database's side of the host and are wired by the play state.)
#include <cstdint>
#include <memory>
#include <string>

#include "network/NetTransport.h"

class GameSettings;
class NetObjManager;
class SteamNetworkServer;
struct GameInfo;

class ListenServer {
public:
  ListenServer();
  ~ListenServer();
  ListenServer(const ListenServer&) = delete;
  ListenServer& operator=(const ListenServer&) = delete;

  // Creates the object manager and the network server over the transport.
  bool initialize(NetTransport& transport, NetPlatformUser* pUser = nullptr);
  // Takes the game information (its content checksums are computed here), sets access mode 2 with
  // a fresh random passphrase and opens the listen socket.
  bool start(const GameInfo& gameInfo, const NetConnectOptions& options = {});
  // Access mode from the "Multiplayer" setting: 0-3 as set, 2 when missing or larger.
  void applyMultiplayerSetting(const GameSettings* pSettings);
  // The per-frame send side in frames with ticks: refill budgets, three passes, flush everybody.
  void tick(uint32_t uServerTick, uint32_t uFrameTickCount);
  void shutdown();

  SteamNetworkServer* getNetworkServer() const { return m_pNetworkServer.get(); }
  NetObjManager* getNetObjManager() const { return m_pNetObjManager.get(); }
  uint32_t getContentChecksum() const { return m_contentChecksum; }

private:
  std::shared_ptr<NetObjManager> m_pNetObjManager;
  std::shared_ptr<SteamNetworkServer> m_pNetworkServer;
  uint32_t m_contentChecksum = 0;
};
