#pragma once
// The data tree the project ships, as CTest names it in RIGWORK_TEST_DATA, keyed as the game's,
// survival's and the challenges' data roots for tests that read the shipped content.
#include "core/io/DirectoryManager.h"

#include <cstdlib>
#include <string>

// False, with nothing keyed, when RIGWORK_TEST_DATA is not set (the test then skips).
inline bool addShippedDataRoots() {
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  if (szData == nullptr) return false;
  DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data");
  DirectoryManager::addKey("$SURVIVAL_DATA", std::string(szData) + "/Survival");
  DirectoryManager::addKey("$CHALLENGE_DATA", std::string(szData) + "/ChallengeData");
  return true;
}
