/*
 * Takes sound requests from game code and from other machines, and plays them through the sound
 * system once a frame. Requests gather in a queue under a mutex; synchronize moves them to the
 * audio side and copies volumes, listener, player and clock, and run then works on those copies.
 * One-shots are played here directly, while long-lived events get their instance here and are then
 * driven by the event manager. initialize reads the database that maps game names to event paths
 * and lists banks and volume groups, so it has to come before the first run that should be heard.
 */
#include "effect/AudioManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/MessageManager.h"
#include "core/Util.h"
#include "core/io/BitStream.h"
#include "core/io/DirectoryManager.h"
#include "core/memory/MemoryManager.h"
#include "core/task/ThreadContext.h"
#include "effect/EffectHooks.h"

#include <json/reader.h>

#include <algorithm>
#include <cmath>
#include <ctime>

using platform::audio::Result;

AudioManager* g_rigworkAudioManager = nullptr;

namespace {

// Longest parameter name a record may carry.
constexpr uint32_t kMaxParameterName = 255;

// Banks are keyed by the full 64 bits, event paths by the lower half of the same hash (see
// hashEventPath).
uint64_t nameHash64(const std::string& s) { return hashName(s); }

// The sound system's own messages go to the console in the audio category.
void debugCallback(uint32_t uFlags, const char* szFile, int iLine, const char* szMessage) {
  // A null message becomes an empty text, since building a std::string from a null pointer is
  // undefined. Line breaks turn into spaces so that one message stays one console line.
  std::string sMessage(szMessage ? szMessage : "");
  std::replace(sMessage.begin(), sMessage.end(), '\n', ' ');
  // Errors are tested first, so a message that carries both flags is logged as an error.
  if (uFlags & platform::audio::DebugError)
    UTILS::logText(UTILS::sourcePrefix(szFile, iLine) + sMessage, UTILS::LogColour::Error,
                   UTILS::LogFlag::Error | UTILS::LogFlag::Audio);
  else if (uFlags & platform::audio::DebugWarning)
    UTILS::logText(UTILS::sourcePrefix(szFile, iLine) + sMessage, UTILS::LogColour::Warning,
                   UTILS::LogFlag::Warning | UTILS::LogFlag::Audio);
  else
    UTILS::logText(sMessage, UTILS::LogColour::Progress, UTILS::LogFlag::Audio);
}

// No axes are exchanged here: AudioAttributes already holds the sound system's order, and a second
// exchange would turn the vectors back to world order.
platform::audio::Attributes3D toSystem(const AudioAttributes& a) {
  auto v = [](const Vec3& x) { return platform::audio::Vector{x.x, x.y, x.z}; };
  platform::audio::Attributes3D out;
  out.position = v(a.position);
  out.velocity = v(a.velocity);
  out.forward = v(a.forward);
  out.up = v(a.up);
  return out;
}

// A string member of an entry; a missing one is the empty text, one of another type is reported
// naming the file and key and gives false.
bool readText(const Json::Value& entry, const char* szKey, const std::string& sKeyPath, std::string& sOut) {
  // Cleared before any test, so a missing or mistyped member cannot leave the text of an earlier
  // read in sOut.
  sOut.clear();
  // The caller has to make sure that entry is an object, because jsoncpp does not allow a look-up
  // by name on an array, a number or a string.
  const Json::Value& value = entry[szKey];
  if (value.isNull()) return true;
  if (!value.isString()) {
    RW_LOG_ERROR("Audio database '", AudioManager::kDatabasePath, "': key '", sKeyPath, ".", szKey,
                 "' must be a string");
    return false;
  }
  sOut = value.asString();
  return true;
}

// A missing section is allowed and skipped silently; one of another type is logged. Both give
// false, so the readers simply return.
bool isSection(const Json::Value& value, const char* szKey) {
  if (value.isNull()) return false;
  if (value.isArray()) return true;
  RW_LOG_ERROR("Audio database '", AudioManager::kDatabasePath, "': key '", szKey, "' must be an array");
  return false;
}

} // namespace

AudioManager::AudioManager() {
  if (g_rigworkAudioManager != nullptr) RW_ASSERT_TEXT("g_rigworkAudioManager == nullptr");
  g_rigworkAudioManager = this;
}

