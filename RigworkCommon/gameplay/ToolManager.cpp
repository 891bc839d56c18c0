#include "gameplay/ToolManager.h"

#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/GameMode.h"

bool ToolManager::loadToolSets(uint32_t uGameMode) {
  setGameMode(uGameMode);
  const bool bChallenge = uGameMode == EGameMode::Challenge || uGameMode == EGameMode::ChallengeBuilder;
  const bool bSurvival = uGameMode == EGameMode::Survival;
  return loadToolSets(!bChallenge && !bSurvival, bChallenge, bSurvival);
}

bool ToolManager::canUseItem(Character& character, const Uuid&, int32_t, int32_t) {
  return g_rigworkCharacterManager &&
         g_rigworkCharacterManager->getCharacter(int32_t(character.getId())).get() == &character;
}
