/*
 * Plays the events of loaded banks through OpenAL, behind handles made of an index and a
 * generation. loadBankFile turns a bank into bus, event and sound entries, createInstance makes an
 * instance of an event, and start gives it an OpenAL source if it is loud enough and one is free.
 * An instance without a source is virtual: update moves its position on by the clock until it gets
 * one. Loading and playing need initialize first, and update must run regularly, as it ends
 * finished sounds, runs fades and frees released instances.
 */
#include "platform/audio/AudioSystem.h"

#include "platform/audio/internal/AudioInternal.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <unordered_map>

namespace platform::audio {

namespace {

// Upper limit on the sources created, however many channels the caller of initialize asks for.
constexpr int32_t kMaxSources = 128;
constexpr float kSpeedOfSound = 343.3f;

// One decoded sound, shared by every event that names it in the same channel form. Without an
// output uBuffer stays 0, but the length is still filled in so that timelines can run.
struct Sound {
  ALuint uBuffer = 0;
  uint32_t uChannels = 0;
  uint32_t uSampleRate = 0;
  uint64_t uFrames = 0;
  double dLength = 0.0; // seconds
};

// Remembers which bus and event slots a bank filled, so that unloadBank can give back exactly
// those.
struct BankSlot {
  std::string sPath;
  bool bLoaded = false;
  // Raised whenever the bank is unloaded. A handle keeps the value it was made with and stops
  // matching afterwards, even when the slot holds another bank. Buses, events and instances work
  // the same way.
  uint32_t uGeneration = 1;
  std::vector<uint32_t> vecEvents;
  std::vector<uint32_t> vecBuses;
};

struct BusSlot {
  std::string sPath;
  // Index into vecBuses, or -1 for none, which ends the walk up the chain in Impl::gain.
  int32_t iParent = -1;
  float fVolume = 1.0f;
  bool bLive = false;
  uint32_t uGeneration = 1;
};

struct EventSlot {
  EventDesc desc;
  std::vector<int32_t> vecSounds; // indices into the sounds; -1 for one that did not decode
  int32_t iBus = 0;
  // Length of the longest sound in seconds, since the one to be played is picked only at the
  // start.
  double dLength = 0.0;
  bool bLive = false;
  uint32_t uGeneration = 1;
};

// An instance has three separate aspects: whether the slot is in use, whether it plays, and
// whether it holds a source. A playing instance with iSource at -1 is virtual.
struct InstanceSlot {
  bool bUsed = false;
  uint32_t uGeneration = 1;
  // A bare index without a generation. It stays correct because unloadBank frees the instances of
  // an event before the event's slot can be used again.
  uint32_t uEvent = 0;
  PlaybackState eState = PlaybackState::Stopped;
  // Set by release; the slot is given back once the instance has also stopped.
  bool bReleased = false;
  bool bKeyedOff = false;
  float fVolume = 1.0f;
  // Current values in the order of the event's parameter list, which is how modulators find
  // theirs.
  std::vector<float> vecParameters;
  Attributes3D attributes;
  // The sound picked by the last start; -1 when the event has none or the picked one did not
  // decode.
  int32_t iSound = -1;
  int32_t iSource = -1;
  // Kept up to date only while the instance is virtual. With a source, OpenAL holds the true
  // position and releaseSource copies it back here.
  double dPosition = 0.0; // seconds into the sound
  // A position set while stopped waits here and is used up by the next start.
  bool bPendingPosition = false;
  double dPendingPosition = 0.0;
  double dFadeStart = 0.0;
  float fFade = 1.0f;
};

// The system's frame is left-handed with y up; OpenAL's is right-handed with y up.
void toAl(const Vector& v, ALfloat* pOut) {
  pOut[0] = v.x;
  pOut[1] = v.y;
  pOut[2] = -v.z;
}

// Keeps the slash, so "Banks/a.json" gives "Banks/". A path without a slash gives an empty folder,
// and sounds are then looked up in the working directory.
std::string folderOf(const std::string& sPath) {
  const size_t uSlash = sPath.find_last_of('/');
  return uSlash == std::string::npos ? std::string() : sPath.substr(0, uSlash + 1);
}

} // namespace

// The state behind all handles of one System. Its methods take no lock themselves: the public
// methods lock the mutex before they call in. Slots are addressed by index, because the vectors
// may grow and move their elements.
struct System::Impl {
  std::recursive_mutex mutex;
  bool bInitialized = false;
  bool bReleased = false;
  OutputSettings output;
  ALCdevice* pDevice = nullptr;
  ALCcontext* pContext = nullptr;
  // Set only for loopback output, where it also makes now() count rendered frames instead of real
  // time.
  LPALCRENDERSAMPLESSOFT pRenderSamples = nullptr;
  uint32_t uSampleRate = 0;
  uint64_t uRenderedFrames = 0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  // The time of the latest update. Virtual positions and fades advance by the difference to it.
  double dClock = 0.0;
  float fDoppler = 1.0f, fDistanceFactor = 1.0f, fRolloff = 1.0f;
  AdvancedSettings advanced;
  std::minstd_rand random{1u};
  Attributes3D listener;

  std::vector<Sound> vecSounds;
  std::unordered_map<std::string, int32_t> mapSounds; // path (and "#mono") -> sound
  std::vector<BankSlot> vecBanks;
  std::vector<BusSlot> vecBuses;
  std::unordered_map<std::string, uint32_t> mapBuses;
  std::vector<EventSlot> vecEvents;
  std::unordered_map<EventId, uint32_t> mapEvents;
  std::vector<InstanceSlot> vecInstances;
  // Indices of unused slots in vecInstances, last freed first.
  std::vector<uint32_t> vecFreeInstances;
  std::vector<ALuint> vecSources;
  // For each source the index of the instance that holds it, or -1 when it is free. It mirrors
  // InstanceSlot::iSource, so acquireSource and releaseSource change both together.
  std::vector<int32_t> vecSourceOwners;
  // What each source was last given, so an update sends only what changed.
  struct SourceState {
    bool bKnown = false;
    ALfloat fGain = 0.0f, fPitch = 0.0f, fReference = 0.0f, fMax = 0.0f, fRolloff = 0.0f;
    ALint iLooping = -1, iRelative = -1;
    ALfloat arrPosition[3] = {0.0f, 0.0f, 0.0f}, arrVelocity[3] = {0.0f, 0.0f, 0.0f};
  };
  // Runs parallel to vecSources and vecSourceOwners; one index addresses the same source in all
  // three.
  std::vector<SourceState> vecSourceStates;
  // The output's batching of property changes, when it has it: one update's changes reach the
  // mixer together.
  LPALDEFERUPDATESSOFT pDeferUpdates = nullptr;
  LPALPROCESSUPDATESSOFT pProcessUpdates = nullptr;

  bool hasOutput() const { return pContext != nullptr; }

  // OpenAL calls act on the current context, so public methods that reach sources select this
  // system's context first. Without an output this does nothing.
  void makeCurrent() {
    if (pContext) alcMakeContextCurrent(pContext);
  }

