#pragma once
#include "core/Uuid.h"

// The player's progress: named counters kept in "progress.json" of the user's progress folder.
// Loaded once at start-up on the main thread; read on the main thread.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace Json {
class Value;
}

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
  // The challenge pack being played or built (nil while none is).
  void setCurrentPack(const Uuid& uuid) { m_currentPackId = uuid; }
  const Uuid& getCurrentPack() const { return m_currentPackId; }

  // Challenge progress, per pack and level: the completion time in seconds and the checksum of the
  // level's data when it was completed. A level played on its own is recorded under its own id as
  // the pack. Kept under "challenges" of the progress file.
  struct LevelRecord {
    double dTime = 0.0;
    uint32_t uChecksum = 0;
  };
  const LevelRecord* findLevelRecord(const Uuid& pack, const Uuid& level) const;
  void setLevelRecord(const Uuid& pack, const Uuid& level, const LevelRecord& record);
  // Forgets the level's record in the pack and writes the file.
  void clearLevelProgress(const Uuid& pack, const Uuid& level);
  size_t countCompletedLevels(const Uuid& pack) const;
  // Writes the values and the challenge records; false (logged) when the file cannot be written,
  // or when the file found at start-up was malformed and is kept as it is.
  bool save();

private:
  void readChallenges(const Json::Value& challenges, const std::string& sPath);

  std::string m_sFolder;
  std::map<std::string, int64_t> m_mapValues;
  Uuid m_currentLevelUuid;
  Uuid m_currentPackId;
  std::map<std::pair<Uuid, Uuid>, LevelRecord> m_mapLevels;
  bool m_bRefused = false;
};

extern ProgressionManager* g_rigworkProgressionManager;