AudioManager::~AudioManager() {
  // The pointer is cleared only while it still names this manager; if another one has taken it
  // over since, that one stays reachable.
  if (g_rigworkAudioManager == this) g_rigworkAudioManager = nullptr;
  // Banks, attached instances and events refer to objects of the sound system, so they go first
  // and the system is released last.
  for (auto& [uHash, bank] : m_mapBanks)
    bank.unload();
  m_mapBanks.clear();
  m_dequeAttached.clear();
  m_mapNamedEvents.clear();
  m_pEventManager.reset();
  if (m_pSystem) m_pSystem->release();
  m_pSystem.reset();
}

// Gives true for Ok and otherwise logs the message with the system's error text. Some callers use
// the result to give up, others ignore it and call this just for the log line.
bool AudioManager::checkResult(Result eResult, const std::string& sMessage) const {
  if (eResult == Result::Ok) return true;
  UTILS::logText(UTILS::sourcePrefix(__FILE__, __LINE__) + sMessage +
                     " | AUDIO ERROR: " + platform::audio::errorString(eResult),
                 UTILS::LogColour::Error, UTILS::LogFlag::Error | UTILS::LogFlag::Audio);
  return false;
}

bool AudioManager::loadDatabase() {
  // Afterwards m_database is either an object or null, which is what initialize relies on. Empty
  // text skips the parser and leaves null; a parse error is logged, resets whatever was read so
  // far, and then takes the same null branch below.
  const std::string sText = readFileToString(kDatabasePath);
  m_database = Json::Value();
  if (!sText.empty()) {
    std::string sErrors;
    if (!parseJsonText(sText, m_database, sErrors)) {
      RW_LOG_ERROR("Audio database '", kDatabasePath,
                   "' cannot be read; the game runs without its sounds: ", sErrors);
      m_database = Json::Value();
    }
  }
  if (m_database.isNull()) {
    RW_ASSERT_TEXT("loadAudioDatabase( SAudioDatabasePath )");
    return false;
  }
  // Valid JSON with another root, such as a list, is refused too, because the sections are looked
  // up by name.
  if (!m_database.isObject()) {
    RW_LOG_ERROR("Audio database '", kDatabasePath, "': key '(root)' must be an object");
    m_database = Json::Value();
    return false;
  }
  return true;
}

void AudioManager::initialize(const platform::audio::OutputSettings& output) {
  platform::audio::setDebugCallback(&debugCallback, platform::audio::DebugWarning);
  RW_LOG(UTILS::LogFlag::Audio, "AUDIO Creating the audio system");
  // On failure the event manager has not been created yet; synchronize and run test that pointer
  // before they use it.
  if (!checkResult(platform::audio::System::create(m_pSystem), "Create Studio system failed")) return;
  RW_LOG(UTILS::LogFlag::Audio, "Fetching low level system");
  m_pEventManager = std::make_shared<AudioEventManager>(
      [this](Result eResult, const std::string& sMessage) { return checkResult(eResult, sMessage); });
  // The result is not needed: with no database the settings are read from a null value and the
  // sections further down are skipped. This has to come before the system is initialised, since
  // the voice count and the 3D factors come from it.
  loadDatabase();
  readSystemSettings(m_database.isObject() ? m_database["systemsettings"] : Json::Value());
  RW_LOG(UTILS::LogFlag::Audio, "Setting 3D settings");
  checkResult(m_pSystem->set3DSettings(m_fDopplerScale, m_fDistanceFactor, m_fRolloffScale),
              "Set 3D settings failed");
  platform::audio::AdvancedSettings advanced;
  // The current settings are fetched first so that the fields not set below keep their values.
  checkResult(m_pSystem->getAdvancedSettings(advanced), "Get advanced settings failed");
  // The seed is the time in seconds, so the system's random choices differ between runs that start
  // in different seconds.
  advanced.uRandomSeed = uint32_t(std::time(nullptr));
  advanced.fVol0VirtualVolume = 0.001f;
  checkResult(m_pSystem->setAdvancedSettings(advanced), "Set advanced settings failed");
  RW_LOG(UTILS::LogFlag::Audio, "Initialising the audio system");
  // Leaving here also skips banks, events, groups and event settings, so game names stay unmapped.
  if (!checkResult(m_pSystem->initialize(m_iVirtualVoices, output), "Studio init failed")) return;
  if (m_database.isObject()) {
    readBanks(m_database["banks"]);
    readEvents(m_database["events"]);
    readAudioGroups(m_database["audiogroups"]);
  }
  m_eventSettings = Json::Value();
  // A settings file that fails to load is reset to null, and isSynchronizedEvent then answers
  // false for every event.
  if (!loadJsonFile(kEventSettingsPath, m_eventSettings)) m_eventSettings = Json::Value();
  if (!m_eventSettings.isNull() && !m_eventSettings.isObject()) {
    RW_LOG_ERROR("Event settings '", kEventSettingsPath, "': key '(root)' must be an object");
    m_eventSettings = Json::Value();
  }
  if (m_eventSettings.isObject()) {
    // This pass only reports bad entries and changes nothing; isSynchronizedEvent repeats the type
    // tests when it is asked and treats such an entry as false.
    for (const std::string& sMember : m_eventSettings.getMemberNames()) {
      const Json::Value& entry = m_eventSettings[sMember];
      if (!entry.isObject() || (!entry["synchronized"].isNull() && !entry["synchronized"].isBool()))
        RW_LOG_ERROR("Event settings '", kEventSettingsPath, "': key '", sMember,
                     ".synchronized' must be true or false in an object; the event is not synchronised");
    }
  }
}

