/*
 * Runs one game session from loading to teardown, either as a host, with a server and its own
 * client in one process, or as a client of another machine. load is a resumable sequence: each
 * call passes the steps from the top, skips what is finished and returns at the first step that
 * has to wait. After that, update exchanges network data and advances the game, postRender sends
 * queued requests and saves, and the input methods offer events to the GUI before the player. The
 * parts know each other through raw pointers and callbacks, so stop undoes them in a fixed order,
 * and it has to run before the state is loaded again.
 */
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/game/GameHooks.h"

#include "character/CharacterCustomizationManager.h"

#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/net/ListenServer.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/shell/ClientWorld.h"
#include "Boltvale/shell/GameInstance.h"
#include "Boltvale/shell/LayerHookTable.h"
#include "Boltvale/shell/Rigwork.h"
#include "Resources/ResourceManager.h"
#include "core/Assert.h"
#include "core/Console.h"
#include "core/FrameCounterAccess.h"
#include "core/FrameGlobals.h"
#include "core/GameMode.h"
#include "core/GameSettings.h"
#include "core/Log.h"
#include "core/MessageManager.h"
#include "core/RigworkException.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/io/FileCache.h"
#include "core/net/SharedCore.h"
#include "core/task/TaskManager.h"
#include "creation/CreationImportExportManager.h"
#include "effect/AudioManager.h"
#include "gameplay/GameScript.h"
#include "gameplay/PlayerManager.h"
#include "gui/PopUpIds.h"
#include "gui/PopUpManager.h"
#include "network/ClientCommunication.h"
#include "network/NetObjManager.h"
#include "network/NetObjReceiver.h"
#include "network/SteamNetTransport.h"
#include "network/SteamNetworkClient.h"
#include "network/SteamNetworkServer.h"
#include "network/objects/NetObjTypes.h"
#include "platform/steam/SteamApi.h"
#include "renderer/RenderStateManager.h"
#include "request/HostGameServices.h"
#include "request/RequestRouter.h"
#include "savedb/DatabaseManager.h"
#include "world/WorldManager.h"

#include "ContentChecksum.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

// The options page's "Multiplayer" change reaches the hosted game's listen server.
const bool s_bHostHooksFilled = [] {
  // Initialising the bool is what runs this code, before main's own work starts. The hook looks up
  // the current state at the time of the call instead of holding a pointer, so it does nothing in
  // the menu or on a client without a listen server.
  getGameHooks().fnApplyHostMultiplayerSetting = [] {
    if (g_rigworkCurrentGameState != nullptr &&
        g_rigworkCurrentGameState->getStateType() == GameStateType::Game)
      if (auto* pPlay = dynamic_cast<PlayState*>(g_rigworkCurrentGameState))
        if (ListenServer* pServer = pPlay->getListenServer())
          pServer->applyMultiplayerSetting(g_rigworkGameSettings);
  };
  return true;
}();

} // namespace

namespace {

// The content checksum of this build's own data files (written by the build); a host whose files
// hash otherwise runs modified files.
constexpr uint32_t kExpectedContentChecksum = kShippedContentChecksum;

void info(const char* szText) { UTILS::logInfo(UTILS::LogColour::Progress, szText); }
void done(const char* szText) { UTILS::logInfo(UTILS::LogColour::Done, szText); }

// Fits a step's own progress into the part of the loading bar between fFrom and fTo. The bands
// rise in the order of the steps in load, so a new step needs a band between those of its
// neighbours or the bar jumps back.
LoadProgress inBand(const LoadProgress& step, float fFrom, float fTo) {
  return GameInstance::remapProgress(step, fFrom, fTo);
}

// The handler of the replicated objects of a pure client: the kinds' rows make, update and
// remove them.
NetObjTypeHandler& clientObjectHandler() {
  // A function-local static is built on first use and lives until the program ends, so the pointer
  // that startNetworkClient hands to a receiver stays valid through every session. The one handler
  // is shared by successive clients.
  static NetObjTypeHandler handler;
  return handler;
}

// How long the host's alerts and HUD texts stay on the HUD's alert line.
constexpr float kHostAlertSeconds = 4.0f;

// A line the host sent this player (18): a warning pops up with the text as its title, an alert
// shows on the HUD's alert line, anything else is a chat line under its title. Outside a game's
// interface nothing shows.
void showServerMessage(const std::string& sTitle, const std::string& sText) {
  if (g_rigworkInGameGuiManager == nullptr) return;
  if (sTitle == "<WARNING>") {
    if (g_rigworkPopUpManager != nullptr) g_rigworkPopUpManager->postMessage(sText, "", false, [] {});
  } else if (sTitle == "<ALERT>") {
    g_rigworkInGameGuiManager->displayAlertText(sText, kHostAlertSeconds);
  } else {
    g_rigworkInGameGuiManager->getChatGui().addServerMessage(sTitle, sText);
  }
}

} // namespace

PlayState::PlayState(GameStartupParams* pGameStartupParams)
    : GameState(pGameStartupParams), m_pFileCache(std::make_unique<FileCache>()) {}

// The callback captures this, so it has to be removed while the transport is still alive. Clearing
// the pointer afterwards makes a second call harmless: stop and the destructor both call it.
void PlayState::releaseStatusCallback() {
  if (m_pStatusTransport == nullptr) return;
  m_pStatusTransport->setStatusCallback(nullptr);
  m_pStatusTransport = nullptr;
}

PlayState::~PlayState() {
  m_pFileCache.reset();
  // A transport given from outside outlives the state: its status changes must not reach it.
  releaseStatusCallback();
  // The explicit resets fix the order, game instance first, then client, then server, whatever
  // order the members are declared in. These are shared pointers, so an object with another owner
  // lives on past this point.
  m_pGameInstance.reset();
  m_pNetworkClient.reset();
  m_pListenServer.reset();
}

// The whole timer is replaced, so a stage being timed is dropped. Set the clock before the first
// load call.
void PlayState::setClock(std::function<ConnectionStageTimer::Clock::time_point()> now) {
  m_connectionTimer = ConnectionStageTimer(std::move(now));
}

// The return value is a reference, so the answer for a client needs a string that outlives the
// call; the static one provides it.
const std::string& PlayState::getSavePath() const {
  static const std::string kNone;
  return m_pGameStartupParams->m_bListenServer ? m_pGameStartupParams->m_sSavePath : kNone;
}

// A transport given from outside takes precedence. Otherwise the first call that finds Steam's
// sockets builds one and later calls reuse it until stop releases it. The result is null when
// neither exists: load turns that into a failure, and update skips the callbacks.
NetTransport* PlayState::transport() {
  if (m_pTransport != nullptr) return m_pTransport;
  if (!m_pOwnTransport && g_rigworkSteamApi != nullptr && g_rigworkSteamApi->getSockets() != nullptr) {
    m_pOwnTransport = std::make_unique<SteamNetTransport>(*g_rigworkSteamApi->getSockets());
    // The game's presence ("status", "passphrase", "connect") tells friends how to join a host.
    m_pOwnUser = std::make_unique<SteamNetPlatformUser>(*g_rigworkSteamApi);
  }
  return m_pOwnTransport.get();
}

