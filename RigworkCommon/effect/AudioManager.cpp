#include "effect/AudioManager.h"

#include "core/Assert.h"
#include "core/Log.h"

#include <algorithm>

AudioManager* g_rigworkAudioManager = nullptr;

void AudioEvent::start() {
  m_bStartRequested = true;
  m_bStopRequested = false;
}

void AudioEvent::stop() {
  m_bStopRequested = true;
  m_bStartRequested = false;
}

AudioManager::AudioManager()
    : m_vecVolumes{{"MasterVolume", 1.0f}, {"EffectVolume", 1.0f}, {"MusicVolume", 1.0f}, {"AmbienceVolume", 1.0f}} {
  if (g_rigworkAudioManager != nullptr) RW_ASSERT_TEXT("g_rigworkAudioManager == nullptr");
  g_rigworkAudioManager = this;
}

AudioManager::~AudioManager() {
  if (g_rigworkAudioManager == this) g_rigworkAudioManager = nullptr;
}

void AudioManager::initialize() {
  m_bInitialized = true;
  RW_LOG(UTILS::LogFlag::Audio, "AudioManager initialized without an output device");
}

void AudioManager::registerMusic(const std::string& sEventPath, const std::string& sName) {
  for (MusicEntry& entry : m_vecMusic) {
    if (entry.m_sName == sName) {
      entry.m_pEvent = std::make_shared<AudioEvent>(sEventPath, int16_t(-1));
      return;
    }
  }
  m_vecMusic.push_back(MusicEntry{sName, std::make_shared<AudioEvent>(sEventPath, int16_t(-1))});
}

MusicEntry* AudioManager::findMusic(const std::string& sName) {
  for (MusicEntry& entry : m_vecMusic)
    if (entry.m_sName == sName) return &entry;
  return nullptr;
}

std::shared_ptr<AudioEvent> AudioManager::createEventInstance(const std::string& sEventName, int16_t iId) {
  auto pEvent = std::make_shared<AudioEvent>(sEventName, iId);
  m_vecEvents.push_back(pEvent);
  return pEvent;
}

std::shared_ptr<AudioEvent> AudioManager::findEvent(const std::string& sEventName) const {
  for (const auto& weak : m_vecEvents)
    if (auto pEvent = weak.lock(); pEvent && pEvent->getName() == sEventName) return pEvent;
  return nullptr;
}

void AudioManager::update() {
  auto apply = [](AudioEvent& event) {
    if (event.m_bStopRequested) {
      event.m_bPlaying = false;
      event.m_bStopRequested = false;
    } else if (event.m_bStartRequested) {
      event.m_bPlaying = true;
      event.m_bStartRequested = false;
    }
  };
  for (MusicEntry& entry : m_vecMusic) apply(*entry.m_pEvent);
  m_vecEvents.erase(std::remove_if(m_vecEvents.begin(), m_vecEvents.end(),
                                   [&](const std::weak_ptr<AudioEvent>& weak) {
                                     auto pEvent = weak.lock();
                                     if (!pEvent) return true;
                                     apply(*pEvent);
                                     return false;
                                   }),
                    m_vecEvents.end());
}

void AudioManager::run(float /*fFrameTime*/) {}