void AudioManager::readSystemSettings(const Json::Value& settings) {
  // Missing settings count as 0 silently; those of a wrong type or not finite are logged and count
  // as 0 as well.
  auto number = [&](const char* szKey) -> double {
    if (!settings.isObject()) return 0.0;
    const Json::Value& value = settings[szKey];
    if (value.isNull()) return 0.0;
    if (!value.isNumeric() || value.isBool() || !std::isfinite(value.asDouble())) {
      RW_LOG_ERROR("Audio database '", kDatabasePath, "': key 'systemsettings.", szKey, "' must be a number");
      return 0.0;
    }
    return value.asDouble();
  };
  const double dVoices = number("virtual_voices");
  // Clamped while still a double, because converting a value outside the int32_t range is
  // undefined. 3000000000 becomes 2147483647, and 64.9 is cut to 64.
  m_iVirtualVoices = int32_t(std::clamp(dVoices, -2147483648.0, 2147483647.0));
  m_fDopplerScale = float(number("doppler_scale"));
  m_fDistanceFactor = float(number("distance_factor"));
  m_fRolloffScale = float(number("rolloff_scale"));
}

void AudioManager::readBanks(const Json::Value& banks) {
  if (!isSection(banks, "banks")) return;
  for (Json::ArrayIndex i = 0; i < banks.size(); ++i) {
    // Names the entry in error messages; readText appends the member, giving for example
    // "banks[2].file".
    const std::string sKey = "banks[" + std::to_string(i) + "]";
    std::string sFile;
    if (!banks[i].isObject()) {
      RW_LOG_ERROR("Audio database '", kDatabasePath, "': key '", sKey, "' must be an object");
      continue;
    }
    if (!readText(banks[i], "file", sKey, sFile)) continue;
    loadBank(std::string(kBankFolder) + sFile);
  }
}

bool AudioManager::loadBank(const std::string& sPath) {
  // The key is the path as passed in, before it is resolved. A path that is already loaded gives
  // false without touching the system, so false does not by itself mean a failure.
  const uint64_t uHash = nameHash64(sPath);
  if (m_mapBanks.count(uHash)) return false;
  std::string sResolved = DirectoryManager::resolvePath(sPath);
  std::replace(sResolved.begin(), sResolved.end(), '\\', '/');
  platform::audio::Bank bank;
  if (!m_pSystem || !checkResult(m_pSystem->loadBankFile(sResolved, bank), "Failed to load bank: " + sPath))
    return false;
  // Stored after a successful load only, so a failed bank can be tried again and the destructor
  // unloads just what was loaded.
  m_mapBanks[uHash] = bank;
  return true;
}

