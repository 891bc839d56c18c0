/*
 * Answers with a copy of the player's customisation, or with nullopt when there is no player
 * manager or it finds no such player.
 */
#include "gameplay/CharacterPlayerLooks.h"

#include "character/Character.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"

void registerCharacterPlayerLooks() {
  // Static because setCharacterPlayerLooks is given its address, which has to stay valid after
  // this function returns.
  static CharacterPlayerLooks s_looks;
  s_looks.fnOfCharacter = [](int32_t iCharacterId) -> std::optional<CharacterCustomization> {
    const std::shared_ptr<Player> pPlayer =
        g_rigworkPlayerManager ? g_rigworkPlayerManager->getPlayerByCharacterId(iCharacterId) : nullptr;
    if (!pPlayer) return std::nullopt;
    return pPlayer->m_customization;
  };
  s_looks.fnOfUser = [](uint64_t uUserId) -> std::optional<CharacterCustomization> {
    const std::shared_ptr<Player> pPlayer =
        g_rigworkPlayerManager ? g_rigworkPlayerManager->findPlayerByUserId(uUserId) : nullptr;
    if (!pPlayer) return std::nullopt;
    return pPlayer->m_customization;
  };
  setCharacterPlayerLooks(&s_looks);
}
