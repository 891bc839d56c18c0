/*
 * Keeps the player's challenge progress, one JSON file per pack, with an object per level uuid
 * holding "time", "save" and "checksum". Reads go through loadProgress and writes through
 * saveProgress, which share m_mapCache, so a pack's file is parsed once and later calls see the
 * cached value. levelCompleted updates an entry and stamps it with a checksum of the level's files
 * and settings; the getters read entries back. m_currentPackId has to be set before levelCompleted
 * and getCompletionTime, which take their pack from it. Apart from this, load fills a map of named
 * whole numbers for getValue.
 */
#include "ugc/ProgressionManager.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/io/DirectoryManager.h"
#include "ugc/JsonFile.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <json/json.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <system_error>

// Set by the constructor and cleared by the destructor, both of which assert that no second
// manager is alive.
ProgressionManager* g_rigworkProgressionManager = nullptr;

const Uuid ProgressionManager::kFirstPackId = Uuid::fromString("a21a5191-0e40-49f1-8c26-3b0c1a5968f5");
const Uuid ProgressionManager::kRewardLevelId = Uuid::fromString("e666d218-855a-4ee8-9816-72a322de4f0f");
// The nil slots stand for no reward; levelCompleted skips them.
const std::array<Uuid, 9> ProgressionManager::kCompletionRewards = {
    Uuid{},
    Uuid{},
    Uuid{},
    Uuid::fromString("420ea3ba-f09b-44ce-9e4c-7040ef057a0c"),
    Uuid::fromString("6413e3f6-1eb9-4bf4-8c17-88f32e31f458"),
    Uuid::fromString("000487f4-7843-4f0a-8052-ff79f2072d1d"),
    Uuid::fromString("472dcc0f-64c2-493a-abdf-39c3a5f4133f"),
    Uuid::fromString("6d8ecd00-0b01-48e9-900a-e222d3933515"),
    Uuid::fromString("7ea91f3c-bf9b-42b6-b19b-3e8cd112c205")};

namespace {
// A function-local static is built on first use, so the hook can be set before any manager exists
// and whatever the order of static initialisation.
ProgressionManager::UnlockItemFn& unlockHook() {
  static ProgressionManager::UnlockItemFn s_fnUnlock;
  return s_fnUnlock;
}
} // namespace

void ProgressionManager::setUnlockItemHook(UnlockItemFn fnUnlock) { unlockHook() = std::move(fnUnlock); }

bool ProgressionManager::hasUnlockItemHook() { return bool(unlockHook()); }