void AudioManager::readEvents(const Json::Value& events) {
  if (!isSection(events, "events")) return;
  for (Json::ArrayIndex i = 0; i < events.size(); ++i) {
    const std::string sKey = "events[" + std::to_string(i) + "]";
    if (!events[i].isObject()) {
      RW_LOG_ERROR("Audio database '", kDatabasePath, "': key '", sKey, "' must be an object");
      continue;
    }
    std::string sPath, sGameEvent;
    if (!readText(events[i], "audio event", sKey, sPath) ||
        !readText(events[i], "game event", sKey, sGameEvent))
      continue;
    // Two maps are filled: game name to path for local requests, and path hash to path for records
    // from the network. A repeated game name keeps the last path, and an entry with a mistyped
    // member enters neither map.
    m_mapEventNames[sGameEvent] = sPath;
    m_mapEventHashes[hashEventPath(sPath)] = sPath;
  }
}

void AudioManager::readAudioGroups(const Json::Value& groups) {
  if (!isSection(groups, "audiogroups")) return;
  for (Json::ArrayIndex i = 0; i < groups.size(); ++i) {
    const std::string sKey = "audiogroups[" + std::to_string(i) + "]";
    if (!groups[i].isObject()) {
      RW_LOG_ERROR("Audio database '", kDatabasePath, "': key '", sKey, "' must be an object");
      continue;
    }
    AudioGroup group;
    std::string sBus;
    if (!readText(groups[i], "name", sKey, group.sName) ||
        !readText(groups[i], "localization_tag", sKey, group.sLocalizationTag) ||
        !readText(groups[i], "bus", sKey, sBus))
      continue;
    // Set at once rather than at the next synchronize, because getVolumes and setVolumes build
    // their keys from the audio side's name.
    group.sAudioName = group.sName;
    m_vecGroups.push_back(group);
    // The group is stored before its bus is fetched, since the bus is written into the stored
    // element. A group whose bus is not found stays in the list.
    if (m_pSystem) {
      const Result eResult = m_pSystem->getBus(sBus, m_vecGroups.back().bus);
      if (eResult != Result::Ok)
        RW_LOG_ERROR("Failed to get bus | AUDIO ERROR: ", platform::audio::errorString(eResult));
    }
  }
}

std::string AudioManager::resolveEventName(const std::string& sEventName) const {
  // A name that is not in the map comes back unchanged, so callers may pass an event path
  // directly.
  auto it = m_mapEventNames.find(sEventName);
  return it == m_mapEventNames.end() ? sEventName : it->second;
}

bool AudioManager::isKnownSound(const std::string& sName) const {
  if (m_mapEventNames.count(sName) != 0) return true;
  // Accepts event paths as well as game names. Two paths can share a 32-bit hash, so the stored
  // path is compared in full.
  auto it = m_mapEventHashes.find(hashEventPath(sName));
  return it != m_mapEventHashes.end() && it->second == sName;
}

std::vector<std::string> AudioManager::getSoundNames() const {
  std::vector<std::string> vecNames;
  vecNames.reserve(m_mapEventNames.size());
  for (const auto& entry : m_mapEventNames)
    vecNames.push_back(entry.first);
  return vecNames;
}

// Keeps the lower 32 bits, as a hash of 0x1122334455667788 becomes 0x55667788. Sender and receiver
// of a network record must both use this function, or the receiver finds no path.
uint32_t AudioManager::hashEventPath(const std::string& sPath) { return uint32_t(nameHash64(sPath)); }

bool AudioManager::isSynchronizedEvent(const std::string& sPath) const {
  // Settings are keyed by event path, not by game name, so the caller resolves the name first.
  if (!m_eventSettings.isObject()) return false;
  const Json::Value& entry = m_eventSettings[sPath];
  return entry.isObject() && entry["synchronized"].isBool() && entry["synchronized"].asBool();
}

// ---- requests ----

void AudioManager::queueRequest(AudioRequest request) {
  // Must not be called with m_requestMutex held: a std::mutex cannot be locked twice by one
  // thread. That is why createEventInstance pushes its request itself.
  std::lock_guard<std::mutex> lock(m_requestMutex);
  m_dequeRequests.push_back(std::move(request));
}

