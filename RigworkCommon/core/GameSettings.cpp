/*
 * Keeps the user's settings by name in integer, float and text maps, and moves them between
 * defaults, a JSON file and the network. load reads the general settings; loadGraphics follows
 * once a graphics device is known, since its defaults depend on the hardware. Setters mark groups
 * dirty, and save writes the file when a group other than the game group is dirty. The game group
 * stays out of the file: synchronize publishes it from the server and applies it on clients.
 * Writers move a shared revision number so that readers notice changes.
 */
#include "core/GameSettings.h"

#include "core/Assert.h"
#include "core/HardwareInfo.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/blob/BlobData.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/io/PathGlobals.h"
#include "core/io/ReplaceFile.h"
#include "core/net/SharedCore.h"

#include <json/json.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <system_error>

GameSettings* g_rigworkGameSettings = nullptr;

namespace fs = std::filesystem;

namespace {

// Moves on every change of any settings object; readers that keep a value compare it.
std::atomic<uint64_t> s_uRevision{0};
// Relaxed order is enough for a number that is only compared for equality; it does not order the
// settings' own reads and writes.
void nextRevision() { s_uRevision.fetch_add(1, std::memory_order_relaxed); }
// Moves the revision when a writer returns, whichever way it returns.
struct RevisionStep {
  RevisionStep() = default;
  RevisionStep(const RevisionStep&) = delete;
  RevisionStep& operator=(const RevisionStep&) = delete;
  // Moving at the end of the scope means a reader that cached values during the write still finds
  // a different number afterwards.
  ~RevisionStep() { nextRevision(); }
};

// A key to read from the file, used for integers and floats alike. bWarn says whether its absence
// is reported.
struct IntKey {
  const char* szName;
  bool bWarn;
};

// What load reads, in order; the defaults come from setDefaults (groups 0x36).
const IntKey kIntKeys[] = {
    {"DisplayMode", false},
    {"Width", false},
    {"Height", false},
    {"Frequency", false},
    {"VerticalSync", true},
    {"FOV", true},
    {"InvYAxisState", true},
    {"VehicleCameraMode", true},
    {"DevConsole", false},
    {"ScriptCallbackTimeLimit", false},
    {"ScriptMemoryLimit", false},
};
const IntKey kFloatKeys[] = {
    {"FrameRateCap", true}, {"MouseSpeed", true},   {"MasterVolume", true}, {"AmbientVolume", true},
    {"MusicVolume", true},  {"EffectVolume", true}, {"GUIVolume", true},    {"Brightness", false},
};
// The text settings read from the file: the language, and the name the user plays under (the
// platform layer's user name, which has no other place a user can set it).
constexpr const char* kTextKeys[] = {"Language", "PlayerName"};
// Stored beside the graphics values to tell which hardware they were chosen for.
constexpr const char* kVersionMember = "GraphicsSettingVersion";

// The info holds flags, type and default. Flag 1 keeps a key out of the file and puts it into the
// text sent to clients.
struct GameKey {
  const char* szName;
  GameSettings::KeyInfo info;
};
const GameKey kGameKeys[] = {
    {"PhysicsQuality", {1, GameSettings::Type_Int, 8}},
    {"Difficulty", {1, GameSettings::Type_Int, 1}},
    {"Multiplayer", {1, GameSettings::Type_Int, 2}},
};

// Columns: up to 1024 MiB, 1025 to 3071 MiB, from 3072 MiB; -1 and -2 stand for F(p) and D(p).
struct PresetRow {
  const char* szKey;
  int32_t arrValues[3];
};
const PresetRow kPresets[] = {
    {"ShaderQuality", {0, 2, 3}},
    {"ReflectionQuality", {0, 1, 2}},
    {"ShadowResolution", {0, 2, 3}},
    {"ShadowQuality", {0, 2, 3}},
    {"SSAO", {0, 1, 2}},
    {"FXAA", {0, 1, 1}},
    {"DOF", {0, 1, 1}},
    {"Bloom", {0, 1, 1}},
    {"Godrays", {0, 0, 1}},
    {"Foliage", {0, 2, -1}},
    {"DrawDistance", {0, 1, -2}},
    {"TextureQuality", {0, 1, 2}},
    {"TextureFiltering", {0, 1, 1}},
    {"DynamicLights", {0, 1, 1}},
    {"ParticleQuality", {1, 3, 3}},
    {"CameraShake", {1, 1, 1}},
};

// The blob data channel of the shared game settings; key id 0, no world.
const Uuid kGameSettingsChannel = Uuid::parse("44ac020c-aec7-4f8b-b230-34d2e3bd23eb");
constexpr uint16_t kNoWorld = 0xFFFE;
constexpr uint8_t kGameSettingsFlags = 15;

// Whole MiB, rounded down: 3221225472 bytes give 3072, the start of the last preset column.
uint32_t videoMemoryMiB() {
  return static_cast<uint32_t>(HardwareInfo::getDedicatedVideoMemory() / 1048576u);
}

template <typename T> std::string toText(const T& value) {
  std::ostringstream stream;
  stream << value;
  return stream.str();
}

// Conversions that keep the current value when the member has a type that does not convert.
void readText(const Json::Value& value, std::string& sOut) {
  if (value.isString() || value.isNumeric() || value.isBool()) sOut = value.asString();
}

void missingWarning(const char* szKey, const std::string& sCurrent) {
  RW_LOG_WARNING("Settings value missing! (", szKey, "). Defaulting to: ", sCurrent);
}

// The values each setting can mean: a file value outside them (or of another type) is not taken,
// the setting keeps its default and the file and key are named in a warning. Settings not listed
// take any number (the display mode and size are checked by the display options).
struct ValueRange {
  // Both ends are allowed values.
  const char* szKey;
  double dMin, dMax;
};
// The largest finite float. Clamping to it keeps a file value such as 1e300 within what the later
// conversion to float can hold.
constexpr double kAny = 3.4028234663852886e38;
const ValueRange kRanges[] = {
    {"VerticalSync", 0, 1},
    {"FOV", 0, 9},
    {"InvYAxisState", 0, 1},
    {"VehicleCameraMode", 0, 3},
    {"DevConsole", 0, 1},
    {"ScriptCallbackTimeLimit", 0, 3600000},
    {"ScriptMemoryLimit", 0, 1048576},
    {"FrameRateCap", -kAny, kAny},
    {"MouseSpeed", 0, kAny},
    {"MasterVolume", 0, 1},
    {"AmbientVolume", 0, 1},
    {"MusicVolume", 0, 1},
    {"EffectVolume", 0, 1},
    {"GUIVolume", 0, 1},
    {"Brightness", -kAny, kAny},
    {"ShaderQuality", 0, 3},
    {"ReflectionQuality", 0, 3},
    {"ShadowResolution", 0, 4},
    {"ShadowQuality", 0, 3},
    {"SSAO", 0, 3},
    {"FXAA", 0, 1},
    {"DOF", 0, 1},
    {"Bloom", 0, 1},
    {"Godrays", 0, 1},
    {"Foliage", 0, 4},
    {"DrawDistance", 0, 4},
    {"DynamicLights", 0, 1},
    {"TextureQuality", 0, 2},
    {"TextureFiltering", 0, 5},
    {"ParticleQuality", 0, 3},
    {"CameraShake", 0, 1},
};

// The styled text ends with a newline, which would break the warning in two.
std::string jsonText(const Json::Value& value) {
  std::string sText = value.toStyledString();
  while (!sText.empty() && (sText.back() == '\n' || sText.back() == '\r'))
    sText.pop_back();
  return sText;
}

// Whether the file's value of a setting may be taken; otherwise warns, naming the file, the key,
// the value and the default that stays.
// A number outside its range is clamped into it, with a warning naming the file, the key, the value
// and what was taken; a value that is no number keeps the default, also with a warning.
bool acceptValue(const std::string& sFile, const char* szKey, const Json::Value& value,
                 const std::string& sDefault, double& dOut) {
  // A boolean passes as a number, true as 1. On this refusal dOut is left untouched, so the caller
  // must not use it.
  if (!value.isNumeric() && !value.isBool()) {
    RW_LOG_WARNING("Settings file '", sFile, "': \"", szKey, "\" must be a number, not ",
                   jsonTypeName(value.type()), ". Defaulting to: ", sDefault);
    return false;
  }
  dOut = value.asDouble();
  // A key without a row passes with its number unchanged. The comparison goes through string_view
  // to compare the characters, not the pointers.
  for (const ValueRange& range : kRanges) {
    if (std::string_view(szKey) != range.szKey) continue;
    if (dOut >= range.dMin && dOut <= range.dMax) break;
    const std::string sRange = range.dMax >= kAny
                                   ? (range.dMin <= -kAny ? std::string("the finite numbers") : "0 and above")
                                   : toText(range.dMin) + " to " + toText(range.dMax);
    // An out-of-range number still counts as accepted: FOV 12 becomes 9 and the function returns
    // true.
    const double dClamped = std::clamp(dOut, range.dMin, range.dMax);
    RW_LOG_WARNING("Settings file '", sFile, "': \"", szKey, "\" is ", jsonText(value), ", outside ", sRange,
                   ". Clamped to: ", toText(dClamped));
    dOut = dClamped;
    break;
  }
  return true;
}

} // namespace

