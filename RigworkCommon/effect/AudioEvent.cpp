/*
 * Carries sound requests from game code to the audio instances in stages. The AudioEvent setters
 * only record requests on the game side; synchronize copies them to the audio side and clears the
 * one-shot ones, update applies the copy to the instances, and afterUpdate sends positions and
 * reads the playback state back. A start is therefore not heard before the next synchronize and
 * update. update does not clear the copy, so each update needs its own synchronize, or requests
 * would be repeated. synchronize touches both sides without a lock and must not overlap the
 * setters or update.
 */
#include "effect/AudioEvent.h"

#include "core/Log.h"
#include "effect/EffectHooks.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>

using platform::audio::Result;

AudioEvent::AudioEvent(uint16_t uWorldId, bool bSynchronized)
    : m_uWorldId(uWorldId), m_bSynchronized(bSynchronized), m_dequePositions(10, Vec3(0.0f)) {}

AudioEvent::~AudioEvent() = default;

// start and stop cancel each other's pending request, so between two hand-overs the later call
// wins.
void AudioEvent::start(float fStartOffset) {
  m_game.bStartRequested = true;
  m_game.bStopRequested = false;
  m_game.bStopImmediately = false;
  m_game.uKeyOffRequested = 0;
  m_game.bKeyedOff = false;
  // A negative, infinite or NaN offset becomes 0, which update takes as playing from the
  // beginning.
  m_game.fStartOffset = std::isfinite(fStartOffset) && fStartOffset > 0.0f ? fStartOffset : 0.0f;
  m_game.bSyncToClockOnStart = m_bSynchronized;
  m_game.bChanged = true;
  m_bActive = true;
}

void AudioEvent::keyOff() {
  m_game.uKeyOffRequested = 1;
  // Unlike the request above, this stays set until the next start. afterUpdate uses it to report
  // the event as not playing while its tail may still sound.
  m_game.bKeyedOff = true;
  m_game.bChanged = true;
  m_bActive = false;
}

void AudioEvent::stop(bool bImmediately) {
  m_game.bStartRequested = false;
  m_game.bStopRequested = true;
  // update also passes this flag to unbind, so an immediate stop followed by release before the
  // same hand-over cuts the sound without a fade.
  m_game.bStopImmediately = bImmediately;
  m_game.bChanged = true;
  m_bActive = false;
}

// Asks update to unbind the instance and drop the event from the manager's list; the object itself
// lives on for as long as its users hold it.
void AudioEvent::release() {
  m_game.bReleaseRequested = true;
  m_game.bChanged = true;
}

void AudioEvent::addSmoothingWindow(const std::string& sName, uint32_t uSamples, float fInitial) {
  // A window holds at least one sample: the oldest leaves as each new one comes.
  m_mapSmoothing[sName] = std::deque<float>(std::max<uint32_t>(uSamples, 1), fInitial);
}

// Smoothing comes first, so what is stored and sent is the window's average. With four samples
// starting at 0, setting 1 twice sends 0.25 and then 0.5.
void AudioEvent::setParameter(const std::string& sName, float fValue) {
  if (auto it = m_mapSmoothing.find(sName); it != m_mapSmoothing.end()) {
    std::deque<float>& window = it->second;
    window.pop_front();
    window.push_back(fValue);
    fValue = std::accumulate(window.begin(), window.end(), 0.0f) / float(window.size());
  }
  auto it = std::find_if(m_dequeGameParameters.begin(), m_dequeGameParameters.end(),
                         [&](const auto& entry) { return entry.first == sName; });
  // A name is queued once per hand-over: a second value replaces the first in place, although both
  // have gone through the smoothing window.
  if (it != m_dequeGameParameters.end())
    it->second = fValue;
  else
    m_dequeGameParameters.emplace_back(sName, fValue);
  m_game.bChanged = true;
}

// A value still waiting for the hand-over is newer than the sent one, so it is looked up first. A
// name never set gives 0, and a smoothed parameter gives its average.
float AudioEvent::getParameter(const std::string& sName) const {
  for (const auto& [sKey, fValue] : m_dequeGameParameters)
    if (sKey == sName) return fValue;
  auto it = m_mapSentParameters.find(sName);
  return it == m_mapSentParameters.end() ? 0.0f : it->second;
}

