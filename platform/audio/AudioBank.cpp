// Bank files, sound decoding and the small helpers the system shares.
//
// A bank file is one JSON object:
//   "buses":  [{"path": "bus:/effects", "parent": "bus:/", "volume": 1}]          (optional)
//   "events": [{"path": "event:/sfx/horn",
//               "sounds": ["Sounds/horn.wav"],    one is picked at random per start
//               "bus": "bus:/effects", "loop": false, "sustain": true, "3d": true,
//               "min_distance": 2, "max_distance": 80, "volume": 1, "pitch": 1,
//               "fade_out_ms": 30,
//               "parameters": [{"name": "pitch", "min": 0, "max": 1, "default": 0.5}],
//               "modulators": [{"parameter": "pitch", "target": "pitch", "unit": "semitones",
//                               "curve": [[0, -12], [1, 12]]}]}]
// "loop" repeats the sound until the instance is stopped; "sustain" repeats it until the instance
// is keyed off, then lets it play to its end. Sound paths are relative to the bank's folder.
#include "platform/audio/internal/AudioInternal.h"

#include <json/reader.h>
#include <json/value.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <sstream>

namespace platform::audio {

namespace {

// Guards the callback and the level as a pair, so a message is never judged by the level of one
// setDebugCallback call and handed to the callback of another.
std::mutex g_debugMutex;
DebugCallback g_debugCallback = nullptr;
// Messages whose flag value lies above this are dropped. Until setDebugCallback changes it,
// DebugWarning is the highest value that passes.
uint32_t g_uDebugLevel = DebugWarning;

// These limits are inclusive: a list of exactly this size passes, and one entry more fails the
// whole bank instead of being cut off.
constexpr uint32_t kMaxEvents = 4096;
constexpr uint32_t kMaxBuses = 256;
constexpr uint32_t kMaxSounds = 16;
// Bounds the modulators of an event as well as its parameters.
constexpr uint32_t kMaxParameters = 32;
constexpr uint32_t kMaxCurvePoints = 64;
constexpr uint32_t kMaxFadeOutMs = 60000;

// The first problem found, naming the key.
class BankReader {
public:
  // The folder is put straight in front of each sound path, so it has to be empty or end with a
  // slash, as folderOf returns it.
  BankReader(const std::string& sFile, const std::string& sFolder) : m_sFile(sFile), m_sFolder(sFolder) {}

  // Returning false lets a caller report and leave in one statement. Callers further up pass the
  // false on without logging again, so a bad bank gives one message.
  bool fail(const std::string& sKey, const std::string& sProblem) {
    RW_AUDIO_ERROR("Bank '" + m_sFile + "': key '" + sKey + "' " + sProblem);
    return false;
  }

  // An absent optional key leaves the output untouched, so whatever the caller put there
  // beforehand serves as the default. readBool and readNumber treat an absent key the same way.
  bool readString(const Json::Value& object, const char* szKey, const std::string& sPrefix, std::string& out,
                  bool bRequired) {
    const Json::Value* pValue = object.find(szKey, szKey + std::char_traits<char>::length(szKey));
    if (!pValue) return bRequired ? fail(sPrefix + szKey, "is missing") : true;
    if (!pValue->isString()) return fail(sPrefix + szKey, "must be a string");
    out = pValue->asString();
    return true;
  }

  bool readBool(const Json::Value& object, const char* szKey, const std::string& sPrefix, bool& out) {
    const Json::Value* pValue = object.find(szKey, szKey + std::char_traits<char>::length(szKey));
    if (!pValue) return true;
    if (!pValue->isBool()) return fail(sPrefix + szKey, "must be true or false");
    out = pValue->asBool();
    return true;
  }

  // Both limits are inclusive. The range is checked on the double, before the conversion, so a
  // value like 1e300 is refused rather than forced into a float that cannot hold it.
  bool readNumber(const Json::Value& object, const char* szKey, const std::string& sPrefix, float& out,
                  float fMin, float fMax) {
    const Json::Value* pValue = object.find(szKey, szKey + std::char_traits<char>::length(szKey));
    if (!pValue) return true;
    // The second test keeps true and false from being read as 1 and 0, whatever isNumeric answers
    // for them.
    if (!pValue->isNumeric() || pValue->isBool()) return fail(sPrefix + szKey, "must be a number");
    const double d = pValue->asDouble();
    if (!std::isfinite(d) || d < fMin || d > fMax) {
      std::ostringstream range;
      range << "must lie within " << fMin << " .. " << fMax;
      return fail(sPrefix + szKey, range.str());
    }
    out = float(d);
    return true;
  }