const char* const GameSettings::kGraphicsKeys[kGraphicsKeyCount] = {
    "ShaderQuality",
    "ReflectionQuality",
    "ShadowResolution",
    "ShadowQuality",
    "SSAO",
    "FXAA",
    "DOF",
    "Bloom",
    "Godrays",
    "Foliage",
    "DrawDistance",
    "DynamicLights",
    "TextureQuality",
    "TextureFiltering",
    "ParticleQuality",
    "CameraShake",
};

// FNV-1a over the bytes of the name. The cast to unsigned char keeps a byte above 0x7F from being
// sign-extended into the upper bits of the hash.
size_t GameSettings::NameHash::operator()(std::string_view name) const noexcept {
  uint64_t uHash = 0xcbf29ce484222325ull;
  for (char c : name) {
    uHash ^= static_cast<unsigned char>(c);
    uHash *= 0x100000001b3ull;
  }
  return static_cast<size_t>(uHash);
}

// Only publishes the object; the maps stay empty until load or setDefaults runs.
GameSettings::GameSettings(std::string sFilePath) : m_sFilePath(std::move(sFilePath)) {
  RW_ASSERT(g_rigworkGameSettings == nullptr);
  g_rigworkGameSettings = this;
  nextRevision();
}

// Does not save, so changes still wanted in the file need a save call before this.
GameSettings::~GameSettings() {
  RW_ASSERT(g_rigworkGameSettings == this);
  if (g_rigworkGameSettings == this) g_rigworkGameSettings = nullptr;
  nextRevision();
}