void AudioManager::playEvent(const std::string& sEventName, uint16_t uWorldId) {
  if (sEventName.empty()) RW_ASSERT_TEXT("eventId != \"\"");
  AudioRequest request;
  request.uWorldId = uWorldId;
  request.uKind = REQUEST_EVENT_SINGLE;
  request.sEventName = sEventName;
  queueRequest(std::move(request));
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
  // Converted here, once, so everything behind the queue and on the network is in the sound
  // system's order: world (1, 2, 3) is stored as (1, 3, 2).
  request.position = toAudioOrder(position);
  request.velocity = toAudioOrder(velocity);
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

std::shared_ptr<AudioEvent> AudioManager::createEventInstance(const std::string& sEventName,
                                                              uint16_t uWorldId) {
  std::lock_guard<std::mutex> lock(m_requestMutex);
  std::shared_ptr<AudioEvent> pEvent =
      RW_NEW_SHARED(AudioEvent, uWorldId, isSynchronizedEvent(resolveEventName(sEventName)));
  if (!pEvent) return {};
  // The event keeps the name the caller used, while the synchronised flag above was looked up by
  // the resolved path.
  pEvent->setName(sEventName);
  AudioRequest request;
  request.uWorldId = uWorldId;
  request.uKind = REQUEST_EVENT_INSTANCE;
  request.sEventName = sEventName;
  // The request shares the event with the caller, who can set its request fields right away. Its
  // sound instance is created later, when bindEvent handles the request on the audio task.
  request.pEvent = pEvent;
  m_dequeRequests.push_back(std::move(request));
  return pEvent;
}

std::shared_ptr<AudioEvent> AudioManager::getOrCreateNamedEvent(const std::string& sKey,
                                                                const std::string& sEventName) {
  // The key alone decides: a second call with the same key returns the first event, even if
  // sEventName differs.
  if (auto it = m_mapNamedEvents.find(sKey); it != m_mapNamedEvents.end()) return it->second;
  std::shared_ptr<AudioEvent> pEvent = createEventInstance(sEventName, AudioEvent::kEveryWorld);
  if (pEvent) m_mapNamedEvents[sKey] = pEvent;
  return pEvent;
}

std::shared_ptr<AudioEvent> AudioManager::getNamedEvent(const std::string& sKey) const {
  auto it = m_mapNamedEvents.find(sKey);
  return it == m_mapNamedEvents.end() ? nullptr : it->second;
}

std::vector<AudioRequest> AudioManager::getQueuedRequests() const {
  // Gives a copy of the requests not yet handed over; those that synchronize has moved are no
  // longer included.
  std::lock_guard<std::mutex> lock(m_requestMutex);
  return {m_dequeRequests.begin(), m_dequeRequests.end()};
}

// ---- volumes ----

std::vector<AudioGroupInfo> AudioManager::getAudioGroups() const {
  std::vector<AudioGroupInfo> vecOut;
  for (const AudioGroup& group : m_vecGroups)
    vecOut.push_back({group.sName, group.sLocalizationTag, group.fVolume});
  return vecOut;
}

void AudioManager::setAudioGroupVolume(const std::string& sName, float fVolume) {
  for (AudioGroup& group : m_vecGroups) {
    if (group.sName != sName) continue;
    // NaN is tested first because std::clamp would pass it through. 1.5 becomes 1 and -0.2 becomes
    // 0. The first group of that name is changed, and an unknown name does nothing.
    group.fVolume = std::isnan(fVolume) ? 0.0f : std::clamp(fVolume, 0.0f, 1.0f);
    return;
  }
}

void AudioManager::setMasterVolume(float fVolume) {
  m_fMasterVolume = std::isnan(fVolume) ? 0.0f : std::clamp(fVolume, 0.0f, 1.0f);
}

std::map<std::string, float> AudioManager::getVolumes() const {
  std::map<std::string, float> mapOut;
  // Reads the audio side's copies, so a volume set this frame shows up after the next synchronize.
  mapOut["MasterVolume"] = m_fAudioMasterVolume;
  for (const AudioGroup& group : m_vecGroups)
    mapOut[group.sAudioName + "Volume"] = group.fAudioVolume;
  return mapOut;
}

void AudioManager::setVolumes(const std::map<std::string, float>& mapVolumes) {
  // Writes the game side, with the same keys as getVolumes: a group "Music" is found under
  // "MusicVolume". Volumes without an entry keep their value.
  if (auto it = mapVolumes.find("MasterVolume"); it != mapVolumes.end()) m_fMasterVolume = it->second;
  for (AudioGroup& group : m_vecGroups)
    if (auto it = mapVolumes.find(group.sAudioName + "Volume"); it != mapVolumes.end())
      group.fVolume = it->second;
}

// ---- the hand-over and the audio task ----

void AudioManager::synchronize() {
  {
    // The lock covers just the move. Requests are appended behind any still waiting on the audio
    // side, so they are handled in the order they were queued.
    std::lock_guard<std::mutex> lock(m_requestMutex);
    while (!m_dequeRequests.empty()) {
      m_dequeAudioRequests.push_back(std::move(m_dequeRequests.front()));
      m_dequeRequests.pop_front();
    }
  }
  m_fAudioMasterVolume = m_fMasterVolume;
  m_audioListener = m_gameListener;
  m_audioPlayer = m_gamePlayer;
  for (AudioGroup& group : m_vecGroups) {
    group.sAudioName = group.sName;
    group.sAudioLocalizationTag = group.sLocalizationTag;
    group.fAudioVolume = group.fVolume;
  }
  if (m_pEventManager) m_pEventManager->synchronize();
  // A clock of 0 from the host leaves ours running.
  if (m_fPendingClock > 0.0f) {
    // A host clock is used once and then cleared. With 12.5 pending and our own at 12.3, the clock
    // jumps to 12.5, and a frame of 0.02 s in run takes it to 12.52.
    m_fAudioClock = m_fPendingClock;
    m_fPendingClock = 0.0f;
  }
  // Keeps the clock as it stood at the hand-over, while run moves m_fAudioClock on.
  m_fSynchronizedClock = m_fAudioClock;
}

void AudioManager::run(float fFrameTime) {
  ThreadContextScope context(ThreadContext::Audio);
  // Advanced before the system is tested, so the clock keeps running on a machine without sound.
  m_fAudioClock += fFrameTime;
  if (!m_pSystem) {
    // Without a system nothing would empty this queue, and it would grow with each hand-over.
    m_dequeAudioRequests.clear();
    return;
  }
  checkResult(m_pSystem->setListenerAttributes(toSystem(m_audioListener)), "Set listener attributes failed");
  // Looks at the oldest unpositioned one-shot alone, so at most one is dropped per frame. If the
  // first lasts 5 s and the second 1 s, the second stays in the list until the first has gone.
  if (!m_dequeAttached.empty()) {
    platform::audio::EventInstance& oldest = m_dequeAttached.front();
    platform::audio::PlaybackState eState = platform::audio::PlaybackState::Stopped;
    const bool bValid = oldest.isValid();
    const bool bRead = bValid && checkResult(oldest.getPlaybackState(eState), "Get playback state failed");
    if (!bValid || !bRead || eState != platform::audio::PlaybackState::Playing) {
      if (bRead) oldest.release();
      m_dequeAttached.pop_front();
    }
  }
  // One-shots without a position of their own are moved along with the player while they remain in
  // the list.
  for (platform::audio::EventInstance& attached : m_dequeAttached) {
    platform::audio::Attributes3D attributes;
    attributes.position = {m_audioPlayer.position.x, m_audioPlayer.position.y, m_audioPlayer.position.z};
    attributes.forward = {};
    attributes.up = {};
    attached.set3DAttributes(attributes);
  }
  // Named events have no place in the world: the listener's attributes are set on them every
  // frame, replacing whatever was there.
  for (auto& [sKey, pEvent] : m_mapNamedEvents)
    pEvent->setAttributes(m_audioListener);
  // The bus gets the product of both volumes: a group at 0.5 under a master of 0.8 plays at 0.4.
  for (AudioGroup& group : m_vecGroups)
    checkResult(group.bus.setVolume(group.fAudioVolume * m_fAudioMasterVolume),
                "Set volume failed for bus: " + group.sAudioName);
  // The order matters: an event bound now is handed to the manager before its update, the system's
  // update follows the calls made for this frame, and afterUpdate runs once that is done.
  processRequests();
  if (m_pEventManager) m_pEventManager->update(m_fAudioClock);
  checkResult(m_pSystem->update(), "Studio update failed");
  if (m_pEventManager) m_pEventManager->afterUpdate();
}

void AudioManager::processRequests() {
  // Read once, so all requests of this frame are judged against the same world.
  const ShownWorld shown = getShownWorld();
  while (!m_dequeAudioRequests.empty()) {
    AudioRequest request = std::move(m_dequeAudioRequests.front());
    m_dequeAudioRequests.pop_front();
    // Game names become event paths here. A path taken from a network record is normally no game
    // name and stays as it is.
    if (auto it = m_mapEventNames.find(request.sEventName); it != m_mapEventNames.end())
      request.sEventName = it->second;
    if (request.uKind == REQUEST_EVENT_SINGLE || request.uKind == REQUEST_EVENT_SINGLE_3D) {
      // One-shots of another world are dropped, not kept for later. With world 3 shown, a request
      // for world 5 goes, while one for world 3 or for every world plays. If no world is shown,
      // none is dropped. Instance requests skip this test and are bound whatever their world.
      if (shown.bHolder && shown.bWorld && request.uWorldId != shown.uId &&
          request.uWorldId != AudioRequest::kEveryWorld)
        continue;
      if (m_bOneShotsEnabled) playOneShot(request);
    } else if (request.uKind == REQUEST_EVENT_INSTANCE) {
      bindEvent(request);
    }
  }
}

void AudioManager::playOneShot(const AudioRequest& request) {
  const std::string& sName = request.sEventName;
  const bool b3D = request.uKind == REQUEST_EVENT_SINGLE_3D;
  platform::audio::EventId id = 0;
  platform::audio::EventDescription description;
  platform::audio::EventInstance instance;
  // Name to id, id to description, description to instance: each step needs the one before, so the
  // first failure is logged and ends the request.
  if (!checkResult(m_pSystem->lookupId(sName, id), "Look up id failed for event: " + sName)) return;
  if (!checkResult(m_pSystem->getEventById(id, description),
                   (b3D ? "Get event by id failed for event: " : "Get event by ud failed for event: ") +
                       sName))
    return;
  if (!checkResult(description.createInstance(instance), "Create instance failed for event: " + sName))
    return;
  platform::audio::Attributes3D attributes;
  if (b3D) {
    attributes.position = {request.position.x, request.position.y, request.position.z};
    attributes.velocity = {request.velocity.x, request.velocity.y, request.velocity.z};
    // A request carries no orientation, so fixed axes are used, the same as the defaults of
    // AudioAttributes.
    attributes.forward = {0.0f, 1.0f, 0.0f};
    attributes.up = {0.0f, 0.0f, 1.0f};
    // Set before the start so that the sound begins with these values. A parameter that fails is
    // logged and the sound still plays.
    for (const auto& [sParameter, fValue] : request.mapParameters)
      checkResult(instance.setParameterByName(sParameter, fValue, false),
                  "Set parameter " + sParameter + " failed for event: " + sName);
  } else {
    attributes = toSystem(m_audioPlayer);
  }
  checkResult(instance.set3DAttributes(attributes), b3D ? "REQUEST_EVENT_SINGLE_3D - set3DAttributes failed"
                                                        : "REQUEST_EVENT_SINGLE - set3DAttributes failed");
  instance.start();
  // A one-shot does not wait at its sustain point: keyed off as it starts, it plays through once.
  bool bSustain = false;
  if (checkResult(description.hasSustainPoint(bSustain),
                  "Failed to get description value for event: " + sName) &&
      bSustain)
    checkResult(instance.keyOff(), "Failed to trigger cue for event: " + sName);
  // A positioned one-shot stays where it was placed, so its handle is given back at once. The
  // others are kept because run has to move them with the player and releases them later.
  if (b3D)
    instance.release();
  else
    m_dequeAttached.push_back(instance);
}

void AudioManager::bindEvent(const AudioRequest& request) {
  const std::string& sName = request.sEventName;
  platform::audio::EventId id = 0;
  platform::audio::EventDescription description;
  if (!request.pEvent) return;
  // If a look-up fails the event is not added to the manager, so the caller's object stays without
  // an instance.
  if (!checkResult(m_pSystem->lookupId(sName, id), "Look up id failed for event: " + sName)) return;
  if (!checkResult(m_pSystem->getEventById(id, description), "Get event by id failed for event " + sName))
    return;
  // A failed creation is logged and the event is still added, so code that walks the manager's
  // events cannot assume a valid instance.
  checkResult(description.createInstance(request.pEvent->instance()),
              "Create instance failed for event: " + sName);
  m_pEventManager->add(request.pEvent);
}

// ---- the network ----

void AudioManager::sendEventToClients(const AudioRequest& request) {
  if (!g_rigworkMessageManager) return;
  BitStream record;
  // Order and types of these fields must match the reads in receiveEvent exactly, as the record
  // carries no field names.
  record.Write<uint16_t>(request.uWorldId);
  record.Write<uint32_t>(request.uKind);
  // The hash travels instead of the name. It is taken from the resolved path because the
  // receiver's map is keyed by path hashes, so both machines need the same events in their
  // database.
  record.Write<uint32_t>(hashEventPath(resolveEventName(request.sEventName)));
  record.Write<Vec3>(request.position);
  record.Write<Vec3>(request.velocity);
  record.Write<uint8_t>(uint8_t(request.mapParameters.size()));
  for (const auto& [sName, fValue] : request.mapParameters) {
    record.WriteString(sName);
    record.Write<float>(fValue);
  }
  // The calling machine plays nothing of it: only the other players hear it.
  g_rigworkMessageManager->sendToOthers(MessageManager::Audio, record);
}

void AudioManager::receiveEvent(BitStream& stream) {
  AudioRequest request;
  uint32_t uHash = 0;
  // The reads stop at the first field that is cut off, and the whole record is dropped.
  if (!stream.Read(request.uWorldId) || !stream.Read(request.uKind) || !stream.Read(uHash) ||
      !stream.Read(request.position) || !stream.Read(request.velocity)) {
    RW_LOG_ERROR("Dropped an audio event record of ", stream.GetNumberOfBitsUsed(), " bits: it ends early");
    return;
  }
  // What others send is bounded before use: only positioned one-shots come this way, with finite
  // vectors.
  auto finite = [](const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  if (request.uKind != REQUEST_EVENT_SINGLE_3D || !finite(request.position) || !finite(request.velocity)) {
    RW_LOG_ERROR("Dropped an audio event record of kind ", request.uKind,
                 ": only finite positioned one-shots travel");
    return;
  }
  std::lock_guard<std::mutex> lock(m_requestMutex);
  // An unknown hash leaves the name empty; the request is still queued, and the look-up on the
  // audio task decides.
  if (auto it = m_mapEventHashes.find(uHash); it != m_mapEventHashes.end()) request.sEventName = it->second;
  // The parameter block may be missing: fewer than 8 unread bits cannot hold the count and are
  // taken as no parameters.
  if (stream.GetNumberOfUnreadBits() >= 8) {
    uint8_t uCount = 0;
    stream.Read(uCount);
    for (uint32_t i = 0; i < uCount; ++i) {
      uint16_t uLength = 0;
      // The length is checked before any byte of the name is read: 255 is accepted, 256 drops the
      // record.
      bool bOk = stream.Read(uLength) && uLength <= kMaxParameterName;
      std::string sName(uLength, '\0');
      if (bOk) {
        // The name's bytes start on a byte boundary, so the bits left over after the length are
        // skipped first.
        stream.AlignReadToByteBoundary();
        bOk = uLength == 0 || stream.ReadBytes(sName.data(), uLength);
      }
      float fValue = 0.0f;
      if (!bOk || !stream.Read(fValue) || !std::isfinite(fValue)) {
        RW_LOG_ERROR("Dropped an audio event record for \"", request.sEventName, "\": parameter ", i,
                     " is cut short, not a number or its name is longer than ", kMaxParameterName, " bytes");
        // One bad parameter drops the whole record, including those already read, since where the
        // next one starts is no longer known.
        return;
      }
      // If a name comes twice, the later value counts.
      request.mapParameters[sName] = fValue;
    }
  }
  // Joins the same queue as local requests, so the world test and the one-shot switch in
  // processRequests apply to it too.
  m_dequeRequests.push_back(std::move(request));
}