  // Resolves a handle to its slot. An index out of range, a free slot or an old generation gives
  // null. The pointer is good only until vecInstances grows, so it must not be kept past the
  // locked call. event and bus follow the same pattern.
  InstanceSlot* instance(uint32_t uIndex, uint32_t uGeneration) {
    if (uIndex >= vecInstances.size()) return nullptr;
    InstanceSlot& slot = vecInstances[uIndex];
    return slot.bUsed && slot.uGeneration == uGeneration ? &slot : nullptr;
  }
  EventSlot* event(uint32_t uIndex, uint32_t uGeneration) {
    if (uIndex >= vecEvents.size()) return nullptr;
    EventSlot& slot = vecEvents[uIndex];
    return slot.bLive && slot.uGeneration == uGeneration ? &slot : nullptr;
  }
  BusSlot* bus(uint32_t uIndex, uint32_t uGeneration) {
    if (uIndex >= vecBuses.size()) return nullptr;
    BusSlot& slot = vecBuses[uIndex];
    return slot.bLive && slot.uGeneration == uGeneration ? &slot : nullptr;
  }

  // Seconds since initialize. In loopback mode time passes only as samples are rendered: 24000
  // frames at 48000 Hz are 0.5 s, however long rendering them took. Fades and virtual positions
  // therefore stay in step with the rendered sound.
  double now() {
    if (pRenderSamples) return double(uRenderedFrames) / double(std::max<uint32_t>(uSampleRate, 1));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  // A sustained event repeats until keyOff and then plays to its end. With "loop" set, keyOff
  // changes nothing here.
  bool isLooping(const InstanceSlot& slot) const {
    const EventDesc& desc = vecEvents[slot.uEvent].desc;
    return desc.bLoop || (desc.bSustain && !slot.bKeyedOff);
  }

  // Multiplies the results of all modulators aimed at the target; with none the result is 1. A
  // curve value of 12 semitones gives a factor of 2 and one of -12 gives 0.5. Plain factors below
  // zero count as 0.
  float modulated(const InstanceSlot& slot, ModulatorDesc::Target eTarget) const {
    const EventDesc& desc = vecEvents[slot.uEvent].desc;
    float f = 1.0f;
    for (const ModulatorDesc& modulator : desc.vecModulators) {
      if (modulator.eTarget != eTarget) continue;
      const float fValue = sampleCurve(modulator.vecCurve, slot.vecParameters[modulator.uParameter]);
      f *= modulator.eUnit == ModulatorDesc::Unit::Semitones ? std::exp2(fValue / 12.0f)
                                                             : std::max(fValue, 0.0f);
    }
    return f;
  }

  float pitch(const InstanceSlot& slot) const {
    // The limits match the range a bank may give for "pitch", but modulators can push the product
    // past them, so the result is clamped again.
    return std::clamp(vecEvents[slot.uEvent].desc.fPitch * modulated(slot, ModulatorDesc::Target::Pitch),
                      0.01f, 16.0f);
  }

  // Instance volume, event volume, modulators and fade are multiplied with the volume of every bus
  // up the parent chain. An instance at 0.5 on an event at 0.8, routed through one bus at 0.5
  // below a master at 1, comes to 0.2. Distance is not part of this; OpenAL applies it on its own.
  float gain(const InstanceSlot& slot) const {
    const EventSlot& event = vecEvents[slot.uEvent];
    float f = std::max(slot.fVolume, 0.0f) * event.desc.fVolume *
              modulated(slot, ModulatorDesc::Target::Volume) * slot.fFade;
    for (int32_t iBus = event.iBus; iBus >= 0; iBus = vecBuses[size_t(iBus)].iParent)
      f *= vecBuses[size_t(iBus)].fVolume;
    // A product that overflowed to infinity or became NaN is played as silence instead of being
    // passed to OpenAL.
    return std::isfinite(f) ? f : 0.0f;
  }

  double soundLength(const InstanceSlot& slot) const {
    return slot.iSound >= 0 ? vecSounds[size_t(slot.iSound)].dLength : 0.0;
  }

  // Takes the source away without changing the playback state, so the instance can go on virtually
  // or be stopped by the caller. It does nothing when no source is held.
  void releaseSource(InstanceSlot& slot) {
    if (slot.iSource < 0) return;
    const ALuint uSource = vecSources[size_t(slot.iSource)];
    // Where it stands, for the virtual voice that may play on.
    ALfloat fOffset = 0.0f;
    // Has to be read before the stop, because a stopped source reports offset 0.
    alGetSourcef(uSource, AL_SEC_OFFSET, &fOffset);
    slot.dPosition = double(fOffset);
    alSourceStop(uSource);
    // A buffer cannot be deleted while a source still refers to it, so the source lets go of it
    // here.
    alSourcei(uSource, AL_BUFFER, 0);
    vecSourceOwners[size_t(slot.iSource)] = -1;
    // The next holder may have quite different settings. Clearing this makes its first applyVoice
    // send every value instead of comparing with leftovers.
    vecSourceStates[size_t(slot.iSource)].bKnown = false;
    slot.iSource = -1;
  }

  // Brings the source in line with the instance and its event. It may be called at any time, since
  // a virtual instance returns at once and unchanged values are not sent again.
  void applyVoice(InstanceSlot& slot) {
    if (slot.iSource < 0) return;
    const ALuint uSource = vecSources[size_t(slot.iSource)];
    SourceState& state = vecSourceStates[size_t(slot.iSource)];
    const EventDesc& desc = vecEvents[slot.uEvent].desc;
    // On the first call for a new holder the remembered values mean nothing, so all of them are
    // sent.
    const bool bAll = !state.bKnown;
    state.bKnown = true;
    auto setFloat = [&](ALenum eParam, ALfloat& fHeld, ALfloat fValue) {
      if (!bAll && fHeld == fValue) return;
      fHeld = fValue;
      alSourcef(uSource, eParam, fValue);
    };
    auto setInt = [&](ALenum eParam, ALint& iHeld, ALint iValue) {
      if (!bAll && iHeld == iValue) return;
      iHeld = iValue;
      alSourcei(uSource, eParam, iValue);
    };
    auto setVector = [&](ALenum eParam, ALfloat(&arrHeld)[3], const ALfloat* pValue) {
      if (!bAll && arrHeld[0] == pValue[0] && arrHeld[1] == pValue[1] && arrHeld[2] == pValue[2]) return;
      std::copy(pValue, pValue + 3, arrHeld);
      alSourcefv(uSource, eParam, pValue);
    };
    setFloat(AL_GAIN, state.fGain, gain(slot));
    setFloat(AL_PITCH, state.fPitch, pitch(slot));
    setInt(AL_LOOPING, state.iLooping, isLooping(slot) ? AL_TRUE : AL_FALSE);
    if (desc.b3D) {
      ALfloat arrPosition[3], arrVelocity[3];
      toAl(slot.attributes.position, arrPosition);
      toAl(slot.attributes.velocity, arrVelocity);
      setInt(AL_SOURCE_RELATIVE, state.iRelative, AL_FALSE);
      setVector(AL_POSITION, state.arrPosition, arrPosition);
      setVector(AL_VELOCITY, state.arrVelocity, arrVelocity);
      setFloat(AL_REFERENCE_DISTANCE, state.fReference, desc.fMinDistance);
      setFloat(AL_MAX_DISTANCE, state.fMax, desc.fMaxDistance);
      setFloat(AL_ROLLOFF_FACTOR, state.fRolloff, fRolloff);
    } else {
      // A sound without a place is put at the listener itself: relative to it, at distance zero,
      // and with no rolloff, so moving the listener does not change it.
      const ALfloat arrZero[3] = {0.0f, 0.0f, 0.0f};
      setInt(AL_SOURCE_RELATIVE, state.iRelative, AL_TRUE);
      setVector(AL_POSITION, state.arrPosition, arrZero);
      setVector(AL_VELOCITY, state.arrVelocity, arrZero);
      setFloat(AL_ROLLOFF_FACTOR, state.fRolloff, 0.0f);
    }
  }

  // A source for a playing instance, when one is free; it starts where the timeline stands.
  void acquireSource(uint32_t uInstance) {
    InstanceSlot& slot = vecInstances[uInstance];
    // Already holding a source, having no sound and running without output all end here quietly;
    // the instance simply stays as it is.
    if (slot.iSource >= 0 || slot.iSound < 0 || !hasOutput()) return;
    auto it = std::find(vecSourceOwners.begin(), vecSourceOwners.end(), -1);
    // With no free source the instance stays virtual, and update tries again each time while it is
    // loud enough. No playing instance is pushed out.
    if (it == vecSourceOwners.end()) return;
    slot.iSource = int32_t(it - vecSourceOwners.begin());
    *it = int32_t(uInstance);
    const ALuint uSource = vecSources[size_t(slot.iSource)];
    alSourcei(uSource, AL_BUFFER, ALint(vecSounds[size_t(slot.iSound)].uBuffer));
    // Gain, pitch and place are set before the source starts, so that it does not begin with the
    // settings of its former holder.
    applyVoice(slot);
    // The offset refers to the attached buffer, so it can only follow AL_BUFFER. A virtual voice
    // that has run for 1.5 s resumes 1.5 s into the sound.
    alSourcef(uSource, AL_SEC_OFFSET, float(slot.dPosition));
    alSourcePlay(uSource);
  }

  void freeInstance(uint32_t uIndex) {
    InstanceSlot& slot = vecInstances[uIndex];
    releaseSource(slot);
    slot.bUsed = false;
    // From here on every handle to the old instance is refused, even after the slot has been
    // handed out again.
    ++slot.uGeneration;
    vecFreeInstances.push_back(uIndex);
  }

  // The slot stays in use and its handle valid, so the instance can be started again. Only
  // freeInstance gives the slot up.
  void stopInstance(InstanceSlot& slot) {
    releaseSource(slot);
    slot.eState = PlaybackState::Stopped;
    slot.fFade = 1.0f;
  }

  // Returns an index into vecSounds, or -1. Both results are remembered under the key, so a file
  // is decoded once and one that failed is neither tried nor reported again. The mono form has its
  // own key, because one file may serve both 3D and plain events.
  int32_t loadSound(const std::string& sPath, bool bMono) {
    const std::string sKey = bMono ? sPath + "#mono" : sPath;
    if (auto it = mapSounds.find(sKey); it != mapSounds.end()) return it->second;
    DecodedSound decoded;
    if (!decodeSound(sPath, decoded)) {
      mapSounds[sKey] = -1;
      return -1;
    }
    // OpenAL places only mono buffers in space and plays stereo ones unplaced, so sounds of 3D
    // events are mixed down. Both channels are averaged: 30000 and 20000 give 25000. The sum is
    // made in 32 bits, and halving it brings it back into the 16-bit range.
    if (bMono && decoded.uChannels == 2) {
      std::vector<int16_t> vecMono(decoded.uFrames);
      for (uint64_t i = 0; i < decoded.uFrames; ++i)
        vecMono[i] =
            int16_t((int32_t(decoded.vecSamples[2 * i]) + int32_t(decoded.vecSamples[2 * i + 1])) / 2);
      decoded.vecSamples = std::move(vecMono);
      decoded.uChannels = 1;
    }
    Sound sound;
    sound.uChannels = decoded.uChannels;
    sound.uSampleRate = decoded.uSampleRate;
    sound.uFrames = decoded.uFrames;
    sound.dLength = double(decoded.uFrames) / double(decoded.uSampleRate);
    if (hasOutput()) {
      // Clears an error left by an earlier call, which would otherwise be blamed on this sound.
      alGetError();
      alGenBuffers(1, &sound.uBuffer);
      alBufferData(sound.uBuffer, decoded.uChannels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                   decoded.vecSamples.data(), ALsizei(decoded.vecSamples.size() * sizeof(int16_t)),
                   ALsizei(decoded.uSampleRate));
      if (alGetError() != AL_NO_ERROR) {
        RW_AUDIO_ERROR("Cannot read sound file '" + sPath + "': the output refused its samples");
        if (sound.uBuffer) alDeleteBuffers(1, &sound.uBuffer);
        mapSounds[sKey] = -1;
        return -1;
      }
    }
    vecSounds.push_back(sound);
    const int32_t iIndex = int32_t(vecSounds.size() - 1);
    mapSounds[sKey] = iIndex;
    return iIndex;
  }

  void applyListener() {
    if (!hasOutput()) return;
    ALfloat arrPosition[3], arrVelocity[3], arrOrientation[6];
    toAl(listener.position, arrPosition);
    toAl(listener.velocity, arrVelocity);
    // OpenAL expects the orientation as six numbers, first the forward vector and then the up
    // vector.
    toAl(listener.forward, arrOrientation);
    toAl(listener.up, arrOrientation + 3);
    alListenerfv(AL_POSITION, arrPosition);
    alListenerfv(AL_VELOCITY, arrVelocity);
    alListenerfv(AL_ORIENTATION, arrOrientation);
  }

  void update() {
    makeCurrent();
    // Changes made from here on are held back until pProcessUpdates at the end, so sources and
    // listener move together.
    if (pDeferUpdates) pDeferUpdates();
    const double dNow = now();
    // Never negative, so a clock that seems to run backwards cannot rewind a virtual voice.
    const double dDelta = std::max(dNow - dClock, 0.0);
    dClock = dNow;
    for (uint32_t i = 0; i < vecInstances.size(); ++i) {
      InstanceSlot& slot = vecInstances[i];
      if (!slot.bUsed) continue;
      if (slot.eState == PlaybackState::Playing || slot.eState == PlaybackState::Stopping) {
        const double dLength = soundLength(slot);
        // Covers an event without sounds and one whose picked sound did not decode: start marked
        // it as playing, and it ends here.
        if (slot.iSound < 0 || dLength <= 0.0) {
          stopInstance(slot);
        } else if (slot.iSource >= 0) {
          const ALuint uSource = vecSources[size_t(slot.iSource)];
          ALint iState = AL_STOPPED;
          // OpenAL stops a source by itself when a sound that does not loop has run out; this is
          // how the instance learns of it.
          alGetSourcei(uSource, AL_SOURCE_STATE, &iState);
          // Its position is read from the source when asked for or when the source is given up.
          if (iState == AL_STOPPED) stopInstance(slot);
        } else {
          // A virtual voice advances at its own pitch: 0.1 s at pitch 2 moves it by 0.2 s. A
          // looping one wraps, so 2.5 s in a sound of 1 s continues at 0.5 s.
          slot.dPosition += dDelta * double(pitch(slot));
          if (slot.dPosition >= dLength) {
            if (isLooping(slot))
              slot.dPosition = std::fmod(slot.dPosition, dLength);
            else
              stopInstance(slot);
          }
        }
      }
      // The state is read again because the step above may just have stopped the instance. A fade
      // of 30 ms that began 12 ms ago leaves 1 - 12 / 30 = 0.6 of the gain.
      if (slot.eState == PlaybackState::Stopping) {
        const double dFade = double(vecEvents[slot.uEvent].desc.uFadeOutMs) / 1000.0;
        const double dLeft = dFade > 0.0 ? 1.0 - (dClock - slot.dFadeStart) / dFade : 0.0;
        if (dLeft <= 0.0)
          stopInstance(slot);
        else
          slot.fFade = float(dLeft);
      }
      if (slot.eState == PlaybackState::Playing || slot.eState == PlaybackState::Stopping) {
        const float fGain = gain(slot);
        // The threshold is compared with the gain before distance, so a 3D sound far away still
        // keeps its source. At a threshold of 0 no voice turns virtual for being quiet.
        const bool bLoudEnough = fGain >= advanced.fVol0VirtualVolume;
        if (slot.iSource >= 0 && !bLoudEnough) {
          // Too quiet to hear: it gives its source up and plays on virtually.
          releaseSource(slot);
        } else if (slot.iSource < 0 && bLoudEnough) {
          acquireSource(i);
        } else {
          // Also reached by a quiet instance without a source, for which applyVoice does nothing.
          applyVoice(slot);
        }
      }
      // Comes last, so an instance that ended in this very pass is already given back if it was
      // released.
      if (slot.eState == PlaybackState::Stopped && slot.bReleased) freeInstance(i);
    }
    applyListener();
    if (pProcessUpdates) pProcessUpdates();
  }

  // Frees the instances first, then the events, then the buses. Decoded sounds are not touched:
  // they stay in vecSounds until shutdown, so loading the bank again finds them by path.
  void unloadBank(uint32_t uBank) {
    BankSlot& bank = vecBanks[uBank];
    for (uint32_t uEvent : bank.vecEvents) {
      // Instances of an unloaded event end at once, without a fade, and their handles become
      // invalid. This must happen before the slot is marked free, as they refer to the event by
      // index alone.
      for (uint32_t i = 0; i < vecInstances.size(); ++i)
        if (vecInstances[i].bUsed && vecInstances[i].uEvent == uEvent) freeInstance(i);
      EventSlot& event = vecEvents[uEvent];
      // The entry is removed only if it still leads to this slot, so a different event under the
      // same id would be left alone.
      if (auto it = mapEvents.find(hashEventPath(event.desc.sPath));
          it != mapEvents.end() && it->second == uEvent)
        mapEvents.erase(it);
      event.bLive = false;
      ++event.uGeneration;
    }
    for (uint32_t uBus : bank.vecBuses) {
      BusSlot& bus = vecBuses[uBus];
      if (auto it = mapBuses.find(bus.sPath); it != mapBuses.end() && it->second == uBus) mapBuses.erase(it);
      bus.bLive = false;
      ++bus.uGeneration;
    }
    bank.vecEvents.clear();
    bank.vecBuses.clear();
    bank.bLoaded = false;
    ++bank.uGeneration;
  }

  void shutdown() {
    for (uint32_t i = 0; i < vecInstances.size(); ++i)
      if (vecInstances[i].bUsed) freeInstance(i);
    makeCurrent();
    // Sources go before buffers, because OpenAL refuses to delete a buffer that a source still
    // uses.
    if (!vecSources.empty()) alDeleteSources(ALsizei(vecSources.size()), vecSources.data());
    vecSources.clear();
    vecSourceOwners.clear();
    vecSourceStates.clear();
    for (Sound& sound : vecSounds)
      if (sound.uBuffer) alDeleteBuffers(1, &sound.uBuffer);
    vecSounds.clear();
    mapSounds.clear();
    if (pContext) {
      // A context must not be current when it is destroyed, and the device can be closed only
      // after its contexts are gone.
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(pContext);
      pContext = nullptr;
      pDeferUpdates = nullptr;
      pProcessUpdates = nullptr;
    }
    if (pDevice) {
      alcCloseDevice(pDevice);
      pDevice = nullptr;
    }
    bInitialized = false;
  }
};

// Holds the lock until the end of the enclosing scope. It declares a variable named lock, so it
// can be used once per scope. The mutex is recursive, so a thread that already holds it may enter
// again.
#define RW_AUDIO_LOCK(pSystem) std::lock_guard<std::recursive_mutex> lock((pSystem)->m_pImpl->mutex)

System::System() : m_pImpl(std::make_unique<Impl>()) {}

// Handles store a plain pointer to their System, so none of them may be used once it is destroyed.
System::~System() { release(); }

Result System::create(std::unique_ptr<System>& out) {
  out.reset(new System());
  return Result::Ok;
}

// May be called before initialize, which then applies the stored values. The rolloff is not sent
// here: each 3D source takes it over in its next applyVoice, at the latest with the next update.
// The distance factor must be above zero because OpenAL accepts no speed of sound of zero.
Result System::set3DSettings(float fDopplerScale, float fDistanceFactor, float fRolloffScale) {
  RW_AUDIO_LOCK(this);
  if (!std::isfinite(fDopplerScale) || !std::isfinite(fDistanceFactor) || !std::isfinite(fRolloffScale) ||
      fDopplerScale < 0.0f || fDistanceFactor <= 0.0f || fRolloffScale < 0.0f)
    return Result::InvalidParameter;
  m_pImpl->fDoppler = fDopplerScale;
  m_pImpl->fDistanceFactor = fDistanceFactor;
  m_pImpl->fRolloff = fRolloffScale;
  if (m_pImpl->hasOutput()) {
    m_pImpl->makeCurrent();
    alDopplerFactor(fDopplerScale);
    alSpeedOfSound(kSpeedOfSound * fDistanceFactor);
  }
  return Result::Ok;
}

Result System::getAdvancedSettings(AdvancedSettings& out) const {
  RW_AUDIO_LOCK(this);
  out = m_pImpl->advanced;
  return Result::Ok;
}

Result System::setAdvancedSettings(const AdvancedSettings& settings) {
  RW_AUDIO_LOCK(this);
  if (!std::isfinite(settings.fVol0VirtualVolume) || settings.fVol0VirtualVolume < 0.0f)
    return Result::InvalidParameter;
  m_pImpl->advanced = settings;
  // Restarts the sequence that picks among an event's sounds, so the same seed and the same starts
  // give the same picks. A seed of 0 is treated as 1.
  m_pImpl->random.seed(settings.uRandomSeed == 0 ? 1u : settings.uRandomSeed);
  return Result::Ok;
}

// Opens the output and creates the sources. A loopback that cannot be opened is an error and
// leaves the system uninitialized, whereas a missing device still gives Ok: everything then runs
// virtually and hasOutput reports false.
Result System::initialize(int32_t iMaxChannels, const OutputSettings& output) {
  RW_AUDIO_LOCK(this);
  Impl& impl = *m_pImpl;
  if (impl.bInitialized) return Result::AlreadyInitialized;
  if (iMaxChannels < 0) return Result::InvalidParameter;
  impl.output = output;
  if (output.eKind == OutputSettings::Kind::Loopback) {
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    impl.pRenderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !impl.pRenderSamples || output.uSampleRate < 8000 || output.uSampleRate > 192000) {
      // Has to be cleared again, because now() and renderSamples take a set pointer as the sign of
      // loopback output.
      impl.pRenderSamples = nullptr;
      return Result::OutputInit;
    }
    impl.pDevice = openLoopback(nullptr);
    // The list holds pairs of key and value and ends with 0. HRTF and the limiter are turned off,
    // so the rendered samples are the plain stereo float mix.
    const ALCint arrAttributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                    ALC_STEREO_SOFT,
                                    ALC_FORMAT_TYPE_SOFT,
                                    ALC_FLOAT_SOFT,
                                    ALC_FREQUENCY,
                                    ALCint(output.uSampleRate),
                                    ALC_HRTF_SOFT,
                                    ALC_FALSE,
                                    ALC_OUTPUT_LIMITER_SOFT,
                                    ALC_FALSE,
                                    0};
    if (impl.pDevice) impl.pContext = alcCreateContext(impl.pDevice, arrAttributes);
    if (!impl.pContext) {
      if (impl.pDevice) alcCloseDevice(impl.pDevice);
      impl.pDevice = nullptr;
      impl.pRenderSamples = nullptr;
      return Result::OutputInit;
    }
    impl.uSampleRate = output.uSampleRate;
  } else if (output.eKind == OutputSettings::Kind::Device) {
    impl.pDevice = alcOpenDevice(nullptr);
    if (impl.pDevice) impl.pContext = alcCreateContext(impl.pDevice, nullptr);
    if (!impl.pContext) {
      if (impl.pDevice) alcCloseDevice(impl.pDevice);
      impl.pDevice = nullptr;
      // The one line of a machine without sound: the rest of the system runs on, silent.
      RW_AUDIO_WARNING("No audio output device could be opened; the game runs without sound");
    } else {
      ALCint iRate = 0;
      alcGetIntegerv(impl.pDevice, ALC_FREQUENCY, 1, &iRate);
      impl.uSampleRate = uint32_t(std::max(iRate, 0));
    }
  }
  impl.bInitialized = true;
  impl.start = std::chrono::steady_clock::now();
  // Taken after the start time was renewed, so the first update does not see the time since
  // construction as one large step.
  impl.dClock = impl.now();
  // The master bus.
  BusSlot master;
  master.sPath = "bus:/";
  master.bLive = true;
  impl.vecBuses.push_back(master);
  impl.mapBuses["bus:/"] = 0;
  if (impl.hasOutput()) {
    impl.makeCurrent();
    if (alIsExtensionPresent("AL_SOFT_deferred_updates")) {
      impl.pDeferUpdates = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
      impl.pProcessUpdates =
          reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
      // The two functions are only of use as a pair: deferring without processing would hold back
      // every change for good. If either is missing, neither is used.
      if (!impl.pDeferUpdates || !impl.pProcessUpdates)
        impl.pDeferUpdates = nullptr, impl.pProcessUpdates = nullptr;
    }
    // Full gain up to the minimum distance, then falling with the inverse of the distance, and
    // constant beyond the maximum. With a minimum of 2, a maximum of 80 and rolloff 1, a sound at
    // 8 has a gain of 2 / 8 = 0.25, and from 80 on it stays at 0.025.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(impl.fDoppler);
    alSpeedOfSound(kSpeedOfSound * impl.fDistanceFactor);
    const int32_t iSources = std::min(iMaxChannels, kMaxSources);
    for (int32_t i = 0; i < iSources; ++i) {
      ALuint uSource = 0;
      alGetError();
      alGenSources(1, &uSource);
      // The device may offer fewer sources than asked for. Those created so far are kept, and
      // further voices stay virtual.
      if (alGetError() != AL_NO_ERROR) break;
      impl.vecSources.push_back(uSource);
      impl.vecSourceOwners.push_back(-1);
      impl.vecSourceStates.emplace_back();
    }
    impl.applyListener();
  }
  return Result::Ok;
}