uint64_t GameSettings::getRevision() { return s_uRevision.load(std::memory_order_relaxed); }

// The fallback is looked up at each call, so an object built with an empty path follows later
// changes of the global path.
const std::string& GameSettings::getFilePath() const {
  return m_sFilePath.empty() ? g_sSettingsFile : m_sFilePath;
}

// Flags 0 mean that a name belongs in the settings file and is not sent to clients. A new shared
// setting therefore needs a row in kGameKeys.
GameSettings::KeyInfo GameSettings::getKeyInfo(std::string_view name) {
  for (const GameKey& key : kGameKeys)
    if (name == key.szName) return key.info;
  // Any other name belongs to no group of its own; its default is 3.
  return {0, Type_None, 3};
}

// Picks the column by video memory, then replaces the two markers by processor count. With 4096
// MiB and 8 processors, Foliage reads -1 and becomes 3, and DrawDistance reads -2 and becomes 2;
// with 2048 MiB they are 2 and 1. An unknown key gives 0.
int32_t GameSettings::getGraphicsPreset(std::string_view key, uint32_t uVideoMemoryMiB,
                                        uint32_t uProcessors) {
  const int iColumn = uVideoMemoryMiB <= 1024 ? 0 : (uVideoMemoryMiB < 3072 ? 1 : 2);
  // D(p) and F(p) by processor count.
  const int32_t iDraw = uProcessors < 4 ? 0 : uProcessors < 8 ? 1 : uProcessors < 16 ? 2 : 3;
  const int32_t iFoliage = uProcessors < 4 ? 0 : uProcessors < 8 ? 2 : uProcessors < 16 ? 3 : 4;
  for (const PresetRow& row : kPresets) {
    if (key != row.szKey) continue;
    const int32_t iValue = row.arrValues[iColumn];
    return iValue == -1 ? iFoliage : iValue == -2 ? iDraw : iValue;
  }
  return 0;
}

