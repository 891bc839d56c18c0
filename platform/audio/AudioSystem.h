#pragma once
// The sound system under the audio manager: banks of events (our own JSON bank files, sounds
// decoded with libsndfile), mixer buses with volumes, event descriptions and their playing
// instances, the listener, and the 3D voices that play them through OpenAL Soft. A fixed pool of
// sources is made at start-up; an instance that gets no source, or whose volume falls below the
// virtual volume, plays on silently with its timeline running and takes a source again when one
// is free and it is loud enough.
//
// Vectors are in the system's own frame: left-handed with y up, which is (x, z, y) of the game's
// right-handed z-up world; the callers store them already turned.
//
// Output: the default device, a loopback device that renders into the caller's buffer (tests and
// benchmarks), or none. When no device can be opened the system reports it once through the
// debug callback and runs without sound; everything else keeps working.
//
// Threads: one system is used by one thread at a time; its own lock makes a stray call safe.
// Handles are small values; a handle whose object was released or unloaded is no longer valid
// and every call on it answers InvalidHandle.
#include <cstdint>
#include <memory>
#include <string>

namespace platform::audio {

enum class Result : int32_t {
  Ok = 0,
  InvalidHandle,
  InvalidParameter,
  NotInitialized,
  AlreadyInitialized,
  FileNotFound,
  FileBad,
  BankLoaded,
  EventNotFound,
  BusNotFound,
  ParameterNotFound,
  OutputInit,
  NotSupported,
};
// The published text of a result.
const char* errorString(Result eResult);

struct Vector {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};
// Position, velocity, forward and up, in the system's frame.
struct Attributes3D {
  Vector position;
  Vector velocity;
  Vector forward{0.0f, 0.0f, 1.0f};
  Vector up{0.0f, 1.0f, 0.0f};
};

enum class PlaybackState : int32_t { Playing = 0, Sustaining = 1, Stopped = 2, Starting = 3, Stopping = 4 };
enum class StopMode : int32_t { AllowFadeOut = 0, Immediate = 1 };

// Messages of the system: 1 error, 2 warning, 4 log, with the source file and line that wrote
// them. One callback for the process; null switches the messages off.
enum DebugFlag : uint32_t { DebugError = 1, DebugWarning = 2, DebugLog = 4 };
using DebugCallback = void (*)(uint32_t uFlags, const char* szFile, int iLine, const char* szMessage);
// uLevel: the most detailed flag passed on (DebugWarning passes errors and warnings).
void setDebugCallback(DebugCallback callback, uint32_t uLevel);

using EventId = uint64_t;

enum class ParameterType : int32_t { GameControlled = 0, Automatic = 1 };
struct ParameterDescription {
  std::string sName;
  ParameterType eType = ParameterType::GameControlled;
  float fMinimum = 0.0f;
  float fMaximum = 1.0f;
  float fDefault = 0.0f;
};

struct AdvancedSettings {
  uint32_t uRandomSeed = 0;
  // Instances quieter than this give up their source (0: never).
  float fVol0VirtualVolume = 0.0f;
};

struct OutputSettings {
  enum class Kind : uint8_t { Device, Loopback, None };
  Kind eKind = Kind::Device;
  // Loopback only: the rate renderSamples mixes at.
  uint32_t uSampleRate = 48000;
};

class System;
class EventInstance;

class Bank {
public:
  Result unload();
  bool isValid() const;

private:
  friend class System;
  System* m_pSystem = nullptr;
  uint32_t m_uIndex = 0, m_uGeneration = 0;
};

class Bus {
public:
  Result setVolume(float fVolume);
  Result getVolume(float& fVolume) const;
  bool isValid() const;

private:
  friend class System;
  System* m_pSystem = nullptr;
  uint32_t m_uIndex = 0, m_uGeneration = 0;
};

class EventDescription {
public:
  Result createInstance(EventInstance& out) const;
  Result hasSustainPoint(bool& bOut) const;
  // The timeline's length in milliseconds (the longest of its sounds).
  Result getLength(int32_t& iMilliseconds) const;
  Result getParameterDescriptionCount(int32_t& iCount) const;
  Result getParameterDescriptionByIndex(int32_t iIndex, ParameterDescription& out) const;
  Result getPath(std::string& sOut) const;
  bool isValid() const;

private:
  friend class System;
  friend class EventInstance;
  System* m_pSystem = nullptr;
  uint32_t m_uIndex = 0, m_uGeneration = 0;
};

class EventInstance {
public:
  Result start();
  Result stop(StopMode eMode);
  // Frees the instance once it has stopped (at once when it is stopped already).
  Result release();
  // Lets the timeline pass its sustain point: a sustained sound plays out to its end.
  Result keyOff();
  Result setParameterByName(const std::string& sName, float fValue, bool bIgnoreSeekSpeed = false);
  Result getParameterByName(const std::string& sName, float& fValue) const;
  Result set3DAttributes(const Attributes3D& attributes);
  Result get3DAttributes(Attributes3D& attributes) const;
  Result setVolume(float fVolume);
  Result getVolume(float& fVolume) const;
  Result setTimelinePosition(int32_t iMilliseconds);
  Result getTimelinePosition(int32_t& iMilliseconds) const;
  Result getPlaybackState(PlaybackState& eState) const;
  Result getDescription(EventDescription& out) const;
  bool isValid() const;
  // Whether a source plays it now (false while virtual).
  bool isAudible() const;

private:
  friend class System;
  friend class EventDescription;
  System* m_pSystem = nullptr;
  uint32_t m_uIndex = 0, m_uGeneration = 0;
};

class System {
public:
  static Result create(std::unique_ptr<System>& out);
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  Result set3DSettings(float fDopplerScale, float fDistanceFactor, float fRolloffScale);
  Result getAdvancedSettings(AdvancedSettings& out) const;
  Result setAdvancedSettings(const AdvancedSettings& settings);
  // Opens the output and makes up to iMaxChannels sources (at most 128). A device that cannot be
  // opened is reported once and the system goes on without sound.
  Result initialize(int32_t iMaxChannels, const OutputSettings& output = {});
  Result loadBankFile(const std::string& sPath, Bank& out);
  Result getBus(const std::string& sPath, Bus& out);
  Result lookupId(const std::string& sPath, EventId& out) const;
  Result getEventById(EventId id, EventDescription& out);
  Result getEvent(const std::string& sPath, EventDescription& out);
  Result setListenerAttributes(const Attributes3D& attributes);
  Result getListenerAttributes(Attributes3D& out) const;
  // Advances fades, timelines and voices, and hands positions, volumes and pitches to the output.
  Result update();
  Result release();

  // Loopback output only: mixes uFrames stereo frames of 32-bit floats into pBuffer.
  Result renderSamples(float* pBuffer, uint32_t uFrames);
  uint32_t getSampleRate() const;
  bool hasOutput() const;
  uint32_t getSourceCount() const;
  uint32_t getAudibleCount() const;

  struct Impl;

private:
  friend class Bank;
  friend class Bus;
  friend class EventDescription;
  friend class EventInstance;
  System();
  std::unique_ptr<Impl> m_pImpl;
};

} // namespace platform::audio