  bool readSoundPath(const Json::Value& value, const std::string& sKey, std::string& out) {
    if (!value.isString()) return fail(sKey, "must be a string");
    const std::string s = value.asString();
    // A bank names files beside it only: no absolute paths, no way up and out of its folder.
    if (s.empty() || s.front() == '/' || s.find('\\') != std::string::npos ||
        s.find(':') != std::string::npos)
      return fail(sKey, "must be a path relative to the bank's folder");
    // Whole parts are compared, not substrings: "a/../b.wav" is refused, while "a..b.wav" passes
    // because none of its parts is exactly "..".
    std::istringstream parts(s);
    for (std::string sPart; std::getline(parts, sPart, '/');)
      if (sPart == "..") return fail(sKey, "must not leave the bank's folder");
    out = m_sFolder + s;
    return true;
  }

  bool readCurve(const Json::Value& value, const std::string& sKey,
                 std::vector<std::pair<float, float>>& out) {
    if (!value.isArray() || value.empty() || value.size() > kMaxCurvePoints)
      return fail(sKey, "must be an array of 1 to " + std::to_string(kMaxCurvePoints) + " points");
    for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
      const Json::Value& point = value[i];
      const std::string sPoint = sKey + "[" + std::to_string(i) + "]";
      if (!point.isArray() || point.size() != 2 || !point[0].isNumeric() || !point[1].isNumeric() ||
          point[0].isBool() || point[1].isBool() || !std::isfinite(point[0].asDouble()) ||
          !std::isfinite(point[1].asDouble()))
        return fail(sPoint, "must be a pair of numbers");
      const float fX = float(point[0].asDouble()), fY = float(point[1].asDouble());
      // The x values have to rise strictly, which is what keeps sampleCurve from dividing by zero.
      // The comparison is made on the floats, so two numbers that differ as doubles but round to
      // the same float are refused too.
      if (!out.empty() && fX <= out.back().first) return fail(sPoint, "must come after the point before it");
      out.emplace_back(fX, fY);
    }
    return true;
  }