// 4096 MiB and 8 processors give "4096_8_1". A change of either number makes loadGraphics drop the
// stored graphics values, and so would a change of the fixed ending.
std::string GameSettings::getGraphicsSettingVersion() {
  return std::to_string(videoMemoryMiB()) + "_" + std::to_string(HardwareInfo::getProcessorCount()) + "_1";
}

// Overwrites the current values of the chosen groups and marks those groups dirty. load and
// loadGraphics clear the marks again once the file has been read.
void GameSettings::setDefaults(uint32_t uGroups) {
  const RevisionStep step;
  if (uGroups & Group_Game)
    for (const GameKey& key : kGameKeys)
      m_intSettings[key.szName] = key.info.iDefault;
  if (uGroups & Group_Input) {
    m_intSettings["InvYAxisState"] = 0;
    m_floatSettings["MouseSpeed"] = 0.5f;
  }
  if (uGroups & Group_Audio) {
    m_floatSettings["MasterVolume"] = 1.0f;
    for (const char* szName : {"AmbientVolume", "EffectVolume", "GUIVolume", "MusicVolume"})
      m_floatSettings[szName] = 0.8f;
  }
  if (uGroups & Group_Graphics) {
    const uint32_t uMemory = videoMemoryMiB();
    const uint32_t uProcessors = HardwareInfo::getProcessorCount();
    for (const char* szKey : kGraphicsKeys)
      m_intSettings[szKey] = getGraphicsPreset(szKey, uMemory, uProcessors);
  }
  if (uGroups & Group_Display) {
    m_intSettings["FOV"] = 1;
    m_intSettings["VerticalSync"] = 0;
    m_intSettings["VehicleCameraMode"] = 1;
    m_floatSettings["FrameRateCap"] = 0.0f;
    m_floatSettings["Brightness"] = 0.0f;
  }
  if (uGroups & Group_Developer) {
    m_intSettings["DevConsole"] = 0;
    // Scripts come from mods and the workshop: one callback may run this many milliseconds, and
    // each script machine may hold this many MiB (0: no bound).
    m_intSettings["ScriptCallbackTimeLimit"] = kDefaultScriptCallbackTimeLimit;
    m_intSettings["ScriptMemoryLimit"] = kDefaultScriptMemoryLimit;
  }
  m_uDirtyFlags |= uGroups;
}

// Tells two failures apart: with no text to read bUnparsable stays false, while text that is not a
// JSON object sets it. save relies on the difference to avoid overwriting a file that the user may
// want to repair.
bool GameSettings::readSettingsFile(Json::Value& root, bool& bUnparsable) const {
  bUnparsable = false;
  const std::string sText = readFileToString(getFilePath());
  if (sText.empty()) {
    RW_LOG_ERROR("Failed to parse '", getFilePath(), "'. File not found!");
    return false;
  }
  std::string sErrors;
  if (!parseJsonText(sText, root, sErrors)) {
    RW_LOG_ERROR("Failed to parse '", getFilePath(), "':\n", sErrors);
    bUnparsable = true;
    return false;
  }
  if (!root.isObject()) {
    RW_LOG_ERROR("Failed to parse '", getFilePath(), "':\nThe settings file does not hold a JSON object");
    bUnparsable = true;
    root = Json::Value(Json::objectValue);
    return false;
  }
  return true;
}