// All names are checked before the first slot is filled, so a refused bank changes nothing. A
// sound that cannot be decoded does not fail the bank; its event keeps a -1 in that place, and
// picking it plays nothing.
Result System::loadBankFile(const std::string& sPath, Bank& out) {
  RW_AUDIO_LOCK(this);
  Impl& impl = *m_pImpl;
  if (!impl.bInitialized) return Result::NotInitialized;
  for (const BankSlot& bank : impl.vecBanks)
    if (bank.bLoaded && bank.sPath == sPath) return Result::BankLoaded;
  std::ifstream file(sPath, std::ios::binary);
  if (!file) return Result::FileNotFound;
  std::ostringstream text;
  text << file.rdbuf();
  BankDesc desc;
  if (!parseBank(text.str(), sPath, folderOf(sPath), desc)) return Result::FileBad;
  // Buses and events must name buses that exist (the master bus, earlier banks or this one).
  std::map<std::string, size_t> mapNewBuses;
  auto busKnown = [&](const std::string& s) { return impl.mapBuses.count(s) || mapNewBuses.count(s); };
  // The list is read in order and a bus counts as known only after its own check, so a parent has
  // to stand before its children and no bus can be its own parent.
  for (size_t i = 0; i < desc.vecBuses.size(); ++i) {
    const std::string sKey = "buses[" + std::to_string(i) + "]";
    if (busKnown(desc.vecBuses[i].sPath)) {
      RW_AUDIO_ERROR("Bank '" + sPath + "': key '" + sKey + ".path' names a bus that exists already");
      return Result::FileBad;
    }
    if (!busKnown(desc.vecBuses[i].sParent)) {
      RW_AUDIO_ERROR("Bank '" + sPath + "': key '" + sKey + ".parent' names no bus");
      return Result::FileBad;
    }
    mapNewBuses[desc.vecBuses[i].sPath] = i;
  }
  for (size_t i = 0; i < desc.vecEvents.size(); ++i) {
    if (!busKnown(desc.vecEvents[i].sBus)) {
      RW_AUDIO_ERROR("Bank '" + sPath + "': key 'events[" + std::to_string(i) + "].bus' names no bus");
      return Result::FileBad;
    }
  }
  uint32_t uBank = 0;
  // Takes the first unloaded slot. Its generation was raised by the unload and is kept, so handles
  // to the former bank do not match the new one.
  while (uBank < impl.vecBanks.size() && impl.vecBanks[uBank].bLoaded)
    ++uBank;
  if (uBank == impl.vecBanks.size()) impl.vecBanks.emplace_back();
  BankSlot& bank = impl.vecBanks[uBank];
  bank.sPath = sPath;
  bank.bLoaded = true;
  for (const BusDesc& busDesc : desc.vecBuses) {
    BusSlot bus;
    bus.sPath = busDesc.sPath;
    // The lookup cannot fail: the checks above made sure of the parent, and buses of this bank are
    // entered in the same order.
    bus.iParent = int32_t(impl.mapBuses.at(busDesc.sParent));
    bus.fVolume = busDesc.fVolume;
    bus.bLive = true;
    uint32_t uSlot = uint32_t(impl.vecBuses.size());
    for (uint32_t i = 0; i < impl.vecBuses.size(); ++i)
      if (!impl.vecBuses[i].bLive) {
        // The new bus takes over the slot's generation, which unloadBank has raised. With the
        // initial 1 of a fresh BusSlot, a handle from an earlier holder could match again. Events
        // do the same below.
        bus.uGeneration = impl.vecBuses[i].uGeneration;
        uSlot = i;
        break;
      }
    if (uSlot == impl.vecBuses.size())
      impl.vecBuses.push_back(bus);
    else
      impl.vecBuses[uSlot] = bus;
    impl.mapBuses[bus.sPath] = uSlot;
    // Recorded so that unloadBank finds it. Skipped events never get into the bank's list and so
    // stay with the bank that owns them.
    bank.vecBuses.push_back(uSlot);
  }
  for (EventDesc& eventDesc : desc.vecEvents) {
    const EventId id = hashEventPath(eventDesc.sPath);
    if (impl.mapEvents.count(id)) {
      RW_AUDIO_WARNING("Bank '" + sPath + "': event '" + eventDesc.sPath + "' exists already and is skipped");
      continue;
    }
    EventSlot event;
    event.iBus = int32_t(impl.mapBuses.at(eventDesc.sBus));
    for (const std::string& sSound : eventDesc.vecSounds) {
      const int32_t iSound = impl.loadSound(sSound, eventDesc.b3D);
      event.vecSounds.push_back(iSound);
      if (iSound >= 0) event.dLength = std::max(event.dLength, impl.vecSounds[size_t(iSound)].dLength);
    }
    // Moves the description away, so its bus, sounds and path had to be read before this.
    event.desc = std::move(eventDesc);
    event.bLive = true;
    uint32_t uSlot = uint32_t(impl.vecEvents.size());
    for (uint32_t i = 0; i < impl.vecEvents.size(); ++i)
      if (!impl.vecEvents[i].bLive) {
        event.uGeneration = impl.vecEvents[i].uGeneration;
        uSlot = i;
        break;
      }
    if (uSlot == impl.vecEvents.size())
      impl.vecEvents.push_back(std::move(event));
    else
      impl.vecEvents[uSlot] = std::move(event);
    impl.mapEvents[id] = uSlot;
    bank.vecEvents.push_back(uSlot);
  }
  out.m_pSystem = this;
  out.m_uIndex = uBank;
  out.m_uGeneration = bank.uGeneration;
  return Result::Ok;
}