namespace {

namespace fs = std::filesystem;

// The levels of the first pack in the order the older single progress file listed them.
constexpr std::array<const char*, 40> kLegacyLevels = {
    "f5c38cff-7531-4c60-bb39-76b704276800", "41c0ad7e-b15a-4ab1-bd3a-5524f7f7ca34",
    "a0a70432-9c39-4aec-b575-1af9c442cf0f", "a062421d-511c-471a-8068-fe72e2c6ad0f",
    "7676defa-d007-40ca-ad9c-7fc5b72c678b", "cda9f8ce-9a0d-4447-ad27-99747be8ab88",
    "23633cda-00fb-4840-a091-2f69caa9f380", "f78e3e74-9712-4197-ad73-3ac5ec3641f7",
    "89a870d9-523e-44a7-a2f8-843e56066351", "62e1b503-90b4-4a28-b842-9912797b6524",
    "82410399-5a68-497b-99e6-6be38890c532", "71e335bd-7764-496b-b75c-cee38ba95fc3",
    "7445af59-0c8d-4c10-829f-c8ab9120f57e", "08b018d7-84f4-4dba-b6ca-50f9ee49f94a",
    "18fc24a6-6125-4e71-b4e8-cf19b2422e55", "9801ddb3-9740-493b-9c55-b0bd5f3724cb",
    "5c180df1-d0b3-4e2d-8d38-84844bdbe650", "52a40a5b-f622-4b57-a25e-0d75b99f2650",
    "dc6220f7-c205-4cd1-8b94-0eab1ae135d7", "d53bfe9b-ee51-42ae-99cd-56ab9fdcdc42",
    "8f1c8cad-adb8-4a2f-9af7-5ef11c7766f2", "8e7e79ed-02e2-4117-8d58-98e9a238e928",
    "11b63832-2881-4e3f-a405-d1226edf0fa5", "2a937904-2e40-4690-8282-17a0be93c120",
    "a458fa6e-33e0-403d-b286-3d07d1b91228", "573504e9-1ac3-4537-b51f-53e9077d2a00",
    "87510586-4e3b-4a53-abed-430c08bd7650", "0da07f05-a4e7-4b8d-8c31-31051c0d2860",
    "fedde5ba-88d9-4a9d-b4c3-f214396c812d", "0744c2f4-538c-4251-8be3-40ee753c2d60",
    "d8277acb-6729-4824-9db6-cb951bd81e0c", "f9117202-da4f-44c0-84e0-f0c371495e56",
    "12355ea8-cc91-48df-aac4-b42f05643eb7", "02ea8f1c-6b33-49c2-aade-012df31aa8b3",
    "02dfe4b7-535e-4d3d-b05d-eb9b6acc72e6", "d491254d-334e-4a3a-937a-de23eec580ed",
    "56ebf46d-865c-406f-afc5-af0770736596", "f6b9c430-25ff-4bd1-8742-3b20fec2b43d",
    "ac4b9fec-5cc9-4a8b-8bc1-191f7cda6f49", "81bbf01c-b321-4c7e-8836-afacc6621e56",
};

// Fed last into every checksum that saw anything: marks the number as this program's own.
constexpr char kChecksumMark[16] = {'B', 'o', 'l', 't', 'v', 'a', 'l', 'e',
                                    '-', 'l', 'e', 'v', 'e', 'l', 's', '!'};

// A level's file list entry as a data path of the content; empty for one that could leave its
// root (no directory key in front, or a ".." step).
std::string levelFilePath(const UgcBase& content, const Json::Value& element) {
  if (!element.isString()) return {};
  const std::string sPath = DirectoryManager::replaceContentKey(element.asString(), content.m_sDirectoryKey);
  // Tested after the key replacement, so it is the final path that must start with a directory
  // key.
  if (sPath.empty() || sPath[0] != '$') return {};
  // Compares whole path steps, so a file name that merely contains two dots is accepted.
  for (const fs::path& step : fs::path(sPath))
    if (step == "..") return {};
  return sPath;
}

// Whether a setting is switched on, for JSON of any type. 0, "", [], {} and null do not count; the
// string "0" does, because it is not empty.
bool counts(const Json::Value& value) {
  if (value.isBool()) return value.asBool();
  if (value.isNumeric()) return value.asDouble() != 0.0;
  if (value.isString()) return !value.asString().empty();
  if (value.isArray() || value.isObject()) return !value.empty();
  return false;
}

// The result points into progress or at the shared null value, so progress must outlive it. An
// unknown level gives null and adds nothing to progress.
const Json::Value& entryOf(const Json::Value& progress, const Uuid& level) {
  if (!progress.isObject()) return Json::Value::nullSingleton();
  const std::string sKey = level.toString();
  const Json::Value* pEntry = progress.find(sKey.data(), sKey.data() + sKey.size());
  return pEntry != nullptr ? *pEntry : Json::Value::nullSingleton();
}

// Anything without a usable time reads as 0.0, so a caller cannot tell "no time" from a stored
// zero.
double timeOf(const Json::Value& entry) {
  if (!entry.isObject()) return 0.0;
  const Json::Value& time = entry["time"];
  return time.isNumeric() || time.isBool() ? time.asDouble() : 0.0;
}

} // namespace

ProgressionManager::ProgressionManager(std::string sProgressFolder) : m_sFolder(std::move(sProgressFolder)) {
  RW_ASSERT(g_rigworkProgressionManager == nullptr);
  g_rigworkProgressionManager = this;
}

ProgressionManager::~ProgressionManager() {
  RW_ASSERT(g_rigworkProgressionManager == this);
  g_rigworkProgressionManager = nullptr;
}