// Starts from defaults, so that a missing or refused member still leaves a usable value. A failed
// read goes through the same loops with an empty object.
void GameSettings::load() {
  const RevisionStep step;
  setDefaults(Group_Input | Group_Audio | Group_Display | Group_Developer);
  auto pRoot = std::make_unique<Json::Value>(Json::objectValue);
  bool bUnparsable = false;
  // A failed parse may leave something in the root, so it is replaced before the lookups below.
  if (!readSettingsFile(*pRoot, bUnparsable)) *pRoot = Json::Value(Json::objectValue);
  m_bFileUnparsable = bUnparsable;
  m_bChangedSinceLoad = false;
  if (bUnparsable)
    RW_LOG_WARNING("Using default settings; '", getFilePath(),
                   "' is left as it is until a setting changes, and is then kept as '", getFilePath(),
                   ".bak'");

  const Json::Value& root = *pRoot;
  for (const IntKey& key : kIntKeys) {
    if (root.isMember(key.szName)) {
      const Json::Value& value = root[key.szName];
      // Width, Height and the other keys that setDefaults does not fill have no entry here. They
      // stay absent unless the file gives a number, and the warning then says "none".
      auto it = m_intSettings.find(key.szName);
      const int32_t iCurrent = it != m_intSettings.end() ? it->second : 0;
      // A member that is not a number, or out of range, keeps the default (or stays absent).
      double dValue = 0.0;
      if (acceptValue(getFilePath(), key.szName, value, it != m_intSettings.end() ? toText(iCurrent) : "none",
                      dValue))
        m_intSettings[key.szName] = jsonAsIntClamped(Json::Value(dValue), iCurrent);
    } else if (key.bWarn) {
      // The lookup would insert 0 for an unknown name, so a key with bWarn set needs a value from
      // setDefaults.
      missingWarning(key.szName, toText(m_intSettings[key.szName]));
    }
  }
  for (const IntKey& key : kFloatKeys) {
    if (root.isMember(key.szName)) {
      auto it = m_floatSettings.find(key.szName);
      float fValue = it != m_floatSettings.end() ? it->second : 0.0f;
      const Json::Value& value = root[key.szName];
      double dValue = 0.0;
      if (acceptValue(getFilePath(), key.szName, value, toText(fValue), dValue))
        m_floatSettings[key.szName] = float(dValue);
    } else if (key.bWarn) {
      missingWarning(key.szName, toText(m_floatSettings[key.szName]));
    }
  }
  // These have no defaults. A missing member, or one that is a list, an object or null, leaves
  // what the map held, without a warning; a number is taken as its text.
  for (const char* szKey : kTextKeys) {
    if (!root.isMember(szKey)) continue;
    std::string sValue;
    const Json::Value& value = root[szKey];
    if (value.isString() || value.isNumeric() || value.isBool()) {
      readText(value, sValue);
      m_textSettings[szKey] = sValue;
    }
  }
  // The graphics and game marks stay as they were. Clamped and default values are not marked as
  // changes, so they reach the file only with a later save.
  m_uDirtyFlags &= ~static_cast<uint32_t>(Group_Input | Group_Audio | Group_Display | Group_Developer);
  // Kept so that save can carry over members this program does not know.
  m_pFileRoot = std::move(pRoot);
}

