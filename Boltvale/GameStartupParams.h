#pragma once
// The one start description of the next game, owned by the main game object and shared by
// pointer with every game state: whether this process hosts, whom to join, the game information
// and the save to play in.
#include "network/GameInfo.h"

#include <cstdint>
#include <string>
#include <vector>

struct GameStartupParams {
  bool m_bListenServer = false;
  uint64_t m_uHostSteamId = 0; // host to join; 0 = none
  std::string m_sPassphrase;
  GameInfo m_gameInfo;
  std::string m_sSavePath; // save database, or ":memory:"

  // Prepares a new game. A custom game needs its game mod, a created-terrain game its world;
  // without them nothing changes and the result is false. The game runs in the program's
  // developer mode.
  bool prepareNewGame(const std::string& sSavePath, uint32_t eGameMode, const std::string& sScriptData,
                      const UgcIdPair& gameModContent, const UgcIdPair& worldContent,
                      const std::vector<UgcIdPair>& vecMods);
};
