/*
 * Supplies two callbacks to the world removal services: one passes a world id to the harvestable
 * manager, the other clears a player's link to a character.
 */
#include "gameplay/WorldRemovalServices.h"

#include "character/Character.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "world/WorldManager.h"

namespace {

void destroyHarvestables(uint16_t uWorldId) {
  if (g_rigworkHarvestableManager) g_rigworkHarvestableManager->destroyWorldHarvestables(uWorldId);
}

void detachPlayerCharacter(Character& character) {
  if (!g_rigworkPlayerManager || !character.isPlayer()) return;
  std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayer(character.getOwnerId());
  // A player who already has another character, say 12 while 7 is going, keeps it; only a matching
  // id is reset to -1.
  if (pPlayer && pPlayer->m_iCharacterId == character.getId()) pPlayer->setCharacter(-1);
}

} // namespace

void registerWorldRemovalServices() {
  WorldRemovalServices services;
  services.fnDestroyHarvestables = destroyHarvestables;
  services.fnDetachPlayerCharacter = detachPlayerCharacter;
  setWorldRemovalServices(std::move(services));
}