bool ProgressionManager::load() {
  // Cleared before reading, so a missing or malformed file leaves no values of an earlier load
  // behind.
  m_mapValues.clear();
  const std::string sPath = getFilePath();
  Json::Value root;
  std::string sError;
  const ugc::JsonReadResult eResult = ugc::readJsonFile(sPath, root, sError);
  // No file yet is the normal state of a new player, not a failure.
  if (eResult == ugc::JsonReadResult::Missing) return true;
  if (eResult == ugc::JsonReadResult::Malformed || !root.isObject()) {
    RW_LOG_ERROR("Progress file '", sPath, "' is malformed and was not loaded", sError.empty() ? "" : ": ",
                 sError);
    return false;
  }
  for (const std::string& sName : root.getMemberNames()) {
    const Json::Value& value = root[sName];
    // The test is on the value, not on how it is written: 3.0 is taken as 3, while 3.5 is skipped
    // with a warning.
    if (value.isInt64())
      m_mapValues[sName] = value.asInt64();
    else
      RW_LOG_WARNING("Progress value '", sName, "' in '", sPath, "' is not a whole number and was skipped");
  }
  return true;
}

int64_t ProgressionManager::getValue(const std::string& sName) const {
  const auto it = m_mapValues.find(sName);
  return it == m_mapValues.end() ? 0 : it->second;
}

std::string ProgressionManager::getPackFilePath(const Uuid& pack) const {
  return m_sFolder + "/" + pack.toString() + ".json";
}

// Gives the caller its own copy of the pack's progress, from the cache or else from disk; edits to
// it count once they go through saveProgress. On false, value is untouched and nothing is cached,
// so the next call looks at the disk again.
bool ProgressionManager::loadProgress(const Uuid& pack, Json::Value& value) const {
  const auto it = m_mapCache.find(pack);
  if (it != m_mapCache.end()) {
    value = it->second;
    return true;
  }
  Json::Value root;
  std::string sError;
  const std::string sPath = getPackFilePath(pack);
  const ugc::JsonReadResult eResult = ugc::readJsonFile(sPath, root, sError);
  if (eResult != ugc::JsonReadResult::Ok || !root.isObject()) {
    // A missing file stays silent, since a pack not played yet has none.
    if (eResult == ugc::JsonReadResult::Malformed || (eResult == ugc::JsonReadResult::Ok && !root.isObject()))
      RW_LOG_WARNING("Progress file '", sPath, "' is not a progress object and reads as no progress");
    return false;
  }
  // The cache takes its copy before root is moved into value; the other way round it would store
  // an emptied value.
  m_mapCache[pack] = root;
  value = std::move(root);
  return true;
}

bool ProgressionManager::saveProgress(const Uuid& pack, const Json::Value& value) {
  // The cache is updated before the write, so after a failed write this session still sees the new
  // progress while the disk keeps the old.
  m_mapCache[pack] = value;
  std::error_code error;
  // The error is not looked at here: if the folder cannot be made, the write below fails and is
  // logged.
  fs::create_directories(fs::u8path(m_sFolder), error);
  if (!ugc::writeJsonFile(getPackFilePath(pack), value)) {
    RW_LOG_ERROR("Failed to write the progress file '", getPackFilePath(pack), "'");
    return false;
  }
  return true;
}

// Finds the JSON that describes a level. In a pack it is the matching entry of "levelList"; for
// any other kind it is the whole "challengeLevel.json", and level is not compared. Null means not
// found or not readable.
Json::Value ProgressionManager::findLevelData(const UgcBase& content, const Uuid& level) {
  Json::Value root;
  std::string sError;
  if (content.m_uKind == UgcContentType::ChallengePack) {
    if (ugc::readJsonFile(content.m_sFolderPath + "/challengePack.json", root, sError) !=
            ugc::JsonReadResult::Ok ||
        !root.isObject() || !root["levelList"].isArray())
      return Json::Value();
    const std::string sLevel = level.toString();
    Json::Value found;
    // The loop runs to the end, so of two entries with the same uuid the later one wins.
    for (const Json::Value& entry : root["levelList"])
      if (entry.isObject() && entry["uuid"].isString() && entry["uuid"].asString() == sLevel) found = entry;
    return found;
  }
  if (ugc::readJsonFile(content.m_sFolderPath + "/challengeLevel.json", root, sError) !=
      ugc::JsonReadResult::Ok) {
    RW_LOG_ERROR("Invalid challenge level");
    return Json::Value();
  }
  return root;
}