  // Fills an event whose fields already hold their defaults. The order of the steps matters where
  // one rests on another: both distances come before their comparison, and the parameters before
  // the modulators that refer to them. On failure the event is left half filled, and parseBank
  // discards it with the rest.
  bool readEvent(const Json::Value& object, const std::string& sPrefix, EventDesc& event) {
    // The prefix ends with a dot so that keys can be appended to it. Cutting that dot makes the
    // message name "events[3]" rather than "events[3].".
    if (!object.isObject()) return fail(sPrefix.substr(0, sPrefix.size() - 1), "must be an object");
    if (!readString(object, "path", sPrefix, event.sPath, true)) return false;
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    if (event.sPath.rfind("event:/", 0) != 0) return fail(sPrefix + "path", "must begin with \"event:/\"");
    // An event may leave its sounds out; starting it then picks nothing, and the next update stops
    // it.
    if (const Json::Value* pSounds = object.find("sounds", "sounds" + 6)) {
      if (!pSounds->isArray() || pSounds->size() > kMaxSounds)
        return fail(sPrefix + "sounds",
                    "must be an array of at most " + std::to_string(kMaxSounds) + " paths");
      for (Json::ArrayIndex i = 0; i < pSounds->size(); ++i) {
        std::string sPath;
        if (!readSoundPath((*pSounds)[i], sPrefix + "sounds[" + std::to_string(i) + "]", sPath)) return false;
        event.vecSounds.push_back(std::move(sPath));
      }
    }
    if (!readString(object, "bus", sPrefix, event.sBus, false)) return false;
    // This also runs when the key is absent, so the default in EventDesc has to pass it as well.
    if (event.sBus.rfind("bus:/", 0) != 0) return fail(sPrefix + "bus", "must begin with \"bus:/\"");
    if (!readBool(object, "loop", sPrefix, event.bLoop) ||
        !readBool(object, "sustain", sPrefix, event.bSustain) || !readBool(object, "3d", sPrefix, event.b3D))
      return false;
    if (!readNumber(object, "min_distance", sPrefix, event.fMinDistance, 0.01f, 100000.0f) ||
        !readNumber(object, "max_distance", sPrefix, event.fMaxDistance, 0.01f, 100000.0f) ||
        !readNumber(object, "volume", sPrefix, event.fVolume, 0.0f, 16.0f) ||
        !readNumber(object, "pitch", sPrefix, event.fPitch, 0.01f, 16.0f))
      return false;
    // Compared only after both reads, so a bank that gives just one of the distances is checked
    // against the default of the other.
    if (event.fMaxDistance < event.fMinDistance)
      return fail(sPrefix + "max_distance", "must not be below min_distance");
    // readNumber writes floats, so the default goes in and the result comes out through one.
    // Fractions are dropped: 30.9 becomes 30 ms. Whole numbers up to the limit of 60000 are exact
    // in a float.
    float fFade = float(event.uFadeOutMs);
    if (!readNumber(object, "fade_out_ms", sPrefix, fFade, 0.0f, float(kMaxFadeOutMs))) return false;
    event.uFadeOutMs = uint32_t(fFade);
    if (const Json::Value* pParameters = object.find("parameters", "parameters" + 10)) {
      if (!pParameters->isArray() || pParameters->size() > kMaxParameters)
        return fail(sPrefix + "parameters",
                    "must be an array of at most " + std::to_string(kMaxParameters) + " parameters");
      for (Json::ArrayIndex i = 0; i < pParameters->size(); ++i) {
        const std::string sKey = sPrefix + "parameters[" + std::to_string(i) + "].";
        const Json::Value& parameter = (*pParameters)[i];
        if (!parameter.isObject()) return fail(sKey.substr(0, sKey.size() - 1), "must be an object");
        ParameterDescription desc;
        if (!readString(parameter, "name", sKey, desc.sName, true)) return false;
        if (desc.sName.empty()) return fail(sKey + "name", "must not be empty");
        // Names must be unique within an event because modulators and setParameterByName both
        // settle on the first match; a second parameter of the same name could never be reached.
        for (const ParameterDescription& other : event.vecParameters)
          if (other.sName == desc.sName) return fail(sKey + "name", "names a parameter twice");
        const float fLimit = 1e9f;
        if (!readNumber(parameter, "min", sKey, desc.fMinimum, -fLimit, fLimit) ||
            !readNumber(parameter, "max", sKey, desc.fMaximum, -fLimit, fLimit))
          return false;
        if (desc.fMaximum <= desc.fMinimum) return fail(sKey + "max", "must be above min");
        // Without a "default" key the parameter starts at its minimum. A given default is held to
        // the parameter's own range, so 2 fails for a range of 0 to 1.
        desc.fDefault = desc.fMinimum;
        if (!readNumber(parameter, "default", sKey, desc.fDefault, desc.fMinimum, desc.fMaximum))
          return false;
        event.vecParameters.push_back(std::move(desc));
      }
    }
    if (const Json::Value* pModulators = object.find("modulators", "modulators" + 10)) {
      if (!pModulators->isArray() || pModulators->size() > kMaxParameters)
        return fail(sPrefix + "modulators",
                    "must be an array of at most " + std::to_string(kMaxParameters) + " modulators");
      for (Json::ArrayIndex i = 0; i < pModulators->size(); ++i) {
        const std::string sKey = sPrefix + "modulators[" + std::to_string(i) + "].";
        const Json::Value& modulator = (*pModulators)[i];
        if (!modulator.isObject()) return fail(sKey.substr(0, sKey.size() - 1), "must be an object");
        ModulatorDesc desc;
        // Target and unit are optional, and these presets make a bare modulator a plain factor on
        // the pitch.
        std::string sParameter, sTarget = "pitch", sUnit = "factor";
        if (!readString(modulator, "parameter", sKey, sParameter, true) ||
            !readString(modulator, "target", sKey, sTarget, false) ||
            !readString(modulator, "unit", sKey, sUnit, false))
          return false;
        // The parameters were all read above, so the order of the two keys in the JSON text makes
        // no difference.
        auto it = std::find_if(event.vecParameters.begin(), event.vecParameters.end(),
                               [&](const ParameterDescription& p) { return p.sName == sParameter; });
        if (it == event.vecParameters.end())
          return fail(sKey + "parameter", "names no parameter of the event");
        // From here on the position stands for the name. Impl::modulated uses it to index an
        // instance's values, which createInstance fills in this same order, so the parameter list
        // must not be reordered later.
        desc.uParameter = uint32_t(it - event.vecParameters.begin());
        if (sTarget == "pitch")
          desc.eTarget = ModulatorDesc::Target::Pitch;
        else if (sTarget == "volume")
          desc.eTarget = ModulatorDesc::Target::Volume;
        else
          return fail(sKey + "target", "must be \"pitch\" or \"volume\"");
        if (sUnit == "factor")
          desc.eUnit = ModulatorDesc::Unit::Factor;
        else if (sUnit == "semitones")
          desc.eUnit = ModulatorDesc::Unit::Semitones;
        else
          return fail(sKey + "unit", "must be \"factor\" or \"semitones\"");
        const Json::Value* pCurve = modulator.find("curve", "curve" + 5);
        if (!pCurve) return fail(sKey + "curve", "is missing");
        if (!readCurve(*pCurve, sKey + "curve", desc.vecCurve)) return false;
        event.vecModulators.push_back(std::move(desc));
      }
    }
    return true;
  }

