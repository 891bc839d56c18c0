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

private:
  std::unique_ptr<SteamIdentity> m_pIdentity;
  std::unique_ptr<SteamFriends> m_pFriends;
  std::unique_ptr<SteamSockets> m_pSockets;
  std::unique_ptr<SteamUgc> m_pUgc;
  const GameSettings* m_pSettings = nullptr;
  WarningMessageHook m_warningHook;
  float m_fLastPingDataMaxAge = 0.0f;
};

extern SteamApi* g_rigworkSteamApi;
