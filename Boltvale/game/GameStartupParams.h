#pragma once
// The one start description of the next game, owned by the main game object and shared by
// pointer with every game state: whether this process hosts, whom to join, the game information
// (mode, seed, tick, content, script data: the first fields of what a host tells its clients) and
// the save to play in. create fills it for a new game from the front-end menus; it is then the
// pending start request that the load state reads.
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
  // The start request: set when create filled the description.
  uint8_t m_uPending = 0;
  uint64_t m_uRequestWord = 0;

  // Prepares a new game. A custom game needs its game mod, a created-terrain game its world;
  // without them nothing changes and the result is false. The game runs in the program's
  // developer mode.
  bool prepareNewGame(const std::string& sSavePath, uint32_t eGameMode, const std::string& sScriptData,
                      const UgcIdPair& gameModContent, const UgcIdPair& worldContent,
                      const std::vector<UgcIdPair>& vecMods);

  // A new game of the front end: the save name (a game name and ".db", or ":memory:"), a seed from
  // the one process-wide generator, and the content it uses, which is checked: a missing game mod
  // or world, or local content that is gone, posts its message and leaves the request as it was
  // (false); content only on this machine warns. On success the request holds the game, hosted here.
  static bool create(const std::string& sSaveName, uint32_t eGameMode, const std::string& sScriptData,
                     const UgcIdPair& gameModContent, const UgcIdPair& worldContent,
                     const std::vector<UgcIdPair>& vecMods, GameStartupParams& request);
  // "/Survival/" for mode 14, "/Custom/" for 15, "/" otherwise.
  static const char* getSaveFolder(uint32_t eGameMode);
  // The next seed of the process-wide generator (MT19937 seeded with the clock + 76442), below 2^30.
  static int32_t drawSeed();
  // The dependencies of the content whose folder holds the script data's "worldFile", appended;
  // nothing for data that does not parse, lacks the member or names no content's file.
  static void appendWorldFileDependencies(const std::string& sScriptData, std::vector<UgcIdPair>& vecIds);
};