Result System::getBus(const std::string& sPath, Bus& out) {
  RW_AUDIO_LOCK(this);
  if (!m_pImpl->bInitialized) return Result::NotInitialized;
  auto it = m_pImpl->mapBuses.find(sPath);
  if (it == m_pImpl->mapBuses.end()) return Result::BusNotFound;
  out.m_pSystem = this;
  out.m_uIndex = it->second;
  out.m_uGeneration = m_pImpl->vecBuses[it->second].uGeneration;
  return Result::Ok;
}

Result System::lookupId(const std::string& sPath, EventId& out) const {
  RW_AUDIO_LOCK(this);
  if (!m_pImpl->bInitialized) return Result::NotInitialized;
  const EventId id = hashEventPath(sPath);
  if (!m_pImpl->mapEvents.count(id)) return Result::EventNotFound;
  out = id;
  return Result::Ok;
}

Result System::getEventById(EventId id, EventDescription& out) {
  RW_AUDIO_LOCK(this);
  if (!m_pImpl->bInitialized) return Result::NotInitialized;
  auto it = m_pImpl->mapEvents.find(id);
  if (it == m_pImpl->mapEvents.end()) return Result::EventNotFound;
  out.m_pSystem = this;
  out.m_uIndex = it->second;
  out.m_uGeneration = m_pImpl->vecEvents[it->second].uGeneration;
  return Result::Ok;
}

