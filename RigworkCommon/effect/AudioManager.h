#pragma once
// The audio manager: music entries by name, event instances by event name, the volume settings,
// positioned one-shot requests (queued here or sent to the other machines of the game) and the
// per-frame update that acts on start and stop requests. A task of the frame collection.
#include "core/math/MathTypes.h"
#include "core/task/Task.h"

#include <json/value.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class BitStream;

class AudioEvent {
public:
  AudioEvent(std::string sName, int16_t iId) : m_sName(std::move(sName)), m_iId(iId) {}

  // Plays from the first part: play requested, stop requests cleared.
  void start();
  // Stops with the event's fade-out.
  void stop();
  // Triggers the event's cue: it ends as the event defines.
  void keyOff() { m_bKeyOffPending = true; }
  bool isKeyOffPending() const { return m_bKeyOffPending; }
  // Stops without fade-out.
  void stopImmediately() {
    stop();
    m_bPlaying = false;
  }
  void setVolume(float fVolume) { m_fVolume = fVolume; }
  float getVolume() const { return m_fVolume; }
  // Position, velocity and the forward and up directions in the world.
  void set3DAttributes(const Vec3& position, const Vec3& velocity, const Vec3& forward, const Vec3& up) {
    m_position = position;
    m_velocity = velocity;
    m_forward = forward;
    m_up = up;
  }
  const Vec3& getPosition() const { return m_position; }
  // A named parameter through a moving average of the last four values set.
  void setParameter(const std::string& sName, float fValue);
  float getParameter(const std::string& sName) const;
  const std::string& getName() const { return m_sName; }
  int16_t getId() const { return m_iId; }
  bool isPlaying() const { return m_bPlaying; }
  bool isStarting() const { return m_bStartRequested; }
  bool isStopping() const { return m_bStopRequested; }
  // Idle, or on its way out: a start would be heard.
  bool isIdleOrStopping() const { return (!m_bPlaying && !m_bStartRequested) || m_bStopRequested; }

private:
  friend class AudioManager;
  std::string m_sName;
  int16_t m_iId;
  bool m_bStartRequested = false;
  bool m_bStopRequested = false;
  bool m_bPlaying = false;
  bool m_bKeyOffPending = false;
  float m_fVolume = 1.0f;
  Vec3 m_position{0.0f}, m_velocity{0.0f}, m_forward{0.0f, 1.0f, 0.0f}, m_up{0.0f, 0.0f, 1.0f};
  struct Smoothed {
    float arrValues[4] = {};
    uint32_t uCount = 0;
    uint32_t uNext = 0;
  };
  std::map<std::string, Smoothed> m_mapParameters;
};

struct MusicEntry {
  std::string m_sName;
  std::shared_ptr<AudioEvent> m_pEvent;

  bool isPlaying() const { return m_pEvent->isPlaying(); }
  bool isAboutToPlay() const { return m_pEvent->isStarting(); }
  bool isStopping() const { return m_pEvent->isStopping(); }
  void requestStop() { m_pEvent->stop(); }
  void restart() { m_pEvent->start(); }
};

enum AudioRequestKind : uint32_t {
  REQUEST_EVENT_INSTANCE = 0,  // bind a managed event
  REQUEST_EVENT_SINGLE = 1,    // one-shot at the player
  REQUEST_EVENT_SINGLE_3D = 2, // one-shot at a position
};

// One queued play request. Vectors are kept in the mixer's axis order (x, z, y).
struct AudioRequest {
  static constexpr uint16_t kEveryWorld = 0xffff;
  uint16_t uWorldId = kEveryWorld;
  uint32_t uKind = REQUEST_EVENT_SINGLE_3D;
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  std::string sEventName;
  std::map<std::string, float> mapParameters;
};

class AudioManager : public Task {
public:
  using VolumeList = std::vector<std::pair<std::string, float>>;
  using Parameters = std::map<std::string, float>;

  AudioManager();
  ~AudioManager() override;
  AudioManager(const AudioManager&) = delete;
  AudioManager& operator=(const AudioManager&) = delete;

  void initialize();
  void registerMusic(const std::string& sEventPath, const std::string& sName);
  MusicEntry* findMusic(const std::string& sName);
  std::shared_ptr<AudioEvent> createEventInstance(const std::string& sEventName, int16_t iId);
  std::shared_ptr<AudioEvent> findEvent(const std::string& sEventName) const;

  // "MasterVolume", "EffectVolume", "MusicVolume", "AmbienceVolume" and their values.
  const VolumeList& getVolumeSettings() const { return m_vecVolumes; }
  void applyVolumeSettings(const VolumeList& vecVolumes) { m_vecVolumes = vecVolumes; }

  void setInGame(bool bInGame) { m_bInGame = bInGame; }
  bool isInGame() const { return m_bInGame; }

  // Any thread. A one-shot at a world position (world id 0xffff: every world), with a velocity.
  // With bBroadcast the request is not queued here but sent as a typed message record to the other
  // machines of the game (the host's own client among them), which queue it on arrival.
  void playEventAt(const std::string& sEventName, const Vec3& position, uint16_t uWorldId,
                   const Vec3& velocity, bool bBroadcast);
  void playEventAtWithParameters(const std::string& sEventName, const Parameters& mapParameters,
                                 const Vec3& position, uint16_t uWorldId, const Vec3& velocity,
                                 bool bBroadcast);
  // The receiver of the typed message records of one-shots: the request joins the queue as if it
  // had been played here. A record cut short, or with a parameter name past 255 bytes, is dropped.
  void receiveEvent(BitStream& stream);
  // The "events" array of the audio database: game event names to event paths, and the hashes
  // that records carry back to paths. Later entries replace earlier ones.
  void readEvents(const Json::Value& events);
  // The event path of a game event name; the name itself when the table has none.
  std::string resolveEventName(const std::string& sEventName) const;
  // The low 32 bits of the program's name hash (h = h * 101 + c over the signed bytes).
  static uint32_t hashEventPath(const std::string& sPath);
  // Requests queued since the last update, oldest first.
  std::vector<AudioRequest> getQueuedRequests() const;

  // The clock value the host sent (message 54), taken over by the next update when above 0.
  void setPendingClock(float fSeconds) { m_fPendingClock = fSeconds; }
  // Seconds of audio time, advanced by every run; synchronised events play against it.
  float getAudioClock() const { return m_fAudioClock; }

  // Main thread, once a frame after the frame's tasks: requests become states, queued one-shots
  // pass to the audio side, a pending clock from the host becomes the clock.
  void update();
  void run(float fFrameTime) override;

private:
  void queueRequest(AudioRequest request);
  void sendEventToClients(const AudioRequest& request);

  mutable std::mutex m_requestMutex; // guards m_dequeRequests
  std::deque<AudioRequest> m_dequeRequests;
  std::deque<AudioRequest> m_dequeAudioRequests; // the audio side's, touched by update and run
  std::map<std::string, std::string> m_mapEventNames;
  std::map<uint32_t, std::string> m_mapEventHashes;
  float m_fAudioClock = 0.0f;
  float m_fPendingClock = 0.0f;

  std::vector<MusicEntry> m_vecMusic;
  std::vector<std::weak_ptr<AudioEvent>> m_vecEvents;
  VolumeList m_vecVolumes;
  bool m_bInGame = false;
  bool m_bInitialized = false;
};

extern AudioManager* g_rigworkAudioManager;