// Turns the six expected ends of a connection into one pop-up and a false result, which load
// answers with failure and update with a return to the menu. Because they are caught here,
// LoadState::update does not see them and posts no second pop-up. Other exceptions pass through to
// the caller. Without a client there is nothing to receive, and that counts as success.
bool PlayState::receiveFromServer(bool bInit) {
  if (!m_pNetworkClient) return true;
  const char* szTitle = nullptr;
  // The message is copied, because the exception object ends with its handler while the pop-up is
  // posted after it.
  std::string sText;
  try {
    m_pNetworkClient->receive(bInit);
    return true;
  } catch (const InvalidShapeException& e) {
    szTitle = PopUpId::kInvalidShapeId, sText = e.what();
  } catch (const VersionMismatchException& e) {
    szTitle = PopUpId::kVersionMismatch, sText = e.what();
  } catch (const ConnectionTimeoutException& e) {
    szTitle = PopUpId::kConnectionTimeout, sText = e.what();
  } catch (const ConnectionLostException& e) {
    szTitle = PopUpId::kConnectionLost, sText = e.what();
  } catch (const ServerShutdownException& e) {
    szTitle = PopUpId::kServerShutdown, sText = e.what();
  } catch (const KickedFromServerException& e) {
    szTitle = PopUpId::kKickedFromServer, sText = e.what();
  }
  if (g_rigworkPopUpManager != nullptr) g_rigworkPopUpManager->postMessage(szTitle, sText, false, nullptr);
  return false;
}

void PlayState::onSteamNetConnectionStatusChanged(const NetConnectionStatusChanged& change) {
  static const char* const kNames[] = {"None",      "Connecting",     "Finding Route",
                                       "Connected", "Closed By Peer", "Problem Detected Locally"};
  auto name = [](NetConnectionState e) {
    // The enumerator's value indexes the table, so the names have to stay in the enum's order. The
    // cast to an unsigned type also turns a negative value into a huge one, so a single comparison
    // sends both ends of the range to "Unknown".
    const size_t u = size_t(e);
    return u < 6 ? kNames[u] : "Unknown";
  };
  RW_LOG(UTILS::LogFlag::Network, "--------------------------------------------");
  RW_LOG(UTILS::LogFlag::Network, "Connection Status Changed");
  RW_LOG(UTILS::LogFlag::Network, "\tConnection handle: ", change.hConn, ", user: ", change.uRemoteUserId);
  RW_LOG(UTILS::LogFlag::Network, "\tState: ", name(change.eOldState), " -> ", name(change.eState));
  if (change.eState == NetConnectionState::ClosedByPeer ||
      change.eState == NetConnectionState::ProblemDetectedLocally)
    RW_LOG(UTILS::LogFlag::Network, "\tReason: ", change.sEndDebug, " (", change.iEndReason, ")");
  const bool bClosed = change.eState == NetConnectionState::ClosedByPeer ||
                       change.eState == NetConnectionState::ProblemDetectedLocally;
  // The reason is stored before the client handles the change, and the first one is kept, since a
  // later change often says less. A text "closed" with code 7 becomes "closed (7)"; without a text
  // it is just "7". With a listen server nothing is stored, because the changes then include those
  // of other players' connections.
  if (bClosed && m_pNetworkClient && !m_pListenServer && m_sClosedReason.empty())
    m_sClosedReason = change.sEndDebug.empty()
                          ? std::to_string(change.iEndReason)
                          : change.sEndDebug + " (" + std::to_string(change.iEndReason) + ")";
  // The client and the server of a host share one transport and so this one callback. The client
  // is asked first, and the server sees the changes that the client does not claim as its own.
  if (m_pNetworkClient && m_pNetworkClient->onConnectionStatusChanged(change)) {
    RW_LOG(UTILS::LogFlag::Network, "\tHandled by CLIENT");
    return;
  }
  if (m_pListenServer && m_pListenServer->getNetworkServer() &&
      m_pListenServer->getNetworkServer()->onConnectionStatusChanged(change)) {
    RW_LOG(UTILS::LogFlag::Network, "\tHandled by SERVER");
    return;
  }
  RW_LOG(UTILS::LogFlag::Network, "\tStatus change was not handled");
}

// ---- load ----------------------------------------------------------------------------------