// Lookup and fetch each take the lock separately. If another thread unloads the bank in between,
// the second step reports EventNotFound.
Result System::getEvent(const std::string& sPath, EventDescription& out) {
  EventId id = 0;
  if (Result eResult = lookupId(sPath, id); eResult != Result::Ok) return eResult;
  return getEventById(id, out);
}

// Passed to OpenAL at once rather than with the next update. Without an output the values are only
// stored.
Result System::setListenerAttributes(const Attributes3D& attributes) {
  RW_AUDIO_LOCK(this);
  if (!m_pImpl->bInitialized) return Result::NotInitialized;
  m_pImpl->listener = attributes;
  m_pImpl->makeCurrent();
  m_pImpl->applyListener();
  return Result::Ok;
}

Result System::getListenerAttributes(Attributes3D& out) const {
  RW_AUDIO_LOCK(this);
  out = m_pImpl->listener;
  return Result::Ok;
}

Result System::update() {
  RW_AUDIO_LOCK(this);
  if (!m_pImpl->bInitialized) return Result::NotInitialized;
  m_pImpl->update();
  return Result::Ok;
}

// May be called more than once, as only an initialized system is shut down; the destructor relies
// on this.
Result System::release() {
  RW_AUDIO_LOCK(this);
  if (m_pImpl->bInitialized) m_pImpl->shutdown();
  return Result::Ok;
}