// Runs one CRC through the level's files, list by list, and then through its settings. The order
// is part of the result: swapping the lists or moving the settings would change the number for
// unchanged levels, and it would no longer match the ones stored in progress files.
uint32_t ProgressionManager::computeLevelChecksum(const UgcBase& content, const Json::Value& levelEntry) {
  uint32_t uCrc = 0;
  const Json::Value& data = levelEntry.isObject() ? levelEntry["data"] : Json::Value::nullSingleton();
  if (!data.isObject()) return 0;
  for (const char* szList : {"levelCreations", "startCreations", "tiles"}) {
    const Json::Value& list = data[szList];
    if (!list.isArray() && !list.isObject()) continue;
    for (const Json::Value& element : list) {
      const std::string sPath = levelFilePath(content, element);
      if (sPath.empty()) {
        RW_LOG_WARNING("Level file '", element.isString() ? element.asString() : std::string("?"),
                       "' of content '", content.m_sName, "' leaves its folder and was not read");
        // A refused path is left out of the checksum; the rest of the list still counts.
        continue;
      }
      crc32File(sPath, uCrc);
    }
  }
  const Json::Value& settings = data["settings"];
  if (settings.isObject()) {
    std::vector<std::string> vecNames = settings.getMemberNames();
    // Sorted so that the order in which the names are listed cannot change the number.
    std::sort(vecNames.begin(), vecNames.end());
    for (const std::string& sName : vecNames) {
      uCrc = crc32Update(uCrc, sName.data(), sName.size());
      // Just on or off goes in, not the value itself: {"b": 0, "a": 5} feeds "a", 1, "b", 0, the
      // same as {"a": true, "b": false}.
      const uint8_t uSet = counts(settings[sName]) ? 1 : 0;
      uCrc = crc32Update(uCrc, &uSet, 1);
    }
  }
  // Feeding the mark would make the result nonzero even for a level with no files and no settings,
  // so zero is returned before it.
  if (uCrc == 0) return 0;
  return crc32Update(uCrc, kChecksumMark, sizeof(kChecksumMark));
}

// Records a finished level in the current pack. The work is done on a local copy of the progress,
// and nothing is kept until saveProgress at the end.
void ProgressionManager::levelCompleted(const Uuid& level, double dTime, const std::string& sSave) {
  const Uuid pack = m_currentPackId;
  // The rewards are handed out on each completion of this level, not just the first, so the hook
  // is called again for items it was given before.
  if (pack == kFirstPackId && level == kRewardLevelId) {
    if (!unlockHook()) RW_LOG_WARNING("No customisation to unlock the challenge rewards in");
    for (const Uuid& reward : kCompletionRewards)
      if (!reward.isNil() && unlockHook()) unlockHook()(reward);
  }
  Json::Value progress;
  // A pack without readable progress starts from an empty object, so its first completion creates
  // the entry.
  if (!loadProgress(pack, progress) || !progress.isObject()) progress = Json::Value(Json::objectValue);
  Json::Value& entry = progress[level.toString()];
  // Also turns the null that resetLevel leaves behind into an object again.
  if (!entry.isObject()) entry = Json::Value(Json::objectValue);
  const Json::Value& stored = entry["time"];
  // The best time is the smallest: with 42.5 stored, a run of 50.0 keeps 42.5 and a run of 40.0
  // replaces it. A time that is not a number or bool gives way to the new one.
  entry["time"] = !stored.isNull() && (stored.isNumeric() || stored.isBool())
                      ? std::min(stored.asDouble(), dTime)
                      : dTime;
  // A level played on its own is its own pack and stores no save; getSaveData returns an empty
  // string for that case.
  if (pack != level) entry["save"] = sSave;

  uint32_t uChecksum = 0;
  const std::shared_ptr<UgcBase> pContent =
      g_rigworkUgcManager ? g_rigworkUgcManager->getContentByLocalId(pack) : nullptr;
  // Content that cannot be found still gets its time saved, with checksum 0.
  if (pContent) {
    if (pContent->m_uKind != UgcContentType::ChallengePack &&
        pContent->m_uKind != UgcContentType::ChallengeLevel) {
      RW_LOG_ERROR("Content type is not a challenge type");
      // Leaves before saveProgress, so the time and save set above are dropped with the local
      // copy.
      return;
    }
    const Json::Value levelData = findLevelData(*pContent, level);
    if (!levelData.isNull()) uChecksum = computeLevelChecksum(*pContent, levelData);
  }
  entry["checksum"] = Json::UInt(uChecksum);
  saveProgress(pack, progress);
}

