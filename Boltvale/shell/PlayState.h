#pragma once
// The game state of a running game: it owns the game's network endpoints (the listen server on the
// host, the network client everywhere, the host's own client included) and its game instance.
// load brings a game up in resumable steps, one a frame, as host or as client (listen server,
// network client, connection, managers, content, initialisation data, join); the per-frame
// operations run the tick accumulator, receive and send, and drive the game instance; stop leaves
// the game and tears everything down. Main thread only.
#include "Boltvale/game/GameState.h"
#include "core/Uuid.h"
#include "network/ConnectionStageTimer.h"
#include "network/NetTransport.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

class GameInstance;
class HostGameServices;
class ListenServer;
class NetPlatformUser;
class RequestRouter;
class FileCache;
class SteamNetworkClient;

class PlayState : public GameState {
public:
  explicit PlayState(GameStartupParams* pGameStartupParams);
  ~PlayState() override;

  bool onKeyPressed(const InputEvent& event) override;
  bool onKeyReleased(const InputEvent& event) override;
  bool onMousePressed(const InputEvent& event) override;
  bool onMouseReleased(const InputEvent& event) override;
  bool onMouseWheel(const InputEvent& event) override;
  bool onMouseMoved(const InputEvent& event) override;

  void frameUpdate(float fDt) override;
  void update(float fDt) override;
  void postRender(float fDt) override;
  void prepareLoad() override;
  bool canHideLoadingScreen(LoadingScreen& loadingScreen) override;
  void onLoadingScreenHidden() override;
  Mat4 getViewMatrix() override;
  Mat4 getProjectionMatrix() override;
  LoadProgress load() override;
  void start() override;
  void stop() override;
  // Around a GUI rebuild: the game's windows take their widgets down and build them again.
  void createGui() override;
  void destroyGui() override;
  void startWorldTasks() override;
  void startGameTask() override;
  GameStateType getStateType() override { return GameStateType::Game; }
  bool isMenuScreen() override;
  GameStateType getRequestedState() override { return m_requestedState; }

  // Leaves the game for the menu (the in-game menu's exit); the switch runs stop.
  void requestLeave() override { requestMenu(); }
  const GameStartupParams* getStartupParams() const { return m_pGameStartupParams; }
  // The host's answer to this player's creation import: a creation built but not standing on its
  // lift (2) goes into the player's mode tool to be placed; a refusal shows its alert.
  static void onImportResult(uint32_t uCreationId, const Uuid& shape, uint8_t uCode);
  // False when receiving ended in an error that ends play (it became a pop-up).
  bool receiveFromServer(bool bInit);
  void onSteamNetConnectionStatusChanged(const NetConnectionStatusChanged& change);

  // The transport of the game's connections; without one the platform's sockets are used.
  void setTransport(NetTransport* pTransport) { m_pTransport = pTransport; }
  // Where the host listens for friends (its address and time-outs).
  void setListenOptions(const NetConnectOptions& options) { m_listenOptions = options; }
  // Where a client connects to (the host's address); empty finds the host by its user id.
  void setConnectOptions(const NetConnectOptions& options) { m_connectOptions = options; }
  // The clock of the connection stages' time-outs; replaceable for tests.
  void setClock(std::function<ConnectionStageTimer::Clock::time_point()> now);
  // The calendar clock (seconds) the loading screen's hand-over counts from the start; replaceable
  // for tests.
  void setCalendarClock(std::function<int64_t()> now) { m_calendarNow = std::move(now); }
  // The player name a join request carries in place of the platform's persona name.
  void setPlayerName(const std::string& sName) { m_sPlayerName = sName; }

  GameInstance* getGameInstance() const { return m_pGameInstance.get(); }
  ListenServer* getListenServer() const { return m_pListenServer.get(); }
  SteamNetworkClient* getNetworkClient() const { return m_pNetworkClient.get(); }
  int32_t getConnectionTimeoutIndex() const { return m_connectionTimeoutIndex; }
  // The save a hosted game writes; empty on a client.
  const std::string& getSavePath() const;
  // A challenge played alone stands still while its pause menu is open (no game ticks run), so its
  // clock, which counts game ticks, stops; not while the menu is leaving or a friend plays along.
  bool isHeldByPauseMenu() const;

private:
  NetTransport* transport();
  // The platform's user services (presence, friends) beside its own transport; null with a
  // transport given from outside.
  NetPlatformUser* platformUser() const { return m_pOwnUser.get(); }
  LoadProgress loadManagersAndContent();
  // The load's steps of their own: the network client with its receivers (step 5), the hosted
  // game's server with its request handling (step 8) and the join request (step 21).
  void startNetworkClient(NetTransport& transport, bool bHost);
  bool startHostedServer(GameInstance& game);
  void sendJoinRequest(SteamNetworkClient& client);
  void requestMenu() { m_requestedState = GameStateType::Menu; }
  // A connection to the host that closed shows why, once: the host's refusal of a join or the end
  // of a game in play.
  void reportClosedConnection();
  // The transport this state gave its status callback lets go of it (a later state may have given
  // its own to a transport from outside since, so only when this one still holds it).
  void releaseStatusCallback();

  NetTransport* m_pTransport = nullptr;
  // Where this state's status callback is, until it is taken back.
  NetTransport* m_pStatusTransport = nullptr;
  std::unique_ptr<NetTransport> m_pOwnTransport;
  std::unique_ptr<NetPlatformUser> m_pOwnUser;
  NetConnectOptions m_listenOptions;
  NetConnectOptions m_connectOptions;
  std::shared_ptr<ListenServer> m_pListenServer;
  std::shared_ptr<SteamNetworkClient> m_pNetworkClient;
  // The process's cache of script and definition texts, while this state exists: marked entries
  // are dropped when a load finishes, everything when the game is left.
  std::unique_ptr<FileCache> m_pFileCache;
  std::shared_ptr<GameInstance> m_pGameInstance;
  std::unique_ptr<RequestRouter> m_pRequestRouter;
  std::unique_ptr<HostGameServices> m_pHostGameServices;
  ConnectionStageTimer m_connectionTimer;
  int32_t m_connectionTimeoutIndex = 0;
  int64_t m_startTime = 0;
  std::function<int64_t()> m_calendarNow = [] { return int64_t(std::time(nullptr)); };
  std::string m_sPlayerName;   // empty: the platform's persona name
  std::string m_sClosedReason; // why the host's connection closed; empty while it is open
  bool m_bClosedReported = false;
  bool m_bServerStarted = false;
  bool m_bContentDownloaded = false;
  bool m_bGuiCreated = false;
  bool m_bSaved = false;
};
