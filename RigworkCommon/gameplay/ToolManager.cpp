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
  const bool bChallenge = uGameMode == EGameMode::Challenge || uGameMode == EGameMode::ChallengeBuilder;
  const bool bSurvival = uGameMode == EGameMode::Survival;
  return loadToolSets(!bChallenge && !bSurvival, bChallenge, bSurvival);
}

bool ToolManager::canUseItem(Character& character, const Uuid&, int32_t, int32_t) {
  return g_rigworkCharacterManager &&
         g_rigworkCharacterManager->getCharacter(int32_t(character.getId())).get() == &character;
}
