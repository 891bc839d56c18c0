#pragma once
// A managed audio event: a long-lived sound that game code starts, stops, moves and feeds with
// parameters through request fields (the game side), and the audio event manager that, once a
// frame, copies those fields to the audio side on the main thread and turns them into calls of the
// sound system on the audio task. Game code never touches the sound system.
//
// Vectors handed to set3DAttributes are world vectors (right-handed, z up); they are stored in the
// sound system's order (x, z, y).
//
// Threads: users write the game side from the main and logic threads without a lock; the audio
// task writes back whether the event plays (atomics). synchronize runs on the main thread while
// the audio task is idle; update and afterUpdate run on the audio task.
#include "core/math/MathTypes.h"
#include "platform/audio/AudioSystem.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Position, velocity, forward and up in the sound system's order (x, z, y of the world).
struct AudioAttributes {
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  Vec3 forward{0.0f, 1.0f, 0.0f};
  Vec3 up{0.0f, 0.0f, 1.0f};

  bool operator==(const AudioAttributes&) const = default;
};

// World (x, y, z) to the sound system's order (x, z, y); the same exchange turns it back.
inline Vec3 toAudioOrder(const Vec3& v) { return Vec3(v.x, v.z, v.y); }

class AudioEvent {
public:
  static constexpr uint16_t kEveryWorld = 0xffff;
  static constexpr int32_t kStopped = int32_t(platform::audio::PlaybackState::Stopped);

  // The request block: the one-shot requests (start to changed) and what is kept.
  struct Requests {
    bool bStartRequested = false;
    uint8_t uKeyOffRequested = 0;
    bool bKeyedOff = false;
    bool bStopRequested = false;
    bool bStopImmediately = false;
    bool bReleaseRequested = false;
    bool bPlaying = false;
    bool bSyncToClockOnStart = false;
    bool bChanged = false;
    float fVolume = 1.0f;
    float fStartOffset = 0.0f;
    int32_t iPlaybackState = kStopped;
  };

  AudioEvent(uint16_t uWorldId, bool bSynchronized);
  ~AudioEvent();
  AudioEvent(const AudioEvent&) = delete;
  AudioEvent& operator=(const AudioEvent&) = delete;

  // The forms every user drives an event by. Of a start and a stop asked for in one frame the later
  // one counts (the audio side would otherwise stop first and then start, whatever the order).
  // Start: from fStartOffset seconds into its timeline (0: the beginning).
  void start(float fStartOffset = 0.0f);
  // Soft stop: lets the sound pass its sustain point and end.
  void keyOff();
  // Hard stop, fading out unless bImmediately.
  void stop(bool bImmediately = false);
  void stopImmediately() { stop(true); }
  // Stops, frees the instance and drops the event from the manager.
  void release();

  // Averages the value over the name's smoothing window when it has one, then queues it (one
  // entry per name, the latest value).
  void setParameter(const std::string& sName, float fValue);
  // Switches smoothing on for a parameter: a window of uSamples samples of fInitial.
  void addSmoothingWindow(const std::string& sName, uint32_t uSamples, float fInitial = 0.0f);
  void set3DAttributes(const Vec3& position, const Vec3& velocity, const Vec3& forward, const Vec3& up);
  void setAttributes(const AudioAttributes& attributes);
  const AudioAttributes& getAttributes() const { return m_gameAttributes; }
  // The world position of the last set3DAttributes.
  Vec3 getPosition() const { return toAudioOrder(m_gameAttributes.position); }
  // The user's own volume (a tone's loudness), with the world check's on top.
  void setVolume(float fVolume);
  float getVolume() const { return m_fUserVolume; }

  const std::string& getName() const { return m_sName; }
  void setName(std::string sName) { m_sName = std::move(sName); }
  uint16_t getWorldId() const { return m_uWorldId; }
  bool isSynchronized() const { return m_bSynchronized; }
  // The game side's request fields (users of the Parts' forms write them through the calls above).
  Requests& requests() { return m_game; }
  const Requests& requests() const { return m_game; }
  // Written by the audio side after each update of the sound system.
  bool isPlaying() const { return m_bPlaying.load(std::memory_order_relaxed); }
  int32_t getPlaybackState() const { return m_iPlaybackState.load(std::memory_order_relaxed); }
  // How often the sound system was seen to begin playing it (once per start it was heard).
  uint32_t getTimesSounded() const { return m_uTimesSounded.load(std::memory_order_relaxed); }
  bool isActive() const { return m_bActive; }
  // A start is requested and not yet handed over.
  bool isStarting() const { return m_game.bStartRequested; }
  bool isKeyOffPending() const { return m_game.uKeyOffRequested != 0; }
  bool isStopping() const { return m_game.bStopRequested; }
  // Idle, or on its way out: a start would be heard.
  bool isIdleOrStopping() const { return (!isPlaying() && !m_game.bStartRequested) || isStopping(); }
  // The latest queued value of a parameter, or the last one handed over; 0 when never set.
  float getParameter(const std::string& sName) const;
  std::deque<Vec3>& getPositionHistory() { return m_dequePositions; }

  // The audio side.
  const Requests& audioRequests() const { return m_audio; }
  const AudioAttributes& getAudioAttributes() const { return m_audioAttributes; }
  platform::audio::EventInstance& instance() { return m_instance; }
  bool hasInstance() const { return m_instance.isValid(); }

private:
  friend class AudioEventManager;
  friend class AudioManager;

  uint16_t m_uWorldId = kEveryWorld;
  bool m_bSynchronized = false;
  Requests m_game;
  Requests m_audio;
  std::atomic<bool> m_bPlaying{false};
  std::atomic<int32_t> m_iPlaybackState{kStopped};
  std::atomic<uint32_t> m_uTimesSounded{0};
  bool m_bActive = false;
  float m_fUserVolume = 1.0f;
  std::map<std::string, std::deque<float>> m_mapSmoothing;
  std::deque<std::pair<std::string, float>> m_dequeGameParameters;
  std::deque<std::pair<std::string, float>> m_dequeAudioParameters;
  std::map<std::string, float> m_mapSentParameters;
  std::deque<Vec3> m_dequePositions;
  AudioAttributes m_gameAttributes;
  AudioAttributes m_audioAttributes;
  std::string m_sName;
  platform::audio::EventInstance m_instance;
};

class AudioEventManager {
public:
  static constexpr uint32_t kMaxChangedEvents = 1024;
  using ResultCheck = std::function<bool(platform::audio::Result, const std::string&)>;

  // checkResult logs a failed call with its message (the audio manager's check).
  explicit AudioEventManager(ResultCheck checkResult);
  void add(const std::shared_ptr<AudioEvent>& pEvent);
  void synchronize();
  void update(float fAudioClock);
  void afterUpdate();
  const std::vector<std::shared_ptr<AudioEvent>>& getEvents() const { return m_vecEvents; }

private:
  void unbind(size_t uIndex, bool bImmediately);
  void reportOverflow() const;
  void listValidParameters(AudioEvent& event) const;
  bool getLength(AudioEvent& event, int32_t& iLength) const;

  ResultCheck m_checkResult;
  std::vector<std::shared_ptr<AudioEvent>> m_vecEvents;
};
