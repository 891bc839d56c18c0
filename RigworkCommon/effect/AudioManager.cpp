#include "effect/AudioManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/MessageManager.h"
#include "core/io/BitStream.h"

#include <algorithm>

AudioManager* g_rigworkAudioManager = nullptr;

namespace {

// The world is right-handed with z up; the mixer takes (x, z, y).
Vec3 toMixerOrder(const Vec3& v) { return Vec3(v.x, v.z, v.y); }

// Longest parameter name a record may carry.
constexpr uint32_t kMaxParameterName = 255;

} // namespace

void AudioEvent::start() {
  m_bStartRequested = true;
  m_bStopRequested = false;
  m_bKeyOffPending = false;
}

void AudioEvent::setParameter(const std::string& sName, float fValue) {
  Smoothed& s = m_mapParameters[sName];
  s.arrValues[s.uNext] = fValue;
  s.uNext = (s.uNext + 1) % 4;
  s.uCount = std::min<uint32_t>(s.uCount + 1, 4);
}

float AudioEvent::getParameter(const std::string& sName) const {
  auto it = m_mapParameters.find(sName);
  if (it == m_mapParameters.end() || it->second.uCount == 0) return 0.0f;
  float fSum = 0.0f;
  for (uint32_t i = 0; i < it->second.uCount; ++i)
    fSum += it->second.arrValues[i];
  return fSum / float(it->second.uCount);
}

void AudioEvent::stop() {
  m_bStopRequested = true;
  m_bStartRequested = false;
}

AudioManager::AudioManager()
    : m_vecVolumes{
          {"MasterVolume", 1.0f}, {"EffectVolume", 1.0f}, {"MusicVolume", 1.0f}, {"AmbienceVolume", 1.0f}} {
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

void AudioManager::playEventAt(const std::string& sEventName, const Vec3& position, uint16_t uWorldId,
                               const Vec3& velocity, bool bBroadcast) {
  playEventAtWithParameters(sEventName, {}, position, uWorldId, velocity, bBroadcast);
}

void AudioManager::playEventAtWithParameters(const std::string& sEventName, const Parameters& mapParameters,
                                             const Vec3& position, uint16_t uWorldId, const Vec3& velocity,
                                             bool bBroadcast) {
  // An empty name is a caller's fault; the request still goes and fails at the look-up.
  if (sEventName.empty()) RW_ASSERT_TEXT("eventId != \"\"");
  AudioRequest request;
  request.uWorldId = uWorldId;
  request.uKind = REQUEST_EVENT_SINGLE_3D;
  request.position = toMixerOrder(position);
  request.velocity = toMixerOrder(velocity);
  request.sEventName = sEventName;
  request.mapParameters = mapParameters;
  if (bBroadcast) {
    // The lock order is always this manager's, then the message manager's.
    std::lock_guard<std::mutex> lock(m_requestMutex);
    sendEventToClients(request);
  } else {
    queueRequest(std::move(request));
  }
}

void AudioManager::queueRequest(AudioRequest request) {
  std::lock_guard<std::mutex> lock(m_requestMutex);
  m_dequeRequests.push_back(std::move(request));
}

void AudioManager::sendEventToClients(const AudioRequest& request) {
  if (!g_rigworkMessageManager) return;
  BitStream record;
  record.Write<uint16_t>(request.uWorldId);
  record.Write<uint32_t>(request.uKind);
  record.Write<uint32_t>(hashEventPath(resolveEventName(request.sEventName)));
  record.Write<Vec3>(request.position);
  record.Write<Vec3>(request.velocity);
  record.Write<uint8_t>(uint8_t(request.mapParameters.size()));
  for (const auto& [sName, fValue] : request.mapParameters) {
    record.WriteString(sName);
    record.Write<float>(fValue);
  }
  g_rigworkMessageManager->sendToAll(MessageManager::Audio, record);
}

void AudioManager::receiveEvent(BitStream& stream) {
  AudioRequest request;
  uint32_t uHash = 0;
  if (!stream.Read(request.uWorldId) || !stream.Read(request.uKind) || !stream.Read(uHash) ||
      !stream.Read(request.position) || !stream.Read(request.velocity)) {
    RW_LOG_ERROR("Dropped an audio event record of ", stream.GetNumberOfBitsUsed(), " bits: it ends early");
    return;
  }
  if (auto it = m_mapEventHashes.find(uHash); it != m_mapEventHashes.end()) request.sEventName = it->second;
  if (stream.GetNumberOfUnreadBits() >= 8) {
    uint8_t uCount = 0;
    stream.Read(uCount);
    for (uint32_t i = 0; i < uCount; ++i) {
      uint16_t uLength = 0;
      bool bOk = stream.Read(uLength) && uLength <= kMaxParameterName;
      std::string sName(uLength, '\0');
      if (bOk) {
        stream.AlignReadToByteBoundary();
        bOk = uLength == 0 || stream.ReadBytes(sName.data(), uLength);
      }
      float fValue = 0.0f;
      if (!bOk || !stream.Read(fValue)) {
        RW_LOG_ERROR("Dropped an audio event record for \"", request.sEventName, "\": parameter ", i,
                     " is cut short or its name is longer than ", kMaxParameterName, " bytes");
        return;
      }
      request.mapParameters[sName] = fValue;
    }
  }
  queueRequest(std::move(request));
}

void AudioManager::readEvents(const Json::Value& events) {
  if (!events.isArray()) return;
  for (const Json::Value& entry : events) {
    if (!entry.isObject()) continue;
    const std::string sPath =
        entry.get("audio event", "").isString() ? entry.get("audio event", "").asString() : "";
    const std::string sGameEvent =
        entry.get("game event", "").isString() ? entry.get("game event", "").asString() : "";
    m_mapEventNames[sGameEvent] = sPath;
    m_mapEventHashes[hashEventPath(sPath)] = sPath;
  }
}

std::string AudioManager::resolveEventName(const std::string& sEventName) const {
  auto it = m_mapEventNames.find(sEventName);
  return it == m_mapEventNames.end() ? sEventName : it->second;
}

uint32_t AudioManager::hashEventPath(const std::string& sPath) {
  uint32_t h = 0;
  for (char c : sPath)
    h = h * 101u + uint32_t(int32_t(static_cast<signed char>(c)));
  return h;
}

std::vector<AudioRequest> AudioManager::getQueuedRequests() const {
  std::lock_guard<std::mutex> lock(m_requestMutex);
  return {m_dequeRequests.begin(), m_dequeRequests.end()};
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
  for (MusicEntry& entry : m_vecMusic)
    apply(*entry.m_pEvent);
  m_vecEvents.erase(std::remove_if(m_vecEvents.begin(), m_vecEvents.end(),
                                   [&](const std::weak_ptr<AudioEvent>& weak) {
                                     auto pEvent = weak.lock();
                                     if (!pEvent) return true;
                                     apply(*pEvent);
                                     return false;
                                   }),
                    m_vecEvents.end());
  // A clock of 0 from the host leaves ours running.
  if (m_fPendingClock > 0.0f) {
    m_fAudioClock = m_fPendingClock;
    m_fPendingClock = 0.0f;
  }
  std::lock_guard<std::mutex> lock(m_requestMutex);
  while (!m_dequeRequests.empty()) {
    m_dequeAudioRequests.push_back(std::move(m_dequeRequests.front()));
    m_dequeRequests.pop_front();
  }
}

// Without an output device the audio side has nothing to play the one-shots on: they are taken
// off the queue so that it does not grow.
void AudioManager::run(float fFrameTime) {
  m_fAudioClock += fFrameTime;
  m_dequeAudioRequests.clear();
}