void AudioEvent::set3DAttributes(const Vec3& position, const Vec3& velocity, const Vec3& forward,
                                 const Vec3& up) {
  m_gameAttributes.position = toAudioOrder(position);
  m_gameAttributes.velocity = toAudioOrder(velocity);
  m_gameAttributes.forward = toAudioOrder(forward);
  m_gameAttributes.up = toAudioOrder(up);
  m_game.bChanged = true;
}

// Stored as given, without the toAudioOrder step of set3DAttributes, so the vectors must already
// be in audio order.
void AudioEvent::setAttributes(const AudioAttributes& attributes) {
  m_gameAttributes = attributes;
  m_game.bChanged = true;
}

void AudioEvent::setVolume(float fVolume) {
  const float f = std::isfinite(fVolume) ? std::max(fVolume, 0.0f) : 0.0f;
  // An unchanged volume does not mark the event changed, which spares it from counting towards the
  // limit in update.
  if (f == m_fUserVolume) return;
  m_fUserVolume = f;
  m_game.bChanged = true;
}

// ---- the manager ----

namespace {

platform::audio::Attributes3D toSystem(const AudioAttributes& a) {
  auto v = [](const Vec3& x) { return platform::audio::Vector{x.x, x.y, x.z}; };
  platform::audio::Attributes3D out;
  out.position = v(a.position);
  out.velocity = v(a.velocity);
  out.forward = v(a.forward);
  out.up = v(a.up);
  return out;
}

} // namespace

AudioEventManager::AudioEventManager(ResultCheck checkResult) : m_checkResult(std::move(checkResult)) {}

void AudioEventManager::add(const std::shared_ptr<AudioEvent>& pEvent) {
  // Null is refused here because the loops below dereference every entry unchecked.
  if (pEvent) m_vecEvents.push_back(pEvent);
}

void AudioEventManager::synchronize() {
  // Read once, so that all events in this pass are judged against the same world.
  const ShownWorld shown = getShownWorld();
  for (const std::shared_ptr<AudioEvent>& pEvent : m_vecEvents) {
    AudioEvent& event = *pEvent;
    event.m_audioAttributes = event.m_gameAttributes;
    // The copy must come before the flags are cleared below, or the requests would be lost. The
    // start offset, keyed-off state and volume are not one-shot and remain on the game side.
    event.m_audio = event.m_game;
    // A start that has only just been requested already counts as playing.
    event.m_audio.bPlaying = event.isPlaying() || event.m_game.bStartRequested;
    event.m_audio.iPlaybackState = event.getPlaybackState();
    if (event.m_audio.iPlaybackState == AudioEvent::kStopped) event.m_bActive = false;
    AudioEvent::Requests& game = event.m_game;
    game.bStartRequested = false;
    game.uKeyOffRequested = 0;
    game.bStopRequested = false;
    game.bStopImmediately = false;
    game.bReleaseRequested = false;
    game.bSyncToClockOnStart = false;
    game.bChanged = false;
    // Sounds of another world than the one shown go silent and play on; the volume reaches the
    // instance with the next hand-over.
    // A changed volume marks the event changed, or an idle event would never receive it.
    if (shown.bHolder && shown.bWorld) {
      const float fVolume =
          event.m_uWorldId == shown.uId || event.m_uWorldId == AudioEvent::kEveryWorld ? 1.0f : 0.0f;
      if (fVolume != game.fVolume) game.bChanged = true;
      game.fVolume = fVolume;
    }
    for (auto& entry : event.m_dequeGameParameters) {
      // The name is copied here before the next line moves the entry away. Entries are appended,
      // so values still waiting from an earlier hand-over are applied first and the newest wins.
      event.m_mapSentParameters[entry.first] = entry.second;
      event.m_dequeAudioParameters.push_back(std::move(entry));
    }
    event.m_dequeGameParameters.clear();
  }
}

bool AudioEventManager::getLength(AudioEvent& event, int32_t& iLength) const {
  platform::audio::EventDescription description;
  if (!m_checkResult(event.m_instance.getDescription(description), "Failed to get audio description"))
    return false;
  return m_checkResult(description.getLength(iLength), "Failed to get audio length");
}