// For loopback output only. The output is stereo, so the buffer needs room for 2 * uFrames floats.
// The call also advances the system's clock, but fades and virtual voices follow only with the
// next update.
Result System::renderSamples(float* pBuffer, uint32_t uFrames) {
  RW_AUDIO_LOCK(this);
  if (!m_pImpl->bInitialized) return Result::NotInitialized;
  if (!m_pImpl->pRenderSamples || !pBuffer) return Result::NotSupported;
  m_pImpl->makeCurrent();
  m_pImpl->pRenderSamples(m_pImpl->pDevice, pBuffer, ALCsizei(uFrames));
  m_pImpl->uRenderedFrames += uFrames;
  return Result::Ok;
}

// Stays 0 until an output has been opened.
uint32_t System::getSampleRate() const {
  RW_AUDIO_LOCK(this);
  return m_pImpl->uSampleRate;
}

bool System::hasOutput() const {
  RW_AUDIO_LOCK(this);
  return m_pImpl->hasOutput();
}

uint32_t System::getSourceCount() const {
  RW_AUDIO_LOCK(this);
  return uint32_t(m_pImpl->vecSources.size());
}

// Counts the sources held by an instance; virtual voices are not included.
uint32_t System::getAudibleCount() const {
  RW_AUDIO_LOCK(this);
  return uint32_t(std::count_if(m_pImpl->vecSourceOwners.begin(), m_pImpl->vecSourceOwners.end(),
                                [](int32_t i) { return i >= 0; }));
}

// ---- banks and buses ----

Result Bank::unload() {
  if (!m_pSystem) return Result::InvalidHandle;
  RW_AUDIO_LOCK(m_pSystem);
  System::Impl& impl = *m_pSystem->m_pImpl;
  if (m_uIndex >= impl.vecBanks.size() || !impl.vecBanks[m_uIndex].bLoaded ||
      impl.vecBanks[m_uIndex].uGeneration != m_uGeneration)
    return Result::InvalidHandle;
  // Unloading may stop sources, which needs this system's context.
  impl.makeCurrent();
  impl.unloadBank(m_uIndex);
  return Result::Ok;
}