LoadProgress PlayState::load() {
  // LoadState::update calls this once a frame until it reports done or failed. Every pass starts
  // at step 1, so a finished step must either be skipped by a pointer, flag or connection state,
  // or report Done again at once. Each InProgress return gives the loading screen a frame to draw.
  GameStartupParams& params = *m_pGameStartupParams;
  const bool bHost = params.m_bListenServer;
  // 1.
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->m_bLoadingPhase = true;
  if (g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->getImpostorManager().m_bProcessNewImpostors = false;
  NetTransport* pTransport = transport();
  if (pTransport == nullptr) {
    RW_LOG_ERROR("No network transport: the platform services are not running");
    return LoadProgress::failed();
  }
  // Status callbacks can fire in this call, so a connection that closed since the last frame may
  // already show in step 3 of the same pass.
  pTransport->runCallbacks();
  // 2.
  m_connectionTimer.check();
  // 3.
  if (m_pNetworkClient &&
      m_pNetworkClient->getConnectionState() == NetworkClient::ConnectionState_Disconnected) {
    reportClosedConnection();
    return LoadProgress::failed();
  }
  // 4.
  if (bHost && !m_pListenServer) {
    // A host has to know its game mode before it starts. On a client, Error is the normal starting
    // value and means that the host's game info has not been taken over yet; see step 11.
    if (params.m_gameInfo.m_eGameMode == EGameMode::Error) {
      RW_LOG_ERROR("Invalid game mode");
      return LoadProgress::failed();
    }
    info("Initializing ListenServer...");
    m_pListenServer = std::make_shared<ListenServer>();
    if (!m_pListenServer->initialize(*pTransport, platformUser())) return LoadProgress::failed();
    // The global tick continues from the tick in the game info instead of starting at zero. A
    // joining client does the same in step 11 with the host's value.
    setFrameCounter(g_uCurrentTick, params.m_gameInfo.m_uGameTick);
    done("ListenServer initialized");
    return LoadProgress::inProgress(0.03f);
  }
  // 5.
  if (!m_pNetworkClient) {
    startNetworkClient(*pTransport, bHost);
    done("NetworkClient initialized");
    return LoadProgress::inProgress(0.05f);
  }
  // 6.
  if (m_pListenServer && m_pListenServer->getNetworkServer()) m_pListenServer->getNetworkServer()->receive();
  // The host's server has received just before, so its own client can pick up an answer in the
  // same pass instead of one frame later. From step 5 on, each pass receives, including those that
  // merely wait.
  if (!receiveFromServer(true)) return LoadProgress::failed();
  if (!m_pGameInstance) {
    // A custom game's rules are written again when its content is installed.
    g_rigworkCustomGameSettings.reset();
    m_pGameInstance = std::make_shared<GameInstance>(bHost, params.m_gameInfo);
  }
  GameInstance& game = *m_pGameInstance;
  // 7.
  if (LoadProgress p = game.loadLuaManager(); p.eStatus != LoadProgress::Done) return inBand(p, 0.05f, 0.10f);
  if (LoadProgress p = game.initManagers(); p.eStatus != LoadProgress::Done) return inBand(p, 0.10f, 0.12f);
  // 8.
  if (bHost && !m_bServerStarted) {
    // The host needs the content before its server starts, so it is fetched here already. Step 13
    // calls the same function again for host and client alike, and for the host it is expected to
    // be finished by then.
    if (LoadProgress p = game.downloadContent(); p.eStatus != LoadProgress::Done)
      return inBand(p, 0.15f, 0.20f);
    if (!startHostedServer(game)) return LoadProgress::failed();
    return LoadProgress::inProgress(0.22f);
  }
  SteamNetworkClient& client = *m_pNetworkClient;
  // 9.
  if (client.getConnectionState() == NetworkClient::ConnectionState_None) {
    info("Connecting to server...");
    g_localUserId = client.getMyUserId();
    bool bConnected = false;
    if (bHost) {
      // The host's client joins the server in its own process with that server's passphrase. No
      // connection stage is timed on this path, unlike the remote one below.
      SteamNetworkServer* pServer = m_pListenServer->getNetworkServer();
      bConnected = client.connectToSelf(pServer, pServer->m_passphrase);
    } else {
      bConnected = client.connectToHost(params.m_uHostSteamId, params.m_sPassphrase, m_connectOptions);
      RW_ASSERT(m_connectionTimeoutIndex == 0);
      m_connectionTimer.start();
    }
    if (!bConnected) return LoadProgress::failed();
    // The index names the stage of joining: 1 while connecting, 2 while the initialization data
    // arrives, 3 while the join request is open, and 0 before and after. The host passes through
    // the same numbers although it starts no timer here, because steps 16 and 21 test them.
    m_connectionTimeoutIndex = 1;
    return LoadProgress::inProgress(0.25f);
  }
  // 10.
  if (client.getConnectionState() == NetworkClient::ConnectionState_Connecting)
    return LoadProgress::inProgress(0.27f);
  // 11.
  if (!bHost && params.m_gameInfo.m_eGameMode == EGameMode::Error) {
    // The client waits here until the host's game info carries a real mode. Copying that info into
    // the start-up parameters ends the condition around this block, so the takeover happens once
    // per session.
    if (client.getServerGameInfo().m_eGameMode == EGameMode::Error) return LoadProgress::inProgress(0.30f);
    // The local flag is read before the host's info overwrites it, or the comparison below would
    // test the host's flag against itself.
    const bool bDeveloper = params.m_gameInfo.m_bModDeveloperMode;
    params.m_gameInfo = client.getServerGameInfo();
    game.setGameInfo(params.m_gameInfo);
    setFrameCounter(g_uCurrentTick, params.m_gameInfo.m_uGameTick);
    if (params.m_gameInfo.m_bModDeveloperMode != bDeveloper)
      throw ModDeveloperFlagMismatch("Server started with mismatching developer mode flags.");
    RW_ASSERT(m_connectionTimeoutIndex == 1);
    m_connectionTimer.stop();
    done("Connected");
    return LoadProgress::inProgress(0.33f);
  }
  // 12.
  if (!game.hasHostUserId()) {
    game.setHostUserId(client.getHostUserId());
    return LoadProgress::inProgress(0.34f);
  }
  // 13.
  if (LoadProgress p = game.downloadContent(); p.eStatus != LoadProgress::Done)
    return inBand(p, 0.34f, 0.36f);
  // 14.
  if (client.getConnectionState() == NetworkClient::ConnectionState_GameInfo) {
    // The host's client reads the same files as its server, so it goes straight to the accepted
    // state and carries on in this pass. A remote client sends its checksums and waits, pass after
    // pass, until its state moves on from ConnectionState_Checksums.
    if (bHost) {
      client.setConnectionState(NetworkClient::ConnectionState_ChecksumsAccepted);
    } else {
      if (!client.sendFileChecksums()) return LoadProgress::failed();
      return LoadProgress::inProgress(0.37f);
    }
  }
  if (client.getConnectionState() == NetworkClient::ConnectionState_Checksums)
    return LoadProgress::inProgress(0.37f);
  // 15-20.
  if (LoadProgress p = loadManagersAndContent(); p.eStatus != LoadProgress::Done) return p;
  // 21.
  if (client.getConnectionState() == NetworkClient::ConnectionState_ChecksumsAccepted) {
    sendJoinRequest(client);
    return LoadProgress::inProgress(0.87f);
  }
  // The comparison relies on the connection states being numbered in the order in which a
  // connection goes through them. A state inserted into that enum has to keep this order.
  RW_ASSERT(m_pNetworkClient->getConnectionState() >= NetworkClient::ConnectionState_Joining);
  if (client.getConnectionState() == NetworkClient::ConnectionState_Joining)
    return LoadProgress::inProgress(0.90f);
  RW_ASSERT(m_pNetworkClient->getConnectionState() == NetworkClient::ConnectionState_Playing);
  // 22.
  if (m_connectionTimeoutIndex == 3) {
    done("Join request accepted");
    m_connectionTimer.stop();
    // Zero keeps this block from running again while the steps below still need further passes.
    m_connectionTimeoutIndex = 0;
  }
  if (bHost) {
    if (LoadProgress p = m_pListenServer->loadStartArea(); p.eStatus != LoadProgress::Done)
      return inBand(p, 0.90f, 0.98f);
    m_pListenServer->applyMultiplayerSetting(g_rigworkGameSettings);
  }
  const LoadProgress player = game.initLocalPlayer(g_localUserId);
  if (player.eStatus != LoadProgress::Done) return inBand(player, 0.98f, 0.99f);
  if (m_pFileCache) m_pFileCache->evictMarked();
  // The game's managers have filled their hooks by now; an empty one is a stub.
  if (bHost) checkLayerHooks(LayerHookStage::HostedGame);
  return LoadProgress::done();
}

void PlayState::onImportResult(uint32_t uCreationId, const Uuid& shape, uint8_t uCode) {
  // 1 and 2: the creation was built; 2 could not stand on the lift, and the player's mode tool
  // takes it into the hands to be placed. 5 names the shape that failed.
  static constexpr const char* s_texts[] = {"Unknown",
                                            "OK",
                                            "InvalidPlacement",
                                            "#{ALERT_INVALID_JSON}",
                                            "#{ALERT_FAILED_TO_PARSE_JSON}",
                                            "#{ALERT_NON_EXISTING_SHAPE}",
                                            "#{ALERT_EMPTY_RIGID_BODY}",
                                            "#{ALERT_INVALID_JOINT_POSITIONS}",
                                            "#{ALERT_JOINT_CONNECTION_ERROR}",
                                            "#{ALERT_CONTROLLER_CONNECTION_ERROR}",
                                            "#{ALERT_INSUFFICIENT_MATERIALS}"};
  // Code 2 is handed to the player before the common return, so neither 1 nor 2 shows an alert.
  // Other codes index the table: 9 gives the controller connection text and 10 the missing
  // materials. A code of 11 or more is logged but has no text to show.
  if (uCode == 2 && g_rigworkMyPlayer != nullptr)
    g_rigworkMyPlayer->takeImportedCreation(int32_t(uCreationId));
  if (uCode == 1 || uCode == 2 || g_rigworkInGameGuiManager == nullptr) return;
  RW_LOG_ERROR("The host refused the creation import (result ", int(uCode), ")");
  if (uCode == 5)
    g_rigworkInGameGuiManager->displayAlertText(
        "#{ALERT_FAILED_TO_BUILD_SHAPE} (ID: " + shape.toString() + ")", 4.0f);
  else if (uCode < std::size(s_texts))
    g_rigworkInGameGuiManager->displayAlertText(s_texts[uCode], 4.0f);
}

void PlayState::startNetworkClient(NetTransport& transport, bool bHost) {
  const GameStartupParams& params = *m_pGameStartupParams;
  info("Initializing NetworkClient...");
  // A client must arrive with the mode Error, because step 11 takes over the host's game info on
  // that condition. With any other mode the step would be skipped and the game would run on the
  // local parameters.
  if (!(bHost || params.m_gameInfo.m_eGameMode == EGameMode::Error))
    RW_ASSERT_TEXT("m_pGameStartupParams->m_bListenServer || m_pGameStartupParams->m_gameInfo.m_eGameMode == "
                   "EGameMode::Error");
  // The callback is set before the client exists and starts, so that status changes during the
  // start are not lost. m_pStatusTransport remembers where it was set, so releaseStatusCallback
  // can take it back even after the choice of transport has changed.
  transport.setStatusCallback(
      [this](const NetConnectionStatusChanged& c) { onSteamNetConnectionStatusChanged(c); });
  m_pStatusTransport = &transport;
  m_pNetworkClient = std::make_shared<SteamNetworkClient>(transport, platformUser());
  m_pNetworkClient->start(bHost);
  if (NetObjReceiver* pReceiver = m_pNetworkClient->getNetObjReceiver())
    pReceiver->setHandler(&clientObjectHandler());
  // Another machine's records (effects, sounds, melee, paint, alerts) reach this machine's receivers
  // at the game's next update, with its own.
  m_pNetworkClient->m_onTypedMessage = [](BitStream& stream) {
    // The client is created before the game instance and its GUI, so these callbacks look their
    // target up at the time of the call and drop the message when it is not there. Capturing a
    // manager's pointer here would bind one that does not exist yet or has since gone.
    if (g_rigworkMessageManager != nullptr) g_rigworkMessageManager->receive(stream);
  };
  // The host's audio clock: this machine's synchronised sounds place their timelines against it.
  // A value that is no finite time leaves the clock as it runs.
  m_pNetworkClient->m_onAudioParameter = [](float fClock) {
    if (g_rigworkAudioManager != nullptr && std::isfinite(fClock))
      g_rigworkAudioManager->setPendingClock(fClock);
  };
  m_pNetworkClient->m_getGameTick = [this] {
    // The tick reads as 0 until step 6 has made the game instance.
    return m_pGameInstance ? m_pGameInstance->getTicks().m_uTick : 0u;
  };
  // The host's blueprint text for the lift window's save, and its answer to an import.
  m_pNetworkClient->m_onExportedBlueprint = [](const std::string& sText) {
    if (g_rigworkInGameGuiManager != nullptr)
      g_rigworkInGameGuiManager->getLiftGui().onBlueprintReceived(sText);
  };
  m_pNetworkClient->m_onServerMessage = &showServerMessage;
  // The host's HUD texts (19: "the inventory is full", a shape the host does not know).
  m_pNetworkClient->m_onHudText = [](const std::string& sText) {
    if (g_rigworkInGameGuiManager != nullptr)
      g_rigworkInGameGuiManager->displayAlertText(sText, kHostAlertSeconds);
  };
  // A connection that failed without a status change (a receive or the passphrase's send failed)
  // still tells the player why the game ends.
  m_pNetworkClient->m_onConnectionLost = [this](const std::string& sText) {
    // As in the status handler, the first reason is kept and a host records none. The text is
    // stored here and shown later by reportClosedConnection, once the client is seen as
    // disconnected.
    if (!m_pListenServer && m_sClosedReason.empty()) m_sClosedReason = sText;
  };
  m_pNetworkClient->m_onImportResult = &PlayState::onImportResult;
}

bool PlayState::startHostedServer(GameInstance& game) {
  GameStartupParams& params = *m_pGameStartupParams;
  info("Starting server...");
  if (!m_pListenServer->start(params.m_sSavePath, params.m_gameInfo, m_listenOptions)) return false;
  // Set straight after the successful start, so that later load passes skip step 8. If the start
  // fails, the flag stays false and load reports the failure.
  m_bServerStarted = true;
  done("Server started");
  // The comparison decides which line is logged and nothing else: a host with a different checksum
  // still starts.
  done(m_pListenServer->getContentChecksum() == kExpectedContentChecksum ? "Game files are not modified"
                                                                         : "Game files are modified");
  SteamNetworkServer& server = *m_pListenServer->getNetworkServer();
  // The router and the game services are owned here, while the server and its client communication
  // receive raw pointers to them. stop therefore takes both pointers back before it destroys the
  // two objects.
  m_pRequestRouter = std::make_unique<RequestRouter>(*server.getClientCommunication());
  m_pRequestRouter->setSendInterface(server.getSendInterface());
  server.setRequestHandler(m_pRequestRouter.get());
  m_pHostGameServices =
      std::make_unique<HostGameServices>(*server.getClientCommunication(), params.m_gameInfo.m_eGameMode);
  server.getClientCommunication()->setGameServices(m_pHostGameServices.get());
  // The worlds the game script makes find their stored objects through the save from the
  // start, so the save's operations are in place before any world exists.
  if (game.getWorldManager())
    game.getWorldManager()->setDatabaseRequests(m_pListenServer->getAreaLoadOperations());
  // Every connected user's character keeps the cells around it loaded.
  game.setPlayerUsers([this] {
    // The list is built afresh on each call, so joins and leaves show without any notification,
    // and it is empty when there is no server. The callable captures this and must not be called
    // after the state is gone.
    std::vector<uint64_t> vecUsers;
    SteamNetworkServer* pServer = m_pListenServer ? m_pListenServer->getNetworkServer() : nullptr;
    if (pServer != nullptr)
      for (const auto& entry : pServer->getClientCommunication()->getClients())
        vecUsers.push_back(entry.first);
    return vecUsers;
  });
  return true;
}

void PlayState::sendJoinRequest(SteamNetworkClient& client) {
  info("Joining game...");
  // The user's look from their save, repaired against the catalogue and their unlocks, goes with
  // the request.
  CharacterCustomization look;
  // The saved look is repaired into a second object, and that one is sent. Without the
  // customization manager the saved look goes out as it was read.
  const CharacterCustomization saved = CharacterCustomization::loadFromUserSave();
  if (g_rigworkCharacterCustomizationManager)
    g_rigworkCharacterCustomizationManager->copyCustomization(look, saved, true);
  else
    look = saved;
  BitStream lookStream;
  look.serialize(lookStream);
  const std::vector<uint8_t> vecLook(lookStream.GetData(),
                                     lookStream.GetData() + lookStream.GetNumberOfBytesUsed());
  // The player is known to the others by the user's own name on the platform.
  std::string sName = m_sPlayerName;
  // A name set on this state wins over the platform's persona name, and the default name is used
  // when the Steam API is not there.
  if (sName.empty())
    sName =
        g_rigworkSteamApi != nullptr ? g_rigworkSteamApi->getPersonaName() : SteamApi::kDefaultPersonaName;
  client.sendJoinRequest(sName, vecLook);
  // Step 16 has to have reached stage 2 before the request goes out. Stage 3 then lasts until step
  // 22 sees the join accepted.
  RW_ASSERT(m_connectionTimeoutIndex == 2);
  m_connectionTimer.start();
  m_connectionTimeoutIndex = 3;
}

LoadProgress PlayState::loadManagersAndContent() {
  // Runs again on every load pass after the checksums are accepted, including the passes that wait
  // for the join, so each step has to be cheap once it is finished. The order is that of the
  // dependencies: content and managers, then the initialization data, the world, the game script
  // and the GUI.
  GameStartupParams& params = *m_pGameStartupParams;
  const bool bHost = params.m_bListenServer;
  GameInstance& game = *m_pGameInstance;
  // 15.
  if (LoadProgress p = game.installContent(); p.eStatus != LoadProgress::Done) return inBand(p, 0.37f, 0.38f);
  if (LoadProgress p = game.initEffectManagers(); p.eStatus != LoadProgress::Done)
    return inBand(p, 0.38f, 0.39f);
  // Some steps answer with a bool instead of a progress: true means that this pass did the work
  // and should give up the frame, false that nothing is left to do and the next step may follow.
  if (game.createPictureExporter()) return LoadProgress::inProgress(0.40f);
  if (game.loadCharacterSets()) return LoadProgress::inProgress(0.415f);
  if (game.loadHarvestableDefinitions()) return LoadProgress::inProgress(0.425f);
  if (LoadProgress p = game.initToolSets(); p.eStatus != LoadProgress::Done) return inBand(p, 0.44f, 0.45f);
  if (LoadProgress p = game.initShapeSets(); p.eStatus != LoadProgress::Done) return inBand(p, 0.46f, 0.47f);
  if (LoadProgress p = game.initProjectileSystem(); p.eStatus != LoadProgress::Done)
    return inBand(p, 0.48f, 0.49f);
  if (LoadProgress p = game.initMeleeManager(); p.eStatus != LoadProgress::Done)
    return inBand(p, 0.50f, 0.51f);
  if (game.loadScriptableObjectDefinitions()) return LoadProgress::inProgress(0.515f);
  // 16.
  if (m_connectionTimeoutIndex == 1) {
    info("Receiving initialization data...");
    // The move from stage 1 to 2 makes this run once, and from here the wait for the data is
    // timed. Host and client both pass through it.
    m_connectionTimer.start();
    m_connectionTimeoutIndex = 2;
  }
  const GameInfo& gameInfo = game.getGameInfo();
  // The keys from the game info are waited for one after the other, scripts first and then generic
  // data. A manager that does not exist counts like missing data, so the pass ends here and the
  // world is not built from an incomplete set. An empty list passes at once.
  for (const BlobDataKey& key : gameInfo.m_initializationScriptDataKeys)
    if (!game.getScriptDataManager() || !game.getScriptDataManager()->hasData(key))
      return LoadProgress::inProgress(0.52f + 0.01f * 0.5f);
  for (const BlobDataKey& key : gameInfo.m_initializationGenericDataKeys)
    if (!game.getGenericDataManager() || !game.getGenericDataManager()->hasData(key))
      return LoadProgress::inProgress(0.53f);
  // The test for a running timer makes this happen once, although the index stays at 2. It has to
  // stay there, because sendJoinRequest asserts that value.
  if (m_connectionTimeoutIndex == 2 && m_connectionTimer.isRunning()) {
    m_connectionTimer.stop();
    game.logInitializationData();
  }
  // 17.
  if (LoadProgress p = game.initWorld(); p.eStatus != LoadProgress::Done) return inBand(p, 0.53f, 0.64f);
  if (LoadProgress p = game.initVoxelTerrain(); p.eStatus != LoadProgress::Done)
    return LoadProgress::inProgress(0.65f);
  if (LoadProgress p = game.initGameScript(); p.eStatus != LoadProgress::Done) return inBand(p, 0.65f, 0.67f);
  // 18.
  if (bHost && game.getWorldManager())
    game.getWorldManager()->setDatabaseRequests(m_pListenServer->getAreaLoadOperations());
  // 19.
  if (!m_bGuiCreated) {
    // The flag is set before the work and the pass ends afterwards, so the layouts are built once
    // per session and the loading screen gets a frame after this long step. It is set even when
    // there is no GUI manager.
    m_bGuiCreated = true;
    if (InGameGuiManager* pGuis = game.getInGameGuiManager())
      pGuis->initialize(game.getGameInfo().m_eGameMode);
    done("Gui layouts initialized");
    return LoadProgress::inProgress(0.80f);
  }
  // 20. The players received so far: on the host the saved ones, so that a returning user's join
  // finds its player (its place and inventory) rather than making a new one.
  if (game.getPlayerManager()) game.getPlayerManager()->receivePlayerData();
  if (bHost && !m_bSaved) {
    // Later passes come through here again while the join and the local player are pending, and
    // the flag keeps them from forcing another save.
    m_bSaved = true;
    m_pListenServer->forceSave();
  }
  return LoadProgress::done();
}

// ---- start and stop ------------------------------------------------------------------------

void PlayState::start() {
  // canHideLoadingScreen measures from this moment, so the time spent in load does not count
  // towards its limits.
  m_startTime = m_calendarNow();
  m_requestedState = GameStateType::Null;
  if (m_pGameInstance) m_pGameInstance->start();
}

// Also called by LoadState::update on a load that failed halfway, so any of the members may still
// be null here.
void PlayState::stop() {
  m_requestedState = GameStateType::Null;
  m_connectionTimer.stop();
  m_connectionTimeoutIndex = 0;
  // A server without an open database has nothing to write to, for example when the load failed
  // before the save was opened. The save has to come before cleanupGameObjects, while the objects
  // it describes still exist.
  const bool bSaveOpen = m_pListenServer && m_pListenServer->getDatabaseManager() &&
                         m_pListenServer->getDatabaseManager()->getDatabase();
  if (bSaveOpen) {
    info("Forcing a save");
    m_pListenServer->forceSave();
  }
  // The game goes in two parts: its objects now, while client and server are still there, and the
  // instance itself after both are gone.
  if (m_pGameInstance) m_pGameInstance->cleanupGameObjects();
  if (m_pNetworkClient) {
    info("Cleaning up NetworkClient");
    m_pNetworkClient->disconnect(true);
    m_pNetworkClient.reset();
  }
  if (m_pListenServer) {
    info("Cleaning up ListenServer");
    if (SteamNetworkServer* pServer = m_pListenServer->getNetworkServer()) {
      // The server holds raw pointers to the router and the services, which are destroyed further
      // down. Clearing them first means that nothing handled during shutdown can reach a destroyed
      // object.
      pServer->setRequestHandler(nullptr);
      pServer->getClientCommunication()->setGameServices(nullptr);
    }
    m_pListenServer->shutdown();
    m_pListenServer.reset();
  }
  m_pRequestRouter.reset();
  m_pHostGameServices.reset();
  if (m_pGameInstance) {
    m_pGameInstance->cleanup();
    m_pGameInstance.reset();
  }
  // Every caller stops a state before the next one loads: the next may hand its own callback to
  // the same transport.
  releaseStatusCallback();
  // A transport of our own is dropped and built again by the next transport call. One given from
  // outside belongs to its giver and stays.
  if (m_pTransport == nullptr) {
    m_pOwnTransport.reset();
    m_pOwnUser.reset();
  }
  // With these flags back at their start values the same object can load another session. A flag
  // left true would make the next load skip that step.
  m_bServerStarted = false;
  m_bContentDownloaded = false;
  m_bGuiCreated = false;
  m_bSaved = false;
  m_sClosedReason.clear();
  m_bClosedReported = false;
  if (m_pFileCache) m_pFileCache->clear();
}

// ---- the frame -----------------------------------------------------------------------------

void PlayState::reportClosedConnection() {
  // update calls this on every frame while the client is disconnected, so the flag limits it to
  // one pop-up per session. Without a recorded reason, as on a host, nothing is shown.
  if (m_bClosedReported || m_sClosedReason.empty()) return;
  m_bClosedReported = true;
  RW_LOG_ERROR("The connection to the host closed: ", m_sClosedReason);
  if (g_rigworkPopUpManager != nullptr)
    g_rigworkPopUpManager->postMessage(PopUpId::kConnectionLost, m_sClosedReason, false, nullptr);
}

bool PlayState::isMenuScreen() {
  return g_rigworkInGameGuiManager != nullptr && g_rigworkInGameGuiManager->getPauseMenu().isOpen();
}

// Tells whether game time stands still while the pause menu is open. That takes a hosted Challenge
// game, an open menu with no exit deadline running, and no connected user besides the host. With
// just the host connected the game is held; as soon as a second user is listed it runs on behind
// the menu.
bool PlayState::isHeldByPauseMenu() const {
  if (!m_pListenServer || !m_pGameInstance || g_rigworkInGameGuiManager == nullptr) return false;
  if (m_pGameInstance->getGameInfo().m_eGameMode != EGameMode::Challenge) return false;
  const InGameMainMenu2& pause = g_rigworkInGameGuiManager->getPauseMenu();
  if (!pause.isOpen() || pause.getExitDeadline() != InGameMainMenu2::kNoDeadline) return false;
  const SteamNetworkServer* pServer = m_pListenServer->getNetworkServer();
  if (pServer == nullptr) return true;
  const uint64_t uHost = pServer->getLocalUserId();
  for (const auto& entry : pServer->getClientCommunication()->getClients())
    if (entry.first != uHost) return false;
  return true;
}

void PlayState::update(float fDt) {
  if (m_pNetworkClient &&
      m_pNetworkClient->getConnectionState() == NetworkClient::ConnectionState_Disconnected) {
    // The menu is requested, but the frame goes on below, since the game instance stays until
    // stop.
    reportClosedConnection();
    requestMenu();
  }
  if (!m_pGameInstance) return;
  if (NetTransport* pTransport = transport()) pTransport->runCallbacks();
  GameInstance& game = *m_pGameInstance;
  GameInstance::Ticks& ticks = game.getTicks();
  // While the game is held, the tick clock is fed zero seconds. game.update further down still
  // gets the real frame time, so what depends on frames rather than ticks keeps moving.
  GameInstance::accumulateTicks(ticks, isHeldByPauseMenu() ? 0.0f : fDt);
  // The tick state goes into the globals before any of the work below, so code that reads the
  // globals sees this frame's values.
  g_uPrevTickCount = ticks.m_uPrevTickCount;
  setFrameCounter(g_uTickCount, ticks.m_uTickCount);
  setFrameCounter(g_uCurrentTick, ticks.m_uTick);
  g_fTickRemainder = ticks.m_fTickTime;
  setFrameCounter(g_uSyncedTicks, 0);
  // The local player's input of this frame, as the game's update left it.
  uint8_t arrInput[4] = {0, 0, 0, 0};
  // The lambda returns a reference to the local array, which lives until update ends. The input is
  // encoded when the lambda is called, after game.update in both branches, so what is sent belongs
  // to this frame. Without a local player the four bytes stay zero.
  auto localInput = [&game, &arrInput]() -> const uint8_t(&)[4] {
    if (const MyPlayer* pPlayer = game.getLocalPlayer()) {
      const MyPlayer::InputRecord& input = pPlayer->getInputRecord();
      encodePlayerInput(input.uFlags, input.fMoveAngle, input.fYaw, input.fPitch, arrInput);
    }
    return arrInput;
  };
  if (ticks.m_uTickCount > 0 && m_pListenServer) {
    // On the host the server reads first, so the players' messages, finished database loads and
    // pending imports are in place when the game advances. Its own client receives last, after the
    // update, and so sees what the server side produced in this frame.
    if (SteamNetworkServer* pServer = m_pListenServer->getNetworkServer()) pServer->receive();
    if (DatabaseManager* pDatabase = m_pListenServer->getDatabaseManager()) pDatabase->handleLoadResults();
    if (SteamNetworkServer* pServer = m_pListenServer->getNetworkServer())
      if (CreationImportExportManager* pImports =
              CreationImportExportManager::of(*pServer->getClientCommunication()))
        pImports->update();
    // The services get the new tick before game.update, so that requests handled during the update
    // are not dated one frame back.
    if (m_pHostGameServices) m_pHostGameServices->setGameTick(ticks.m_uTick);
    if (SteamNetworkServer* pServer = m_pListenServer->getNetworkServer()) {
      std::vector<uint64_t> vecUsers;
      for (const auto& entry : pServer->getClientCommunication()->getClients())
        vecUsers.push_back(entry.first);
      game.loadCellsAroundCharacters(vecUsers);
    }
    game.update(fDt);
    if (m_pNetworkClient) m_pNetworkClient->sendPlayerInput(ticks.m_uTick, localInput(), true);
    if (!receiveFromServer(false)) requestMenu();
  } else if (ticks.m_uTickCount > 0) {
    // A pure client receives before it updates, so the game advances on the newest data from the
    // host. A failed receive asks for the menu but does not cut the frame short.
    if (!receiveFromServer(false)) requestMenu();
    // The receiver is handed the current tick less this frame's count: at tick 100 with three
    // ticks due it works against 97.
    NetObjReceiver* pReceiver = m_pNetworkClient ? m_pNetworkClient->getNetObjReceiver() : nullptr;
    if (pReceiver == nullptr) {
      RW_ASSERT_TEXT("m_pNetObjReceiver");
    } else {
      // The objects' buffered tick data, against the frame's first tick.
      pReceiver->processLowPriority(ticks.m_uTick - ticks.m_uTickCount);
    }
    game.update(fDt);
    if (m_pNetworkClient && m_pNetworkClient->getConnectionState() == NetworkClient::ConnectionState_Playing)
      m_pNetworkClient->sendPlayerInput(ticks.m_uTick, localInput(), false);
  } else {
    // No full tick fell into this frame, so nothing is received from the network or sent; the game
    // still gets its frame time for whatever moves between ticks.
    game.update(fDt);
  }
}

void PlayState::frameUpdate(float fDt) {
  const uint32_t uMode = m_pGameStartupParams != nullptr ? m_pGameStartupParams->m_gameInfo.m_eGameMode : 1u;
  if (g_rigworkGameSettings != nullptr)
    m_frameSettings.m_fFarPlane = g_rigworkGameSettings->getDrawDistance(int(uMode));
  if (m_pGameInstance) m_pGameInstance->frameUpdate(fDt);
  // The first-person scene (the local player's hands) is drawn while there is a local player.
  m_frameSettings.m_arrFlags[1] = g_rigworkMyPlayer != nullptr;
  if (const GameScript* pScript = m_pGameInstance ? m_pGameInstance->getGameScript() : nullptr) {
    pScript->applyRenderSettings(m_frameSettings);
  } else {
    // Without a game the renderer draws with its own defaults.
    const FrameSettings defaults;
    // Entries 2 to 13 are restored and the others are left alone. m_frameSettings lives on between
    // frames, so without this the renderer would keep the values the last game script applied.
    std::copy(defaults.m_arrValues1.begin() + 2, defaults.m_arrValues1.begin() + 14,
              m_frameSettings.m_arrValues1.begin() + 2);
    m_frameSettings.m_environment.m_bCustomFog = false;
    m_frameSettings.m_bFlag0 = false;
    m_frameSettings.m_bFlag1 = false;
    m_frameSettings.m_fLastValue = 0.5f;
  }
}

void PlayState::createGui() {
  if (InGameGuiManager* pGuis = m_pGameInstance ? m_pGameInstance->getInGameGuiManager() : nullptr)
    pGuis->reinitializeGuis();
}

void PlayState::destroyGui() {
  if (InGameGuiManager* pGuis = m_pGameInstance ? m_pGameInstance->getInGameGuiManager() : nullptr)
    pGuis->shutdownGuis();
}

void PlayState::startWorldTasks() {
  if (m_pGameInstance && g_rigworkTaskManager != nullptr)
    m_pGameInstance->startWorldTasks(*g_rigworkTaskManager);
}

void PlayState::startGameTask() {
  // The task manager is given a raw pointer, so the game instance has to stay alive until that
  // work has finished.
  if (m_pGameInstance && g_rigworkTaskManager != nullptr)
    g_rigworkTaskManager->runInCollection(m_pGameInstance.get());
}

void PlayState::postRender(float fDt) {
  if (!m_pGameInstance) return;
  m_pGameInstance->tick(fDt);
  const GameInstance::Ticks& ticks = m_pGameInstance->getTicks();
  // What follows belongs to ticks: a frame without one sends no requests and writes nothing.
  // Requests queued in such a frame wait for the next one that has a tick.
  if (ticks.m_uTickCount == 0) return;
  if (m_pNetworkClient && m_pGameInstance->getRequestQueues())
    m_pGameInstance->getRequestQueues()->flush(*m_pNetworkClient);
  if (m_pListenServer) {
    // The changes are collected under this tick before the server's own tick runs, and only while
    // a database is open.
    if (DatabaseManager* pDatabase = m_pListenServer->getDatabaseManager())
      if (pDatabase->getDatabase()) pDatabase->collectUpdates(ticks.m_uTick, false);
    m_pListenServer->tick(ticks.m_uTick);
  }
}

void PlayState::prepareLoad() {
  // requestLoad calls this before the first load pass. The loading phase and the stop on new
  // impostors are set here and again in step 1 of load; onLoadingScreenHidden reverses both.
  if (g_rigworkRenderStateManager != nullptr) g_rigworkRenderStateManager->setLoadingScreenFlag(false);
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->m_bLoadingPhase = true;
  if (g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->getImpostorManager().m_bProcessNewImpostors = false;
}

bool PlayState::canHideLoadingScreen(LoadingScreen& /*loadingScreen*/) {
  if (!m_pGameInstance) return false;
  const GameInstance::Ticks& ticks = m_pGameInstance->getTicks();
  // The subtraction is unsigned, so a current tick below the start tick would wrap to about four
  // billion and pass the test for 40 ticks at once. Such a case counts as 0 ticks.
  const uint32_t uTicks = ticks.m_uTick > ticks.m_uStartTick ? ticks.m_uTick - ticks.m_uStartTick : 0;
  const int64_t iNow = m_calendarNow();
  // Calendar time can be set back while the game runs, and a clock behind the start time counts as
  // 0 seconds.
  const int64_t iSeconds = iNow > m_startTime ? iNow - m_startTime : 0;
  const ClientWorld* pWorld = m_pGameInstance->getClientWorld();
  const bool bWorldReady = pWorld != nullptr && pWorld->getVisibleWorldId() != ClientWorld::kNoWorld;
  const int32_t iStreaming =
      g_rigworkResourceManager != nullptr ? g_rigworkResourceManager->getStreamingState() : -1;
  const bool bIdle = iStreaming == 0 || iStreaming == 4;
  // The renderer's flag may be raised on an earlier frame than the screen is hidden: it needs
  // neither the ticks nor a visible world.
  if (bIdle && iSeconds > 1 && g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->setLoadingScreenFlag(true);
  // The seconds are whole, so this means at least 6 seconds and 41 ticks. From then on, resources
  // still streaming no longer hold the screen up, but a visible world is still required. Before
  // that, the last line also wants idle streaming and at least 2 seconds. Without a resource
  // manager the state is -1, which is not idle, so the longer limit applies.
  if (iSeconds > 5 && uTicks > 40) return bWorldReady;
  return bWorldReady && bIdle && uTicks > 40 && iSeconds > 1;
}

void PlayState::onLoadingScreenHidden() {
  if (g_rigworkRenderStateManager != nullptr) g_rigworkRenderStateManager->setLoadingScreenFlag(true);
  if (g_rigworkResourceManager != nullptr) g_rigworkResourceManager->m_bLoadingPhase = false;
  if (g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->getImpostorManager().m_bProcessNewImpostors = true;
  // The script hears of it last, when the renderer and the resources are already back in their
  // normal mode.
  if (m_pGameInstance && m_pGameInstance->getGameScript())
    m_pGameInstance->getGameScript()->onLoadingScreenLifted();
}

Mat4 PlayState::getViewMatrix() {
  MyPlayer* pPlayer = m_pGameInstance ? m_pGameInstance->getLocalPlayer() : nullptr;
  return pPlayer != nullptr ? pPlayer->getViewMatrix() : Mat4::identity;
}

Mat4 PlayState::getProjectionMatrix() {
  MyPlayer* pPlayer = m_pGameInstance ? m_pGameInstance->getLocalPlayer() : nullptr;
  // Without a local player the view keeps a usable angle: no angle at all makes no perspective.
  const float fFov = pPlayer != nullptr ? pPlayer->getFieldOfView() : 60.0f;
  // The far plane comes from the draw distance of the game mode, as in frameUpdate. A change to
  // one of the two places has to be made in the other as well, or the projection and the frame
  // settings disagree.
  const uint32_t uMode = m_pGameStartupParams != nullptr ? m_pGameStartupParams->m_gameInfo.m_eGameMode : 1u;
  const float fFar =
      g_rigworkGameSettings != nullptr ? g_rigworkGameSettings->getDrawDistance(int(uMode)) : 1000.0f;
  // A player's angle the projection refuses falls back to the 16:9 view of 60 degrees.
  Mat4 projection = Mat4::perspectiveFov(60.0f, 16.0f, 9.0f, fFar, RenderStateManager::kNearPlane);
  if (g_rigworkRenderStateManager != nullptr)
    g_rigworkRenderStateManager->buildProjection(projection, fFov, fFar);
  return projection;
}

// ---- input ---------------------------------------------------------------------------------

namespace {
InGameGuiManager* guis(const std::shared_ptr<GameInstance>& pGame) {
  return pGame ? pGame->getInGameGuiManager() : nullptr;
}
// While the loading screen is up, what no GUI takes goes nowhere: the player acts on a world it
// cannot see yet.
bool loadingScreenShown() {
  const LoadingScreen* pScreen = g_rigwork != nullptr ? g_rigwork->getLoadingScreen() : nullptr;
  return pScreen != nullptr && pScreen->isShown();
}
} // namespace

// Returns true when something took the event. The exclusive window comes first, then the key
// bindings, then the player. Bindings are tried just when no exclusive window is open, so a key
// typed into a window does not set off a shortcut, but one that the window refuses still reaches
// the player.
bool PlayState::onKeyPressed(const InputEvent& event) {
  InGameGuiManager* pGuis = guis(m_pGameInstance);
  if (pGuis != nullptr && pGuis->getExclusiveGui() != nullptr) {
    GuiBase* pGui = pGuis->getExclusiveGui();
    // Ctrl+F, and only Ctrl: the window's search field.
    if (pGui->hasSearchField() && event.eKind == InputEventKind::Key && event.key.iVirtualKey == 'F' &&
        event.key.iModifiers == InputModifier::Control) {
      pGui->focusSearchField();
      return true;
    }
    if (pGui->onKeyEvent(event)) {
      // A window that closed gives up its slot; one that switched to another window has already
      // handed the slot to that one.
      if (!pGui->isActive() && pGuis->getExclusiveGui() == pGui) pGuis->setExclusiveGui(nullptr);
      return true;
    }
  } else if (pGuis != nullptr && g_rigworkKeyBindings != nullptr && event.eKind == InputEventKind::Key &&
             pGuis->handleAction(
                 g_rigworkKeyBindings->getKeyAction(event.key.iVirtualKey, event.key.iModifiers))) {
    return true;
  }
  if (loadingScreenShown()) return false;
  MyPlayer* pPlayer = m_pGameInstance ? m_pGameInstance->getLocalPlayer() : nullptr;
  return pPlayer != nullptr && pPlayer->onKeyPressed(event);
}

// Releases are not looked up in the key bindings. One that the window does not take goes on to the
// player, who may have seen the press before the window opened and would otherwise keep the key
// held.
bool PlayState::onKeyReleased(const InputEvent& event) {
  InGameGuiManager* pGuis = guis(m_pGameInstance);
  if (pGuis != nullptr && pGuis->getExclusiveGui() != nullptr &&
      pGuis->getExclusiveGui()->onKeyReleased(event))
    return true;
  if (loadingScreenShown()) return false;
  MyPlayer* pPlayer = m_pGameInstance ? m_pGameInstance->getLocalPlayer() : nullptr;
  return pPlayer != nullptr && pPlayer->onKeyReleased(event);
}

// Unlike keys, a mouse button that the exclusive window refuses is still tried against the
// bindings, and after them goes to the player.
bool PlayState::onMousePressed(const InputEvent& event) {
  InGameGuiManager* pGuis = guis(m_pGameInstance);
  if (pGuis != nullptr && pGuis->getExclusiveGui() != nullptr) {
    GuiBase* pGui = pGuis->getExclusiveGui();
    if (pGui->onMouseButtonPressed(event)) {
      // The slot is cleared if this window closed itself and still holds it. If the click opened
      // another window, the slot already belongs to that one and clearing it would close the way
      // to the new window.
      if (!pGui->isActive() && pGuis->getExclusiveGui() == pGui) pGuis->setExclusiveGui(nullptr);
      return true;
    }
  }
  if (pGuis != nullptr && g_rigworkKeyBindings != nullptr &&
      pGuis->handleAction(
          g_rigworkKeyBindings->getMouseButtonAction(event.button.iButton, event.button.iModifiers)))
    return true;
  if (loadingScreenShown()) return false;
  MyPlayer* pPlayer = m_pGameInstance ? m_pGameInstance->getLocalPlayer() : nullptr;
  return pPlayer != nullptr && pPlayer->onMousePressed(event);
}

bool PlayState::onMouseReleased(const InputEvent& event) {
  InGameGuiManager* pGuis = guis(m_pGameInstance);
  if (pGuis != nullptr && pGuis->getExclusiveGui() != nullptr) {
    GuiBase* pGui = pGuis->getExclusiveGui();
    // A window can also close on the release of a button, so the slot is given up here in the same
    // way as on a press.
    if (pGui->onMouseButtonReleased(event)) {
      if (!pGui->isActive() && pGuis->getExclusiveGui() == pGui) pGuis->setExclusiveGui(nullptr);
      return true;
    }
  }
  if (loadingScreenShown()) return false;
  MyPlayer* pPlayer = m_pGameInstance ? m_pGameInstance->getLocalPlayer() : nullptr;
  return pPlayer != nullptr && pPlayer->onMouseReleased(event);
}

bool PlayState::onMouseWheel(const InputEvent& event) {
  InGameGuiManager* pGuis = guis(m_pGameInstance);
  if (pGuis != nullptr && pGuis->getExclusiveGui() != nullptr) {
    GuiBase* pGui = pGuis->getExclusiveGui();
    if (pGui->onMouseWheel(event)) {
      if (!pGui->isActive() && pGuis->getExclusiveGui() == pGui) pGuis->setExclusiveGui(nullptr);
      return true;
    }
  }
  // The bindings see just the direction: deltas of 120 and 360 both become 1, so a fast turn
  // counts as one action per event. The player receives the event with its full delta.
  const int iDirection = event.wheel.iDelta > 0 ? 1 : event.wheel.iDelta < 0 ? -1 : 0;
  if (pGuis != nullptr && g_rigworkKeyBindings != nullptr &&
      pGuis->handleAction(g_rigworkKeyBindings->getScrollAction(iDirection, event.wheel.iModifiers)))
    return true;
  if (loadingScreenShown()) return false;
  MyPlayer* pPlayer = m_pGameInstance ? m_pGameInstance->getLocalPlayer() : nullptr;
  return pPlayer != nullptr && pPlayer->onMouseWheel(event);
}

// Movement has no bindings, and a window is not expected to close on it, so the slot is left
// alone. A move that the window does not take turns to the player once the loading screen is gone.
bool PlayState::onMouseMoved(const InputEvent& event) {
  InGameGuiManager* pGuis = guis(m_pGameInstance);
  if (pGuis != nullptr && pGuis->getExclusiveGui() != nullptr && pGuis->getExclusiveGui()->onMouseMove(event))
    return true;
  if (loadingScreenShown()) return false;
  MyPlayer* pPlayer = m_pGameInstance ? m_pGameInstance->getLocalPlayer() : nullptr;
  return pPlayer != nullptr && pPlayer->onMouseMoved(event);
}