// A help for diagnosis, run after a parameter was refused: logs the names that the game may set on
// this event.
void AudioEventManager::listValidParameters(AudioEvent& event) const {
  platform::audio::EventDescription description;
  if (!m_checkResult(event.m_instance.getDescription(description), "Failed to get audio description")) return;
  RW_LOG(UTILS::LogFlag::Audio, "Valid parameters:");
  int32_t iCount = 0;
  if (!m_checkResult(description.getParameterDescriptionCount(iCount), "Failed to get parameter count"))
    return;
  for (int32_t i = 0; i < iCount; ++i) {
    platform::audio::ParameterDescription parameter;
    if (!m_checkResult(description.getParameterDescriptionByIndex(i, parameter),
                       "Failed to get parameter description"))
      continue;
    if (parameter.eType == platform::audio::ParameterType::GameControlled)
      RW_LOG(UTILS::LogFlag::Audio, " - ", parameter.sName);
  }
}

// Stops and releases the instance, then fills the gap with the last list entry, so the list order
// is not kept. The event is cleaned up before its entry is overwritten, because that entry may be
// the last reference to it.
void AudioEventManager::unbind(size_t uIndex, bool bImmediately) {
  AudioEvent& event = *m_vecEvents[uIndex];
  if (event.m_instance.isValid()) {
    event.m_instance.stop(bImmediately ? platform::audio::StopMode::Immediate
                                       : platform::audio::StopMode::AllowFadeOut);
    event.m_instance.release();
  }
  event.m_dequeAudioParameters.clear();
  event.m_instance = platform::audio::EventInstance();
  m_vecEvents[uIndex] = std::move(m_vecEvents.back());
  m_vecEvents.pop_back();
}