// Call it after the graphics device exists: both the presets and the version text use the video
// memory size. It parses the file again into a local root and leaves the one kept by load alone.
void GameSettings::loadGraphics() {
  const RevisionStep step;
  RW_ASSERT(HardwareInfo::hasGraphicsDevice());
  setDefaults(Group_Graphics);
  Json::Value root;
  bool bUnparsable = false;
  // This return and the one for a version mismatch leave the graphics group dirty, so that the
  // presets are due to be written.
  if (!readSettingsFile(root, bUnparsable)) return;

  const Json::Value& version = root[kVersionMember];
  // A version that is missing or not text counts as empty and therefore never matches.
  const std::string sStored = version.isString() ? version.asString() : std::string();
  const std::string sCurrent = getGraphicsSettingVersion();
  if (sStored != sCurrent) {
    RW_LOG_WARNING("GraphicsSettingVersion miss matched prev: (", sStored, ") new: (", sCurrent,
                   ") useing defualt graphics settings.");
    return;
  }
  for (const char* szKey : kGraphicsKeys) {
    const Json::Value& value = root[szKey];
    // Looking up a missing member yields null, so a missing key and an explicit null are treated
    // alike.
    if (value.isNull())
      missingWarning(szKey, toText(m_intSettings[szKey]));
    else if (double dValue = 0.0;
             acceptValue(getFilePath(), szKey, value, toText(m_intSettings[szKey]), dValue))
      m_intSettings[szKey] = jsonAsIntClamped(Json::Value(dValue));
  }
  m_uDirtyFlags &= ~static_cast<uint32_t>(Group_Graphics);
}

// Returns true only when the file was written. After a failure the dirty flags remain, so a later
// call tries again.
bool GameSettings::save() {
  // A change in the game group alone does not touch the file, which does not hold that group.
  if ((m_uDirtyFlags & ~static_cast<uint32_t>(Group_Game)) == 0) return false;
  // Never replace a file we could not read with our defaults unless the user changed something.
  if (m_bFileUnparsable && !m_bChangedSinceLoad) return false;

  Json::Value root(Json::objectValue);
  if (m_pFileRoot) {
    // Carries over members of the loaded file that no map holds, so unknown settings survive a
    // save. Game keys are dropped, and the version member is left to the code below.
    for (const std::string& sName : m_pFileRoot->getMemberNames()) {
      if (m_intSettings.count(sName) || m_floatSettings.count(sName) || m_textSettings.count(sName)) continue;
      if ((getKeyInfo(sName).uFlags & 1u) || sName == kVersionMember) continue;
      root[sName] = (*m_pFileRoot)[sName];
    }
  }
  for (const auto& [sName, iValue] : m_intSettings)
    if (!(getKeyInfo(sName).uFlags & 1u)) root[sName] = Json::Int(iValue);
  for (const auto& [sName, fValue] : m_floatSettings)
    if (!(getKeyInfo(sName).uFlags & 1u)) root[sName] = static_cast<double>(fValue);
  for (const auto& [sName, sValue] : m_textSettings)
    if (!(getKeyInfo(sName).uFlags & 1u)) root[sName] = sValue;
  RW_ASSERT(HardwareInfo::hasGraphicsDevice());
  // The version may be renewed only together with graphics values that belong to this hardware,
  // otherwise the next loadGraphics would accept values chosen for another machine.
  if (HardwareInfo::hasGraphicsDevice()) {
    root[kVersionMember] = getGraphicsSettingVersion();
  } else if (m_pFileRoot && m_pFileRoot->isMember(kVersionMember)) {
    // Without a device the graphics values were never read; the file's own values and signature
    // travel on together.
    root[kVersionMember] = (*m_pFileRoot)[kVersionMember];
  }

  const fs::path path = fs::u8path(getFilePath());
  std::error_code error;
  // The unreadable file is copied aside before it is replaced. If the copy fails, the save stops
  // here and the original stays in place.
  if (m_bFileUnparsable) {
    fs::copy_file(path, fs::u8path(getFilePath() + ".bak"), fs::copy_options::overwrite_existing, error);
    if (error) {
      RW_LOG_ERROR("Failed to keep a copy of the unreadable settings file as '", getFilePath(),
                   ".bak': ", error.message());
      return false;
    }
  }
  // Written whole or not at all, so that a failed write never leaves the file cut short.
  std::ostringstream text;
  Json::StyledStreamWriter writer("\t");
  writer.write(text, root);
  const FileUtil::ReplaceResult written = FileUtil::replaceFile(path.string(), text.str());
  if (!written) {
    if (written.eStep == FileUtil::ReplaceStep::Write)
      RW_LOG_ERROR("Failed to write ", getFilePath());
    else
      RW_LOG_ERROR("Failed to open stream to", getFilePath());
    return false;
  }
  // The file now holds valid JSON, so later saves skip the copy and do not overwrite the backup
  // with it.
  m_bFileUnparsable = false;
  // The next save takes its unknown members from what was just written.
  m_pFileRoot = std::make_unique<Json::Value>(root);
  // Clears the other marks but keeps the game group's, which synchronize still needs in order to
  // publish.
  m_uDirtyFlags &= Group_Game;
  return true;
}

