#pragma once
#include "core/Uuid.h"

// The player's progress. Named counters are kept in "progress.json" of the user's progress folder;
// challenge progress is one file per pack in that folder ("<pack uuid>.json"), an object with one
// member per completed level (its "time", the challenge script's "save" and the level's "checksum"
// when it was completed). A level played on its own is a pack whose id is the level's own.
// Progress files once read are cached and every save replaces the cached value. Main thread, and
// the challenge game's server scripts while a challenge runs; no lock.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <json/value.h>

class UgcBase;

class ProgressionManager {
public:
  explicit ProgressionManager(std::string sProgressFolder);
  ~ProgressionManager();
  ProgressionManager(const ProgressionManager&) = delete;
  ProgressionManager& operator=(const ProgressionManager&) = delete;

  // A missing file is a first run (no progress); a malformed one is logged and refused, and the
  // progress stays empty. False only for the malformed file.
  bool load();
  int64_t getValue(const std::string& sName) const;
  const std::map<std::string, int64_t>& getValues() const { return m_mapValues; }
  std::string getFilePath() const { return m_sFolder + "/progress.json"; }
  // The level being played (nil while none is); a game's end sets it back to nil.
  void setCurrentLevel(const Uuid& uuid) { m_currentLevelUuid = uuid; }
  const Uuid& getCurrentLevel() const { return m_currentLevelUuid; }
  // The challenge pack, or single level, being played or built (nil while none is).
  void setCurrentPack(const Uuid& uuid) { m_currentPackId = uuid; }
  const Uuid& getCurrentPack() const { return m_currentPackId; }

  // Records a completion of the level in the current pack: the best time is kept, the save text
  // replaces the last one (not for a single level) and the checksum of the level as it is now is
  // stored. A current pack that names content of another kind is logged and nothing is recorded.
  void levelCompleted(const Uuid& level, double dTime, const std::string& sSave);
  // The recorded time of the level in the current pack; 0 without a record.
  double getCompletionTime(const Uuid& level) const;
  std::string getSaveData(const Uuid& pack, const Uuid& level) const;
  double getLevelTime(const Uuid& pack, const Uuid& level) const;
  bool isLevelCompleted(const Uuid& pack, const Uuid& level) const;
  uint32_t getCompletedCount(const Uuid& pack) const;
  // The checksum stored at the last completion; 0 without one, 4294967295 past 32 bits.
  uint32_t getChecksum(const Uuid& pack, const Uuid& level) const;
  // Forgets the level's completion (its member stays, null) and writes the pack's file.
  void resetLevel(const Uuid& pack, const Uuid& level);

  // CRC-32 over the level's creation, start-creation and tile files and the names of its settings
  // with whether each is set; 0 when nothing was fed. Paths that leave their roots add nothing.
  static uint32_t computeLevelChecksum(const UgcBase& content, const Json::Value& levelEntry);
  // The level's data as the progression knows it: the pack's last entry of that level, or a single
  // level's own file; null when there is none.
  static Json::Value findLevelData(const UgcBase& content, const Uuid& level);

  // The pack's progress: the cached value, or the file when it reads as an object (then cached).
  bool loadProgress(const Uuid& pack, Json::Value& value) const;
  bool saveProgress(const Uuid& pack, const Json::Value& value);
  std::string getPackFilePath(const Uuid& pack) const;
  // Once per start: the older single file "<user dir>/progress.json" of the first pack becomes
  // that pack's progress file, unless that file exists already; the old file goes once written.
  void migrateLegacyProgress(const std::string& sUserDir);

  static const Uuid kFirstPackId;
  // Completing this level of the first pack unlocks the reward items (nil slots are skipped).
  static const Uuid kRewardLevelId;
  static const std::array<Uuid, 9> kCompletionRewards;
  // Unlocks one customisation item for the user; true when it was newly unlocked. The character
  // layer's grant, registered by the program at start-up; while none is, rewards are skipped.
  using UnlockItemFn = std::function<bool(const Uuid&)>;
  static void setUnlockItemHook(UnlockItemFn fnUnlock);
  static bool hasUnlockItemHook();

private:
  std::string m_sFolder;
  std::map<std::string, int64_t> m_mapValues;
  Uuid m_currentLevelUuid;
  Uuid m_currentPackId;
  mutable std::map<Uuid, Json::Value> m_mapCache;
};

extern ProgressionManager* g_rigworkProgressionManager;
