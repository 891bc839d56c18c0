#pragma once
// The game modes a game runs in (the mode of the game being loaded or played), and the rules of
// the running custom game (mode 15).
#include "core/Uuid.h"

#include <cstdint>
#include <string>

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

// The built-in content a game plays on (the numbers are a custom game's base content kinds).
enum class BuiltInContent : uint32_t { None = 0, Creative = 1, Challenge = 2, Survival = 3 };

// The built-in content of a game mode; none for a custom game (its base content says) and for
// modes without one.
inline BuiltInContent builtInContentOf(uint32_t eGameMode) {
  switch (eGameMode) {
  case EGameMode::AlphaTerrain:
  case EGameMode::FlatTerrain:
  case EGameMode::ClassicTerrain:
  case EGameMode::CreatedTerrain:
  case EGameMode::Terrain:
  case EGameMode::MenuCreation:
  case EGameMode::Development:
    return BuiltInContent::Creative;
  case EGameMode::Challenge:
  case EGameMode::ChallengeBuilder:
    return BuiltInContent::Challenge;
  case EGameMode::Survival:
    return BuiltInContent::Survival;
  default:
    return BuiltInContent::None;
  }
}

// A custom game's base content kind (1 creative, 2 challenge, 3 survival; none for any other).
inline BuiltInContent baseContentOf(uint32_t eBaseGameContent) {
  return eBaseGameContent >= 1 && eBaseGameContent <= 3 ? BuiltInContent(eBaseGameContent)
                                                        : BuiltInContent::None;
}

// The running custom game's rules: the built-in content it builds on (its kind: 0 none, 1
// creative, 3 survival), the scripts that run the game and each player, and the custom game's
// content. Written when the custom game's content is installed; reset when a game is set up.
// Read on the main and logic threads while the game runs; written only between games.
struct CustomGameSettings {
  uint32_t m_eBaseGameContent = 0;
  std::string m_sGameScriptFile;
  std::string m_sGameScriptClass;
  std::string m_sPlayerScriptFile;
  std::string m_sPlayerScriptClass;
  Uuid m_uidCustomGame;

  void reset() { *this = CustomGameSettings(); }
  // The custom game's kind in game mode 15; 0 in every other mode.
  uint32_t kindFor(uint32_t uGameMode) const {
    return uGameMode == EGameMode::Custom ? m_eBaseGameContent : 0;
  }
};

extern CustomGameSettings g_rigworkCustomGameSettings;