// When the name is missing iOut is not written, so a caller can preset a fallback, as
// getDrawDistance does with 2. The float and text versions work alike.
bool GameSettings::getInt(const std::string& sName, int32_t& iOut) const {
  auto it = m_intSettings.find(sName);
  if (it == m_intSettings.end()) return false;
  iOut = it->second;
  return true;
}

bool GameSettings::getFloat(const std::string& sName, float& fOut) const {
  auto it = m_floatSettings.find(sName);
  if (it == m_floatSettings.end()) return false;
  fOut = it->second;
  return true;
}

bool GameSettings::getText(const std::string& sName, std::string& sOut) const {
  auto it = m_textSettings.find(sName);
  if (it == m_textSettings.end()) return false;
  sOut = it->second;
  return true;
}

// Called by the setters after the map has changed, and only for a real change.
void GameSettings::noteChange(const std::string& sName) {
  const RevisionStep step;
  const uint32_t uFlags = getKeyInfo(sName).uFlags;
  // Settings outside the game group do not record their own group, so changing FOV marks each
  // group but the lowest bit. That is enough for save, which writes the whole file anyway.
  m_uDirtyFlags |= uFlags != 0 ? uFlags : 0xFFFFFFFEu;
  // A game setting does not count here, since it is no reason to replace an unreadable file.
  if (!(uFlags & Group_Game)) m_bChangedSinceLoad = true;
}

// Setting the same value again neither marks anything dirty nor moves the revision. Adding a name
// that was absent is a change even when the value is 0. The ranges in kRanges apply to file
// values, not to this call.
void GameSettings::setInt(const std::string& sName, int32_t iValue) {
  auto it = m_intSettings.find(sName);
  if (it != m_intSettings.end() && it->second == iValue) return;
  m_intSettings[sName] = iValue;
  noteChange(sName);
}

// The comparison is exact, so the smallest difference counts as a change.
void GameSettings::setFloat(const std::string& sName, float fValue) {
  auto it = m_floatSettings.find(sName);
  if (it != m_floatSettings.end() && it->second == fValue) return;
  m_floatSettings[sName] = fValue;
  noteChange(sName);
}

void GameSettings::setText(const std::string& sName, const std::string& sValue) {
  auto it = m_textSettings.find(sName);
  if (it != m_textSettings.end() && it->second == sValue) return;
  m_textSettings[sName] = sValue;
  noteChange(sName);
}

// For callers that need a group saved or published without a setter having seen a change. Any
// group besides the game group also permits replacing an unreadable file.
void GameSettings::markDirty(uint32_t uGroups) {
  const RevisionStep step;
  m_uDirtyFlags |= uGroups;
  if (uGroups & ~static_cast<uint32_t>(Group_Game)) m_bChangedSinceLoad = true;
}

// Modes 5 and 6, the two challenge modes, ignore the setting so that the distance there is fixed.
// Elsewhere a value from 1 to 4 counts in steps of 500: 3 gives 1500. Without a stored value the
// preset 2 stands and gives 1000.
float GameSettings::getDrawDistance(int iGameMode) const {
  if (iGameMode == 5 || iGameMode == 6) return 2000.0f;
  int32_t iDistance = 2;
  getInt("DrawDistance", iDistance);
  if (iDistance >= 1 && iDistance <= 4) return 500.0f * static_cast<float>(iDistance);
  return 1000.0f;
}