  // Bus names are checked here for their form only. Whether a parent or an event's bus exists is
  // decided in System::loadBankFile, which also knows the buses of the banks loaded before.
  bool read(const Json::Value& root, BankDesc& out) {
    if (!root.isObject()) return fail("(root)", "must be an object");
    if (const Json::Value* pBuses = root.find("buses", "buses" + 5)) {
      if (!pBuses->isArray() || pBuses->size() > kMaxBuses)
        return fail("buses", "must be an array of at most " + std::to_string(kMaxBuses) + " buses");
      for (Json::ArrayIndex i = 0; i < pBuses->size(); ++i) {
        const std::string sKey = "buses[" + std::to_string(i) + "].";
        const Json::Value& bus = (*pBuses)[i];
        if (!bus.isObject()) return fail(sKey.substr(0, sKey.size() - 1), "must be an object");
        BusDesc desc;
        // A bus that names no parent hangs directly below the master bus.
        desc.sParent = "bus:/";
        if (!readString(bus, "path", sKey, desc.sPath, true) ||
            !readString(bus, "parent", sKey, desc.sParent, false) ||
            !readNumber(bus, "volume", sKey, desc.fVolume, 0.0f, 16.0f))
          return false;
        if (desc.sPath.rfind("bus:/", 0) != 0 || desc.sPath == "bus:/")
          return fail(sKey + "path", "must begin with \"bus:/\" and name a bus below the master bus");
        if (desc.sParent.rfind("bus:/", 0) != 0) return fail(sKey + "parent", "must begin with \"bus:/\"");
        out.vecBuses.push_back(std::move(desc));
      }
    }
    const Json::Value* pEvents = root.find("events", "events" + 6);
    // The key has to be there, but its array may be empty, so a bank can hold buses alone.
    if (!pEvents) return fail("events", "is missing");
    if (!pEvents->isArray() || pEvents->size() > kMaxEvents)
      return fail("events", "must be an array of at most " + std::to_string(kMaxEvents) + " events");
    for (Json::ArrayIndex i = 0; i < pEvents->size(); ++i) {
      EventDesc event;
      if (!readEvent((*pEvents)[i], "events[" + std::to_string(i) + "].", event)) return false;
      out.vecEvents.push_back(std::move(event));
    }
    return true;
  }

private:
  std::string m_sFile;
  std::string m_sFolder;
};

} // namespace

void setDebugCallback(DebugCallback callback, uint32_t uLevel) {
  std::lock_guard<std::mutex> lock(g_debugMutex);
  g_debugCallback = callback;
  g_uDebugLevel = uLevel;
}

// The callback is copied under the lock and called after it is released. The mutex is not
// recursive, so a callback that logs or calls setDebugCallback itself would otherwise deadlock. In
// return, a callback may still be running for a moment after another thread has replaced it.
void debugMessage(uint32_t uFlags, const char* szFile, int iLine, const std::string& sMessage) {
  DebugCallback callback = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_debugMutex);
    if (uFlags > g_uDebugLevel) return;
    callback = g_debugCallback;
  }
  if (callback) callback(uFlags, szFile, iLine, sMessage.c_str());
}

const char* errorString(Result eResult) {
  switch (eResult) {
  case Result::Ok:
    return "No errors.";
  case Result::InvalidHandle:
    return "An invalid object handle was used.";
  case Result::InvalidParameter:
    return "An invalid parameter was passed to this function.";
  case Result::NotInitialized:
    return "The sound system has not been initialized.";
  case Result::AlreadyInitialized:
    return "The sound system has already been initialized.";
  case Result::FileNotFound:
    return "File not found.";
  case Result::FileBad:
    return "Error loading file.";
  case Result::BankLoaded:
    return "This bank has already been loaded.";
  case Result::EventNotFound:
    return "The requested event could not be found.";
  case Result::BusNotFound:
    return "The requested bus could not be found.";
  case Result::ParameterNotFound:
    return "The requested parameter could not be found.";
  case Result::OutputInit:
    return "Error initializing output device.";
  case Result::NotSupported:
    return "The operation is not supported by this output.";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default case, so
  // compilers can warn when a new enumerator is not handled.
  return "Unknown error.";
}

// The output is written only once the whole bank has been read; on any failure it keeps its former
// content.
bool parseBank(const std::string& sText, const std::string& sFile, const std::string& sFolder,
               BankDesc& out) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  // A key given twice in one object fails the parse, instead of one value silently replacing the
  // other.
  builder["rejectDupKeys"] = true;
  std::unique_ptr<Json::CharReader> pReader(builder.newCharReader());
  Json::Value root;
  std::string sErrors;
  if (!pReader->parse(sText.data(), sText.data() + sText.size(), &root, &sErrors)) {
    // Only the first line of the parser's report is logged. If it has no line break, find returns
    // npos and substr keeps the whole text.
    std::string sFirst = sErrors.substr(0, sErrors.find('\n'));
    RW_AUDIO_ERROR("Bank '" + sFile + "' is not JSON: " + sFirst);
    return false;
  }
  BankDesc desc;
  if (!BankReader(sFile, sFolder).read(root, desc)) return false;
  out = std::move(desc);
  return true;
}

