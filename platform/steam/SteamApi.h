#pragma once
// Start-up, per-frame callbacks and shutdown of the platform services (user, friends and rich
// presence, networking sockets, the workshop's content service). One instance, g_rigworkSteamApi, owned by
// the program entry.
//
// The user's identity key lives in the user directory ("identity.key"), the friends and presence
// files beside it (SteamFriends); the player's name is the "PlayerName" setting. The workshop's
// content service (SteamUgc) runs over the folders the game names (startUgc).
//
// Main thread only: init before anything asks for the user id, runCallbacks once a frame,
// shutdown before the settings go away.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/steam/SteamOverlay.h"

class GameSettings;
class SteamFriends;
class SteamIdentity;
class SteamSockets;
class SteamUgc;

class SteamApi {
public:
  // Used when the settings name nobody.
  static constexpr const char* kDefaultPersonaName = "Wrencher";

  SteamApi();
  ~SteamApi();
  SteamApi(const SteamApi&) = delete;
  SteamApi& operator=(const SteamApi&) = delete;

  // sUserDirectory holds the identity key and the local state; pSettings may be null (no name).
  // False, after an error line, when the identity cannot be loaded or created.
  bool init(const std::string& sUserDirectory, const GameSettings* pSettings);
  bool isInitialized() const { return m_pSockets != nullptr; }
  // Whether a user is logged on: an identity is loaded.
  bool isLoggedOn() const { return isInitialized(); }
  void runCallbacks();
  // Receives the services' own messages (severity 0) and warnings (1): a damaged friends or
  // presence file, say. Install before init to hear about start-up.
  using WarningMessageHook = std::function<void(int iSeverity, const char* szText)>;
  void setWarningMessageHook(WarningMessageHook hook) { m_warningHook = std::move(hook); }
  // Clears the published presence, closes every connection and forgets the identity.
  void shutdown();

  // The relay network's ping data, refreshed when older than the given age. This layer connects
  // peers directly and measures nothing ahead, so its data is always current: true.
  bool checkPingDataUpToDate(float fMaxAgeSeconds);
  // The age the last check asked for; 0 before any.
  float getLastPingDataMaxAge() const { return m_fLastPingDataMaxAge; }

  uint64_t getSteamId() const;
  std::string getPersonaName() const;
  // The settings the player's name is read from ("PlayerName"), when they come to exist after
  // init (the game's own settings); null forgets them.
  void setSettings(const GameSettings* pSettings) { m_pSettings = pSettings; }

  // Null before init and after shutdown.
  SteamFriends* getFriends() { return m_pFriends.get(); }
  SteamSockets* getSockets() { return m_pSockets.get(); }
  // The workshop's content service over the player's folders (the published items' folder and the
  // install root), pumped by runCallbacks; started again when the folders change. Null before
  // init and after shutdown.
  SteamUgc* startUgc(const std::string& sPublishedFolder, const std::string& sInstallRoot);
  SteamUgc* getUgc() { return m_pUgc.get(); }

  // The friends overlay. The game's drawing of it; null forgets it (the view must outlive its
  // registration).
  void setOverlayView(SteamOverlayView* pView) { m_pOverlayView = pView; }
  SteamOverlayView* getOverlayView() const { return m_pOverlayView; }
  // Opens the overlay's dialog ("Friends"); false, logged, without a view or such a dialog.
  bool activateGameOverlay(const std::string& sDialog);
  // This player's invitation while it hosts (a listen socket open and a "passphrase" published):
  // its id, name, the address friends reach it at and the passphrase; empty otherwise.
  std::string getInvitationText() const;
  // Where friends reach a socket bound to sBound ("0.0.0.0:41234"): a wildcard address becomes
  // the one in RIGWORK_HOST_ADDRESS when set (the address a router forwards, say), else the first
  // non-loopback IPv4 address of the machine, else 127.0.0.1.
  static std::string getReachableAddress(const std::string& sBound);
  // Accepts a friend's invitation: records the host in friends.json (id, name, address and its
  // "passphrase" presence) and raises the join request at the next runCallbacks. False with the
  // reason (logged, nothing written) for a malformed invitation or one that cannot be recorded.
  bool acceptInvitation(const std::string& sText, std::string& sError);
  // Hears the join requests (callback 337) in runCallbacks, on the main thread; empty forgets.
  using JoinRequestedHandler = std::function<void(const GameRichPresenceJoinRequested&)>;
  void setJoinRequestedHandler(JoinRequestedHandler handler) { m_joinRequested = std::move(handler); }
  bool hasJoinRequestedHandler() const { return bool(m_joinRequested); }

private:
  std::unique_ptr<SteamIdentity> m_pIdentity;
  std::unique_ptr<SteamFriends> m_pFriends;
  std::unique_ptr<SteamSockets> m_pSockets;
  std::unique_ptr<SteamUgc> m_pUgc;
  const GameSettings* m_pSettings = nullptr;
  WarningMessageHook m_warningHook;
  SteamOverlayView* m_pOverlayView = nullptr;
  JoinRequestedHandler m_joinRequested;
  std::vector<GameRichPresenceJoinRequested> m_vecJoinRequests;
  float m_fLastPingDataMaxAge = 0.0f;
};

extern SteamApi* g_rigworkSteamApi;
