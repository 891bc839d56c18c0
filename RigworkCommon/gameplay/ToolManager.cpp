#include "gameplay/ToolManager.h"

#include "core/GameMode.h"

bool ToolManager::loadToolSets(uint32_t uGameMode) {
  setGameMode(uGameMode);
  const bool bChallenge = uGameMode == EGameMode::Challenge || uGameMode == EGameMode::ChallengeBuilder;
  const bool bSurvival = uGameMode == EGameMode::Survival;
  return loadToolSets(!bChallenge && !bSurvival, bChallenge, bSurvival);
}
