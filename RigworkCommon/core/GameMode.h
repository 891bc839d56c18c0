#pragma once
// The game modes a game runs in (the mode of the game being loaded or played).
#include <cstdint>

namespace EGameMode {
enum : uint32_t {
  AlphaTerrain = 0,
  FlatTerrain = 1,
  ClassicTerrain = 2,
  CreatedTerrain_Test = 3,
  CreatedTerrain = 4,
  Challenge = 5,
  ChallengeBuilder = 6,
  Terrain = 7,
  MenuCreation = 8,
  Survival = 14,
  Custom = 15,
  Development = 16,
  Error = 255, // no game information yet
};
} // namespace EGameMode