// Interpolates linearly between the two points around the input and holds the end values outside
// them. For the curve [[0, -12], [1, 12]] an input of 0.25 gives -12 + 24 * 0.25 = -6, and an
// input of 3 gives 12. An empty curve gives the neutral factor 1.
float sampleCurve(const std::vector<std::pair<float, float>>& vecCurve, float fX) {
  if (vecCurve.empty()) return 1.0f;
  if (fX <= vecCurve.front().first) return vecCurve.front().second;
  if (fX >= vecCurve.back().first) return vecCurve.back().second;
  for (size_t i = 1; i < vecCurve.size(); ++i) {
    if (fX <= vecCurve[i].first) {
      const auto& [x0, y0] = vecCurve[i - 1];
      const auto& [x1, y1] = vecCurve[i];
      return y0 + (y1 - y0) * (fX - x0) / (x1 - x0);
    }
  }
  // Only a NaN input gets here, since every comparison above is false for it.
  return vecCurve.back().second;
}

bool decodeSound(const std::string& sPath, DecodedSound& out) {
  SF_INFO info{};
  SNDFILE* pFile = sf_open(sPath.c_str(), SFM_READ, &info);
  if (!pFile) {
    // There is no handle after a failed open, and libsndfile reports the last open error for a
    // null one.
    RW_AUDIO_ERROR("Cannot read sound file '" + sPath + "': " + sf_strerror(nullptr));
    return false;
  }
  // Closes the file on every return below, the failing ones included.
  struct Closer {
    SNDFILE* p;
    ~Closer() { sf_close(p); }
  } closer{pFile};
  // An hour of stereo at 48 kHz is far beyond any sound a bank plays; refuse what would not fit.
  constexpr sf_count_t kMaxFrames = sf_count_t(48000) * 3600;
  // The longest stereo sound let through has 172,800,000 frames, or 691,200,000 bytes of 16-bit
  // samples, which still fits the signed size loadSound hands to OpenAL. The lower bound on the
  // rate also rules out a zero that loadSound would divide by.
  if (info.channels < 1 || info.channels > 2 || info.frames <= 0 || info.frames > kMaxFrames ||
      info.samplerate < 1000 || info.samplerate > 192000) {
    RW_AUDIO_ERROR("Cannot read sound file '" + sPath + "': " + std::to_string(info.channels) +
                   " channels, " + std::to_string(info.frames) + " frames at " +
                   std::to_string(info.samplerate) + " Hz is not a sound this system plays");
    return false;
  }
  DecodedSound sound;
  sound.uChannels = uint32_t(info.channels);
  sound.uSampleRate = uint32_t(info.samplerate);
  sound.vecSamples.resize(size_t(info.frames) * size_t(info.channels));
  const sf_count_t iRead = sf_readf_short(pFile, sound.vecSamples.data(), info.frames);
  if (iRead <= 0) {
    RW_AUDIO_ERROR("Cannot read sound file '" + sPath + "': " + sf_strerror(pFile));
    return false;
  }
  // The frames actually read count, not those the file's header promised, so a file cut short
  // plays as far as it goes and its length matches its samples.
  sound.uFrames = uint64_t(iRead);
  sound.vecSamples.resize(size_t(iRead) * sound.uChannels);
  out = std::move(sound);
  return true;
}

// A polynomial hash that wraps modulo 2^64: "ab" gives 97 * 101 + 98 = 9895. Going through signed
// char makes bytes above 127 count as negative on every platform, so the same path has the same id
// whether plain char is signed or not.
EventId hashEventPath(const std::string& sPath) {
  uint64_t h = 0;
  for (char c : sPath)
    h = h * 101u + uint64_t(int64_t(static_cast<signed char>(c)));
  return h;
}

} // namespace platform::audio
