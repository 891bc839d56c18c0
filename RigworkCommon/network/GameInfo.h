#pragma once
// The game information of one game: what a host tells its clients and what a save stores about
// the game (mode, seed, tick, the content it uses) plus the start options of the game script.
#include "core/Uuid.h"

#include <cstdint>
#include <string>
#include <vector>

// A content item: its workshop file id (0 for local content) and its local uuid.
struct UgcIdPair {
  uint64_t m_uFileId = 0;
  Uuid m_localId;
};

struct GameInfo {
  static constexpr uint32_t kModeError = 255;  // no game information yet

  uint32_t m_eGameMode = kModeError;
  uint32_t m_uSeed = 0;
  uint32_t m_uGameTick = 0;
  std::vector<UgcIdPair> m_vecUsedUgcIdPairs;
  std::string m_sScriptData;  // JSON text for the game script
  bool m_bDeveloperMode = false;
  bool m_bModDeveloperMode = false;
  UgcIdPair m_gameModContent;   // a custom game's game mod
  UgcIdPair m_worldContent;     // a created-terrain game's world
};
