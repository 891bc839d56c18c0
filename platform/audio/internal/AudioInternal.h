#pragma once
// What the parts of the sound system share inside this folder: the bank file records, the decoded
// sounds and the system's tables. Nothing outside platform/audio includes it.
#include "platform/audio/AudioSystem.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform::audio {

void debugMessage(uint32_t uFlags, const char* szFile, int iLine, const std::string& sMessage);
#define RW_AUDIO_ERROR(text) ::platform::audio::debugMessage(DebugError, __FILE__, __LINE__, (text))
#define RW_AUDIO_WARNING(text) ::platform::audio::debugMessage(DebugWarning, __FILE__, __LINE__, (text))
#define RW_AUDIO_LOG(text) ::platform::audio::debugMessage(DebugLog, __FILE__, __LINE__, (text))

// What a parameter of an event drives: the pitch (a factor, or semitones turned into one) or the
// volume (a factor), through a curve of (parameter value, result) points.
struct ModulatorDesc {
  enum class Target : uint8_t { Pitch, Volume };
  enum class Unit : uint8_t { Factor, Semitones };
  uint32_t uParameter = 0;
  Target eTarget = Target::Pitch;
  Unit eUnit = Unit::Factor;
  std::vector<std::pair<float, float>> vecCurve; // ascending in the parameter
};

struct EventDesc {
  std::string sPath;
  std::vector<std::string> vecSounds; // paths relative to the bank, resolved by the reader
  std::string sBus = "bus:/";
  bool bLoop = false;
  bool bSustain = false;
  bool b3D = true;
  float fMinDistance = 1.0f;
  float fMaxDistance = 100.0f;
  float fVolume = 1.0f;
  float fPitch = 1.0f;
  uint32_t uFadeOutMs = 0;
  std::vector<ParameterDescription> vecParameters;
  std::vector<ModulatorDesc> vecModulators;
};

struct BusDesc {
  std::string sPath;
  std::string sParent; // empty for the master bus
  float fVolume = 1.0f;
};

struct BankDesc {
  std::vector<BusDesc> vecBuses;
  std::vector<EventDesc> vecEvents;
};

// Reads a bank file's text. False, with one error naming the file and the key, for a document
// that is not a bank: wrong types, values out of range, sounds outside the bank's folder.
// Sound paths come back joined to sFolder (the bank file's folder, ending in a slash).
bool parseBank(const std::string& sText, const std::string& sFile, const std::string& sFolder, BankDesc& out);

// The curve's value at x: clamped to the first and last points, linear between.
float sampleCurve(const std::vector<std::pair<float, float>>& vecCurve, float fX);

// A decoded sound: 16-bit samples, interleaved when it has two channels.
struct DecodedSound {
  std::vector<int16_t> vecSamples;
  uint32_t uChannels = 0;
  uint32_t uSampleRate = 0;
  uint64_t uFrames = 0;
};
// False (with one error naming the file and libsndfile's reason) for a file it cannot read, more
// than two channels, or no frames.
bool decodeSound(const std::string& sPath, DecodedSound& out);

// 64-bit name hash of an event path (h = h * 101 + c over the signed bytes): its id.
EventId hashEventPath(const std::string& sPath);

} // namespace platform::audio