bool Bank::isValid() const {
  if (!m_pSystem) return false;
  RW_AUDIO_LOCK(m_pSystem);
  const System::Impl& impl = *m_pSystem->m_pImpl;
  return m_uIndex < impl.vecBanks.size() && impl.vecBanks[m_uIndex].bLoaded &&
         impl.vecBanks[m_uIndex].uGeneration == m_uGeneration;
}

// Only stored here. It is heard once applyVoice next runs for a voice routed through this bus, at
// the latest in the next update.
Result Bus::setVolume(float fVolume) {
  if (!m_pSystem) return Result::InvalidHandle;
  RW_AUDIO_LOCK(m_pSystem);
  BusSlot* pBus = m_pSystem->m_pImpl->bus(m_uIndex, m_uGeneration);
  if (!pBus) return Result::InvalidHandle;
  if (!std::isfinite(fVolume) || fVolume < 0.0f) return Result::InvalidParameter;
  pBus->fVolume = fVolume;
  return Result::Ok;
}

Result Bus::getVolume(float& fVolume) const {
  if (!m_pSystem) return Result::InvalidHandle;
  RW_AUDIO_LOCK(m_pSystem);
  BusSlot* pBus = m_pSystem->m_pImpl->bus(m_uIndex, m_uGeneration);
  if (!pBus) return Result::InvalidHandle;
  fVolume = pBus->fVolume;
  return Result::Ok;
}

bool Bus::isValid() const {
  if (!m_pSystem) return false;
  RW_AUDIO_LOCK(m_pSystem);
  return m_pSystem->m_pImpl->bus(m_uIndex, m_uGeneration) != nullptr;
}

// ---- event descriptions ----

#define RW_AUDIO_EVENT(pEvent)                                                                               \
  if (!m_pSystem) return Result::InvalidHandle;                                                              \
  RW_AUDIO_LOCK(m_pSystem);                                                                                  \
  EventSlot* pEvent = m_pSystem->m_pImpl->event(m_uIndex, m_uGeneration);                                    \
  if (!pEvent) return Result::InvalidHandle

// The new instance is stopped and has no sound yet; start picks one. Freed slots are used before
// the list grows.
Result EventDescription::createInstance(EventInstance& out) const {
  RW_AUDIO_EVENT(pEvent);
  System::Impl& impl = *m_pSystem->m_pImpl;
  uint32_t uIndex = 0;
  if (!impl.vecFreeInstances.empty()) {
    uIndex = impl.vecFreeInstances.back();
    impl.vecFreeInstances.pop_back();
  } else {
    uIndex = uint32_t(impl.vecInstances.size());
    impl.vecInstances.emplace_back();
  }
  InstanceSlot& slot = impl.vecInstances[uIndex];
  // The slot is reset to its defaults except for the generation, which has to survive so that
  // handles to its former instance stay invalid.
  const uint32_t uGeneration = slot.uGeneration;
  slot = InstanceSlot();
  slot.uGeneration = uGeneration;
  slot.bUsed = true;
  slot.uEvent = m_uIndex;
  for (const ParameterDescription& parameter : pEvent->desc.vecParameters)
    slot.vecParameters.push_back(parameter.fDefault);
  out.m_pSystem = m_pSystem;
  out.m_uIndex = uIndex;
  out.m_uGeneration = uGeneration;
  return Result::Ok;
}

Result EventDescription::hasSustainPoint(bool& bOut) const {
  RW_AUDIO_EVENT(pEvent);
  bOut = pEvent->desc.bSustain;
  return Result::Ok;
}

// The longest sound of the event at pitch 1, rounded to whole milliseconds; 0 when none could be
// decoded.
Result EventDescription::getLength(int32_t& iMilliseconds) const {
  RW_AUDIO_EVENT(pEvent);
  iMilliseconds = int32_t(std::lround(pEvent->dLength * 1000.0));
  return Result::Ok;
}

Result EventDescription::getParameterDescriptionCount(int32_t& iCount) const {
  RW_AUDIO_EVENT(pEvent);
  iCount = int32_t(pEvent->desc.vecParameters.size());
  return Result::Ok;
}

Result EventDescription::getParameterDescriptionByIndex(int32_t iIndex, ParameterDescription& out) const {
  RW_AUDIO_EVENT(pEvent);
  if (iIndex < 0 || size_t(iIndex) >= pEvent->desc.vecParameters.size()) return Result::InvalidParameter;
  out = pEvent->desc.vecParameters[size_t(iIndex)];
  return Result::Ok;
}

Result EventDescription::getPath(std::string& sOut) const {
  RW_AUDIO_EVENT(pEvent);
  sOut = pEvent->desc.sPath;
  return Result::Ok;
}

bool EventDescription::isValid() const {
  if (!m_pSystem) return false;
  RW_AUDIO_LOCK(m_pSystem);
  return m_pSystem->m_pImpl->event(m_uIndex, m_uGeneration) != nullptr;
}

// ---- event instances ----

#define RW_AUDIO_INSTANCE(pSlot)                                                                             \
  if (!m_pSystem) return Result::InvalidHandle;                                                              \
  RW_AUDIO_LOCK(m_pSystem);                                                                                  \
  System::Impl& impl = *m_pSystem->m_pImpl;                                                                  \
  InstanceSlot* pSlot = impl.instance(m_uIndex, m_uGeneration);                                              \
  if (!pSlot) return Result::InvalidHandle;                                                                  \
  impl.makeCurrent()

// Picks a sound, resets fade and key-off, and takes a source if the instance is loud enough.
// Otherwise it plays virtually from the first moment. An instance with nothing to play still
// reports Playing until the next update.
Result EventInstance::start() {
  RW_AUDIO_INSTANCE(pSlot);
  const EventSlot& event = impl.vecEvents[pSlot->uEvent];
  // A start while playing begins again from the start.
  impl.releaseSource(*pSlot);
  pSlot->iSound = -1;
  if (!event.vecSounds.empty()) {
    // No random number is drawn for a single sound, so such events do not shift the sequence of
    // picks for others.
    const size_t uPick = event.vecSounds.size() == 1 ? 0 : size_t(impl.random() % event.vecSounds.size());
    pSlot->iSound = event.vecSounds[uPick];
  }
  const double dLength = impl.soundLength(*pSlot);
  pSlot->dPosition = 0.0;
  // A waiting position beyond the end wraps: 5 s in a sound of 2 s starts at 1 s.
  if (pSlot->bPendingPosition && dLength > 0.0)
    pSlot->dPosition = std::fmod(pSlot->dPendingPosition, dLength);
  pSlot->bPendingPosition = false;
  pSlot->eState = PlaybackState::Playing;
  pSlot->bKeyedOff = false;
  pSlot->fFade = 1.0f;
  // Comes last, because gain reads the fade and acquireSource passes the position and the loop
  // setting, which depends on bKeyedOff, to OpenAL.
  if (impl.gain(*pSlot) >= impl.advanced.fVol0VirtualVolume) impl.acquireSource(m_uIndex);
  return Result::Ok;
}

