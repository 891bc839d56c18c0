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
  // The sets of the mode's built-in content: the creative game's for the creative worlds and the
  // menu scene; the test terrain (3) and unknown modes take none of the three.
  const BuiltInContent eContent = builtInContentOf(uGameMode);
  return loadToolSets(eContent == BuiltInContent::Creative, eContent == BuiltInContent::Challenge,
                      eContent == BuiltInContent::Survival);
}

bool ToolManager::canUseItem(Character& character, const Uuid&, int32_t, int32_t) {
  return g_rigworkCharacterManager &&
         g_rigworkCharacterManager->getCharacter(int32_t(character.getId())).get() == &character;
}
