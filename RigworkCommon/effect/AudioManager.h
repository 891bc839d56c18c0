#pragma once
// The audio manager: music entries by name, event instances by event name, the volume settings and
// the per-frame update that acts on start and stop requests. A task of the frame collection.
#include "core/Task.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AudioEvent {
public:
  AudioEvent(std::string sName, int16_t iId) : m_sName(std::move(sName)), m_iId(iId) {}

  // Plays from the first part: play requested, stop requests cleared.
  void start();
  // Stops with the event's fade-out.
  void stop();
  const std::string& getName() const { return m_sName; }
  int16_t getId() const { return m_iId; }
  bool isPlaying() const { return m_bPlaying; }
  bool isStarting() const { return m_bStartRequested; }
  bool isStopping() const { return m_bStopRequested; }

private:
  friend class AudioManager;
  std::string m_sName;
  int16_t m_iId;
  bool m_bStartRequested = false;
  bool m_bStopRequested = false;
  bool m_bPlaying = false;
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

class AudioManager : public Task {
public:
  using VolumeList = std::vector<std::pair<std::string, float>>;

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

  // Main thread, once a frame after the frame's tasks: requests become states.
  void update();
  void run(float fFrameTime) override;

private:
  std::vector<MusicEntry> m_vecMusic;
  std::vector<std::weak_ptr<AudioEvent>> m_vecEvents;
  VolumeList m_vecVolumes;
  bool m_bInGame = false;
  bool m_bInitialized = false;
};

extern AudioManager* g_rigworkAudioManager;