// A fading stop only marks the instance; update lowers the gain and ends it. A second fading stop
// does not restart the fade, while an immediate one cuts it short.
Result EventInstance::stop(StopMode eMode) {
  RW_AUDIO_INSTANCE(pSlot);
  if (pSlot->eState == PlaybackState::Stopped) return Result::Ok;
  const EventSlot& event = impl.vecEvents[pSlot->uEvent];
  if (eMode == StopMode::Immediate || event.desc.uFadeOutMs == 0) {
    impl.stopInstance(*pSlot);
  } else if (pSlot->eState != PlaybackState::Stopping) {
    pSlot->eState = PlaybackState::Stopping;
    pSlot->dFadeStart = impl.now();
  }
  return Result::Ok;
}

// Does not stop the sound. A playing instance keeps its slot and its handle until it ends, and
// update then frees it; a stopped one is freed right here.
Result EventInstance::release() {
  RW_AUDIO_INSTANCE(pSlot);
  pSlot->bReleased = true;
  if (pSlot->eState == PlaybackState::Stopped) impl.freeInstance(m_uIndex);
  return Result::Ok;
}

Result EventInstance::keyOff() {
  RW_AUDIO_INSTANCE(pSlot);
  pSlot->bKeyedOff = true;
  // Sent at once, so the sound does not go round again before the next update. A virtual instance
  // needs no call, as update asks isLooping itself.
  if (pSlot->iSource >= 0)
    alSourcei(impl.vecSources[size_t(pSlot->iSource)], AL_LOOPING, impl.isLooping(*pSlot));
  return Result::Ok;
}

// Values outside the parameter's range are clamped, not refused, and a playing source takes the
// change at once. The last argument is ignored. An unknown name gives ParameterNotFound even when
// the value is not finite.
Result EventInstance::setParameterByName(const std::string& sName, float fValue, bool) {
  RW_AUDIO_INSTANCE(pSlot);
  const std::vector<ParameterDescription>& vecParameters = impl.vecEvents[pSlot->uEvent].desc.vecParameters;
  for (size_t i = 0; i < vecParameters.size(); ++i) {
    if (vecParameters[i].sName != sName) continue;
    if (!std::isfinite(fValue)) return Result::InvalidParameter;
    pSlot->vecParameters[i] = std::clamp(fValue, vecParameters[i].fMinimum, vecParameters[i].fMaximum);
    impl.applyVoice(*pSlot);
    return Result::Ok;
  }
  return Result::ParameterNotFound;
}

Result EventInstance::getParameterByName(const std::string& sName, float& fValue) const {
  RW_AUDIO_INSTANCE(pSlot);
  const std::vector<ParameterDescription>& vecParameters = impl.vecEvents[pSlot->uEvent].desc.vecParameters;
  for (size_t i = 0; i < vecParameters.size(); ++i)
    if (vecParameters[i].sName == sName) {
      fValue = pSlot->vecParameters[i];
      return Result::Ok;
    }
  return Result::ParameterNotFound;
}

Result EventInstance::set3DAttributes(const Attributes3D& attributes) {
  RW_AUDIO_INSTANCE(pSlot);
  pSlot->attributes = attributes;
  impl.applyVoice(*pSlot);
  return Result::Ok;
}

Result EventInstance::get3DAttributes(Attributes3D& attributes) const {
  RW_AUDIO_INSTANCE(pSlot);
  attributes = pSlot->attributes;
  return Result::Ok;
}

Result EventInstance::setVolume(float fVolume) {
  RW_AUDIO_INSTANCE(pSlot);
  if (!std::isfinite(fVolume) || fVolume < 0.0f) return Result::InvalidParameter;
  pSlot->fVolume = fVolume;
  impl.applyVoice(*pSlot);
  return Result::Ok;
}

Result EventInstance::getVolume(float& fVolume) const {
  RW_AUDIO_INSTANCE(pSlot);
  fVolume = pSlot->fVolume;
  return Result::Ok;
}

// While stopped, the position is kept for the next start. While playing, it wraps at the sound's
// length, so 2500 ms in a sound of 1 s lands at 0.5 s, and a held source jumps there immediately.
Result EventInstance::setTimelinePosition(int32_t iMilliseconds) {
  RW_AUDIO_INSTANCE(pSlot);
  if (iMilliseconds < 0) return Result::InvalidParameter;
  const double dSeconds = double(iMilliseconds) / 1000.0;
  if (pSlot->eState == PlaybackState::Stopped) {
    pSlot->bPendingPosition = true;
    pSlot->dPendingPosition = dSeconds;
    return Result::Ok;
  }
  const double dLength = impl.soundLength(*pSlot);
  pSlot->dPosition = dLength > 0.0 ? std::fmod(dSeconds, dLength) : 0.0;
  if (pSlot->iSource >= 0)
    alSourcef(impl.vecSources[size_t(pSlot->iSource)], AL_SEC_OFFSET, float(pSlot->dPosition));
  return Result::Ok;
}

Result EventInstance::getTimelinePosition(int32_t& iMilliseconds) const {
  RW_AUDIO_INSTANCE(pSlot);
  double dPosition = pSlot->eState == PlaybackState::Stopped
                         ? (pSlot->bPendingPosition ? pSlot->dPendingPosition : 0.0)
                         : pSlot->dPosition;
  // dPosition is stale while a source is held, so the source is asked instead. The result is cut
  // to whole milliseconds, not rounded.
  if (pSlot->iSource >= 0 && pSlot->eState != PlaybackState::Stopped) {
    ALfloat fOffset = 0.0f;
    alGetSourcef(impl.vecSources[size_t(pSlot->iSource)], AL_SEC_OFFSET, &fOffset);
    dPosition = double(fOffset);
  }
  iMilliseconds = int32_t(dPosition * 1000.0);
  return Result::Ok;
}

Result EventInstance::getPlaybackState(PlaybackState& eState) const {
  RW_AUDIO_INSTANCE(pSlot);
  eState = pSlot->eState;
  return Result::Ok;
}

Result EventInstance::getDescription(EventDescription& out) const {
  RW_AUDIO_INSTANCE(pSlot);
  out.m_pSystem = m_pSystem;
  out.m_uIndex = pSlot->uEvent;
  // The event's current generation is the right one, because an instance never outlives the
  // loading of its event.
  out.m_uGeneration = impl.vecEvents[pSlot->uEvent].uGeneration;
  return Result::Ok;
}

bool EventInstance::isValid() const {
  if (!m_pSystem) return false;
  RW_AUDIO_LOCK(m_pSystem);
  return m_pSystem->m_pImpl->instance(m_uIndex, m_uGeneration) != nullptr;
}

// Tells whether a source is held, not whether the listener can hear it: a 3D sound far away still
// counts, and a virtual voice does not.
bool EventInstance::isAudible() const {
  if (!m_pSystem) return false;
  RW_AUDIO_LOCK(m_pSystem);
  const InstanceSlot* pSlot = m_pSystem->m_pImpl->instance(m_uIndex, m_uGeneration);
  return pSlot && pSlot->iSource >= 0;
}

} // namespace platform::audio