// Has two directions: a client pulls at each call, while the server publishes only after a change
// in the game group. A null manager means the global one.
void GameSettings::synchronize(BlobDataManager* pManager) {
  if (!SharedCore::isServer()) {
    pullGameSettings(pManager);
    return;
  }
  if (!(m_uDirtyFlags & Group_Game)) return;
  if (pManager == nullptr) pManager = g_rigworkGenericDataManager;
  if (pManager != nullptr) {
    BitStream stream;
    // pullGameSettings reads the record back with ReadString, so the two ends must keep the same
    // layout: one string and nothing before it.
    stream.WriteString(makeGameSettingsText());
    const BlobDataManager::Result eResult =
        pManager->setRawData(BlobDataKey(kGameSettingsChannel, 0), kNoWorld, kGameSettingsFlags,
                             stream.GetData(), stream.GetNumberOfBytesUsed(), 0);
    RW_ASSERT(eResult == BlobDataManager::Result::Success);
  }
  m_uDirtyFlags &= ~static_cast<uint32_t>(Group_Game);
}

// Does nothing while there is no manager. If several records are received, a later one overrides
// the names it shares with an earlier one.
void GameSettings::pullGameSettings(BlobDataManager* pManager) {
  if (pManager == nullptr) pManager = g_rigworkGenericDataManager;
  if (pManager == nullptr) return;
  BlobData::forEachReceived(*pManager, kGameSettingsChannel, BlobDataKey::AnyWorld,
                            [this](const BlobDataKey&, uint16_t, const uint8_t* pData, uint32_t uSize) {
                              BitStream stream(pData, uSize, false);
                              std::string sText;
                              // A record that does not read or parse is ignored.
                              if (stream.ReadString(sText)) applyGameSettingsText(sText);
                            });
}

// Collects just the names flagged as game settings. With the defaults this gives
// {"Difficulty":1,"Multiplayer":2,"PhysicsQuality":8}.
std::string GameSettings::makeGameSettingsText() const {
  Json::Value root(Json::objectValue);
  for (const auto& [sName, iValue] : m_intSettings)
    if (getKeyInfo(sName).uFlags & 1u) root[sName] = Json::Int(iValue);
  for (const auto& [sName, fValue] : m_floatSettings)
    if (getKeyInfo(sName).uFlags & 1u) root[sName] = static_cast<double>(fValue);
  for (const auto& [sName, sValue] : m_textSettings)
    if (getKeyInfo(sName).uFlags & 1u) root[sName] = sValue;
  Json::StreamWriterBuilder builder;
  // An empty indentation puts the text on one line, which keeps the record small.
  builder["indentation"] = "";
  return Json::writeString(builder, root);
}

// Returns false, with the maps unchanged, for text that is not a JSON object. Dirty flags are left
// alone, so received values do not cause a save. The revision moves on each call, even when the
// values are the same.
bool GameSettings::applyGameSettingsText(std::string_view text) {
  const RevisionStep step;
  Json::Value root;
  std::string sErrors;
  if (!parseJsonText(text, root, sErrors) || !root.isObject()) return false;
  for (const std::string& sName : root.getMemberNames()) {
    const Json::Value& value = root[sName];
    // The type comes from the local key table, not from the sender: a name without a row there,
    // such as "Width", is ignored, and a value of the wrong type keeps the current one.
    switch (getKeyInfo(sName).uType) {
    case Type_Int:
      if (value.isNumeric() || value.isBool()) m_intSettings[sName] = jsonAsIntClamped(value);
      break;
    case Type_Float:
      if (value.isNumeric() || value.isBool()) m_floatSettings[sName] = value.asFloat();
      break;
    case Type_Text:
      if (value.isString()) m_textSettings[sName] = value.asString();
      break;
    default:
      break;
    }
  }
  return true;
}