void AudioEventManager::reportOverflow() const {
  static bool s_bReported = false;
  if (s_bReported) return;
  s_bReported = true;
  RW_LOG_ERROR("Updated ", kMaxChangedEvents, " audio events, clearing the rest");
  std::map<std::string, size_t> mapCounts;
  for (const std::shared_ptr<AudioEvent>& pEvent : m_vecEvents)
    ++mapCounts[pEvent->getName()];
  std::vector<std::pair<std::string, size_t>> vecCounts(mapCounts.begin(), mapCounts.end());
  // The map delivers names in alphabetical order and the stable sort keeps that order among equal
  // counts.
  std::stable_sort(vecCounts.begin(), vecCounts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::ostringstream text;
  text << "Five most common events: \n";
  for (size_t i = 0; i < vecCounts.size() && i < 5; ++i)
    text << (i + 1) << ". \"" << vecCounts[i].first << "\", with count :" << vecCounts[i].second << "\n";
  UTILS::logText(text.str(), UTILS::LogColour::Error, UTILS::LogFlag::Default);
}

void AudioEventManager::update(float fAudioClock) {
  uint32_t uChanged = 0;
  // Runs backwards because unbind moves the last entry into the freed place: that entry has
  // already been handled, so none is skipped or handled twice. The test before the decrement also
  // copes with an empty list.
  for (size_t i = m_vecEvents.size(); i-- > 0;) {
    AudioEvent& event = *m_vecEvents[i];
    const AudioEvent::Requests& copy = event.m_audio;
    if (copy.bChanged) ++uChanged;
    // The count never falls again within a call, so once it passes the limit all remaining events
    // are unbound, changed or not.
    if (uChanged > kMaxChangedEvents) {
      // Too much in one frame: this event and every one before it in the list are stopped and
      // unbound; their users keep them, unbound and silent.
      reportOverflow();
      event.m_game.bStopRequested = true;
      event.m_game.bStopImmediately = true;
      event.m_game.bChanged = true;
      event.m_bActive = false;
      unbind(i, true);
      continue;
    }
    // A count of 1 means that only this list still holds the event. Unchanged events are checked
    // for this too, so abandoned ones do not pile up.
    const bool bOnlyReference = m_vecEvents[i].use_count() == 1;
    if (!copy.bChanged && !bOnlyReference) continue;
    if (event.m_instance.isValid()) {
      platform::audio::EventInstance& instance = event.m_instance;
      bool bParameterFailed = false;
      // Parameters go in before the start below, so the sound begins with them already set.
      for (const auto& [sName, fValue] : event.m_dequeAudioParameters) {
        if (!m_checkResult(instance.setParameterByName(sName, fValue, false),
                           "Failed to set parameter: " + sName + " Event: " + event.m_sName))
          bParameterFailed = true;
      }
      event.m_dequeAudioParameters.clear();
      if (bParameterFailed) listValidParameters(event);
      if (copy.bStopRequested)
        instance.stop(copy.bStopImmediately ? platform::audio::StopMode::Immediate
                                            : platform::audio::StopMode::AllowFadeOut);
      if (copy.bStartRequested) {
        m_checkResult(instance.start(), "Failed to start event: " + event.m_sName);
        int32_t iLength = 0;
        // The offset in seconds becomes milliseconds and wraps at the event's length: 12.5 s into
        // a 5000 ms event gives 12500 % 5000 = 2500. The length test also keeps the remainder from
        // dividing by zero.
        if (copy.fStartOffset > 0.0f && getLength(event, iLength) && iLength > 0)
          instance.setTimelinePosition(int32_t(int64_t(copy.fStartOffset * 1000.0f) % iLength));
      }
      int32_t iLength = 0;
      // Coming after the start offset, the clock position replaces it. Synchronized events started
      // at different moments thus line up: at 61.25 s a 4000 ms event is set to 1250.
      if (copy.bSyncToClockOnStart && getLength(event, iLength) && iLength > 0)
        instance.setTimelinePosition(int32_t(int64_t(double(fAudioClock) * 1000.0) % iLength));
      // Only events with a sustain point are given the key-off; for the others the request has no
      // effect on the instance.
      if (copy.uKeyOffRequested == 1) {
        platform::audio::EventDescription description;
        bool bSustain = false;
        if (m_checkResult(instance.getDescription(description),
                          "Failed to get description for event: " + event.m_sName) &&
            m_checkResult(description.hasSustainPoint(bSustain),
                          "Failed to get description value for event: " + event.m_sName) &&
            bSustain)
          m_checkResult(instance.keyOff(), "Failed to trigger cue for event: " + event.m_sName);
      }
      // The world volume is 0 or 1 and acts as a mute on top of the user's own: 1 x 0.5 is heard
      // at half, 0 x 0.5 is silent.
      m_checkResult(instance.setVolume(copy.fVolume * event.m_fUserVolume),
                    "Failed to set volume for event: " + event.m_sName);
    }
    if (copy.bReleaseRequested || bOnlyReference) unbind(i, copy.bStopImmediately);
  }
}

void AudioEventManager::afterUpdate() {
  for (const std::shared_ptr<AudioEvent>& pEvent : m_vecEvents) {
    AudioEvent& event = *pEvent;
    if (!event.m_instance.isValid()) continue;
    // Sent on every call for each bound instance, whether or not the event was marked changed.
    event.m_instance.set3DAttributes(toSystem(event.m_audioAttributes));
    platform::audio::PlaybackState eState = platform::audio::PlaybackState::Stopped;
    // When the query fails, the state read last time stays in place.
    if (!m_checkResult(event.m_instance.getPlaybackState(eState),
                       "Get playback state failed! Event: " + event.m_sName))
      continue;
    const bool bStopped = eState == platform::audio::PlaybackState::Stopped;
    const bool bSounding = eState == platform::audio::PlaybackState::Playing ||
                           eState == platform::audio::PlaybackState::Sustaining;
    const int32_t iWas = event.m_iPlaybackState.load(std::memory_order_relaxed);
    // Counts entries into sounding. Going from Playing to Sustaining is the same sounding and adds
    // nothing; coming back from Stopped adds one.
    if (bSounding && iWas != int32_t(platform::audio::PlaybackState::Playing) &&
        iWas != int32_t(platform::audio::PlaybackState::Sustaining))
      event.m_uTimesSounded.fetch_add(1, std::memory_order_relaxed);
    event.m_bPlaying.store(!(bStopped || event.m_audio.bKeyedOff), std::memory_order_relaxed);
    event.m_iPlaybackState.store(int32_t(eState), std::memory_order_relaxed);
  }
}
