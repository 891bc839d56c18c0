#pragma once
// The audio manager: the game's only owner of the sound system. It starts it, loads the audio
// database (system settings, banks, the game event names, the audio groups with their volumes)
// and the event settings, keeps the listener and player attributes, the one-shots, the managed
// events and their requests, and carries requests from any game thread to the audio task.
//
// Once a frame the main thread hands the game side to the audio side (synchronize) while the audio
// task is idle; the task (run, on a worker of the frame collection) turns the audio side into calls
// of the sound system. Positioned one-shots may be sent to the other machines of the game (typed
// message 1); a clock from the host (message 54) sets the audio clock synchronised events play to.
//
// Threads: the play and create operations from any thread (the request mutex guards the game-side
// queue); synchronize on the main thread; run on the audio task. The request mutex is always taken
// before the message manager's lock.
#include "core/math/MathTypes.h"
#include "core/task/Task.h"
#include "effect/AudioEvent.h"
#include "platform/audio/AudioSystem.h"

#include <json/value.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class BitStream;

enum AudioRequestKind : uint32_t {
  REQUEST_EVENT_INSTANCE = 0,  // bind a managed event
  REQUEST_EVENT_SINGLE = 1,    // one-shot at the player
  REQUEST_EVENT_SINGLE_3D = 2, // one-shot at a position
};

// One queued play or create request. Vectors are kept in the sound system's order (x, z, y).
struct AudioRequest {
  static constexpr uint16_t kEveryWorld = 0xffff;
  uint16_t uWorldId = kEveryWorld;
  uint32_t uKind = REQUEST_EVENT_SINGLE_3D;
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  std::string sEventName;
  std::map<std::string, float> mapParameters;
  std::shared_ptr<AudioEvent> pEvent; // REQUEST_EVENT_INSTANCE only
};

// A mixer bus with the volume the player sets for it.
struct AudioGroup {
  std::string sName;
  std::string sLocalizationTag;
  float fVolume = 0.5f;
  std::string sAudioName;
  std::string sAudioLocalizationTag;
  float fAudioVolume = 0.5f;
  platform::audio::Bus bus;
};

// What the options page reads of a group.
struct AudioGroupInfo {
  std::string sName;
  std::string sLocalizationTag;
  float fVolume = 0.0f;
};

class AudioManager : public Task {
public:
  using Parameters = std::map<std::string, float>;
  static constexpr const char* kDatabasePath = "$GAME_DATA/Audio/Database/audio_database.json";
  static constexpr const char* kEventSettingsPath = "$GAME_DATA/Audio/Database/event_settings.json";
  static constexpr const char* kBankFolder = "$GAME_DATA/Audio/Banks/";

  AudioManager();
  ~AudioManager() override;
  AudioManager(const AudioManager&) = delete;
  AudioManager& operator=(const AudioManager&) = delete;

  // Starts the sound system on the output (the default device unless a test asks for its loopback)
  // and loads the databases. A failed start leaves a manager that keeps working without banks.
  void initialize(const platform::audio::OutputSettings& output = {});

  // Any thread. A one-shot at the player.
  void playEvent(const std::string& sEventName, uint16_t uWorldId);
  // Any thread. A one-shot at a world position (world id 0xffff: every world), with a velocity.
  // With bBroadcast the request is not queued here but sent to the other machines of the game.
  void playEventAt(const std::string& sEventName, const Vec3& position, uint16_t uWorldId,
                   const Vec3& velocity, bool bBroadcast);
  void playEventAtWithParameters(const std::string& sEventName, const Parameters& mapParameters,
                                 const Vec3& position, uint16_t uWorldId, const Vec3& velocity,
                                 bool bBroadcast);
  // Any thread. A managed event, bound to an instance on the audio side; empty when it cannot be
  // allocated.
  std::shared_ptr<AudioEvent> createEventInstance(const std::string& sEventName, uint16_t uWorldId);
  // The named event under sKey, made for sEventName (every world) when there is none. Named events
  // sound at the listener.
  std::shared_ptr<AudioEvent> getOrCreateNamedEvent(const std::string& sKey, const std::string& sEventName);
  std::shared_ptr<AudioEvent> getNamedEvent(const std::string& sKey) const;

  // Volumes. The groups in database order; the options page sets them.
  std::vector<AudioGroupInfo> getAudioGroups() const;
  std::vector<AudioGroupInfo> getVolumeGroups() const { return getAudioGroups(); }
  // Clamped to 0..1 (not a number: 0); an unknown name changes nothing.
  void setAudioGroupVolume(const std::string& sName, float fVolume);
  void setGroupVolume(const std::string& sName, float fVolume) { setAudioGroupVolume(sName, fVolume); }
  void setMasterVolume(float fVolume);
  float getMasterVolume() const { return m_fMasterVolume; }
  // "MasterVolume" and "<group name>Volume" of the audio side.
  std::map<std::string, float> getVolumes() const;
  // The same keys set the game side, as they are.
  void setVolumes(const std::map<std::string, float>& mapVolumes);

