#pragma once
#include "core/Uuid.h"

// The player's progress: named counters kept in "progress.json" of the user's progress folder.
// Loaded once at start-up on the main thread; read on the main thread.
#include <cstdint>
#include <map>
#include <string>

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

private:
  std::string m_sFolder;
  std::map<std::string, int64_t> m_mapValues;
  Uuid m_currentLevelUuid;
  Uuid m_currentPackId;
};

extern ProgressionManager* g_rigworkProgressionManager;