double ProgressionManager::getCompletionTime(const Uuid& level) const {
  Json::Value progress;
  if (!loadProgress(m_currentPackId, progress)) return 0.0;
  return timeOf(entryOf(progress, level));
}

double ProgressionManager::getLevelTime(const Uuid& pack, const Uuid& level) const {
  Json::Value progress;
  if (!loadProgress(pack, progress)) return 0.0;
  return timeOf(entryOf(progress, level));
}

// The presence of "time" decides, not its value: a time of 0.0 counts as completed, while an entry
// that was reset is null and does not.
bool ProgressionManager::isLevelCompleted(const Uuid& pack, const Uuid& level) const {
  Json::Value progress;
  if (!loadProgress(pack, progress)) return false;
  const Json::Value& entry = entryOf(progress, level);
  return entry.isObject() && entry.isMember("time");
}

uint32_t ProgressionManager::getCompletedCount(const Uuid& pack) const {
  Json::Value progress;
  if (!loadProgress(pack, progress) || !progress.isObject()) return 0;
  uint32_t uCount = 0;
  // Uses the same test as isLevelCompleted, so the two must change together.
  for (const Json::Value& entry : progress)
    if (entry.isObject() && entry.isMember("time")) ++uCount;
  return uCount;
}

std::string ProgressionManager::getSaveData(const Uuid& pack, const Uuid& level) const {
  Json::Value progress;
  if (pack == level || !loadProgress(pack, progress)) return {};
  const Json::Value& entry = entryOf(progress, level);
  // entry is const, so asking for an absent "save" yields null instead of adding a member.
  return entry.isObject() && entry["save"].isString() ? entry["save"].asString() : std::string();
}

uint32_t ProgressionManager::getChecksum(const Uuid& pack, const Uuid& level) const {
  Json::Value progress;
  if (!loadProgress(pack, progress)) return 0;
  const Json::Value& entry = entryOf(progress, level);
  if (!entry.isObject()) return 0;
  const Json::Value& checksum = entry["checksum"];
  // Negative, fractional and non-numeric values read as 0, the same as no checksum.
  if (!checksum.isUInt64()) return 0;
  const uint64_t uValue = checksum.asUInt64();
  // Clamped rather than cut to 32 bits: 4294967296 gives 4294967295, where a plain cast would give
  // 0.
  return uValue > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                       : uint32_t(uValue);
}

void ProgressionManager::resetLevel(const Uuid& pack, const Uuid& level) {
  Json::Value progress;
  // The entry is set to null, not removed. The readers ask for an object first, so the level reads
  // as not completed.
  if (loadProgress(pack, progress) && progress.isObject()) progress[level.toString()] = Json::Value();
  saveProgress(pack, progress);
}

// Converts the older single progress file into the first pack's own file. The older file stores
// levels by position, so each one gets its uuid from kLegacyLevels.
void ProgressionManager::migrateLegacyProgress(const std::string& sUserDir) {
  const std::string sOld = sUserDir + "/progress.json";
  std::error_code error;
  if (!fs::exists(fs::u8path(sOld), error)) return;
  // Progress in the newer form wins. This also covers a run that ended after the new file was
  // written but before the old one was removed.
  if (fs::exists(fs::u8path(getPackFilePath(kFirstPackId)), error)) return;
  Json::Value root;
  std::string sError;
  if (ugc::readJsonFile(sOld, root, sError) != ugc::JsonReadResult::Ok || !root.isObject()) {
    RW_LOG_WARNING("Older progress file '", sOld, "' could not be read and was left as it is");
    return;
  }
  Json::Value converted(Json::objectValue);
  const Json::Value& levels = root[kFirstPackId.toString()];
  if (levels.isArray()) {
    // Index 2 of the old array lands under "a0a70432-9c39-4aec-b575-1af9c442cf0f". The shorter of
    // the two lists ends the loop, so elements past the fortieth are dropped.
    for (Json::ArrayIndex i = 0; i < levels.size() && i < kLegacyLevels.size(); ++i) {
      const Json::Value& element = levels[i];
      converted[kLegacyLevels[i]]["time"] =
          element.isObject() && element.isMember("time") ? element["time"] : Json::Value();
    }
  }
  // The old file goes once the new one is written; after a failed write it stays, and a later
  // start can convert it again.
  if (saveProgress(kFirstPackId, converted)) fs::remove(fs::u8path(sOld), error);
}
