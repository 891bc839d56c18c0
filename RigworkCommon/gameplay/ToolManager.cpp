#include "gameplay/ToolManager.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/GameMode.h"

bool ToolManager::loadToolSets(uint32_t uGameMode) {
  setGameMode(uGameMode);
  // A custom game takes the sets of the content it is built on: none of its own (0), the creative
  // game's (1), the challenges' (2) or survival's (3); its own content's sets load in every case.
  if (uGameMode == EGameMode::Custom) {
    const uint32_t uKind = g_rigworkCustomGameSettings.kindFor(uGameMode);
    return loadToolSets(uKind == 1, uKind == 2, uKind == 3);
  }
  // The creative game's sets for the creative worlds and the menu scene; the test terrain (3) and
  // unknown modes take none of the three.
  bool bGame = false;
  switch (uGameMode) {
  case EGameMode::AlphaTerrain:
  case EGameMode::FlatTerrain:
  case EGameMode::ClassicTerrain:
  case EGameMode::CreatedTerrain:
  case EGameMode::Terrain:
  case EGameMode::MenuCreation:
  case EGameMode::Development:
    bGame = true;
    break;
  default:
    break;
  }
  const bool bChallenge = uGameMode == EGameMode::Challenge || uGameMode == EGameMode::ChallengeBuilder;
  const bool bSurvival = uGameMode == EGameMode::Survival;
  return loadToolSets(bGame, bChallenge, bSurvival);
}

bool ToolManager::canUseItem(Character& character, const Uuid&, int32_t, int32_t) {
  return g_rigworkCharacterManager &&
         g_rigworkCharacterManager->getCharacter(int32_t(character.getId())).get() == &character;
}