  // One-shots are dropped while disabled (the loading state).
  void setOneShotsEnabled(bool bEnabled) { m_bOneShotsEnabled = bEnabled; }
  bool areOneShotsEnabled() const { return m_bOneShotsEnabled; }
  // The camera's attributes and the local character's (stored in the sound system's order).
  void setListenerAttributes(const AudioAttributes& attributes) { m_gameListener = attributes; }
  void setPlayerAttributes(const AudioAttributes& attributes) { m_gamePlayer = attributes; }
  const AudioAttributes& getListenerAttributes() const { return m_gameListener; }
  const AudioAttributes& getPlayerAttributes() const { return m_gamePlayer; }

  // Main thread, while the audio task is idle: the game side becomes the audio side.
  void synchronize();
  // The audio task.
  void run(float fFrameTime) override;

  // The receiver of typed message 1: the record becomes a request as if it were played here.
  void receiveEvent(BitStream& stream);
  void setPendingClock(float fSeconds) { m_fPendingClock = fSeconds; }
  float getAudioClock() const { return m_fAudioClock; }
  // The audio clock as the last synchronisation left it: what the game side (the host's clock
  // message) reads while the audio task may be running.
  float getSynchronizedClock() const { return m_fSynchronizedClock; }

  // The audio database's sections.
  void readSystemSettings(const Json::Value& settings);
  void readBanks(const Json::Value& banks);
  bool loadBank(const std::string& sPath);
  void readEvents(const Json::Value& events);
  void readAudioGroups(const Json::Value& groups);
  // The audio event path of a game event name; the name itself when the table has none.
  std::string resolveEventName(const std::string& sEventName) const;
  // Whether the name is a game event name or an audio event path of the sound table.
  bool isKnownSound(const std::string& sName) const;
  // The game event names of the sound table, in ascending byte order.
  std::vector<std::string> getSoundNames() const;
  // The low 32 bits of the program's name hash (h = h * 101 + c over the signed bytes).
  static uint32_t hashEventPath(const std::string& sPath);
  bool isSynchronizedEvent(const std::string& sPath) const;

  // True for Ok; otherwise logs the message with the failure's text.
  bool checkResult(platform::audio::Result eResult, const std::string& sMessage) const;

  // For tests and benchmarks.
  platform::audio::System* getSystem() const { return m_pSystem.get(); }
  const AudioEventManager* getEventManager() const { return m_pEventManager.get(); }
  std::vector<AudioRequest> getQueuedRequests() const;
  int32_t getVirtualVoices() const { return m_iVirtualVoices; }
  float getDopplerScale() const { return m_fDopplerScale; }
  float getDistanceFactor() const { return m_fDistanceFactor; }
  float getRolloffScale() const { return m_fRolloffScale; }
  size_t getBankCount() const { return m_mapBanks.size(); }

private:
  void queueRequest(AudioRequest request);
  void sendEventToClients(const AudioRequest& request);
  void processRequests();
  void playOneShot(const AudioRequest& request);
  void bindEvent(const AudioRequest& request);
  bool loadDatabase();

  std::shared_ptr<AudioEventManager> m_pEventManager;
  mutable std::mutex m_requestMutex; // guards m_dequeRequests
  std::unique_ptr<platform::audio::System> m_pSystem;
  platform::audio::AdvancedSettings m_advancedSettings;
  float m_fMasterVolume = 1.0f;
  float m_fAudioMasterVolume = 1.0f;
  bool m_bOneShotsEnabled = false;
  float m_fAudioClock = 0.0f;
  float m_fPendingClock = 0.0f;
  float m_fSynchronizedClock = 0.0f;
  std::deque<AudioRequest> m_dequeRequests;
  std::deque<AudioRequest> m_dequeAudioRequests;
  std::deque<platform::audio::EventInstance> m_dequeAttached;
  std::map<uint64_t, platform::audio::Bank> m_mapBanks;
  std::vector<AudioGroup> m_vecGroups;
  std::map<std::string, std::string> m_mapEventNames;
  std::map<uint32_t, std::string> m_mapEventHashes;
  std::map<std::string, std::shared_ptr<AudioEvent>> m_mapNamedEvents;
  AudioAttributes m_gameListener, m_gamePlayer, m_audioListener, m_audioPlayer;
  Json::Value m_database;
  Json::Value m_eventSettings;
  int32_t m_iVirtualVoices = 0;
  float m_fDopplerScale = 0.0f;
  float m_fDistanceFactor = 0.0f;
  float m_fRolloffScale = 0.0f;
};

extern AudioManager* g_rigworkAudioManager;
